// The words a Bulgarian window may show in Latin letters: the check the walks through
// both programs' windows make, and the README's list, which is the list in the code.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Cp1251.h"
#include "platform/WordsThatStay.h"
#include "tests/support/DocBlocks.h"
#include "tests/support/LatinWords.h"

namespace {

using testsupport::ForeignWords;

TEST(WordsThatStay, ALatinWordIsForeignUnlessItsFormOrTheListKeepsIt) {
  struct Case {
    const char* utf8;
    std::vector<std::string> foreign;
  };
  const Case cases[] = {
      {"Отказ", {}},
      {"OK", {"OK"}},                                    // Latin letters that look Bulgarian
      {"ОK", {"K"}},                                     // one Latin letter among Cyrillic ones
      {"Font Size", {"Font", "Size"}},
      {"Изнасяне Bitmap", {"Bitmap"}},
      {"Файл KvMap.kvc (C:\\DATA\\ИМЕ.BSF)", {}},        // names of files and folders
      {"Файлове BMP (*.BMP)", {}},                       // a format's name and a pattern
      {"Ctrl+F9, F5 и Esc", {}},                         // keys
      {"порт 8201/2/3, UTF-8, 0000FF", {}},              // numbers and codes
      {"X: 12 мм, Y: 3", {}},                            // axes
      {"Грешка 10061 (code:10061)", {"code"}},
      {"Програмата Kv и QdW", {}},
      {"USER_LIST иван 127.0.0.1", {"USER_LIST"}},       // a protocol word, unless the caller reads it back
      {"lev: cash:", {"lev", "cash"}},
      {"Стойностите Xx, Yy в mm; цвят FFFFFF", {}},      // fields in both cases, a colour's code
      {"По коефициенти (ax*x+by*y=R*R)", {}},           // a formula
      {"TMP_BLK_.BSF", {}},                              // a file's name with an underscore
      {"XY, Bitmaps", {"XY", "Bitmaps"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ForeignWords(platform::Utf8ToCp1251(c.utf8)), c.foreign) << c.utf8;
  EXPECT_TRUE(ForeignWords("USER_LIST", [](std::string_view w) { return w == "USER_LIST"; }).empty());
}

// The README's list of what stays in Latin letters names the words of the list in the
// code, no more and no fewer.
TEST(WordsThatStay, TheReadmeListsTheWordsOfTheListInTheCode) {
  const std::string readme = testsupport::ReadCheckoutFile("README.md");
  const std::string head = "**Some words stay in Latin letters";
  const size_t from = readme.find(head);
  ASSERT_NE(from, std::string::npos);
  const size_t to = readme.find("\n- **", from);
  const std::string part = readme.substr(from, to - from);
  std::set<std::string> listed;
  for (size_t at = part.find('`'); at != std::string::npos; at = part.find('`', at)) {
    const size_t end = part.find('`', at + 1);
    ASSERT_NE(end, std::string::npos);
    listed.insert(part.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  std::set<std::string> inCode;
  for (const platform::WordThatStays& w : platform::kWordsThatStay) {
    inCode.insert(w.word);
    EXPECT_NE(std::string(w.why), "") << w.word;
  }
  EXPECT_EQ(listed, inCode);
}

// Two DOS code pages are met: QdW's code-page block command, its export and its print take
// 866, the editors' letter conversions the Bulgarian MIK. Every menu, message and help
// text of both programs that names DOS says which one, in both languages.
TEST(WordsThatStay, EveryDosConversionNamesItsCodePage) {
  namespace fs = std::filesystem;
  int seen = 0;
  for (const char* folder : {"data/kv/menus", "data/qdw", "data/qdw/help", "data/kv"}) {
    for (const fs::directory_entry& e : fs::directory_iterator(testsupport::TestSourceDir() + "/../" + folder)) {
      if (!e.is_regular_file()) continue;
      const std::string name = e.path().filename().string();
      const std::string path = std::string(folder) + "/" + name;
      std::istringstream in(testsupport::ReadCheckoutFile(path));
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.starts_with("#") || line.starts_with(":")) continue;  // the files' own notes
        for (size_t at = line.find("DOS"); at != std::string::npos; at = line.find("DOS", at + 3)) {
          // WINTODOS and DOSTOWIN are command words, not names.
          if ((at > 0 && std::isalpha(static_cast<unsigned char>(line[at - 1]))) ||
              (at + 3 < line.size() && std::isalpha(static_cast<unsigned char>(line[at + 3]))))
            continue;
          ++seen;
          const std::string after = line.substr(at + 3, 8);
          EXPECT_TRUE(after.starts_with(" 866") || after.starts_with(" MIK") || after.starts_with(" МИК"))
              << path << ":" << number << ": " << line;
        }
      }
    }
  }
  EXPECT_GT(seen, 20);
}

}  // namespace
