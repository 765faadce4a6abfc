#include "kv/foundation/archives/CabEngine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "CabTestSupport.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

std::string EngineBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // Half random, half repeated, so MSZIP both stores and compresses.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 2000 < 1000 ? rng() & 0xFF : 'a' + i % 7);
  return s;
}

using kvtest::Shell;

std::string ShellOutput(const std::string& command) { return testsupport::ToolOutput(command); }

bool WriteCabinet(const std::string& cab, const std::vector<std::string>& files, int32_t setId = 0) {
  ResetCabErrors();
  CabSetIdToWrite = setId;
  TCompr c;
  bool ok = CreateCompressor(c, cab);
  for (const auto& f : files) ok = ok && AddFileToCabinet(c, f);
  ok = ok && FlushCompressor(c);
  CabSetIdToWrite = 0;
  return ok;
}

bool ExtractInto(const std::string& cab, const std::string& dir) {
  ResetCabErrors();
  TDecompr d;
  const bool ok = OpenCabinetForExtract(d, cab, dir) && ExtractCabinetFiles(d);
  DestroyExtractor(d);
  return ok;
}

std::vector<std::string> ListCab(const std::string& cab) {
  std::vector<std::string> lines;
  ResetCabErrors();
  CabListing = {};
  CabListing.on = true;
  CabListing.lines = &lines;
  TDecompr d;
  if (OpenCabinetForExtract(d, cab, ".")) ExtractCabinetFiles(d);
  CabListing.on = false;
  CabListing.lines = nullptr;
  return lines;
}

class CabEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCabErrors();
    files_ = {
        {"A.TXT", "hello cabinet\r\n"},
        {"sub/Big.bin", EngineBytes(300000, 1)},
        {"Empty.dat", ""},
    };
    for (const auto& [name, data] : files_) paths_.push_back(dir_.write(name, data));
  }
  testsupport::TempDir dir_{true};
  std::vector<std::pair<std::string, std::string>> files_;
  std::vector<std::string> paths_;
};

TEST_F(CabEngine, CabinetsWrittenHereUnpackAlikeWithCabextractGcabAndOurselves) {
  // Dates stored in the cabinet have two-second steps; an even time survives exactly.
  const fs::file_time_type when = fs::last_write_time(paths_[0]) - std::chrono::seconds(3600);
  fs::last_write_time(paths_[0], when);
  // A Cyrillic name goes in as the program holds it (cp1251) and comes out as UTF-8.
  files_.push_back({"\u0414\u0410\u041D\u041D\u042B\u0415.TXT", "cyrillic"});
  std::vector<std::string> names = paths_;
  names.push_back(platform::NativeToSuiteName(dir_.write(files_.back().first, files_.back().second)));
  ASSERT_EQ(names.back().substr(names.back().size() - 10), "\xC4\xC0\xCD\xCD\xDB\xC5.TXT");
  ASSERT_TRUE(WriteCabinet("OUT.CAB", names)) << CabLastErrorText;
  ASSERT_TRUE(CabLastErrorText.empty());
  // Written beside and renamed, yet with the permissions of a new file, not a temporary one.
  EXPECT_EQ(fs::status(dir_.file("OUT.CAB")).permissions(), fs::status(paths_[1]).permissions());

  for (const std::string lister : {"cabextract -l", "gcab -l"}) {
    const std::string listing = ShellOutput("cd '" + dir_.path() + "' && " + lister + " OUT.CAB");
    for (const auto& [name, data] : files_)
      EXPECT_NE(listing.find(fs::path(name).filename().string()), std::string::npos) << lister << "\n" << listing;
  }
  for (const std::string tool : {"cabextract -q -d X", "gcab -x -C X"}) {
    fs::remove_all(dir_.file("X"));
    fs::create_directory(dir_.file("X"));
    ASSERT_EQ(Shell("cd '" + dir_.path() + "' && " + tool + " " + "OUT.CAB"), 0) << tool;
    for (const auto& [name, data] : files_) {
      const std::string base = fs::path(name).filename().string();
      EXPECT_EQ(dir_.read("X/" + base), data) << tool << " " << base;
    }
  }
  fs::create_directory(dir_.file("Y"));
  // Full names, long enough to live on the heap: the reader must keep its own copy.
  ASSERT_TRUE(ExtractInto(dir_.file("OUT.CAB"), dir_.file("Y"))) << CabLastErrorText;
  for (const auto& [name, data] : files_) EXPECT_EQ(dir_.read("Y/" + fs::path(name).filename().string()), data);
  const auto kept = fs::last_write_time(dir_.file("Y/A.TXT"));
  EXPECT_LE(std::chrono::abs(kept - when), std::chrono::seconds(2));
  EXPECT_EQ(Shell("cd '" + dir_.path() + "' && cabextract -t OUT.CAB"), 0);
}

TEST_F(CabEngine, CabinetsMadeByGcabUnpackHereToTheSameBytes) {
  for (const char* flags : {"-c", "-c -z"}) {
    fs::remove(dir_.file("G.CAB"));
    ASSERT_EQ(Shell("cd '" + dir_.path() + "' && gcab " + flags + " -n G.CAB A.TXT sub/Big.bin Empty.dat"), 0);
    fs::remove_all(dir_.file("Z"));
    fs::create_directory(dir_.file("Z"));
    ASSERT_TRUE(ExtractInto("G.CAB", "Z")) << flags << " " << CabLastErrorText;
    for (const auto& [name, data] : files_) EXPECT_EQ(dir_.read("Z/" + fs::path(name).filename().string()), data) << flags;
  }
}

TEST_F(CabEngine, ListingGivesOneFixedLineAMemberAndTheSetIdentifier) {
  ASSERT_TRUE(WriteCabinet("L.CAB", paths_, 23));
  const auto lines = ListCab("L.CAB");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string("A.TXT") + std::string(39, ' ') + " " + "      15");
  for (const auto& l : lines) EXPECT_EQ(l.size(), 53u);
  EXPECT_EQ(lines[1].substr(0, 7), "Big.bin");
  EXPECT_EQ(CabListing.total, 300015);
  EXPECT_EQ(CabListing.fileCount, 3);
  EXPECT_EQ(CabListing.cabinetLength, static_cast<int64_t>(fs::file_size(dir_.file("L.CAB"))));
  EXPECT_EQ(CabSetIdRead, 23);
  EXPECT_FALSE(fs::exists(dir_.file("A.TXT.1")));
  EXPECT_EQ(CabListingLine(std::string(50, 'n'), 7).size(), 53u);
}

TEST_F(CabEngine, FailuresGiveReadableTexts) {
  dir_.write("NOTCAB.CAB", "this is not a cabinet at all, just some text.....");
  TDecompr d;
  EXPECT_FALSE(OpenCabinetForExtract(d, "NOTCAB.CAB", "."));
  EXPECT_EQ(CabLastErrorText, "Not a cabinet NOTCAB.CAB");

  EXPECT_FALSE(WriteCabinet("M.CAB", {dir_.file("MISSING.TXT")}));
  EXPECT_EQ(CabLastErrorText.rfind("Cannot open file ", 0), 0u) << CabLastErrorText;
  EXPECT_TRUE(CabLastErrorText.ends_with("MISSING.TXT (No such file or directory)")) << CabLastErrorText;
  EXPECT_EQ(CabFileFailure, CabLastErrorText);
  EXPECT_FALSE(fs::exists(dir_.file("M.CAB")));

  // A source removed, and another file put under its name, after it was added goes in as it
  // stood when added: the packer reads the file it was given, and leaves no temporary file.
  {
    ResetCabErrors();
    const std::string gone = dir_.write("GONE.TXT", "soon gone");
    TCompr c;
    ASSERT_TRUE(CreateCompressor(c, "G.CAB") && AddFileToCabinet(c, gone));
    fs::remove(gone);
    dir_.write("GONE.TXT", "another file");
    EXPECT_TRUE(FlushCompressor(c)) << CabLastErrorText;
    EXPECT_EQ(ShellOutput("cd '" + dir_.path() + "' && cabextract -q -p G.CAB"), "soon gone");
    for (const auto& e : fs::directory_iterator(dir_.path())) EXPECT_NE(e.path().filename().string()[0], '.');
  }

  // Members are named without their folders, so two files of one name cannot both go in.
  dir_.write("other/A.TXT", "other");
  EXPECT_FALSE(WriteCabinet("TWO.CAB", {paths_[0], dir_.file("other/A.TXT")}));
  EXPECT_EQ(CabLastErrorText.rfind("Cannot add file " + dir_.file("other/A.TXT") + ": ", 0), 0u) << CabLastErrorText;

  EXPECT_EQ(CabErrorText({0, 0}), "");
  // Words a person reads, never the unpacker's codes.
  EXPECT_EQ(CabErrorText({4, 0}), "Damaged cabinet");
  EXPECT_EQ(CabErrorText({11, 0}), "Stopped by the user");
  EXPECT_EQ(CabErrorText({12, 0}), "Cannot pack or unpack the cabinet");

  // A cabinet in a folder that is not there.
  EXPECT_FALSE(WriteCabinet("NODIR/X.CAB", {paths_[0]}));
  EXPECT_EQ(CabLastErrorText, "Cannot create file NODIR/X.CAB (No such file or directory)");

  // The target folder must exist; nothing is made in its place.
  ASSERT_TRUE(WriteCabinet("OK.CAB", {paths_[0]}));
  EXPECT_FALSE(ExtractInto("OK.CAB", "NOFOLDER"));
  EXPECT_FALSE(fs::exists(dir_.file("NOFOLDER")));

  // A member that cannot be created is the target's fault, not the cabinet's.
  fs::create_directories(dir_.file("RO/A.TXT/x"));
  EXPECT_FALSE(ExtractInto("OK.CAB", "RO"));
  EXPECT_EQ(CabLastErrorText, "Cannot write file RO/A.TXT (Is a directory)");
  EXPECT_EQ(CabFileFailure, CabLastErrorText);
}

TEST_F(CabEngine, MemberNamesThatLeaveTheTargetAreRefusedAndNothingIsWritten) {
  const char* hostile[] = {"..\\ESCAPED.TXT", "/tmp/ESCAPED.TXT", "C:\\ESCAPED.TXT", "SUB\\..\\..\\ESCAPED.TXT",
                           "../ESCAPED.TXT", "TAB\tNAME"};
  fs::create_directory(dir_.file("T"));
  for (const char* name : hostile) {
    for (bool compress : {false, true}) {
      kvtest::WriteRawCabinet(dir_.file("H.CAB"), {{"FIRST.TXT", "first"}, {name, "evil"}}, compress);
      EXPECT_FALSE(ExtractInto("H.CAB", "T")) << name;
      EXPECT_EQ(CabLastErrorText.rfind("Unsafe name in the cabinet ", 0), 0u) << CabLastErrorText;
      EXPECT_TRUE(fs::is_empty(dir_.file("T"))) << name;
      EXPECT_FALSE(fs::exists(dir_.file("ESCAPED.TXT")));
    }
  }
  // A folder inside the target is fine and is made.
  kvtest::WriteRawCabinet(dir_.file("S.CAB"), {{"IN\\DEEP\\OK.TXT", "ok"}}, true);
  EXPECT_TRUE(ExtractInto("S.CAB", "T")) << CabLastErrorText;
  EXPECT_EQ(dir_.read("T/IN/DEEP/OK.TXT"), "ok");
}

TEST_F(CabEngine, DamagedCabinetsFailCleanlyAndLeaveNoPartialFiles) {
  ASSERT_TRUE(WriteCabinet("GOOD.CAB", paths_));
  const std::string good = dir_.read("GOOD.CAB");
  std::vector<std::string> damaged;
  for (size_t cut : {4ul, 36ul, 60ul, 100ul, good.size() / 2, good.size() - 1}) damaged.push_back(good.substr(0, cut));
  for (size_t at : {8ul, 16ul, 26ul, 28ul, 36ul, 40ul, 44ul, good.size() / 3, good.size() - 100}) {
    std::string s = good;
    s[at] = static_cast<char>(s[at] ^ 0x5A);
    damaged.push_back(s);
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    dir_.write("BAD.CAB", damaged[i]);
    fs::remove_all(dir_.file("D"));
    fs::create_directory(dir_.file("D"));
    const bool ok = ExtractInto("BAD.CAB", "D");
    if (!ok) {
      EXPECT_FALSE(CabLastErrorText.empty()) << i;
    }
    // Whatever was written is a whole member, never a piece of one or a temporary file.
    for (const auto& e : fs::recursive_directory_iterator(dir_.file("D"))) {
      if (!e.is_regular_file()) continue;
      const std::string name = e.path().filename().string();
      EXPECT_NE(name[0], '.') << i << " " << name;
    }
    ListCab("BAD.CAB");
  }
}

}  // namespace
