// The chart box under the mouse (selection, rubber bands, hover, the popups) and the
// main chart's rendering and status.
#include "kv/mainwindow/ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>

#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/editors/ui/EditorDialogs.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/AboutBox.h"
#include "kv/foundation/ui/CabForm.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/foundation/ui/WindowUtilities.h"
#include "kv/foundation/ButtonSet.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/graphics/PixColl.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/statements/ChartStatements.h"
#include "kv/mainwindow/statements/CollectionStatements.h"
#include "kv/mainwindow/statements/ObjectCommands.h"
#include "kv/mainwindow/statements/ObjectQuery.h"
#include "kv/chart/ui/AlignDialog.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/files/ChartQuery.h"
#include "kv/chart/files/ChartSearch.h"
#include "kv/chart/view/Locator.h"
#include "kv/chart/ui/AlignDialog.h"
#include "kv/chart/ui/ChartTextQt.h"
#include "kv/chart/ui/CollectionBrowser.h"
#include "kv/mainwindow/ui/LocatorPanel.h"
#include "kv/mainwindow/ui/MainWindowParts.h"
#include "kv/editors/chartedit/ChartDocument.h"
#include "kv/editors/ui/VEForm.h"
#include "kv/editors/ui/VFMain.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ui/ImageCanvas.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/graphics/ui/BMFastQt.h"
#include "kv/graphics/ui/PicSelectDlg.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/run/RunMonitor.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/ui/ConfigurationText.h"
#include "kv/language/ui/KvDlgForm.h"
#include "kv/language/ui/KvExprWindow.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "kv/language/ui/RunMonitorForm.h"
#include "kv/mainwindow/behaviour/ObjectState.h"
#include "kv/mainwindow/behaviour/SceneDrawing.h"
#include "kv/mainwindow/commands/ChartSubCommands.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/commands/SceneSearch.h"
#include "kv/mainwindow/events/SceneEvents.h"
#include "kv/mainwindow/events/UdpExchange.h"
#include "kv/mainwindow/mouse/ChartMouse.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/statements/ViewStatement.h"
#include "kv/mainwindow/ui/CommandPrompt.h"
#include "kv/mainwindow/ui/CommunicatorLink.h"
#include "kv/mainwindow/ui/NetFunction.h"
#include "kv/mainwindow/ui/EditOForm.h"
#include "kv/mainwindow/ui/MovieListForm.h"
#include "kv/mainwindow/ui/SearchForm.h"
#include "kv/mainwindow/ui/IdleLoop.h"
#include "kv/mainwindow/ui/SceneText.h"
#include "kv/mainwindow/ui/SoundOutput.h"
#include "kv/mainwindow/ui/MainPictureTools.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/ScratchFolder.h"
#include "platform/qt/QtText.h"

namespace kv {

using namespace mainparts;

namespace {

// This is 0xF0D0D0, so lettering is never zero in the text bitmap, where DrawTimedMessages takes a
// zero pixel as empty.
constexpr int32_t kTimedMessageColor = 15782096;

}  // namespace

namespace {
// XOR with all 24 bits inverts each channel: 0x102030 becomes 0xEFDFCF, and a second pass gives
// 0x102030 back.
constexpr int32_t kRubberColour = 0xFFFFFF;
}

// Toggles the outline in the frame, so the same call draws and erases. To move an outline, call
// this with the old rectangle, change it, then call again. The corners may come in any order, and
// an absent rectangle or an empty frame does nothing.
void TForm1::DrawRubberRect(const std::optional<IRectObj>& rect) {
  BMFast& f = mbox_->Frame();
  if (!rect || f.width <= 0) return;
  const int32_t x1 = std::min(rect->x1, rect->x2), x2 = std::max(rect->x1, rect->x2);
  const int32_t y1 = std::min(rect->y1, rect->y2), y2 = std::max(rect->y1, rect->y2);
  const auto flip = [&](int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < f.width && y < f.height)
      SetBMFastPixel(f, x, y, (GetBMFastPixel(f, x, y) ^ kRubberColour) & 0xFFFFFF);
  };
  // Every outline pixel once, so that a second pass restores the frame.
  for (int32_t x = x1; x <= x2; ++x) {
    flip(x, y1);
    // A band of one row would otherwise be flipped twice and vanish, as would one of one column in
    // the loop below.
    if (y2 != y1) flip(x, y2);
  }
  // The horizontal sides already flipped the corners, so rows 10 to 13 leave just 11 and 12 for
  // the vertical sides.
  for (int32_t y = y1 + 1; y < y2; ++y) {
    flip(x1, y);
    if (x2 != x1) flip(x2, y);
  }
  mbox_->update();
}

// Callers put pass 0 before and pass 1 after a change of SelectedObjects. Pass 0 does nothing; the
// other pass rebuilds the frame and the status text.
void TForm1::ToggleSelectionFrames(int pass) {
  // The frame is made again from the background with the new frames once the change is done.
  if (pass == 0 || !DrawEnabled || mbox_->Frame().width <= 0) return;
  // The copy wipes any XOR outline from the frame. A band that is to stay must be drawn after
  // this, or its next erasing pass would draw it instead.
  CopyBMFastPixels(mbox_->Frame(), mbox_->Background());
  DrawSceneMarks();
  UpdateStatusPanel();
  mbox_->update();
  redrawRequested = true;
}

// The band starts as a single pixel and is drawn at once, because ChartMouseMove begins by erasing
// the outline it finds.
void TForm1::StartRubberBand(int32_t x, int32_t y) {
  IRectObj r;
  InitIRect(r, x, y, x, y);
  rubberRect_ = r;
  DrawRubberRect(rubberRect_);
}

// Keeps the press point and, in PopupPoint, the first corner of the selection's bounds.
// ChartMouseMove needs both to hold the grab offset, and ChartLeftUp measures the move from
// PopupPoint.
void TForm1::StartSelectionDrag(int32_t x, int32_t y) {
  dragPress_ = {x, y};
  IRectObj r;
  SelectionBounds(r);
  dragRect_ = r;
  PopupPoint = {r.x1, r.y1};
  DrawRubberRect(dragRect_);
}

// Decides which gesture the press begins and leaves it in DragState with its rectangle;
// ChartMouseMove and ChartLeftUp act on these two. The zoom tool takes the press before any hit
// test, so objects do not react to it.
void TForm1::ChartLeftDown(bool shift, int32_t x, int32_t y) {
  MouseHeld = 1;
  pressPoint_ = {x, y};
  if (MouseTool == kToolZoom) {
    StartRubberBand(x, y);
    DragState = kDragZoom;
    return;
  }
  // With shift held the hit test is skipped, so a selection band can start on top of an object. A
  // pending command is left alone until the release runs it.
  if (ObjectSet && !shift && DragState != kDragCommand) {
    PressedObject.position = HitTestObjects(x, y, "", PressedObject.title);
    const int32_t n = PressedObject.position;
    const TKvObject* o = ObjectSet->At(n);
    if (!o) {
      // A press beside the scene objects can hit the one marked chart object. Its command runs
      // here at the press, while a scene object's command waits for the release.
      if (!MarkedChartCommand().empty() && MarkedRects->count == 1) {
        ChartMark mark;
        GetHardStackItem(*MarkedRects, 0, &mark);
        IRectObj r;
        ChartObjectScreenBounds(ChartEdit.mainSet->at(mark.position), r);
        if (IsXYInIRect(r, x, y)) RunObjectCommand(mark.position, kMarkKindChart, mbox_->x(), mbox_->y(), {x, y});
        if (HasPendingError()) ShowCollectedErrors();
      }
    } else if (o->Mouse == 1) {
      // One click does for this object what a double click does for others. If it has a command,
      // DragState becomes kDragCommand, which keeps the band below from starting and lets
      // ChartLeftUp run the command.
      mboxDblClick();
    } else if (std::find(SelectedObjects.begin(), SelectedObjects.end(), n) != SelectedObjects.end()) {
      // A press on an object that is already selected keeps the whole selection, so the group
      // moves together; a press on another object replaces the selection first.
      StartSelectionDrag(x, y);
      DragState = kDragSelection;
    } else {
      ToggleSelectionFrames(0);
      SelectedObjects = {n};
      ToggleSelectionFrames(1);
      StartSelectionDrag(x, y);
      DragState = kDragSelection;
    }
  }
  if (DragState == kDragNone) StartRubberBand(x, y);
}

// Ends the gesture that DragState names: a band selects, a dragged selection queues its move, a
// pending command runs, and the zoom tool zooms. Whatever the branch, the band and MouseHeld are
// cleared at the end.
void TForm1::ChartLeftUp(bool shift, int32_t x, int32_t y) {
  if (MouseTool == kToolSelect && ObjectSet) {
    if (DragState == kDragNone && rubberRect_) {
      DrawRubberRect(rubberRect_);
      ToggleSelectionFrames(0);
      IRectObj r = *rubberRect_;
      rubberRect_.reset();
      // The band's second corner follows the mouse, so it may lie left of or above the first.
      NormalizeIRect(r);
      SelectObjectsInRect(shift, r);
      ToggleSelectionFrames(1);
    } else if (DragState == kDragSelection) {
      DragState = kDragNone;
      DrawRubberRect(dragRect_);
      IPoint from, to;
      MapScreenToWorld(PopupPoint, from);
      // Both corners are mapped to world units before they are subtracted, so the queued move does
      // not depend on the zoom. Without a drag rectangle the two are equal and the move is 0, 0.
      if (dragRect_) MapScreenToWorld({dragRect_->x1, dragRect_->y1}, to);
      else to = from;
      dragRect_.reset();
      QueueSelectionMove(to.x - from.x, to.y - from.y, x, y);
      redrawRequested = true;
    } else if (DragState == kDragCommand) {
      DragState = kDragNone;
      const TKvObject* o = ObjectSet->At(PressedObject.position);
      // The object is looked up again by number, since it may have gone since the press. Kinds
      // other than 0 and 101 end the gesture without running a command.
      if (o && (o->SKind == 0 || o->SKind == 101))
        RunObjectCommand(PressedObject.position, kMarkKindScene, mbox_->x(), mbox_->y(), {x, y});
      if (HasPendingError()) ShowCollectedErrors();
    }
  } else if (MouseTool == kToolZoom) {
    FinishZoomRubber();
    DragState = kDragNone;
  }
  rubberRect_.reset();
  MouseHeld = 0;
}

// Erases the band, then zooms to it. The view is pushed on the history before ZoomToRect changes
// it, so the entry describes the view being left. Without a band neither the history nor the view
// changes.
void TForm1::FinishZoomRubber() {
  DrawRubberRect(rubberRect_);
  if (!rubberRect_) return;
  PushMainViewHistory();
  const IRectObj target = ZoomTargetRect(*rubberRect_, mbox_->width(), mbox_->height());
  rubberRect_.reset();
  ZoomToRect(target, false);
}

// Chooses the object whose command is to run but does not run it: DragState becomes kDragCommand
// and ChartLeftUp does the rest at the release. During another drag it does nothing.
void TForm1::mboxDblClick() {
  if (!ObjectSet || DragState != kDragNone) return;
  int32_t n = PressedObject.position;
  const TKvObject* o = ObjectSet->At(n);
  // When the pressed object has no command line, the press point is tested again with "COMMAND";
  // if that finds nothing, selection and drag state stay as they were.
  if (!o || o->CommandLine.empty()) n = 0;
  if (n == 0) {
    std::string title;
    n = HitTestObjects(pressPoint_.x, pressPoint_.y, "COMMAND", title);
    if (n == 0) return;
  }
  DragState = kDragCommand;
  if (std::find(SelectedObjects.begin(), SelectedObjects.end(), n) == SelectedObjects.end()) {
    SelectedObjects = {n};
    RedrawMainChart();
  }
  // ChartLeftUp runs the command by this number, which may differ from the object first hit.
  PressedObject.position = n;
}

// With the zoom tool a right press steps back one view. Otherwise it drops a chart mark and opens
// the popup for none, one or several selected objects; three selected objects take
// KVLBEDITMENU2.MNU.
void TForm1::ChartRightDown(int32_t x, int32_t y) {
  if (MouseTool == kToolZoom) {
    ViewBack();
    return;
  }
  if (MarkedRects && MarkedRects->count == 1) {
    ChartMark mark;
    GetHardStackItem(*MarkedRects, 0, &mark);
    if (mark.kind == kMarkKindChart) {
      ClearHardStack(*MarkedRects);
      redrawRequested = true;
    }
  }
  // No menu opens during a left drag: PopupPoint then holds the drag's first corner, and
  // overwriting it would falsify the move that ChartLeftUp computes.
  if (MouseHeld) return;
  const size_t selected = SelectedObjects.size();
  const std::string name = selected == 0 ? "KVLBNEWMENU.MNU" : selected == 1 ? "KVLBEDITMENU1.MNU" : "KVLBEDITMENU2.MNU";
  std::string file = ConfigurationLanguageFile(name);
  if (!platform::FileExists(file)) file = ConfigurationLanguageFile(MakeProgramDirPath(name));
  if (platform::FileExists(file)) {
    PopupPoint = {x, y};
    // Adds the chart box's position to the press: at 20, 30 in a box placed at 40, 50 the menu is
    // asked for at 65, 120. The popupMenu action maps that to the screen.
    if (WindowActions.popupMenu) WindowActions.popupMenu(file, mbox_->x() + x + 5, mbox_->y() + y + 40);
  } else {
    PushErrorText(ConfigurationSays("cannot find file \"", "файлът не е намерен \"") + name + "\"");
    ShowCollectedErrors();
    ClearAllErrors();
    UpdateStatusPanel();
  }
}

// With the button held this moves the outline of the current gesture; otherwise it updates the
// hover mark. MouseMoveRunning drops a move that arrives while an earlier one is still being
// handled.
void TForm1::ChartMouseMove(int32_t x, int32_t y) {
  if (ProgramClosing || MouseMoveRunning) return;
  MouseMoveRunning = 1;
  if (MouseHeld) {
    if ((DragState == kDragNone || DragState == kDragZoom) && rubberRect_) {
      // The old outline must be erased before its corner changes, or its inverted pixels would
      // stay in the frame.
      DrawRubberRect(rubberRect_);
      rubberRect_->x2 = x;
      rubberRect_->y2 = y;
      DrawRubberRect(rubberRect_);
    } else if (DragState == kDragSelection && dragRect_) {
      DrawRubberRect(dragRect_);
      // Keeps the grab offset: with bounds starting at 100, 80 and a press at 110, 95, a mouse at
      // 150, 100 puts the corner at 140, 85.
      MoveIRectTo(*dragRect_, x - (dragPress_.x - PopupPoint.x), y - (dragPress_.y - PopupPoint.y));
      DrawRubberRect(dragRect_);
    }
  } else if (DragState == kDragNone && MouseTool == kToolSelect) {
    HoverChart(x, y);
  }
  if (DrawEnabled) ShowMouseCoordinates(x, y);
  MouseMoveRunning = 0;
}

// Sets the hand cursor over objects that react to one click, then keeps the hover mark in
// MarkedRects up to date. The cursor part comes before the marking conditions, so it works even
// when marking is off or objects are selected.
void TForm1::HoverChart(int32_t x, int32_t y) {
  ChartMark previous;
  if (MarkedRects && MarkedRects->count > 0) GetHardStackItem(*MarkedRects, 0, &previous);
  std::string title;
  const TKvObject* o = ObjectSet ? ObjectSet->At(HitTestObjects(x, y, "", title)) : nullptr;
  const bool hand = o && o->Mouse == 1;
  if (hand != handCursor_) {
    handCursor_ = hand;
    if (hand) mbox_->setCursor(Qt::PointingHandCursor);
    else SetToolCursor();
  }
  const bool queueEmpty = !GlobalCommandQueue || GlobalCommandQueue->empty;
  if (!MainOptions.objectMarking || MarkClearTime != 0 || !SelectedObjects.empty() || !DrawEnabled || !queueEmpty ||
      !MarkedRects)
    return;
  ChartMark mark;
  std::string caption;
  HoverMark(x, y, mark, caption);
  if (mark.kind == kMarkKindScene && UnitReport.flag) {
    if (const TKvObject* unit = ObjectSet ? ObjectSet->At(mark.position) : nullptr) {
      DrawUnitReport(*unit, mbox_->Frame());
      mbox_->update();
    }
  }
  // A change of number or of kind counts, since a chart object and a scene object can share a
  // number. The last case clears an entry with position 0 that is still on the stack.
  if (mark.position != previous.position || mark.kind != previous.kind ||
      (mark.position == 0 && previous.position == 0 && MarkedRects->count > 0)) {
    statusPanels_[2]->setText(platform::ToQString(caption));
    ClearHardStack(*MarkedRects);
    // After the clear above, the stack holds one mark at most, and none when the mouse is over
    // nothing.
    if (mark.position > 0) PushHardStack(*MarkedRects, &mark);
    redrawRequested = true;
    idle_->Wake();
  }
}

// The realCoordinates option governs the ruler cursors too: when it is off, the panel is emptied
// and they are not moved.
void TForm1::ShowMouseCoordinates(int32_t x, int32_t y) {
  if (!MainOptions.realCoordinates) {
    statusPanels_[1]->clear();
    return;
  }
  int32_t wx = 0, wy = 0;
  MapScreenToWorldXY(x, y, wx, wy);
  std::string a, b;
  FormatChartLength(wx, a);
  FormatChartLength(wy, b);
  statusPanels_[1]->setText(platform::ToQString(a + "/" + b));
  MoveRulerCursors(x, y);
}

// Builds the background from back to front: fill, chart, scene objects, messages. The frame is not
// touched here; RedrawMainChart copies the result into it.
void TForm1::RenderMainChart() {
  BMFast& bg = mbox_->Background();
  if (bg.width <= 0) return;
  const bool chart = chartViewUp_ && ChartEdit.mainSet && PlotContext.bitmap;
  const auto coversBackground = [&bg](const BMFast& plot) {
    return plot.width == bg.width && plot.height == bg.height && plot.bytesPerPixel == bg.bytesPerPixel;
  };
  // A chart copied over the whole background leaves nothing of a fill to see.
  const bool filled = !chart || !coversBackground(*PlotContext.bitmap);
  if (filled) FillBMFastRect(bg, 0, 0, bg.width - 1, bg.height - 1, BackgroundColor);
  if (chart) {
    ChartBackColor = BackgroundColor;
    SetPlotTarget(1);
    ObjSetRender(*ChartEdit.mainSet);
    SetPlotTargetMode(0);
    const BMFast& plot = *PlotContext.bitmap;
    if (coversBackground(plot)) {
      CopyBMFastPixels(bg, plot);
    } else {
      // The plot's size is tested again after rendering. If it no longer covers the background,
      // the fill skipped above is made up here, before the overlapping part is copied.
      if (!filled) FillBMFastRect(bg, 0, 0, bg.width - 1, bg.height - 1, BackgroundColor);
      for (int32_t y = 0; y < std::min(plot.height, bg.height); ++y)
        for (int32_t x = 0; x < std::min(plot.width, bg.width); ++x) PokeBMFastPixel(bg, x, y, PeekBMFastPixel(plot, x, y));
    }
  }
  if (ObjectSet) DrawSceneObjects(*ObjectSet, bg);
  DrawTimedMessages(bg);
}

// The chat messages over the chart, XORed so that they show on any background.
void TForm1::DrawTimedMessages(BMFast& target) {
  if (!TimedMessageStack || TimedMessageStack->count == 0 || target.width <= 0) return;
  // The messages are lettered on a bitmap of their own, because they are combined with the target
  // by XOR afterwards.
  BMFast text;
  InitBMFast(text, target.width, target.height, 4);
  const int32_t height = ScaleSize(18);
  int32_t bottom = 0;
  for (int32_t a = 0; a < TimedMessageStack->count; ++a) {
    // Where ScaleSize leaves numbers unchanged, two messages stand at y 10 and 35, and bottom ends
    // at 35 + 36 = 71.
    const int32_t y = ScaleSize(10 + a * 25);
    DrawBMFastText(text, ScaleSize(10), y, TimedMessageText(HardStackText(*TimedMessageStack, a)), kTimedMessageColor,
                   -1, false, false, height);
    bottom = y + 2 * height;
  }
  // Rows below the last message are skipped. The text colour turns black into 0xF0D0D0 and white
  // into 0x0F2F2F, so it shows on both.
  for (int32_t y = 0; y < std::min(bottom, target.height); ++y)
    for (int32_t x = 0; x < target.width; ++x)
      if (const uint32_t t = GetBMFastPixel(text, x, y) & 0xFFFFFF)
        SetBMFastPixel(target, x, y, (GetBMFastPixel(target, x, y) ^ t) & 0xFFFFFF);
}

// A chart drawing renders into the plot bitmap: the target takes its place meanwhile.
void TForm1::RenderSceneChart(const TKvObject& o, BMFast& target) {
  if (!chartViewUp_ || !o.Picture || !o.Picture->Chart) return;
  // The swap needs the owning pointer, so the target's address decides between the frame's owner
  // and the background's.
  std::unique_ptr<BMFast>& owner = &target == &mbox_->Frame() ? mbox_->FrameOwner() : mbox_->BackgroundOwner();
  std::swap(PlotContext.bitmap, owner);
  PushPlotState();
  SetPlotTargetMode(1);
  RenderChartObject(*o.Picture->Chart);
  PopPlotState();
  // This must mirror the first swap; otherwise the chart box would keep the plot bitmap and the
  // plot context the box's.
  std::swap(PlotContext.bitmap, owner);
}

// Draws the overlays that live in the frame alone: selection frames, the unit report and chart
// marks. Call it after the frame was copied from the background, since that copy removes them.
void TForm1::DrawSceneMarks() {
  if (ObjectSet) DrawSelectionFrames(*ObjectSet, mbox_->Frame());
  // Frames start from the background: the report of the marked unit goes on again.
  if (const TKvObject* unit = ReportedUnit()) DrawUnitReport(*unit, mbox_->Frame());
  if (!chartViewUp_ || !MarkedRects || MarkedRects->count == 0) return;
  // Chart marks are drawn through the plot context, so the frame takes the plot bitmap's place
  // until the second swap.
  std::swap(PlotContext.bitmap, mbox_->FrameOwner());
  PushPlotState();
  SetPlotTargetMode(1);
  DrawChartMarks(true, 1);
  PopPlotState();
  std::swap(PlotContext.bitmap, mbox_->FrameOwner());
}

// Makes the whole picture again: background, frame, marks, then the slider, scroll bars, rulers
// and locator that follow the view. It does nothing until DrawEnabled is set, which happens at the
// chart box's first paint.
void TForm1::RedrawMainChart() {
  if (!DrawEnabled) return;
  RenderMainChart();
  BMFast& frame = mbox_->Frame();
  CopyBMFastPixels(frame, mbox_->Background());
  if (ObjectSet) kv::DrawSceneFrame(*ObjectSet, mbox_->Background(), frame);
  DrawSceneMarks();
  SyncZoomSlider();
  UpdateViewScrollBars(8, mvs_, mhs_);
  PaintRulers();
  PaintLocatorBox();
  mbox_->update();
  // Cleared last, so a request raised by the steps above counts as served. The idle loop wants
  // another frame for as long as either flag stays set.
  redrawRequested = false;
  MainRedrawFlag = 0;
}

// Fills the third panel by priority: the chat line being typed, then a peer's activity, then the
// selection. Object 5 titled Ship, selected alone among 12, reads "Selected:1/12 5 Ship" in the
// built-in wording.
void TForm1::UpdateStatusPanel() {
  statusPanels_[2]->clear();
  if (!ObjectSet) return;
  if (ChatTyping) {
    statusPanels_[2]->setText(ChatLine.empty() ? QString(":Chat:") : platform::ToQString(ChatLine));
    return;
  }
  QString c;
  if (SelectedObjects.size() == 1 && ObjectSet->At(SelectedObjects[0])) {
    const TKvObject& o = *ObjectSet->At(SelectedObjects[0]);
    c = QString::number(SelectedObjects[0]) + " " +
        platform::ToQString(o.Picture ? o.Picture->Title.Text : std::string());
  }
  const QString b = UiText(264, "Selected:") + QString("%1/%2").arg(SelectedObjects.size()).arg(ObjectSet->Count);
  // A peer's handler at work: "far" and who asked.
  if (QuietErrors && !FarActivityText().empty()) {
    statusPanels_[2]->setText("far " + platform::ToQString(GetNthWord(FarActivityText(), 1)));
    return;
  }
  statusPanels_[2]->setText((QuietErrors ? QString("far ") : QString(" ")) + b + " " + c);
}

}  // namespace kv
