/*
 * Checks that bags, archives holding a count and then each member's size, name and bytes, are
 * written exactly, unpacked whole and refused when damaged. Le32 and Member build the expected or
 * spoiled bytes by hand, so the format is tested apart from the code that writes it. The tests
 * work with files in a temporary folder, mostly under names relative to it. They share the global
 * CurrentError, which stays set after a failure and stops later adding, so it is reset around each
 * test and between expected failures.
 */
#include "kv/foundation/archives/Bags.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ErrorStateReset.h"
#include "kv/foundation/RunTimeHooks.h"
#include "tests/support/TempDir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Puts the lowest byte first. The cast to unsigned gives a negative value its plain bit pattern,
// so -1 becomes four FF bytes.
std::string Le32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}

// One member as the bag stores it.
std::string Member(const std::string& name, const std::string& data) {
  // The size counts the name's length byte, the name and the data, but not itself: A.TXT with ten
  // bytes gives 1 + 5 + 10 = 16.
  return Le32(static_cast<int32_t>(name.size() + 1 + data.size())) + std::string(1, static_cast<char>(name.size())) +
         name + data;
}

// Compares only the end, where the file name and the system's reason stand. The length check comes
// first, since the subtraction would wrap round on a shorter text.
bool ErrorEndsWith(const std::string& tail) {
  const std::string& t = CurrentError.text;
  return CurrentError.flag && t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
}

// Stands outside the fixture so that the hook, a lambda that captures nothing, can reach it.
std::vector<int32_t> progress;

class Bags : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::ResetErrorState();
    progress.clear();
  }
  void TearDown() override {
    BaseProgressHook = nullptr;
    kvtest::ResetErrorState();
  }
  testsupport::TempDir dir_{true};
};

TEST_F(Bags, AMemberIsItsSizeNameAndBytes) {
  dir_.write("A.TXT", "0123456789");
  ASSERT_TRUE(NewBag("B.KVB"));
  EXPECT_EQ(dir_.read("B.KVB"), Le32(0));
  ASSERT_TRUE(AddToBag("B.KVB", "A.TXT"));
  const std::string bag = dir_.read("B.KVB");
  ASSERT_EQ(bag.size(), 24u);
  // The name is a separate literal because A is also a hex digit and would be read as part of
  // \x05.
  EXPECT_EQ(bag, Le32(1) + Le32(16) + "\x05" "A.TXT" "0123456789");
  EXPECT_FALSE(CurrentError.flag);
}

TEST_F(Bags, MembersComeBackInOrderWithTheirFoldersAndTheLastOfTwoNamesWins) {
  dir_.write("SUB/DIR/B.DAT", "deep");
  dir_.write("E.TXT", "");
  dir_.write("D.TXT", "first");
  ASSERT_TRUE(NewBag("P.KVB"));
  ASSERT_TRUE(AddToBag("P.KVB", "SUB\\DIR\\B.DAT"));
  ASSERT_TRUE(AddToBag("P.KVB", "E.TXT"));
  ASSERT_TRUE(AddToBag("P.KVB", "D.TXT"));
  dir_.write("D.TXT", "second");
  ASSERT_TRUE(AddToBag("P.KVB", "D.TXT"));
  // A member stored with the full name of a file below the working folder comes back.
  const std::string full = dir_.file("F.TXT");
  dir_.write("F.TXT", "full");
  ASSERT_TRUE(AddToBag("P.KVB", full));
  // The offset skips the count, then the first member: 4 size bytes, 1 length byte, 13 name
  // characters and 4 of data. The next size is 6, for five name characters, their length byte and
  // no data.
  EXPECT_EQ(dir_.read("P.KVB").substr(4 + 4 + 1 + 13 + 4, 4), Le32(6));  // E.TXT: name only

  fs::remove_all(dir_.file("SUB"));
  fs::remove(dir_.file("E.TXT"));
  fs::remove(dir_.file("D.TXT"));
  fs::remove(dir_.file("F.TXT"));
  BaseProgressHook = [](int32_t p) { progress.push_back(p); };
  ASSERT_TRUE(ExtractBag("P.KVB")) << CurrentError.text;
  EXPECT_EQ(dir_.read("SUB/DIR/B.DAT"), "deep");
  EXPECT_TRUE(fs::exists(dir_.file("E.TXT")));
  EXPECT_EQ(fs::file_size(dir_.file("E.TXT")), 0u);
  EXPECT_EQ(dir_.read("D.TXT"), "second");
  EXPECT_EQ(dir_.read("F.TXT"), "full");
  // Both D.TXT members are kept in the bag, so five members give steps of 20.
  EXPECT_EQ(progress, (std::vector<int32_t>{20, 40, 60, 80, 100}));
  EXPECT_TRUE(fs::exists(dir_.file("P.KVB")));
}

TEST_F(Bags, AddingFailsWithItsCauseAndLeavesTheBagAsItWas) {
  dir_.write("A.TXT", "abc");
  EXPECT_FALSE(AddToBag("NONE.KVB", "A.TXT"));
  EXPECT_TRUE(ErrorEndsWith(" NONE.KVB (No such file or directory)")) << CurrentError.text;
  EXPECT_FALSE(fs::exists(dir_.file("NONE.KVB")));

  kvtest::ResetErrorState();
  ASSERT_TRUE(NewBag("B.KVB"));
  EXPECT_FALSE(AddToBag("B.KVB", "MISSING.TXT"));
  // The member is at fault, not the bag: named with the system's reason.
  EXPECT_TRUE(ErrorEndsWith(" MISSING.TXT (No such file or directory)")) << CurrentError.text;
  kvtest::ResetErrorState();
  BagAddFailure failure;
  // A.TXT could be added, yet the bag must not keep it when the second file fails; the check
  // further down still finds an empty bag.
  EXPECT_FALSE(AddFilesToBag("B.KVB", {"A.TXT", "MISSING.TXT"}, false, &failure));
  EXPECT_TRUE(ErrorEndsWith(" MISSING.TXT (No such file or directory)")) << CurrentError.text;
  EXPECT_EQ(failure.member, "MISSING.TXT");
  EXPECT_EQ(failure.step, "/open");

  // A damaged bag is not appended to; its bytes stay as they were.
  const std::string damaged = Le32(2) + Member("X.TXT", "xx");
  // The count says two but only one member follows.
  dir_.write("D.KVB", damaged);
  kvtest::ResetErrorState();
  EXPECT_FALSE(AddToBag("D.KVB", "A.TXT"));
  EXPECT_EQ(CurrentError.text, GetErrorMessage(260) + " D.KVB");
  EXPECT_EQ(dir_.read("D.KVB"), damaged);

  // With an error already current nothing is added and the error stays.
  kvtest::ResetErrorState();
  SetCurrentError("earlier");
  EXPECT_FALSE(AddToBag("B.KVB", "A.TXT"));
  EXPECT_EQ(CurrentError.text, "earlier");
  EXPECT_EQ(dir_.read("B.KVB"), Le32(0));
  for (const auto& e : fs::directory_iterator(dir_.path())) EXPECT_NE(e.path().filename().string()[0], '.');
}

TEST_F(Bags, HostileOrDamagedBagsWriteNothing) {
  // Where a good OK.TXT stands before the bad member, its absence afterwards shows that the whole
  // bag is checked before the first file is written.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"parent folder", Le32(2) + Member("OK.TXT", "ok") + Member("..\\ESCAPED.TXT", "evil")},
      {"parent inside a path", Le32(2) + Member("OK.TXT", "ok") + Member("A\\..\\..\\ESCAPED.TXT", "evil")},
      {"absolute outside", Le32(2) + Member("OK.TXT", "ok") + Member("/tmp/ESCAPED.TXT", "evil")},
      {"drive", Le32(2) + Member("OK.TXT", "ok") + Member("C:\\ESCAPED.TXT", "evil")},
      {"empty name", Le32(2) + Member("OK.TXT", "ok") + Member("", "evil")},
      // Found by fuzzing: a zero byte cut the name short and the unpack stopped half-way.
      {"zero byte in a name", Le32(2) + Member("OK.TXT", "ok") + Member(std::string("SI\x86S\0\x10" "a", 7), "evil")},
      {"control character", Le32(2) + Member("OK.TXT", "ok") + Member("LINE\nBREAK", "evil")},
      {"count past the members", Le32(3) + Member("OK.TXT", "ok")},
      {"negative count", Le32(-1) + Member("OK.TXT", "ok")},
      {"size past the end", Le32(1) + Le32(1000) + "\x06" "OK.TXT" "ok"},
      {"negative size", Le32(1) + Le32(-5) + "\x06" "OK.TXT" "ok"},
      {"name longer than size", Le32(1) + Le32(3) + "\x06" "OK.TXT" "ok"},
      {"truncated count", std::string("\x01\x00", 2)},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    kvtest::ResetErrorState();
    dir_.write("H.KVB", c.bytes);
    EXPECT_FALSE(ExtractBag("H.KVB")) << c.what;
    EXPECT_TRUE(CurrentError.flag) << c.what;
    EXPECT_FALSE(fs::exists(dir_.file("OK.TXT"))) << c.what;
    EXPECT_FALSE(fs::exists(dir_.file("ESCAPED.TXT"))) << c.what;
    EXPECT_FALSE(fs::exists("/tmp/ESCAPED.TXT")) << c.what;
    // Extract-and-delete keeps a bag it could not unpack completely.
    kvtest::ResetErrorState();
    EXPECT_FALSE(ExtractBagAndDelete("H.KVB")) << c.what;
    EXPECT_TRUE(fs::exists(dir_.file("H.KVB"))) << c.what;
  }
  kvtest::ResetErrorState();
  EXPECT_FALSE(ExtractBag("NOBAG.KVB"));
  EXPECT_TRUE(ErrorEndsWith(" NOBAG.KVB"));
}

TEST_F(Bags, ExtractAndDeleteRemovesABagOnlyWhenEveryMemberWasWritten) {
  dir_.write("G.KVB", Le32(1) + Member("OK.TXT", "ok"));
  ASSERT_TRUE(ExtractBagAndDelete("G.KVB"));
  EXPECT_EQ(dir_.read("OK.TXT"), "ok");
  EXPECT_FALSE(fs::exists(dir_.file("G.KVB")));
}

TEST_F(Bags, EnsureDirectoriesForMakesTheMissingFolders) {
  EnsureDirectoriesFor("ONE\\TWO\\THREE\\F.TXT");
  EXPECT_TRUE(fs::is_directory(dir_.file("ONE/TWO/THREE")));
  EnsureDirectoriesFor("PLAIN.TXT");
  // Only ONE may stand at the top: the last part of a path is not made as a folder, and PLAIN.TXT
  // needs none.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

}  // namespace
