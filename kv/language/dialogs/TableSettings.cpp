/*
 * Fills a table's settings record from the keyword options of a dialog description. The option
 * text is trimmed, freed of its parentheses and upper-cased, then cut at commas into items and at
 * the colon into key and value, and a table of keys points the value at its field. Fields the text
 * does not name keep what they had, so a caller who wants the defaults resets the record first.
 */
#include "kv/language/dialogs/TableSettings.h"

#include <charconv>

#include "kv/foundation/Errors.h"
#include "kv/foundation/TextRoutines.h"

namespace kv {

namespace {

constexpr int32_t kErrInvalidSetting = 62;

// True only when the whole trimmed text is one integer that fits 32 bits. The plus is stepped over
// by hand because from_chars does not take one: "+12" gives 12, while "12x" stops at the x and
// fails.
bool ReadInteger(std::string_view text, int32_t& value) {
  const std::string t = TrimText(text);
  const char* first = t.data();
  const char* last = t.data() + t.size();
  if (first != last && *first == '+') ++first;
  const auto r = std::from_chars(first, last, value);
  return first != last && r.ec == std::errc() && r.ptr == last;
}

}  // namespace

void InitTableSettings(TableSettings& settings) { settings = TableSettings{}; }

void ParseTableSettingValue(std::string_view text, int32_t* number, uint8_t* flag, std::string* textOut,
                            int32_t kind, bool& ok) {
  if (!ok) return;
  if (kind == 3) {
    if (textOut) *textOut = CutText(text);
    return;
  }
  int32_t v = 0;
  if (!ReadInteger(text, v)) {
    // The failed reading may have left a part behind, as 12 from "12x".
    v = 0;
    ok = false;
    SetCurrentErrorNumberText(kErrInvalidSetting, text);
  }
  // Reached after a failure too, so the field then gets 0 and loses its former value.
  if (kind == 1 && number) *number = v;
  if (kind == 2 && flag) *flag = v != 0 ? 1 : 0;
}

void ParseTableSettings(TableSettings& s, std::string_view options) {
  std::string text = TrimText(options);
  StripTextParentheses(text);
  text = TextToUpper(TrimText(text));
  // A row sets one of the three pointers, and that pointer also decides the kind of value read.
  struct Key {
    const char* word;
    int32_t* number;
    uint8_t* flag;
    std::string* text;
  };
  const Key keys[] = {
      {"C_TEXTBACK", &s.textBack, nullptr, nullptr},   {"C_CBAR", &s.columnBar, nullptr, nullptr},
      {"C_RBAR", &s.rowBar, nullptr, nullptr},         {"C_ULCOLOR", &s.statusBack, nullptr, nullptr},
      {"C_TEXTCOLOR", &s.textColor, nullptr, nullptr}, {"C_TABLEGRID", &s.gridColor, nullptr, nullptr},
      {"C_LOCKTEXT", &s.keyTextColor, nullptr, nullptr}, {"C_ACTIVEROW", &s.activeRow, nullptr, nullptr},
      {"C_LOCKRC", &s.lockedColor, nullptr, nullptr},  {"C_OUTFILE", &s.outsideColor, nullptr, nullptr},
      {"FONTSIZE", &s.fontSize, nullptr, nullptr},     {"HASVLINES", nullptr, &s.vLines, nullptr},
      {"HASHLINES", nullptr, &s.hLines, nullptr},      {"GRID3DFLAG", nullptr, &s.frames3d, nullptr},
      {"HASVBAR", nullptr, &s.rowNumbers, nullptr},    {"HASHBAR", nullptr, &s.header, nullptr},
      {"HASVSCROLL", nullptr, &s.vScroll, nullptr},    {"HASHSCROLL", nullptr, &s.hScroll, nullptr},
      {"HASSTATUS", nullptr, &s.statusLine, nullptr},  {"FR", &s.status[0], nullptr, nullptr},
      {"FC", &s.status[1], nullptr, nullptr},          {"CR", &s.status[2], nullptr, nullptr},
      {"CC", &s.status[3], nullptr, nullptr},          {"RB", &s.status[4], nullptr, nullptr},
      {"RE", &s.status[5], nullptr, nullptr},          {"CB", &s.status[6], nullptr, nullptr},
      {"CE", &s.status[7], nullptr, nullptr},          {"LR", &s.status[8], nullptr, nullptr},
      {"LC", &s.status[9], nullptr, nullptr},          {"READONLY", nullptr, &s.readOnly, nullptr},
      {"EDITROWS", nullptr, &s.editRows, nullptr},     {"SEARCH", nullptr, nullptr, &s.search},
  };
  bool ok = true;
  // An error already pending at the call leaves the record untouched. When a key comes twice, the
  // later value stays.
  while (!CurrentError.flag && !text.empty() && ok) {
    const TextSplit item = SplitTextAtChar(text, ',');
    const TextSplit kv = SplitTextAtChar(item.head, ':');
    for (const Key& k : keys) {
      if (kv.head != k.word) continue;
      const int32_t kind = k.number ? 1 : k.flag ? 2 : 3;
      ParseTableSettingValue(kv.tail, k.number, k.flag, k.text, kind, ok);
      break;
    }
    text = item.tail;
  }
}

}  // namespace kv
