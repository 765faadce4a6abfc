// The grid's popup menu behind the corner button and the grid setting commands it and
// programs run: bars, cell lines, frozen rows and columns, font size, colours, language,
// the saved state and the edit lock.
// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/tablewindow/ui/GridSettings.h"

#include <QAction>
#include <QFontInfo>
#include <QLineEdit>
#include <QFileDialog>
#include <QMenu>

#include "platform/Paths.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/SaveFileDialog.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/tablewindow/ColourModel.h"
#include "qdw/tablewindow/CommandLine.h"
#include "qdw/tablewindow/FileFilters.h"
#include "qdw/tablewindow/MenuCommandLines.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/BuiltinCommands.h"
#include "qdw/tablewindow/ui/CommandDialogs.h"
#include "qdw/tablewindow/ui/FixedToolbar.h"
#include "qdw/tablewindow/ui/GridColours.h"
#include "qdw/tablewindow/ui/MainWindow.h"
#include "qdw/tablewindow/ui/ReportWindow.h"
#include "qdw/tablewindow/ui/UserControlBar.h"
#include "qdw/tablewindow/ui/UserToolbar.h"

namespace qdw {

GridSettingsState GridSettings;

namespace {

// Gives the caption with number n without its "&", which Qt would take as the mark of a shortcut
// letter in menus.
std::string PlainNumber(int n) {
  std::string s = CaptionText(n);
  s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
  return s;
}

// 0 toggles, 1 sets, 2 clears.
uint8_t Switched(uint8_t value, int32_t mode) { return mode == 0 ? !value : mode == 1 ? 1 : mode == 2 ? 0 : value; }

// Ties a command number to the caption of its menu item and to the place of the colour in
// SavedState.colours. Running, querying and showing a colour all go through this table, so a new
// row serves all three.
struct ColourItem {
  int32_t number, caption;
  grid::Slot slot;
};
constexpr ColourItem kColours[] = {
    {1114, 154, grid::GridTextColor},      {1115, 161, grid::GridBackColor},
    {1116, 160, grid::GridLineColor},      {1117, 162, grid::BlockBackColor},
    {1118, 163, grid::CursorRowBackColor}, {1119, 164, grid::BlockCursorRowBackColor},
    {1121, 193, grid::TitleBackColor},     {1123, 194, grid::CursorMarkColor},
    {1127, 195, grid::ProtectedTextColor}, {1120, 196, grid::FrozenTextColor},
    {1122, 323, grid::EmptyAreaColor},
};

struct SwitchItem {
  int32_t number, caption;
  grid::Switch which;
};
// The order matters: the popup menu takes entries 0 to 2 for its bars submenu and 3 to 5 for its
// lines submenu by index. An entry put in between would move the others to the wrong submenu.
constexpr SwitchItem kSwitches[] = {
    {1103, 134, grid::VerticalBar},   {1104, 135, grid::HorizontalBar},   {1105, 136, grid::StatusBar},
    {1110, 147, grid::VerticalLines}, {1111, 148, grid::HorizontalLines}, {1112, 149, grid::Frames3D},
};

// The grid shows its table again with a changed display; the cursor and block stay.
void Reshow(GridView& g, const std::function<void(qdTableStatusObj&)>& change) {
  if (!g.IsTableShown()) return;
  // The edit box is stored while the grid still holds the table; after the release below there
  // would be no table to take the text.
  g.StoreEditBox();
  qdTableStatusObj display = g.Display();
  change(display);
  // The change is made on a copy and handed over through the two shared statuses, which must be
  // set before the table is shown again.
  TableStatusCopy(DefaultTableStatus, display);
  TableStatusCopy(RunTableStatus, display);
  DisplayOptionsChanged = true;
  qdFileStatusObj status;
  FileStatusCopy(status, g.Status());
  // Name and status are copied out because the release ends the grid's hold on the table. The
  // status goes back only when the table could be shown again, so that cursor and block return to
  // their places.
  const std::string name = g.TableName();
  g.ReleaseGridTable();
  if (g.ShowTableInGrid(name)) FileStatusCopy(g.Status(), status);
  g.LayoutGridPanes();
  g.PlaceEditBox(g.Status().currentRow, g.Status().currentColumn);
  g.ShowEditBox();
  g.RedrawGrid();
}

// Sets the number of locked rows or columns. With a = 0 the user is asked, between 0 and the size
// of the table, and a cancelled question changes nothing; with any other a the number is b, and a
// negative b counts as 0, which unlocks.
void Frozen(GridView& g, bool rows, int32_t a, int32_t b) {
  if (!g.IsTableShown()) return;
  qdFileStatusObj& s = g.Status();
  // A reference into the grid's own status, so the assignment further down is what the new layout
  // sees.
  int32_t& field = rows ? s.lockedRow : s.lockedColumn;
  int32_t n = field;
  if (a == 0) {
    const int32_t limit = rows ? g.Table()->rowCount : g.Table()->format->columnCount;
    if (!AskNumberValue(PlainNumber(rows ? 142 : 144), CaptionText(rows ? 143 : 145), n, 0, limit)) return;
  } else {
    n = b;
  }
  field = std::max(0, n);
  g.LayoutGridPanes();
  g.RedrawGrid();
}

// The access code of the edit lock is kept scrambled; it is built when asked for.
int64_t EditLockCode() {
  static const unsigned char kStored[] = {0x51, 0x64, 0x57, 0x2D, 0x6C, 0x6B, 0x3A, 0x76, 0x76, 0x71,
                                          0x79, 0x70, 0x7D, 0x7E, 0x7E, 0x79, 0x76};
  uint32_t key = 0x45;
  int64_t code = 0;
  // Digits are put together from the highest place down, so 4 followed by 2 gives 42. The key
  // moves on for each byte, also for one that yields no digit and is left out. Ten bytes are read,
  // so the result has at most ten digits and fits an int64_t.
  for (int i = 7; i < 17; ++i) {
    const char digit = static_cast<char>(kStored[i] ^ (key & 0xFF));
    if (digit >= '0' && digit <= '9') code = code * 10 + (digit - '0');
    key += 1;
  }
  return code;
}

// Changes EditLockMode to 1 or 2 when the number matches the code. A wrong number reports nothing
// and leaves the mode as it was.
void SetEditLock(int32_t number, int32_t mode) {
  if (GridSettings.lockAttempts >= 3) {
    ReportErrorText(ReadMessageText(8));
    ShowPendingErrors();
    return;
  }
  // Counted before anything is checked, so a call with the right number or with an unknown mode
  // uses up an attempt too. Once the count is 3, further calls end in message 8.
  ++GridSettings.lockAttempts;
  if (mode != 1 && mode != 2) return;
  if (number == EditLockCode()) EditLockMode = mode;
}

// Loads the texts and command words of the languages now set and rebuilds what shows them. The
// caller sets InterfaceLanguage and CommandWordLanguage first.
void ChangeLanguage(TForm4& f) {
  GridView& g = *f.Grid();
  // The old welcome table's name is copied, and compared with the shown table, before
  // LoadLanguage() can put another name in LanguageFiles.
  const std::string welcome = LanguageFiles.welcomeTable;
  const bool showsWelcome = g.IsTableShown() && IsSameFileName(ExpandFileName(g.TableName()), ExpandFileName(welcome));
  // Loading comes before rebuilding: the menu, the bars and the report window below take their
  // texts from what these calls have read.
  SetCommandWordFiles(CommandWordLanguage);
  LoadLanguage();
  ApplyQtLanguage();
  LoadWordTables();
  // A menu that came from the menu file comes from the new language's file.
  f.BuildMainMenu(MainMenuMode == 2 ? 2 : GridSettings.builtinMenu ? 1 : 0);
  f.RebuildUserControlBar();
  f.FixedBar()->SetupFixedButtons();
  f.UpdateMenuEnabling();
  SetReportWindowTexts();
  if (IsErrorPending()) ShowPendingErrors();
  // The new welcome table takes the place of the old one only, so a table the user opened stays.
  // While a program runs, no table is switched.
  if (!ProgramRunning && IsFilePresent(LanguageFiles.welcomeTable)) {
    if (showsWelcome) {
      g.SwitchGridTable(LanguageFiles.welcomeTable);
    } else if (f.IsCommandRunning() && CurrentTable &&
               IsSameFileName(ExpandFileName(CurrentTable->dataFileName), ExpandFileName(welcome))) {
      // Switched from the command window: the line opens the new language's welcome table,
      // which the grid shows when the line has ended.
      DispatchCommandLine(CommandWordText(1) + " " + LanguageFiles.welcomeTable);
    }
  }
}

// The font is set even when no table is shown. With a table, the panes are laid out again and the
// edit box placed anew, as both depend on the size of the letters.
void ApplyFontName(GridView& g, const std::string& name) {
  GridFontName = name;
  g.ApplyGridFont();
  if (!g.IsTableShown()) return;
  g.LayoutGridPanes();
  g.PlaceEditBox(g.Status().currentRow, g.Status().currentColumn);
  g.ShowEditBox();
  g.RedrawGrid();
}

// The grid draws columns by the width of "W", so only a fixed-pitch font that is really
// the one asked for is kept.
void SetGridFontName(GridView& g) {
  std::string name = GridFontName;
  if (!AskTextValue(PlainNumber(131), CaptionText(324), name)) return;
  name = TrimBlanks(name);
  if (name.empty()) return;
  const std::string previous = GridFontName;
  ApplyFontName(g, name);
  // Qt puts another font in place of a family it does not have. QFontInfo tells which font is
  // really used, so the name has to be applied first and is taken back when the test fails.
  const QFontInfo shown(g.EditBox()->font());
  if (!shown.fixedPitch() || !platform::IsFamilyFor(name, shown.family())) ApplyFontName(g, previous);
}

// The state remembers the table in use: the machine's while a program runs, else the grid's.
void PushCurrentTableLine(TForm4& f) {
  if (!RecentTableList) return;
  GridView& g = *f.Grid();
  std::string line;
  if (ProgramRunning) {
    if (!CurrentTable || !CurrentTable->status) return;
    // Both branches build the line in the same order: file name, file status, table status. Only
    // the source differs, and with no table in use no line is pushed.
    line = CurrentTable->dataFileName;
    FileStatusToText(*CurrentTable->status, line);
    TableStatusToText(DefaultTableStatus, line);
  } else {
    if (!g.IsTableShown()) return;
    line = g.TableName();
    FileStatusToText(g.Status(), line);
    TableStatusToText(g.Display(), line);
  }
  PushRecentLine(*RecentTableList, line);
}

// Runs the three state commands of the menu: 1201 loads, 1202 saves and 1203 returns to the
// defaults. With useGiven set, the file of the last successful transfer is used without a
// question, if there is one.
void TransferState(TForm4& f, int32_t number, bool useGiven) {
  const bool load = number == 1201;
  if (number == 1203) {
    ResetStateKeepingLanguages();
    return;
  }
  std::string name = useGiven && !GridSettings.stateFile.empty() ? GridSettings.stateFile : std::string();
  if (name.empty()) {
    // A chooseFile function, when set, stands in for the file dialogs. Its second argument is true
    // for saving.
    if (BuiltinRoads().chooseFile) {
      name = BuiltinRoads().chooseFile(PlainNumber(load ? 285 : 286), !load);
    } else {
      const QString filter = platform::ToQString(FileFilterList({FileKind::kStates, FileKind::kAll}));
      const QString dir = QString::fromStdString(platform::ResolvePath(StartFolder));
      const QString chosen = load ? QFileDialog::getOpenFileName(&f, platform::ToQString(PlainNumber(285)), dir, filter)
                                  : platform::GetSaveFileName(&f, platform::ToQString(PlainNumber(286)), dir, filter);
      if (!chosen.isEmpty()) name = MakePathRelative(platform::FromQString(chosen));
    }
  }
  // A cancelled dialog leaves the name empty, and the state stays untouched.
  if (name.empty()) return;
  if (!TransferStateFile(f, load ? 1 : 2, name) && load && IsErrorPending()) ShowPendingErrors();
}

}  // namespace

// Mode 3 of TransferSavedState() brings back the defaults for the whole state. Both languages and
// viewSwitches[2], which shows or hides the fixed bar, are therefore saved before the call and put
// back after it.
void ResetStateKeepingLanguages() {
  const int32_t interface = InterfaceLanguage, commands = CommandWordLanguage;
  const uint8_t toolbar = SavedState.viewSwitches[2];
  TransferSavedState(3, "");
  InterfaceLanguage = interface, CommandWordLanguage = commands;
  SavedState.viewSwitches[2] = toolbar;
}

// Loads the state with mode 1 and saves it with any other mode. False means that nothing was
// loaded or saved in full; the name is then not remembered.
bool TransferStateFile(TForm4& f, int32_t mode, std::string name) {
  name = SetFileExtension(name, "SYS", false);
  if (mode == 1) {
    if (!IsFilePresent(name)) {
      ReportErrorWithText(1, name);
      return false;
    }
    TransferSavedState(1, name);
    // A state read only in part is no state: the defaults instead, the errors kept.
    if (IsErrorPending()) {
      TransferSavedState(3, "");
      return false;
    }
  } else {
    // Window placement, table in use and toolbar settings are gathered before the state is
    // written, or the file would hold their older values.
    f.RecordPlacement();
    KeepWindowPlacement();
    PushCurrentTableLine(f);
    f.Toolbar()->KeepToolbarSettings();
    // The edit lock holds back a save asked for by the user, but not one made by a running
    // program.
    if (!ProgramRunning && !RequireEditUnlocked()) return false;
    TransferSavedState(2, name);
    if (IsErrorPending()) return false;
  }
  // Kept only after success, so a later command that reuses the last file does not meet a name
  // that failed.
  GridSettings.stateFile = name;
  f.Grid()->RedrawGrid();
  return true;
}

// The state command with a file name: 1 loads, 2 saves, 3 resets, and any other mode does nothing.
void RunStateFileCommand(TForm4& f, int32_t mode, const std::string& name) {
  if (mode == 3) {
    ResetStateKeepingLanguages();
  } else if (mode == 1 || mode == 2) {
    if (!TransferStateFile(f, mode, name)) return;
  } else {
    return;
  }
  // A loaded or reset state brings its own start values for tables and may bring other languages,
  // so both are put to use here. Saving changes neither.
  if (mode != 2) {
    TableStatusCopy(DefaultTableStatus, SavedState.startupTableStatus);
    ChangeLanguage(f);
  }
}

// Runs one setting command by its number, for the popup menu and for programs. With a = 0 a switch
// is toggled or a value asked for; for a switch, a = 1 sets and a = 2 clears. So 1103 with a = 2
// turns the vertical bar off. True means the number is known, even when the user cancelled the
// dialog; false means it is not a setting command.
bool RunGridMenuCommand(TForm4& f, int32_t number, int32_t a, int32_t b) {
  GridView& g = *f.Grid();
  for (const SwitchItem& s : kSwitches) {
    if (s.number != number) continue;
    Reshow(g, [&](qdTableStatusObj& d) { d.switches[s.which] = Switched(d.switches[s.which], a); });
    return true;
  }
  for (const ColourItem& c : kColours) {
    if (c.number != number) continue;
    uint32_t& slot = SavedState.colours[static_cast<size_t>(c.slot)];
    if (a == 0) {
      // The dialog works on a copy, so cancelling it leaves the saved colour as it was.
      uint32_t colour = slot;
      if (!RunColourDialog(PlainNumber(153) + " " + PlainNumber(c.caption), colour)) return true;
      slot = colour;
    } else {
      slot = ClampColourValue(b);
    }
    g.RedrawGrid();
    return true;
  }
  switch (number) {
    case 1100:
      // The menu of the table menu file in place of the built-in one; off, the built-in
      // switch decides again. The state keeps the choice for the next start.
      f.BuildMainMenu(Switched(MainMenuMode == 2, a) ? 2 : GridSettings.builtinMenu ? 1 : 0);
      // The mode is read after the menu has been built, so the state keeps what is in force then
      // and not what was asked for.
      SavedState.viewSwitches[0] = static_cast<uint8_t>(MainMenuMode);
      break;
    case 1101:
      // Toggled from what is shown: over the file's menu, the built-in one comes back.
      GridSettings.builtinMenu = Switched(MainMenuMode == 1, a);
      f.BuildMainMenu(GridSettings.builtinMenu ? 1 : 0);
      SavedState.viewSwitches[0] = static_cast<uint8_t>(MainMenuMode);
      break;
    case 1102:
      SavedState.viewSwitches[1] = Switched(SavedState.viewSwitches[1], a);
      f.UserBar()->setVisible(SavedState.viewSwitches[1] != 0);
      break;
    case 1106: case 1107:
      // The shipped menus, bars and welcome tables of a language are written in its
      // command words, so the interface takes the command words with it.
      InterfaceLanguage = CommandWordLanguage = number == 1106 ? 2 : 1;
      ChangeLanguage(f);
      break;
    // These two change the command words alone and leave the interface language, unlike 1106 and
    // 1107 above.
    case 11061: case 11071:
      CommandWordLanguage = number == 11061 ? 2 : 1;
      ChangeLanguage(f);
      break;
    case 11072: GridSettings.languageMenu = Switched(GridSettings.languageMenu, b); break;
    case 1108: Frozen(g, true, a, b); break;
    case 1109: Frozen(g, false, a, b); break;
    case 11130:
    case 11131: {
      int32_t size = number == 11130 ? g.Display().fontSize : GridSettings.secondFontSize;
      if (a == 0 && !AskNumberValue(PlainNumber(151), CaptionText(152), size, 6, 20)) return true;
      if (a != 0) size = a;
      // Holds a size given directly to the range the dialog allows: a = 40 gives 20 and a = 3
      // gives 6.
      size = std::clamp(size, 6, 20);
      if (number == 11131 && a == 0) GridSettings.secondFontSize = size;
      else Reshow(g, [&](qdTableStatusObj& d) { d.fontSize = size; });
      break;
    }
    case 11132: SetGridFontName(g); break;
    case 1201: case 1202: case 1203:
      TransferState(f, number, a != 0);
      // A loaded or reset state may name other languages, so the texts are loaded again. This also
      // runs after a save or a cancelled dialog, where the languages are the same as before.
      if (!IsErrorPending()) ChangeLanguage(f);
      break;
    case 1204: SaveStateOnExit = Switched(SaveStateOnExit, a); break;
    case 2100: GridSettings.nomenclatureEditing = Switched(GridSettings.nomenclatureEditing, a); break;
    case 2201:
      SavedState.viewSwitches[2] = Switched(SavedState.viewSwitches[2], a);
      f.FixedBar()->setVisible(SavedState.viewSwitches[2] != 0);
      break;
    case 2202:
      SavedState.viewSwitches[3] = Switched(SavedState.viewSwitches[3], a);
      f.Toolbar()->setVisible(SavedState.viewSwitches[3] != 0);
      break;
    case 2210: f.update(); g.RedrawGrid(); break;
    case 9000:
      if (!QueryGridSetting(f, a)) return false;
      break;
    case 200990: SetEditLock(a, b); break;
    default: return false;
  }
  // Reached by the commands of the switch above that did not return early; the grid switches and
  // colours return before it.
  if (!IsErrorPending()) f.Toolbar()->KeepToolbarSettings();
  return true;
}

// Puts the present value of a setting into global variable 3, where the calling program finds it.
// With fewer than three variables there is nowhere to put it, and the call still counts as done.
// False means the number is not known.
bool QueryGridSetting(TForm4& f, int32_t number) {
  if (!GlobalVariables || GlobalVariables->count < 3) return true;
  GridView& g = *f.Grid();
  double value = 0;
  bool known = true;
  bool found = false;
  // The two tables are searched first and the switch handles the numbers they lack. Yes-or-no
  // settings come out as 1 or 0.
  for (const SwitchItem& s : kSwitches)
    if (s.number == number) value = g.Display().switches[s.which], found = true;
  for (const ColourItem& c : kColours)
    if (c.number == number) value = SavedState.colours[static_cast<size_t>(c.slot)], found = true;
  if (!found) {
    switch (number) {
      case 1100: value = MainMenuMode == 2; break;
      case 1101: value = GridSettings.builtinMenu; break;
      case 1102: value = SavedState.viewSwitches[1]; break;
      case 1106: value = InterfaceLanguage == 2; break;
      case 1107: value = InterfaceLanguage == 1; break;
      case 11061: value = CommandWordLanguage == 2; break;
      case 11071: value = CommandWordLanguage == 1; break;
      case 1108: value = g.IsTableShown() ? g.Status().lockedRow : 0; break;
      case 1109: value = g.IsTableShown() ? g.Status().lockedColumn : 0; break;
      case 11130: value = g.Display().fontSize; break;
      case 11131: value = GridSettings.secondFontSize; break;
      case 1204: value = SaveStateOnExit; break;
      case 2100: value = GridSettings.nomenclatureEditing; break;
      case 2201: value = SavedState.viewSwitches[2]; break;
      case 2202: value = SavedState.viewSwitches[3]; break;
      case 200990: value = EditLockMode; break;
      default: known = false; break;
    }
  }
  // The font name is the one setting that is text. It has no case in the switch, so it must be
  // handled before the test for unknown numbers.
  if (number == 11132) {
    SetStringVariable(*GlobalVariables, 3, GridFontName);
    return true;
  }
  if (!known) return false;
  ResetVariable(*GlobalVariables, 3);
  SetNumberVariable(*GlobalVariables, 3, value);
  return true;
}

// Builds the menu anew at each call, so the marks, numbers and optional items show the settings of
// the moment.
void ShowGridPopupMenu(TForm4& f, int32_t x, int32_t y) {
  GridView& g = *f.Grid();
  QMenu menu(&f);
  menu.setObjectName("ULMenu");
  // Adds one item whose click runs its command with a = 0, that is, toggles or asks. The object
  // name is "M" and the command number, such as "M1101", by which an item can be found.
  const auto item = [&](QMenu* m, int caption, int32_t number, bool checked, const QString& extra = QString()) {
    QAction* a = m->addAction(platform::ToQString(PlainNumber(caption)) + extra);
    a->setObjectName("M" + QString::number(number));
    a->setCheckable(true);
    a->setChecked(checked);
    QObject::connect(a, &QAction::triggered, &f, [&f, number] { RunGridMenuCommand(f, number, 0, 0); });
    return a;
  };
  const auto sub = [&](int caption) { return menu.addMenu(platform::ToQString(PlainNumber(caption))); };
  item(&menu, 132, 1101, GridSettings.builtinMenu && MainMenuMode != 2)->setShortcut(QKeySequence("Alt+F1"));
  // The item for the menu file is offered only when the language names such a file and the file
  // exists; the utility menu below follows the same rule.
  if (!LanguageFiles.tableMenu.empty() && IsFilePresent(InProgramFolder(LanguageFiles.tableMenu)))
    item(&menu, 0, 1100, MainMenuMode == 2,
         platform::ToQString(TrimBlanks(ReadLanguageText(101, 438)) + " (" + LanguageFiles.tableMenu + ")"));
  item(&menu, 317, 2201, SavedState.viewSwitches[2] != 0);
  item(&menu, 311, 2202, SavedState.viewSwitches[3] != 0);
  const std::string utilMenu = InProgramFolder(InterfaceLanguage == 1 ? "QdWUtilMenuE.mnu" : "QdWUtilMenuL.mnu");
  if (IsFilePresent(utilMenu))
    item(&menu, 133, 1102, SavedState.viewSwitches[1] != 0)->setShortcut(QKeySequence("Alt+F2"));
  menu.addSeparator();
  const qdTableStatusObj& d = g.Display();
  const int32_t rows = g.IsTableShown() ? g.Status().lockedRow : 0;
  const int32_t columns = g.IsTableShown() ? g.Status().lockedColumn : 0;
  QMenu* show = sub(130);
  for (int i = 0; i < 3; ++i) item(show, kSwitches[i].caption, kSwitches[i].number, d.switches[kSwitches[i].which]);
  show->addSeparator();
  // The number of locked rows stands after the caption, so 3 rows add " 3" and a check mark; with
  // none there is neither.
  item(show, 137, 1108, rows > 0, rows > 0 ? " " + QString::number(rows) : QString());
  item(show, 138, 1109, columns > 0, columns > 0 ? " " + QString::number(columns) : QString());
  QMenu* lines = sub(146);
  for (int i = 3; i < 6; ++i) item(lines, kSwitches[i].caption, kSwitches[i].number, d.switches[kSwitches[i].which]);
  QMenu* font = sub(131);
  // Items that open a dialog have no on or off state, so the check mark that item() gives them is
  // taken away again.
  item(font, 150, 11130, false, " " + QString::number(d.fontSize))->setCheckable(false);
  item(font, 150, 11131, false,
       " " + platform::ToQString(PlainNumber(318)) + " " + QString::number(GridSettings.secondFontSize))
      ->setCheckable(false);
  QMenu* colours = sub(153);
  for (const ColourItem& c : kColours) item(colours, c.caption, c.number, false)->setCheckable(false);
  if (GridSettings.languageMenu) {
    QMenu* language = sub(139);
    QMenu* face = language->addMenu(platform::ToQString(PlainNumber(321)));
    item(face, 140, 1106, InterfaceLanguage == 2);
    item(face, 141, 1107, InterfaceLanguage == 1);
    QMenu* words = language->addMenu(platform::ToQString(PlainNumber(322)));
    item(words, 140, 11061, CommandWordLanguage == 2);
    item(words, 141, 11071, CommandWordLanguage == 1);
  }
  QMenu* state = sub(284);
  item(state, 285, 1201, false)->setCheckable(false);
  item(state, 286, 1202, false)->setCheckable(false);
  item(state, 287, 1203, false)->setCheckable(false);
  item(state, 288, 1204, SaveStateOnExit);
  // The function gets the finished menu before exec(), which does not return until the menu
  // closes. The menu is a local object, so the reference must not be kept after that.
  if (GridSettings.popupShown) GridSettings.popupShown(menu);
  // exec() takes screen coordinates, so x and y must not be relative to the window.
  menu.exec(QPoint(x, y));
}

}  // namespace qdw
