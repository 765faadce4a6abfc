#pragma once
// TForm4, the main window: the menu bar (built in or from the table menu file), the
// user-control bar, the grid view of the current table and its status bar. It starts
// the machine on its first resize, runs every command line of the window through
// ExecuteTableCommand, refuses to close while a program runs and shuts the machine down
// when it is destroyed.
// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/tablewindow/MenuFiles.h"
#include "qdw/tablewindow/ui/GridView.h"

class QAction;
class QMenu;

namespace qdw {

struct CommandLineResult;
class FixedToolbar;
class UserControlBar;
class UserToolbar;

class TForm4 : public QMainWindow {
  Q_OBJECT
 public:
  enum class StartResult { Running, EndProcess };

  // args: the program's command line, args[0] the program.
  explicit TForm4(std::vector<std::string> args, QWidget* parent = nullptr);
  ~TForm4() override;
  // Saves the state and closes the tables, the registry and the sockets; the destructor
  // does it when nobody did before. The widgets stay.
  void EndDatabaseManager();

  // The deferred start; runs on the first resize. EndProcess: the caller ends with 1.
  StartResult StartDatabaseManager();
  bool Started() const { return started_; }
  // How a fatal start ends the process (tests replace it).
  std::function<void(int)> endProcess;
  // Called when a close was accepted: the program's main loop ends (other windows, such
  // as the report window of a running command, may still be open).
  std::function<void()> closed;
  // The exit code of a run without a screen: 1 when its start-up program ended with errors.
  int headlessExitCode = 0;
  // Set by the program's entry when there is no screen: nobody can use the window, so only
  // a start-up program gives the run something to do.
  bool withoutScreen = false;
  // Said, in the interface language, when the end could not write the saved state; empty
  // when it was written or was not to be.
  std::string stateNotSaved;

  void ExecuteTableCommand(const std::string& line, bool& success);
  // A line of an item from a menu file or a user's button: a person's action on the shown
  // table, which it may not delete or replace, and whose own DELTABLE asks first.
  void ExecuteItemCommand(const std::string& line, bool& success);
  void RunBuiltinMenuCommand(int32_t tag);
  void ExecMainMenuCommand(int32_t tag);
  void ExecUtilMenuCommand(int32_t tag);
  void ExecPopupMenuCommand(int32_t tag);
  void ExecToolButton(int32_t number);  // a button of the user toolbar
  void BuildMainMenu(int mode);
  void OpenTableWindow(const std::string& fileName);
  // The user-control bar from the util menu of the interface language; off without it.
  void RebuildUserControlBar();
  void CloseTableWindow();
  void SetMainWindowState(int32_t mode);
  void QuitProgram();
  void RunCommandFromWindow();  // the built-in command that asks for a command line
  int32_t ShowPopupFileMenu(const std::string& menuFile, int32_t x, int32_t y);

  GridView* Grid() const { return grid_; }
  UserControlBar* UserBar() const { return userBar_; }
  UserToolbar* Toolbar() const { return toolbar_; }
  FixedToolbar* FixedBar() const { return fixedBar_; }
  QAction* FindMenuItemByTag(int32_t tag) const;
  void SetMenuItemState(int32_t tag, bool enabled);
  void UpdateRowEnabling();
  void UpdateBlockEnabling();
  void UpdateMenuEnabling();
  void ShowTableLocatorFromGrid();
  void ReplayGridEvents();
  bool ReplayEventHandler(const UserEvent& e);
  bool IsCommandRunning() const { return commandRunning_; }
  int32_t lastPopupChoice = 0;
  // Tests and headless runs: the file the open-table command uses instead of a dialog.
  std::function<std::string()> chooseTableFile;

  // WindowMode and WindowBounds from the window as it is now.
  void RecordPlacement();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void InstallWindowHooks();
  bool WindowlessStartHasWork(const CommandLineResult& commandLine);
  static void SaveStateAtExit();
  void ApplyPlacement();
  void RunStartupProgram();

  std::vector<std::string> args_;
  GridView* grid_ = nullptr;
  UserControlBar* userBar_ = nullptr;
  UserToolbar* toolbar_ = nullptr;
  FixedToolbar* fixedBar_ = nullptr;
  bool started_ = false;
  bool inStart_ = false;
  bool ended_ = false;
  bool commandRunning_ = false;
  bool itemLine_ = false;  // the next ExecuteTableCommand runs an item's line
  std::string lastCommand_;
  // The main menu's items by tag, the first of each in the bar's order, indexed once per
  // bar: the enabling of the items looks some twenty up after every command.
  mutable QPointer<QMenuBar> taggedBar_;
  mutable std::unordered_map<int32_t, QPointer<QAction>> taggedItems_;
};

extern TForm4* MainForm;

// The hook slots that lead to the report and command windows and the dispatcher.
void InstallMachineHooks();

// An information box; without a screen nobody could close it, so the text goes to the
// standard error stream instead.
void InfoBox(const std::string& caption, const std::string& text);

// A termination signal quits as the program's own Exit does, saying in its language what
// was kept (platform/qt/ui/ProgramStart.h).
void QuitOnTermination(TForm4& form);

// Qt's own texts in the interface language (after start-up and a language switch).
void ApplyQtLanguage();

}  // namespace qdw
