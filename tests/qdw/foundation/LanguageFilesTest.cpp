/*
 * Checks which language files are selected and how captions, system words and number words are
 * loaded from them. InterfaceLanguage and CommandWordLanguage are set first, then
 * SetupLanguageFiles derives the file names and posts an error for each missing file it checks.
 * The loaders read from those names, and LoadLanguage does the whole sequence. Names, words and
 * captions live in shared variables, so later tests depend on TearDown putting them back.
 */
#include <gtest/gtest.h>

#include "platform/Cp1251.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "tests/qdw/foundation/FoundationFixture.h"

using namespace qdw;
using qdwtest::FoundationTest;
using qdwtest::Records;

namespace {

class LanguageTest : public FoundationTest {
 protected:
  // Restores the languages and words before the base class frees the stacks.
  void TearDown() override {
    InterfaceLanguage = 1;
    CommandWordLanguage = 1;
    ResetNumberWords();
    for (auto& d : DayNames) d.clear();
    for (auto& m : MonthNames) m.clear();
    FoundationTest::TearDown();
  }

  // Writes the eight files that SetupLanguageFiles looks for: four tables, three menus and the
  // word list. The table menu is not among them, and its absence posts no error.
  void WriteFileSet(const char* suffix) {
    const std::string s(suffix);
    const bool e = s == "E";
    for (const char* name : {"1.BSF", "2.BSF", "3.BSF", "4.BSF"})
      dir.write(std::string(e ? "qdwEng" : "qdwLan") + name, Records(50, {{1, "x"}}));
    for (const char* menu : {"QdWTextEditor", "QdWProgramEditor", "QdWMenuEditor"}) dir.write(menu + s + ".mnu", "");
    dir.write("QdWSystemWords" + s + ".txt", "");
  }
};

}  // namespace

TEST_F(LanguageTest, FileSetsFollowBothLanguages) {
  InterfaceLanguage = 2;
  CommandWordLanguage = 1;
  SetupLanguageFiles();
  // The interface language picks the message and caption tables, while the command-word language
  // picks the tables numbered 3 and 4.
  EXPECT_EQ(MessageTableFile(), InProgramFolder("qdwLan1.BSF"));
  EXPECT_EQ(CommandWordTableFile(), InProgramFolder("qdwEng3.BSF"));
  EXPECT_EQ(SubWordTableFile(), InProgramFolder("qdwEng4.BSF"));
  EXPECT_EQ(LanguageFiles.tableMenu, "QdWTableMenuL.mnu");
  EXPECT_EQ(ErrorCount(), 8);  // nothing of language 2 exists in the folder
  ClearErrorState();

  // The result depends on the call before: language 2 was set up last, so its caption table stays
  // in use.
  InterfaceLanguage = 3;  // a help translation keeps the files of the language before
  SetupLanguageFiles();
  EXPECT_EQ(CaptionTableFile(), InProgramFolder("qdwLan2.BSF"));
  ClearErrorState();

  WriteFileSet("E");
  InterfaceLanguage = 1;
  SetupLanguageFiles();
  EXPECT_FALSE(IsErrorPending()) << Errors();
  // WriteFileSet has replaced message 1 with "x"; the text is put back because the error for the
  // missing menu is built from it.
  dir.write("qdwEng1.BSF", Records(50, {{1, "File not found"}}));
  std::remove(dir.file("QdWMenuEditorE.mnu").c_str());
  SetupLanguageFiles();
  ASSERT_EQ(ErrorCount(), 1);
  EXPECT_EQ(ErrorTextAt(0), "File not found " + InProgramFolder("QdWMenuEditorE.mnu"));
}

TEST_F(LanguageTest, CaptionsStopAtTheEndOfTheTable) {
  std::map<int, std::string> rows;
  // The blanks on both sides show that captions are trimmed when loaded.
  for (int i = 1; i < 100; ++i) rows[i] = "  caption " + std::to_string(i) + "  ";
  dir.write("qdwEng2.BSF", Records(50, rows));
  LoadInterfaceCaptions();
  EXPECT_EQ(CaptionText(1), "caption 1");
  EXPECT_EQ(CaptionText(99), "caption 99");
  EXPECT_EQ(CaptionText(100), "");
  EXPECT_EQ(CaptionText(331), "");
  EXPECT_EQ(CaptionText(332), "");
  EXPECT_EQ(ReadLanguageText(101, 7), "caption 7");
  std::remove(dir.file("qdwEng2.BSF").c_str());
  // Without the file, the old captions are cleared and no error is raised, unlike system words,
  // which stay.
  LoadInterfaceCaptions();
  EXPECT_EQ(CaptionText(1), "");
  EXPECT_FALSE(IsErrorPending());
}

TEST_F(LanguageTest, SystemWordsFillTheTables) {
  // A line starting with * opens a section, in either case, and text before the first section is
  // ignored.
  std::string words =
      "comment line\r\n*daysofweek\r\nSunday\r\nMonday\r\nTuesday\r\nWednesday\r\nThursday\r\nFriday\r\n"
      "SaturdayIsALongName\r\n*MONTHS\r\nJan\r\nFeb\r\nMar\r\nApr\r\nMay\r\nJun\r\nJul\r\nAug\r\nSep\r\nOct\r\n"
      "Nov\r\nDec\r\n*N100\r\n";
  for (int i = 0; i <= 10; ++i)
    words += i == 5 ? "'x',five-tens\r\n" : "t" + std::to_string(i) + ", T" + std::to_string(i) + "\r\n";
  words += "*CONCSTR\r\n'\xE8',\r\n*N20\r\n,\r\na2 , a1\r\n";  // N20 ends early
  dir.write("QdWSystemWordsE.txt", words);
  SetupLanguageFiles();
  ClearErrorState();
  LoadSystemWords();
  EXPECT_FALSE(IsErrorPending()) << PendingErrorText;
  EXPECT_EQ(DayNames[1], "Sunday");
  // Day names are cut to 12 characters.
  EXPECT_EQ(DayNames[7], "SaturdayIsAL");
  EXPECT_EQ(MonthNames[12], "Dec");
  EXPECT_EQ(NumberWords[1].tens[5], "five-tens");
  EXPECT_EQ(NumberWords[2].tens[5], "");
  EXPECT_EQ(NumberWords[1].tens[3], "T3");
  EXPECT_EQ(NumberWords[2].tens[3], "t3");
  // In this section the quoted letter comes back with a blank on each side, ready to join two
  // words. The empty column for language 1 becomes a single blank.
  EXPECT_EQ(NumberWords[2].conjunction, " \xE8 ");
  EXPECT_EQ(NumberWords[1].conjunction, " ");
  EXPECT_EQ(NumberWords[1].units[1], "a1");
  EXPECT_EQ(NumberWords[1].units[2], "");  // past the end of the text: empty words
  EXPECT_EQ(NumberWords[1].units[20], "");

  // A missing file keeps the words and leaves the pending text.
  std::remove(dir.file("QdWSystemWordsE.txt").c_str());
  LoadSystemWords();
  EXPECT_EQ(NumberWords[1].tens[3], "T3");
  EXPECT_TRUE(IsErrorPending());
}

TEST_F(LanguageTest, LoadLanguageWithNumberWordsFromTheFile) {
  WriteFileSet("E");
  // The first line is the form for one thousand, the second the form for several. Sections that
  // the file lacks keep their built-in words, which supply "three" and "one" below.
  dir.write("QdWSystemWordsE.txt", "*THSSTR\r\nхиляда,a thousand\r\nхиляди,thousands\r\n");
  LoadLanguage();
  ASSERT_FALSE(IsErrorPending()) << Errors() << PendingErrorText;
  std::string text;
  NumberToWords(1000, 1, text);
  EXPECT_EQ(text, "a thousand");
  // Language 0 gives the same words as language 1 here, where both language settings are 1.
  NumberToWords(3001, 0, text);
  EXPECT_EQ(text, "three thousands one");
}

TEST_F(LanguageTest, ShippedLanguageFilesLoadInBothLanguages) {
  SetProgramFolder(testsupport::BinDir());
  for (int language : {1, 2}) {
    InterfaceLanguage = CommandWordLanguage = language;
    ClearErrorState();
    LoadLanguage();
    ASSERT_FALSE(IsErrorPending()) << language << ": " << Errors() << PendingErrorText;
    EXPECT_FALSE(CaptionText(197).empty());
    EXPECT_FALSE(CaptionText(331).empty());
    EXPECT_FALSE(ReadLanguageText(1, 1).empty());
    // A failed read returns a text starting with "error reading"; rfind from position 0 tests only
    // the start.
    EXPECT_EQ(ReadMessageText(1).rfind("error reading", 0), std::string::npos);
    EXPECT_FALSE(DayNames[7].empty());
    EXPECT_FALSE(MonthNames[12].empty());
  }
  std::string text;
  NumberToWords(2000055, 1, text);
  EXPECT_EQ(text, "two million fifty five");
  NumberToWords(3000000, 1, text);
  EXPECT_EQ(text, "three million");
  NumberToWords(1005, 2, text);
  EXPECT_EQ(platform::Cp1251ToUtf8(text), "хиляда и пет");
  NumberToWords(145, 2, text);
  EXPECT_EQ(platform::Cp1251ToUtf8(text), "сто четиридесет и пет");
}
