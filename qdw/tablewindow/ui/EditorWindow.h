#pragma once
// TEditForm1, the text, program and menu editor: up to 32 files as tabs over one
// drawing surface, a menu read from the kind's editor menu file whose items carry the
// 43 editor words, and the key map. The table window opens it modally for one kind of
// file; the open files, colours and placement of each kind outlive the window in the
// saved state.
// First, before Qt defines its "slots" keyword: the engine has a field of that name (the
// window sources are compiled together with the grid's by moc).
#include "qdw/foundation/core/IArrayObj.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "qdw/foundation/core/HardStack.h"
#include "qdw/tablewindow/EditorCommands.h"

class QAction;
class QLabel;
class QScrollBar;
class QTabBar;

namespace qdw {

class EditorView;

class TEditForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TEditForm1(QWidget* parent = nullptr);
  ~TEditForm1() override;

  // The opening steps: state, menu, files, and the given file (when it exists).
  void OpenEditor(const std::string& fileName, int32_t kind);
  // A help text, read-only and alone, at the first line that holds the topic; the
  // editor's own files and state stay as they are.
  void OpenHelpText(const std::string& fileName, const std::string& topic);
  bool IsHelpView() const { return helpMode_; }

  void NewEditorFile(int32_t kind);
  void OpenEditorFile(const std::string& name, bool newTab);
  void LoadFileDialog();
  bool SaveEditorFile();
  bool SaveEditorFileAs();
  void SaveAllEditorFiles();
  void CloseEditorFile();
  void ExportBlockDialog();
  void ImportFileDialog();
  bool AskSaveEditorFile(int32_t index);
  bool AskSaveAllEditorFiles();
  void SelectEditorTab(bool refresh);
  void UpdateEditorMenu();
  void UpdateEditorStatus();
  // A menu item's command (its index in the command list), and an editor word.
  void ExecTextEditCommand(int32_t tag);
  void ExecEditorWord(int word);
  void ShowWordHelp();

  EditorSession& Session() { return s_; }
  EditorView* View() const { return ebox_; }
  QTabBar* Tabs() const { return tc_; }
  QAction* FindItemByWord(int word) const;
  bool RunRequested() const { return runRequested_; }

  // Replaceable for tests and headless runs: file choice (empty: cancelled), the save
  // question (1 Yes, 2 Cancel, 3 No), information boxes, the search dialog.
  std::function<std::string(const std::string& title, int32_t kind, bool save)> chooseFile;
  std::function<int(const std::string& caption, const std::string& text)> askYesNoCancel;
  std::function<void(const std::string& caption, const std::string& text)> showInfo;
  std::function<bool(SearchTextSettings& settings, bool replace)> runSearchDialog;

 Q_SIGNALS:
  void editorClosed();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildMenu();
  void ApplyCurrentColourSet();
  void AfterStep();  // repaint what changed, status, pending errors
  void UpdateScrollBars();
  void SetTabText(int32_t index);
  std::string CompleteChosenName(const std::string& chosen, int32_t kind) const;
  std::string KindFilter(int32_t kind, bool withAll) const;
  void SetEditorColour(int word);
  void TypeKey(char ch);

  EditorSession s_;
  EditorView* ebox_ = nullptr;
  QTabBar* tc_ = nullptr;
  QScrollBar* vs_ = nullptr;
  QScrollBar* hs_ = nullptr;
  QLabel* panel0_ = nullptr;
  QLabel* panel1_ = nullptr;
  HardStack* commands_ = nullptr;
  std::map<QAction*, int> itemWords_;
  QMenu* colourMenu_ = nullptr;
  QMenu* fontMenu_ = nullptr;
  bool runRequested_ = false;
  bool closing_ = false;
  bool asked_ = false;
  bool selectingTab_ = false;
  bool helpMode_ = false;
};

// Opens the editor modally; true when it was closed with RUNPROG.
bool RunTextEditor(const std::string& fileName, int32_t kind);
// The help texts' window: the text editor, modal, on one read-only text (the help hook).
void ShowHelpText(const std::string& file, const std::string& topic);
// The table window's editor menu commands 211, 700, 702 and 703; false for another tag.
bool RunEditorMenuCommand(int32_t tag, const std::string& currentTable,
                          const std::function<void(const std::string&)>& runCommandLine);
// The file-tool hook: editors for texts and programs, the HTML conversions.
void OpenFileTool(int32_t kind, const std::string& fileText, const std::string& extra);
void InstallEditorHooks();

}  // namespace qdw
