#include "kv/foundation/CommandWords.h"

#include <gtest/gtest.h>

#include <vector>

#include "ErrorStateReset.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/RunTimeHooks.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

// A file of fixed records, blank-filled; record 0 is a blank header.
std::string RecordFile(const std::vector<std::string>& records, size_t width) {
  std::string out(width, ' ');
  for (const auto& r : records) {
    std::string rec = r.substr(0, width);
    rec.resize(width, ' ');
    out += rec;
  }
  return out;
}

std::vector<std::string> Words(int count, const std::string& prefix) {
  std::vector<std::string> w;
  for (int i = 1; i <= count; ++i) w.push_back(prefix + std::to_string(i));
  return w;
}

void ResetWordState() {
  for (std::string* name : {&BaseWordFileName, &BlockWordFileName, &EditWordFileName, &PixelEditorWordFileName,
                            &GlobalWordFileName, &CompWordFileName, &ConfWordFileName, &DialogWordFileName,
                            &SystemMessageFileName})
    name->clear();
  ClearCommandWords();
  ClearInterfaceTexts();
  kvtest::ResetErrorState();
}

class CommandWords : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWordState();
    // Distinct words per file, so each table's lookups are its own.
    WriteWords(BaseWordFileName, "BASE.BSF", Words(35, "B"));
    WriteWords(BlockWordFileName, "BLOCK.BSF", {"BLOCKOP"});
    WriteWords(GlobalWordFileName, "GLOBAL.BSF", Words(30, "G"));
    WriteWords(CompWordFileName, "COMP.BSF", Words(24, "C"));
    WriteWords(ConfWordFileName, "CONF.BSF", Words(21, "K"));
    WriteWords(DialogWordFileName, "DIALOG.BSF", Words(21, "D"));
  }
  void TearDown() override { ResetWordState(); }

  void WriteWords(std::string& nameVar, const std::string& file, const std::vector<std::string>& words) {
    nameVar = dir_.write(file, RecordFile(words, kWordRecordSize));
  }

  testsupport::TempDir dir_;
};

TEST_F(CommandWords, BuiltInTablesAnswerTheirFinders) {
  LoadCommandWords();
  struct Case {
    int (*find)(std::string_view);
    const char* word;
    int expected;
  };
  const Case cases[] = {
      {FindEditCommandWord, "run", 22},
      {FindEditCommandWord, "RUN ", 0},  // not trimmed
      {FindEditCommandWord, "NEWTEXT", 1},
      {FindEditCommandWord, "MainProg", 54},
      {FindEditCommandWord, "FONTSTYLE2I", 39},  // eleven characters fit an entry
      {FindPixelEditorWord, "", 16},           // entries 15 and 16 are empty; the later wins
      {FindPixelEditorWord, "newbygif", 22},
      {FindPixelEditorWord, "LOAD", 3},
      {FindTextObjectWord, "drawpic", 14},
      {FindTextObjectWord, "FONTSIZE", 4},
      {FindNetWord, "LocalIpAddr", 11},
      {FindNetWord, "serverip", 1},
      {FindHpglWord, "pw", 8},
      {FindHpglWord, "co", 1},
      {FindHpglWord, "PE", 0},
      {FindEditCommandWord, "A WORD MUCH LONGER THAN ANY ENTRY", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.find(c.word), c.expected) << c.word;
  EXPECT_EQ(GetNetWord(9), "FARCMD");
  EXPECT_EQ(GetHpglWord(3), "PU");
  EXPECT_EQ(GetHpglWord(9), "");
  EXPECT_EQ(GetCommandWord(kEditWords, 45), "HELP");
  EXPECT_EQ(GetCommandWord(kEditWords, 55), "");
}

TEST_F(CommandWords, FileTablesAreTrimmedCaseFreeAndTheLaterEntryWins) {
  std::vector<std::string> global = Words(30, "G");
  global[2] = "OPEN";  // record 3
  global[6] = "OPEN";  // record 7
  global[9] = "  PAD";
  global[10] = "\xC4\xC0";  // cp1251 upper-case Cyrillic
  global.push_back("BEYOND");  // record 31: outside the 30 searched
  WriteWords(GlobalWordFileName, "GLOBAL.BSF", global);
  LoadCommandWords();
  EXPECT_FALSE(HasPendingError());

  EXPECT_EQ(FindGlobalCommandWord("OPEN"), 7);
  EXPECT_EQ(FindGlobalCommandWord("open"), 7);
  EXPECT_EQ(FindGlobalCommandWord("PAD"), 10);
  EXPECT_EQ(FindGlobalCommandWord("\xE4\xE0"), 11);  // lower case through the cp1251 map
  EXPECT_EQ(FindGlobalCommandWord("BEYOND"), 0);
  EXPECT_EQ(FindGlobalCommandWord("G30"), 30);
  EXPECT_EQ(GetCommandWord(kGlobalWords, 10), "PAD");
  EXPECT_EQ(FindBaseCommandWord("b35"), 35);
  EXPECT_EQ(FindBlockCommandWord("BLOCKOP"), 1);
  EXPECT_EQ(FindCompCommandWord("C24"), 24);
  EXPECT_EQ(FindConfigWord("K21"), 21);
  EXPECT_EQ(FindDialogCommandWord("D21"), 21);
}

TEST_F(CommandWords, ClassifyTakesTheFirstTableInOrder) {
  std::vector<std::string> conf = Words(21, "K");
  conf[4] = "SHARED";
  WriteWords(ConfWordFileName, "CONF.BSF", conf);
  std::vector<std::string> base = Words(35, "B");
  base[5] = "SHARED";
  base[6] = "BASEONLY";
  WriteWords(BaseWordFileName, "BASE.BSF", base);
  LoadCommandWords();

  struct Case {
    const char* word;
    bool known;
    int kind;
    int index;
  };
  const Case cases[] = {
      {"help", true, kEditWords, 45},  {"G3", true, kGlobalWords, 3}, {"shared", true, kConfWords, 5},
      {"BASEONLY", true, kBaseWords, 7}, {"C2", true, kCompWords, 2},  {"D1", false, 0, 0},
      {"BLOCKOP", false, 0, 0},         {"nothing", false, 0, 0},
  };
  for (const Case& c : cases) {
    int kind = -1, index = -1;
    EXPECT_EQ(ClassifyCommandWord(c.word, kind, index), c.known) << c.word;
    EXPECT_EQ(kind, c.kind) << c.word;
    EXPECT_EQ(index, c.index) << c.word;
  }

  // A Global HELP comes before the editor's.
  std::vector<std::string> global = Words(30, "G");
  global[0] = "HELP";
  WriteWords(GlobalWordFileName, "GLOBAL.BSF", global);
  LoadCommandWords();
  int kind = 0, index = 0;
  EXPECT_TRUE(ClassifyCommandWord("HELP", kind, index));
  EXPECT_EQ(kind, kGlobalWords);
  EXPECT_EQ(index, 1);
}

TEST_F(CommandWords, FindTableWordCoversTheNumberedFinders) {
  LoadCommandWords();
  // It is what the system start installs into the word-lookup hook.
  WordLookupHook = FindTableWord;
  EXPECT_EQ(WordLookupHook("LOAD", kEditWords), 4);
  WordLookupHook = nullptr;
  EXPECT_EQ(FindTableWord("B2", kBaseWords), 2);
  EXPECT_EQ(FindTableWord("blockop", kBlockWords), 1);
  EXPECT_EQ(FindTableWord("SAVE", kEditWords), 6);
  EXPECT_EQ(FindTableWord("SAVE", kPixelEditorWords), 4);
  EXPECT_EQ(FindTableWord("G5", kGlobalWords), 5);
  EXPECT_EQ(FindTableWord("C5", kCompWords), 5);
  EXPECT_EQ(FindTableWord("K5", kConfWords), 5);
  EXPECT_EQ(FindTableWord("D5", kDialogWords), 0);  // the Dialog table is not offered
  EXPECT_EQ(FindTableWord("TITLE", kTextObjectWords), 10);
  EXPECT_EQ(FindTableWord("PU", 10), 0);
  EXPECT_EQ(FindTableWord("B2", 0), 0);
  EXPECT_EQ(GetCommandWord(kDialogWords, 21), "D21");
  EXPECT_EQ(GetCommandWord(kDialogWords, 22), "");
  EXPECT_EQ(GetCommandWord(0, 1), "");
  EXPECT_EQ(GetCommandWord(10, 1), "");
  EXPECT_EQ(GetCommandWord(kBaseWords, 101), "");
}

TEST_F(CommandWords, AMissingFileLeavesReadErrorWordsAndTheRestLoads) {
  DialogWordFileName = dir_.file("NO_SUCH_DIALOG.BSF");
  // A short Comp file: the records past its end cannot be read.
  WriteWords(CompWordFileName, "COMP.BSF", Words(10, "C"));
  LoadCommandWords();
  EXPECT_EQ(GetCommandWord(kDialogWords, 1), "error readin");
  EXPECT_EQ(FindDialogCommandWord("D1"), 0);
  EXPECT_EQ(FindDialogCommandWord("error readin"), 0);  // upper-cased, so never found
  EXPECT_EQ(FindCompCommandWord("C10"), 10);
  EXPECT_EQ(GetCommandWord(kCompWords, 11), "error readin");
  EXPECT_EQ(FindHpglWord("PU"), 3);  // later tables still load
}

TEST_F(CommandWords, APendingErrorStopsTheLoading) {
  SetInternalError("earlier failure");
  LoadCommandWords();
  EXPECT_EQ(FindBaseCommandWord("B1"), 0);
  EXPECT_EQ(FindEditCommandWord("RUN"), 0);
  EXPECT_EQ(FindHpglWord("PU"), 0);
}

TEST_F(CommandWords, SystemMessagesNeedExactly380Records) {
  std::vector<std::string> texts;
  for (int i = 1; i <= kInterfaceTextCount; ++i) texts.push_back("  text " + std::to_string(i) + "  ");
  const std::string good = RecordFile(texts, kMessageRecordSize);

  SystemMessageFileName = dir_.write("SYSMSG.BSF", good);
  LoadSystemMessages();
  EXPECT_FALSE(InternalError.flag) << InternalError.text;
  EXPECT_EQ(InterfaceText(1), "text 1");
  EXPECT_EQ(InterfaceText(379), "text 379");

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case bad[] = {
      {"one record short", good.substr(0, good.size() - kMessageRecordSize)},
      {"one record long", good + std::string(kMessageRecordSize, ' ')},
      {"a cut-off last record", good + "x"},
      {"half the last record", good.substr(0, good.size() - kMessageRecordSize / 2)},
      {"empty", ""},
  };
  for (const Case& c : bad) {
    kvtest::ResetErrorState();
    SystemMessageFileName = dir_.write("BAD.BSF", c.bytes);
    LoadSystemMessages();
    EXPECT_TRUE(InternalError.flag) << c.what;
    EXPECT_EQ(InternalError.text, "Error reading file \"" + SystemMessageFileName + "\"") << c.what;
  }

  kvtest::ResetErrorState();
  SystemMessageFileName = dir_.file("MISSING.BSF");
  LoadSystemMessages();
  EXPECT_EQ(InternalError.text, "Error reading file \"" + SystemMessageFileName + "\"");

  // Nothing is read while an internal error stands.
  kvtest::ResetErrorState();
  ClearInterfaceTexts();
  SetInternalError("first");
  SystemMessageFileName = dir_.file("SYSMSG.BSF");
  LoadSystemMessages();
  EXPECT_EQ(InterfaceText(1), "");
  EXPECT_EQ(InternalError.text, "first");
}

// The word and message files the build puts beside the program.
TEST(ShippedCommandWords, LoadAndAnswerLookups) {
  ResetWordState();
  const std::string savedProgramDir = ProgramDir;
  ProgramDir = testsupport::BinDir();
  LoadCommandWords();
  LoadSystemMessages();
  EXPECT_FALSE(HasPendingError()) << InternalError.text;

  const struct {
    int table;
    int count;
  } tables[] = {{kBaseWords, kBaseWordCount},     {kBlockWords, kBlockWordCount}, {kGlobalWords, kGlobalWordCount},
                {kCompWords, kCompWordCount},     {kConfWords, kConfWordCount},   {kDialogWords, kDialogWordCount}};
  for (const auto& t : tables) {
    for (int n = 1; n <= t.count; ++n) {
      const std::string w = GetCommandWord(t.table, n);
      EXPECT_FALSE(w.empty()) << "table " << t.table << " word " << n;
      EXPECT_NE(w, "error readin") << "table " << t.table << " word " << n;
      // Every word is found at its own entry (no word stands twice in its table).
      EXPECT_EQ(FindTableWord(w, t.table) == n || t.table == kDialogWords, true) << w;
    }
  }
  EXPECT_EQ(FindGlobalCommandWord(GetCommandWord(kGlobalWords, 8)), 8);
  EXPECT_NE(GetCommandWord(kCompWords, 3), GetCommandWord(kCompWords, 4));
  EXPECT_EQ(FindDialogCommandWord(GetCommandWord(kDialogWords, 21)), 21);
  EXPECT_FALSE(InterfaceText(1).empty());
  EXPECT_FALSE(InterfaceText(161).empty());

  ProgramDir = savedProgramDir;
  ResetWordState();
}

}  // namespace
