#pragma once
// What the editor windows share around their views: the image box the editor draws into,
// the rulers, the scroll bars, the status bar, the top-line reports and the zoom image,
// the tool panels, the menus read from menu files, asking before the window closes, and
// the window hooks the chart and font editors fill the same way. Each window keeps its
// own tools and layout; the pixel editor takes the menu, status bar, tool buttons and
// closing only.
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kv/foundation/Errors.h"
#include "kv/foundation/MenuFile.h"
#include "kv/graphics/IRect.h"
#include "kv/graphics/ui/ImageCanvas.h"

class QCloseEvent;
class QEvent;
class QKeyEvent;
class QLabel;
class QMenuBar;
class QScrollBar;
class QStatusBar;

namespace kv {

// The tool panels' width, which both windows' layouts leave room for.
constexpr int kPanelWidth = 62;

// The view: the editor draws into `image`; the paint event shows it.
class TEditorImageBox : public QWidget {
  Q_OBJECT
 public:
  explicit TEditorImageBox(QWidget* parent);
  QImage image;
  std::unique_ptr<ImageCanvas> canvas;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A ruler: the ticks of the view, and the mouse's mark.
class TRulerBox : public QWidget {
  Q_OBJECT
 public:
  TRulerBox(bool vertical, QWidget* parent);
  int32_t mark = -1;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool vertical_;
};

// A new image and canvas for the box's size, made the drawing target; `setViewRect` maps
// the view onto it before the plot bitmap follows the clip rectangle.
void FitViewImage(TEditorImageBox& box, const std::function<void()>& setViewRect);
QToolButton* NewFrameToolButton(QWidget* parent, const char* name, const QString& caption);
// The menu file a setting names, else the shipped one beside the program.
std::string MenuFileOr(const std::string& named, const char* shipped);
// 1 yes, 0 no, -1 cancelled.
int32_t EditorYesNoCancel(std::string_view caption, std::string_view text);
// A command of an editor's (a menu item, a key, a button): a range or overflow error it
// meets on what the editor read ends the command with that error on the error stack,
// never the editor. False when it did.
bool RunEditorCommand(const std::function<void()>& command);
// The editors' own open or save file dialog, opened in the work folder; "" when cancelled.
std::string RunEditorFileDialog(QWidget* parent, const QString& title, const QString& filter,
                                std::string_view proposed, bool save);

// A tool-panel button: the glyph stands for its picture; `hint` 0 leaves it without a tooltip.
template <class Id>
struct PanelButtonDef {
  Id id;
  const char* name;
  const char* glyph;
  int hint;
  const char* fallback;
  bool toggle;
};

// Where a panel's buttons stand: squares of `size`, `perRow` to a row from (left, top).
struct PanelGrid {
  int size;
  int perRow;
  int left;
  int top;
};
// The chart and font editors' panels: three to a row, or all in one row.
constexpr PanelGrid kColumnPanelGrid{20, 3, 1, 1};
constexpr PanelGrid kRowPanelGrid{20, 1 << 16, 1, 1};

void PlacePanelButton(QToolButton* b, int32_t n, const PanelGrid& grid);
void FitToolPanel(QFrame* panel, int32_t buttons, bool oneRow, bool atLeastOneRow);
QToolButton* NewPanelButton(QWidget* panel, const char* name, const char* glyph, int hint, const char* fallback,
                            bool toggle, int size);

// The `n`th button of a panel; `click` gets its id, its button and whether it is down.
template <class Id, class Click>
QToolButton* AddPanelButton(QWidget* form, QWidget* panel, const PanelButtonDef<Id>& d, int32_t n,
                            const PanelGrid& grid, Click click) {
  QToolButton* b = NewPanelButton(panel, d.name, d.glyph, d.hint, d.fallback, d.toggle, grid.size);
  PlacePanelButton(b, n, grid);
  const Id id = d.id;
  QObject::connect(b, &QToolButton::clicked, form, [id, b, click](bool checked) {
    if (!RunEditorCommand([&] { click(id, b, checked); })) ShowCollectedErrors();
  });
  return b;
}

// The tool panels, named in order, and their buttons in table order; `oneRow` is the
// panel laid out in a single row (-1: none). `click` gets a button's id, its button and
// whether it is down.
template <class Id, size_t P, size_t B, class PanelOf, class Click>
void BuildToolPanels(QWidget* form, std::span<const PanelButtonDef<Id>> defs, const char* const (&names)[P],
                     std::array<QFrame*, P>& panels, std::array<QToolButton*, B>& buttons, int32_t oneRow,
                     PanelOf panelOf, Click click) {
  for (size_t p = 0; p < P; ++p) {
    panels[p] = new QFrame(form);
    panels[p]->setObjectName(names[p]);
    panels[p]->setFrameShape(QFrame::StyledPanel);
  }
  int32_t inPanel[P] = {};
  for (const PanelButtonDef<Id>& d : defs) {
    const int32_t panel = panelOf(d.id);
    buttons[size_t(d.id)] = AddPanelButton(form, panels[size_t(panel)], d, inPanel[panel]++,
                                           panel == oneRow ? kRowPanelGrid : kColumnPanelGrid, click);
  }
  for (size_t p = 0; p < P; ++p) FitToolPanel(panels[p], inPanel[p], int32_t(p) == oneRow, false);
}

// Shows the buttons and panels the editor asks for; the shown buttons close up and each
// panel takes their height. The one-row panel keeps its buttons' places and its size.
template <class Id, size_t P, size_t B, class PanelOf, class ButtonShown, class PanelShown>
void ArrangeToolPanels(std::span<const PanelButtonDef<Id>> defs, std::array<QFrame*, P>& panels,
                       std::array<QToolButton*, B>& buttons, int32_t oneRow, PanelOf panelOf,
                       ButtonShown buttonShown, PanelShown panelShown) {
  int32_t inPanel[P] = {};
  for (const PanelButtonDef<Id>& d : defs) {
    QToolButton* b = buttons[size_t(d.id)];
    const bool shown = buttonShown(d.id);
    b->setVisible(shown);
    if (!shown) continue;
    const int32_t panel = panelOf(d.id);
    const int32_t n = inPanel[panel]++;
    if (panel != oneRow) PlacePanelButton(b, n, kColumnPanelGrid);
  }
  for (size_t p = 0; p < P; ++p) {
    if (int32_t(p) != oneRow) FitToolPanel(panels[p], inPanel[p], false, true);
    panels[p]->setVisible(panelShown(int32_t(p)));
  }
}

// Opened without a chart view of a caller (tests, a bare start), an editor sets one up
// on a scratch image for the time it runs. The chart's text painter and dialogs are
// installed either way.
class ScratchChartView {
 public:
  explicit ScratchChartView(bool needed);
  ~ScratchChartView();
  ScratchChartView(const ScratchChartView&) = delete;
  ScratchChartView& operator=(const ScratchChartView&) = delete;

 private:
  QImage image_;
  std::unique_ptr<ImageCanvas> canvas_;
};

// The editor window: a dialog that closes only when the editor lets it, which may ask
// to save first; once let, it stays let.
class EditorFrame : public QDialog {
  Q_OBJECT
 public:
  QMenuBar* MainMenu1 = nullptr;
  TRulerBox* hgbox = nullptr;
  TRulerBox* vgbox = nullptr;
  QScrollBar* hs = nullptr;
  QScrollBar* vs = nullptr;
  QStatusBar* stb = nullptr;
  std::array<QLabel*, 4> panels{};
  QLabel* CoordLabel = nullptr;
  QLabel* rcoordlabel = nullptr;
  QLabel* ModeLabel = nullptr;
  QLabel* ObjectLabel = nullptr;
  QLabel* plmiimage = nullptr;
  QToolButton* ReperBtn = nullptr;

  // The whole window as a user sees it (for checks by eye).
  QImage Snapshot() { return grab().toImage(); }

 protected:
  EditorFrame(QWidget* parent, bool (*mayClose)());
  ~EditorFrame() override;

  void closeEvent(QCloseEvent*) override;
  void reject() override;

  // The menu bar, then the view made by `makeView`, then the rulers, scroll bars, status
  // bar and the four report labels, in that stacking order.
  void BuildFrame(const std::function<void()>& makeView);
  void BuildFrameMenuBar();
  // The four panels, named `panelName` and their number; the `stretched` one takes the room left.
  void BuildStatusBar(const char* panelName, int32_t stretched);
  QLabel* NewFrameLabel(const char* name);
  // The zoom image; its presses reach the form's event filter.
  void BuildZoomImage();
  // A scroll bar moved by the user asks `scroll` where the view went and shows that.
  void ConnectScrollBars(std::function<int32_t(bool vertical, int32_t position)> scroll);
  // The main menu from its file; a picked item's command runs through `exec`, after
  // `beforeItem` when there is one.
  void LoadFrameMenu(const std::string& file, std::function<void(const std::string&)> exec,
                     std::function<void()> beforeItem = {});
  // The menu's Undo and Redo items follow the history: each is enabled while it has a
  // step to take, wherever the menu file puts them.
  void ShowHistory(bool undo, bool redo);
  // A popup read from its file (`kind` as the file reader wants it) each time it shows.
  // `shown` runs when it is gone, with the picked tag (0: none); the picked item's
  // command then runs through `exec`. Returns the tag.
  int32_t RunFilePopup(const std::string& file, char kind, QPoint globalAt, const char* name,
                       const std::function<void(const std::string&)>& exec,
                       const std::function<void(int32_t tag)>& shown = {});
  void UpdateFrameScrollBars();
  // True when the event was a press on the zoom image, handed to `press`.
  bool ZoomImagePressed(QObject* watched, QEvent* e, void (*press)(int32_t x, int32_t y, int32_t width));
  void MarkRulers(int32_t x, int32_t y);
  void RepaintRulers(int32_t kind);
  void SetStatusPanel(int32_t panel, std::string_view text);
  // A key the editor takes, by its virtual-key code, goes to `editorKey`; Esc otherwise
  // closes the window.
  void PassKeyToEditor(QKeyEvent* e, const std::function<bool(int32_t vk)>& editorKey);

  template <class Hooks>
  void FillFrameHooks(Hooks& h, QWidget* view, bool upperCaseFilter) {
    h.showView = [view] { view->update(); };
    h.repaintRulers = [this](int32_t kind) { RepaintRulers(kind); };
    h.updateScrollBars = [this] { UpdateFrameScrollBars(); };
    h.setStatus = [this](int32_t panel, std::string_view text) { SetStatusPanel(panel, text); };
    h.rulerCursor = [this](int32_t x, int32_t y) { MarkRulers(x, y); };
    h.askYesNoCancel = EditorYesNoCancel;
    h.askYesNo = AnswerYesNo;
    h.fileDialog = [this, upperCaseFilter](int32_t type, std::string_view proposed, bool save) {
      return ChooseEditorFile(this, type, proposed, save, upperCaseFilter);
    };
    h.scaleDialog = AskViewScale;
    h.reperDialog = AskReferencePoint;
  }

  bool scrolling_ = false;
  // Set once the window may close.
  bool closing_ = false;

 private:
  bool LetClose();

  bool (*mayClose_)();
  MenuTree menu_;
  MenuCommandStore store_;

  static bool AnswerYesNo(std::string_view caption, std::string_view text);
  static std::string ChooseEditorFile(QWidget* parent, int32_t type, std::string_view proposed, bool save,
                                      bool upperCaseFilter);
  static bool AskViewScale(int32_t& scale);
  static bool AskReferencePoint(IPoint& point);
};

}  // namespace kv
