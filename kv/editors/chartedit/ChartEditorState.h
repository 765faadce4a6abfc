#pragma once
// The chart editor's own state beside the shared chart edit state: its work mode, draw
// kind and view mode, the mouse state with its stack, the rubber band, the remembered
// modes of the toggle buttons, the scope and options, and the table through which this
// headless part asks the window for what only a window can do (repaint, labels, dialogs).
// The editor exists at most once; everything here lives from its start to its close.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kv/chart/view/ChartView.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/graphics/IRect.h"
#include "kv/graphics/LineFillStyle.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

struct HardStack;
struct KvChartObject;

// Work modes (ChartEdit.workMode).
constexpr int32_t kModeGlobal = 1;
constexpr int32_t kModeNew = 2;
constexpr int32_t kModeEdit = 3;
constexpr int32_t kModeZoomFrame = 4;
constexpr int32_t kModeRegion = 5;
constexpr int32_t kModeStyleCopy = 6;
constexpr int32_t kModeEnvLine = 7;
constexpr int32_t kModeEnvCurve = 8;
constexpr int32_t kModeSilhouette = 9;

extern int32_t EditorDrawKind;    // 1..9, 2 at start
extern int32_t EditorViewMode;    // 1 wireframe, 2 rendered look, 3 colour pipette
extern int32_t EditorMouseState;  // 0 idle .. 5, see the mouse tools
extern std::unique_ptr<HardStack> MouseStateStack;
extern int32_t DraggedHandle;  // -1 none, 0 pivot, 1..8
extern std::unique_ptr<IRectObj> RubberBand;
extern int32_t RubberBandColor;
constexpr int32_t kSelectionBandColor = 0xFFA0FF;  // (255, 160, 255)
constexpr int32_t kNewObjectBandColor = 0x50D050;  // (80, 208, 80)
constexpr int32_t kPageFrameColor = 0x808080;

// The modes a toggle button interrupted, given back when it is released.
struct RememberedModes {
  int32_t beforePlus = 0;
  int32_t beforeRegion = 0;
  int32_t beforeToolWork = 0;  // pipette, style copy, silhouette
  int32_t beforeToolView = 0;
};
extern RememberedModes Remembered;

extern ScopeSettings EditorScope;
extern VEOptions EditorOptions;
extern uint8_t EditorModalFlag;
extern uint8_t EditorModalCancelled;  // the last modal edit ended with Cancel
extern uint8_t EditorRedrawGate;  // redraws run only while it is 1
extern uint8_t EditorClosing;
extern uint8_t EditorOpen;
extern uint8_t LeftButtonDown, RightButtonDown;
extern int32_t PopupResult;
extern ChartViewState SavedCallerView;
extern ViewHistoryEntry HomeView;
extern std::string EditorChartFolder;
// The one current chart file name: the main window's chart and the chart a program or
// the editor opened share it, so a save to it never lands on another chart's file.
extern std::string& CurrentEditorFile;
extern uint8_t DoubledFlag;
extern int32_t PickedColor;

// What the window does for the headless editor; each slot may be empty (tests, the bench).
struct ChartEditorWindowHooks {
  std::function<void()> showView;                // the view's image changed
  std::function<void()> updateButtons;           // panels and buttons from EditorButtonStates
  std::function<void(int32_t kind)> repaintRulers;  // 5 vertical, 6 horizontal, 8 both
  std::function<void()> updateScrollBars;
  std::function<void(int32_t label, std::string_view text)> setLabel;  // EditorLabel
  std::function<void(int32_t panel, std::string_view text)> setStatus;
  std::function<void(std::string_view caption)> setCaption;
  std::function<void()> updateCursor;
  std::function<void(bool shown)> showSample;
  std::function<void(double fraction, bool visible)> progress;
  std::function<void(int32_t x, int32_t y)> rulerCursor;
  std::function<void()> updateLocator;
  // Dialogs. Yes/No/Cancel: 1, 0, -1.
  std::function<int32_t(std::string_view caption, std::string_view text)> askYesNoCancel;
  std::function<bool(std::string_view caption, std::string_view text)> askYesNo;
  // The chosen name, or empty when cancelled.
  std::function<std::string(int32_t fileType, std::string_view proposed, bool save)> fileDialog;
  std::function<bool(std::string_view caption, int32_t& color)> pickColor;
  std::function<bool(GradientRec& rec)> gradientDialog;
  std::function<bool(StyledLineRec& rec)> lineDialog;
  std::function<bool(ChanelLineRec& rec)> chanelLineDialog;
  std::function<bool(KvChartObject& object)> objectDialog;
  std::function<bool(std::string_view caption, std::string_view prompt, std::string& text)> askText;
  std::function<void(std::string_view text)> message;
  std::function<void(std::string_view expression)> showExpression;  // the expression window on a text
  std::function<bool(ScopeSettings& scope)> scopeDialog;
  std::function<bool(int32_t& scale)> scaleDialog;
  std::function<bool(IPoint& point)> reperDialog;
  std::function<bool(VEOptions& options)> optionsDialog;
  std::function<int32_t(int32_t x, int32_t y)> viewPopup;  // the popup's result
  // The popup over picked nodes: a figure's or (channel) a channel's.
  std::function<void(bool channel, int32_t x, int32_t y)> nodePopup;
  std::function<void()> closeWindow;
  std::function<void()> printPreview;
  std::function<void()> about;
  std::function<void(bool fill)> stylePopup;  // the fill or line style menu of the buttons
  std::function<void()> layout;  // the window lays itself out again
};
extern ChartEditorWindowHooks EditorWindow;

enum EditorLabel : int32_t { kCoordLabel = 0, kRCoordLabel = 1, kModeLabel = 2, kObjectLabel = 3 };

// Sets the editor state up for a new run and tears it down (the view of whoever opened
// the editor is saved and given back).
void InitChartEditor();
void DoneChartEditor();

void SetWorkMode(int32_t mode);
void SetViewMode(int32_t mode);
void SetDrawKind(int32_t kind);
// Pushes and pops the mouse state around a rubber band; an empty stack pops 0.
void PushMouseState();
int32_t PopMouseState();

// The tool buttons: which are shown, from the modes and the selection.
enum EditorButton : int32_t {
  SBOpen, SBSave, SBPrint,
  SBGlobal, SBNew, SBEdit, SBEnvLine, SBEnvCurv, SBToCont,
  SBCurve, SBLine, SBRect, SBEllipse, SBText, SBChanel, SBPoly, SBBmp, SBPtxt,
  SBUndo, SBClear, SBSelectAG,
  SBPlus, SBMinus, SBScaleAll,
  SBFill, SBLineStyle, SBPipet,
  SBLook, SBViewRegion, SBVColl,
  SBInsNode, SBDelNode, SBApart, SBSplitCont, SBUnsplit, SBReverse, SBSelectAN, SBCopyNodes, SBPasteNodes,
  SBPasteCont, SBAlign, SBShirt,
  kEditorButtonCount
};
enum EditorPanel : int32_t { Dpanel, cpanel, NPanel, opanel, LPanel, fpanel, vpanel, epanel, gpanel, kEditorPanelCount };
EditorPanel PanelOfButton(int32_t button);
struct EditorButtonStates {
  bool button[kEditorButtonCount] = {};
  bool panel[kEditorPanelCount] = {};
};
EditorButtonStates ComputeEditorButtons();

// The top line and the status bar.
std::string ModeReportText();
std::string ObjectReportText(bool& sample);
void DrawModeReport();
void DrawObjectReport();
void RefreshEditorReports();
void SetEditorCaption(std::string_view text);
// The caption the window shows for a chart file name.
std::string EditorCaptionFor(std::string_view text);
void EditorProgress(std::string_view text, double fraction);

// Message texts through the window, else the error stack.
void EditorMessage(std::string_view text);
// The command's window part is not in the program yet.
void EditorNotAvailable(std::string_view what);

}  // namespace kv
