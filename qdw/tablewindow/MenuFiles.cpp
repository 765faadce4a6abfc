/*
 * Builds menus, either from text files or from the built-in row table. Each file line goes through
 * PrepareMenuLine, which strips the label and leading word, and ParseMenuItem, which splits it
 * into caption, level numbers, command and shortcut. Commands are pushed on a HardStack and a node
 * keeps the 1-based position as its tag, so nodes from a file are meaningful just with the stack
 * they were read with; GetMenuCommandText makes the way back. The three readers differ in how they
 * turn levels into a tree, and they stop at the first pending error.
 */
#include "qdw/tablewindow/MenuFiles.h"

#include <array>
#include <cmath>

#include "platform/RecordFile.h"
#include "platform/TabBlanks.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"

namespace qdw {

int32_t MainMenuMode = 0;
HardStack* MainMenuCommands = nullptr;
HardStack* UtilMenuCommands = nullptr;
HardStack* PopupMenuCommands = nullptr;
// Counts the nodes NewItem makes, to name those without a command. The main and popup readers
// restart it at 0; the util reader lets it run on.
int32_t MenuItemCounter = 0;

namespace {

constexpr size_t kMaxMenuFile = 1 << 20;  // a menu file is a few kilobytes

MenuNode* AddTo(MenuNode& parent, std::unique_ptr<MenuNode> child) { return parent.Add(std::move(child)); }

// A node with a command is named after its tag, another after the running count: with prefix 'M',
// tag 7 gives "M7", and a heading made as the fourth node gives "M4".
std::unique_ptr<MenuNode> NewItem(const MenuLine& line, char prefix) {
  auto n = std::make_unique<MenuNode>();
  n->caption = line.caption;
  n->tag = line.tag;
  n->key = line.key;
  n->shiftState = line.shiftState;
  ++MenuItemCounter;
  n->name = std::string(1, prefix) + std::to_string(line.tag != 0 ? line.tag : MenuItemCounter);
  return n;
}

// The file's lines, each cut to 255 characters; false (message 1) when it is missing.
bool ReadMenuLines(std::string_view fileName, std::vector<std::string>& lines) {
  if (!IsFilePresent(fileName)) {
    ReportErrorWithText(1, fileName);
    return false;
  }
  std::string bytes;
  // Asking for one byte above the limit lets the size test below tell a file of exactly the limit
  // from a larger one.
  const int io = platform::ReadWholeFile(fileName, bytes, kMaxMenuFile + 1);
  if (io != 0) {
    ReportErrorWithText(34, std::to_string(io) + ":" + std::string(fileName));
    return false;
  }
  if (bytes.size() > kMaxMenuFile) {
    ReportErrorWithText(71, fileName);
    return false;
  }
  platform::TabsAsBlanksInPlace(bytes.data(), bytes.size(), kQuoteMarks);
  // Accepts LF and CR LF ends and a last line without either. Blank lines are kept, because the
  // readers derive the line number in their messages from the index.
  size_t i = 0;
  while (i < bytes.size()) {
    size_t j = bytes.find('\n', i);
    if (j == std::string::npos) j = bytes.size();
    std::string l = bytes.substr(i, j - i);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(ShortText(l));
    i = j + 1;
  }
  return true;
}

// A missing second number and a zero one look alike here, as ParseMenuItem drops trailing zeros
// anyway.
int32_t SecondNumber(const MenuLine& l) { return l.numbers.size() >= 2 ? static_cast<int32_t>(std::lround(l.numbers[1])) : 0; }
int32_t FirstNumber(const MenuLine& l) { return l.numbers.empty() ? 0 : static_cast<int32_t>(std::lround(l.numbers[0])); }

void ReportBadLine(std::string_view fileName, const MenuLine& l) {
  ReportErrorText(ShortText(std::string(fileName) + "(" + l.label + ")"));
}

}  // namespace

// The parent owns the child. The returned pointer stays good when more children are added, since
// the vector moves the owning pointers and not the nodes.
MenuNode* MenuNode::Add(std::unique_ptr<MenuNode> child) {
  children.push_back(std::move(child));
  return children.back().get();
}

// Returns false for lines that make no menu entry: blank ones, those starting with ":", and a lone
// "-". With the first word dropped, "120 MENU File(1)" gives label "120" in quotes and text
// "File(1)". The line is reset first, so no tag, key or number carries over from the one before.
bool PrepareMenuLine(std::string_view raw, int lineNumber, bool alwaysDropFirstWord, MenuLine& line) {
  line = MenuLine{};
  std::string t = TrimBlanks(raw.substr(0, std::min<size_t>(raw.size(), 255)));
  size_t d = 0;
  while (d < t.size() && t[d] >= '0' && t[d] <= '9') ++d;
  if (d > 0) {
    line.label = "\"" + t.substr(0, d) + "\"";
    line.labelled = true;
    t = TrimBlanks(std::string_view(t).substr(d));
  } else {
    line.label = std::to_string(lineNumber);
  }
  if (t.empty() || t[0] == ':') return false;
  // Compares the upper-cased text as Windows-1251 bytes. It is a prefix test, so a longer word
  // that starts with these letters is dropped too.
  if (alwaysDropFirstWord || UpcaseCyrText(t).rfind("\xCC\xC5\xCD\xDE", 0) == 0) {  // "МЕНЮ"
    std::string word, rest;
    SplitFirstWord(t, word, rest);
    t = rest;
  }
  if (t == "-" || t.empty()) return false;
  line.text = t;
  return true;
}

// Splits "caption(numbers)command;key,modifiers". "Open(1,2)FIND X;70,CTRL" gives caption "Open",
// level 2, command "FIND X", key 70 and shift state 4. The command stack is created at the first
// command, so a file without commands can leave it null.
void ParseMenuItem(MenuLine& line, HardStack*& commands) {
  std::string before, inside, after;
  SplitAtParentheses(line.text, before, inside, after);
  // A run error from the split ends the parse here, before anything reaches the command stack.
  if (IsRunErrorSet()) {
    ReportRunError();
    return;
  }
  // Without parentheses the whole text is a command, with no caption and level 0.
  if (before.empty() && after == TrimBlanks(line.text) && inside.empty()) {
    line.caption.clear();
    line.commandPart = after;
  } else {
    line.caption = before;
    line.commandPart = after;
  }
  // Captions starting with "-" shrink to the plain "-" that the readers test for as a separator.
  // In the others byte 0xB7 stands for a blank.
  if (!line.caption.empty() && line.caption[0] == '-') line.caption = "-";
  for (char& c : line.caption)
    if (static_cast<unsigned char>(c) == 0xB7) c = ' ';
  line.annotation = !line.caption.empty() && line.caption[0] == '@';
  // Numbers, trailing zeros dropped: their count is the level.
  std::string rest = inside;
  // "2,16,0" ends as two numbers and level 2, while "2,0,3" keeps its inner zero and has level 3.
  while (!TrimBlanks(rest).empty()) {
    std::string head, tail;
    SplitAtChar(rest, ',', head, tail);
    double v = 0;
    ReadRealText(head, v);
    line.numbers.push_back(v);
    rest = tail;
  }
  while (!line.numbers.empty() && line.numbers.back() == 0) line.numbers.pop_back();
  line.level = static_cast<int32_t>(line.numbers.size());
  // Must come before the push: the text after an annotation is a hint, and would otherwise take a
  // place on the command stack and a tag.
  if (line.annotation) return;
  std::string command, shortcut;
  SplitAtChar(line.commandPart, ';', command, shortcut);
  if (!command.empty()) {
    if (!commands) commands = NewHardStack(kMenuCommandCount, 256);
    HardStackPushText(*commands, command);
    // The count after the push is the tag, so the text lies at tag - 1 and 0 is free to mean "no
    // command".
    line.tag = commands->count;
  }
  if (!shortcut.empty()) {
    std::string code, mods;
    SplitFirstWord(shortcut, code, mods);
    const size_t comma = code.find(',');
    if (comma != std::string::npos) {  // "65,CTRL" without a blank
      mods = code.substr(comma) + (mods.empty() ? "" : "," + mods);
      code = code.substr(0, comma);
    }
    int32_t key = 0;
    ReadIntegerText(code, key);
    mods = TrimBlanks(mods);
    if (!mods.empty() && mods[0] == ',') mods = TrimBlanks(std::string_view(mods).substr(1));
    int32_t shift = 0;
    while (!mods.empty()) {
      std::string w, tail;
      SplitAtChar(mods, ',', w, tail);
      w = UpcaseCyrText(w);
      // The same bits as in ShortcutText: 4 Ctrl, 2 Alt, 1 Shift. "CTRL,SHIFT" gives 5.
      if (w == "CTRL") shift |= 4;
      else if (w == "ALT") shift |= 2;
      else if (w == "SHIFT") shift |= 1;
      else if (!w.empty()) ReportErrorWithText(58, w);
      mods = tail;
    }
    // Modifiers without a usable key code are dropped, leaving key and shift state at their
    // defaults.
    if (key > 0) {
      line.key = key;
      line.shiftState = shift;
    }
  }
}

// slot[k] holds the open heading of level k and d the deepest level in use. A caption without a
// command opens a heading, and an item of level n goes under slot[n - 1]. A line with neither
// caption nor command closes: level 3 hangs slot 2 under slot 1, level 2 moves slot 1 to the bar.
void ReadMainMenuFile(std::string_view fileName, std::vector<std::unique_ptr<MenuNode>>& bar, HardStack*& commands) {
  std::vector<std::string> lines;
  // Returning before the clear keeps the old bar when the file cannot be read.
  if (!ReadMenuLines(fileName, lines)) return;
  bar.clear();
  if (fileName.empty()) return;
  MenuItemCounter = 0;
  std::array<std::unique_ptr<MenuNode>, 12> slot;  // S[0] stays empty
  int d = 0;
  MenuLine l;
  const auto treeError = [&] { ReportErrorWithText(65, "/" + l.text); };
  // A parent below level 1 that carries a command is refused, since an item that runs something
  // cannot also hold a submenu.
  const auto attach = [&](int child, int parent) {  // S[child] under S[parent]
    if (parent < 1 || !slot[static_cast<size_t>(parent)] || !slot[static_cast<size_t>(child)] ||
        (parent > 1 && slot[static_cast<size_t>(parent)]->tag != 0)) {
      treeError();
      return;
    }
    // The move leaves slot[child] empty, which the check after the loop relies on to find headings
    // that were never closed.
    slot[static_cast<size_t>(parent)]->Add(std::move(slot[static_cast<size_t>(child)]));
  };
  const auto toBar = [&](int s) {
    if (slot[static_cast<size_t>(s)]) bar.push_back(std::move(slot[static_cast<size_t>(s)]));
  };
  for (size_t i = 0; i < lines.size() && !IsErrorPending(); ++i) {
    if (!PrepareMenuLine(lines[i], static_cast<int>(i) + 1, true, l)) continue;
    ParseMenuItem(l, commands);
    if (IsErrorPending()) break;
    // The cap of 10 keeps the slot index inside the array of 12, however many numbers a line has.
    const int n = std::min<int>(l.level, 10);
    if (l.annotation) continue;
    if (l.tag > 0 || l.caption == "-") {
      while (d > n && !IsErrorPending()) {
        attach(d - 1, d - 2);
        --d;
      }
      if (IsErrorPending()) break;
      if (n < 1 || !slot[static_cast<size_t>(n - 1)] || slot[static_cast<size_t>(n - 1)]->tag != 0) {
        treeError();
        break;
      }
      slot[static_cast<size_t>(n - 1)]->Add(NewItem(l, 'M'));
      // A labelled item with second number 16 ends its heading at once. The slot is then empty, so
      // another item of that level needs a new heading first.
      if (l.labelled && SecondNumber(l) == 16) toBar(n - 1);
    } else if (!l.caption.empty()) {
      if (n < 1) {
        treeError();
        break;
      }
      slot[static_cast<size_t>(n)] = NewItem(l, 'M');
      d = n;
    } else if (n > 2) {
      attach(n - 1, n - 2);
      d = n - 1;
    } else if (n == 2) {
      toBar(1);
      d = 0;
    } else if (n == 1 && l.labelled) {
      toBar(1);
      d = 0;
    } else {
      d = n;
    }
  }
  if (!IsErrorPending()) {
    bool bad = false;
    // A heading still in a slot was never attached or moved to the bar, which makes the whole file
    // bad.
    for (auto& s : slot) {
      if (s) {
        bad = true;
        s.reset();
      }
    }
    if (bad) ReportErrorText(LanguageSays("bad main menu", "грешно главно меню"));
  }
  if (IsErrorPending()) {
    // No half-built bar is handed back. The line named in the message is the last one prepared.
    bar.clear();
    ReportBadLine(fileName, l);
  }
}

namespace {

// Takes its left edge from the button before it, so buttons must be placed in index order. If
// ScaleByScreen returned its argument unchanged, widths 40 and 30 would give 4 to 48 and 50 to 84.
void PlaceUserButton(UMenuSet& set, size_t i, int32_t width, int32_t height) {
  UMenuItem& b = *set.items[i];
  b.left = i == 0 ? ScaleByScreen(4) : set.items[i - 1]->right + ScaleByScreen(2);
  b.top = ScaleByScreen(4);
  b.right = b.left + width + ScaleByScreen(4);
  b.bottom = b.top + height + ScaleByScreen(4);
}

}  // namespace

// Beyond kMaxUserButtons the call does nothing. Without a measure function the button gets zero
// text size, and PlaceUserButtons can lay it out later.
void AddUserButton(UMenuSet& set, std::string_view caption, std::string_view command, TextMeasure measure,
                   std::string_view hint) {
  if (set.items.size() >= static_cast<size_t>(kMaxUserButtons)) return;
  auto b = std::make_unique<UMenuItem>();
  b->caption = ShortText(caption);
  b->command = ShortText(command);
  b->hint = ShortText(hint);
  int32_t w = 0, h = 0;
  if (measure) measure(b->caption, w, h);
  // Pushed before placing, because PlaceUserButton finds the button and its neighbour through the
  // set.
  set.items.push_back(std::move(b));
  PlaceUserButton(set, set.items.size() - 1, w, h);
}

// Lays out the whole row again from index 0, since a changed width shifts the buttons after it.
// Here measure must be callable.
void PlaceUserButtons(UMenuSet& set, const std::function<void(const std::string&, int32_t&, int32_t&)>& measure) {
  for (size_t i = 0; i < set.items.size(); ++i) {
    int32_t w = 0, h = 0;
    measure(set.items[i]->caption, w, h);
    PlaceUserButton(set, i, w, h);
  }
}

// The first number of a line names the button, counted from 1. An item of level 2 goes straight
// into that button's drop-down. A submenu waits in a slot: heading (1,2) fills slot[2], item
// (1,2,1) is added to it and sets d to 3, and a bare (1,2,3) hands slot[2] to button 1.
void ReadUtilMenuFile(std::string_view fileName, UMenuSet& set, HardStack*& commands, TextMeasure measure) {
  std::vector<std::string> lines;
  if (!ReadMenuLines(fileName, lines)) return;
  std::array<std::unique_ptr<MenuNode>, 12> slot;
  int d = 0;
  MenuLine l;
  const auto button = [&](int b) -> UMenuItem* {
    return b >= 1 && b <= static_cast<int>(set.items.size()) ? set.items[static_cast<size_t>(b - 1)].get() : nullptr;
  };
  // The drop-down is created with its first item, so a button without items keeps a null popup. An
  // item for a button that does not exist is destroyed without an error.
  const auto toButton = [&](int b, std::unique_ptr<MenuNode> item) {
    UMenuItem* u = button(b);
    if (!u || !item) return;
    if (!u->popup) u->popup = std::make_unique<MenuNode>();
    u->popup->Add(std::move(item));
  };
  for (size_t i = 0; i < lines.size() && !IsErrorPending(); ++i) {
    if (!PrepareMenuLine(lines[i], static_cast<int>(i) + 1, true, l)) continue;
    ParseMenuItem(l, commands);
    if (IsErrorPending()) break;
    const int n = std::min<int>(l.level, 10);
    const int b = FirstNumber(l);
    if (l.annotation) {
      // A one-number annotation replaces the hint of a button already made, so it has to follow
      // that button's line.
      if (SecondNumber(l) == 0 && button(b)) button(b)->hint = ShortText(l.commandPart);
    } else if (n == 1 && b != 0 && !l.caption.empty() && l.caption != "-") {
      // A one-number line with a caption is a button of the bar; its command runs when
      // it has no drop-down.
      const std::string command = l.tag > 0 ? HardStackTextAt(*commands, l.tag - 1) : std::string();
      // Until an annotation replaces it, the hint holds the command's tag as text, "0" when there
      // is none.
      AddUserButton(set, l.caption, command, measure, std::to_string(l.tag));
      d = 1;
    } else if (l.tag > 0 || l.caption == "-") {
      // An item shallower than the line before folds up finished submenus: from d = 4 to level 3,
      // slot[3] goes under slot[2].
      while (d > n && d >= 2 && slot[static_cast<size_t>(d - 1)] && slot[static_cast<size_t>(d - 2)]) {
        slot[static_cast<size_t>(d - 2)]->Add(std::move(slot[static_cast<size_t>(d - 1)]));
        --d;
      }
      if (n > 2) {
        if (slot[static_cast<size_t>(n - 1)]) slot[static_cast<size_t>(n - 1)]->Add(NewItem(l, 'M'));
      } else if (n >= 1) {
        slot[static_cast<size_t>(n - 1)] = NewItem(l, 'M');
        if (n == 2) toButton(b, std::move(slot[1]));
      }
      d = n;
    } else if (!l.caption.empty()) {
      if (n >= 1) slot[static_cast<size_t>(n)] = NewItem(l, 'M');
      d = n;
    } else {
      int m = n;
      // A bare level 4 line moves slot[3] into slot[2] and leaves d at 3, which lets a following
      // bare level 3 line deliver slot[2] to its button.
      while (m >= d && m > 3) {
        if (slot[static_cast<size_t>(m - 1)] && slot[static_cast<size_t>(m - 2)])
          slot[static_cast<size_t>(m - 2)]->Add(std::move(slot[static_cast<size_t>(m - 1)]));
        --m;
      }
      if (m == 3 && slot[2] && d == 3) {
        toButton(b, std::move(slot[2]));
        m = 1;
      }
      d = m;
    }
  }
  if (!IsErrorPending()) {
    bool bad = false;
    // Starts at 1 because a level 1 separator is parked in slot[0], where it is not an error and
    // simply goes away on return.
    for (size_t k = 1; k < slot.size(); ++k) {
      if (slot[k]) {
        bad = true;
        slot[k].reset();
      }
    }
    if (bad) ReportErrorText(LanguageSays("bad util menu", "грешно помощно меню"));
  }
  if (IsErrorPending()) {
    // The buttons go with their command list, so no item is left pointing into it.
    set.items.clear();
    set.pressed = 0;
    FreeMenuCommands(commands);
    ReportBadLine(fileName, l);
  }
}

// Adds to root without clearing it. Counts each line read, skipped ones included, so the message
// gives the position in the file.
void ReadPopupMenuSection(std::string_view fileName, MenuNode& root, HardStack*& commands, char prefix) {
  std::vector<std::string> lines;
  if (!ReadMenuLines(fileName, lines)) return;
  MenuItemCounter = 0;
  int read = 0;
  MenuLine l;
  for (size_t i = 0; i < lines.size() && !IsErrorPending(); ++i) {
    ++read;
    if (!PrepareMenuLine(lines[i], static_cast<int>(i) + 1, false, l)) continue;
    ParseMenuItem(l, commands);
    if (IsErrorPending()) break;
    MenuNode* parent = &root;
    // Follows the last child at each step: a level 3 line lands under the newest level 2 node. A
    // level deeper than the tree stops at the deepest last child.
    for (int k = 1; k < l.level && !parent->children.empty(); ++k) parent = parent->children.back().get();
    AddTo(*parent, NewItem(l, prefix));
  }
  if (IsErrorPending()) ReportErrorText(LanguageSays("Bad Popup Menu ", "Грешно изскачащо меню ") + std::to_string(read));
}

// index is a node's tag. A null list gives an empty text quietly, while an index outside 1 to
// count reports error 64.
std::string GetMenuCommandText(int32_t index, const HardStack* commands) {
  if (!commands) return {};
  if (index < 1 || index > commands->count) {
    ReportErrorWithText(64, std::to_string(index));
    return {};
  }
  return HardStackTextAt(*commands, index - 1);
}

void FreeMenuCommands(HardStack*& commands) { FreeHardStack(commands); }

// Key 114 gives "F3", and key 70 with shift state 5 gives "Ctrl+Shift+F". A key without a name
// here gives an empty text, modifiers or not.
std::string ShortcutText(int32_t key, int32_t shiftState) {
  if (key <= 0) return {};
  std::string k;
  if (key >= 112 && key <= 135) k = "F" + std::to_string(key - 111);
  else if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) k = std::string(1, static_cast<char>(key));
  else if (key == 13) k = "Return";
  else if (key == 27) k = "Esc";
  else if (key == 46) k = "Del";
  else if (key == 45) k = "Ins";
  else return {};
  std::string s;
  if (shiftState & 4) s += "Ctrl+";
  if (shiftState & 2) s += "Alt+";
  if (shiftState & 1) s += "Shift+";
  return s + k;
}

namespace {

constexpr int32_t kSep = 0, kSub = -2, kEnd = -1;
// The inverse of the function-key case in ShortcutText: F(3) is 114.
constexpr int32_t F(int n) { return 111 + n; }

std::unique_ptr<MenuNode> BuiltinNode(int32_t tag, int32_t caption, int32_t key, int32_t shift) {
  auto n = std::make_unique<MenuNode>();
  n->caption = caption == 0 ? "-" : CaptionText(caption);
  n->tag = tag;
  n->key = key;
  n->shiftState = shift;
  n->name = "M" + std::to_string(tag);
  return n;
}

}  // namespace

// Walks the rows with a stack of open nodes whose top is the parent for the next row. Row 415 thus
// lands under "M67", inside "M4150", inside the heading with caption 52. A heading row has to come
// first, as the other kinds add to the top of the stack.
std::vector<std::unique_ptr<MenuNode>> BuildBuiltinMenu() {
  // Rows: 9 a heading of the bar, 1 an item, kSep a separator, kSub a submenu (its
  // number names it) up to the matching kEnd.
  struct Row {
    int32_t kind;  // 1 item, kSep, kSub, kEnd, 9 a heading of the bar
    int32_t tag, caption, key = 0, shift = 0;
  };
  // The shift-state bits again: A is Alt, C is Ctrl, S is Shift.
  constexpr int32_t A = 2, C = 4, S = 1;
  static const std::vector<Row> rows = {
      {9, 0, 27},
      {1, 101, 28}, {1, 102, 29, F(3)}, {1, 103, 283, F(3), A}, {1, 104, 30}, {kSep, 0, 0}, {1, 106, 31},
      {1, 105, 32}, {kSep, 0, 0}, {1, 107, 33, 'P', C}, {1, 108, 237}, {kSep, 0, 0}, {1, 109, 34, 'X', A},
      {9, 0, 35},
      {1, 201, 37, F(9)}, {1, 202, 38}, {1, 203, 39, F(5)}, {1, 204, 40, F(6)}, {kSep, 0, 0}, {1, 205, 42},
      {1, 206, 43}, {1, 207, 184}, {1, 208, 185}, {kSep, 0, 0}, {1, 209, 44}, {1, 210, 45}, {1, 211, 46},
      {kSep, 0, 0}, {1, 212, 327, 'L', C},
      {9, 0, 47},
      {1, 301, 48, F(7)}, {1, 302, 49, F(8)}, {1, 303, 50, 'A', C}, {1, 304, 51, F(5), S}, {kSep, 0, 0},
      {1, 305, 313, 'B', C}, {1, 306, 314, 'D', C}, {kSep, 0, 0}, {1, 307, 315, F(7), A}, {1, 308, 316, F(8), A},
      {kSep, 0, 0}, {1, 309, 319}, {1, 310, 320},
      {9, 0, 52},
      {1, 401, 53}, {1, 402, 54}, {1, 403, 55}, {kSep, 0, 0}, {1, 404, 56, F(9), C}, {1, 405, 57, F(9), A},
      {kSep, 0, 0}, {1, 406, 58, F(2), S}, {1, 407, 59, F(3), S}, {kSep, 0, 0}, {1, 408, 60, F(6), C},
      {kSub, 4090, 61}, {1, 409, 62}, {1, 410, 63}, {kEnd, 0, 0}, {kSep, 0, 0}, {1, 411, 64, F(5), C},
      {kSub, 4120, 65}, {1, 412, 62}, {1, 413, 63}, {kEnd, 0, 0},
      {kSub, 4150, 66}, {kSub, 0, 67}, {1, 415, 62}, {1, 416, 63}, {kEnd, 0, 0}, {kSub, 0, 68}, {1, 417, 62},
      {1, 418, 63}, {kEnd, 0, 0}, {kSub, 0, 69}, {1, 419, 62}, {1, 420, 63}, {kEnd, 0, 0}, {kEnd, 0, 0},
      {kSub, 4210, 70}, {1, 421, 71}, {1, 422, 72}, {kEnd, 0, 0}, {1, 423, 73}, {kSep, 0, 0},
      {kSub, 4240, 74}, {1, 1431, 85}, {kSub, 0, 84}, {1, 1437, 86}, {1, 1438, 87}, {1, 1439, 88}, {1, 1440, 89},
      {1, 1441, 90}, {1, 1442, 92}, {1, 1443, 91}, {1, 1432, 93}, {1, 1433, 94}, {1, 1434, 95}, {1, 1435, 96},
      {1, 1436, 97}, {kEnd, 0, 0}, {kSep, 0, 0}, {1, 424, 78}, {1, 425, 77}, {1, 426, 79}, {1, 427, 80},
      {1, 428, 82}, {1, 429, 83}, {kEnd, 0, 0},
      {kSub, 4430, 98}, {1, 443, 99}, {1, 444, 100}, {1, 445, 101}, {1, 446, 102}, {kEnd, 0, 0},
      {9, 0, 126},
      {1, 700, 127, F(3), C}, {1, 702, 235}, {1, 703, 236}, {kSep, 0, 0}, {1, 704, 276}, {1, 705, 277},
      {kSep, 0, 0}, {1, 706, 325, F(2), C}, {kSep, 0, 0}, {1, 707, 319}, {1, 708, 320},
      {9, 0, 256},
      {1, 501, 257, F(4), S}, {1, 502, 260, F(4), A}, {1, 503, 272}, {1, 505, 259, F(4)},
      {9, 0, 103},
      {1, 601, 104, F(10), S}, {1, 602, 105, F(10), A}, {kSep, 0, 0}, {1, 603, 106}, {1, 605, 129},
      {kSep, 0, 0}, {1, 606, 107}, {1, 607, 253, F(1), S}, {kSep, 0, 0}, {1, 608, 292}, {1, 609, 293},
      {kSep, 0, 0}, {1, 901, 330}, {1, 902, 331},
      {9, 0, 108},
      {1, 802, 306}, {1, 801, 307}, {1, 803, 308}, {1, 804, 309}, {1, 805, 310}, {kSep, 0, 0}, {1, 806, 110},
  };
  std::vector<std::unique_ptr<MenuNode>> bar;
  std::vector<MenuNode*> open;
  for (const Row& r : rows) {
    if (r.kind == 9) {
      auto h = std::make_unique<MenuNode>();
      h->caption = CaptionText(r.caption);
      h->name = "M" + std::to_string(r.caption);
      bar.push_back(std::move(h));
      // A new heading drops whatever was open, so a submenu cannot run on into the next heading.
      open.assign(1, bar.back().get());
    } else if (r.kind == kEnd) {
      // The heading at the bottom is not popped, so the stack still has a parent for the rows that
      // follow.
      if (open.size() > 1) open.pop_back();
    } else if (r.kind == kSub) {
      auto sub = BuiltinNode(0, r.caption, 0, 0);
      sub->name = "M" + std::to_string(r.tag);
      sub->tag = r.tag;  // the enabling rules grey a whole submenu by it
      MenuNode* s = open.back()->Add(std::move(sub));
      // A submenu without a number of its own is named by its caption: {kSub, 0, 67} becomes "M67"
      // and keeps tag 0.
      s->name = "M" + std::to_string(r.tag != 0 ? r.tag : r.caption);
      open.push_back(s);
    } else {
      open.back()->Add(BuiltinNode(r.tag, r.kind == kSep ? 0 : r.caption, r.key, r.shift));
    }
  }
  return bar;
}

}  // namespace qdw
