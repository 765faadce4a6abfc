/*
 * Turns menu choices and dialog answers into lines of command text, and takes such answers apart
 * again. Command words are looked up by number, so the lines follow the loaded word tables, while
 * the numbers around them come from the cursor and block in the status object. The small parsers
 * do no reporting of their own: they return false, a clamped value or 0, and leave it to the
 * caller to react. The search settings are the one piece of shared state, kept as a fixed byte
 * layout in SavedState that loading and storing must agree on.
 */
#include "qdw/tablewindow/MenuCommandLines.h"

#include <algorithm>
#include <cctype>

#include "qdw/foundation/checks/TextChecks.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/SavedState.h"

namespace qdw {

namespace {

std::string Num(int32_t n) { return std::to_string(n); }

// The word is trimmed because the callers below add their own blanks and parentheses around it.
std::string Word(int table, int n) {
  std::string w;
  GetTableWord(table, n, w);
  return TrimBlanks(w);
}

}  // namespace

std::string CommandWordText(int n) { return Word(1, n); }
std::string SubWordText(int n) { return Word(2, n); }

std::string BlockArgumentText(const qdFileStatusObj& s) {
  return "(" + Num(s.blockFirstRow) + "," + Num(s.blockFirstColumn) + "," + Num(s.blockLastRow) + "," +
         Num(s.blockLastColumn) + ")";
}

// Rows and columns count from 1, and a single cell such as (3,2,3,2) is a block. BlockArgumentText
// prints the four numbers without making this test.
bool HasBlock(const qdFileStatusObj& s) {
  return s.blockFirstRow >= 1 && s.blockFirstColumn >= 1 && s.blockLastRow >= s.blockFirstRow &&
         s.blockLastColumn >= s.blockFirstColumn;
}

std::string ComposeBlockItemLine(int32_t tag, const qdFileStatusObj& s) {
  const std::string block = BlockArgumentText(s);
  const std::string r1 = Num(s.blockFirstRow), r2 = Num(s.blockLastRow);
  const std::string c1 = Num(s.blockFirstColumn), c2 = Num(s.blockLastColumn);
  const auto sub = [&](int n, const char* sign) { return CommandWordText(5) + " " + SubWordText(n) + " " + block + sign; };
  // The order is tied to the tags 1432 to 1443: tag 1437 gives index 5, "POZI". Moving a name
  // changes what a menu item does.
  static const char* const kFunctions[] = {"SIN",   "COS",     "TAN", "ARCTAN", "LN", "POZI",
                                           "NEGA",  "ROUND",   "INT", "ABS",    "EXP", "RND"};
  if (tag >= 1432 && tag <= 1443) return CommandWordText(5) + " " + kFunctions[tag - 1432] + " " + block;
  switch (tag) {
    case 402: return CommandWordText(10) + "(0," + r1 + "," + r2 + ",7," + c1 + "," + c2 + ")";
    case 403:
      return CommandWordText(10) + "(" + Num(s.currentColumn) + "," + r1 + "," + r2 + ",8," + c1 + "," + c2 + ")";
    // The last pair is the cursor's offset from the block's first corner: cursor (12,5) with a
    // block starting at (10,4) gives (2,1).
    case 404:
      return CommandWordText(11) + " " + block + " (" + Num(s.currentRow - s.blockFirstRow) + "," +
             Num(s.currentColumn - s.blockFirstColumn) + ")";
    case 409: return sub(14, "+");
    case 410: return sub(14, "-");
    case 412:
    case 413: return CommandWordText(10) + " (" + c1 + "," + r1 + "," + r2 + ",1)" + (tag == 412 ? "+" : "-");
    case 415: case 416: case 417: case 418: case 419: case 420: {
      // Tags 415 to 420 pick one sign each, so 417 gives ">". The 0 after it makes the array a C
      // string that can be appended.
      const char order[] = {"+-></\\"[tag - 415], 0};
      return CommandWordText(5) + " " + SubWordText(15) + " (" + r1 + "," + c1 + "," + r2 + "," + c2 + "," +
             Num(s.currentColumn) + ",0,0)" + order;
    }
    case 421: return sub(12, "+");
    case 422: return sub(12, "-");
    case 423: return sub(7, "");
    case 424: return sub(6, "-");
    case 425: return sub(6, "+");
    case 426: return sub(11, "+");
    case 427: return sub(11, "-");
    case 428: return sub(9, "+");
    case 429: return sub(9, "-");
    case 443: return sub(10, "+");
    case 444: return sub(10, "-");
    case 445: return sub(13, "-");
    case 446: return sub(13, "+");
    default: return {};
  }
}

// "& sin" gives function "SIN" and no tail, "+5" gives tail "+5", and "a&b" is refused. The search
// starts at position 1 so that a leading "&" is not counted against the text.
bool SplitBlockFunctionText(std::string_view text, std::string& function, std::string& tail) {
  function.clear();
  tail.clear();
  if (text.size() > 1 && text.find('&', 1) != std::string_view::npos) return false;
  if (!text.empty() && text[0] == '&') {
    function = TrimBlanks(text.substr(1));
    std::transform(function.begin(), function.end(), function.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  } else {
    tail = std::string(text);
  }
  return true;
}

// The delimiter prefix is added last and so stands first: "A.TXT" with delimiter 1 and code page 2
// becomes "_C__W_A.TXT".
std::string ExchangeFileArgument(std::string_view file, int32_t delimiter, int32_t codePage) {
  std::string name(file);
  if (codePage == 1) name = "_D_" + name;
  if (codePage == 2) name = "_W_" + name;
  if (delimiter == 1) name = "_C_" + name;
  if (delimiter == 2) name = "_T_" + name;
  return name;
}

// Layout of the saved bytes: 0 to 255 the search text, 256 to 511 the replacement, 512 to 515 the
// options. StoreTableSearch writes the same offsets, so change both together.
TableSearchSettings LoadTableSearch() {
  TableSearchSettings s;
  Text256 t{};
  std::copy_n(SavedState.tableSearch.begin(), 256, t.begin());
  s.searchText = Text256Get(t);
  std::copy_n(SavedState.tableSearch.begin() + 256, 256, t.begin());
  s.replaceText = Text256Get(t);
  std::copy_n(SavedState.tableSearch.begin() + 512, 4, s.options);
  return s;
}

void StoreTableSearch(const TableSearchSettings& s) {
  Text256 t{};
  Text256Set(t, s.searchText);
  std::copy_n(t.begin(), 256, SavedState.tableSearch.begin());
  Text256Set(t, s.replaceText);
  std::copy_n(t.begin(), 256, SavedState.tableSearch.begin() + 256);
  std::copy_n(s.options, 4, SavedState.tableSearch.begin() + 512);
}

// Stores the settings first, so the next LoadTableSearch returns what was last searched for.
// Option 3 is passed inverted: the flag is true when the search does not start from the cursor.
std::string ComposeSearchLine(const TableSearchSettings& s, bool replace, bool replaceMode) {
  StoreTableSearch(s);
  const uint8_t* o = s.options;
  return CommandWordText(replace ? 44 : 20) +
         BuildSearchOptionText(s.searchText, o[2] != 0, o[0] == 2, o[3] == 0, o[0] == 3, o[1] == 2, replaceMode);
}

// Blanks are skipped even between digits, so "1 2,3" means row 12, column 3, and ",5" changes the
// column alone. On false, row and column are untouched.
bool ParseGoToCell(std::string_view text, int32_t rows, int32_t columns, int32_t& row, int32_t& column) {
  int64_t values[2] = {0, 0};
  int at = 0;
  for (char ch : text) {
    if (ch == ' ') continue;
    if (ch == ',') {
      if (++at > 1) return false;
    } else if (ch >= '0' && ch <= '9') {
      // The cap, applied at each digit, keeps a long number from overflowing and lets it fit an
      // int32_t before the clamp.
      values[at] = std::min<int64_t>(values[at] * 10 + (ch - '0'), 1000000000);
    } else {
      return false;
    }
  }
  if (values[0] > 0) row = static_cast<int32_t>(values[0]);
  if (values[1] > 0) column = static_cast<int32_t>(values[1]);
  // For a table with no rows or columns the upper bound becomes 1, since std::clamp needs low <=
  // high.
  row = std::clamp(row, 1, std::max(1, rows));
  column = std::clamp(column, 1, std::max(1, columns));
  return true;
}

// Peels flags and blanks off the end until another character appears: "SALES/ -" leaves "SALES"
// and flags "-/". Repeated flags count once, and a text of flags alone gives an empty name with no
// extension added.
void SplitSelectionTarget(std::string_view text, std::string& name, std::string& flags) {
  std::string t = TrimBlanks(text);
  bool minus = false, amp = false, slash = false;
  while (!t.empty() && (t.back() == '-' || t.back() == '&' || t.back() == '/' || t.back() == ' ')) {
    if (t.back() == '-') minus = true;
    if (t.back() == '&') amp = true;
    if (t.back() == '/') slash = true;
    t.pop_back();
  }
  name = t.empty() ? std::string() : AddBsfExtension(t);
  flags = std::string(minus ? "-" : "") + (amp ? "&" : "") + (slash ? "/" : "");
}

bool IsLatinFileName(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '\\' || c == '/' || c == ':' || c == '~' ||
           c == '$';
  });
}

}  // namespace qdw

namespace qdw {

// An unusable range is written as zeros: leading 1, from 5, to 3 with truncation gives "1,0,0,1".
std::string FormatGroupArguments(int32_t leading, int32_t from, int32_t to, int32_t truncate) {
  const bool range = from >= 1 && from <= to;
  return std::to_string(leading) + "," + std::to_string(range ? from : 0) + "," + std::to_string(range ? to : 0) + "," +
         (truncate ? "1" : "0");
}

// An empty piece counts as 0, while an absent one changes nothing: "2,,7" sets leading 2, from 0,
// to 7 and keeps truncate. An empty text still sets leading to 0.
void ParseGroupArguments(std::string_view text, int32_t& leading, int32_t& from, int32_t& to, int32_t& truncate) {
  int32_t* targets[] = {&leading, &from, &to, &truncate};
  size_t start = 0;
  for (int i = 0; i < 4 && start <= text.size(); ++i) {
    const size_t comma = text.find(',', start);
    *targets[i] = LeadingNumber(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

std::string FormatOperation23Command(const Operation23Settings& s) {
  const std::string word = LowcaseCyrText(CommandWordText(s.kind == 2 ? 19 : 18));
  return word + " (" + std::to_string(s.first) + "," + std::to_string(s.second) + "," + std::to_string(s.result) + "," +
         std::to_string(s.from) + "," + std::to_string(s.to) + ") " + std::string(1, s.op ? s.op : '+');
}

// Stops at the first character that is no digit, so "-12abc" gives -12 and "- 5" gives 0. The cap
// of 2000000000 keeps both signs within int32_t.
int32_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = std::min<int64_t>(n * 10 + (text[i] - '0'), 2000000000);
  return static_cast<int32_t>(negative ? -n : n);
}

}  // namespace qdw
