#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qdw/commands/Implode.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "tests/qdw/commands/BlockTableTest.h"
#include "tests/qdw/commands/FailingDisks.h"

using namespace qdw;
namespace fs = std::filesystem;

namespace {

class ImplodeTest : public qdwtest::BlockTableTest {
 protected:
  void TearDown() override {
    ImplodeClose();
    BlockTableTest::TearDown();
  }

  // DATA: a plain code, a city of three values, two region columns sharing one index
  // and a name column of 40 values (so one code is a blank byte).
  std::string MakeData() {
    std::vector<std::string> rows;
    const char* cities[] = {"Sofia", "Varna", "Ruse"};
    for (int r = 1; r <= 60; ++r) {
      std::string row = std::to_string(1000 + r);
      row.resize(5, ' ');
      std::string city = cities[r % 3];
      city.resize(10, ' ');
      std::string a = "R" + std::to_string(r % 4), b = "R" + std::to_string(r % 5);
      a.resize(8, ' ');
      b.resize(8, ' ');
      std::string name = r % 7 == 0 ? "" : "n" + std::to_string(r % 40);
      name.resize(6, ' ');
      rows.push_back(row + city + a + b + name);
    }
    WriteTable("DATA", {5, 10, 8, 8, 6}, rows);
    EXPECT_EQ(Run("OPEN DATA"), "");
    return dir.read("DATA.BSF");
  }

  static std::string Implode(const std::string& name, int bag) {
    for (const std::string& line :
         {"IMPLODE 'INIT','" + name + "'," + std::to_string(bag), std::string("IMPLODE 'COL',2,'CITY',0,'M'"),
          std::string("IMPLODE 'COL',3,'REG',0,'M1'"), std::string("IMPLODE 'COL',4,'REG',-1,'M2'"),
          std::string(bag ? "" : "IMPLODE 'COL',5,'NAMES',0,'D'"), std::string("IMPLODE 'ANALIZE'"),
          std::string("IMPLODE 'WRITE'")}) {
      if (line.empty()) continue;
      const std::string e = Run(line);
      if (!e.empty()) return line + ": " + e;
    }
    return "";
  }

  void Keep(const std::vector<std::string>& names) {
    fs::create_directory(dir.file("keep"));
    for (const auto& n : names) fs::copy_file(dir.file(n), dir.file("keep/" + n));
  }
  void Restore(const std::vector<std::string>& names) {
    for (const auto& n : names) fs::copy_file(dir.file("keep/" + n), dir.file(n), fs::copy_options::overwrite_existing);
  }
};

// A pack into files of its own keeps every file it wrote, and so does an explosion:
// the table, deleted after packing, comes back as often as it is asked for.
TEST_F(ImplodeTest, ExplodeGivesBackTheTableByteForByte) {
  const std::string original = MakeData();
  const std::string format = dir.read("DATA.FMT");
  ASSERT_EQ(Implode("PACK", 0), "");
  EXPECT_EQ(dir.read("PACK.FMT"), "5\r\n1\r\n1\r\n1\r\n1\r\n");
  EXPECT_EQ(dir.read("CITY.BSF").substr(10, 30), "Ruse      Sofia     Varna     ");
  const std::vector<std::string> files = {"PACK.IMP", "PACK.FMT", "PACK.IFM", "CITY.BSF", "CITY.FMT",
                                          "REG.BSF", "REG.FMT", "NAMES.BSF", "NAMES.FMT"};
  Keep(files);
  EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "");
  for (const auto& f : files) EXPECT_EQ(dir.read(f), dir.read("keep/" + f)) << f;
  EXPECT_EQ(Run("OPEN T"), "");
  EXPECT_EQ(Run("DELTABLE DATA"), "");
  ASSERT_FALSE(fs::exists(dir.file("DATA.BSF")));
  for (int round = 1; round <= 2; ++round) {
    EXPECT_EQ(Run("IMPLODE 'OPEN','PACK'"), "") << round;
    EXPECT_EQ(Run("IMPLODE 'READ'"), "") << round;
    EXPECT_EQ(CurrentTable->dataFileName, "DATA.BSF");
    EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "") << round;
    EXPECT_EQ(dir.read("DATA.BSF"), original) << round;
    for (const auto& f : files) EXPECT_EQ(dir.read(f), dir.read("keep/" + f)) << f << " " << round;
    EXPECT_EQ(Run("OPEN T"), "");
    EXPECT_EQ(Run("DELTABLE DATA"), "");
  }
}

// The pack of the guide, into files of its own: after CLOSE and the table deleted, the
// packed files give it back.
TEST_F(ImplodeTest, APackIntoFilesOfItsOwnOutlivesItsTable) {
  WriteTable("FRUIT", {8, 8}, {"apple   red", "lime    green", "cherry  red", "pear    green"});
  const std::string original = dir.read("FRUIT.BSF");
  for (const char* line : {"OPEN FRUIT", "IMPLODE 'INIT','PACKED',0", "IMPLODE 'COL',2,'COLOURS',0,'M'",
                           "IMPLODE 'ANALIZE'", "IMPLODE 'WRITE'", "IMPLODE 'CLOSE'", "OPEN T", "DELTABLE FRUIT"})
    ASSERT_EQ(Run(line), "") << line;
  for (const char* f : {"PACKED.IMP", "PACKED.FMT", "PACKED.IFM", "COLOURS.BSF", "COLOURS.FMT"})
    EXPECT_TRUE(fs::exists(dir.file(f))) << f;
  EXPECT_EQ(Run("IMPLODE 'OPEN','PACKED'"), "");
  EXPECT_EQ(Run("IMPLODE 'READ'"), "");
  EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "");
  EXPECT_EQ(dir.read("FRUIT.BSF"), original);
}

// A pack that never got its description written is no pack: CLOSE takes away the
// dictionaries it made, and nothing that was there before.
TEST_F(ImplodeTest, CloseTakesAwayOnlyAHalfMadePack) {
  MakeData();
  WriteTable("KEEPME", {3}, {"abc"});
  EXPECT_EQ(Run("IMPLODE 'INIT','PACK',0"), "");
  EXPECT_EQ(Run("IMPLODE 'COL',2,'CITY',0,'M'"), "");
  EXPECT_EQ(Run("IMPLODE 'ANALIZE'"), "");
  EXPECT_TRUE(fs::exists(dir.file("CITY.BSF")));
  EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "");
  EXPECT_FALSE(fs::exists(dir.file("CITY.BSF")) || fs::exists(dir.file("CITY.FMT")));
  EXPECT_TRUE(fs::exists(dir.file("DATA.BSF")) && fs::exists(dir.file("KEEPME.BSF")));
}

TEST_F(ImplodeTest, BagModeRoundTripsThroughOneBag) {
  const std::string original = MakeData();
  ASSERT_EQ(Implode("PACK", 1), "");
  EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "");
  const std::string bag = dir.read("PACK.BAG");
  ASSERT_GE(bag.size(), 4u);
  EXPECT_EQ(bag.substr(0, 4), std::string("\x07\0\0\0", 4));
  for (const char* entry : {"CITY.FMT", "CITY.BSF", "REG.FMT", "REG.BSF", "PACK.FMT", "PACK.IMP", "PACK.IFM"})
    EXPECT_NE(bag.find(entry), std::string::npos) << entry;
  EXPECT_EQ(Run("OPEN T"), "");
  fs::remove(dir.file("DATA.BSF"));
  fs::remove(dir.file("DATA.FMT"));
  EXPECT_EQ(Run("ARCHIVE 'PACK.BAG','-'"), "");
  EXPECT_EQ(Run("IMPLODE 'OPEN','PACK'"), "");
  EXPECT_EQ(Run("IMPLODE 'READ'"), "");
  EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "");
  EXPECT_EQ(dir.read("DATA.BSF"), original);
}

// The bag appears whole, with its dictionaries and its code, or not at all: never empty
// while the implosion is under way, nor cut short by a write that fails.
TEST_F(ImplodeTest, ABagModeImplosionWritesItsBagWholeOrNotAtAll) {
  MakeData();
  for (const char* line : {"IMPLODE 'INIT','PACK',1", "IMPLODE 'COL',2,'CITY',0,'M'", "IMPLODE 'ANALIZE'"})
    ASSERT_EQ(Run(line), "") << line;
  EXPECT_FALSE(fs::exists(dir.file("PACK.BAG")));
  // The bag's second write: the operation's note takes the first two.
  qdwtest::FailFileWrites(4, 1);
  EXPECT_EQ(Run("IMPLODE 'WRITE'"), "Write error: PACK.BAG (No space left on device) ");
  qdwtest::StopFailingWrites();
  EXPECT_FALSE(fs::exists(dir.file("PACK.BAG")));
  // A write spends the analysis: the pack is made again from it.
  EXPECT_EQ(Run("IMPLODE 'ANALIZE'"), "");
  EXPECT_EQ(Run("IMPLODE 'WRITE'"), "");
  EXPECT_EQ(dir.read("PACK.BAG").substr(0, 4), std::string("\x05\0\0\0", 4));
  EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "");
}

TEST_F(ImplodeTest, VerbsCheckTheirArgumentsAndOrder) {
  MakeData();
  const struct {
    const char* line;
    std::string error;
  } cases[] = {
      {"IMPLODE", ReadMessageText(66) + "  cmd"},
      {"IMPLODE 5", ReadMessageText(66) + "  cmd"},
      {"IMPLODE 'SQUASH'", ReadMessageText(58) + " SQUASH"},
      {"IMPLODE 'init','P','1'", ReadMessageText(70) + " INIT"},
      {"IMPLODE 'COL',1,'A',0,'M'", "No table is open for packing"},
      {"IMPLODE 'ANALIZE'", "No table is open for packing"},
      {"IMPLODE 'READ'", "No packed table is open for unpacking"},
      {"IMPLODE 'INIT','P',0", ""},
      {"IMPLODE 'INIT','P',0", "Implosion needs close"},
      {"IMPLODE 'COL',2,'A',0,'Q'", ReadMessageText(70) + " Q"},
      {"IMPLODE 'COL',2,'A',0,'M'", ""},
      {"IMPLODE 'COL',3,'B',-1,'M2'", ReadMessageText(70) + " M2"},  // the owner is M, not M1
      {"IMPLODE 'COL',3,'B',1,'M2'", ReadMessageText(70) + " M2"},   // the owner must come first
      {"IMPLODE 'COL',9,'B',0,'M'", ReadMessageText(70) + " P.IFM"},
      {"IMPLODE 'CLOSE'", ""},
      {"IMPLODE 'INIT','P',1", ""},
      {"IMPLODE 'COL',2,'A',0,'D'", ReadMessageText(70) + ", must be in memory"},  // a bag holds no D tables
      {"IMPLODE 'CLOSE'", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.error) << c.line;
}

TEST_F(ImplodeTest, DamagedPartsAreRefused) {
  MakeData();
  ASSERT_EQ(Implode("PACK", 0), "");
  const std::vector<std::string> files = {"PACK.IMP", "PACK.FMT", "PACK.IFM", "CITY.BSF", "CITY.FMT",
                                          "REG.BSF", "REG.FMT", "NAMES.BSF", "NAMES.FMT"};
  Keep(files);
  EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "");
  const std::string ifm = dir.read("keep/PACK.IFM");
  const std::string imp = dir.read("keep/PACK.IMP");
  const std::string city = dir.read("keep/CITY.BSF");
  const struct {
    const char* name;
    const char* file;
    std::string bytes;
    const char* verb;
    std::string error;
  } cases[] = {
      {"description cut short", "PACK.IFM", ifm.substr(0, ifm.size() - 3), "OPEN", "34 100 PACK.IFM"},
      {"description with 5000 columns", "PACK.IFM", std::string("\x88\x13\0\0", 4) + ifm.substr(4), "OPEN",
       "34 100 PACK.IFM"},
      {"code beyond its dictionary", "PACK.IMP", imp.substr(0, 14) + "\x09" + imp.substr(15), "READ",
       "34 100 PACK.IMP"},
      {"dictionary cut short", "CITY.BSF", city.substr(0, 20), "READ", "34 100 PACK.IMP"},
  };
  for (const auto& c : cases) {
    Restore(files);
    dir.write(c.file, c.bytes);
    EXPECT_EQ(Run("OPEN T"), "");
    std::string e = Run(std::string("IMPLODE 'OPEN','PACK'"));
    if (e.empty()) e = Run("IMPLODE 'READ'");
    Run("IMPLODE 'CLOSE'");
    const std::string expected = ReadMessageText(34) + c.error.substr(2);
    EXPECT_EQ(e, expected) << c.name;
  }
  Restore(files);
  fs::remove(dir.file("REG.BSF"));
  EXPECT_EQ(Run("IMPLODE 'OPEN','PACK'"), ReadMessageText(1) + " REG");
}

// A dictionary may not take the name of a table: not the open one, not another.
TEST_F(ImplodeTest, DictionariesNeverReplaceTables) {
  const std::string original = MakeData();
  const std::string format = dir.read("DATA.FMT");
  WriteTable("OTHER", {3}, {"abc"});
  const std::string other = dir.read("OTHER.BSF");
  const struct {
    const char* column;
    std::string error;
  } cases[] = {
      {"IMPLODE 'COL',2,'DATA',0,'M'", ReadMessageText(81) + " DATA.BSF"},
      {"IMPLODE 'COL',2,'OTHER',0,'M'", ReadMessageText(85) + " OTHER.BSF"},
      {"IMPLODE 'COL',2,'..\\OUT',0,'M'", ReadMessageText(81) + " ..\\OUT.BSF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run("IMPLODE 'INIT','PACK',0"), "");
    EXPECT_EQ(Run(c.column), "");
    EXPECT_EQ(Run("IMPLODE 'ANALIZE'"), c.error) << c.column;
    EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "");
    EXPECT_EQ(dir.read("DATA.BSF"), original) << c.column;
    EXPECT_EQ(dir.read("DATA.FMT"), format) << c.column;
    EXPECT_EQ(dir.read("OTHER.BSF"), other) << c.column;
    EXPECT_EQ(Run("OPEN DATA"), "");
  }
}

// READ builds the table beside the old one: a damaged code table leaves it whole, and
// the new one keeps the old format's name line.
TEST_F(ImplodeTest, ExplodeReplacesTheTableOnlyWhenWhole) {
  const std::string original = MakeData();
  dir.write("DATA.FMT", "5\r\n10\r\n8\r\n8\r\n6\r\nNCustomers\r\n");
  ASSERT_EQ(Run("OPEN DATA"), "");
  ASSERT_EQ(Implode("PACK", 0), "");
  const std::vector<std::string> files = {"PACK.IMP", "PACK.FMT", "PACK.IFM", "CITY.BSF", "CITY.FMT",
                                          "REG.BSF", "REG.FMT", "NAMES.BSF", "NAMES.FMT"};
  Keep(files);
  EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "");
  Restore(files);
  const std::string imp = dir.read("PACK.IMP");
  dir.write("PACK.IMP", imp.substr(0, imp.size() - 3) + "\x09" + imp.substr(imp.size() - 2));
  EXPECT_EQ(Run("OPEN T"), "");
  EXPECT_EQ(Run("IMPLODE 'OPEN','PACK'"), "");
  EXPECT_EQ(Run("IMPLODE 'READ'"), ReadMessageText(34) + " 100 PACK.IMP");
  EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "");
  EXPECT_EQ(dir.read("DATA.BSF"), original);

  Restore(files);
  EXPECT_EQ(Run("IMPLODE 'OPEN','PACK'"), "");
  EXPECT_EQ(Run("IMPLODE 'READ'"), "");
  EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "");
  EXPECT_EQ(dir.read("DATA.BSF"), original);
  EXPECT_EQ(dir.read("DATA.FMT"), "5\r\n10\r\n8\r\n8\r\n6\r\nNCustomers\r\n");
}

// A description names the table READ replaces and the dictionaries CLOSE deletes: none
// of them may lie outside the working folder.
TEST_F(ImplodeTest, DescriptionCannotReachOutsideTheWorkingFolder) {
  MakeData();
  ASSERT_EQ(Implode("PACK", 0), "");
  const std::vector<std::string> files = {"PACK.IMP", "PACK.FMT", "PACK.IFM", "CITY.BSF", "CITY.FMT",
                                          "REG.BSF", "REG.FMT", "NAMES.BSF", "NAMES.FMT"};
  Keep(files);
  EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "");
  fs::create_directory(dir.file("work"));
  for (const auto& n : files) fs::copy_file(dir.file("keep/" + n), dir.file("work/" + n));
  WriteTable("VICTIM", {3}, {"abc"});
  WriteTable("CITY", {3}, {"xyz"});
  const std::string victim = dir.read("VICTIM.BSF"), city = dir.read("CITY.BSF");
  EXPECT_EQ(Run("OPEN T"), "");
  EXPECT_EQ(Run("CHDIR work"), "");
  const std::string ifm = dir.read("keep/PACK.IFM");
  // The table name is the description's last field; CITY is the first dictionary's name.
  const size_t cityAt = ifm.find("CITY");
  const struct {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"table outside", ifm.substr(0, ifm.size() - 9) + "\x0D..\\VICTIM.BSF", ReadMessageText(81) + " ..\\VICTIM.BSF"},
      {"dictionary outside", ifm.substr(0, cityAt - 1) + "\x07..\\CITY" + ifm.substr(cityAt + 4),
       ReadMessageText(81) + " ..\\CITY.BSF"},
  };
  ASSERT_EQ(ifm.substr(ifm.size() - 9), std::string("\x08") + "DATA.BSF");
  for (const auto& c : cases) {
    dir.write("work/PACK.IFM", c.bytes);
    EXPECT_EQ(Run("IMPLODE 'OPEN','PACK'"), c.error) << c.name;
    EXPECT_EQ(Run("IMPLODE 'READ'"), "No packed table is open for unpacking") << c.name;
    EXPECT_EQ(Run("IMPLODE 'CLOSE'"), "") << c.name;
    EXPECT_EQ(dir.read("VICTIM.BSF"), victim) << c.name;
    EXPECT_EQ(dir.read("CITY.BSF"), city) << c.name;
  }
}

}  // namespace
