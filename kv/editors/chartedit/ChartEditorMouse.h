#pragma once
// The chart view's mouse: one state machine over the view mode, the work mode and the
// mouse state. Here the tools of selecting and transforming objects: click and band
// selection, moving, scaling by the handles, rotating and skewing about the pivot,
// copying while dragging (right button), the zoom and region frames, the style copy and
// the pipette. Coordinates are the drawing box's pixels.
#include <cstdint>

namespace kv {

// Shift bits as the window gives them: bit 0 Shift, bit 2 Ctrl.
constexpr uint8_t kShiftBit = 1;
constexpr uint8_t kCtrlBit = 4;

// Mouse states of work mode 1.
constexpr int32_t kMouseIdle = 0;
constexpr int32_t kMouseBand = 1;
constexpr int32_t kMouseClicked = 2;
constexpr int32_t kMousePressed = 3;
constexpr int32_t kMouseMoving = 4;
constexpr int32_t kMouseHandle = 5;

void EditorMouseDown(uint8_t shift, int32_t x, int32_t y);
void EditorMouseMove(uint8_t shift, int32_t x, int32_t y);
void EditorMouseUp(uint8_t shift, int32_t x, int32_t y);
void EditorRightMouseDown(int32_t x, int32_t y);
void EditorRightMouseUp(int32_t x, int32_t y);

void BeginRubberBand(int32_t x, int32_t y);
bool ClickSelectObject(int32_t x, int32_t y, uint8_t shift);
bool HitSelectionHandle(int32_t x, int32_t y);
void ToggleSelection(int32_t object, bool shift, bool toggle);
void ToggleHandleMode();
void SelectAllObjects();
// Mouse feedback in the top line: 1 pointer, 2 band, 3 handle drag, 4 moving.
void ShowMouseFeedback(int32_t x, int32_t y, int32_t kind);

// Forgets the last mouse position and the drag of an earlier run.
void ResetEditorMouse();

// A rotate or skew drag shows its frame turned: four corners, not a rectangle.
bool RubberBandIsTurned();
void PlotTurnedRubberBand();

}  // namespace kv
