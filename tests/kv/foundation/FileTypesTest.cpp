/*
 * Checks the routines that take file names apart and build them, the table of file types, and the
 * rounding and font sizes used for the screen. Most of them turn an argument into a result, and
 * the tests are lists of such pairs. Some also read shared variables: WorkDir, ProgramDir, the
 * interface texts and ScreenScaleFactor. Tests that change these put them back or clear them,
 * since later tests use the same ones.
 */
#include "kv/foundation/FileTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/TextRoutines.h"
#include "tests/support/TempDir.h"

using namespace kv;

TEST(FileNames, SplitFileName) {
  // Outer blanks are dropped, and the last backslash, slash or colon ends the folder. A dot counts
  // as the start of an extension just when it comes after that point, so C:\DIR.X\FILE has none.
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {" c:\\dir\\file.txt ", "c:\\dir", "file", "txt"},
      {"File.txt", "", "File.txt", "txt"},  // without a folder the name keeps its extension
      {"C:\\DIR.X\\FILE", "C:\\DIR.X", "FILE", ""},
      {"C:FILE", "C", "FILE", ""},
      {"/tmp/a.B/c.Kvp", "/tmp/a.B", "c", "Kvp"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    const FileNameParts p = SplitFileName(c.path);
    EXPECT_EQ(p.dir, c.dir) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.ext, c.ext) << c.path;
  }
  EXPECT_EQ(GetFileBaseName("c:\\x\\Base.bsf"), "Base");
}

// The routines keep the case a name was given in: it is the name a new file gets.
TEST(FileNames, Extensions) {
  // A name that is nothing but an extension leaves an empty text.
  EXPECT_EQ(StripFileExtension(".txt"), "");
  EXPECT_EQ(StripFileExtension("a.b.c"), "a.b");
  EXPECT_EQ(StripFileExtension("C:\\A.B\\FILE"), "C:\\A.B\\FILE");
  EXPECT_EQ(StripFileExtension("/a.b/file"), "/a.b/file");
  // The last argument says whether an extension already there is replaced. With false, one is
  // added when it is missing and x.txt stays as it is.
  EXPECT_EQ(ApplyFileExtension("C:\\A.B\\FILE", "PCC", false), "C:\\A.B\\FILE.PCC");
  EXPECT_EQ(ApplyFileExtension(" x.txt", "pcc", true), "x.pcc");
  // The extension is the same apart from case, so the name keeps its own spelling.
  EXPECT_EQ(ApplyFileExtension("nosuch.kvp", "KVP", true), "nosuch.kvp");
  EXPECT_EQ(ApplyFileExtension("x.txt", "PCC", false), "x.txt");
  EXPECT_EQ(ApplyFileExtension("myfont", "KvV", false), "myfont.KvV");
  EXPECT_EQ(EnsureBsfExtension("t"), "t.BSF");
  EXPECT_EQ(EnsureBsfExtension("t.dat"), "t.dat");
  EXPECT_EQ(MakeFormatFileName("Dir\\t.bsf"), "Dir\\t.FMT");
  // Outer blanks and case do not count in the comparison, though the routines above preserve case.
  EXPECT_TRUE(SameFileName(" Dir\\t.BSF", "DIR\\T.bsf"));
  EXPECT_FALSE(SameFileName("t.bsf", "t.fmt"));
}

TEST(FileTypes, CodesAndDescriptions) {
  // Blanks, case and one leading dot are ignored. A second dot is taken as part of the extension,
  // so "..KVC" is unknown and gives 0.
  EXPECT_EQ(FileTypeOfExtension(" .kvc "), 9);
  EXPECT_EQ(FileTypeOfExtension("KV"), 0);
  EXPECT_EQ(FileTypeOfExtension("..KVC"), 0);
  EXPECT_EQ(FileTypeOfExtension("003"), 10);
  EXPECT_EQ(FileTypeOfName("a\\b.Dlg"), 12);
  EXPECT_EQ(FileTypeOfName("noext"), 0);
  EXPECT_EQ(FileTypeExtension(35), "C3P");
  // 36 lies past the last type, and an unknown number gives an empty extension rather than a
  // failure.
  EXPECT_EQ(FileTypeExtension(36), "");
  EXPECT_EQ(FileTypeDescription(33), "G-code files");
  EXPECT_EQ(FileTypeDescription(0), "file of type 0");
  EXPECT_EQ(FileTypeDescription(-2), "file of type -2");
  EXPECT_EQ(FileTypeDescription(9), "Kv Chart files");

  ClearInterfaceTexts();
  // The description of type 1 is interface text 62, so it is empty until that text is set.
  EXPECT_EQ(FileTypeDescription(1), "");
  SetInterfaceText(62, "Kv Program files");
  EXPECT_EQ(FileTypeDescription(1), "Kv Program files");
  ClearInterfaceTexts();
}

TEST(FileTypes, Filters) {
  // The pattern appears twice, once for the reader inside the description and once after the bar
  // for the file dialog.
  EXPECT_EQ(MakeFileTypeFilter(9, false), "Kv Chart files (*.KVC)|*.KVC");
  EXPECT_EQ(MakeFileTypeFilter(9, true), "Kv Chart files (*.KVC)|*.KVC|All files (*.*)|*.*");
  SetInterfaceText(60, "Text files");
  EXPECT_EQ(MakeFileTypeFilter(2, true), "Text files (*.TXT)|*.TXT|All files (*.*)|*.*");
  // A long description is cut with its pattern to 80 characters before "All files".
  SetInterfaceText(62, std::string(100, 'D'));
  // The 100 letters alone pass the limit of 80, so nothing of the pattern is left.
  EXPECT_EQ(MakeFileTypeFilter(1, false), std::string(80, 'D'));
  EXPECT_EQ(MakeFileTypeFilter(1, true), std::string(80, 'D') + "|All files (*.*)|*.*");
  ClearInterfaceTexts();
}

class WorkDirNames : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWork_ = WorkDir;
    savedProgram_ = ProgramDir;
    // A temporary working folder keeps the expected names independent of where the tests are run.
    WorkDir = dir_.path();
  }
  void TearDown() override {
    WorkDir = savedWork_;
    ProgramDir = savedProgram_;
  }
  testsupport::TempDir dir_{true};
  std::string savedWork_, savedProgram_;
};

TEST_F(WorkDirNames, RelativeToTheWorkingFolder) {
  EXPECT_EQ(MakeWorkDirRelative(" sub\\x.kvp "), "sub/x.kvp");
  // The folder is recognised in another case, and "." and "a/.." are resolved before the rest is
  // cut off.
  EXPECT_EQ(MakeWorkDirRelative(TextToUpper(dir_.path()) + "/./a/../T.bsf"), "T.bsf");
  EXPECT_EQ(MakeWorkDirRelative("/etc/passwd"), "/etc/passwd");
  // A name outside the working folder comes back as given, backslashes included; inside it they
  // become slashes.
  EXPECT_EQ(MakeWorkDirRelative("C:\\DATA\\T.BSF"), "C:\\DATA\\T.BSF");
  // A sibling folder that merely starts with the same letters is not inside.
  EXPECT_EQ(MakeWorkDirRelative(dir_.path() + "x/t.bsf"), dir_.path() + "x/t.bsf");
}

TEST_F(WorkDirNames, OpenCommands) {
  // The extension picks the command. Dialogs and programs are quoted, with an empty second
  // argument; bases lose their extension and have no quotes; a type without a command gives the
  // name alone.
  EXPECT_EQ(MakeFileOpenCommand("form1.dlg"), "DIALOG 'form1.dlg',''");
  EXPECT_EQ(MakeFileOpenCommand(dir_.path() + "/test.pcc"), "PROGRAM 'test.pcc',''");
  EXPECT_EQ(MakeFileOpenCommand("data.kvb"), "BASE data");
  EXPECT_EQ(MakeFileOpenCommand("sub\\start.cfg"), "BASE sub/start");
  EXPECT_EQ(MakeFileOpenCommand("pic.bmp"), "pic.bmp");
}

TEST_F(WorkDirNames, FolderPaths) {
  ProgramDir = "/opt/kv/bin";
  EXPECT_EQ(MakeProgramDirPath("KvSystemMessages.bsf"), "/opt/kv/bin/KvSystemMessages.bsf");
  // The separator follows the style of the folder, so a drive path is continued with a backslash.
  ProgramDir = "C:\\KV";
  EXPECT_EQ(MakeProgramDirPath("X.CFG"), "C:\\KV\\X.CFG");
  EXPECT_EQ(MakeWorkDirPath("T.BSF"), dir_.path() + "/T.BSF");
}

TEST(FileNames, ProgramDirIsTheExecutableFolder) {
  EXPECT_NE(ProgramDir.find("tests-bin"), std::string::npos);
  // MakeProgramDirPath puts the separator in itself, so the folder must not end with one.
  EXPECT_NE(ProgramDir.back(), '/');
}

TEST(ScreenMetrics, Rounding) {
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Values out of range stop at the
  // nearest limit.
  EXPECT_EQ(RoundClampInt32(2.5), 2);
  EXPECT_EQ(RoundClampInt32(3.5), 4);
  EXPECT_EQ(RoundClampInt32(-2.5), -2);
  EXPECT_EQ(RoundClampInt32(2.51), 3);
  EXPECT_EQ(RoundClampInt32(1e20), INT32_MAX);
}

// The quick roundings of drawing give what the careful ones give, halves and their
// neighbours included, and hand over to them at the ends.
TEST(ScreenMetrics, QuickRoundingsGiveTheCarefulResults) {
  // 0.49999999999999994 is the double just below 0.5; adding 0.5 and cutting would wrongly give 1.
  // The large values lie around 2^30 and around both ends of the 32-bit range.
  std::vector<double> values = {0.0, -0.0, 0.49999999999999994, 1073741823.5, -1073741823.5, 1073741824.0,
                                -1073741824.5, 2147483647.4, 2147483647.5, -2147483648.5, 1e20, -1e20,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (double h : {0.5, 1.5, 2.5, 3.5, 100.5, 4097.5, 65536.5, 1048575.5, 536870912.5}) {
    // The doubles directly below and above a half must go to different sides, so a tiny error in
    // the quick method shows here.
    for (double v : {h, std::nextafter(h, 0.0), std::nextafter(h, 1e9)}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  for (int i = 0; i < 2000; ++i) values.push_back((i - 1000) * 0.2501 * (i % 7 + 1));
  for (double v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(RoundNearClampInt32(v), RoundClampInt32(v));
    bool careful = true, quick = true;
    // Both stay 0 if the call throws, so the comparison of results also holds for values that both
    // versions refuse.
    int32_t a = 0, b = 0;
    try {
      a = RoundToInt32(v);
    } catch (const RangeError&) {
      careful = false;
    }
    try {
      b = RoundNearToInt32(v);
    } catch (const RangeError&) {
      quick = false;
    }
    EXPECT_EQ(quick, careful);
    EXPECT_EQ(b, a);
  }
  // NaN is tested apart from the list: the clamping version turns it into 0 and the other one
  // throws.
  EXPECT_EQ(RoundNearClampInt32(std::nan("")), 0);
  EXPECT_THROW(RoundNearToInt32(std::nan("")), RangeError);
}

TEST(ScreenMetrics, ComputedInOrder) {
  // The sizes are stored in globals and depend on ScreenScaleFactor as well as on the argument, so
  // the factor must be set before the call.
  ComputeScreenMetrics(96);
  EXPECT_DOUBLE_EQ(MmPerPixel, 25.4 / 96);
  EXPECT_EQ(SmallFontSize, 7);
  EXPECT_EQ(StatusBarHeight, 20);
  EXPECT_EQ(MainFontSize, 8);
  EXPECT_EQ(ButtonLineHeight, 22);

  ScreenScaleFactor = 2.0;
  ComputeScreenMetrics(0);  // no reading from the screen counts as 96
  EXPECT_DOUBLE_EQ(MmPerPixel, 25.4 / 96);
  EXPECT_EQ(SmallFontSize, 10);
  EXPECT_EQ(StatusBarHeight, 29);  // 200 / 7 = 28.57
  EXPECT_EQ(MainFontSize, 14);
  EXPECT_EQ(ButtonLineHeight, 35);  // uses the new main font size
  ScreenScaleFactor = 1.5;
  EXPECT_EQ(ScaleSize(3), 4);  // 4.5 to the even neighbour
  EXPECT_EQ(ScaleSize(5), 8);  // 7.5
  // Back to factor 1 and computed again, so that later tests find the usual sizes.
  ScreenScaleFactor = 1.0;
  ComputeScreenMetrics(96);
}
