// The run-time data files that ship beside Kv: the command-word files and the two message
// files. The lookups read them by record number, so their shape and word rules matter.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/data/ShippedFile.h"

namespace {

constexpr int kWordWidth = 10;
// The editor's words are built into the program; their file only mirrors them, whole.
constexpr int kEditWordWidth = 12;
int WordWidth(const std::string& area) { return area == "Edit" ? kEditWordWidth : kWordWidth; }
constexpr int kMessageWidth = 50;

using datatest::ReadShipped;

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Records 1..count of a fixed-width file, trimmed; record 0 is skipped.
std::vector<std::string> Records(const std::string& bytes, int width) {
  std::vector<std::string> out;
  for (size_t at = width; at + width <= bytes.size(); at += width) out.push_back(Trimmed(bytes.substr(at, width)));
  return out;
}

bool IsCp1251Lower(unsigned char c) { return (c >= 'a' && c <= 'z') || c >= 224; }

// The text editor's words are built into the program; they take part in classification.
const char* const kEditWords[] = {
    "NEWTEXT",    "NEWMENU",     "NEWPROG",     "LOAD",        "CLOSE",       "SAVE",       "SAVEAS",
    "SAVEALL",    "EXIT",        "EXPORT",      "IMPORT",      "SEARCH",      "REPLACE",    "SEARCHNEXT",
    "SEARCHALL",  "WINTODOS",    "DOSTOWIN",    "ALLTOSMALL",  "ALLTOCAPIT",  "NOTABS",     "CLIPR",
    "RUN",        "PROGPARS",    "EXPRESS",     "COLOR_NT",    "COLOR_BK",    "COLOR_BL",   "COLOR_1",
    "COLOR_2",    "COLOR_STR",   "COLOR_NUM",   "COLOR_REM",   "FONTSIZE",    "FONTSTYLE1N", "FONTSTYLE1B",
    "FONTSTYLE1I", "FONTSTYLE2N", "FONTSTYLE2B", "FONTSTYLE2I", "UNDO",       "TRANSTOE",   "TRANSFROME",
    "COPYCLIPB",  "PASTECLIPB",  "HELP",        "ABOUT",       "COMPILE",     "INSPECT",    "RUNTO",
    "SHOWSTACK",  "STOP",        "STEPINTO",    "STEPOVER",    "MAINPROG",    "REDO"};

const char* const kPixelEditorWords[] = {
    "NEWPICTURE", "NEWBYBMP", "LOAD",   "SAVE", "SAVEAS", "EXIT",  "UNDO",     "IMPORTBMP",
    "EXPORTBMP",  "IMPORTL",  "EXPORTL", "ADDPIC", "INSPIC", "DELPIC", "REDO", "",
    "HELP",       "ABOUT",    "MOVIE",  "NEWBYAVI", "NEWBYCLIP", "NEWBYGIF"};

struct WordFile {
  const char* area;
  int count;
};
// Each file is record 0 plus exactly the words its table reads.
const WordFile kWordFiles[] = {{"Base", 35},   {"Block", 1}, {"Edit", 55},   {"PixE", 22},
                               {"Global", 30}, {"Comp", 24}, {"Conf", 21},   {"Dialog", 21}};

std::vector<std::string> Words(const std::string& area) {
  return Records(ReadShipped("KvCommandWords" + area + ".bsf"), WordWidth(area));
}

// Interface texts and error messages that the program refers to by number.
const int kNamedSystemMessages[] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
    28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75,
    76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99,
    100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118,
    119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137,
    138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 157,
    158, 159, 161, 162, 163, 164, 165, 166, 167, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178,
    179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197,
    198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216,
    217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 230, 232, 236, 237, 238, 239, 240,
    241, 242, 243, 244, 245, 250, 251, 252, 253, 254, 255, 257, 258, 265, 266, 267, 268, 269, 270,
    271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 283, 284, 285, 286, 287, 288, 289,
    290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 302, 303, 304, 305, 306, 307, 308,
    309, 310, 311, 312, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326, 327,
    328, 329, 330, 331, 332, 333, 334, 335, 336, 337, 338, 339, 340, 341, 342, 343, 344, 345, 346,
    347, 348, 349, 350, 351, 352, 353, 354, 355, 356, 357, 358, 359, 360, 361, 362, 363, 364, 365,
    366, 367, 368
};
const int kNamedErrorMessages[] = {
    1, 2, 3, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 25, 27, 28, 29, 30,
    31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 46, 47, 48, 49, 50, 51, 53, 54, 56, 57,
    58, 59, 60, 61, 62, 63, 65, 66, 67, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 84, 85, 87, 88, 89,
    90, 92, 93, 94, 95, 96, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
    114, 115, 116, 117, 118, 122, 123, 124, 125, 126, 127, 128, 130, 131, 132, 133, 134, 135, 137,
    138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 150, 151, 160, 161, 162, 163, 164, 170, 171, 172,
    180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 224, 225, 228, 229, 240, 260, 261, 262, 263
};

}  // namespace

TEST(KvWordFiles, HaveExactRecordCounts) {
  for (const auto& f : kWordFiles) {
    const auto bytes = ReadShipped(std::string("KvCommandWords") + f.area + ".bsf");
    EXPECT_EQ(bytes.size(), static_cast<size_t>((f.count + 1) * WordWidth(f.area))) << f.area;
    EXPECT_EQ(Trimmed(bytes.substr(0, WordWidth(f.area))), "") << f.area << ": record 0 holds no word";
  }
}

TEST(KvWordFiles, WordsAreUpperCaseAndFitARecord) {
  for (const auto& f : kWordFiles) {
    for (const auto& w : Words(f.area)) {
      EXPECT_LE(w.size(), static_cast<size_t>(WordWidth(f.area))) << f.area;
      EXPECT_EQ(w.find(' '), std::string::npos) << f.area << ": \"" << w << "\"";
      for (unsigned char c : w) EXPECT_FALSE(IsCp1251Lower(c)) << f.area << ": \"" << w << "\"";
    }
  }
}

TEST(KvWordFiles, ReadTablesHaveNoEmptyOrRepeatedWords) {
  // A blank word would match an empty command; a repeated one hides the earlier entry.
  for (const char* area : {"Base", "Block", "Global", "Comp", "Conf", "Dialog"}) {
    std::set<std::string> seen;
    for (const auto& w : Words(area)) {
      EXPECT_FALSE(w.empty()) << area;
      EXPECT_TRUE(seen.insert(w).second) << area << ": " << w << " twice";
    }
  }
}

TEST(KvWordFiles, ClassifiedTablesShareNoWord) {
  // Classification stops at the first table that knows a word (Global, Conf, Edit, Comp,
  // Base), so a word in two of them would make the later meaning unreachable.
  std::map<std::string, std::string> owner;
  auto claim = [&](const std::string& table, const std::string& w) {
    const auto [it, fresh] = owner.emplace(w, table);
    EXPECT_TRUE(fresh) << w << " is in " << it->second << " and " << table;
  };
  for (const char* area : {"Global", "Conf", "Comp", "Base"})
    for (const auto& w : Words(area)) claim(area, w);
  for (const char* w : kEditWords) claim("Edit", w);
}

TEST(KvWordFiles, CompilerEndWordsDiffer) {
  // Comp word 3 ends a sub-program and word 4 the main program: the compiler tells them apart.
  const auto comp = Words("Comp");
  ASSERT_EQ(comp.size(), 24u);
  EXPECT_NE(comp[2], comp[3]);
}

TEST(KvWordFiles, BuiltInWordFilesMirrorTheProgramTables) {
  const auto edit = Words("Edit");
  ASSERT_EQ(edit.size(), std::size(kEditWords));
  for (size_t i = 0; i < edit.size(); ++i) EXPECT_EQ(edit[i], kEditWords[i]);
  const auto pixe = Words("PixE");
  ASSERT_EQ(pixe.size(), std::size(kPixelEditorWords));
  for (size_t i = 0; i < pixe.size(); ++i) EXPECT_EQ(pixe[i], kPixelEditorWords[i]);
}

TEST(KvWordFiles, WordsTheProgramWritesOrQuotesAreThere) {
  // Opening a file from the command prompt builds "BASE ...", "DIALOG ..." or "PROGRAM ...".
  const auto global = Words("Global");
  ASSERT_EQ(global.size(), 30u);
  EXPECT_EQ(global[7], "PROGRAM");
  EXPECT_EQ(global[13], "BASE");
  EXPECT_EQ(global[15], "DIALOG");
  // The statement reader ends a statement after these keywords, so they must not be empty.
  const auto comp = Words("Comp");
  for (int n : {2, 11, 18, 20, 23}) EXPECT_FALSE(comp[n - 1].empty()) << n;
}

TEST(KvMessageFiles, SystemMessagesAreExactly380RecordsInBothLanguages) {
  for (const char* file : {"KvSystemMessages.bsf", "KvSystemMessagesBG.bsf"})
    EXPECT_EQ(ReadShipped(file).size(), 380u * kMessageWidth) << file;
}

TEST(KvMessageFiles, TheBulgarianTextsFillTheSameRecordsInCyrillic) {
  const auto en = Records(ReadShipped("KvSystemMessages.bsf"), kMessageWidth);
  const auto bg = Records(ReadShipped("KvSystemMessagesBG.bsf"), kMessageWidth);
  ASSERT_EQ(bg.size(), en.size());
  for (size_t i = 0; i < en.size(); ++i) EXPECT_EQ(bg[i].empty(), en[i].empty()) << "interface text " << i + 1;
  // Windows-1251 bytes: "Избрани:" and the Cancel caption "Отказ".
  EXPECT_EQ(bg[264 - 1], "\xC8\xE7\xE1\xF0\xE0\xED\xE8:");
  EXPECT_EQ(bg[13 - 1], "\xCE\xF2\xEA\xE0\xE7");
}

TEST(KvMessageFiles, ErrorMessagesAreWholeRecordsInBothLanguages) {
  const auto bytes = ReadShipped("KvErrorMessages.bsf");
  EXPECT_EQ(bytes.size() % kMessageWidth, 0u);
  EXPECT_GE(bytes.size() / kMessageWidth, 143u);
  const auto en = Records(bytes, kMessageWidth);
  const auto bg = Records(ReadShipped("KvErrorMessagesBG.bsf"), kMessageWidth);
  ASSERT_EQ(bg.size(), en.size());
  for (size_t i = 0; i < en.size(); ++i) EXPECT_EQ(bg[i].empty(), en[i].empty()) << "error message " << i + 1;
  // Windows-1251 bytes: "Деление на нула".
  EXPECT_EQ(bg[19 - 1], "\xC4\xE5\xEB\xE5\xED\xE8\xE5 \xED\xE0 \xED\xF3\xEB\xE0");
}

TEST(KvMessageFiles, EveryNamedMessageHasText) {
  const auto sys = Records(ReadShipped("KvSystemMessages.bsf"), kMessageWidth);
  for (int n : kNamedSystemMessages) {
    ASSERT_LE(n, static_cast<int>(sys.size()));
    EXPECT_FALSE(sys[n - 1].empty()) << "interface text " << n;
  }
  const auto err = Records(ReadShipped("KvErrorMessages.bsf"), kMessageWidth);
  for (int n : kNamedErrorMessages) {
    ASSERT_LE(n, static_cast<int>(err.size())) << "error message " << n;
    EXPECT_FALSE(err[n - 1].empty()) << "error message " << n;
  }
}

TEST(KvMessageFiles, QuotedTextsStandAsTheyAre) {
  const auto sys = Records(ReadShipped("KvSystemMessages.bsf"), kMessageWidth);
  ASSERT_EQ(sys.size(), 379u);
  EXPECT_EQ(sys[1 - 1], "OK");
  EXPECT_EQ(sys[13 - 1], "Cancel");
  EXPECT_EQ(sys[354 - 1], "Mode:Export");
  EXPECT_EQ(sys[366 - 1], "Velka Kv Cabinet transporter");
  EXPECT_EQ(sys[368 - 1], "Windows Cabinet Files");
}

// The items of a shipped menu as Kv reads them: each one's level list and command, the
// caption left out. A person who changes the language keeps every command, so each
// Bulgarian menu holds the English one's items in the same places; the configuration
// item opens the configuration of its language.
std::vector<std::string> MenuCommands(const std::string& name) {
  std::vector<std::string> items;
  const std::string bytes = ReadShipped(name);
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ':') continue;
    const size_t open = line.find(" (");
    EXPECT_NE(open, std::string::npos) << name << ": " << line;
    if (open == std::string::npos) continue;
    std::string item = Trimmed(line.substr(open + 1));
    if (const size_t cfg = item.find("'KvDefault.cfg'"); cfg != std::string::npos)
      item.replace(cfg, 15, "'KvDefaultBG.cfg'");
    items.push_back(item);
  }
  return items;
}

TEST(KvMenuFiles, EveryBulgarianMenuHoldsTheEnglishOnesItemsInPlace) {
  int pairs = 0;
  for (const auto& e : std::filesystem::directory_iterator(testsupport::BinDir())) {
    const std::string bg = e.path().filename().string();
    const size_t dot = bg.rfind('.');
    if (dot == std::string::npos || dot < 2 || (bg.substr(dot) != ".mnu" && bg.substr(dot) != ".MNU") ||
        bg.substr(dot - 2, 2) != "BG")
      continue;
    SCOPED_TRACE(bg);
    const std::string en = bg.substr(0, dot - 2) + bg.substr(dot);
    const std::vector<std::string> english = MenuCommands(en);
    EXPECT_FALSE(english.empty());
    EXPECT_EQ(MenuCommands(bg), english);
    ++pairs;
  }
  EXPECT_GE(pairs, 22) << "the shipped menus are each in both languages";
}
