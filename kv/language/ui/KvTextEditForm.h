#pragma once
// The text and program editor window: up to 32 files in tabs, a menu from the mode's
// menu file, its own painted text area with syntax colours, and the program editor's
// compile, run and debug commands. Opened modally by RunTextEditor (the main window's
// edit command) and EditTextFileModal (one file, with OK and Cancel).
#include <QDialog>
#include <QImage>
#include <QTimer>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/MenuFile.h"
#include "kv/language/editor/KvTextEdit.h"

class QLabel;
class QMenuBar;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QTabBar;
class QEventLoop;

namespace kv {

struct TProg;
class TKvEditForm1;

// The text area (and the debug margin): the form draws into its image, and its paint
// event copies the image and the caret.
class TKvEditBox : public QWidget {
  Q_OBJECT
 public:
  TKvEditBox(TKvEditForm1* form, QWidget* parent);
  QImage image;
  QRect caret;        // where the caret is drawn, empty when hidden
  QColor caretColour;
  QString tip;        // the hover tip and where it stands
  QPoint tipAt;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  TKvEditForm1* form_;
};

class TKvEditForm1 : public QDialog {
  Q_OBJECT
 public:
  TKvEditForm1(bool modal, QWidget* parent = nullptr);
  ~TKvEditForm1() override;

  QMenuBar* MainMenu1;
  QStatusBar* stb;
  std::array<QLabel*, 4> panels{};
  QTimer* Timer1;
  QTabBar* tc;
  TKvEditBox* ebox;
  TKvEditBox* mbox;
  QScrollBar* vs;
  QScrollBar* hs;
  QPushButton* okbutton;
  QPushButton* cancelbutton;

  // Opening; false (with a message shown) for a type the editor has no mode for.
  bool OpenTextEditor(int32_t fileType, std::string_view name);
  void OpenEditorFile(std::string_view name, bool newTab);
  void NewEditorFile(int32_t fileType);
  // "Save it?" for a changed file: false for Cancel or a save that failed; No gives true
  // with `declined` set.
  bool AskSaveEditorFile(TCFile& f, bool* declined = nullptr);
  bool SaveEditorFile();
  bool SaveEditorFileAs();
  // A scratch file that has no file of its own yet.
  static bool NeverSaved(const TCFile& f);
  void SaveAllEditorFiles();
  void CloseEditorFile();
  void SwitchEditorFile(int32_t n);
  void ShowEditorErrors();

  // A menu item's command by its number in the menu command list.
  void ExecTextEditCommand(int32_t n);
  // An editor command word (1..54).
  void ExecEditWord(int32_t word);
  void UpdateEditorMenus();

  bool CompileEditorProgram();
  void RunEditorProgram();
  void RunToCaret();
  void EditorStepHandler(TProg* program, int32_t line);
  void GoToDebugLine(TCFile& f, int32_t line);

  // The view.
  void RecomputeView();
  void PaintFile();
  void PaintLine(int32_t line);
  void ScrollEditorView(int32_t topLine, int32_t leftColumn);
  void MakeCaretVisible();
  void PlaceCaret();
  void UpdateStatusBar();
  void PaintMargin();
  TextPlace PointToPlace(QPoint p) const;

  void MousePress(QMouseEvent* e);
  void MouseMove(QMouseEvent* e);
  void MouseRelease(QMouseEvent* e);
  void Wheel(int notches);

  TCFile* CurrentFile() const;
  int32_t FileCount() const { return static_cast<int32_t>(files_.size()); }
  TCFile& File(int32_t n) const { return *files_[static_cast<size_t>(n - 1)]; }
  int32_t CurrentNumber() const { return current_; }
  const std::string& LastOpenedName() const { return lastOpened_; }
  bool RunDialogRequested() const { return runDialog_; }
  bool OkResult() const { return okResult_; }
  int32_t LineHeight() const { return lineHeight_; }
  int32_t CharWidth() const { return charWidth_; }
  QPoint PlacePixel(int32_t line, int32_t column) const;
  bool Stopped() const { return stepLoop_ != nullptr; }

  static SearchRecord Search;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void LayOut();
  void ApplyColourSet();
  void MeasureFont();
  void SetFileType(TCFile& f, int32_t type);
  void ShowFile();
  void AfterEdit(bool wholeView, int32_t linesBefore);
  void KeyDown(QKeyEvent* e);
  void TypeKey(QKeyEvent* e);
  void HandleCaretKey(CaretMove move, bool shift);
  void CopySelection();
  void PasteClipboard();
  void Help();
  void PickColour(int32_t word);
  void StyleCommand(int32_t word);
  void FontSizeCommand();
  void SearchCommand(int32_t word);
  void ProgramParameters();
  void MainProgramCommand();
  void ShowStack();
  void Inspect();
  void StartDebugRun();
  void ContinueRun(bool stop);
  void Step(bool into);
  void HoverTip();
  void ShowLastRunError();
  // The file of that name, in its tab (opened in a new one when it is not open).
  TCFile* ShowFileOf(const std::string& name);
  void TimerTick();
  bool CloseQuery();
  void SaveState();
  void DrawTab(int32_t n);
  std::string CompiledName() const;
  std::string EditorName(const TCFile& f) const;
  void DropCompiled();
  std::vector<std::string> OpenNames() const;
  int32_t FindOpen(std::string_view name) const;
  int32_t ApplyAndFind(std::string_view name);

  bool modal_ = false;
  int32_t editorType_ = -1;
  std::vector<std::unique_ptr<TCFile>> files_;
  int32_t current_ = 0;
  std::array<TAttrComplect, kEditorColourSets> sets_{};
  int32_t currentSet_ = 1;
  MenuTree menu_;
  MenuCommandStore store_;
  std::vector<std::string> commands_;
  std::string extension_;
  int32_t leftMargin_ = 4, topMargin_ = 4;
  int32_t charWidth_ = 8, lineHeight_ = 16;
  int32_t visibleColumns_ = 1, visibleLines_ = 1;
  bool caretShown_ = false;
  bool switching_ = false;
  bool painted_ = false;
  bool okResult_ = false;
  bool dropChanges_ = false;  // a modal edit's Cancel: closing asks nothing
  bool runDialog_ = false;
  std::string lastOpened_;
  std::string mainProgram_;
  SelectionAnchor anchor_;
  bool dragging_ = false;
  int dragDirection_ = 0;  // 1 left, 2 up, 3 right, 4 down, 0 inside
  QTimer dragTimer_;
  QPoint dragPoint_;
  // Compile, run and debug.
  std::unique_ptr<TProg> loaded_;
  TProg* stopped_ = nullptr;
  bool debugRunning_ = false;
  bool continue_ = false;
  bool stopRequest_ = false;
  bool closeAfterRun_ = false;
  bool running_ = false;  // a run of the editor's program is on the stack
  std::vector<std::unique_ptr<TProg>> retired_;
  int32_t runToLine_ = -1;
  std::string runToProgram_;  // the program (by name) of the run-to line
  std::string compileMessage_;
  QEventLoop* stepLoop_ = nullptr;
  QString tipText_;
  QPoint lastMouse_{-1, -1};
};

// The editor for the main window: returns in `name` the last opened name and in
// `runDialog` whether the caller is to run the current file (a dialog, or a program).
// False when the editor type has no mode (a message was shown).
bool RunTextEditor(std::string& name, int32_t fileType, bool& runDialog, std::string& parameters);
// The editor on one file with OK and Cancel; true when it was closed with OK.
bool EditTextFileModal(std::string_view name, int32_t fileType, bool& ok);
// The editor window open now, if any.
TKvEditForm1* OpenEditorForm();

}  // namespace kv
