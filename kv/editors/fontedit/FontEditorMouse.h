#pragma once
// The font editor's mouse: selecting, moving, scaling, rotating and skewing the glyph's
// figures, drawing new straight, curved, rectangular and elliptic figures, picking and
// dragging nodes, zooming to a frame, and the glyph's guides: the pointer and a moved
// frame snap to them, and a guide is dragged, split or deleted. Coordinates are the
// view's pixels.
#include <cstdint>
#include <memory>

namespace kv {

class TPolyObj;
struct IRectObj;

void FontMouseDown(uint8_t shift, int32_t x, int32_t y);
void FontMouseMove(uint8_t shift, int32_t x, int32_t y);
void FontMouseUp(uint8_t shift, int32_t x, int32_t y);
void FontRightMouseDown(int32_t x, int32_t y);
void FontRightMouseUp(int32_t x, int32_t y);

// Moves a screen point onto the nearby guides of the open glyph; true when it moved.
bool SnapToGuides(int32_t& x, int32_t& y);
void SnapBandToGuides(IRectObj& band);

bool BeginGuideDrag(int32_t x, int32_t y);
void EndGuideDrag();
void SplitGuide();
void DeleteGuide();

// Every new figure: the glyph's style, and the glyph itself when it had no contour.
void AddGlyphFigure(std::unique_ptr<TPolyObj>& figure);
void NewRectFigure(const IRectObj& band);
void NewEllipseFigure(const IRectObj& band);

// Forgets a drag of an earlier run.
void ResetFontMouse();

}  // namespace kv
