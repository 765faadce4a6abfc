// The language files that ship beside QdW: record shapes, word rules and complete texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Cp1251.h"
#include "platform/RecordFile.h"
#include "platform/SystemReasons.h"
#include "tests/data/ShippedFile.h"
#include "tests/support/TempDir.h"

namespace {

using datatest::ReadShipped;

std::string Trim(const std::string& s) {
  // Only blanks are cut, so a tab would stay. A record of nothing but blanks becomes "", which is
  // how the tests below recognise an unfilled number.
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Row n of a fixed-width table, trimmed as the program reads it.
std::vector<std::string> Rows(const std::string& name, size_t width) {
  const std::string data = ReadShipped(name);
  std::vector<std::string> rows;
  // Record 0 is kept, so rows[n] is record n. A tail shorter than the width is dropped without
  // notice; the file size check in TablesHaveTheirRecordShape is what catches it.
  for (size_t at = 0; at + width <= data.size(); at += width) rows.push_back(Trim(data.substr(at, width)));
  return rows;
}

// The source literals are UTF-8 and the shipped files are cp1251, so expected Cyrillic text is
// converted before bytes are compared.
std::string U(const char* utf8) { return platform::Utf8ToCp1251(utf8); }

// Lookups upper-case only their key (a..z and 224..255), so a stored word with such a byte is never found.
bool IsUpperWord(const std::string& w) {
  // The byte must be unsigned: as a signed char a Cyrillic letter would be negative and the test
  // against 224 would never hold.
  for (unsigned char c : w)
    if ((c >= 'a' && c <= 'z') || c >= 224) return false;
  return true;
}

struct Lang {
  const char* tab;  // "Eng" or "Lan"
  const char* suf;  // "E" or "L"
};
const Lang kLangs[] = {{"Eng", "E"}, {"Lan", "L"}};

// Table(kLangs[0], 3) gives "qdwEng3.BSF". Kinds 1 and 2 hold texts in 50-byte records, 3 and 4
// words in 10-byte records.
std::string Table(const Lang& l, int kind) { return std::string("qdw") + l.tab + std::to_string(kind) + ".BSF"; }

// Numbers that the program posts as messages or shows as captions.
const int kNamedMessages[] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
    26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 51, 53, 54, 55, 56,
    57, 58, 59, 60, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 74, 75, 76, 77, 78, 80, 81, 82,
    83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 94, 95, 96, 97, 98, 99, 101, 103, 104, 105, 106,
    107, 108, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125,
    126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 155, 156, 157, 158, 159, 160, 161, 162,
    163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180,
    181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198,
    199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215,
    222, 223, 224, 225, 226, 227, 228, 229, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,
    256, 257, 258, 259, 260, 261, 262, 263, 264, 265
};
// The highest number, 456, needs the 457 rows that the shape test demands of table 2. A larger
// number here means more records there.
const int kNamedCaptions[] = {
    1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 25, 26, 27, 28,
    29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52,
    53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 77,
    78, 79, 80, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100,
    101, 102, 103, 104, 105, 106, 107, 108, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119,
    120, 121, 122, 123, 124, 125, 126, 127, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138,
    139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156,
    157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 173, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 193, 194,
    195, 196, 197, 198, 199, 200, 201, 202, 203, 219, 223, 230, 233, 234, 235, 236, 237, 241,
    242, 243, 244, 245, 246, 247, 248, 251, 252, 253, 256, 257, 259, 260, 261, 262, 263, 264,
    265, 266, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282,
    283, 284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300,
    303, 304, 305, 306, 307, 308, 309, 310, 311, 313, 314, 315, 316, 317, 318, 319, 320, 321,
    322, 323, 324, 325, 326, 327, 328, 330, 331,
    401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 416, 417, 418,
    419, 420, 421, 422, 423, 424, 425, 426, 427, 428, 429, 430, 431, 432, 433, 434, 435,
    450, 451, 452, 453, 454, 455, 456
};


}  // namespace

// The sizes are exact, for example 311 records of 50 bytes are 15550 bytes, so adding a message or
// a word to a table means changing its count here, in both languages.
TEST(QdwData, TablesHaveTheirRecordShape) {
  const struct { int kind; int64_t width; int64_t records; } shapes[] = {
      {1, 50, 311}, {2, 50, 457}, {3, 10, 81}, {4, 10, 17}};
  for (const Lang& l : kLangs) {
    for (const auto& s : shapes) {
      const std::string name = Table(l, s.kind);
      int64_t size = -1;
      ASSERT_EQ(platform::FileSizeOf(testsupport::BinDir() + "/" + name, size), 0) << name;
      EXPECT_EQ(size, s.width * s.records) << name;
      EXPECT_EQ(ReadShipped(name).substr(0, static_cast<size_t>(s.width)), std::string(s.width, ' '))
          << name << ": record 0 is a blank header";
    }
  }
}

// Texts are looked up by number whatever the language, so a row filled in one table and blank in
// the other would leave that language without its text.
TEST(QdwData, BothLanguagesFillTheSameNumbers) {
  for (int kind : {1, 2}) {
    const auto eng = Rows(Table(kLangs[0], kind), 50);
    const auto lan = Rows(Table(kLangs[1], kind), 50);
    ASSERT_EQ(eng.size(), lan.size());
    for (size_t n = 1; n < eng.size(); ++n)
      EXPECT_EQ(eng[n].empty(), lan[n].empty()) << "table " << kind << " row " << n;
  }
}

TEST(QdwData, EveryNamedMessageAndCaptionHasAText) {
  for (const Lang& l : kLangs) {
    const auto msgs = Rows(Table(l, 1), 50);
    for (int n : kNamedMessages) {
      // Stops before the index below could run past the end of a short table.
      ASSERT_LT(static_cast<size_t>(n), msgs.size()) << l.tab << " message " << n;
      EXPECT_FALSE(msgs[n].empty()) << l.tab << " message " << n;
    }
    const auto caps = Rows(Table(l, 2), 50);
    for (int n : kNamedCaptions) EXPECT_FALSE(caps[n].empty()) << l.tab << " caption " << n;
    // Trimmed blank rows are empty and add nothing to this check. Bytes are read as unsigned, so
    // Cyrillic letters pass and a CR, LF or tab inside a text fails.
    for (const auto* rows : {&msgs, &caps})
      for (const auto& t : *rows)
        for (unsigned char c : t) EXPECT_GE(c, 32) << l.tab << ": control byte in \"" << t << "\"";
  }
  // Buttons every dialog uses.
  EXPECT_EQ(Rows("qdwEng2.BSF", 50)[197], "OK");
  EXPECT_EQ(Rows("qdwEng2.BSF", 50)[199], "Cancel");
  // The same row as the English "Cancel": the number carries the meaning and only the text
  // changes.
  EXPECT_EQ(Rows("qdwLan2.BSF", 50)[199], U("Отказ"));
}

TEST(QdwData, WordsAreUpperCaseSingleAndUnique) {
  for (const Lang& l : kLangs) {
    for (int kind : {3, 4}) {
      const auto rows = Rows(Table(l, kind), 10);
      // A new set for each table, so the same word may stand in both table 3 and table 4.
      std::set<std::string> seen;
      // Starts at 1 because the blank header would fail the check for empty words.
      for (size_t n = 1; n < rows.size(); ++n) {
        const std::string& w = rows[n];
        const std::string where = Table(l, kind) + " row " + std::to_string(n) + " \"" + w + "\"";
        EXPECT_FALSE(w.empty()) << where;
        EXPECT_TRUE(IsUpperWord(w)) << where;
        // The dispatcher ends a word at a blank, "(" or "=".
        EXPECT_EQ(w.find_first_of(" (="), std::string::npos) << where;
        // A repeated word would hide the lower row from every lookup.
        EXPECT_TRUE(seen.insert(w).second) << where;
      }
    }
  }
}

TEST(QdwData, CommandWordsDoNotShadowOtherRoles) {
  // Assignments reach only names that are no command word.
  const char* systemVariables[] = {"PI", "E", "SRESULT$", "THISYEAR", "BLOCKR1", "BLOCKR2", "BLOCKC1", "BLOCKC2",
                                   "THISMONTH", "THISDAY", "THISDAYW", "CONNECTEDADDR", "USERSCONNECTED",
                                   "LASTSENDER", "STRINGDELIMITER"};
  // A block sub-word equal to a function name would make that function unusable on a block.
  const char* functions[] = {
      "SIN", "COS", "TAN", "ARCTAN", "LN", "EXP", "ROUND", "ABS", "INT", "RND", "RU", "COUNTRR", "COUNTCC",
      "COUNTR", "COUNTC", "POZI", "NEGA", "BLOCKR", "BLOCKC", "LENBASE", "LENCELL", "CURR", "CURC", "FPARAM",
      "FUNC", "DIV", "MOD", "TYP", "COUNTRNZ", "COUNTCNZ", "EXIST", "SUM", "POSIT", "EQU", "UMMENU", "PRESENT",
      "SCELL", "MENU", "WEEK", "MONTH", "GWEEK", "DMONTH", "BCOUNT", "SORTED", "PMENU", "EXISTP", "LENSTR",
      "GETOK", "DATETODMYW", "WORDN", "DMYTODATE", "RTOST", "STTOR", "EXISTPS", "EXISTFS", "GETWIND",
      "CBASENAME", "MONTHN", "WEEKN", "LOCALSRVADR", "UCELL", "SCOPY", "CHECKBULEGN", "CHECKBULSTAT",
      "CONTAINSL", "FORMATN", "NICKADDRESS", "DHTONUM", "NUMTODH", "CHECKBULNDR", "CHECKHTML", "STRPOS",
      "EXECDLL"};
  for (const Lang& l : kLangs) {
    const auto cmd = Rows(Table(l, 3), 10);
    const auto sub = Rows(Table(l, 4), 10);
    // The checks below index fixed rows up to 78, so a short table must end the test here.
    ASSERT_EQ(cmd.size(), 81u);
    ASSERT_EQ(sub.size(), 17u);
    for (const char* v : systemVariables)
      EXPECT_EQ(std::find(cmd.begin(), cmd.end(), v), cmd.end()) << l.tab << ": " << v;
    for (const char* f : functions)
      EXPECT_EQ(std::find(sub.begin(), sub.end(), f), sub.end()) << l.tab << ": " << f;

    // Skipping a false IF block matches IF, ELSE and ENDIF as prefixes of a line.
    for (int key : {23, 25, 78})
      for (size_t n = 1; n < cmd.size(); ++n) {
        // Every word begins with itself, so the keyword's own row is left out.
        if (static_cast<int>(n) == key) continue;
        // With a start of 0, rfind matches only at the beginning and so tests for a prefix. For
        // "IF", a word "IFX" would give 0 and fail, while "ENDIF" gives npos and passes.
        EXPECT_NE(cmd[n].rfind(cmd[key], 0), 0u) << l.tab << ": " << cmd[n] << " begins with " << cmd[key];
      }

    // The one-word block command is one leading character and a sub-word.
    ASSERT_GT(cmd[28].size(), 1u);
    // The search skips the blank header. For a word such as "XYZ" the sub-word "YZ" would have to
    // be in table 4.
    EXPECT_NE(std::find(sub.begin() + 1, sub.end(), cmd[28].substr(1)), sub.end()) << l.tab << ": " << cmd[28];

    // The network menu items run the fixed lines "net server (1)" and "net client (1)" in either language.
    EXPECT_EQ(cmd[76], "NET") << l.tab;
  }
  // Pins the row numbers used above: 23, 25 and 78 are the keywords of the prefix check. The other
  // language may have its own words in these rows.
  const auto eng = Rows("qdwEng3.BSF", 10);
  EXPECT_EQ(eng[23], "IF");
  EXPECT_EQ(eng[24], "THEN");
  EXPECT_EQ(eng[25], "ELSE");
  EXPECT_EQ(eng[78], "ENDIF");
  EXPECT_EQ(eng[80], "IMPLODE");
}

namespace {

// Splits a CR LF text into lines; a bare LF or a missing last line end is a fault.
std::vector<std::string> CrLfLines(const std::string& text, const std::string& name) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t lf = text.find('\n', at);
    // lf == at is an LF with nothing before it on its line; testing it first also keeps lf - 1
    // from going below 0 at the start of the text.
    if (lf == std::string::npos || lf == at || text[lf - 1] != '\r') {
      // ADD_FAILURE records the fault and lets the function go on; an ASSERT macro cannot be used
      // here because the function returns a value. The caller gets the lines read so far.
      ADD_FAILURE() << name << ": line without CR LF at byte " << at;
      break;
    }
    // In "a\r\nb\r\n" the first LF is at 2, so the line is 2 - 1 - 0 = 1 byte long, "a", and the
    // next one starts at 3.
    lines.push_back(text.substr(at, lf - 1 - at));
    at = lf + 1;
  }
  return lines;
}

// Section name -> its data lines, as the loader reads them.
std::map<std::string, std::vector<std::string>> Sections(const std::vector<std::string>& lines) {
  // The number of lines taken after each heading. N20 has 21 because it runs from 0 to 20, so the
  // index is the number itself; in N100 the index counts tens.
  const std::map<std::string, size_t> counts = {{"DAYSOFWEEK", 7}, {"MONTHS", 12}, {"N20", 21},  {"N100", 11},
                                                {"N1000", 11},     {"THSSTR", 2},  {"MLNSTR", 3}, {"CONCSTR", 1}};
  std::map<std::string, std::vector<std::string>> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty() || lines[i][0] != '*') continue;
    const auto it = counts.find(lines[i].substr(1));
    // An unknown heading is passed over, and its lines are not collected.
    if (it == counts.end()) continue;
    auto& data = out[it->first];
    // The bound on i + k leaves a section short when the text ends early, which the size checks in
    // the test then report. i itself is not moved on, so the data lines are scanned for headings
    // too.
    for (size_t k = 1; k <= it->second && i + k < lines.size(); ++k) data.push_back(lines[i + k]);
  }
  return out;
}

// The word for language 1 of a "language 2, language 1" line; a quoted part is empty.
std::string Language1Word(const std::string& line) {
  // "двадесет,twenty" gives "twenty". Without a comma find returns npos, which wraps to 0 when 1
  // is added, so the whole line is taken.
  const std::string w = Trim(line.substr(line.find(',') + 1));
  return !w.empty() && w[0] == '\'' ? "" : w;
}

}  // namespace

TEST(QdwData, SystemWordsFilesHaveEverySection) {
  for (const Lang& l : kLangs) {
    const std::string name = std::string("QdWSystemWords") + l.suf + ".txt";
    const std::string text = ReadShipped(name);
    EXPECT_LE(text.size(), 65000u) << name << " must fit the text buffer";
    auto sec = Sections(CrLfLines(text, name));
    // The eight names known to Sections. This has to come before the lookups below, since
    // operator[] on a map would add a missing section as an empty one.
    ASSERT_EQ(sec.size(), 8u) << name;
    EXPECT_EQ(sec["DAYSOFWEEK"].size(), 7u);
    EXPECT_EQ(sec["MONTHS"].size(), 12u);
    for (const char* s : {"DAYSOFWEEK", "MONTHS"})
      for (const auto& w : sec[s]) {
        // A line beginning with "*" here means that the section was too short and the next heading
        // was taken as its data.
        EXPECT_FALSE(w.empty() || w[0] == '*') << name << " " << s;
        // In cp1251 a letter is one byte, so the limit is 12 letters in either language.
        EXPECT_LE(w.size(), 12u) << name << " " << w;
      }
    // CONCSTR is left out because its single line is compared whole further down.
    for (const char* s : {"N20", "N100", "N1000", "THSSTR", "MLNSTR"}) {
      const auto& data = sec[s];
      ASSERT_FALSE(data.empty()) << name << " " << s;
      for (size_t n = 0; n < data.size(); ++n) {
        EXPECT_NE(data[n].find(','), std::string::npos) << name << " " << s << " line " << n;
        EXPECT_LE(Language1Word(data[n]).size(), 14u) << data[n];
      }
    }
    // These number words are checked inside the language loop, so both files must hold the same
    // ones; the names of days and months are what differs between them. Zero has no word in
    // language 1.
    EXPECT_EQ(Language1Word(sec["N20"][0]), "");
    EXPECT_EQ(Language1Word(sec["N20"][20]), "twenty");
    EXPECT_EQ(Language1Word(sec["N100"][5]), "fifty");
    EXPECT_EQ(Language1Word(sec["MLNSTR"][0]), "one million");
    EXPECT_EQ(Language1Word(sec["MLNSTR"][1]), "million");
    EXPECT_EQ(Language1Word(sec["MLNSTR"][2]), "two million");
    EXPECT_EQ(sec["N20"][20].substr(0, sec["N20"][20].find(',')), U("двадесет"));
    EXPECT_EQ(sec["CONCSTR"][0], U("'и',''"));
  }
  // The lists count from 0: the week starts with Sunday at 0, and December is at 11.
  EXPECT_EQ(Sections(CrLfLines(ReadShipped("QdWSystemWordsE.txt"), "E"))["DAYSOFWEEK"][0], "Sunday");
  EXPECT_EQ(Sections(CrLfLines(ReadShipped("QdWSystemWordsL.txt"), "L"))["MONTHS"][11], U("Декември"));
}

TEST(QdwData, EditorMenusAreValidMenuFiles) {
  const std::set<std::string> editorWords = {
      "NEWTEXT",  "NEWMENU",   "NEWPROG",     "LOAD",        "CLOSE",       "SAVE",        "SAVEAS",
      "SAVEALL",  "EXIT",      "EXPORT",      "IMPORT",      "SEARCH",      "REPLACE",     "SEARCHNEXT",
      "SEARCHALL", "WINTODOS", "DOSTOWIN",    "ALLTOSMALL",  "ALLTOCAPIT",  "NOTABS",      "CLIPR",
      "RUNPROG",  "PROGPARS",  "EXPRESS",     "COLOR_NT",    "COLOR_BK",    "COLOR_BL",    "COLOR_1",
      "COLOR_2",  "COLOR_STR", "COLOR_NUM",   "COLOR_REM",   "FONTSIZE",    "FONTSTYLE1N", "FONTSTYLE1B",
      "FONTSTYLE1I", "FONTSTYLE2N", "FONTSTYLE2B", "FONTSTYLE2I", "UNDO",   "TRANSTOE",    "TRANSFROME",
      "PRINT",    "REDO"};
  for (const char* base : {"QdWTextEditor", "QdWProgramEditor", "QdWMenuEditor"}) {
    for (const Lang& l : kLangs) {
      const std::string name = std::string(base) + l.suf + ".mnu";
      // The keyword that opens an item is translated, but the command words after it are the same
      // in both languages.
      const std::string keyword = l.suf[0] == 'E' ? "MENU" : U("МЕНЮ");
      int items = 0, exits = 0;
      for (const std::string& line : CrLfLines(ReadShipped(name), name)) {
        if (line.empty() || line[0] == ':') continue;
        ASSERT_EQ(line.rfind(keyword + " ", 0), 0u) << name << ": " << line;
        // The command is what follows the first ")", so no ")" may stand earlier in the line.
        const size_t close = line.find(')');
        ASSERT_NE(close, std::string::npos) << name << ": " << line;
        const std::string command = Trim(line.substr(close + 1));
        // "SAVE;x" gives "SAVE". With no ";" find returns npos and the whole command is the word.
        const std::string word = command.substr(0, command.find(';'));
        // An item without a command is allowed, but it does not count towards the items.
        if (word.empty()) continue;
        EXPECT_TRUE(editorWords.count(word)) << name << ": " << word;
        ++items;
        exits += word == "EXIT";
      }
      EXPECT_GT(items, 0) << name;
      // Each menu must offer EXIT exactly once: none or a second one fails.
      EXPECT_EQ(exits, 1) << name;
    }
  }
}

// The system's reasons a failed file operation gives are one list in both programs
// (platform/SystemReasons.h): QdW's messages 253 to 262, 264, 265, 266 on, 297 and 305 on
// and Kv's error messages 180 on, 225 and 235 on say the same, in each language.
TEST(QdwData, TheSystemsReasonsAreKvsInEachLanguage) {
  const struct {
    const Lang& qdw;
    const char* kv;
  } pairs[] = {{kLangs[0], "KvErrorMessages.bsf"}, {kLangs[1], "KvErrorMessagesBG.bsf"}};
  constexpr int kReasons = platform::kSystemReasonCount;
  constexpr int kOpenElsewhere = static_cast<int>(platform::SystemReason::OpenElsewhere);
  constexpr int kNoLink = static_cast<int>(platform::SystemReason::NoLink);
  for (const auto& p : pairs) {
    const auto qdw = Rows(Table(p.qdw, 1), 50);
    const auto kv = Rows(p.kv, 50);
    // Enough for rows up to 307 and 237, which is three reasons after kNoLink. A longer list needs
    // both limits raised.
    ASSERT_GE(qdw.size(), 308u);
    ASSERT_GE(kv.size(), 238u);
    for (int i = 0; i < kReasons; ++i) {
      // OpenElsewhere is tested first because its number would otherwise fall into one of the
      // ranges. Reasons 0 to 9 are rows 253 to 262, 10 is 264, 11 is 265, 12 is 266 and so on up
      // to kNoLink; the next one after that is 305.
      const size_t q = i == kOpenElsewhere ? 297
                       : i > kNoLink    ? static_cast<size_t>(305 + i - kNoLink - 1)
                       : i > 11         ? static_cast<size_t>(266 + i - 12)
                       : i == 11        ? 265
                       : i == 10        ? 264
                                        : static_cast<size_t>(253 + i);
      // Kv's rows run on without gaps from 180, so reason 11 is 191, until the first reason after
      // kNoLink goes to 235.
      const size_t k = i == kOpenElsewhere ? 225 : i > kNoLink ? static_cast<size_t>(235 + i - kNoLink - 1)
                                                               : static_cast<size_t>(180 + i);
      // Two blank rows would be equal, so the text is checked for being there before it is
      // compared.
      EXPECT_FALSE(qdw[q].empty()) << p.kv << " reason " << i;
      EXPECT_EQ(kv[k], qdw[q]) << p.kv << " reason " << i;
    }
  }
  // The loop shows only that both programs agree. These two lines tie reasons 2 and 11 to their
  // actual texts, so a shift made in both tables alike is noticed.
  EXPECT_EQ(Rows("KvErrorMessagesBG.bsf", 50)[182], U("Няма свободно място на диска"));
  EXPECT_EQ(Rows("KvErrorMessagesBG.bsf", 50)[191], U("заменен или изтрит от друга програма"));
}
