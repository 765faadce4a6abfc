#pragma once
// The mouse in node editing (work mode 3) and on the envelope (work modes 7 and 8):
// picking nodes by click, Shift, Ctrl and band, dragging one node, all picked nodes, the
// closing pair of a closed contour or a control point, snapping an end onto the other
// to close a contour, and the option dialogs a second click on a text or plate opens.
// Coordinates are the drawing box's pixels; the undo copy is taken at the press.
#include <cstdint>
#include <string_view>

namespace kv {

struct RunTextOptions;
struct TRunTextObj;
struct TPlainText;
struct TPlateType;

// Node drag states beside those of the selection tools.
constexpr int32_t kMouseDragNode = 21;
constexpr int32_t kMouseDragPicked = 22;
constexpr int32_t kMouseDragC1 = 23;
constexpr int32_t kMouseDragC2 = 24;
constexpr int32_t kMouseDragClosing = 25;
constexpr int32_t kMouseDragEnvelope = 31;

// True when the press was taken; otherwise it starts a node band.
bool NodeEditMouseDown(int32_t x, int32_t y, uint8_t shift);
void EnvelopeMouseDown(int32_t x, int32_t y, uint8_t shift);
void NodeEditMouseMove(int32_t x, int32_t y);
void NodeEditMouseUp(int32_t x, int32_t y, uint8_t shift);

// `shift` with kShiftBit and kCtrlBit; `band` when it comes from a node band.
void PickNode(int32_t contour, int32_t node, uint8_t shift, bool band);

void ReapplyRunTextOptions(const RunTextOptions& options, TRunTextObj& text, std::string_view file);
void ChangeRunTextOptions(TRunTextObj& text);
void ChangePlainTextOptions(TPlainText& text);
void ChangePlateOptions(TPlateType& plate);

}  // namespace kv
