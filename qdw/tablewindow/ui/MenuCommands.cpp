// The main window's menus: the menu bar built in or from the table menu file, the
// enabling of its items, and the handlers of menu items, tool buttons and popups with the
// built-in commands they reach and the replay of recorded choices.
#include "qdw/tablewindow/ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/dialogs/GeneralDialogState.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/foundation/ui/TableLocator.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/commands/RecentTables.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/tablewindow/CommandLine.h"
#include "qdw/tablewindow/FileFilters.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/BuiltinCommands.h"
#include "qdw/tablewindow/ui/GridSettings.h"
#include "qdw/tablewindow/ui/MenuFill.h"
#include "qdw/tablewindow/ui/EditorWindow.h"
#include "qdw/tablewindow/ui/FixedToolbar.h"
#include "qdw/tablewindow/ui/NomenclatureViewer.h"
#include "qdw/tablewindow/ui/PrintTextDialog.h"
#include "qdw/tablewindow/ui/ReportWindow.h"
#include "qdw/tablewindow/ui/UserControlBar.h"
#include "qdw/tablewindow/ui/UserToolbar.h"

namespace qdw {

// ---- Grid and menus ----------------------------------------------------------------

void TForm4::OpenTableWindow(const std::string& fileName) {
  // Switch 0 holding 2 asks for the menu from the language's table menu file; any other value
  // gives the built-in one. BuildMainMenu falls back to the built-in menu by itself when the file
  // cannot be read.
  BuildMainMenu(SavedState.viewSwitches[0] == 2 ? 2 : 1);
  RebuildUserControlBar();
  toolbar_->buttonHeight = 24;
  toolbar_->buttonWidth = 25;
  toolbar_->RestoreUserToolbar();
  toolbar_->setVisible(SavedState.viewSwitches[3] != 0);
  fixedBar_->SetupFixedButtons();
  fixedBar_->setVisible(SavedState.viewSwitches[2] != 0);
  if (IsErrorPending()) ShowPendingErrors();
  grid_->ShowTableInGrid(fileName);
  // The hook captures nothing and looks up MainForm at each call, so a call made without a main
  // window gives 0, the same answer as a popup closed without a choice.
  Hooks().ShowPopupFileMenuHook = [](const std::string& menuFile, int32_t x, int32_t y, int32_t& chosen) {
    chosen = MainForm ? MainForm->ShowPopupFileMenu(menuFile, x, y) : 0;
  };
}

// The menu file depends on the interface language, so the bar has to be rebuilt when the language
// changes. A missing file also sets the saved switch to 0, which keeps the bar hidden on later
// calls until something turns the switch on again.
void TForm4::RebuildUserControlBar() {
  const std::string utilMenu = InProgramFolder(InterfaceLanguage == 1 ? "QdWUtilMenuE.mnu" : "QdWUtilMenuL.mnu");
  userBar_->Rebuild(utilMenu);
  // Without its file the bar names the missing file and stays hidden.
  if (!IsFilePresent(utilMenu)) SavedState.viewSwitches[1] = 0;
  userBar_->setFixedHeight(ScaleByScreen(26));
  userBar_->setVisible(SavedState.viewSwitches[1] != 0);
}

// The three command lists belong to the menus and hold the texts that item tags refer to; after
// this no menu handler has a text to look up.
void TForm4::CloseTableWindow() {
  FreeMenuCommands(MainMenuCommands);
  FreeMenuCommands(PopupMenuCommands);
  FreeMenuCommands(UtilMenuCommands);
  grid_->ReleaseGridTable();
}

// Builds the menu bar for mode 2 (menu file), 1 (built-in) or 0 (an empty bar). MainMenuMode
// records what was really built, not what was asked for, and the handlers rely on it to know
// whether a tag is a built-in command or a number in MainMenuCommands.
void TForm4::BuildMainMenu(int mode) {
  FreeMenuCommands(MainMenuCommands);
  MainMenuMode = 0;
  QMenuBar* bar = new QMenuBar(this);
  bar->setObjectName("MainMenu1");
  std::vector<std::unique_ptr<MenuNode>> tree;
  if (mode == 2) {
    ReadMainMenuFile(LanguageFiles.tableMenu.empty() ? "" : InProgramFolder(LanguageFiles.tableMenu), tree,
                     MainMenuCommands);
    if (IsErrorPending()) {
      ShowPendingErrors();
      // A file that failed halfway may have left some nodes; they are dropped so that the built-in
      // menu replaces the whole tree.
      tree.clear();
    } else {
      MainMenuMode = 2;
    }
  }
  // Mode 2 arrives here with MainMenuMode still 0 when reading failed, and so ends up as mode 1.
  if (mode == 1 || (mode == 2 && MainMenuMode != 2)) {
    MainMenuMode = 1;
    tree = BuildBuiltinMenu();
  }
  FillMenuBar(bar, tree, [this](int32_t tag) { ExecMainMenuCommand(tag); });
  if (mode != 0) setMenuBar(bar);
  else setMenuBar(new QMenuBar(this));
}

// Looks an item up through a map that is filled once for each menu bar and refilled when the
// window has another bar. If two items share a tag, the first one found keeps it. Actions without
// data read as tag 0, which is why 0 is refused before the lookup.
QAction* TForm4::FindMenuItemByTag(int32_t tag) const {
  QMenuBar* bar = menuBar();
  if (!bar || tag == 0) return nullptr;
  if (taggedBar_ != bar) {
    taggedItems_.clear();
    for (QAction* a : bar->findChildren<QAction*>()) taggedItems_.try_emplace(a->data().toInt(), a);
    taggedBar_ = bar;
  }
  const auto it = taggedItems_.find(tag);
  return it != taggedItems_.end() ? it->second.data() : nullptr;
}

void TForm4::SetMenuItemState(int32_t tag, bool enabled) {
  // The tags of a menu read from a file number its command lines, not built-in items.
  if (MainMenuMode == 1)
    if (QAction* a = FindMenuItemByTag(tag)) a->setEnabled(enabled);
  // The fixed buttons use the built-in tags whatever the menu is, so they follow the rule even
  // when the menu came from a file.
  fixedBar_->EnableFixedButton(tag, enabled);
}

void TForm4::UpdateRowEnabling() {
  if (!grid_->IsTableShown()) return;
  const BaseFileObj& t = *grid_->Table();
  const qdFileStatusObj& st = grid_->Status();
  // Needs a row below the cursor: on row 5 of 5 the item is off, on row 4 it is on.
  SetMenuItemState(204, st.currentRow < t.rowCount);
  const int32_t c = st.currentColumn;
  // Columns count from 1, so the test against columnCount must come first: it keeps the last
  // column from reading a neighbour that does not exist. The two widths together may reach 250:
  // 200 and 50 pass, 200 and 51 do not.
  SetMenuItemState(208, c < t.format->columnCount &&
                            t.format->columns[static_cast<size_t>(c)].width + t.format->columns[static_cast<size_t>(c) + 1].width < 251);
}

void TForm4::UpdateBlockEnabling() {
  if (!grid_->IsTableShown()) return;
  const BaseFileObj& t = *grid_->Table();
  const qdFileStatusObj& st = grid_->Status();
  const bool b = IsBlockSet(t);
  // These items depend on nothing but a block being set; the ones below add a condition of their
  // own or do not need a block.
  for (int32_t tag : {304, 401, 404, 405, 406, 408, 4090, 4120, 4150, 423, 411, 4210, 305, 4240, 4430, 412, 1431, 309, 707})
    SetMenuItemState(tag, b);
  // Also needs at least one row after the block: with 20 rows, a block ending on row 20 turns it
  // off.
  SetMenuItemState(402, b && st.blockLastRow < t.rowCount);
  // The cursor must stand outside the columns of the block. With a block over columns 2 to 4,
  // column 3 turns the item off and column 5 turns it on.
  SetMenuItemState(403, b && (st.currentColumn < st.blockFirstColumn || st.currentColumn > st.blockLastColumn));
  // Depends on the temporary block file and not on a block in this table, so a block copied
  // earlier can still be pasted here.
  SetMenuItemState(306, IsFilePresent(SystemPaths().tempBlockTable));
  const bool clip = QApplication::clipboard() && !QApplication::clipboard()->text().isEmpty();
  SetMenuItemState(310, b && clip);
  SetMenuItemState(708, b && clip);
}

void TForm4::UpdateMenuEnabling() {
  UpdateRowEnabling();
  UpdateBlockEnabling();
  // The recent tables do not depend on the shown table, so this is set even when the two calls
  // above return early.
  SetMenuItemState(103, RecentTableList && RecentTableList->count > 0);
}

// Serves the running program's current table if there is one, otherwise the table in the grid. The
// locator may move the view while it is open, so the old top row and left column are kept and put
// back when it returns false.
void TForm4::ShowTableLocatorFromGrid() {
  GridView* g = grid_;
  BaseFileObj* table = ProgramRunning && CurrentTable ? CurrentTable : g->Table();
  if (!table || !table->status) return;
  const int32_t top = table->status->topRow, left = table->status->leftColumn;
  QWidget* cells = g->PaneWidget(GridView::kScreenBox);
  // The bottom right corner of the cell area in screen coordinates, where the locator is anchored.
  const QPoint anchor = cells->mapToGlobal(QPoint(cells->width(), cells->height()));
  // The number of characters across is the pane width over the character width; the floor of 1
  // prevents a division by zero.
  const bool ok = ShowTableLocator(*table, g->RowsPerPage(), cells->width() / std::max(1, g->CharWidth()), g->RowHeight(),
                                   g->CharWidth(), anchor);
  if (!ok && (table->status->topRow != top || table->status->leftColumn != left)) {
    table->status->topRow = table->status->leftColumn = 0;  // MoveGridView redraws only on a change
    g->MoveGridView(top, left);
  }
  g->ShowEditBox();
}

// Runs a built-in command by its tag, for the menu as well as for replay. Cases leave the switch
// with break and not with return, because the code after it must restore the help topic, show
// errors and refresh the enabling.
void TForm4::RunBuiltinMenuCommand(int32_t tag) {
  GridView* g = grid_;
  // The Help of a dialog an item shows opens the item's topic: its caption.
  const auto plain = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
    return s;
  };
  const std::string savedTopic = CurrentHelpTopic;
  // This tag gets a topic joined from two captions instead of the caption of its own item. A tag
  // found in no menu leaves the topic as it was.
  if (tag == 1431) CurrentHelpTopic = plain(CaptionText(74)) + " " + plain(CaptionText(85));
  else if (const QAction* a = FindMenuItemByTag(tag)) CurrentHelpTopic = plain(platform::FromQString(a->text()));
  switch (tag) {
    case 102: {
      std::string name;
      // When set, chooseTableFile stands in for the file dialog. Either way an empty name means
      // nothing was chosen and the grid keeps its table.
      if (chooseTableFile) {
        name = chooseTableFile();
      } else {
        const QString file = QFileDialog::getOpenFileName(this, platform::ToQString(CaptionText(29)).remove('&'),
                                                          QString(), platform::ToQString(FileFilterList({FileKind::kTables})));
        if (!file.isEmpty()) name = platform::FromQString(file);
      }
      if (!name.empty()) g->SwitchGridTable(name);
      break;
    }
    case 103: {
      // The recent tables, newest first, in the list-mode viewer.
      if (!RecentTableList) break;
      if (g->IsTableShown()) {
        // The shown table is pushed with its cursor and display state first, so that it is in the
        // list too and can be reopened as it was left.
        std::string line = g->TableName();
        FileStatusToText(g->Status(), line);
        TableStatusToText(g->Display(), line);
        PushRecentLine(*RecentTableList, line);
      }
      const std::string list = SystemPaths().recentTablesFile;
      // The viewer shows a table file, so the list in memory is written out for it and the file is
      // deleted again whatever was chosen.
      WriteTableStackFile(*RecentTableList, list);
      std::string chosen;
      bool picked = false;
      if (!IsErrorPending()) PickTableFromList(list, chosen, picked, this);
      DeleteTableFiles(list);
      MoveErrorsToRunError("");
      ReportRunError();
      if (IsErrorPending()) ShowPendingErrors();
      // The switch comes after the list's own errors have been reported, so errors from opening
      // the chosen table are shown separately at the end.
      if (picked && !chosen.empty()) g->SwitchGridTable(chosen);
      break;
    }
    case 107: PrintTableText(*g, true); break;
    case 108: PrintTableWithPreview(*g); break;
    case 109: close(); break;
    case 301: if (g->IsTableShown()) g->SetBlockStart(g->Status().currentRow, g->Status().currentColumn); break;
    case 302: if (g->IsTableShown()) g->SetBlockEnd(g->Status().currentRow, g->Status().currentColumn); break;
    case 303:
      if (g->IsTableShown()) {
        // Rows and columns count from 1, so the whole table runs from (1,1) to (rowCount,
        // columnCount).
        g->SetBlockStart(1, 1);
        g->SetBlockEnd(g->Table()->rowCount, g->Table()->format->columnCount);
      }
      break;
    case 304: if (g->IsTableShown()) g->ClearBlock(); break;
    case 601: RunCommandFromWindow(); break;
    case 211:
    case 700:
    case 702:
    case 703:
      // The editor gets a callback and can run a line as a table command without knowing this
      // window.
      RunEditorMenuCommand(tag, CurrentTableName, [this](const std::string& line) {
        bool ok = false;
        ExecuteTableCommand(line, ok);
      });
      break;
    default:
      RunMoreBuiltinCommands(*this, tag);
      break;
  }
  CurrentHelpTopic = savedTopic;
  if (IsErrorPending()) ShowPendingErrors();
  if (g->IsTableShown()) {
    g->ShowEditBox();
    UpdateMenuEnabling();
  }
}

// Offers the last accepted command again as the starting text. Cancelling keeps that text, and
// without the hook `accepted` stays false and nothing runs.
void TForm4::RunCommandFromWindow() {
  std::string command = lastCommand_;
  bool accepted = false;
  if (Hooks().AskCommandLine) Hooks().AskCommandLine(CaptionText(22), command, accepted, 1);
  if (!accepted) return;
  lastCommand_ = command;
  bool ok = false;
  ExecuteTableCommand(command, ok);
}

// Entry for a choice made by the user in the menu bar. It does nothing during a replay or while
// another command runs; ReplayEventHandler therefore calls the routines below it directly.
void TForm4::ExecMainMenuCommand(int32_t tag) {
  if (!grid_->IsTableShown() || commandRunning_ || MacroReplaying || tag == 0) return;
  // The mode is recorded with the tag because the same number means different things in a built-in
  // menu and in one read from a file. Recording comes first, so the choice stands before any
  // events its command adds.
  if (MacroRecording) RecordUserEvent(kEventMainMenu, MainMenuMode, tag);
  // Text still in the edit box goes into the table before the command can read or change that
  // cell.
  grid_->StoreEditBox();
  if (MainMenuMode == 0 || MainMenuMode == 1) {
    RunBuiltinMenuCommand(tag);
  } else {
    const std::string text = GetMenuCommandText(tag, MainMenuMode == 2 ? MainMenuCommands : UtilMenuCommands);
    if (!text.empty()) {
      bool ok = false;
      ExecuteItemCommand(text, ok);
    }
  }
  if (IsErrorPending()) {
    ShowPendingErrors();
    grid_->LayoutGridPanes();
    grid_->RedrawGrid();
  }
}

// Unlike the main menu, the utility menu is also blocked while a program runs. A text that is
// empty or starts with ':' is recorded but not run.
void TForm4::ExecUtilMenuCommand(int32_t tag) {
  if (ProgramRunning || commandRunning_ || MacroReplaying || !grid_->IsTableShown()) return;
  // Tool events share one source: mode 1 is a tag of the utility menu, mode 2 a button number.
  // ReplayEventHandler tells them apart by it.
  if (MacroRecording) RecordUserEvent(kEventToolMenu, 1, tag);
  const std::string text = TrimBlanks(GetMenuCommandText(tag, UtilMenuCommands));
  if (!text.empty() && text[0] != ':') {
    bool ok = false;
    ExecuteItemCommand(text, ok);
    if (IsErrorPending()) ShowPendingErrors();
  }
}

void TForm4::ExecToolButton(int32_t number) {
  if (ProgramRunning || commandRunning_ || MacroReplaying || !grid_->IsTableShown()) return;
  if (number < 1 || number > toolbar_->Settings().count) return;
  if (MacroRecording) RecordUserEvent(kEventToolMenu, 2, number);
  // Buttons are numbered from 1 and entries from 0, so button 1 runs entries[0]; the range check
  // above keeps the index valid.
  const std::string text = TrimBlanks(toolbar_->Settings().entries[static_cast<size_t>(number - 1)].command);
  if (text.empty() || text[0] == ':') return;
  bool ok = false;
  ExecuteItemCommand(text, ok);
  if (IsErrorPending()) ShowPendingErrors();
}

// Popups may be opened by a running program or command, so those states choose the way to run the
// text instead of blocking it as in the other handlers.
void TForm4::ExecPopupMenuCommand(int32_t tag) {
  if (MacroReplaying) return;
  // Set before the text is examined, so that ShowPopupFileMenu returns the tag even for an item
  // that has no command to run.
  lastPopupChoice = tag;
  const std::string text = TrimBlanks(GetMenuCommandText(tag, PopupMenuCommands));
  if (MacroRecording) RecordUserEvent(kEventPopupMenu, 0, tag);
  if (text.empty() || text[0] == ':') return;
  if (ProgramRunning) {
    // Within a program the line is dispatched directly, with the report window showing its text
    // for as long as it runs.
    ShowReportWindow(text);
    DispatchCommandLine(text);
    CloseReportWindow();
  } else if (commandRunning_) {
    // A popup shown by a typed command line: its choice runs inside that line.
    DispatchCommandLine(text);
  } else {
    bool ok = false;
    ExecuteItemCommand(text, ok);
  }
}

// Replays events from the four sources this window records. Typed keys are stored in the cell when
// a different event follows, so typing at the very end of the recording has to be stored here.
void TForm4::ReplayGridEvents() {
  EventSources sources;
  for (int32_t s : {kEventGrid, kEventMainMenu, kEventToolMenu, kEventPopupMenu}) sources.set(static_cast<size_t>(s));
  ReplayUserEvents(sources, [this](const UserEvent& e) { return ReplayEventHandler(e); });
  GridView* g = grid_;
  if (g->replayTyping) {  // typing that ended the recording
    g->StoreEditBoxAt(g->typingRow, g->typingColumn);
    g->replayTyping = false;
  }
}

// Replays one event. Consecutive typed keys form one run: the first selects the old text so that
// typing replaces it, and the next event of another kind stores the result at the cell where the
// typing took place. It returns true for unknown events too.
bool TForm4::ReplayEventHandler(const UserEvent& e) {
  GridView* g = grid_;
  const bool typedKey = e.source == kEventGrid && e.mode == 5;
  if (g->replayTyping && !typedKey) {
    g->StoreEditBoxAt(g->typingRow, g->typingColumn);
  } else if (!g->replayTyping && typedKey) {
    g->EditBox()->selectAll();
  }
  if (!typedKey) g->replayTyping = false;
  const auto runText = [this](const std::string& text) {
    bool ok = false;
    if (!text.empty() && text[0] != ':') ExecuteItemCommand(text, ok);
  };
  switch (e.source) {
    case kEventGrid:
      if (e.mode == 1) RunBuiltinMenuCommand(e.code);
      else if (e.mode == 3) g->RunGridCommand(e.code);
      else if (e.mode == 4) RunGridMenuCommand(*this, e.code, 0, 0);
      else if (e.mode == 5) g->ReplayEditKey(e.code);
      break;
    case kEventMainMenu:
      if (e.mode == 1) {
        RunBuiltinMenuCommand(e.code);
      } else if (e.mode == 2 || e.mode == 3) {
        runText(GetMenuCommandText(e.code, e.mode == 2 ? MainMenuCommands : UtilMenuCommands));
        if (IsErrorPending()) ShowPendingErrors();
        // Redrawn after every such item, as the command may have changed the table or the layout;
        // the live handler does so only after an error.
        g->LayoutGridPanes();
        g->RedrawGrid();
      }
      break;
    case kEventToolMenu:
      if (e.mode == 1) {
        runText(TrimBlanks(GetMenuCommandText(e.code, UtilMenuCommands)));
      } else if (e.mode == 2 && e.code >= 1 && e.code <= toolbar_->Settings().count) {
        runText(TrimBlanks(toolbar_->Settings().entries[static_cast<size_t>(e.code - 1)].command));
      }
      break;
    case kEventPopupMenu: {
      const std::string text = TrimBlanks(GetMenuCommandText(e.code, PopupMenuCommands));
      if (text.empty() || text[0] == ':') break;
      if (ProgramRunning) DispatchCommandLine(text);
      else runText(text);
      break;
    }
    default: break;
  }
  return true;
}

// Shows a popup read from a menu file and returns the tag chosen, or 0 when the file is missing or
// faulty or nothing was picked. The choice's command has already run by the time this returns.
int32_t TForm4::ShowPopupFileMenu(const std::string& menuFile, int32_t x, int32_t y) {
  if (!IsFilePresent(menuFile)) {
    SetRunErrorWithText(1, menuFile);
    return 0;
  }
  TForm7* report = ReportWindow();
  if (ProgramRunning && report) report->hide();
  // A popup can open while another one's choice is still running. The outer command list is set
  // aside and put back at the end, so that its tags still find their texts.
  HardStack* saved = PopupMenuCommands;
  PopupMenuCommands = nullptr;
  MenuNode root;
  ReadPopupMenuSection(menuFile, root, PopupMenuCommands, 'U');
  int32_t chosen = 0;
  if (IsErrorPending()) {
    MoveErrorsToRunError("popup " + menuFile);
  } else {
    // Cleared so that closing the menu without a choice returns 0 and not the tag of an earlier
    // popup.
    lastPopupChoice = 0;
    QMenu menu(this);
    menu.setObjectName("URMenu");
    FillMenu(&menu, root, [this](int32_t tag) { ExecPopupMenuCommand(tag); });
    // x and y are offsets from the window's top left corner, scaled to the screen before they are
    // added.
    menu.exec(QPoint(geometry().left() + ScaleByScreen(x), geometry().top() + ScaleByScreen(y)));
    QApplication::processEvents();
    chosen = lastPopupChoice;
  }
  // Freed only after the menu has closed and its handler has run, because the handler looks up the
  // text in this list.
  FreeMenuCommands(PopupMenuCommands);
  PopupMenuCommands = saved;
  if (ProgramRunning && ReportWindow()) ReportWindow()->show();
  return chosen;
}

}  // namespace qdw

