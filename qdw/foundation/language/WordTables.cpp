/*
 * Turns words of the command language, the editor and the network protocol into fixed numbers and
 * back. Loading fills the word arrays and marks their hash indexes stale; the first lookup in a
 * table afterwards builds its index anew. Lookups upper-case the word asked for but not the stored
 * words, so these must be in upper case to be found. SplitNetLine builds on the network table to
 * take a received line apart.
 */
#include "qdw/foundation/language/WordTables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {

uint32_t WordTablesGeneration = 0;

namespace {

// A word's number is its place here, counted from 1: NEWTEXT is 1, LOAD 4, REDO 44. Inserting or
// moving a word renumbers those after it. With fewer words than kEditorWordCount the array still
// compiles, but its tail holds null pointers that the load would read.
constexpr const char* kEditorWords[kEditorWordCount] = {
    "NEWTEXT",     "NEWMENU",     "NEWPROG",     "LOAD",        "CLOSE",      "SAVE",       "SAVEAS",
    "SAVEALL",     "EXIT",        "EXPORT",      "IMPORT",      "SEARCH",     "REPLACE",    "SEARCHNEXT",
    "SEARCHALL",   "WINTODOS",    "DOSTOWIN",    "ALLTOSMALL",  "ALLTOCAPIT", "NOTABS",     "CLIPR",
    "RUNPROG",     "PROGPARS",    "EXPRESS",     "COLOR_NT",    "COLOR_BK",   "COLOR_BL",   "COLOR_1",
    "COLOR_2",     "COLOR_STR",   "COLOR_NUM",   "COLOR_REM",   "FONTSIZE",   "FONTSTYLE1N", "FONTSTYLE1B",
    "FONTSTYLE1I", "FONTSTYLE2N", "FONTSTYLE2B", "FONTSTYLE2I", "UNDO",       "TRANSTOE",   "TRANSFROME",
    "PRINT",       "REDO"};

// Numbered by place like the editor words, so PING_QDW is 10 and SENDFAST 46. Words may have up to
// 12 characters; a longer one would be cut on loading and no longer match its full spelling.
constexpr const char* kNetWords[kNetWordCount] = {
    "REGISTER_AS",  "SEND_TO_ALL",  "USER_LIST",    "A_MESSAGE",    "NEW_USER",    "DISCONNECT",
    "USER_EXITS",   "ERROR_CON",    "WELCOME_QDW",  "PING_QDW",     "PONG_QDW",    "TRY_NICK",
    "CONNECTTO",    "SRVMESSAGE",   "SETNICK",      "SERVER",       "CLIENT",      "PRIVATE",
    "FILE",         "ACCEPT_FILE",  "ACCEPTFBUSY",  "FILE_READY",   "ACCEPT_READY", "FILE_REPORT",
    "CANCELFILE_S", "CANCELFILE_R", "UPDATE_TABLE", "REOPEN_TABLE", "BLOCK_FACE",  "UNBLOCK_FACE",
    "SRVECHO",      "FARCOMMAND",   "UNLOCK",       "USERTOUSER",   "FARREQUEST",  "LOCK",
    "FILEAUTO",     "ADMIN",        "VIEWSRVLOG",   "WAITFOR",      "REACTION",    "GETFILE",
    "USERMODE",     "ACCEPT_RDY_C", "START_SEND",   "SENDFAST"};

// Index 0 unused, so word n sits at [n].
std::array<std::string, kCommandWordCount + 1> commandWords;
std::array<std::string, kSubWordCount + 1> subWords;
std::array<std::string, kEditorWordCount + 1> editorWords;
std::array<std::string, kNetWordCount + 1> netWords;

// The pointer is to the unused element 0, so callers index with the word's number directly, from 1
// to count.
std::string* TableEntries(int table, int& count) {
  switch (table) {
    case 1: count = kCommandWordCount; return commandWords.data();
    case 2: count = kSubWordCount; return subWords.data();
    case 3: count = kEditorWordCount; return editorWords.data();
    case 4: count = kNetWordCount; return netWords.data();
    default: count = 0; return nullptr;
  }
}

// Every command line looks its first word up: each table has an index by word, made
// again after a load. Of equal words the last one counts.
struct WordHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Indexed by table number, so element 0 stays unused here too.
std::unordered_map<std::string, int, WordHash, std::equal_to<>> WordIndexes[5];
bool WordIndexMade[5] = {};

std::string TableWord(std::string_view text) { return TrimBlanks(text).substr(0, kTableWordLength); }

void LoadFromLanguage(int table) {
  // The stale mark must accompany every refill: with an old index, lookups would go on giving the
  // numbers of the former words.
  WordIndexMade[table] = false;
  ++WordTablesGeneration;
  int count = 0;
  std::string* entries = TableEntries(table, count);
  // The loop below takes count texts from the result, the text for word 1 being at index 0.
  const std::vector<std::string> texts = ReadLanguageTexts(table, 1, count);
  for (int n = 1; n <= count; ++n) entries[n] = TableWord(texts[static_cast<size_t>(n - 1)]);
}

void LoadBuiltIn(int table, const char* const* words) {
  WordIndexMade[table] = false;
  ++WordTablesGeneration;
  int count = 0;
  std::string* entries = TableEntries(table, count);
  for (int n = 1; n <= count; ++n) entries[n] = TableWord(words[n - 1]);
}

int Lookup(int table, std::string_view word) {
  int count = 0;
  const std::string* entries = TableEntries(table, count);
  if (!entries) return 0;
  auto& index = WordIndexes[table];
  if (!WordIndexMade[table]) {
    index.clear();
    // Ascending order lets a later equal word overwrite the earlier number, so a word at 5 and 9
    // is found as 9.
    for (int n = 1; n <= count; ++n) index[entries[n]] = n;
    WordIndexMade[table] = true;
  }
  char upper[kMaxText];
  // The word is limited to the buffer but not to the 12 characters of an entry: UNBLOCK_FACE is
  // found as 30, UNBLOCK_FACES not at all.
  const size_t length = std::min(word.size(), kMaxText);
  for (size_t i = 0; i < length; ++i) upper[i] = static_cast<char>(UpcaseCyrChar(static_cast<unsigned char>(word[i])));
  const auto it = index.find(std::string_view(upper, length));
  return it == index.end() ? 0 : it->second;
}

}  // namespace

// The error is checked anew before each table, so a failed language read also keeps the built-in
// tables after it from being filled. Skipped tables keep the words they had.
void LoadWordTables() {
  if (!IsErrorPending()) LoadFromLanguage(1);
  if (!IsErrorPending()) LoadFromLanguage(2);
  if (!IsErrorPending()) LoadBuiltIn(3, kEditorWords);
  if (!IsErrorPending()) LoadBuiltIn(4, kNetWords);
}

int LookupCommandWord(std::string_view word) { return Lookup(1, word); }
int LookupSubWord(std::string_view word) { return Lookup(2, word); }
int LookupEditorWord(std::string_view word) { return Lookup(3, word); }
int LookupNetWord(std::string_view word) { return Lookup(4, word); }

void GetTableWord(int table, int n, std::string& word) {
  int count = 0;
  const std::string* entries = TableEntries(table, count);
  if (entries && n >= 1 && n <= count) word = entries[n];
}

int TableWordCount(int table) {
  int count = 0;
  TableEntries(table, count);
  return count;
}

// The line "ping_qdw  12" gives 10 and the rest "12": the lookup upper-cases the word, and
// trimming the rest removes the second blank.
int SplitNetLine(std::string_view line, std::string& rest) {
  // Works on its own copy, so `rest` may be the very string that `line` views.
  const std::string text = TrimBlanksLong(line);
  if (text.empty()) return 0;
  const size_t blank = text.find(' ');
  const std::string word = text.substr(0, blank);
  const int n = LookupNetWord(TrimBlanks(word.substr(0, kMaxText)));
  if (n == 0) {
    rest = ShortText(text);
    return 0;
  }
  // With no blank the line is the command word alone, and the rest is emptied so that it does not
  // keep an earlier line's text.
  rest = blank == std::string::npos ? std::string() : ShortText(TrimBlanksLong(std::string_view(text).substr(blank + 1)));
  return n;
}

}  // namespace qdw
