#pragma once
// The chart editor window TVEForm: the chart view `cbox` with its rulers and scroll bars,
// the top-line reports, the status bar, the tool panels, the locator panel, the Ok/Cancel
// panel and the main menu from the editor's menu file. It holds no editing logic: mouse,
// keys, buttons and menu items go to the headless editor, which draws into the view's
// image and asks the window, through its hook table, for labels and dialogs.
#include <QDialog>
#include <QImage>
#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/chart/view/Locator.h"
#include "kv/editors/ui/EditorFrame.h"
#include "kv/foundation/MenuFile.h"
#include "kv/graphics/ui/ImageCanvas.h"

class QLabel;
class QMenuBar;
class QProgressBar;
class QScrollBar;
class QStatusBar;
class QToolButton;
class QFrame;

namespace kv {

class TVEForm;

// The chart view: its mouse goes to the chart editor.
class TEditorViewBox : public TEditorImageBox {
  Q_OBJECT
 public:
  TEditorViewBox(TVEForm* form, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  TVEForm* form_;
};

// The locator's paint box: the overview of the chart, where a dragged frame zooms the view.
class TEditorLocatorBox : public QWidget {
  Q_OBJECT
 public:
  explicit TEditorLocatorBox(QWidget* parent);
  QImage image;
  std::unique_ptr<ImageCanvas> canvas;
  LocatorBoxRef ref;
  std::unique_ptr<IRectObj> drag;
  // A new image for the box's size; the locator draws into it.
  void Fit();
  void Paint();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void DrawDragFrame();
};

class TVEForm : public EditorFrame {
  Q_OBJECT
 public:
  explicit TVEForm(QWidget* parent = nullptr);
  ~TVEForm() override;

  TEditorViewBox* cbox;
  QWidget* repbox;
  QToolButton* ResetBtn;
  QToolButton* ScaleBtn;
  QProgressBar* ProgressBar1;
  QFrame* LocPanel;
  TEditorLocatorBox* LocatorBox;
  QToolButton* SBLocClose;
  QToolButton* SBLocBack;
  QFrame* ModalPanel;
  QToolButton* SBModalOk;
  QToolButton* SBModalCancel;
  std::array<QFrame*, kEditorPanelCount> toolPanels{};
  std::array<QToolButton*, kEditorButtonCount> buttons{};

  // Points the shared view at the drawing box and lays the window out.
  void AttachView();
  void LayoutChartEditor();
  void UpdateEditorButtons();
  void UpdateEditorCursor();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void LayoutToolPanels();
  void FillHooks();
  void FitViewToBox();
  int32_t ShowViewPopup(int32_t x, int32_t y);
  void ShowChartOptionsMenu();
  void ShowStyleMenu(bool fill);
  void ShowLocator(bool shown);

  QPoint locatorFromCorner_{210, 160};
};

// The editor on a chart file, modal; a missing file opens an empty chart. Returns the
// name of the chart file the editor ended with (empty: none). Not re-entrant.
std::string RunChartEditor(std::string_view fileName);
// The editor window open now, if any.
TVEForm* OpenChartEditorForm();

}  // namespace kv
