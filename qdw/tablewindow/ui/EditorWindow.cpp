// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"

#include "qdw/tablewindow/ui/EditorWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/ConsoleText.h"
#include "platform/Paths.h"
#include "platform/TerminationEnd.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/SaveFileDialog.h"
#include "qdw/commands/ui/QdWExprWindow.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/language/FuncObj.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/tablewindow/FileFilters.h"
#include "qdw/tablewindow/MenuFiles.h"
#include "qdw/tablewindow/ProgramHtml.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/CommandDialogs.h"
#include "qdw/tablewindow/ui/EditorView.h"
#include "qdw/tablewindow/ui/MenuFill.h"

namespace qdw {

namespace {

QString Q(std::string_view s) { return platform::ToQString(s); }
// File names on tabs and in the title as the file system has them; a text never saved
// ("Noname_1.PRG") is named in the interface's language, the name staying the editor's own
// mark of it.
std::string ShownName(const std::string& name) {
  // A text never saved is recognised by the prefix NONAME_ in either case. Position 6 is the
  // underscore, so "Noname_1.PRG" keeps "_1.PRG" and just the six letters in front of it are
  // exchanged for the interface's word.
  std::string shown = ShownFileName(name);
  if (UpcaseCyrText(shown).rfind("NONAME_", 0) == 0) shown = LanguageSays("Noname", "Безименен") + shown.substr(6);
  return shown;
}
QString Shown(const std::string& name) { return Q(ShownName(name)); }
std::string Caption(int n) { return TrimBlanks(CaptionText(n)); }
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Under Qt's offscreen platform nobody can see or close a modal window, so showInfo asks this
// first and writes to the error output instead of waiting.
bool Headless() { return QGuiApplication::platformName() == "offscreen"; }

// The search dialog: search text, replacement (replace mode) and case.
bool RunSearchTextDialog(QWidget* parent, SearchTextSettings& settings, bool replace) {
  // The dialog works on its own edits and writes to `settings` after OK alone; Cancel returns
  // false with the caller's settings untouched. The children belong to `d` and go with it when the
  // function returns.
  QDialog d(parent);
  d.setObjectName("SearchTextDialog");
  // The captions are shared with the menus, where "&" marks the accelerator letter; a window title
  // would show it as a plain character.
  d.setWindowTitle(Q(Caption(replace ? 272 : 241)).remove('&'));
  auto* form = new QFormLayout(&d);
  auto* search = new QLineEdit(Q(settings.searchText), &d);
  search->setObjectName("SearchEdit");
  search->setMaxLength(255);
  form->addRow(Q(Caption(replace ? 272 : 241)).remove('&') + ":", search);
  auto* replacement = new QLineEdit(Q(settings.replaceText), &d);
  replacement->setObjectName("ReplaceEdit");
  replacement->setMaxLength(255);
  // In plain search mode the replacement edit is hidden but still exists and keeps its text, so
  // reading it back after OK preserves the replacement remembered from an earlier replace.
  if (replace) form->addRow(Q(Caption(275)) + ":", replacement);
  else replacement->hide();
  auto* caseBox = new QCheckBox(Q(Caption(267)), &d);
  caseBox->setObjectName("CaseBox");
  caseBox->setChecked(settings.caseSensitive);
  form->addRow(caseBox);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  form->addRow(buttons);
  if (d.exec() != QDialog::Accepted) return false;
  settings.searchText = ShortText(platform::FromQString(search->text()));
  settings.replaceText = ShortText(platform::FromQString(replacement->text()));
  settings.caseSensitive = caseBox->isChecked();
  return true;
}

// Maps the editor words that transform the block to the code letter TransformBlock takes. Zero
// means the word is no transformation; ExecEditorWord relies on that to go on to its own switch.
char TransformCode(int word) {
  switch (word) {
    case 16: return 'D';
    case 17: return 'W';
    case 18: return 'S';
    case 19: return 'C';
    case 20: return 'N';
    case 21: return 'R';
    case 41: return 'E';
    case 42: return 'B';
    default: return 0;
  }
}

// Bytes from 192 up count as letters, the same limit the typing test in keyPressEvent uses. The
// point belongs to a word so that a file name such as REPORT.PRG is picked up whole, which
// ShowWordHelp needs for its file lookup.
bool IsWordChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192 || (c >= '0' && c <= '9') || c == '.' ||
         c == '_';
}

// The run of word characters around the one left of the cursor; without one there, the
// run ending two columns left, else the run starting at the cursor.
std::string WordAtCursor(const TCFile& f) {
  // isWord checks the range itself, so a cursor standing beyond the end of the line simply finds
  // no word and the result is empty.
  const std::string line = EditBufLine(f.text, f.cursorLine);
  const int32_t n = static_cast<int32_t>(line.size());
  auto isWord = [&](int32_t i) {
    return i >= 0 && i < n && IsWordChar(static_cast<unsigned char>(line[static_cast<size_t>(i)]));
  };
  const int32_t c = f.cursorColumn;
  // In "USE  ABC" with two blanks between, a cursor at column 4 has a blank at 3 but "E" at 2, so
  // the result is USE. At column 5 both places to the left are blank and the run starting at the
  // cursor gives ABC.
  const int32_t at = isWord(c - 1) ? c - 1 : isWord(c - 2) ? c - 2 : c;
  int32_t from = at, to = at;
  while (isWord(from - 1)) --from;
  while (isWord(to)) ++to;
  return to > from ? line.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)) : std::string();
}

// The line a command word heads in a help text: "&WORD" in the list of second words,
// "  12 WORD" in the commands' help. `position` is the word's column plus one.
bool FindEntryLine(const EditorTextBufObj& b, const std::string& word, int32_t& line, int32_t& position) {
  // The lines are compared in capitals, so `word` must come in capitals too. The first line that
  // matches wins; `line` and `position` are left alone when none does.
  for (int32_t n = 0; n < b.lineCount; ++n) {
    const std::string s = UpcaseCyrText(EditBufLine(b, n));
    size_t at = s.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    if (s[at] == '&') {
      ++at;
    } else {
      // A numbered entry needs at least one digit, then a blank. For "  12 WORD" `at` is 2 and
      // `digits` 4, so the word is expected at 5 and `position` becomes 6. A line of digits alone
      // gives npos and is passed over.
      const size_t digits = s.find_first_not_of("0123456789", at);
      if (digits == at || digits == std::string::npos || s[digits] != ' ') continue;
      at = digits + 1;
    }
    // The word must end at a blank or at the line's end; without that test PUT would also match an
    // entry headed PUTS.
    if (s.compare(at, word.size(), word) == 0 && (at + word.size() == s.size() || s[at + word.size()] == ' ')) {
      line = n;
      position = static_cast<int32_t>(at) + 1;
      return true;
    }
  }
  return false;
}

// The editor words a help text's window keeps: closing, a block out to a file, search,
// printing, the calculator, colours and fonts; nothing that changes or saves the text or
// opens other files.
bool IsHelpViewWord(int word) {
  // This one list serves twice: UpdateEditorMenu greys the items outside it, and ExecEditorWord
  // refuses their words, so a word added here becomes both visible and runnable in a help window.
  switch (word) {
    case 5: case 9: case 10: case 12: case 14: case 15: case 24: case 43: return true;
    default: return word >= 25 && word <= 39;
  }
}

// Keys that would change the text: typing, line breaks, deleting, tabs and pasting.
bool ChangesEditedText(const QKeyEvent* e) {
  // Masking the modifiers drops the keypad flag, so a key compares the same from either part of
  // the keyboard.
  const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (e->key()) {
    case Qt::Key_Backspace: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Delete: case Qt::Key_Tab:
      return true;
    // Insert changes the text with Shift alone, as paste; Ctrl+Insert copies the block and stays
    // allowed in a help text.
    case Qt::Key_Insert: return m == Qt::ShiftModifier;
    // Ctrl+U and Ctrl+Y delete, while Ctrl+N, Ctrl+O and Ctrl+R type control bytes in
    // keyPressEvent. Without Ctrl these keys are ordinary letters and fall to the printable test
    // at the end.
    case Qt::Key_U: case Qt::Key_Y: case Qt::Key_N: case Qt::Key_O: case Qt::Key_R:
      if (m == Qt::ControlModifier) return true;
      break;
    default: break;
  }
  // Shift is allowed here because capitals are typed with it; with Ctrl or Alt held the key is a
  // command and not typing.
  return !e->text().isEmpty() && e->text().at(0).isPrint() && !(m & (Qt::ControlModifier | Qt::AltModifier));
}

// The calculator on the editor's table, on an expression or empty.
void OpenCalculatorOn(const std::string& word) {
  // The editor's table is current just while the calculator is open, so the push and the pop must
  // stay paired around the call. The calculated value and the saved mark are not used afterwards.
  PushCurrentTable(EditorTableName);
  std::string expression = word.empty() ? std::string(kExprWindowEditorMarker) : word;
  ExprValue value;
  uint8_t saved = 0;
  RunExpressionWindow(expression, value, saved, !word.empty());
  PopCurrentTable();
}

}  // namespace

// ---- Form ----------------------------------------------------------------------------

TEditForm1::TEditForm1(QWidget* parent) : QMainWindow(parent) {
  setObjectName("TEditForm1");
  // The form lives on the stack of RunTextEditor or ShowHelpText, and RunRequested is read after
  // it has closed, so closing must not delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* central = new QWidget(this);
  auto* grid = new QGridLayout(central);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  tc_ = new QTabBar(central);
  tc_->setObjectName("tc");
  tc_->setExpanding(false);
  tc_->setUsesScrollButtons(true);
  // The tab bar and both scroll bars refuse the focus, so a click on them leaves the keyboard with
  // the text.
  tc_->setFocusPolicy(Qt::NoFocus);
  ebox_ = new EditorView(s_, central);
  vs_ = new QScrollBar(Qt::Vertical, central);
  vs_->setObjectName("vs");
  hs_ = new QScrollBar(Qt::Horizontal, central);
  hs_->setObjectName("hs");
  vs_->setFocusPolicy(Qt::NoFocus);
  hs_->setFocusPolicy(Qt::NoFocus);
  grid->addWidget(tc_, 0, 0, 1, 2);
  grid->addWidget(ebox_, 1, 0);
  grid->addWidget(vs_, 1, 1);
  grid->addWidget(hs_, 2, 0);
  setCentralWidget(central);
  QStatusBar* stb = statusBar();
  stb->setObjectName("stb");
  stb->setSizeGripEnabled(true);
  panel0_ = new QLabel(stb);
  panel0_->setObjectName("StatusPanel0");
  panel0_->setMinimumWidth(90);
  panel1_ = new QLabel(stb);
  panel1_->setObjectName("StatusPanel1");
  stb->addWidget(panel0_);
  stb->addWidget(panel1_, 1);
  ebox_->statusChanged = [this] { UpdateEditorStatus(); };
  // Key presses that reach the drawing surface are taken by eventFilter and handed to this form,
  // which holds all the key handling.
  ebox_->installEventFilter(this);

  // Tabs count from 0 and s_.current from 1, so tab 0 is file 1. selectingTab_ is set while the
  // code itself adds, removes or selects tabs; without it currentChanged would select a file while
  // the tab bar and s_.files still differ.
  connect(tc_, &QTabBar::currentChanged, this, [this](int index) {
    if (selectingTab_ || index < 0) return;
    s_.current = index + 1;
    SelectEditorTab(true);
  });
  // Comparing with topLine stops a value the view already has from scrolling and repainting once
  // more. The horizontal bar does the same with leftColumn.
  connect(vs_, &QScrollBar::valueChanged, this, [this](int v) {
    if (TCFile* f = s_.Current(); f && v != f->topLine) {
      ScrollEditorView(s_, *f, v, f->leftColumn);
      ebox_->RepaintChanges();
    }
  });
  connect(hs_, &QScrollBar::valueChanged, this, [this](int v) {
    if (TCFile* f = s_.Current(); f && v != f->leftColumn) {
      ScrollEditorView(s_, *f, f->topLine, v);
      ebox_->RepaintChanges();
    }
  });
  // Questions, notices and the search dialog are called through these function members, so a
  // caller can put others in their place. AskSaveEditorFile reads the answer as 1 for saving and 2
  // for cancelling, and takes other values as leaving the changes unsaved.
  askYesNoCancel = [](const std::string& caption, const std::string& text) { return AskYesNoCancel(caption, text); };
  showInfo = [](const std::string& caption, const std::string& text) {
    if (Headless()) {
      platform::WriteErrorLine(caption + " " + text);
      return;
    }
    ShowInfoDialog(caption, text);
  };
  runSearchDialog = [this](SearchTextSettings& settings, bool replace) {
    return RunSearchTextDialog(this, settings, replace);
  };
}

// After a normal close this is the second call, since closeEvent has freed the commands already,
// so FreeMenuCommands must accept that. The call here serves a form destroyed without having been
// closed.
TEditForm1::~TEditForm1() { FreeMenuCommands(commands_); }

// The order matters: EditorKind picks the menu file in BuildMenu, and the colour sets and word
// modes get their defaults before the kept state is read over them. Files from that state come
// first, then `fileName` is selected or opened beside them.
void TEditForm1::OpenEditor(const std::string& fileName, int32_t kind) {
  EditorKind = kind;
  s_.editorKind = kind;
  for (TAttrComplect& c : s_.colourSets) TAttrComplectInit(c);
  BuildEditorMode(s_.programMode, 1);
  BuildEditorMode(s_.menuMode, 2);
  BuildMenu();
  if (HardStack* state = EditorStateStack(kind)) ReadEditorState(s_, *state);
  // The window state is 1 for minimised, 2 for normal and 3 for maximised, as closeEvent stores
  // it. The stored right edge lies one past the last pixel: left 100 and right 860 give a width of
  // 760. An empty or reversed rectangle is not applied.
  if (s_.placementRead) {
    if (s_.windowState == 2 && s_.right > s_.left && s_.bottom > s_.top)
      setGeometry(s_.left, s_.top, s_.right - s_.left, s_.bottom - s_.top);
    if (s_.windowState == 3) setWindowState(Qt::WindowMaximized);
    if (s_.windowState == 1) setWindowState(Qt::WindowMinimized);
  } else {
    resize(760, 520);
  }
  // Adding the first tab makes it current and emits currentChanged, which would select a file in
  // the middle of the filling; the guard holds it back.
  selectingTab_ = true;
  for (int32_t i = 0; i < s_.Count(); ++i) tc_->addTab(Shown(s_.files[static_cast<size_t>(i)]->name));
  selectingTab_ = false;
  // The editor always needs a text to show, so with nothing restored it starts on an empty Noname
  // text of its own kind.
  if (s_.Count() == 0) {
    s_.current = 0;
    TCFile* f = AddEditorFile(s_, MakeNonameName(s_, DefaultExtensionOfKind(kind)), kind);
    if (f) EditBufOpen(f->text, "");
    selectingTab_ = true;
    tc_->addTab(Shown(f ? f->name : std::string()));
    selectingTab_ = false;
    s_.current = 1;
  } else if (s_.current <= 0) {
    // FindEditorFile answers with a number from 1, or nothing above 0 when the name is not open;
    // then the first file is taken.
    const int32_t i = FindEditorFile(s_, LastCurrentEditorFile);
    s_.current = i > 0 ? i : 1;
  }
  ApplyCurrentColourSet();
  if (IsErrorPending()) ShowPendingErrors();
  // A file already open from the kept state is just selected, so its changes and cursor stay. A
  // name that does not exist is passed over without a message.
  if (!fileName.empty() && IsFilePresent(fileName)) {
    const int32_t open = FindEditorFile(s_, fileName);
    if (open > 0) s_.current = open;
    else OpenEditorFile(fileName, true);
    if (IsErrorPending()) ShowPendingErrors();
  }
  if (!IsErrorPending()) SelectEditorTab(true);
  UpdateEditorMenu();
  ebox_->setFocus();
  ebox_->ShowCaret(true);  // the blink starts
}

// Works like OpenEditor on a single read-only text, but reads no kept state. helpMode_ must be set
// before the menu is updated and keys arrive, since the menu, the commands and the keyboard all
// limit themselves by it.
void TEditForm1::OpenHelpText(const std::string& fileName, const std::string& topic) {
  helpMode_ = true;
  EditorKind = 3;
  s_.editorKind = 3;
  for (TAttrComplect& c : s_.colourSets) TAttrComplectInit(c);
  BuildEditorMode(s_.programMode, 1);
  BuildEditorMode(s_.menuMode, 2);
  BuildMenu();
  resize(760, 520);
  TCFile* f = AddEditorFile(s_, fileName, 3);
  if (!f) return;
  EditBufOpen(f->text, fileName);
  // Shown, never changed: the shipped text stays as it came.
  f->text.readOnly = true;
  f->text.readOnlyReason = Quoted(ShownFileName(fileName));
  selectingTab_ = true;
  tc_->addTab(Shown(f->name));
  selectingTab_ = false;
  s_.current = 1;
  // A topic is a word or a dialog's caption; "&" in front marks a command word, found at
  // the line it heads: the word also stands in other entries' texts (PUT in "output").
  std::string wanted = TrimBlanks(topic);
  const bool commandWord = !wanted.empty() && wanted[0] == '&';
  if (commandWord) wanted = TrimBlanks(wanted.substr(1));
  int32_t line = 0, position = 0;
  // A command word is first sought at the line it heads; if no entry has it, the ordinary text
  // search runs, which is also the way for a plain topic. Both searches get the word in capitals
  // and give the column plus one, hence the subtraction below.
  if (!wanted.empty() && ((commandWord && FindEntryLine(f->text, UpcaseCyrText(wanted), line, position)) ||
                          EditBufFindText(f->text, UpcaseCyrText(wanted), false, line, position))) {
    f->cursorLine = line;
    f->cursorColumn = position - 1;
    // The found line goes to the top of the view so that the entry's explanation is visible under
    // it.
    f->topLine = line;
  }
  ApplyCurrentColourSet();
  if (IsErrorPending()) ShowPendingErrors();
  SelectEditorTab(true);
  UpdateEditorMenu();
  ebox_->setFocus();
  ebox_->ShowCaret(true);
}

// Reads the menu file for the current EditorKind and ties its items to commands. An item's tag is
// the number, from 1, of its command text in commands_. A missing file leaves an empty menu bar,
// and the keys still work.
void TEditForm1::BuildMenu() {
  const std::string file = EditorKind == 6   ? LanguageFiles.programEditorMenu
                           : EditorKind == 7 ? LanguageFiles.menuEditorMenu
                                             : LanguageFiles.textEditorMenu;
  QMenuBar* bar = new QMenuBar(this);
  bar->setObjectName("MainMenu1");
  setMenuBar(bar);
  if (file.empty() || !IsFilePresent(file)) return;
  std::vector<std::unique_ptr<MenuNode>> tree;
  ReadMainMenuFile(file, tree, commands_);
  if (IsErrorPending()) {
    ShowPendingErrors();
    return;
  }
  FillMenuBar(bar, tree, {}, [this](QAction* a, const MenuNode& node) {
    // The colour and font submenus have no command word, so they are recognised by their captions,
    // compared in capitals; UpdateEditorMenu later enables or greys them as a whole.
    if (QMenu* sub = a->menu()) {
      const std::string plain = UpcaseCyrText(node.caption);
      if (plain == UpcaseCyrText(CaptionText(153))) colourMenu_ = sub;
      if (plain == UpcaseCyrText(CaptionText(131))) fontMenu_ = sub;
      return;
    }
    // Tag 1 is the text at index 0. The word is looked up once here and kept for the action, so
    // that FindItemByWord can reach menu items by what they do, wherever the menu file places
    // them.
    if (node.tag > 0 && commands_ && node.tag <= commands_->count)
      itemWords_[a] = LookupEditorWord(UpcaseCyrText(TrimBlanks(HardStackTextAt(*commands_, node.tag - 1))));
    // Every item runs, so one without a command says so.
    const int32_t tag = node.tag;
    // The tag is captured by value because `tree` and its nodes go when BuildMenu returns, while
    // the action lives on.
    connect(a, &QAction::triggered, this, [this, tag] { ExecTextEditCommand(tag); });
  });
}

// Gives nullptr when the menu file has no item for the word, so callers must test the result. If
// several items carry the same word, just the first in the map's order is found.
QAction* TEditForm1::FindItemByWord(int word) const {
  for (const auto& [a, w] : itemWords_)
    if (w == word) return a;
  return nullptr;
}

// The colour set brings the font, so the view's geometry is worked out again after it and not
// before.
void TEditForm1::ApplyCurrentColourSet() {
  ebox_->ApplyColourSet();
  ebox_->UpdateViewGeometry();
}

// `index` counts from 1. shownModified records the state the tab now displays; UpdateEditorStatus
// compares it with the text's own mark and calls this again when they part. Changed texts are
// blue.
void TEditForm1::SetTabText(int32_t index) {
  if (index < 1 || index > s_.Count()) return;
  TCFile& f = *s_.files[static_cast<size_t>(index - 1)];
  tc_->setTabText(index - 1, Shown(f.name));
  f.shownModified = f.text.modified;
  tc_->setTabTextColor(index - 1, f.text.modified ? QColor(0, 0, 255) : palette().color(QPalette::WindowText));
}

// Brings the tab bar, view and title in line with s_.current, which the caller sets first. Without
// `refresh` the text is not redrawn, which SaveAllEditorFiles uses to pass quickly over the files.
void TEditForm1::SelectEditorTab(bool refresh) {
  TCFile* f = s_.Current();
  if (!f) return;
  if (tc_->currentIndex() != s_.current - 1) {
    selectingTab_ = true;
    tc_->setCurrentIndex(s_.current - 1);
    selectingTab_ = false;
  }
  ebox_->UpdateViewGeometry();
  if (refresh) {
    ApplyCurrentColourSet();
    UpdateScrollBars();
    ebox_->DrawEditorView();
  }
  ebox_->UpdateCaretPosition();
  setWindowTitle(Shown(f->name));
}

void TEditForm1::UpdateScrollBars() {
  TCFile* f = s_.Current();
  if (!f) return;
  // New ranges and values would emit valueChanged and scroll the text. With the bar at 50 and a
  // range cut to 0..9, Qt moves the value to 9 and the handler would take that for the user's
  // wish.
  const QSignalBlocker b1(vs_), b2(hs_);
  // The range ends at the last line's index, so even the last line can be scrolled to the top; an
  // empty text gives 0..0.
  vs_->setRange(0, std::max(f->text.lineCount - 1, 0));
  vs_->setPageStep(std::max(s_.visibleRows, 1));
  vs_->setValue(f->topLine);
  hs_->setRange(0, 255);
  hs_->setPageStep(10);
  hs_->setValue(f->leftColumn);
}

// Runs through statusChanged after caret moves and drawings, and from AfterStep. Cursor line and
// column count from 0 and are shown from 1; the second panel shows the number of lines and the
// length of the text.
void TEditForm1::UpdateEditorStatus() {
  TCFile* f = s_.Current();
  if (!f) return;
  panel0_->setText(QString("%1:%2").arg(f->cursorLine + 1).arg(f->cursorColumn + 1));
  panel1_->setText(QString("%1/%2").arg(f->text.lineCount).arg(f->text.text.size()));
  if (!ebox_->ViewReady()) return;
  // The tab is touched just when the modified state has changed, and not at each caret move.
  if (f->text.modified != f->shownModified) SetTabText(s_.current);
  UpdateScrollBars();
  UpdateEditorMenu();
}

void TEditForm1::UpdateEditorMenu() {
  TCFile* f = s_.Current();
  const TAttrComplect& c = s_.ColourSetOfKind(s_.editorKind);
  auto check = [&](int word, bool on) {
    if (QAction* a = FindItemByWord(word)) {
      a->setCheckable(true);
      a->setChecked(on);
    }
  };
  // Words 34 to 36 are the three styles of the first word list, 37 to 39 those of the second. With
  // style2 equal to 1 the item of word 38 is checked and 37 and 39 are cleared.
  for (int st = 0; st < 3; ++st) {
    check(34 + st, c.style1 == st);
    check(37 + st, c.style2 == st);
  }
  if (helpMode_)
    for (const auto& [a, w] : itemWords_) a->setEnabled(IsHelpViewWord(w));
  if (!f || !ebox_->ViewReady()) return;
  // In a help text the words outside its list were greyed just above, and the early return keeps
  // the tests below from enabling them again.
  auto enable = [&](int word, bool on) {
    if (helpMode_ && !IsHelpViewWord(word)) return;
    if (QAction* a = FindItemByWord(word)) a->setEnabled(on);
  };
  const bool block = HasBlock(*f);
  const bool anyModified = std::any_of(s_.files.begin(), s_.files.end(), [](const auto& x) { return x->text.modified; });
  enable(5, s_.Count() > 1);
  enable(8, anyModified);
  for (int w : {21, 20, 16, 17, 18, 19, 10}) enable(w, block);
  enable(40, f->history.CanUndo());
  // The undo item names the step it would take back, such as "backspace" after that key; with no
  // step it shows the bare caption.
  if (QAction* undo = FindItemByWord(40))
    undo->setText(Q(Caption(328) + (f->history.Before() ? " " + TrimBlanks(f->history.Before()->label) : std::string())));
  enable(44, f->history.CanRedo());
  // The colour set belongs to the editor's own kind, so colours and fonts are offered only while
  // the current file is of that kind. SetEditorColour and the font words repeat this test when
  // they run.
  const bool ownKind = f->kind == s_.editorKind;
  if (colourMenu_) colourMenu_->setEnabled(ownKind);
  if (fontMenu_) fontMenu_->setEnabled(ownKind);
  enable(14, !GetEditorSearchSettings().searchText.empty());
  enable(22, ownKind && f->kind == 6);
  enable(23, ownKind && f->kind == 6);
}

// Ends a key or a menu command: the changed lines are drawn first, then status and menu follow the
// new text, and errors come last, so their dialog stands over a window that is already up to date.
void TEditForm1::AfterStep() {
  ebox_->RepaintChanges();
  UpdateEditorStatus();
  if (IsErrorPending()) ShowPendingErrors();
}

// ---- Files ---------------------------------------------------------------------------

void TEditForm1::NewEditorFile(int32_t kind) {
  TCFile* f = AddEditorFile(s_, MakeNonameName(s_, DefaultExtensionOfKind(kind)), kind);
  if (!f) return;
  EditBufOpen(f->text, "");
  selectingTab_ = true;
  tc_->addTab(Shown(f->name));
  // The file is added at the end of the list, so its number equals the count. The guard covers
  // both addTab and setCurrentIndex, and SelectEditorTab then does the selecting once.
  s_.current = s_.Count();
  tc_->setCurrentIndex(s_.current - 1);
  selectingTab_ = false;
  LastCurrentEditorFile = f->name;
  SelectEditorTab(true);
}

// With `newTab` the file gets a tab of its own, or the tab where it is already open. Without it
// the current tab's text is replaced unasked, so the caller must know that nothing is lost;
// LoadFileDialog passes false for an empty Noname text alone.
void TEditForm1::OpenEditorFile(const std::string& name, bool newTab) {
  const int32_t kind = EditorKindOfExtension(ExtensionOfName(name));
  if (newTab) {
    const int32_t open = FindEditorFile(s_, name);
    if (open > 0) {
      s_.current = open;
      SelectEditorTab(true);
      // A file already open is read again from the disk, so its changes are asked about first.
      // Cancel, or a save that fails, leaves the text as it is; declining to save drops the
      // changes.
      if (!AskSaveEditorFile(open)) return;
    } else {
      // With 32 files open no tab can be added: the file is refused, and the current
      // tab keeps its file.
      const int32_t before = s_.Count();
      NewEditorFile(kind);
      if (s_.Count() == before) return;
    }
  }
  TCFile* f = s_.Current();
  if (!f) return;
  setWindowTitle(Shown(name));
  if (EditorKind == 6) LastProgramFile = name;
  else if (EditorKind == 7) LastMenuFile = name;
  else LastTextFile = name;
  // The undo copies, the block and the cursor belong to the text being replaced; kept, they could
  // point past the end of the new one.
  DropUndoCopy(*f);
  ClearEditorBlock(*f);
  f->cursorLine = f->cursorColumn = f->topLine = f->leftColumn = 0;
  s_.ApplyKind(*f, kind);
  f->name = EditorFileName(name);
  EditBufOpen(f->text, name);
  tc_->setTabText(s_.current - 1, Shown(name));
  f->shownModified = false;
  ebox_->UpdateViewGeometry();
  SelectEditorTab(true);
}

std::string TEditForm1::KindFilter(int32_t kind, bool withAll) const {
  const FileKind named = kind == 2 ? FileKind::kFormats : kind == 6 ? FileKind::kPrograms : kind == 7 ? FileKind::kMenus
                                                                                           : FileKind::kTexts;
  // Builds pairs of description and pattern separated by "|", the form QtFilter takes apart again.
  const std::string e = DefaultExtensionOfKind(kind);
  return FileKindName(named) + " (*." + e + ")|*." + e + (withAll ? "|" + FileKindName(FileKind::kAll) + " (*.*)|*.*" : "");
}

std::string TEditForm1::CompleteChosenName(const std::string& chosen, int32_t kind) const {
  std::string name = chosen;
  // A name typed without an extension gets the kind's own one, so a later opening recognises the
  // kind by it.
  if (ExtensionOfName(name).empty()) name += "." + DefaultExtensionOfKind(kind);
  return EditorFileName(name);
}

namespace {

// "Text files (*.TXT)|*.TXT|All files (*.*)|*.*" as Qt's filter list.
QString QtFilter(const std::string& filter) {
  QStringList parts = Q(filter).split('|');
  QStringList out;
  // Qt reads the patterns from the brackets of the description, so the second half of each pair is
  // skipped. "*.*" becomes "*" because Qt's pattern would otherwise leave out names without a
  // point. The example above ends as "Text files (*.TXT);;All files (*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i].trimmed().replace("*.*", "*");
  return out.join(";;");
}

std::string ChooseWithDialog(QWidget* parent, const std::string& title, const std::string& filter, bool save,
                             const std::string& preset) {
  // The dialog opens in the program's working folder, turned into a real path, with `preset` as
  // the proposed name. A cancelled dialog returns an empty string, which callers take as giving
  // up.
  const QString folder = QString::fromStdString(platform::ResolvePath(WorkingFolder()));
  const QString start = preset.empty() ? folder : folder + "/" + Q(preset);
  const QString chosen = save ? platform::GetSaveFileName(parent, Q(title), start, QtFilter(filter))
                              : QFileDialog::getOpenFileName(parent, Q(title), start, QtFilter(filter));
  return chosen.isEmpty() ? std::string() : platform::FromQString(chosen);
}

}  // namespace

void TEditForm1::LoadFileDialog() {
  const std::string title = LanguageSays("Open", "Отваряне");
  const std::string chosen = chooseFile ? chooseFile(title, EditorKind, false)
                                        : ChooseWithDialog(this, title, KindFilter(EditorKind, true), false, "");
  if (chosen.empty()) return;
  const std::string name = CompleteChosenName(chosen, EditorKind);
  if (!IsFilePresent(name)) {
    ReportErrorWithText(1, name);
    return;
  }
  // When the sole tab is still the empty Noname text the editor started with, the chosen file
  // takes its place; otherwise it gets its own tab. With two or more files `only` is null and no
  // tab is replaced.
  TCFile* only = s_.Count() == 1 ? s_.Current() : nullptr;
  const bool replaceEmpty = only && only->text.text.empty() && UpcaseCyrText(only->name).rfind("NONAME_1", 0) == 0;
  OpenEditorFile(name, !replaceEmpty);
}

bool TEditForm1::SaveEditorFile() {
  TCFile* f = s_.Current();
  if (!f) return false;
  // A Noname text has no file yet, so it is sent to SaveEditorFileAs, which sets the chosen name
  // and comes back here for the writing.
  if (f->name.empty() || UpcaseCyrText(f->name).rfind("NONAME_", 0) == 0) return SaveEditorFileAs();
  // The lock is tested first, and when it refuses, the file is not written at all.
  const bool saved = RequireEditUnlocked() && EditBufSave(f->text, f->name);
  if (saved) SetTabText(s_.current);
  setWindowTitle(Shown(f->name));
  // Programs kept in the cache may come from the text as it was before saving, so the cache is
  // emptied, but not under a program that is still running.
  if (!ProgramRunning && Hooks().ClearProgramCacheHook) Hooks().ClearProgramCacheHook();
  if (!f->text.modified) DropUndoCopy(*f);
  UpdateEditorMenu();
  return saved;
}

bool TEditForm1::SaveEditorFileAs() {
  TCFile* f = s_.Current();
  if (!f) return false;
  const std::string title = LanguageSays("Save As", "Запис като");
  const std::string chosen = chooseFile ? chooseFile(title, f->kind, true)
                                        : ChooseWithDialog(this, title, KindFilter(f->kind, true), true, f->name);
  if (chosen.empty()) return false;
  const std::string name = CompleteChosenName(chosen, f->kind);
  // The tab and the window take the new name only once the file is written.
  const std::string former = f->name;
  // SaveEditorFile writes to the name in `f`, so the new one must be there before the call; a
  // failure puts the former name back on the file, its tab and the window.
  f->name = name;
  if (!SaveEditorFile()) {
    f->name = former;
    SetTabText(s_.current);
    setWindowTitle(Shown(former));
    return false;
  }
  LastCurrentEditorFile = name;
  return true;
}

// SaveEditorFile works on the current file, so each changed file is made current in turn. A failed
// or cancelled save does not stop the rest. At the end the former tab returns and all tabs get
// their colours anew.
void TEditForm1::SaveAllEditorFiles() {
  const int32_t former = s_.current;
  for (int32_t i = 1; i <= s_.Count(); ++i) {
    if (!s_.files[static_cast<size_t>(i - 1)]->text.modified) continue;
    s_.current = i;
    SelectEditorTab(false);
    SaveEditorFile();
  }
  s_.current = std::min(former, s_.Count());
  SelectEditorTab(true);
  for (int32_t i = 1; i <= s_.Count(); ++i) SetTabText(i);
}

void TEditForm1::CloseEditorFile() {
  // The last file cannot be closed, as the editor always has a current text.
  if (s_.Count() <= 1 || !AskSaveEditorFile(s_.current)) return;
  const int32_t index = s_.current;
  RemoveEditorFile(s_, index);
  selectingTab_ = true;
  tc_->removeTab(index - 1);
  // After the removal the same number means the file that followed. Of three files, closing the
  // second shows the former third; closing the third gives min(3, 2) = 2, the one before it.
  s_.current = std::min(std::max(index, 1), s_.Count());
  tc_->setCurrentIndex(s_.current - 1);
  selectingTab_ = false;
  SelectEditorTab(true);
}

// True means the caller may go on: the text was unchanged, was saved, or its changes were given
// up. False means cancelled, not saved, or an error waiting to be shown. A number outside the list
// also counts as nothing to ask.
bool TEditForm1::AskSaveEditorFile(int32_t index) {
  if (index < 1 || index > s_.Count()) return true;
  TCFile& f = *s_.files[static_cast<size_t>(index - 1)];
  if (!f.text.modified) return true;
  ebox_->DrawEditorView();
  const int answer = askYesNoCancel(Caption(111), Quoted(ShownName(f.name)) + " " + Caption(125));
  if (answer == 2) return false;
  if (answer == 1) {
    // SaveEditorFile saves the current file, so `index` is made current for the call and the
    // former number is put back after it.
    const int32_t former = s_.current;
    s_.current = index;
    SaveEditorFile();
    s_.current = former;
    // A file that could not be saved keeps the window open, so nothing is lost.
    if (f.text.modified) return false;
  }
  return !IsErrorPending();
}

// Asks about each changed file, showing it first, and stops at the first refusal. closeEvent and
// the run command both depend on the answer: false keeps the editor open.
bool TEditForm1::AskSaveAllEditorFiles() {
  if (platform::EndingOnTermination()) {
    // Nobody may be there to answer: each changed file is kept beside itself.
    for (const auto& f : s_.files) {
      if (!f->text.modified) continue;
      const std::string name = f->name.empty() ? std::string("NONAME.TXT") : f->name;
      // The callback receives the name of the copy to write. EditBufWriteCopy gives 0 on success;
      // any other number is turned into the reason handed back in `why`.
      platform::KeepChangesAside(name, [&f](const std::string& copy, std::string& why) {
        const int io = EditBufWriteCopy(f->text, copy);
        if (io != 0) why = WriteErrorText(copy, io);
        return io == 0;
      });
    }
    // Closing goes on even if a copy could not be written, since the program is ending anyway.
    return true;
  }
  const int32_t former = s_.current;
  bool goOn = true;
  for (int32_t i = 1; i <= s_.Count() && goOn; ++i) {
    if (!s_.files[static_cast<size_t>(i - 1)]->text.modified) continue;
    s_.current = i;
    SelectEditorTab(true);
    goOn = AskSaveEditorFile(i);
  }
  s_.current = std::min(former, s_.Count());
  SelectEditorTab(true);
  if (IsErrorPending()) ShowPendingErrors();
  return goOn;
}

void TEditForm1::ExportBlockDialog() {
  TCFile* f = s_.Current();
  if (!f || !HasBlock(*f)) return;
  const std::string chosen = chooseFile ? chooseFile("Export", f->kind, true)
                                        : ChooseWithDialog(this, "Export", KindFilter(f->kind, true), true, f->name);
  if (chosen.empty()) return;
  // The block goes out through a buffer of its own, so the open file keeps its name, its modified
  // mark and its undo steps.
  EditorTextBufObj out;
  EditBufCountLines(out);
  out.text = CopyBlockText(*f);
  // The text was put into the buffer directly, so its lines have to be counted again before
  // saving.
  EditBufCountLines(out);
  EditBufSave(out, CompleteChosenName(chosen, f->kind));
}

void TEditForm1::ImportFileDialog() {
  TCFile* f = s_.Current();
  if (!f) return;
  const std::string chosen = chooseFile ? chooseFile("Import", f->kind, false)
                                        : ChooseWithDialog(this, "Import", KindFilter(f->kind, true), false, f->name);
  if (chosen.empty()) return;
  // The copy for undo is taken before the paste, so the whole import is taken back in one step.
  TakeUndoCopy(*f, Caption(59));
  const std::string name = CompleteChosenName(chosen, f->kind);
  EditorTextBufObj in;
  EditBufOpen(in, name);
  // A file that could not be read leaves the text as it was; the error is shown by AfterStep when
  // the command ends.
  if (IsErrorPending()) return;
  std::string all;
  // The lines are joined with CR LF after each one, the last included: a file with the lines A and
  // B is pasted as "A", break, "B", break. Collecting them first makes the insertion a single
  // paste.
  EditBufRewind(in);
  while (!in.endFlag) all += EditBufReadLine(in) + "\r\n";
  PasteText(s_, *f, all);
  ebox_->DrawEditorView();
}

// ---- Commands --------------------------------------------------------------------------

void TEditForm1::ExecTextEditCommand(int32_t tag) {
  // Runs the menu item with this tag. The caret is taken off before the text changes and put back
  // at the end; `t` carries whether its blinking was running. A tag without a text, or a text that
  // is no editor word, reports error 58 with the tag.
  if (!commands_) return;
  const bool t = ebox_->HideCaret();
  if (tag <= 0 || tag > commands_->count) {
    ReportErrorWithText(58, std::to_string(tag));
  } else {
    const std::string text = UpcaseCyrText(TrimBlanks(HardStackTextAt(*commands_, tag - 1)));
    const int word = LookupEditorWord(text);
    if (word == 0) ReportErrorWithText(58, std::to_string(tag) + "/" + text);
    else ExecEditorWord(word);
  }
  // Commands may close the form; then its state is written and its commands are freed, so nothing
  // more is drawn. A refused close leaves closing_ false and the step ends as usual.
  if (closing_) return;
  AfterStep();
  ebox_->UpdateCaretPosition();
  ebox_->ShowCaret(t);
}

void TEditForm1::SetEditorColour(int word) {
  TCFile* f = s_.Current();
  if (!f || f->kind != s_.editorKind) return;
  TAttrComplect& c = s_.ColourSetOfKind(s_.editorKind);
  // `slot` and `names` run in parallel and must keep the same order. Word 25 takes the first entry
  // of both and word 30 the sixth, since 30 - 25 = 5. The index is not checked, so only words 25
  // to 32 may come here.
  uint32_t* slot[] = {&c.c2, &c.c1, &c.c5, &c.c3, &c.c4, &c.c7, &c.c8, &c.c6};
  const std::string names[] = {Caption(154),
                               Caption(161),
                               Caption(162),
                               Caption(104),
                               Caption(84),
                               LanguageSays("STRINGS", "НИЗОВЕ"),
                               LanguageSays("NUMBERS", "ЧИСЛА"),
                               LanguageSays("REMARKS", "ЗАБЕЛЕЖКИ")};
  const int i = word - 25;
  std::string heading = names[i];
  heading.erase(std::remove(heading.begin(), heading.end(), '&'), heading.end());
  if (!RunColourDialog(heading, *slot[i])) return;
  ApplyCurrentColourSet();
  ebox_->DrawEditorView();
}

// The one place where editor words are carried out, for menu items and for the undo and redo keys.
// The caller does the caret handling and the final AfterStep.
void TEditForm1::ExecEditorWord(int word) {
  TCFile* f = s_.Current();
  if (!f || (helpMode_ && !IsHelpViewWord(word))) return;
  if (const char code = TransformCode(word)) {
    TransformBlock(*f, code, Caption(47));
    ebox_->DrawEditorView();
    return;
  }
  switch (word) {
    case 1: NewEditorFile(3); break;
    case 2: NewEditorFile(7); break;
    case 3: NewEditorFile(6); break;
    case 4: LoadFileDialog(); break;
    case 5: CloseEditorFile(); break;
    case 6: SaveEditorFile(); break;
    case 7: SaveEditorFileAs(); break;
    case 8: SaveAllEditorFiles(); break;
    case 9: close(); break;
    case 10: ExportBlockDialog(); break;
    case 11: ImportFileDialog(); break;
    case 12:
    case 13: {
      // The dialog edits a copy, so cancelling keeps the former search. After OK the settings are
      // stored and control falls through to make the first search step at once, the same step word
      // 14 repeats.
      SearchTextSettings set = GetEditorSearchSettings();
      if (!runSearchDialog(set, word == 13)) break;
      set.replace = word == 13;
      SetEditorSearchSettings(set);
      [[fallthrough]];
    }
    case 14:
    case 15: {
      const std::string info = RunSearchStep(s_, *f, word == 15);
      ebox_->DrawEditorView();
      if (!info.empty()) showInfo("", info);
      break;
    }
    case 22:
      // The run itself happens after the window has closed: runRequested_ is read by
      // RunTextEditor, and RunEditorMenuCommand starts the program. Without asked_ the closing
      // would put the same questions a second time.
      if (AskSaveAllEditorFiles()) {
        runRequested_ = true;
        asked_ = true;  // the files were just asked for
        close();
        asked_ = false;
      }
      break;
    case 23: {
      std::string p = ProgramParameters;
      if (AskTextValue(Caption(303), Caption(303), p)) ProgramParameters = ShortText(p);
      break;
    }
    case 24: OpenCalculatorOn(""); break;
    case 25: case 26: case 27: case 28: case 29: case 30: case 31: case 32: SetEditorColour(word); break;
    case 33:
      if (f->kind == s_.editorKind) {
        TAttrComplect& c = s_.ColourSetOfKind(s_.editorKind);
        int32_t size = c.fontSize;
        if (AskNumberValue(Caption(151), Caption(152), size, 6, 20)) {
          c.fontSize = size;
          ApplyCurrentColourSet();
          ebox_->DrawEditorView();
        }
      }
      break;
    case 34: case 35: case 36: case 37: case 38: case 39:
      if (f->kind == s_.editorKind) {
        // Both groups of three reduce to the style numbers 0 to 2: word 38 gives (38 - 34) % 3 = 1
        // and goes to style2.
        TAttrComplect& c = s_.ColourSetOfKind(s_.editorKind);
        (word <= 36 ? c.style1 : c.style2) = static_cast<uint8_t>((word - 34) % 3);
        ApplyCurrentColourSet();
        ebox_->DrawEditorView();
        UpdateEditorMenu();
      }
      break;
    case 40:
      UndoLastChange(s_, *f);
      ebox_->DrawEditorView();
      break;
    case 44:
      RedoLastChange(s_, *f);
      ebox_->DrawEditorView();
      break;
    // The shell gets the file's name and not the text, so changes not yet saved are missing from
    // the print.
    case 43: RunShellVerb("print", f->name); break;
    default: break;
  }
}

// Sorts the word under the cursor into a class, then shows what fits it. The tests run in a fixed
// order and the first hit wins, so a command word is explained as such even if a variable or a
// file has the same name.
void TEditForm1::ShowWordHelp() {
  TCFile* f = s_.Current();
  if (!f) return;
  const std::string word = WordAtCursor(*f);
  if (word.empty()) return;
  const std::string upper = UpcaseCyrText(word);
  int cls = 0;
  if (LookupCommandWord(upper) > 0) cls = 1;
  else if (LookupSubWord(upper) > 0 || LookupNetWord(upper) > 0) cls = 2;
  else if (FunctionTable && FindFunctionName(*FunctionTable, upper) > 0) cls = 3;
  else if (GlobalVariables && FindVariable(*GlobalVariables, upper) > 0) cls = 4;
  else {
    std::string file = word;
    // A bare word gets the table extension before the disk is asked, so a table is found by its
    // name alone.
    if (ExtensionOfName(file).empty()) file = AddBsfExtension(file);
    if (IsFilePresent(file)) {
      const int32_t k = FileKindOfExtension(ExtensionOfName(file));
      cls = k == 1 ? 5 : (k == 3 || k == 6) ? 6 : 7;
    }
  }
  // Outside program and menu texts the class plays no part: the word is simply sought in the
  // commands' help.
  if (EditorKind != 6 && EditorKind != 7) {
    ShowHelpTopic(LanguageFiles.commandsHelp, word);
    return;
  }
  switch (cls) {
    // The "&" in front makes OpenHelpText look for the line the word heads before it searches the
    // whole text.
    case 1: ShowHelpTopic(LanguageFiles.commandsHelp, "&" + word); break;
    case 2: ShowHelpTopic(LanguageFiles.commandList, "&" + word); break;
    case 3: ShowHelpTopic(LanguageFiles.expressHelp, word); break;
    case 4: OpenCalculatorOn(word); break;
    case 5: showInfo(Caption(35), Caption(298) + " " + Quoted(word)); break;
    case 6: {
      // The word may be written without its extension, so PRG is set before the name is shown and
      // opened. The program opens in a tab of this editor.
      const std::string prg = SetFileExtension(word, "PRG", true);
      if (AskOkCancel(Caption(298), ReadMessageText(87) + " " + Quoted(prg))) OpenEditorFile(prg, true);
      break;
    }
    case 7: showInfo(Caption(298), Caption(298) + " " + Quoted(word)); break;
    default: ReportErrorText(Caption(26) + " " + Quoted(word)); break;
  }
}

// Types one character in the same sequence as a key press: caret off, text changed, window brought
// up to date, caret back.
void TEditForm1::TypeKey(char ch) {
  TCFile* f = s_.Current();
  if (!f) return;
  const bool t = ebox_->HideCaret();
  TypeCharacter(s_, *f, ch);
  AfterStep();
  ebox_->ShowCaret(t);
}

bool TEditForm1::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ebox_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // A plain Tab inserts into the text and is taken here, before the general key handling. In a
    // help text it is still consumed, so it does nothing.
    if (k->key() == Qt::Key_Tab && k->modifiers() == Qt::NoModifier) {
      if (TCFile* f = s_.Current(); f && !helpMode_) {
        const bool t = ebox_->HideCaret();
        InsertTab(s_, *f, false);
        AfterStep();
        ebox_->ShowCaret(t);
      }
      return true;
    }
    // The key is handled by the form directly. Returning true then stops the event, which
    // otherwise would go on to the drawing surface and could come up to this form a second time.
    keyPressEvent(k);
    return true;
  }
  return QMainWindow::eventFilter(watched, e);
}

void TEditForm1::keyPressEvent(QKeyEvent* e) {
  TCFile* f = s_.Current();
  if (!f || (helpMode_ && ChangesEditedText(e))) return;
  const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // A modifier counts just when it is held alone; Ctrl and Shift together give 0, so the cursor
  // then moves as with no modifier.
  const int shift = m == Qt::ShiftModifier ? kShiftKey : m == Qt::ControlModifier ? kCtrlKey : m == Qt::AltModifier ? 2 : 0;
  const bool ctrl = m == Qt::ControlModifier, alt = m == Qt::AltModifier, none = m == Qt::NoModifier;
  const bool t = ebox_->HideCaret();
  bool handled = true;
  switch (e->key()) {
    case Qt::Key_Backspace:
      // Alt+Backspace undoes and Alt+Shift+Backspace redoes. Other combinations delete to the
      // left, with the undo copy taken before the text changes.
      if (alt) {
        ExecEditorWord(40);
      } else if (m == (Qt::AltModifier | Qt::ShiftModifier)) {
        ExecEditorWord(44);
      } else {
        TakeUndoCopy(*f, "backspace");
        DeleteCharacter(s_, *f, true);
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter: TypeCharacter(s_, *f, '\r'); break;
    case Qt::Key_Escape: close(); return;
    case Qt::Key_PageUp: MoveCursorByKey(s_, *f, ebox_->Selection(), EditorKey::PageUp, shift); break;
    case Qt::Key_PageDown: MoveCursorByKey(s_, *f, ebox_->Selection(), EditorKey::PageDown, shift); break;
    case Qt::Key_End: MoveCursorByKey(s_, *f, ebox_->Selection(), EditorKey::End, shift); break;
    case Qt::Key_Home: MoveCursorByKey(s_, *f, ebox_->Selection(), EditorKey::Home, shift); break;
    case Qt::Key_Left: MoveCursorByKey(s_, *f, ebox_->Selection(), EditorKey::Left, shift); break;
    case Qt::Key_Up: MoveCursorByKey(s_, *f, ebox_->Selection(), EditorKey::Up, shift); break;
    case Qt::Key_Right: MoveCursorByKey(s_, *f, ebox_->Selection(), EditorKey::Right, shift); break;
    case Qt::Key_Down: MoveCursorByKey(s_, *f, ebox_->Selection(), EditorKey::Down, shift); break;
    case Qt::Key_Insert:
      // Ctrl+Insert copies the block and leaves the text alone, so it needs no undo copy;
      // Shift+Insert pastes and takes one first.
      if (ctrl) {
        if (HasBlock(*f)) QGuiApplication::clipboard()->setText(Q(CopyBlockText(*f)));
      } else if (shift == kShiftKey) {
        TakeUndoCopy(*f, "clipboard");
        PasteText(s_, *f, platform::FromQString(QGuiApplication::clipboard()->text()));
      }
      break;
    case Qt::Key_Delete:
      TakeUndoCopy(*f, "delete");
      DeleteCharacter(s_, *f, false);
      break;
    case Qt::Key_A:
      if (ctrl) SelectWholeText(*f);
      else handled = false;
      break;
    case Qt::Key_M:
      if (ctrl) f->highlighting = !f->highlighting;
      else handled = false;
      break;
    case Qt::Key_U:
      if (ctrl) DeleteRestOfLine(s_, *f);
      else handled = false;
      break;
    case Qt::Key_Y:
      if (ctrl) DeleteLine(s_, *f);
      else handled = false;
      break;
    case Qt::Key_F1:
      if (none) ShowWordHelp();
      break;
    case Qt::Key_F3:
      if (alt && s_.Count() > 0) {
        // Goes round the files: with three open, file 2 leads to 2 % 3 + 1 = 3, and file 3 to 3 %
        // 3 + 1 = 1.
        s_.current = s_.current % s_.Count() + 1;
        selectingTab_ = true;
        tc_->setCurrentIndex(s_.current - 1);
        selectingTab_ = false;
        SelectEditorTab(true);
      } else {
        handled = false;
      }
      break;
    case Qt::Key_F4:
      if (ctrl) CloseEditorFile();
      else handled = false;
      break;
    case Qt::Key_F5: ClearEditorBlock(*f); break;
    case Qt::Key_F7: SetEditorBlockStart(*f, f->cursorLine, f->cursorColumn); break;
    case Qt::Key_F8: SetEditorBlockEnd(*f, f->cursorLine, f->cursorColumn); break;
    case Qt::Key_F10:
      if (none) {
        const std::string word = UpcaseCyrText(WordAtCursor(*f));
        // The calculator starts on the word under the cursor if it names a global variable; any
        // other word opens it empty.
        const bool variable = GlobalVariables && !word.empty() && FindVariable(*GlobalVariables, word) > 0;
        OpenCalculatorOn(variable ? word : std::string());
      }
      break;
    default: handled = false; break;
  }
  if (!handled) {
    // Typed characters: Ctrl+N, Ctrl+O and Ctrl+R give their control bytes.
    int byte = -1;
    if (ctrl && e->key() == Qt::Key_N) byte = 14;
    else if (ctrl && e->key() == Qt::Key_O) byte = 15;
    else if (ctrl && e->key() == Qt::Key_R) byte = 18;
    else if (!e->text().isEmpty() && !ctrl && !alt) {
      // The character is converted to the program's own text encoding. One that does not come out
      // as a single byte is not typed, since the buffer is edited byte by byte.
      const std::string b = platform::FromQString(e->text().left(1));
      if (b.size() == 1) byte = static_cast<unsigned char>(b[0]);
    }
    // Accepted are the three control bytes, 32 to 126, and 192 upward. The bytes 127 to 191 and
    // the -1 for no character go on unhandled.
    if (byte == 14 || byte == 15 || byte == 18 || (byte >= 32 && byte <= 126) || byte >= 192) {
      TypeCharacter(s_, *f, static_cast<char>(byte));
      handled = true;
    }
  }
  if (closing_) return;
  AfterStep();
  ebox_->ShowCaret(t);
  // Keys nobody took are offered to the main window last, after the caret is back.
  if (!handled) QMainWindow::keyPressEvent(e);
}

void TEditForm1::closeEvent(QCloseEvent* e) {
  if (helpMode_) {
    // A help text is no file of the editor's: its state and last files stay as they were.
    closing_ = true;
    FreeMenuCommands(commands_);
    e->accept();
    Q_EMIT editorClosed();
    return;
  }
  // A refused close also withdraws the wish to run; otherwise a later ordinary close would start
  // the program.
  if (!asked_ && !AskSaveAllEditorFiles()) {
    runRequested_ = false;
    e->ignore();
    return;
  }
  closing_ = true;
  FreeMenuCommands(commands_);
  // The normal geometry is the one the window has when neither maximised nor minimised, so a
  // maximised window does not store the screen's size. QRect's right and bottom are the last pixel
  // inside, hence the plus one that OpenEditor counts on.
  const QRect g = normalGeometry();
  s_.windowState = isMinimized() ? 1 : isMaximized() ? 3 : 2;
  s_.left = g.left(), s_.top = g.top(), s_.right = g.right() + 1, s_.bottom = g.bottom() + 1;
  if (TCFile* f = s_.Current()) LastCurrentEditorFile = f->name;
  // The state is stored under the editor's kind, so the program, menu and text editors each return
  // with their own files and window.
  if (HardStack* state = EditorStateStack(s_.editorKind)) WriteEditorState(s_, *state);
  if (TCFile* f = s_.Current()) {
    if (s_.editorKind == 6) LastProgramFile = f->name;
    else if (s_.editorKind == 7) LastMenuFile = f->name;
    else LastTextFile = f->name;
  }
  e->accept();
  // This signal ends the event loop that RunTextEditor or ShowHelpText waits in, so it comes after
  // everything has been stored.
  Q_EMIT editorClosed();
}

// ---- Entry points ---------------------------------------------------------------------

bool RunTextEditor(const std::string& fileName, int32_t kind) {
  // Returns true when the editor was closed by its run command. The inner block destroys the form
  // before EditorKind goes back to -1, the mark that no editor is open.
  bool run = false;
  {
    TEditForm1 form;
    form.setWindowModality(Qt::ApplicationModal);
    form.OpenEditor(fileName, kind);
    // A main window has no exec of its own, so a local event loop makes this call wait until the
    // form has closed.
    QEventLoop loop;
    QObject::connect(&form, &TEditForm1::editorClosed, &loop, &QEventLoop::quit);
    form.show();
    loop.exec();
    run = form.RunRequested();
  }
  EditorKind = -1;
  return run;
}

// Returns true when the tag is one of the editor's, whatever came of the editing, and false so
// that the caller can try the tag elsewhere. The table's name is kept in either case, for the
// calculator.
bool RunEditorMenuCommand(int32_t tag, const std::string& currentTable,
                          const std::function<void(const std::string&)>& runCommandLine) {
  EditorTableName = currentTable;
  switch (tag) {
    case 211: RunTextEditor(currentTable.empty() ? "" : MakeFmtName(currentTable), 2); return true;
    case 700:
      // After each run the editor opens again on the last program, until it is closed without a
      // request to run. LastProgramFile is read anew each time, because closing stores the file
      // that was current.
      while (RunTextEditor(LastProgramFile, 6)) {
        if (runCommandLine) runCommandLine(TrimBlanks(LastProgramFile + " " + ProgramParameters));
      }
      return true;
    case 702: RunTextEditor(LastMenuFile, 7); return true;
    case 703: RunTextEditor(LastTextFile, 3); return true;
    default: return false;
  }
}

void OpenFileTool(int32_t kind, const std::string& fileText, const std::string& extra) {
  std::string head, tail;
  const std::string t = TrimBlanks(fileText);
  // The text is a file name, then an optional rest after the first blank: "menu.mnu My title"
  // gives the head MENU.MNU and the tail "My title" in its own letters. Without a blank the whole
  // text is the name.
  const size_t blank = t.find(' ');
  head = UpcaseCyrText(TrimBlanks(t.substr(0, blank)));
  tail = blank == std::string::npos ? std::string() : t.substr(blank + 1);
  // The kind is tested before the file, so an unknown kind gives error 70 even when the file is
  // missing as well.
  if (kind != 1 && kind != 3 && kind != 31 && kind != 32) {
    SetRunErrorNumber(70);
    return;
  }
  if (!IsFilePresent(head)) {
    ReportErrorWithText(1, head);
    return;
  }
  switch (kind) {
    case 1: RunTextEditor(head, 3); break;
    case 3: RunTextEditor(head, 6); break;
    case 31: ProgramTextToHtml(head, extra); break;
    case 32: WriteMenuFileHtml(head, tail, "RESULT_FILE.HTM"); break;
    default: break;
  }
}

void ShowHelpText(const std::string& file, const std::string& topic) {
  // Help may be asked for from inside the editor (F1 on a word) or a dialog: the kind of
  // the editor that is open comes back when the help text closes.
  const int32_t kind = EditorKind;
  {
    TEditForm1 form;
    form.setWindowModality(Qt::ApplicationModal);
    form.OpenHelpText(file, topic);
    QEventLoop loop;
    QObject::connect(&form, &TEditForm1::editorClosed, &loop, &QEventLoop::quit);
    form.show();
    loop.exec();
  }
  EditorKind = kind;
}

void InstallEditorHooks() {
  // The engine reaches the editor through these hooks without depending on its windows, so they
  // must be installed before a program asks for a file tool or a help text.
  Hooks().OpenFileToolHook = OpenFileTool;
  Hooks().ShowHelpText = ShowHelpText;
}

}  // namespace qdw
