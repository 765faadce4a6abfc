#pragma once
// The vector-font editor window TVFMain: the edit view `cbox` with its rulers and scroll
// bars, the top-line reports, the status bar, the tool panels on the left, and under
// the view the glyph strip `fbox` with its navigation buttons, labels and glyph buttons.
// It holds no editing logic: mouse, keys, buttons and menu items go to the headless
// editor, which draws into the view's image and asks the window through its hooks.
#include <QDialog>
#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kv/editors/fontedit/FontEditor.h"
#include "kv/editors/ui/EditorFrame.h"
#include "kv/foundation/MenuFile.h"

class QLabel;
class QMenuBar;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QToolButton;
class QFrame;

namespace kv {

class TVFMain;

// The glyph view: its mouse goes to the font editor; keys act where the pointer last was.
class TFontViewBox : public TEditorImageBox {
  Q_OBJECT
 public:
  explicit TFontViewBox(QWidget* parent);
  QPoint pointer;

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
};

// The glyph strip: one 40-pixel slot per code from the first code on.
class TGlyphStripBox : public QWidget {
  Q_OBJECT
 public:
  explicit TGlyphStripBox(QWidget* parent);
  QImage image;
  void Repaint();
  // The slot of `code` alone, when the strip shows it.
  void RepaintSlot(int32_t code);

 private:
  void DrawSlot(QPainter& p, int32_t code);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
};

class TVFMain : public EditorFrame {
  Q_OBJECT
 public:
  explicit TVFMain(QWidget* parent = nullptr);
  ~TVFMain() override;

  TFontViewBox* cbox;
  TGlyphStripBox* fbox;
  QPushButton* LB1;
  QPushButton* RB1;
  QPushButton* LB2;
  QPushButton* RB2;
  QLabel* FirstLabel;
  QLabel* CodeLabel;
  QLabel* SymLabel;
  std::array<QFrame*, kFontPanelCount> toolPanels{};
  std::array<QToolButton*, kFontButtonCount> buttons{};

  void AttachView();
  void LayoutFontEditor();
  void UpdateFontButtons();
  void UpdateFontCursor();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FillHooks();
  void FitViewToBox();
  // `shown` gets the picked tag once the popup is gone.
  void ShowPopup(const std::string& file, QPoint globalAt, const char* name,
                 const std::function<void(int32_t tag)>& shown = {});
};

// The editor on a font file, modal; a missing file opens a new font. Not re-entrant.
void RunFontEditor(std::string_view fileName);
TVFMain* OpenFontEditorForm();

}  // namespace kv
