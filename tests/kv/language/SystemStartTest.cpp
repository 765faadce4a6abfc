// Start and stop of the run-time from a program folder: the shipped data, the fatal
// conditions, the command line and the configuration file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Paths.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

// Runs the start and stop of the run-time against folders of real files and checks the process
// globals they leave behind. SystemStart fills ExecutablePath and CommandLineArguments and calls
// StartSystem for a whole start. ConfigFile builds a few globals by hand and feeds short texts to
// ReadConfigFile, while the CommandLine test calls ReadCommandLine alone. Failures of a start or
// of a configuration file are read from InternalError. The globals outlive a start, so a test that
// starts in a loop calls StopSystem, ClearAllErrors and ClearStartGlobals between its passes.
class SystemStart : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    ClearStartGlobals();
    CommandLineArguments.clear();
    // These folders belong to the whole process, so they are kept here for TearDown to put back;
    // otherwise a later test could run with the folders of this one.
    savedProgramDir_ = ProgramDir;
    savedWorkDir_ = WorkDir;
    savedFolder_ = platform::CurrentFolder();
  }
  void TearDown() override {
    ClearStartGlobals();
    ExecutablePath.clear();
    CommandLineArguments.clear();
    ProgramDir = savedProgramDir_;
    WorkDir = savedWorkDir_;
    platform::SetCurrentFolder(savedFolder_);
    // A start may have loaded Bulgarian texts or texts from a temporary folder, and these must not
    // reach the next test.
    ClearInterfaceTexts();
    // Later tests of this program read the word and message files of the build.
    UseBuiltMessageFiles();
    LanguageTest::TearDown();
  }

  // A program folder holding copies of the shipped files, minus `leaveOut`.
  static void CopyProgramFolder(const testsupport::TempDir& dir, std::string_view leaveOut = "") {
    for (const auto& e : std::filesystem::directory_iterator(testsupport::BinDir())) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || name == leaveOut) continue;
      // rfind with position 0 is a prefix test that minds case, so a program named "kv" or "qdw"
      // is not copied, only the data files beginning with "Kv".
      if (name.rfind("Kv", 0) != 0) continue;
      std::filesystem::copy_file(e.path(), dir.file(name));
    }
  }

  // Both globals must be set before StartSystem reads them. The path only says which folder is the
  // program folder: in a copied folder there is no file "kv". Nothing is checked here, so the
  // caller looks at InternalError itself.
  static void Start(const std::string& folder, std::vector<std::string> args) {
    ExecutablePath = folder + "/kv";
    CommandLineArguments = std::move(args);
    StartSystem();
  }

  std::string savedProgramDir_;
  std::string savedWorkDir_;
  std::string savedFolder_;
};

// Started in the program folder, as scripts/run starts it: the menu the configuration
// names is found there.
TEST_F(SystemStart, TheShippedDataFolderStartsWithoutAnError) {
  const std::string bin = testsupport::BinDir();
  Start(bin, {"/PATH", bin, bin + "/KvDefault.cfg"});
  EXPECT_FALSE(InternalError.flag) << InternalError.text;
  EXPECT_FALSE(CurrentError.flag) << CurrentError.text;
  // The -1 makes a null stack fail the check too, instead of passing as "no errors".
  EXPECT_EQ(ErrorTextStack ? ErrorTextStack->count : -1, 0);
  EXPECT_EQ(MainWindowCaption, "Velka Kv");
  EXPECT_EQ(MainWindowState, 2);
  EXPECT_EQ(GetVarTextByName(Globals, "USERNAME"), "Kv user");
  EXPECT_NE(CurrentBase, nullptr);
  EXPECT_EQ(InterfaceText(1), "OK");
  EXPECT_EQ(FindCompCommandWord("BEGIN"), 2);
  ASSERT_NE(ButtonSet, nullptr);
  // A second start without a stop between must be refused with an error, and the StopSystem after
  // it must still free what the first start made.
  StartSystem();
  EXPECT_EQ(InternalError.text, "cannot init button line") << "the run-time starts once";
  StopSystem();
  EXPECT_EQ(ButtonSet, nullptr);
  EXPECT_EQ(GlobalCommandQueue, nullptr);
}

// Only KvDefault.cfg is left out; the Bulgarian configuration is still copied. A missing default
// configuration is no error, unlike the files of the next test.
TEST_F(SystemStart, WithoutAConfigurationEverythingKeepsItsDefault) {
  testsupport::TempDir dir;
  CopyProgramFolder(dir, "KvDefault.cfg");
  Start(dir.path(), {});
  EXPECT_FALSE(InternalError.flag) << InternalError.text;
  EXPECT_EQ(MainWindowCaption, "Velka Kv");
  StopSystem();
}

TEST_F(SystemStart, EachRequiredFileThatIsMissingStopsTheStart) {
  for (const char* missing :
       {"KvTextEditor.mnu", "KvProgramEditor.mnu", "KvMenuEditor.mnu", "KvConfigEditor.mnu",
        "KvCommandWordsBase.bsf", "KvCommandWordsBlock.bsf", "KvCommandWordsEdit.bsf", "KvCommandWordsPixE.bsf",
        "KvCommandWordsGlobal.bsf", "KvCommandWordsComp.bsf", "KvCommandWordsConf.bsf", "KvSystemMessages.bsf",
        "KvErrorMessages.bsf"}) {
    SCOPED_TRACE(missing);
    testsupport::TempDir dir;
    CopyProgramFolder(dir, missing);
    Start(dir.path(), {});
    // The whole text is compared, so the start has to name the one missing file with its full path
    // and report nothing else in its place.
    EXPECT_EQ(InternalError.text, "File doesn`t exist \"" + dir.path() + "/" + missing + "\", cannot continue");
    // A start that failed halfway is stopped like a good one. The error and the globals are then
    // cleared, or the next pass would see the text of this one.
    StopSystem();
    ClearAllErrors();
    ClearStartGlobals();
  }
}

TEST_F(SystemStart, AMessageFileOfTheWrongLengthStopsTheStart) {
  testsupport::TempDir dir;
  CopyProgramFolder(dir);
  const std::string file = dir.file("KvSystemMessages.bsf");
  // The file stays in place and only its length changes, to 18950 bytes, so it is the length and
  // not a missing file that stops the start.
  std::filesystem::resize_file(file, 379 * 50);
  Start(dir.path(), {});
  EXPECT_TRUE(InternalError.flag);
  EXPECT_NE(InternalError.text.find("KvSystemMessages.bsf"), std::string::npos) << InternalError.text;
  StopSystem();
}

TEST_F(SystemStart, ABadConfigurationLineIsFatalAndNamesTheFileRead) {
  testsupport::TempDir dir;
  CopyProgramFolder(dir);
  const std::string cfg = dir.write("OTHER.CFG", "CAPTION Mine\r\nVARIABLES\r\n@REF 5\r\nENDBLOCK\r\n");
  Start(dir.path(), {cfg});
  // Lines are counted from 1 through the whole file, not within the block: CAPTION is 1, VARIABLES
  // 2 and @REF 5 is 3. KvDefault.cfg lies in the folder as well, so the name in the message shows
  // that the file given as argument was read.
  EXPECT_EQ(InternalError.text, "cfg error \"" + cfg + "\"/line #3 @REF 5/ cannot create variable");
  StopSystem();
}

TEST_F(SystemStart, ABulgarianConfigurationChoosesTheBulgarianMenusAndTexts) {
  const std::string bin = testsupport::BinDir();
  // English comes first, so the second pass also shows that file names and texts of an earlier
  // start are replaced.
  for (const bool bulgarian : {false, true}) {
    SCOPED_TRACE(bulgarian);
    Start(bin, {bin + (bulgarian ? "/KvDefaultBG.cfg" : "/KvDefault.cfg")});
    ASSERT_FALSE(InternalError.flag) << InternalError.text;
    const std::string ending = bulgarian ? "BG.mnu" : ".mnu";
    EXPECT_EQ(DefaultFiles.textEditorMenu, bin + "/KvTextEditor" + ending);
    EXPECT_EQ(DefaultFiles.programEditorMenu, bin + "/KvProgramEditor" + ending);
    EXPECT_EQ(DefaultFiles.menuEditorMenu, bin + "/KvMenuEditor" + ending);
    EXPECT_EQ(DefaultFiles.configEditorMenu, bin + "/KvConfigEditor" + ending);
    EXPECT_EQ(DefaultFiles.pixelEditorMenu, bin + "/KvPixelEditor" + ending);
    EXPECT_EQ(SystemMessageFileName, bin + (bulgarian ? "/KvSystemMessagesBG.bsf" : "/KvSystemMessages.bsf"));
    // The Bulgarian text is given as raw bytes, which keeps the comparison independent of the
    // encoding of this source.
    EXPECT_EQ(InterfaceText(13), bulgarian ? "\xCE\xF2\xEA\xE0\xE7" : "Cancel");
    StopSystem();
    ClearAllErrors();
    ClearStartGlobals();
  }
}

// While it lives no file descriptor is free, so an existing file does not open (even
// for root, whom file modes do not stop).
class NoFreeDescriptors {
 public:
  // POSIX open returns the lowest free descriptor, and the soft limit is one above the highest
  // number allowed. If 5 is the lowest free one, a limit of 5 leaves 0 to 4, all taken, and every
  // further open fails. Descriptors already open go on working, but closing one of them would make
  // room again.
  NoFreeDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest = ::open("/dev/null", O_RDONLY);
    ::close(lowest);
    // The copy keeps the hard limit, so the destructor may raise the soft limit back without
    // special rights.
    rlimit none = saved_;
    none.rlim_cur = static_cast<rlim_t>(lowest);
    ::setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  // A copy would put the limit back when it ends, while the first object still counts on it.
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

 private:
  rlimit saved_{};
};

// Builds what the configuration words write into, without a whole start: the command words, the
// Globals table for VARIABLES, the queues for COMMAND and the button set for BUTTONS.
class ConfigFile : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    LoadBuiltCommandWords();
    ClearStartGlobals();
    InitVarTable(Globals, kVarTableCapacity, "GLOBALS");
    CreateEventQueues();
    ButtonSet = std::make_unique<ButtonSetObj>();
  }
  void TearDown() override {
    ButtonSet.reset();
    FreeEventQueues();
    DoneVarTable(Globals);
    ClearStartGlobals();
    LanguageTest::TearDown();
  }
  // Returns the path because the error messages quote it. A second call in one test would
  // overwrite the same file.
  std::string Read(std::string_view text) {
    const std::string file = dir_.write("TEST.CFG", text);
    ReadConfigFile(file);
    return file;
  }
  testsupport::TempDir dir_;
};

TEST_F(ConfigFile, WordsSetTheirGlobalsAndCommentsCutValues) {
  Read(
      ": a comment line\n"
      "\n"
      "CAPTION My title // a remark\n"
      "WINSTATE norm\n"
      "UNITS 1000\n"
      "STARTOBJ Door\n"
      "BACKGROUND 255\n"
      "UNKNOWNWORD anything\n"
      "PICTURES outside a block\n"
      "PROGPATH progs,more\n"
      "COMMAND REDRAW(1,2)\n"
      "COMMAND REDRAW\n");
  // An unknown word and a block word outside its block are passed over without an error.
  EXPECT_FALSE(InternalError.flag) << InternalError.text;
  EXPECT_EQ(MainWindowCaption, "My title");
  EXPECT_EQ(MainWindowState, 0);
  EXPECT_EQ(UnitBase, 1000);
  // The object name is turned to capitals, while the caption and the folder list keep their case.
  EXPECT_EQ(StartObjectName, "DOOR");
  EXPECT_EQ(StartObjectByName, 1);
  EXPECT_EQ(BackgroundColor, 255);
  EXPECT_EQ(ProgramSearchList, "progs,more") << "folders as written";
  GlobalCommand c;
  ASSERT_TRUE(GetGlobalCommand(*GlobalCommandQueue, c));
  EXPECT_EQ(c.number, FindGlobalCommandWord("REDRAW"));
  EXPECT_EQ(c.text, "1,2");
  EXPECT_FALSE(GetGlobalCommand(*GlobalCommandQueue, c)) << "a command without arguments is not queued";
}

// The file is read from top to bottom, so VARIABLES has to stand before the CAPTION that uses
// @title. The name is found whatever its case.
TEST_F(ConfigFile, ButtonAndVariableBlocks) {
  Read(
      "VARIABLES\n"
      "TITLE 'From a variable'; N 3\n"
      "ENDBLOCK\n"
      "CAPTION @title\n"
      "BUTTONS\n"
      "Open;#1;EDIT;'Opens a file'\n"
      "Two parts;#2\n"
      "ENDBLOCK\n");
  EXPECT_FALSE(InternalError.flag) << InternalError.text;
  EXPECT_EQ(MainWindowCaption, "From a variable");
  ASSERT_EQ(ButtonSet->buttons.size(), 2u);
  EXPECT_EQ(ButtonSet->buttons[0].command, "EDIT");
  EXPECT_EQ(ButtonSet->buttons[0].hint, "Opens a file");
  // The second line has only two of the four fields; the absent command and hint come out empty.
  EXPECT_EQ(ButtonSet->buttons[1].glyph, "#2");
  EXPECT_EQ(ButtonSet->buttons[1].command, "");
  EXPECT_EQ(ButtonSet->buttons[1].hint, "");
}

TEST_F(ConfigFile, AnErrorInLineSevenNamesTheLine) {
  const std::string file = Read("CAPTION a\n\n:\nVARIABLES\nA 1\nB 2\nBEGIN 'x'\n");
  EXPECT_EQ(InternalError.text.rfind("cfg error \"" + file + "\"/line #7 BEGIN 'x'/ ", 0), 0u) << InternalError.text;
}

TEST_F(ConfigFile, AFileThatCannotBeReadIsFatalAndNamed) {
  const std::string file = dir_.write("TEST.CFG", "CAPTION Mine\n");
  {
    // The file is written before the descriptors run out, and the inner block gives them back
    // before the checks.
    NoFreeDescriptors none;
    ReadConfigFile(file);
  }
  EXPECT_EQ(InternalError.text, "Cannot read config file \"" + file + "\"");
  EXPECT_NE(MainWindowCaption, "Mine");
}

// A file that does not exist is passed over silently; only one that exists and cannot be opened is
// fatal.
TEST_F(ConfigFile, AMissingFileIsSkipped) {
  ReadConfigFile(dir_.file("NONE.CFG"));
  EXPECT_FALSE(InternalError.flag);
  EXPECT_EQ(MainWindowCaption, "Velka Kv");
}

TEST(CommandLine, SwitchesAndLoneArguments) {
  testsupport::TempDir dir;
  const std::string cfg = dir.write("SETUP.CFG", "");
  const std::string file = dir.write("NOTES.TXT", "");
  struct Case {
    std::vector<std::string> args;
    std::string config, startFile, program;
    uint32_t window = 0;
  };
  const std::string noCfg = dir.file("nothere.cfg");
  // A lone argument ending in .cfg is the configuration even if no such file exists, and another
  // lone name is the start file. After /FILE a name that does not exist is dropped, /conf finds
  // SETUP.CFG from "SETUP", and "12x" gives window 0.
  const Case cases[] = {
      // Names keep the case they were given in.
      {{noCfg}, noCfg, "", ""},
      {{"whatever.txt"}, "", "whatever.txt", ""},
      {{"/FILE", "x", "/PROG"}, "", "", ""},
      {{"/PROG", "DEMO(1,2)", "/conf", dir.file("SETUP")}, cfg, "", "DEMO(1,2)"},
      {{"/FILE", file, "/SHWND", "1234"}, "", file, "", 1234},
      {{"/SHWND", "12x", "/FILE", cfg}, cfg, cfg, "", 0},
  };
  for (const Case& c : cases) {
    // Each case starts from cleared globals, so a switch that sets nothing cannot pass on the
    // value of the case before.
    ClearStartGlobals();
    ReadCommandLine("", c.args);
    EXPECT_EQ(ConfigFileName, c.config) << c.args[0];
    EXPECT_EQ(StartFileName, c.startFile) << c.args[0];
    EXPECT_EQ(StartProgram, c.program) << c.args[0];
    EXPECT_EQ(CallerWindowHandle, c.window) << c.args[0];
  }
  // A plain TEST has no fixture to clean up after it.
  ClearStartGlobals();
}

// A word and its value parted by a tab, and a line indented with one, read as with blanks.
TEST_F(ConfigFile, TabsSeparateAndIndentAsBlanksDo) {
  Read("CAPTION\tMy title\n\tUNITS\t1000\nVARIABLES\n\tTITLE\t'a\tb'\nENDBLOCK\n");
  EXPECT_FALSE(InternalError.flag) << InternalError.text;
  EXPECT_EQ(MainWindowCaption, "My title");
  EXPECT_EQ(UnitBase, 1000);
}

}  // namespace
}  // namespace kvtest
