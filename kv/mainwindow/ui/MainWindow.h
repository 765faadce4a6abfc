#pragma once
// TForm1, Kv's main window: the main menu and button row from the configuration, the tool
// column with the zoom slider, the main chart view with the scene objects over it, the
// status bar. It starts the run-time, runs the "/PROG" program once the event queue has
// emptied, animates the scene on its frame clock and tears everything down on close.
#include <QMainWindow>
#include <QImage>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kv/foundation/MenuFile.h"
#include "kv/graphics/IRect.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/FrameClock.h"
#include "kv/mainwindow/ui/ChartBox.h"

class QLabel;
class QSlider;
class QToolButton;
class QPushButton;
class QFrame;
class QScrollBar;

namespace kv {

struct TKvObject;

class IdleLoop;
class ImageCanvas;
class LoadDot;
class TLocatorPanel;
class TPaintBox;

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  // How a fatal start ends the process (tests replace it).
  static std::function<void(int)> endProcess;
  // Set without a screen: the "/PROG" program's end ends the program, with code 0, or
  // kProgramFailedExitCode after a compile or run error (its errors on standard error).
  static bool endsWithStartProgram;
  static constexpr int kProgramFailedExitCode = 2;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Without a screen nobody sees the window: it takes the size and state a shown one
  // would, and its chart draws into the frame as usual, but it is never painted.
  void ShowUnseen();
  bool Created() const { return created_; }
  TChartBox* ChartBox() const { return mbox_; }
  QSlider* ZoomSlider() const { return TrackBar1_; }
  TPaintBox* HorizontalRuler() const { return mhgbox_; }
  TPaintBox* VerticalRuler() const { return mvgbox_; }
  QScrollBar* VerticalScrollBar() const { return mvs_; }
  QScrollBar* HorizontalScrollBar() const { return mhs_; }
  TLocatorPanel* LocatorPanel() const { return MLocPanel_; }
  QToolButton* LocatorButton() const { return MLocBtn_; }

  // False after a fatal start (the internal error was shown and endProcess called).
  bool InitMainWindow();
  void DoneMainWindow();
  void LoadMainMenu();
  void LayoutMainWindow();
  // Every change of the layout (a resize, the options, another configuration) goes this
  // way: the chart follows the box's size and the whole window is painted anew.
  void RelayoutWindow();
  void RepaintWholeWindow();
  // The tool column's hints from the interface texts.
  void SetButtonHints();
  void RedrawMainChart();
  void EditChartInEditor(const std::string& file);
  // True when the object's drawing was replaced by the editor's.
  bool EditChartDrawingInEditor(TKvObject& o);
  void TakeConfiguredNavigation();
  void RenderMainChart();
  void RenderSceneChart(const TKvObject& o, BMFast& target);
  // The selection frames and the chart marks over the frame.
  void DrawSceneMarks();
  void DrawTimedMessages(BMFast& target);
  void CentreView(int32_t x, int32_t y);
  void ScrollViewTo(int32_t x, int32_t y);
  void ApplyScope(const ScopeSettings& scope);
  // The chart the configuration names, with the scope its file carries.
  void LoadMainChart();
  // The rectangle in screen pixels of the chart box, or in chart units.
  void ZoomToRect(const IRectObj& rect, bool chartUnits);
  void ViewBack();
  void ViewInitial();
  // The locator panel over the chart box: the whole chart with the visible part framed.
  void ShowLocator();
  void HideLocator();
  void PlaceLocatorPanel();
  void PaintLocatorBox();
  void LocatorRubberDone(const IRectObj& rect);
  // Where ViewInitial returns to: the view as it is now.
  void RememberPreviousView();
  void PaintRulers();
  void MoveRulerCursors(int32_t x, int32_t y);
  void SyncZoomSlider();
  void UpdateStatusPanel();
  void PlaceModalButtons();
  void EnablePanelControls(QWidget* panel, bool enabled);
  void AppIdleHandler();
  void StepMainChartFrame();
  // A waiting program's frame: the wait decides when one is due.
  void StepWaitingFrame();
  void AnimateSceneFrame();
  void OpenConfiguration(const std::string& fileName);
  void CloseConfiguration();
  // The configuration shown replaced by the file's, read and checked whole first: one that
  // would fail leaves the window as it was, its failure pending for whoever asked.
  bool SwitchConfiguration(const std::string& fileName);
  void ChooseConfigurationToOpen();
  // The chart box's mouse.
  void ChartLeftDown(bool shift, int32_t x, int32_t y);
  void ChartLeftUp(bool shift, int32_t x, int32_t y);
  void ChartRightDown(int32_t x, int32_t y);
  void ChartMouseMove(int32_t x, int32_t y);
  void mboxDblClick();
  void SetMouseTool(int32_t tool);
  // The command prompt; a confirmed text runs as a menu item's command.
  void RunCommandPrompt();

  FrameClock clock;
  bool redrawRequested = true;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void BuildControls();
  void BuildButtonRow();
  void DropMainMenu();
  void ButtonRowClick(QPushButton* button);
  void Timer1Timer();
  void TrackBar1Change(int position);
  void mvsScroll(QScrollBar* bar, int action);
  void MSBNormClick(int which);
  bool StartProgramDue() const;
  void RunStartProgram();
  void FillHookSlots();
  void FinishClose();
  void CloseOpenedWindows();
  bool WorkRemains() const;
  void QueueKey(QKeyEvent* e, int32_t message);
  bool SceneMoves() const;
  bool FrameMayStep() const;
  void DrawNextFrame();
  void StartRubberBand(int32_t x, int32_t y);
  void StartSelectionDrag(int32_t x, int32_t y);
  // XOR outline on the chart box: drawn twice it is gone.
  void DrawRubberRect(const std::optional<IRectObj>& rect);
  void ToggleSelectionFrames(int pass);
  void FinishZoomRubber();
  void HoverChart(int32_t x, int32_t y);
  void ShowMouseCoordinates(int32_t x, int32_t y);
  void SetToolCursor();

  TChartBox* mbox_ = nullptr;
  QImage chartImage_;
  std::unique_ptr<ImageCanvas> chartCanvas_;
  bool chartViewUp_ = false;
  QWidget* MainPanel_ = nullptr;
  TPaintBox* mhgbox_ = nullptr;
  TPaintBox* mvgbox_ = nullptr;
  QScrollBar* mvs_ = nullptr;
  QScrollBar* mhs_ = nullptr;
  int32_t rulerCursorX_ = -1;
  int32_t rulerCursorY_ = -1;
  IPoint previousOrigin_;
  double previousZoom_ = 0;
  QWidget* buttonRow_ = nullptr;
  QSlider* TrackBar1_ = nullptr;
  LoadDot* Shape1_ = nullptr;
  QLabel* Label1_ = nullptr;
  QLabel* statusPanels_[3] = {nullptr, nullptr, nullptr};
  QPushButton* OkBtn_ = nullptr;
  QPushButton* CancelBtn_ = nullptr;
  IdleLoop* idle_ = nullptr;
  MenuTree mainMenu_;
  MenuCommandStore mainMenuCommands_;
  int32_t buttonRowHeight_ = 0;
  bool created_ = false;
  bool ctrlQueued_ = false;  // the last Ctrl record queued was a down
  int pressedHere_ = 0;      // the Qt key last pressed while this window was active
  bool startProgramRun_ = false;
  bool startProgramEnded_ = false;
  bool closeDeferred_ = false;
  bool tornDown_ = false;
  bool sliderFromCode_ = false;
  IPoint pressPoint_;
  IPoint dragPress_;
  std::optional<IRectObj> rubberRect_;
  std::optional<IRectObj> dragRect_;
  bool handCursor_ = false;
  TLocatorPanel* MLocPanel_ = nullptr;
  QToolButton* MLocBtn_ = nullptr;
  bool locatorShown_ = false;
  QPoint locatorPlace_{-1, -1};
  QSize locatorBoxSize_;  // the chart box's size when the panel was last placed
};

// A termination signal closes the window as its Exit does, saying in its language what was
// kept (platform/qt/ui/ProgramStart.h).
void CloseOnTermination(TForm1& form);

}  // namespace kv
