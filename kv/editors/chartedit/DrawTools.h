#pragma once
// The mouse in work mode 2, which makes new objects of the current draw kind: figures
// drawn node by node with straight or curved segments or by hand, rectangles, ellipses
// and stars from a dragged frame, channels grown node by node, vector and plain texts
// from the scratch text file, picture plates, and vector text typed on the keyboard.
// The new object joins the main set as the only selected and current one.
#include <cstdint>
#include <string_view>

namespace kv {

struct TContObj;

// Mouse states of the drawing tools.
constexpr int32_t kMouseLineEnd = 10;
constexpr int32_t kMouseCurve1 = 11;
constexpr int32_t kMouseCurve2 = 12;
constexpr int32_t kMouseCurve3 = 13;
constexpr int32_t kMouseChanNode = 30;

// The star of the frame tool; the polygon dialog shows and keeps these.
struct StarSettings {
  int32_t corners = 8;
  int32_t depth = 0;
  int32_t waveDivisor = 1;
  bool topEdge = false;
  int32_t centreX = 0, centreY = 0;
};
extern StarSettings Star;

void DrawToolMouseDown(uint8_t shift, int32_t x, int32_t y);
void DrawToolMouseMove(uint8_t shift, int32_t x, int32_t y);
void DrawToolMouseUp(uint8_t shift, int32_t x, int32_t y);
// Delete while drawing: the last node of the current contour, a contour of one node, or
// the figure when that was its last contour. No undo copy.
void DeleteLastDrawnNode();
// A key while the text tool is on: the key code is the character.
void TypeIntoRunText(int32_t key, uint8_t shift);

// Straight nodes around the star centre, radius r; empty for fewer than 1 corner.
void BuildStarContour(TContObj& contour, int32_t r, int32_t corners, bool topEdge);
// A vector text of the file's content 22 pixels high at the screen point.
void NewRunTextFromFile(std::string_view file, int32_t x, int32_t y);

}  // namespace kv
