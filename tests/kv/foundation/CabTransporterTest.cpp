/*
 * Exercises making, listing and extracting cabinets, the self-extracting program built from one,
 * and the settings file. The tests write their inputs through dir_, pass bare names such as
 * SET.CAB to the tested functions and read the results back through dir_, so they rely on relative
 * names resolving in the temporary folder. CabSettings and the error state are globals that
 * outlive a test, which is why SetUp resets both. A self-extracting file is the extractor
 * program's bytes followed by SelfExtractTail's output; two of the shell tests join these by hand.
 */
#include "kv/foundation/archives/CabTransporter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "CabTestSupport.h"
#include "ErrorStateReset.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/archives/CabEngine.h"
#include "tests/support/TempDir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Alternates 1500 pseudo-random bytes with 1500 letters k, so the data has parts that compress
// badly and parts that compress well. The same size and seed give the same bytes, which lets a
// test build the expected content again instead of keeping it.
std::string TransporterBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 3000 < 1500 ? rng() & 0xFF : 'k');
  return s;
}

using kvtest::Shell;

class CabTransporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::ResetErrorState();
    CabSettings = CabTransporterSettings{};
    ResetCabSettings();
  }
  void TearDown() override { kvtest::ResetErrorState(); }
  testsupport::TempDir dir_{true};
};

TEST_F(CabTransporterTest, ACabinetMadeForAProgramKeepsItsSetIdentifierAndLists) {
  dir_.write("ONE.TXT", "one");
  // 70000 bytes do not fit one cabinet data block, which holds at most 32768 bytes before
  // compression, so this member spans three.
  dir_.write("IN/TWO.BIN", TransporterBytes(70000, 2));
  HardStack files;
  InitHardStack(files, 10, 256);
  PushHardStackText(files, "ONE.TXT");
  PushHardStackText(files, "IN\\TWO.BIN");
  ASSERT_TRUE(CreateCabinet(files, "SET.CAB", kBagSetId)) << CabLastErrorText;
  DoneHardStack(files);

  std::vector<std::string> lines;
  int32_t setId = 0;
  ASSERT_TRUE(ListCabinet("SET.CAB", "LIST.TXT", &lines, setId));
  EXPECT_EQ(setId, kBagSetId);
  ASSERT_EQ(lines.size(), 2u);
  // The space after the name is part of the comparison, so a longer name that merely begins with
  // ONE.TXT would fail.
  EXPECT_EQ(lines[0].substr(0, 8), "ONE.TXT ");
  EXPECT_EQ(dir_.read("LIST.TXT"), lines[0] + "\r\n" + lines[1] + "\r\n");

  // A folder named without its trailing separator is the folder itself.
  fs::create_directory(dir_.file("OUT"));
  ASSERT_TRUE(ExtractCabinet("SET.CAB", "OUT"));
  EXPECT_EQ(dir_.read("OUT/ONE.TXT"), "one");
  // The member was added as IN\TWO.BIN but comes out directly under OUT: the folder part of the
  // path is not kept.
  EXPECT_EQ(dir_.read("OUT/TWO.BIN"), TransporterBytes(70000, 2));
}

// The attribute word of the member `name` in the cabinet's file table.
int AttributesOf(const std::string& cabinet, const std::string& name) {
  // A file entry in a cabinet ends with its zero-terminated name, and the two bytes just before
  // the name are the attribute word, low byte first. Including the zero in the search keeps a
  // longer name from matching. A name that is not found gives -1.
  const size_t at = cabinet.find(name + '\0');
  if (at == std::string::npos || at < 2) return -1;
  return static_cast<uint8_t>(cabinet[at - 2]) | static_cast<uint8_t>(cabinet[at - 1]) << 8;
}

// Bit 0x40 of the attribute word is the cabinet format's mark for a file to be run after
// extraction.
TEST_F(CabTransporterTest, OnlyACabinetAskedForItMarksSetupExeExecutable) {
  dir_.write("SETUP.EXE", "installer");
  dir_.write("README.TXT", "text");
  for (const bool mark : {false, true}) {
    HardStack files;
    InitHardStack(files, 10, 256);
    PushHardStackText(files, "SETUP.EXE");
    PushHardStackText(files, "README.TXT");
    ASSERT_TRUE(CreateCabinet(files, "SET.CAB", 0, mark)) << CabLastErrorText;
    DoneHardStack(files);
    const std::string cabinet = dir_.read("SET.CAB");
    // -1 has all its bits set, so without this check a missing entry would count as marked in the
    // next line.
    ASSERT_GE(AttributesOf(cabinet, "SETUP.EXE"), 0);
    EXPECT_EQ((AttributesOf(cabinet, "SETUP.EXE") & 0x40) != 0, mark);
    EXPECT_EQ(AttributesOf(cabinet, "README.TXT") & 0x40, 0);
  }
  // The next cabinet does not inherit the mark.
  HardStack files;
  InitHardStack(files, 10, 256);
  PushHardStackText(files, "SETUP.EXE");
  ASSERT_TRUE(CreateCabinet(files, "SET.CAB", 0));
  DoneHardStack(files);
  EXPECT_EQ(AttributesOf(dir_.read("SET.CAB"), "SETUP.EXE") & 0x40, 0);
}

TEST_F(CabTransporterTest, ProgramsLearnOfFailuresThroughTheCurrentError) {
  HardStack files;
  InitHardStack(files, 10, 256);
  PushHardStackText(files, "MISSING.TXT");
  EXPECT_FALSE(CreateCabinet(files, "X.CAB", 0));
  DoneHardStack(files);
  EXPECT_TRUE(CurrentError.flag);
  // A failed creation must not leave a partial cabinet behind.
  EXPECT_FALSE(fs::exists(dir_.file("X.CAB")));

  // Without this reset the flag from the first failure would satisfy the last check of the test.
  kvtest::ResetErrorState();
  // The text starts with the cabinet signature MSCF but is only 21 bytes long, shorter than the
  // fixed 36-byte header, so looking at the signature alone is not enough to refuse it.
  dir_.write("BAD.CAB", "MSCF but nothing else");
  EXPECT_FALSE(ExtractCabinet("BAD.CAB", "."));
  EXPECT_TRUE(CurrentError.flag);
}

TEST_F(CabTransporterTest, TheSelfExtractingTailCarriesItsOwnLength) {
  const SelfExtractOptions o{"File Set", "C:\\BUF\\", "Introduction label of 37 characters.."};
  // The sizes expected below hold only for these two lengths.
  ASSERT_EQ(o.defaultPath.size(), 7u);
  ASSERT_EQ(o.label.size(), 37u);
  const std::string tail = SelfExtractTail(o, std::string(1000, 'c'));
  EXPECT_EQ(100 + tail.size(), 1168u);
  // The tail is 1068 bytes long and its last four bytes hold 1064, the length of what precedes
  // them, low byte first (0x0428). The start of the tail can thus be worked out from the end of
  // the file. The explicit length 4 keeps the zero bytes in the expected string.
  EXPECT_EQ(tail.substr(tail.size() - 4), std::string("\x28\x04\0\0", 4));  // 1064
  // The tail opens with the default path as a four-byte length and then the characters, 4 + 7 = 11
  // bytes.
  EXPECT_EQ(tail.substr(0, 11), std::string("\x07\0\0\0", 4) + "C:\\BUF\\");
}

TEST_F(CabTransporterTest, SettingsFileRoundTripsAndAWrongFirstLineSetsNothing) {
  CabSettings.exportCabinet = "OUT.CAB";
  CabSettings.inputFolder = "C:\\IN\\";
  CabSettings.exeTitle = "Title";
  CabSettings.importCabinet = "IMP.CAB";
  CabSettings.outputPath = "C:\\OUTP\\";
  ASSERT_EQ(SaveCabSettings("DATA.INI"), 0);
  // The label and the default extraction folder were not set above, so those two lines show the
  // defaults.
  EXPECT_EQ(dir_.read("DATA.INI"),
            "--- THIS IS INITIAL STATE FOR VELKA KV CABINET COMPRESSOR ---\r\nMODEEXPORT\r\nOUTFILE:OUT.CAB\r\n"
            "INPUTPATH:C:\\IN\\\r\nEXEHEADER:Title\r\nEXETITLELABEL:A Set created by Velka Self-extractor\r\n"
            "EXEDEFAULTEXTRACT:C:\\BUF\\\r\n\r\nMODEIMPORT\r\nINPUTFILE:IMP.CAB\r\nOUTPUTPATH:C:\\OUTP\\\r\n\r\n");
  const std::string saved = dir_.read("DATA.INI");

  // Back to defaults, so the values checked next can only have come from the file.
  CabSettings = CabTransporterSettings{};
  ASSERT_TRUE(LoadCabSettings("data.ini"));
  EXPECT_EQ(CabSettings.exportCabinet, "OUT.CAB");
  EXPECT_EQ(CabSettings.inputFolder, "C:\\IN\\");
  EXPECT_EQ(CabSettings.exeTitle, "Title");
  EXPECT_EQ(CabSettings.importCabinet, "IMP.CAB");
  EXPECT_EQ(CabSettings.outputPath, "C:\\OUTP\\");
  EXPECT_EQ(CabSettings.settingsFileName, "data.ini") << "found whatever its case, named as given";

  CabSettings = CabTransporterSettings{};
  // Only the first line is changed; the valid settings after it are kept, so the unchanged fields
  // show that they were ignored. Loading still returns true.
  dir_.write("WRONG.INI", "--- SOMETHING ELSE ---" + saved.substr(saved.find("\r\n")));
  ASSERT_TRUE(LoadCabSettings("WRONG.INI"));
  const CabTransporterSettings fresh;
  EXPECT_EQ(CabSettings.exportCabinet, fresh.exportCabinet);
  EXPECT_EQ(CabSettings.inputFolder, fresh.inputFolder);
  EXPECT_EQ(CabSettings.exeTitle, fresh.exeTitle);
  EXPECT_EQ(CabSettings.exeLabel, fresh.exeLabel);
  EXPECT_EQ(CabSettings.importCabinet, fresh.importCabinet);
  EXPECT_EQ(CabSettings.outputPath, fresh.outputPath);

  // An output name ending in .EXE goes to programTarget, and exportCabinet takes the name of the
  // intermediate cabinet instead.
  dir_.write("EXE.INI", saved.substr(0, saved.find("OUTFILE:")) + "OUTFILE:C:\\SETS\\NEW.EXE\r\n");
  ASSERT_TRUE(LoadCabSettings("EXE.INI"));
  EXPECT_EQ(CabSettings.programTarget, "C:\\SETS\\NEW.EXE");
  EXPECT_EQ(CabSettings.exportCabinet, "DATAFILE.KVA");

  // A missing file still names the settings file, so closing the form writes it, under
  // the name as it was given.
  ASSERT_TRUE(LoadCabSettings("None.ini"));
  EXPECT_EQ(CabSettings.settingsFileName, "None.ini");
}

TEST_F(CabTransporterTest, ASelfExtractingFileUnpacksWithTheShellAlone) {
  const std::string stub = testsupport::BinDir() + "/" + kExtractorProgram;
  ASSERT_TRUE(fs::exists(stub));
  // The builder needs the extractor program in the working folder;
  // AMissingStubIsReportedAndNothingIsMade shows what happens without it.
  fs::copy_file(stub, dir_.file(kExtractorProgram));
  const std::string big = TransporterBytes(200000, 5);
  dir_.write("SRC/BIG.BIN", big);
  dir_.write("SRC/Note.txt", "note\r\n");
  dir_.write("SRC/EMPTY.DAT", "");

  CabTransporter t;
  std::string prompt;
  // Stands in for the options dialog: it records the prompt, fills in the options and returns true
  // to accept them.
  t.askOptions = [&](const std::string&, const std::string& p, SelfExtractOptions& o) {
    prompt = p;
    o.title = "File Set";
    o.defaultPath = "C:\\UNPACKED\\";
    return true;
  };
  std::vector<std::string> messages;
  t.showMessage = [&](const std::string& m) { messages.push_back(m); };
  CabSettings.interactive = true;
  t.ChooseExportTarget("SET.EXE");
  EXPECT_EQ(CabSettings.exportCabinet, "DATAFILE.KVA");
  EXPECT_TRUE(fs::exists(dir_.file("DATA.MOT")));
  for (const char* f : {"SRC/BIG.BIN", "SRC/Note.txt", "SRC/EMPTY.DAT"}) ASSERT_TRUE(t.AddFile(f));
  // A file already in the list is refused.
  EXPECT_FALSE(t.AddFile("SRC/BIG.BIN"));
  ASSERT_TRUE(t.BuildSelfExtractor()) << (messages.empty() ? "" : messages[0]);
  EXPECT_EQ(prompt, "This will create a self-extract EXE file \"SET.EXE\"");
  // The intermediate cabinet is gone once its bytes are inside SET.EXE.
  EXPECT_FALSE(fs::exists(dir_.file("DATAFILE.KVA")));
  EXPECT_NE(fs::status(dir_.file("SET.EXE")).permissions() & fs::perms::owner_exec, fs::perms::none);

  ASSERT_EQ(Shell("cd '" + dir_.path() + "' && sh ./SET.EXE </dev/null"), 0);
  EXPECT_EQ(dir_.read("UNPACKED/BIG.BIN"), big);
  EXPECT_EQ(dir_.read("UNPACKED/Note.txt"), "note\r\n");
  EXPECT_TRUE(fs::exists(dir_.file("UNPACKED/EMPTY.DAT")));
  // An argument replaces the default folder. Starting the file directly also needs the execute
  // permission checked above.
  ASSERT_EQ(Shell("cd '" + dir_.path() + "' && ./SET.EXE THERE"), 0);
  EXPECT_EQ(dir_.read("THERE/BIG.BIN"), big);
}

TEST_F(CabTransporterTest, TheShellExtractorRefusesNamesThatLeaveItsFolder) {
  const std::string stub = testsupport::BinDir() + "/" + kExtractorProgram;
  for (const char* name :
       {"../ESCAPED.TXT", "/tmp/ESCAPED.TXT", "C:\\ESCAPED.TXT", "c:\\temp\\new.txt", "A\\..\\..\\ESCAPED.TXT",
        "LINE\nBREAK", "TAB\tX"}) {
    // The acceptable member stands first, so its absence after the run shows that the names are
    // checked before anything is unpacked.
    kvtest::WriteRawCabinet(dir_.file("RAW.CAB"), {{"FIRST.TXT", "first"}, {name, "evil"}}, true);
    std::string stubBytes;
    {
      std::ifstream in(stub, std::ios::binary);
      stubBytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    dir_.write("H.EXE", stubBytes + SelfExtractTail({"", "", ""}, dir_.read("RAW.CAB")));
    // Shell sends the output of the whole command to /dev/null; the redirection inside the
    // parentheses takes effect first and saves the error text in ERR.TXT.
    EXPECT_NE(Shell("cd '" + dir_.path() + "' && (sh H.EXE T 2>ERR.TXT)"), 0) << name;
    // The refusal names the member as it stands, backslashes and all.
    if (std::string(name).find('\\') != std::string::npos) {
      EXPECT_NE(dir_.read("ERR.TXT").find("unsafe name " + std::string(name) + "\n"), std::string::npos)
          << dir_.read("ERR.TXT");
    }
    EXPECT_FALSE(fs::exists(dir_.file("T/FIRST.TXT"))) << name;
    EXPECT_FALSE(fs::exists(dir_.file("ESCAPED.TXT"))) << name;
  }
}

// Links the user keeps in the target folder lead no member out of it: a member below a
// linked folder is refused before anything is written, and a link of a member's own name
// is replaced by the member, never written through. Both the shell extractor and Kv's
// own extraction.
TEST_F(CabTransporterTest, NoMemberIsWrittenThroughALinkInTheTargetFolder) {
  std::string stubBytes;
  {
    std::ifstream in(testsupport::BinDir() + "/" + kExtractorProgram, std::ios::binary);
    stubBytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (const bool shell : {true, false}) {
    SCOPED_TRACE(shell ? "the shell extractor" : "Kv's extraction");
    testsupport::TempDir elsewhere;
    // Both rounds start from a fresh T holding only the two links, so the second extractor does
    // not meet the first one's results.
    fs::remove_all(dir_.file("T"));
    fs::create_directory(dir_.file("T"));
    fs::create_directory_symlink(elsewhere.path(), dir_.file("T/SUB"));
    fs::create_symlink(elsewhere.write("victim.txt", "victim"), dir_.file("T/LINK.TXT"));
    // Packs the members and unpacks them into T with the extractor of this round; true means the
    // extraction reported success.
    const auto extract = [&](const std::vector<std::pair<std::string, std::string>>& members) {
      kvtest::WriteRawCabinet(dir_.file("RAW.CAB"), members, true);
      if (!shell) return ExtractCabinet("RAW.CAB", "T");
      dir_.write("H.EXE", stubBytes + SelfExtractTail({"", "", ""}, dir_.read("RAW.CAB")));
      return Shell("cd '" + dir_.path() + "' && (sh H.EXE T 2>ERR.TXT >/dev/null)") == 0;
    };
    EXPECT_FALSE(extract({{"FIRST.TXT", "first"}, {"SUB\\X.TXT", "x"}}));
    EXPECT_FALSE(fs::exists(elsewhere.file("X.TXT")));
    EXPECT_FALSE(fs::exists(dir_.file("T/FIRST.TXT"))) << "nothing is written";
    kvtest::ResetErrorState();
    EXPECT_TRUE(extract({{"LINK.TXT", "member"}}));
    // Reading T/LINK.TXT would follow a link, so the content alone proves nothing; the link must
    // be gone and its old target unchanged.
    EXPECT_FALSE(fs::is_symlink(dir_.file("T/LINK.TXT")));
    EXPECT_EQ(dir_.read("T/LINK.TXT"), "member");
    EXPECT_EQ(elsewhere.read("victim.txt"), "victim");
    kvtest::ResetErrorState();
  }
}

TEST_F(CabTransporterTest, AMissingStubIsReportedAndNothingIsMade) {
  dir_.write("A.TXT", "a");
  CabTransporter t;
  std::vector<std::string> messages;
  t.showMessage = [&](const std::string& m) { messages.push_back(m); };
  CabSettings.interactive = true;
  // The target and cabinet names are set directly here, without ChooseExportTarget.
  CabSettings.programTarget = "SET.EXE";
  CabSettings.exportCabinet = kSelfExtractCabinet;
  ASSERT_TRUE(t.AddFile("A.TXT"));
  EXPECT_FALSE(t.BuildSelfExtractor());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Sorry cannot create EXE file, needed part is missing.");
  EXPECT_FALSE(fs::exists(dir_.file("SET.EXE")));
  EXPECT_FALSE(fs::exists(dir_.file(kSelfExtractCabinet)));
}

}  // namespace
