// The main window's view: centring, scrolling, zoom and its history, the locator, the
// rulers, the command prompt and the mouse tools; the editors opened on the main chart.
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
#include "kv/foundation/KeptChanges.h"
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

// Zoom and scroll changes become visible through this method. It takes the zoom from ViewZoom, so
// a caller sets that first and then calls here, passing the current origin when only the zoom
// changes. It records no history; a step that ViewBack should undo needs PushMainViewHistory
// beforehand.
void TForm1::CentreView(int32_t x, int32_t y) {
  ViewOrigin = {x, y};
  // The right and bottom edges are the last pixels, so a box of 800 by 600 gives 799 and 599.
  SetChartViewRect(TRect{0, 0, mbox_->width() - 1, mbox_->height() - 1});
  if (ObjectSet) LayoutAllObjects(*ObjectSet);
  RedrawMainChart();
}

// The editor works on a document of its own; the main chart, its view and its bitmap come
// back as they were. A chart saved over the main chart's file is shown by reloading.
void TForm1::EditChartInEditor(const std::string& file) {
  ObjSetType document;
  ObjSetInit(document, kMaxObjSetCapacity);
  std::string ended;
  {
    // The inner block ends the session before the reload and redraw below, and the document
    // declared outside it outlives the session that points at it.
    EditorSession session(chartCanvas_.get(), &document);
    session.OpenEditor();
    EditorOptions.showPrintPage = MainOptions.printPage;
    EditorOptions.orientation = MainOptions.printSetting2;
    ended = RunChartEditor(file);
  }
  // Both names are made relative to the work folder and upper-cased, so two spellings of one path
  // compare equal.
  const auto relative = [](const std::string& name) { return TextToUpper(MakeWorkDirRelative(name)); };
  if (!ended.empty() && !MainChartFileName.empty() &&
      relative(ended) == relative(ApplyFileExtension(MainChartFileName, "KVC", false))) {
    // Drawing is held off during the reload. The earlier value is put back rather than true, so a
    // caller that had drawing off keeps it off.
    const bool drawing = DrawEnabled;
    DrawEnabled = false;
    SwitchConfiguration(ConfigFileName);
    DrawEnabled = drawing;
  }
  RedrawMainChart();
}

// The drawing travels through a file centred on the chart origin, so the editor shows it
// around its own origin whatever the object's place; it comes back centred on the anchor.
bool TForm1::EditChartDrawingInEditor(TKvObject& o) {
  // Picture and its Chart must both be set, as they are dereferenced untested. The result is true
  // only when the drawing has been replaced.
  TObjectPicture& p = *o.Picture;
  // HideLocator clears locatorShown_, so the earlier state is kept here to decide whether the
  // locator comes back at the end.
  const bool locator = locatorShown_;
  if (locator) HideLocator();
  ObjSetType document;
  ObjSetInit(document, kMaxObjSetCapacity);
  EditorSession session(chartCanvas_.get(), &document);
  const platform::ScratchFolder scratch;
  const std::string file = scratch.File("TEMPCHART.KVC");
  {
    // The move is done on a copy, so the object's own drawing stays in place if the edit is
    // dropped. Bounds starting at x1 = 100 with a width of 40 have their centre at 120, so the
    // copy moves by -120.
    std::unique_ptr<KvChartObject> copy = CloneChartObject(*p.Chart);
    UpdateChartObjectBounds(*copy);
    IRectObj b;
    ChartObjectBounds(*copy, b);
    MoveChartObject(*copy, -(b.x1 + b.width / 2), -(b.y1 + b.height / 2));
    UpdateChartObjectBounds(*copy);
    ObjSetAddObject(document, copy);
  }
  // The file carries the view: the editor opens on the drawing, at the main chart's zoom.
  ViewOrigin = {0, 0};
  bool changed = false;
  // Without a scratch folder or a written file the editor never opens; control falls through to
  // the clean-up and the result is false.
  if (scratch.Valid() && SaveChartFile(file, 1)) {
    ObjSetClear(document);
    session.OpenEditor();
    // The cancel mark is cleared before each run, so an answer left by an earlier edit cannot be
    // taken for this one.
    EditorModalFlag = 1;
    EditorModalCancelled = 0;
    {
      const KeptChangesName kept("object drawing.KVC");
      RunChartEditor(file);
    }
    EditorModalFlag = 0;
    ClearAllPicks();
    // Cancel drops even what was saved meanwhile; a file the editor could not read back
    // leaves the drawing as it was.
    if (!EditorModalCancelled && platform::FileExists(file) && LoadChartIntoEditor(file) &&
        ChartEdit.mainSet->count >= 1) {
      // The set counts from 1, so the count test above guarantees this object. Only the first
      // object becomes the new drawing.
      std::unique_ptr<KvChartObject> drawing = CloneChartObject(ChartEdit.mainSet->at(1));
      UpdateChartObjectBounds(*drawing);
      IRectObj b;
      ChartObjectBounds(*drawing, b);
      // The shift is worked out from the edited bounds, because editing may have moved the centre.
      // With o.X = 500, x1 = -20 and a width of 60, the centre is 10 and the shift 490, which puts
      // the new centre on 500.
      MoveChartObject(*drawing, o.X - (b.x1 + b.width / 2), o.Y - (b.y1 + b.height / 2));
      UpdateChartObjectBounds(*drawing);
      ChartObjectBounds(*drawing, p.Bounds);
      p.Chart = std::move(drawing);
      changed = true;
    }
  }
  // The session is ended by hand because its destructor would run only on return, after the layout
  // and redraw below that are meant for the main chart.
  session.End();
  SetChartViewRect(TRect{0, 0, mbox_->width() - 1, mbox_->height() - 1});
  if (changed) LayoutObjectAtScreenPoint(o);
  if (locator) ShowLocator();
  RedrawMainChart();
  return changed;
}

// The locator is disabled and its cache freed before the scope values change, then rebuilt from
// the new ones. The current ViewZoom is not clamped to the new limits here.
void TForm1::ApplyScope(const ScopeSettings& scope) {
  if (locatorShown_) DisableLocator();
  FreeLocatorCache();
  ScopeRect = {scope.left, scope.top, scope.right, scope.bottom};
  ScopeLocatorFlag = scope.locatorFlag;
  MinZoom = scope.minZoom;
  MaxZoom = scope.maxZoom;
  CreateLocatorCache();
  UpdateViewScrollBars(8, mvs_, mhs_);
  if (locatorShown_) EnableLocator();
}

// The locator is marked stale even if nothing loads. An empty name, a failed load or a scope line
// that does not parse leaves the scope in force.
void TForm1::LoadMainChart() {
  MarkLocatorStale();
  if (MainChartFileName.empty() || !LoadChartFile(MainChartFileName)) return;
  ScopeSettings scope;
  GetScopeSettings(scope);
  if (ParseScopeLine(SharedScopeLine, scope)) ApplyScope(scope);
}

// An unchanged origin costs no layout or redraw. For the same reason this cannot apply a new zoom;
// that needs CentreView.
void TForm1::ScrollViewTo(int32_t x, int32_t y) {
  if (x != ViewOrigin.x || y != ViewOrigin.y) CentreView(x, y);
}

// One handler serves both bars, and the bar passed in tells which axis moves while the other keeps
// its origin.
void TForm1::mvsScroll(QScrollBar* bar, int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderPageStepSub:
    case QAbstractSlider::SliderMove: {
      // During the action sliderPosition already holds the wanted place while value still holds
      // the old one. The bar counts in ScrollUnit steps: a world value of 1250 with a unit of 100
      // sets it to 12. The lower bound of 1 prevents division by zero.
      const int32_t world = ScrollPositionToWorld(bar->sliderPosition());
      // The bar takes this position once the action is over.
      bar->setSliderPosition(world / std::max(1, ScrollUnit));
      if (bar == mvs_) ScrollViewTo(ViewOrigin.x, world);
      else ScrollViewTo(world, ViewOrigin.y);
      break;
    }
    default:
      // Other actions, such as a jump to either end, are undone by returning the slider to its
      // value, so bar and view stay together.
      bar->setSliderPosition(bar->value());
      break;
  }
}

// The rectangle comes in chart units or, with chartUnits false, is mapped to them first. No
// history entry is pushed here.
void TForm1::ZoomToRect(const IRectObj& rect, bool chartUnits) {
  IRectObj r = rect;
  if (!chartUnits) MapIRectToWorldSorted(rect, r);
  // Corners are inclusive: 100 to 299 is 200 wide, and a single point still counts as 1, so sorted
  // corners never divide by zero. The 64-bit step keeps far-apart corners from overflowing.
  const double w = double(int64_t{r.x2} - r.x1) + 1, h = double(int64_t{r.y2} - r.y1) + 1;
  const double viewW = double(int64_t{WorldViewIRect.x2} - WorldViewIRect.x1) + 1;
  const double viewH = double(int64_t{WorldViewIRect.y2} - WorldViewIRect.y1) + 1;
  // The smaller ratio wins so that the whole rectangle fits. With a view of 1000 by 800, a
  // rectangle of 200 by 400 and a zoom of 0.5, the ratios are 5 and 2, giving 1.0. WorldViewIRect
  // must still belong to the current ViewZoom.
  double zoom = ViewZoom * std::min(viewH / h, viewW / w);
  ClampViewScale(zoom);
  ViewZoom = zoom;
  IPoint centre;
  GetMidPoint({r.x1, r.y1}, {r.x2, r.y2}, centre);
  CentreView(centre.x, centre.y);
  EnablePanelControls(MainPanel_, true);
}

// The view being left is not pushed, so there is no step forward again. With no history the view
// stays as it is.
void TForm1::ViewBack() {
  if (!MainViewHistory || MainViewHistory->count == 0) return;
  ViewHistoryEntry e;
  PopHardStack(*MainViewHistory, &e, true);
  ViewZoom = e.zoom;
  CentreView(e.originX, e.originY);
  EnablePanelControls(MainPanel_, true);
}

void TForm1::PlaceLocatorPanel() {
  // The panel starts near the bottom-right corner and keeps its distance to it.
  const QSize box = mbox_->size();
  // A negative x means the panel has no place yet. A window of 1000 by 700 gives 750, 444 before
  // mapping to the central widget.
  if (locatorPlace_.x() < 0) {
    const QPoint p = centralWidget()->mapFrom(this, QPoint(width() - 200 - 50, height() - 150 - 106));
    locatorPlace_ = QPoint(std::max(0, p.x()), std::max(0, p.y()));
  } else if (locatorBoxSize_.isValid()) {
    // The panel moves by the change in box size: a box growing from 800 to 900 wide shifts it 100
    // to the right.
    locatorPlace_ += QPoint(box.width() - locatorBoxSize_.width(), box.height() - locatorBoxSize_.height());
  }
  locatorBoxSize_ = box;
  MLocPanel_->move(locatorPlace_);
  MLocPanel_->PlaceControls();
  SetLocatorBox(&MLocPanel_->MLocatorBox->Ref());
  if (!MLocPanel_->isHidden()) MLocPanel_->raise();
}

// Drawing stays off while the panel and cache are set up. locatorShown_ must be set before the
// closing PaintLocatorBox, which paints only when it is.
void TForm1::ShowLocator() {
  const bool wasEnabled = DrawEnabled;
  DrawEnabled = false;
  PlaceLocatorPanel();
  MLocPanel_->show();
  MLocPanel_->raise();
  CreateLocatorCache();
  locatorShown_ = true;
  EnableLocator();
  DrawEnabled = wasEnabled;
  PaintLocatorBox();
}

// locatorPlace_ is kept, so the next ShowLocator starts from the same place, adjusted for any
// change in box size.
void TForm1::HideLocator() {
  locatorShown_ = false;
  DisableLocator();
  MLocPanel_->hide();
}

void TForm1::PaintLocatorBox() {
  if (!chartViewUp_) return;
  // The painting switch is borrowed for this one call and put back afterwards.
  const uint8_t painting = Locator.paintingEnabled;
  Locator.paintingEnabled = locatorShown_;
  if (locatorShown_) {
    PaintLocator();
    MLocPanel_->MLocatorBox->update();
    MLocPanel_->ShowHistoryCount(MainViewHistory ? MainViewHistory->count : 0);
  }
  Locator.paintingEnabled = painting;
}

void TForm1::LocatorRubberDone(const IRectObj& rect) {
  // The old view is pushed before the zoom changes, so ViewBack can return to it.
  PushMainViewHistory();
  const LocatorZoomTarget to = LocatorZoomFor(rect);
  ViewZoom = to.zoom;
  CentreView(to.centre.x, to.centre.y);
  EnablePanelControls(MainPanel_, true);
}

// One view is held, apart from the history, and each call overwrites it. ViewInitial reads it
// without using it up.
void TForm1::RememberPreviousView() {
  previousOrigin_ = ViewOrigin;
  previousZoom_ = ViewZoom;
}

void TForm1::ViewInitial() {
  ViewZoom = previousZoom_;
  CentreView(previousOrigin_.x, previousOrigin_.y);
}

void TForm1::PaintRulers() {
  if (mhgbox_->isHidden()) return;
  PaintHorizontalRuler(*mhgbox_, false);
  PaintVerticalRuler(*mvgbox_, false);
  // The fresh rulers carry no cursor lines.
  rulerCursorX_ = -1;
  rulerCursorY_ = -1;
}

// The stored positions go along with the new ones; -1 marks a freshly painted ruler that has no
// line yet.
void TForm1::MoveRulerCursors(int32_t x, int32_t y) {
  if (!DrawEnabled || mhgbox_->isHidden()) return;
  DrawRulerCursors(*mhgbox_, *mvgbox_, x, rulerCursorY_, rulerCursorX_, y);
}

void TForm1::SyncZoomSlider() {
  // Setting the slider from code must not come back as a user's move, or the rounded position
  // would overwrite ViewZoom. TrackBar1Change returns early while this flag is up.
  sliderFromCode_ = true;
  TrackBar1_->setValue(
      ZoomToSliderPosition(ViewZoom, TrackBar1_->minimum(), TrackBar1_->maximum(), MinZoom, MaxZoom));
  sliderFromCode_ = false;
  // A zoom of 0.004 reads 1:250; a zoom of zero leaves the text empty instead of dividing by it.
  statusPanels_[0]->setText(ViewZoom > 0 ? QString("1:%1").arg(std::llround(1.0 / ViewZoom)) : QString());
}

void TForm1::TrackBar1Change(int position) {
  if (sliderFromCode_ || !DrawEnabled) return;
  double zoom = SliderPositionToZoom(position, TrackBar1_->minimum(), TrackBar1_->maximum(), MinZoom, MaxZoom);
  ClampViewScale(zoom);
  ViewZoom = zoom;
  // CentreView is called directly because ScrollViewTo would see an unchanged origin and do
  // nothing.
  CentreView(ViewOrigin.x, ViewOrigin.y);
}

void TForm1::EnablePanelControls(QWidget* panel, bool enabled) {
  // Direct children are enough, since Qt passes the enabled state down to the widgets inside them.
  for (QWidget* c : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) c->setEnabled(enabled);
  PlaceModalButtons();
}

// The tool column: 0 options, 1 open, 2 command, 3 zoom tool, 4 expressions, 5 find,
// 6 initial view, 7 communicator.
void TForm1::MSBNormClick(int which) {
  auto* plus = MainPanel_->findChild<QToolButton*>("MSBPlus");
  // Zero means that the button leaves the mouse tool alone.
  int32_t tool = 0;
  if (which == 3) tool = plus->isChecked() ? kToolZoom : kToolSelect;
  if (which == 2) tool = kToolSelect;
  if (which == 4) {
    if (ExpressionWindowHook) ExpressionWindowHook();
    else ShowMessageWindow("Kv", platform::FromQString(UiText(260, "The expression window is not available")));
  }
  if (which == 5) {
    RunSearch();
    if (HasPendingError()) ShowCollectedErrors();
  }
  if (which == 0 && ExecuteMainOptionsDlg(MainOptions)) {
    RelayoutWindow();
    RedrawMainChart();
  }
  if (which == 7) {
    if (WindowActions.communicator) WindowActions.communicator();
    else ShowMessageWindow("Kv", platform::FromQString(UiText(259, "This tool is not available in this program")));
  }
  // The tool is settled before the prompt opens, so a command typed there already runs with the
  // select tool.
  if (tool) SetMouseTool(tool);
  EnablePanelControls(MainPanel_, true);
  if (which == 1 && WindowActions.chooseConfiguration) WindowActions.chooseConfiguration();
  if (which == 2) RunCommandPrompt();
  if (which == 6) ViewInitial();
}

void TForm1::RunCommandPrompt() {
  std::string text;
  // A cancelled prompt runs nothing but still goes through the error steps below.
  if (ShowCommandPrompt(GetSystemMessage(250), text)) ExecCommandText(text);
  // The command may have closed the program, in which case no messages are shown and the idle loop
  // is left alone.
  if (ProgramClosing) return;
  FlushCurrentError();
  if (HasPendingError()) ShowCollectedErrors();
  ClearAllErrors();
  idle_->Wake();
}

void TForm1::SetMouseTool(int32_t tool) {
  MouseTool = tool;
  // Returning to the select tool also releases the zoom button, so that button and tool agree.
  // Choosing the zoom tool does not press it.
  if (tool == kToolSelect)
    if (auto* plus = MainPanel_->findChild<QToolButton*>("MSBPlus")) plus->setChecked(false);
  SetToolCursor();
}

void TForm1::SetToolCursor() {
  // Only the zoom tool has its own cursor; any other value shows the arrow.
  mbox_->setCursor(MouseTool == kToolZoom ? ScreenCursor(18) : QCursor(Qt::ArrowCursor));
}

}  // namespace kv
