#pragma once
// TPEditForm: the pixel editor's window. The picture and everything done to it live in
// PixelEditor.h; the window paints the zoomed picture and the frame strip, turns mouse
// events, buttons and menu items into the editor's operations and answers its dialogs.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kv/editors/ui/EditorFrame.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QSlider;
class QToolButton;
class QWidget;

namespace kv {

class TPaintBox;

class TPEditForm : public EditorFrame {
  Q_OBJECT
 public:
  explicit TPEditForm(QWidget* parent = nullptr);
  ~TPEditForm() override;

  TPaintBox* pbox;
  TPaintBox* vbox;
  QScrollBar* vsb;
  QScrollBar* hsb;
  QPushButton* BtnVL1;  // <
  QPushButton* BtnVL2;  // <<
  QPushButton* BtnVR1;  // >
  QPushButton* BtnVR2;  // >>
  QToolButton* SBAdd;
  QToolButton* SBIns;
  QToolButton* SBDel;
  QToolButton* SBCopy;
  QToolButton* SBDown;
  QToolButton* SBMovie;
  QToolButton* SBSpeaker;
  QWidget* FilePanel;
  QToolButton* SBLoad;
  QToolButton* SBSave;
  QToolButton* SBSaveAs;
  QToolButton* SBNew;
  QLabel* FileLabel;
  QGroupBox* GroupBox1;
  // SB1 .. SB13 by tool: the tool buttons; SB[0] is unused.
  std::array<QToolButton*, 14> SB{};
  QToolButton* SBTrace;
  QToolButton* SBDot;
  QToolButton* SBEffects;
  QToolButton* SBUndo;
  QToolButton* SBClear;
  QToolButton* SBAll;
  QWidget* Panel2;
  QPushButton* LCButton;
  QLabel* LCLabel;
  QPushButton* RCButton;
  QLabel* RCLabel;
  QPushButton* PlusBtn;
  QPushButton* MinusBtn;
  QPushButton* ZeroBtn;
  QPushButton* S1Btn;
  QSlider* TrackBar1;
  QLabel* ScaleLabel;
  QWidget* ModalPanel;
  QPushButton* OkSBtn;
  QPushButton* CancelSBtn;

  void SetSizes();
  void SetLabels();
  void SetHints();
  void ClearRestBox();
  void RepaintPicture();
  void RepaintStrip();
  void BindStrip();
  void LCButtonClick(bool right);
  void FileLabelClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildControls();
  void FillHooks();
  void ShowColorLabel(QLabel* label, int32_t color);
  void DrawText(int32_t x, int32_t y);

  bool loaded_ = false;
};

// Opens the editor modally on a picture-collection file (a new picture when the name is
// empty). In modal mode the Ok and Cancel buttons are shown; the result tells Ok.
bool RunPixelEditor(std::string_view fileName, bool modal = false);
// The open editor, or null.
TPEditForm* OpenPixelEditorForm();

}  // namespace kv
