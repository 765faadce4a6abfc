#pragma once
// Putting scene objects into the view's bitmaps: still objects into the chart bitmap when
// the view is repainted, moving ones into the animation layer on every frame; and the
// frame itself (background copy, one behaviour step per object, drawing).
#include <cstdint>
#include <functional>
#include <string_view>

#include "kv/graphics/IRect.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"

namespace kv {

struct BMFast;
struct TKvObjSet;
struct TKvObject;
struct TMovieText;

// Writes one line of text into a bitmap (the window layer fills it; unset, titles and
// texts are not drawn). Colour as a Kv colour value; background < 0: none.
using SceneTextProc = std::function<void(BMFast& target, int32_t x, int32_t y, std::string_view text,
                                         int32_t height, int32_t colour, int32_t background)>;
extern SceneTextProc SceneTextHook;

// Renders a chart drawing (picture kind 1) into a bitmap through the chart layer (the
// window layer fills it; unset, chart drawings are not drawn).
using SceneChartProc = std::function<void(const TKvObject& object, BMFast& target)>;
extern SceneChartProc SceneChartHook;

// The screen rectangle that is visible (objects outside it are not drawn).
bool ObjectOnScreen(const TKvObject& o);

// Whether the object is drawn into the chart's background (it neither acts nor plays)
// rather than into every animation frame.
bool DrawnIntoBackground(const TKvObject& o);
void DrawSceneObject(TKvObjSet& set, TKvObject& o, BMFast& chart);
void DrawSceneObjects(TKvObjSet& set, BMFast& chart);
// The object in the middle of a box of its own (the edit dialog's preview); chart drawings
// are left out.
void DrawObjectPreview(TKvObjSet& set, TKvObject& o, BMFast& box);
// The current frame of a movie (kind 2) or a run of a loaded movie (kind 17); false when
// it is not on the screen or has no frame.
bool DrawMovieFrame(TKvObjSet& set, TKvObject& o, BMFast& target);
// XOR frames round the hit rectangles of the selected objects on the view: two in the
// selection colour, one red for a locked object. Drawn twice, they are gone.
constexpr int32_t kLockedFrameColour = 0x0000FF;
int32_t SelectionFrameColour();
void DrawSelectionFrame(const TKvObject& o, BMFast& target);
void DrawSelectionFrames(TKvObjSet& set, BMFast& target);

// Writes the movie text's lines from its top line (or its clock) into `out`, scaled by
// `factor`, the text's area placed at (originX, originY) of the bitmap. `area` gives the
// picture's size and comes back as the size the text needs: its widest line rounded up to
// a multiple of 4 by its lines. On a `ground` (not negative) a text of the ground's colour
// takes the colour that stands out on it.
void RenderMovieText(const TMovieText& m, IRectObj& area, BMFast& out, double factor, int32_t originX = 0,
                     int32_t originY = 0, int32_t ground = -1);

// The colour most of the rectangle (x, y, width, height) of the bitmap shows, the ground a
// text written there stands on; -1 where it is off the bitmap.
int32_t GroundUnder(const BMFast& b, int32_t x, int32_t y, int32_t width, int32_t height);

struct FrameSplit {
  double copyMs = 0;  // background into the frame
  double stepMs = 0;  // behaviour steps
  double drawMs = 0;  // the moving objects
};

// One animation frame: the background copied into the frame, then each moving object
// stepped and drawn. True when something was drawn. `split`, when given, receives the
// time of each part.
bool AnimateSceneFrame(TKvObjSet& set, const BMFast& background, BMFast& frame, double nowMs,
                       FrameSplit* split = nullptr, StepThreads threads = StepThreads::Auto);
// The same frame with every object where it stands: no behaviour step. A full redraw
// shows the scene this way, so only the idle pass and a program's wait move it on.
bool DrawSceneFrame(TKvObjSet& set, const BMFast& background, BMFast& frame);

}  // namespace kv
