#pragma once
// What the chart editor and the font editor windows share around their views: the image
// box the editor draws into, the rulers, the scroll bars, the status bar, the top-line
// reports and the zoom image, and the window hooks both fill the same way. Each window
// keeps its own tools, panels and layout.
#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kv/foundation/MenuFile.h"
#include "kv/graphics/IRect.h"
#include "kv/graphics/ui/ImageCanvas.h"

class QDialog;
class QEvent;
class QFrame;
class QLabel;
class QMenuBar;
class QScrollBar;
class QStatusBar;
class QToolButton;

namespace kv {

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
// 1 yes, 0 no, -1 cancelled.
int32_t EditorYesNoCancel(std::string_view caption, std::string_view text);
// The editors' own open or save file dialog, opened in the work folder; "" when cancelled.
std::string RunEditorFileDialog(QWidget* parent, const QString& title, const QString& filter,
                                std::string_view proposed, bool save);
// The tool panels, empty, named in order.
void NewToolPanels(QWidget* form, const char* const* names, int32_t count, QFrame** panels);
// A tool panel's button; `hint` 0 leaves it without a tooltip.
QToolButton* NewPanelButton(QFrame* panel, const char* name, const char* glyph, int hint, const char* fallback,
                            bool toggle);

class EditorFrame {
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

 protected:
  EditorFrame() = default;
  ~EditorFrame();
  EditorFrame(const EditorFrame&) = delete;
  EditorFrame& operator=(const EditorFrame&) = delete;

  // The menu bar, then the view made by `makeView`, then the rulers, scroll bars, status
  // bar and the four report labels, in that stacking order.
  void BuildFrame(QDialog* form, const std::function<void()>& makeView);
  QLabel* NewFrameLabel(QDialog* form, const char* name);
  // The zoom image; its presses reach the form's event filter.
  void BuildZoomImage(QDialog* form);
  // A scroll bar moved by the user asks `scroll` where the view went and shows that.
  // The main menu from its file; `click` gets the tag of a picked item.
  void LoadFrameMenu(const std::string& file, std::function<void(int32_t tag)> click);
  void RunFrameMenuItem(int32_t tag, const std::function<void(const std::string&)>& exec);
  void ConnectScrollBars(QDialog* form, std::function<int32_t(bool vertical, int32_t position)> scroll);
  void UpdateFrameScrollBars();
  // True when the event was a press on the zoom image, handed to `press`.
  bool ZoomImagePressed(QObject* watched, QEvent* e, void (*press)(int32_t x, int32_t y, int32_t width));
  void MarkRulers(int32_t x, int32_t y);
  void RepaintRulers(int32_t kind);
  void SetStatusPanel(int32_t panel, std::string_view text);

  template <class Hooks>
  void FillFrameHooks(Hooks& h, QWidget* form, QWidget* view, bool upperCaseFilter) {
    h.showView = [view] { view->update(); };
    h.repaintRulers = [this](int32_t kind) { RepaintRulers(kind); };
    h.updateScrollBars = [this] { UpdateFrameScrollBars(); };
    h.setStatus = [this](int32_t panel, std::string_view text) { SetStatusPanel(panel, text); };
    h.rulerCursor = [this](int32_t x, int32_t y) { MarkRulers(x, y); };
    h.askYesNoCancel = EditorYesNoCancel;
    h.askYesNo = AnswerYesNo;
    h.fileDialog = [form, upperCaseFilter](int32_t type, std::string_view proposed, bool save) {
      return ChooseEditorFile(form, type, proposed, save, upperCaseFilter);
    };
    h.scaleDialog = AskViewScale;
    h.reperDialog = AskReferencePoint;
  }

  bool scrolling_ = false;

 private:
  MenuTree menu_;
  MenuCommandStore store_;

  static bool AnswerYesNo(std::string_view caption, std::string_view text);
  static std::string ChooseEditorFile(QWidget* parent, int32_t type, std::string_view proposed, bool save,
                                      bool upperCaseFilter);
  static bool AskViewScale(int32_t& scale);
  static bool AskReferencePoint(IPoint& point);
};

}  // namespace kv
