/*
 * Turns the text of a menu file into a tree of items and puts their command texts into a store,
 * where a command's 1-based number becomes the item's tag. ParseMenuLine splits a line into
 * caption, level, command and shortcut, and MakeItem makes an item of it. ReadMenuFile holds open
 * heads in slots until their items are in, while ReadPopupMenuFile hangs items straight under the
 * latest one above. CallMenuItemCommand goes from tag back to text, so a tree works only with the
 * store filled along with it.
 */
#include "kv/foundation/MenuFile.h"

#include <array>
#include <fstream>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "platform/Paths.h"
#include "platform/TabBlanks.h"

namespace kv {

namespace {

constexpr int32_t kErrBrackets = 23;
constexpr int32_t kErrUnknownWord = 38;
constexpr int32_t kErrMenuStructure = 39;
constexpr int32_t kErrFileNotFound = 40;

// "МЕНЮ" in cp1251: popup lines may begin with it.
constexpr std::string_view kPopupWord = "\xCC\xC5\xCD\xDE";

struct MenuLine {
  std::string label;
  std::string text;  // the line as read, for error reports
  std::string caption;
  int32_t level = 0;
  int32_t tag = 0;
  bool note = false;
  int32_t keyCode = 0;
  uint8_t modifiers = 0;
  std::string command;
};

// Parses one line; false for a comment or an ignored line. A fault sets `failed` with
// its error on the error stack.
bool ParseMenuLine(std::string raw, int32_t lineNumber, bool mainMenu, MenuCommandStore& store, MenuLine& out,
                   bool& failed, bool& storeCleared) {
  std::string line = TrimText(CutText(platform::TabsAsBlanks(raw, "'")));
  size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits > 0) {
    // A leading number is the line's own label and is reported in quotes; an unnumbered third line
    // is reported as 3.
    out.label = "\"" + line.substr(0, digits) + "\"";
    line = TrimText(line.substr(digits));
  } else {
    out.label = std::to_string(lineNumber);
  }
  out.text = line;
  if (line.empty() || line[0] == ':') return false;
  std::string item = line;
  // A main menu line loses its first word whatever it is, a popup line only when it begins with
  // the popup word, in capitals or not.
  if (mainMenu || TextToUpper(line).rfind(kPopupWord, 0) == 0) item = SplitTextFirstWord(line).tail;
  item = TrimText(item);
  if (item == "-") return false;

  const ParenGroup g = ParseParenGroup(item);
  if (g.error) {
    PushErrorNumberText(kErrBrackets, line);
    failed = true;
    return false;
  }
  // Without a complete group the whole text is the tail.
  const bool grouped = g.rest != item || !g.head.empty() || !g.inside.empty();
  std::string caption = grouped ? g.head : std::string();
  const std::string levels = grouped ? g.inside : std::string();
  const std::string tail = grouped ? g.rest : item;

  if (!caption.empty() && caption[0] == '-') caption = "-";
  for (char& c : caption)
    if (static_cast<uint8_t>(c) == 183) c = ' ';
  out.caption = caption;
  // A note returns before the levels and the command are handled, so its level and tag stay 0 and
  // its tail never enters the store.
  if (!caption.empty() && caption[0] == '@') {
    out.note = true;
    out.command = tail;
    return true;
  }

  ValueList list;
  ParseValueList(levels, list, MakeSeparatorSet(","));
  // The list parser reports through CurrentError. Clearing the store makes the tags given to
  // earlier lines worthless, which `storeCleared` tells the caller.
  if (CurrentError.flag) {
    FlushCurrentError();
    if (store) ClearHardStack(*store);
    storeCleared = true;
    failed = true;
    return false;
  }
  // The level is the length of the list without its closing zeros: (2,1,0,0) has count 4 and gives
  // level 2, while (2,0,1) keeps its inner zero and gives 3.
  int32_t n = list.count;
  while (n > 0 && list.values[static_cast<size_t>(n - 1)].kind == kValueNumber &&
         list.values[static_cast<size_t>(n - 1)].number == 0)
    --n;
  out.level = n;

  const TextSplit parts = SplitTextAtChar(tail, ';');
  out.command = TrimText(parts.head);
  out.tag = StoreMenuCommand(out.command, store);
  // After the semicolon, "83 CTRL,SHIFT" gives keyCode 83 and modifiers 1 | 4 = 5. A key that is
  // not a number gives 0, and MakeItem then drops the modifiers too.
  if (tail.find(';') != std::string::npos) {
    const TextSplit key = SplitTextFirstWord(TrimText(parts.tail));
    double code = 0.0;
    out.keyCode = TryTextToReal(TrimText(key.head), code) ? RoundClampInt32(code) : 0;
    std::string words = TrimText(key.tail);
    if (!words.empty() && words[0] == ',') words.erase(0, 1);
    while (!TrimText(words).empty()) {
      const TextSplit w = SplitTextAtChar(words, ',');
      const std::string word = TextToUpper(TrimText(w.head));
      words = w.tail;
      if (word.empty()) continue;
      if (word == "CTRL") out.modifiers |= kMenuCtrl;
      else if (word == "ALT") out.modifiers |= kMenuAlt;
      else if (word == "SHIFT") out.modifiers |= kMenuShift;
      else {
        PushErrorNumberText(kErrUnknownWord, word);
        failed = true;
        return false;
      }
    }
  }
  return true;
}

// The name is the letter and the tag, as M7 for tag 7; an item without a tag uses up the next
// `counter` value.
std::unique_ptr<MenuItemDef> MakeItem(const MenuLine& l, char letter, int32_t& counter) {
  auto item = std::make_unique<MenuItemDef>();
  item->caption = l.caption;
  item->hint = l.note ? l.command : (l.tag ? l.command : std::string());
  item->tag = l.note ? 0 : l.tag;
  if (l.keyCode != 0) {
    item->keyCode = l.keyCode;
    item->modifiers = l.modifiers;
  }
  item->name = item->tag ? std::string(1, letter) + std::to_string(item->tag)
                         : std::string(1, letter) + std::to_string(counter++);
  return item;
}

// Reads the lines of a menu file; false (with the error pushed) when it cannot be read.
bool ReadLines(std::string_view fileName, std::vector<std::string>& lines) {
  if (!platform::FileExists(fileName)) {
    PushErrorNumberText(kErrFileNotFound, platform::OnDiskName(fileName));
    return false;
  }
  std::ifstream in(platform::ResolvePath(fileName), std::ios::binary);
  if (!in) {
    PushErrorText(ConfigurationSays("error 2 open ", "грешка 2 при отваряне ") + std::string(fileName));
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return true;
}

}  // namespace

int32_t StoreMenuCommand(std::string_view text, MenuCommandStore& store) {
  const std::string t = TrimText(text);
  if (t.empty()) return 0;
  if (!store) NewHardStack(store, kMenuCommandCapacity, 256);
  // A full store gives 0, so that no item gets a number belonging to some other text.
  if (store->count >= store->capacity) {
    PushHardStackText(*store, t);  // posts the overflow
    return 0;
  }
  PushHardStackText(*store, t);
  return store->count;
}

void CallMenuItemCommand(const MenuCommandStore& store, int32_t tag,
                         const std::function<void(const std::string&)>& routine) {
  if (!store || tag < 1 || tag > store->count) return;
  // Tag 1 is at index 0. The text is held in its own string, so the routine may change the store
  // while it runs.
  const std::string command = HardStackText(*store, tag - 1);
  if (!command.empty() && routine) routine(command);
}

void ClearMainMenu(MenuTree& menu) { menu.items.clear(); }

void ReadMenuFile(MenuTree& menu, MenuCommandStore& store, std::string_view fileName) {
  std::vector<std::string> lines;
  // Tested before the tree is emptied: a missing file leaves the current menu standing, one that
  // exists but cannot be opened does not.
  if (!platform::FileExists(fileName)) {
    PushErrorNumberText(kErrFileNotFound, platform::OnDiskName(fileName));
    return;
  }
  ClearMainMenu(menu);
  if (!ReadLines(fileName, lines)) return;

  // slots[L]: the head opened at level L that is not attached yet; the bar is level 0.
  std::array<std::unique_ptr<MenuItemDef>, kMenuLevels> slots;
  int32_t depth = 0;
  int32_t counter = 0;
  bool failed = false;
  bool storeCleared = false;
  std::string lastLabel;
  auto badNesting = [&](const MenuLine& l) {
    PushErrorNumberText(kErrMenuStructure, "/" + l.text);
    failed = true;
  };
  // Attaches the head at level d to its parent (the bar for level 1).
  auto attach = [&](int32_t d, const MenuLine& l) {
    if (d < 1 || d >= kMenuLevels || !slots[static_cast<size_t>(d)]) return badNesting(l);
    auto head = std::move(slots[static_cast<size_t>(d)]);
    if (d == 1) {
      menu.items.push_back(std::move(head));
      return;
    }
    MenuItemDef* parent = slots[static_cast<size_t>(d - 1)].get();
    if (!parent || parent->tag != 0) return badNesting(l);
    parent->items.push_back(std::move(head));
  };
  // Closes the open heads at `level` and deeper.
  auto closeFrom = [&](int32_t level, const MenuLine& l) {
    // Goes from the deepest head up, since attach looks for the parent in slot d - 1 and would
    // find it empty had the parent been moved first.
    while (depth >= level && depth >= 1 && !failed) {
      if (slots[static_cast<size_t>(depth)]) attach(depth, l);
      --depth;
    }
  };

  for (size_t i = 0; i < lines.size() && !failed; ++i) {
    MenuLine l;
    if (!ParseMenuLine(lines[i], static_cast<int32_t>(i + 1), true, store, l, failed, storeCleared)) {
      lastLabel = l.label;
      continue;
    }
    lastLabel = l.label;
    if (l.note) continue;
    if (l.tag != 0 || l.caption == "-") {
      // A menu file comes from outside: a level beyond the menu's is its fault, not ours.
      if (l.level < 1 || l.level > kMenuLevels) {
        badNesting(l);
        break;
      }
      closeFrom(l.level, l);
      if (failed) break;
      auto item = MakeItem(l, 'M', counter);
      if (l.level == 1) {
        menu.items.push_back(std::move(item));
        continue;
      }
      // An item of level L belongs to the head in slots[L - 1], so items may reach level 11 while
      // heads stop at 10.
      MenuItemDef* head = l.level - 1 < kMenuLevels ? slots[static_cast<size_t>(l.level - 1)].get() : nullptr;
      if (!head || head->tag != 0) {
        badNesting(l);
        break;
      }
      head->items.push_back(std::move(item));
    } else if (!l.caption.empty()) {
      if (l.level < 0 || l.level >= kMenuLevels) {
        badNesting(l);
        break;
      }
      // A level 0 head stands for the bar itself: it closes the open heads but stays in slots[0],
      // which is neither attached nor checked at the end.
      closeFrom(std::max(l.level, 1), l);
      if (failed) break;
      slots[static_cast<size_t>(l.level)] = MakeItem(l, 'M', counter);
      depth = l.level;
    } else {
      // A closing line at the items' level puts their head in place.
      if (l.level >= 2 && l.level <= kMenuLevels) {
        // Only this one head is moved: a line at level 2 attaches slots[1] and sets depth to 0, so
        // deeper heads must be closed before it.
        attach(l.level - 1, l);
        depth = l.level - 2;
      }
    }
  }
  // A head still in its slot would be missing from the menu, so the whole file is refused, with
  // one message.
  if (!failed) {
    bool reported = false;
    for (int32_t d = 1; d < kMenuLevels; ++d) {
      if (!slots[static_cast<size_t>(d)]) continue;
      if (!reported) PushErrorText(ConfigurationSays("bad main menu", "грешно главно меню"));
      reported = true;
      failed = true;
      slots[static_cast<size_t>(d)].reset();
    }
  }
  // CurrentError is looked at too, as a fault may be raised without `failed`. The label is that of
  // the last line parsed.
  if (failed || CurrentError.flag) {
    ClearMainMenu(menu);
    PushErrorText(std::string(fileName) + "(" + lastLabel + ")");
  }
}

void ReadPopupMenuFile(std::string_view fileName, MenuTree& popup, MenuCommandStore& store, char nameLetter) {
  std::vector<std::string> lines;
  if (!ReadLines(fileName, lines)) return;
  int32_t counter = 0;
  bool failed = false;
  bool storeCleared = false;
  for (size_t i = 0; i < lines.size() && !failed; ++i) {
    MenuLine l;
    if (!ParseMenuLine(lines[i], static_cast<int32_t>(i + 1), false, store, l, failed, storeCleared)) continue;
    auto item = MakeItem(l, nameLetter, counter);
    const int32_t level = l.note ? 0 : l.level;
    std::vector<std::unique_ptr<MenuItemDef>>* target = &popup.items;
    // Steps down through the last item of each list: level 3 takes two steps and lands under the
    // last child of the root's last item. Levels 0 and 1 stay at the root.
    for (int32_t step = 1; step < level; ++step) {
      if (target->empty()) {
        PushErrorNumberText(kErrMenuStructure, "/" + l.text);
        failed = true;
        break;
      }
      target = &target->back()->items;
    }
    if (!failed) target->push_back(std::move(item));
  }
  // Items whose commands went with the cleared store would do nothing when chosen.
  if (storeCleared) popup.items.clear();
  // After a fault that left the store alone, the items read before it stay in the popup.
  if (failed || CurrentError.flag) PushErrorText(ConfigurationSays("Bad Popup Menu ", "Грешно изскачащо меню ") + std::string(fileName));
}

}  // namespace kv
