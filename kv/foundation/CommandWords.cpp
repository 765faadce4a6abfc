/*
 * Holds the keyword tables, fills them from word files or built-in lists, and translates between a
 * word and its number in both directions. LoadCommandWords has to run before the lookups are of
 * use; after it the finders only read the tables. A word's number is its position in its table,
 * and all finders share the one search in FindCommandWord. LoadSystemMessages is separate from the
 * tables: it cuts the message file into fixed records and hands them over as interface texts.
 */
#include "kv/foundation/CommandWords.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/RecordFile.h"

namespace kv {

std::string BaseWordFileName;
std::string BlockWordFileName;
std::string EditWordFileName;
std::string PixelEditorWordFileName;
std::string GlobalWordFileName;
std::string CompWordFileName;
std::string ConfWordFileName;
std::string DialogWordFileName;

namespace {

// Shared by the whole program without a lock. gNet and gHpgl have no table number and are reached
// only through their own functions.
CommandWordTable gBase, gBlock, gEdit, gPixE, gGlobal, gComp, gConf, gDialog, gTextObjects, gNet, gHpgl;

// The position in the list is the number the finder returns, from 1. A word put in the middle
// renumbers all that follow; a word added at the end also needs kEditWordCount raised, or it is
// not searched.
const std::initializer_list<const char*> kEditBuiltIn = {
    "NEWTEXT",     "NEWMENU",     "NEWPROG",     "LOAD",        "CLOSE",      "SAVE",       "SAVEAS",
    "SAVEALL",     "EXIT",        "EXPORT",      "IMPORT",      "SEARCH",     "REPLACE",    "SEARCHNEXT",
    "SEARCHALL",   "WINTODOS",    "DOSTOWIN",    "ALLTOSMALL",  "ALLTOCAPIT", "NOTABS",     "CLIPR",
    "RUN",         "PROGPARS",    "EXPRESS",     "COLOR_NT",    "COLOR_BK",   "COLOR_BL",   "COLOR_1",
    "COLOR_2",     "COLOR_STR",   "COLOR_NUM",   "COLOR_REM",   "FONTSIZE",   "FONTSTYLE1N", "FONTSTYLE1B",
    "FONTSTYLE1I", "FONTSTYLE2N", "FONTSTYLE2B", "FONTSTYLE2I", "UNDO",       "TRANSTOE",   "TRANSFROME",
    "COPYCLIPB",   "PASTECLIPB",  "HELP",        "ABOUT",       "COMPILE",    "INSPECT",    "RUNTO",
    "SHOWSTACK",   "STOP",        "STEPINTO",    "STEPOVER",    "MAINPROG",
    "REDO"};

// Entry 16 is empty on purpose.
const std::initializer_list<const char*> kPixEBuiltIn = {
    "NEWPICTURE", "NEWBYBMP", "LOAD",   "SAVE",   "SAVEAS", "EXIT", "UNDO",  "IMPORTBMP",
    "EXPORTBMP",  "IMPORTL",  "EXPORTL", "ADDPIC", "INSPIC", "DELPIC", "REDO", "",
    "HELP",       "ABOUT",    "MOVIE",  "NEWBYAVI", "NEWBYCLIP", "NEWBYGIF"};

// The same word may stand in several tables with different numbers: FONTSIZE is 4 here and 33
// among the editor's words.
const std::initializer_list<const char*> kTextObjectBuiltIn = {
    "WRITETEXT", "WBLOCK", "FONTNAME", "FONTSIZE", "FONTBOLD", "FONTITALIC", "SETBLOCK",
    "SETTABS",   "EXBLOCK", "TITLE",   "ORI",      "TEXTRECT", "DRAWLINE",   "DRAWPIC"};

const std::initializer_list<const char*> kNetBuiltIn = {"SERVERIP", "INLIST", "UNLOCKED", "NICK",
                                                        "SENDMESSAGE", "ADMIN", "SEND", "RECV",
                                                        "FARCMD", "FAROPEN", "LOCALIPADDR"};

const std::initializer_list<const char*> kHpglBuiltIn = {"CO", "IN", "PU", "PD", "PA", "PR", "SP", "PW"};

// Entry n comes from words[n - 1] without a check, so the reading must deliver count strings. A
// 10-byte record fits whole into an entry; the cut matters for longer text such as a read-error
// message.
void LoadFileTable(CommandWordTable& table, std::string_view area, int count) {
  if (HasPendingError()) return;
  const std::vector<std::string> words = ReadMessageRecords(CommandWordFile(area), kWordRecordSize, 1, count);
  for (int n = 1; n <= count; ++n)
    table[static_cast<size_t>(n)] = CutText(words[static_cast<size_t>(n - 1)], kWordMaxLength);
}

// Writes from index 1 and leaves entries past the end of the list as they were. A list may hold at
// most 100 words, as the index is not checked.
void StoreBuiltIn(CommandWordTable& table, std::initializer_list<const char*> words) {
  if (HasPendingError()) return;
  size_t n = 1;
  for (const char* w : words) table[n++] = w;
}

// A configured name wins; otherwise area "Base" gives KvCommandWordsBase.bsf in the program
// directory.
std::string FileNameOr(const std::string& name, std::string_view area) {
  if (!name.empty()) return name;
  return MakeProgramDirPath("KvCommandWords" + std::string(area) + ".bsf");
}

// The pointer leads to the live table, so reloading or clearing shows through it; nullptr stands
// for an unknown number.
const CommandWordTable* NumberedTable(int table) {
  switch (table) {
    case kBaseWords: return &gBase;
    case kBlockWords: return &gBlock;
    case kEditWords: return &gEdit;
    case kPixelEditorWords: return &gPixE;
    case kGlobalWords: return &gGlobal;
    case kCompWords: return &gComp;
    case kConfWords: return &gConf;
    case kDialogWords: return &gDialog;
    case kTextObjectWords: return &gTextObjects;
    default: return nullptr;
  }
}

// Returns a copy, and the empty text outside 1..count, so index 0 is not handed out.
std::string EntryOf(const CommandWordTable& table, int count, int n) {
  if (n < 1 || n > count) return {};
  return table[static_cast<size_t>(n)];
}

}  // namespace

// The names are read at each call, so changing one takes effect at the next loading. An unlisted
// area still gets a default name built from it.
std::string CommandWordFile(std::string_view area) {
  if (area == "Base") return FileNameOr(BaseWordFileName, area);
  if (area == "Block") return FileNameOr(BlockWordFileName, area);
  if (area == "Edit") return FileNameOr(EditWordFileName, area);
  if (area == "PixE") return FileNameOr(PixelEditorWordFileName, area);
  if (area == "Global") return FileNameOr(GlobalWordFileName, area);
  if (area == "Comp") return FileNameOr(CompWordFileName, area);
  if (area == "Conf") return FileNameOr(ConfWordFileName, area);
  if (area == "Dialog") return FileNameOr(DialogWordFileName, area);
  return FileNameOr(std::string(), area);
}

// Each step checks for a pending error itself. Once one is set, the remaining calls return at once
// and their tables keep what they held before, which is nothing on a first loading.
void LoadCommandWords() {
  LoadFileTable(gBase, "Base", kBaseWordCount);
  LoadFileTable(gBlock, "Block", kBlockWordCount);
  StoreBuiltIn(gEdit, kEditBuiltIn);
  StoreBuiltIn(gPixE, kPixEBuiltIn);
  LoadFileTable(gComp, "Comp", kCompWordCount);
  LoadFileTable(gGlobal, "Global", kGlobalWordCount);
  LoadFileTable(gConf, "Conf", kConfWordCount);
  LoadFileTable(gDialog, "Dialog", kDialogWordCount);
  StoreBuiltIn(gTextObjects, kTextObjectBuiltIn);
  StoreBuiltIn(gNet, kNetBuiltIn);
  StoreBuiltIn(gHpgl, kHpglBuiltIn);
}

void ClearCommandWords() {
  // Only the words are emptied; the arrays keep their size, so lookups stay within bounds
  // afterwards.
  for (CommandWordTable* t : {&gBase, &gBlock, &gEdit, &gPixE, &gGlobal, &gComp, &gConf, &gDialog,
                              &gTextObjects, &gNet, &gHpgl})
    for (auto& w : *t) w.clear();
}

// Only the word asked for is upper-cased; entries are compared as stored, so one with small
// letters is not found. An empty word equals an empty entry: in the loaded pixel-editor table it
// is found at 16.
int FindCommandWord(const CommandWordTable& table, int count, std::string_view word) {
  // An entry holds at most 12 characters, so a longer word cannot match.
  if (word.size() > kWordMaxLength) return 0;
  const std::string upper = TextToUpper(word);
  // Keeps a count that is too large from reading past the array.
  if (count > kWordTableSize) count = kWordTableSize;
  // Goes downward so that the later of two equal entries wins. "redo" in the editor's table
  // becomes REDO and matches at 55, the first entry compared.
  for (int n = count; n >= 1; --n)
    if (table[static_cast<size_t>(n)] == upper) return n;
  return 0;
}

// Each finder pairs a table with its own word count; entries beyond that count are not searched
// even if filled.
int FindBaseCommandWord(std::string_view word) { return FindCommandWord(gBase, kBaseWordCount, word); }
int FindBlockCommandWord(std::string_view word) { return FindCommandWord(gBlock, kBlockWordCount, word); }
int FindEditCommandWord(std::string_view word) { return FindCommandWord(gEdit, kEditWordCount, word); }
int FindPixelEditorWord(std::string_view word) { return FindCommandWord(gPixE, kPixelEditorWordCount, word); }
int FindGlobalCommandWord(std::string_view word) { return FindCommandWord(gGlobal, kGlobalWordCount, word); }
int FindCompCommandWord(std::string_view word) { return FindCommandWord(gComp, kCompWordCount, word); }
int FindConfigWord(std::string_view word) { return FindCommandWord(gConf, kConfWordCount, word); }
int FindDialogCommandWord(std::string_view word) { return FindCommandWord(gDialog, kDialogWordCount, word); }
int FindTextObjectWord(std::string_view word) {
  return FindCommandWord(gTextObjects, kTextObjectWordCount, word);
}
int FindNetWord(std::string_view word) { return FindCommandWord(gNet, kNetWordCount, word); }
int FindHpglWord(std::string_view word) { return FindCommandWord(gHpgl, kHpglWordCount, word); }

bool ClassifyCommandWord(std::string_view word, int& kind, int& index) {
  struct Step {
    int table;
    int (*find)(std::string_view);
  };
  // The order settles which table owns a word that stands in several. SAVE gives kind 3 and index
  // 6 from the editor's words, unless Global or Conf holds it too. Block, pixel-editor, dialog and
  // text-object words are not asked.
  static constexpr Step kOrder[] = {{kGlobalWords, FindGlobalCommandWord},
                                    {kConfWords, FindConfigWord},
                                    {kEditWords, FindEditCommandWord},
                                    {kCompWords, FindCompCommandWord},
                                    {kBaseWords, FindBaseCommandWord}};
  for (const Step& s : kOrder) {
    const int n = s.find(word);
    if (n > 0) {
      kind = s.table;
      index = n;
      return true;
    }
  }
  kind = 0;
  index = 0;
  return false;
}

std::string GetCommandWord(int table, int n) {
  const CommandWordTable* t = NumberedTable(table);
  if (!t) return {};
  // The limit is the full 100 entries rather than the table's own word count, so n = 60 of the
  // editor's table gives its unused, empty entry.
  return EntryOf(*t, kWordTableSize, n);
}

std::string GetNetWord(int n) { return EntryOf(gNet, kNetWordCount, n); }
std::string GetHpglWord(int n) { return EntryOf(gHpgl, kHpglWordCount, n); }

// The word comes first and the table second, the reverse of GetCommandWord's order, where the
// table leads.
int32_t FindTableWord(std::string_view word, int32_t table) {
  switch (table) {
    case kBaseWords: return FindBaseCommandWord(word);
    case kBlockWords: return FindBlockCommandWord(word);
    case kEditWords: return FindEditCommandWord(word);
    case kPixelEditorWords: return FindPixelEditorWord(word);
    case kGlobalWords: return FindGlobalCommandWord(word);
    case kCompWords: return FindCompCommandWord(word);
    case kConfWords: return FindConfigWord(word);
    case kTextObjectWords: return FindTextObjectWord(word);
    default: return 0;
  }
}

void LoadSystemMessages() {
  // Keeps an internal error that is already set from being replaced by one from here.
  if (InternalError.flag) return;
  constexpr size_t kRecords = kInterfaceTextCount + 1;  // the leading record and the texts
  const std::string file = SystemMessageFile();
  std::string data;
  // One record more than needed is enough to see that a file is too long.
  const int io = platform::ReadWholeFile(file, data, (kRecords + 1) * kMessageRecordSize);
  // The division drops a cut-off last record. A file of 18990 bytes has 379 whole records, so
  // texts 1..378 are set before the size check below reports the error.
  const size_t whole = data.size() / kMessageRecordSize;
  // Starts at 1 to skip the leading record: text 1 is bytes 50..99. Texts read before a failure
  // stay in place.
  for (size_t i = 1; i < whole && i <= static_cast<size_t>(kInterfaceTextCount); ++i)
    SetInterfaceText(static_cast<int>(i),
                     TrimText(std::string_view(data).substr(i * kMessageRecordSize, kMessageRecordSize)));
  // A cut-off last record is a read failure, as a record read past the end is.
  if (io != 0 || data.size() != kRecords * kMessageRecordSize)
    SetInternalError("Error reading file \"" + file + "\"");
}

}  // namespace kv
