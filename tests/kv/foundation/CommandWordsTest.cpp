/*
 * Tests the command word tables, the system messages and the word, menu and configuration files in
 * the build's output folder. The fixture writes small record files and puts their paths into the
 * global file name variables; LoadCommandWords then fills the tables, and the finders answer with
 * an entry number from 1, or 0 when the word is not found. The tables, names, texts and error
 * state are global, so they are reset around the tests. The shipped-file tests leave the names
 * empty and point ProgramDir at the output folder before loading.
 */
#include "kv/foundation/CommandWords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ErrorStateReset.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/MenuFile.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/RunTimeHooks.h"
#include "tests/support/TempDir.h"
#include "tests/kv/foundation/ShippedMenus.h"

using namespace kv;

namespace {

// A file of fixed records, blank-filled; record 0 is a blank header.
std::string RecordFile(const std::vector<std::string>& records, size_t width) {
  // The header takes up record 0, so entry n starts at byte n * width.
  std::string out(width, ' ');
  for (const auto& r : records) {
    // A word longer than the record is cut and a shorter one is filled with blanks; any other
    // length would shift the records after it.
    std::string rec = r.substr(0, width);
    rec.resize(width, ' ');
    out += rec;
  }
  return out;
}

// Numbers the words from 1, so the number in a word is also its entry: B35 is entry 35.
std::vector<std::string> Words(int count, const std::string& prefix) {
  std::vector<std::string> w;
  for (int i = 1; i <= count; ++i) w.push_back(prefix + std::to_string(i));
  return w;
}

// Empties the file names as well as the loaded tables; the shipped-file tests depend on that,
// because they set only ProgramDir before loading.
void ResetWordState() {
  for (std::string* name : {&BaseWordFileName, &BlockWordFileName, &EditWordFileName, &PixelEditorWordFileName,
                            &GlobalWordFileName, &CompWordFileName, &ConfWordFileName, &DialogWordFileName,
                            &SystemMessageFileName})
    name->clear();
  ClearCommandWords();
  ClearInterfaceTexts();
  kvtest::ResetErrorState();
}

// Sets up six word files for a test but does not load them, so a test can first replace a file
// with WriteWords. A file changed after LoadCommandWords takes effect only when that is called
// again.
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

  // nameVar is one of the global file name variables; it receives the path of the file just
  // written, which is where the next load looks.
  void WriteWords(std::string& nameVar, const std::string& file, const std::vector<std::string>& words) {
    nameVar = dir_.write(file, RecordFile(words, kWordRecordSize));
  }

  testsupport::TempDir dir_;
};

TEST_F(CommandWords, BuiltInTablesAnswerTheirFinders) {
  LoadCommandWords();
  // Holding the finder as a function pointer lets one table of cases cover several word tables.
  // The same word can have another number elsewhere: REDO is 15 for the pixel editor and 55 for
  // the text editor.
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
      {FindPixelEditorWord, "", 16},           // entry 16 is empty
      {FindPixelEditorWord, "redo", 15},
      {FindEditCommandWord, "Redo", 55},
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
  // A number without a word gives an empty string, not an error.
  EXPECT_EQ(GetHpglWord(9), "");
  EXPECT_EQ(GetCommandWord(kEditWords, 45), "HELP");
  EXPECT_EQ(GetCommandWord(kEditWords, 55), "REDO");
  EXPECT_EQ(GetCommandWord(kEditWords, 56), "");
}

TEST_F(CommandWords, FileTablesAreTrimmedCaseFreeAndTheLaterEntryWins) {
  // The vector counts from 0 and the records from 1, so global[2] is record 3.
  std::vector<std::string> global = Words(30, "G");
  global[2] = "OPEN";  // record 3
  global[6] = "OPEN";  // record 7
  global[9] = "  PAD";
  global[10] = "\xC4\xC0";  // cp1251 upper-case Cyrillic
  global.push_back("BEYOND");  // record 31: outside the 30 searched
  WriteWords(GlobalWordFileName, "GLOBAL.BSF", global);
  LoadCommandWords();
  // The record past the end of the table is no error; it is just not used.
  EXPECT_FALSE(HasPendingError());

  // Records 3 and 7 hold the same word, and the higher number is the answer.
  EXPECT_EQ(FindGlobalCommandWord("OPEN"), 7);
  EXPECT_EQ(FindGlobalCommandWord("open"), 7);
  EXPECT_EQ(FindGlobalCommandWord("PAD"), 10);
  // In cp1251 the two cases of these letters lie 0x20 apart, 0xC4 against 0xE4 and 0xC0 against
  // 0xE0, so folding only A to Z would miss them.
  EXPECT_EQ(FindGlobalCommandWord("\xE4\xE0"), 11);  // lower case through the cp1251 map
  EXPECT_EQ(FindGlobalCommandWord("BEYOND"), 0);
  EXPECT_EQ(FindGlobalCommandWord("G30"), 30);
  // The leading blanks are gone from the stored word too, not just ignored in the lookup.
  EXPECT_EQ(GetCommandWord(kGlobalWords, 10), "PAD");
  EXPECT_EQ(FindBaseCommandWord("b35"), 35);
  EXPECT_EQ(FindBlockCommandWord("BLOCKOP"), 1);
  EXPECT_EQ(FindCompCommandWord("C24"), 24);
  EXPECT_EQ(FindConfigWord("K21"), 21);
  EXPECT_EQ(FindDialogCommandWord("D21"), 21);
}

// A word in several tables gets the kind of the table searched first. The cases show Conf before
// Base and Global before the editor's table. Words found only in the Block or Dialog table are not
// classified, and both outputs are then 0.
TEST_F(CommandWords, ClassifyTakesTheFirstTableInOrder) {
  std::vector<std::string> conf = Words(21, "K");
  // SHARED is entry 5 of Conf and entry 6 of Base, so the index as well as the kind tells which
  // table answered.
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
    // Starting from -1 shows that an unknown word sets both outputs to 0 and does not leave them
    // as they were.
    int kind = -1, index = -1;
    EXPECT_EQ(ClassifyCommandWord(c.word, kind, index), c.known) << c.word;
    EXPECT_EQ(kind, c.kind) << c.word;
    EXPECT_EQ(index, c.index) << c.word;
  }

  // A Global HELP comes before the editor's.
  std::vector<std::string> global = Words(30, "G");
  global[0] = "HELP";
  WriteWords(GlobalWordFileName, "GLOBAL.BSF", global);
  // The new file counts only after another load, which replaces the words loaded before.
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
  // LOAD is entry 4 of the text editor's table but 3 of the pixel editor's, so the table number
  // has to reach the right finder.
  EXPECT_EQ(WordLookupHook("LOAD", kEditWords), 4);
  // The hook is global; clearing it keeps this test's lookup from reaching later ones.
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
  // PU is a word of the HPGL table, but that table has no number here: 10 is unknown, as 0 is, and
  // the answer is 0.
  EXPECT_EQ(FindTableWord("PU", 10), 0);
  EXPECT_EQ(FindTableWord("B2", 0), 0);
  // GetCommandWord does know the Dialog table, so its words can be read by number though
  // FindTableWord will not search them.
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
  // An entry that could not be read holds this text and is not empty, so checking that words are
  // loaded takes a comparison with it as well as a check for empty ones.
  EXPECT_EQ(GetCommandWord(kDialogWords, 1), "error readin");
  EXPECT_EQ(FindDialogCommandWord("D1"), 0);
  EXPECT_EQ(FindDialogCommandWord("error readin"), 0);  // upper-cased, so never found
  // The ten records that exist are still used; only entries from 11 on are replaced by the error
  // text.
  EXPECT_EQ(FindCompCommandWord("C10"), 10);
  EXPECT_EQ(GetCommandWord(kCompWords, 11), "error readin");
  EXPECT_EQ(FindHpglWord("PU"), 3);  // later tables still load
}

// SetUp has cleared the tables, so a 0 here means nothing was loaded. That includes the editor and
// HPGL tables, which need no file but are filled by the same call.
TEST_F(CommandWords, APendingErrorStopsTheLoading) {
  SetInternalError("earlier failure");
  LoadCommandWords();
  EXPECT_EQ(FindBaseCommandWord("B1"), 0);
  EXPECT_EQ(FindEditCommandWord("RUN"), 0);
  EXPECT_EQ(FindHpglWord("PU"), 0);
}

TEST_F(CommandWords, SystemMessagesNeedExactly380Records) {
  std::vector<std::string> texts;
  // RecordFile adds the blank header, so 379 texts make the 380 records. The blanks around each
  // text must be gone after loading.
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
  // The size has to match exactly: with one extra byte, a count of whole records would still come
  // to 380, and with half the last record missing, rounding up would give 380 too.
  const Case bad[] = {
      {"one record short", good.substr(0, good.size() - kMessageRecordSize)},
      {"one record long", good + std::string(kMessageRecordSize, ' ')},
      {"a cut-off last record", good + "x"},
      {"half the last record", good.substr(0, good.size() - kMessageRecordSize / 2)},
      {"empty", ""},
  };
  for (const Case& c : bad) {
    // Loading is skipped while an internal error stands, so without this reset only the first bad
    // file would really be tried.
    kvtest::ResetErrorState();
    SystemMessageFileName = dir_.write("BAD.BSF", c.bytes);
    LoadSystemMessages();
    EXPECT_TRUE(InternalError.flag) << c.what;
    EXPECT_EQ(InternalError.text, "Error reading file \"" + SystemMessageFileName + "\"") << c.what;
  }

  kvtest::ResetErrorState();
  // A file that does not exist is reported with the same text as one of the wrong size.
  SystemMessageFileName = dir_.file("MISSING.BSF");
  LoadSystemMessages();
  EXPECT_EQ(InternalError.text, "Error reading file \"" + SystemMessageFileName + "\"");

  // Nothing is read while an internal error stands.
  kvtest::ResetErrorState();
  ClearInterfaceTexts();
  SetInternalError("first");
  // This is the good file, so the empty text below is due to the standing error and not to the
  // content.
  SystemMessageFileName = dir_.file("SYSMSG.BSF");
  LoadSystemMessages();
  EXPECT_EQ(InterfaceText(1), "");
  EXPECT_EQ(InternalError.text, "first");
}

// The word and message files the build puts beside the program.
TEST(ShippedCommandWords, LoadAndAnswerLookups) {
  // These tests do not use the fixture, so they reset the global state themselves, at the start
  // and at the end.
  ResetWordState();
  // ProgramDir is global and is put back at the end.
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
    // Looking a word up must lead back to its own number. Since the later of two equal words wins,
    // a duplicate would show up at the earlier one. FindTableWord does not search the Dialog
    // table, so its words are exempt from that check.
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
  // The Dialog table has its own finder, so at least its entry 21 is looked up this way.
  EXPECT_EQ(FindDialogCommandWord(GetCommandWord(kDialogWords, 21)), 21);
  EXPECT_FALSE(InterfaceText(1).empty());
  EXPECT_FALSE(InterfaceText(161).empty());

  ProgramDir = savedProgramDir;
  ResetWordState();
}


// The text, program and pixel editors' words each have a place in their shipped menus,
// in both languages, but for the words the table gives no road, each for its reason.
TEST(ShippedCommandWords, EveryEditorWordIsInAShippedMenuInBothLanguages) {
  ResetWordState();
  const std::string savedProgramDir = ProgramDir;
  ProgramDir = testsupport::BinDir();
  LoadCommandWords();
  ASSERT_FALSE(HasPendingError()) << InternalError.text;
  // Words that may be absent from the menus. Only the key is used in the check; the text is there
  // for the reader.
  const std::map<std::string, const char*> unreached = {
      {"TRANSTOE", "the transformation leaves the text unchanged"},
      {"TRANSFROME", "the transformation leaves the text unchanged"},
      {"EXPORTL", "the pixel editor's word does nothing"},
  };
  const struct {
    int table;
    int count;
    std::vector<std::string> menus;
  } editors[] = {{kEditWords, kEditWordCount, {"KvTextEditor", "KvProgramEditor"}},
                 {kPixelEditorWords, kPixelEditorWordCount, {"KvPixelEditor"}}};
  // The text and program editors share one table, so a word counts as reached if either menu has
  // it. Each language is checked by itself, so a word found only in the English menus fails for
  // the other one.
  for (const auto& e : editors) {
    for (const char* language : {"", "BG"}) {
      SCOPED_TRACE(e.menus.front() + language);
      std::vector<std::string> files;
      // The language goes between the name and the extension: KvTextEditor.mnu in English and
      // KvTextEditorBG.mnu in Bulgarian.
      for (const std::string& m : e.menus) files.push_back(m + language + ".mnu");
      const std::set<std::string> reached = kvtest::ShippedMenuCommands(files);
      for (int n = 1; n <= e.count; ++n) {
        const std::string w = GetCommandWord(e.table, n);
        if (w.empty()) continue;  // the pixel editor's two empty entries
        // Either the command is the bare word, or the loop below finds one that begins with the
        // word and a blank. The blank keeps a longer word with the same beginning from counting.
        bool found = reached.count(w) + unreached.count(w) > 0;
        // HELP carries its help file.
        for (const std::string& c : reached) found = found || c.rfind(w + " ", 0) == 0;
        EXPECT_TRUE(found) << w << " is in no menu";
      }
    }
  }
  ProgramDir = savedProgramDir;
  ResetWordState();
}


// The main window's global commands: the main menu, the main chart's popups and the
// configuration's buttons reach every one a person gives; the rest are for programs.
TEST(ShippedCommandWords, EveryGlobalCommandIsInAShippedMenuOrButtonInBothLanguages) {
  ResetWordState();
  const std::string savedProgramDir = ProgramDir;
  ProgramDir = testsupport::BinDir();
  LoadCommandWords();
  ASSERT_FALSE(HasPendingError()) << InternalError.text;
  // Keyed by the entry number in the Global table, not by the word. An entry here excuses the
  // command from being in a menu or on a button; a new global command needs either a place there
  // or a line here.
  const std::map<int, const char*> unreached = {
      {4, "no command"},
      {9, "pops up the menu file a button or a program names; the right button pops up the chart's"},
      {26, "no command"},
      {12, "compiles the source a program names; the program editor's Compile does it for a person"},
      {13, "runs a command line a program gives; the command prompt runs what a person types"},
      {16, "runs the dialog form a program names"},
      {17, "starts the outside program a program names"},
      {18, "sends a program's request to QdW"},
      {19, "starts QdW with the folder and program a program names"},
      {21, "centres the view on the point a button's command carries"},
      {27, "binds a program's command text to an event"},
      {28, "sets the window's title and sizes for a program"},
      {29, "UDP messaging between programs"},
      {30, "a datagram received from another program"},
  };
  for (const std::string language : {"", "BG"}) {
    SCOPED_TRACE(language.empty() ? "English" : "Bulgarian");
    // Commands from the menus and from the buttons go into one set, because being in either is
    // enough.
    std::set<std::string> reached =
        kvtest::ShippedMenuCommands({"KvMain" + language + ".mnu", "KVLBNEWMENU" + language + ".MNU",
                             "KVLBEDITMENU1" + language + ".MNU", "KVLBEDITMENU2" + language + ".MNU"});
    std::ifstream cfg(testsupport::BinDir() + "/KvDefault" + language + ".cfg");
    bool buttons = false;
    for (std::string line; std::getline(cfg, line);) {
      // Only lines between BUTTONS and ENDBLOCK describe buttons, and those starting with a colon
      // are skipped.
      if (line.rfind("BUTTONS", 0) == 0) buttons = true;
      else if (line.rfind("ENDBLOCK", 0) == 0) buttons = false;
      else if (buttons && line[0] != ':') {
        // The command is the third field, between the second and the third semicolon: in "a;b;c;d"
        // it is c. Without a third semicolon the rest of the line is taken.
        const size_t a = line.find(';'), b = line.find(';', a + 1), c = line.find(';', b + 1);
        reached.insert(TextToUpper(line.substr(b + 1, c - b - 1)));
      }
    }
    std::set<std::string> words;
    // Keeps only the command's word and drops its arguments, which start at a blank, an opening
    // bracket or an equals sign. "WORD (1)" and "WORD=1" both leave WORD.
    for (const std::string& command : reached) words.insert(command.substr(0, command.find_first_of(" (=")));
    for (int n = 1; n <= kGlobalWordCount; ++n)
      EXPECT_NE(words.count(GetCommandWord(kGlobalWords, n)) + unreached.count(n), 0u)
          << n << " " << GetCommandWord(kGlobalWords, n) << " is in no menu or button";
  }
  ProgramDir = savedProgramDir;
  ResetWordState();
}

// A caption of a Bulgarian menu that is the English one at the same place is a word the
// translation missed; so is a button of the Bulgarian configuration.
TEST(ShippedCommandWords, BulgarianMenusAndButtonsHaveNoEnglishCaption) {
  std::vector<std::string> copies;
  // Picks the Bulgarian menus by the end of the name in either letter case. Names beginning with
  // QDW are left out.
  for (const auto& e : std::filesystem::directory_iterator(testsupport::BinDir())) {
    const std::string name = e.path().filename().string(), upper = TextToUpper(name);
    if (upper.size() > 6 && upper.compare(upper.size() - 6, 6, "BG.MNU") == 0 && upper.rfind("QDW", 0) != 0)
      copies.push_back(name);
  }
  // Without a lower limit, a wrong folder or a changed naming rule would leave nothing to compare
  // and the test would pass.
  ASSERT_GE(copies.size(), 20u);
  // Reads a menu file of either format into a tree. The first line that is neither empty nor
  // starts with a colon tells which: MENU means a whole menu, anything else a popup.
  const auto read = [](const std::string& file) {
    MenuTree tree;
    MenuCommandStore store;
    std::ifstream in(file);
    std::string first;
    while (std::getline(in, first) && (first.empty() || first[0] == ':')) {
    }
    if (first.rfind("MENU", 0) == 0) ReadMenuFile(tree, store, file);
    else ReadPopupMenuFile(file, tree, store, 'T');
    EXPECT_FALSE(HasPendingError()) << file;
    // Clears an error left by this file, so that it is not reported again for the next one.
    ClearAllErrors();
    FreeHardStack(store);
    return tree;
  };
  // A std::function and not a plain auto lambda, because the body calls itself for the submenus.
  std::function<void(const std::vector<std::unique_ptr<MenuItemDef>>&, const std::vector<std::unique_ptr<MenuItemDef>>&,
                     const std::string&)>
      compare = [&](const auto& english, const auto& bulgarian, const std::string& file) {
        // The items are paired by position, so both lists need the same length. A failure here
        // ends only this level; the remaining menus are still compared.
        ASSERT_EQ(english.size(), bulgarian.size()) << file;
        for (size_t i = 0; i < english.size(); ++i) {
          const MenuItemDef &e = *english[i], &b = *bulgarian[i];
          // The command is the hint up to its first blank. What follows may differ between the
          // languages.
          EXPECT_EQ(e.hint.substr(0, e.hint.find(' ')), b.hint.substr(0, b.hint.find(' ')))
              << file << ": the same command at the same place";
          if (!e.separator() && !e.caption.empty()) {
            EXPECT_NE(e.caption, b.caption) << file;
          }
          // Goes down into the submenus and ends where an item has none.
          compare(e.items, b.items, file);
        }
      };
  for (const std::string& copy : copies) {
    // Drops the BG before the extension and keeps the extension as written: KvMainBG.mnu gives
    // KvMain.mnu.
    const std::string english = copy.substr(0, copy.size() - 6) + copy.substr(copy.size() - 4);
    SCOPED_TRACE(copy);
    const MenuTree e = read(testsupport::BinDir() + "/" + english), b = read(testsupport::BinDir() + "/" + copy);
    compare(e.items, b.items, copy);
  }
  // Collects the captions of the button block, the text before the first semicolon, in the order
  // of the file.
  const auto captions = [](const std::string& file) {
    std::vector<std::string> out;
    std::ifstream cfg(testsupport::BinDir() + "/" + file);
    bool buttons = false;
    for (std::string line; std::getline(cfg, line);) {
      if (line.rfind("BUTTONS", 0) == 0) buttons = true;
      else if (line.rfind("ENDBLOCK", 0) == 0) buttons = false;
      else if (buttons && line[0] != ':') out.push_back(line.substr(0, line.find(';')));
    }
    return out;
  };
  const auto english = captions("KvDefault.cfg"), bulgarian = captions("KvDefaultBG.cfg");
  // Buttons are paired by position too, so a different count would compare captions of unrelated
  // buttons or run past the shorter list.
  ASSERT_EQ(english.size(), bulgarian.size());
  for (size_t i = 0; i < english.size(); ++i) EXPECT_NE(english[i], bulgarian[i]);
}

}  // namespace
