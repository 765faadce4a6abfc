// qdw started as a user starts it: the program itself on a program of command lines
// without a screen, and through scripts/run from a folder of the user's own.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>


#include <filesystem>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "platform/Cp1251.h"
#include "tests/support/DamagedArchives.h"
#include "tests/support/DocBlocks.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"
#include "tests/support/QtWait.h"

namespace {

namespace fs = std::filesystem;

class HeadlessRunTest : public qdwtest::TableWindowTest {
 protected:
  struct Result {
    int code = -1;
    int64_t pid = 0;
    std::string out, err;
  };
  // `program` with `args` in `folder`, offscreen, until it ends.
  Result Start(const std::string& program, const QStringList& args, const std::string& folder,
               const QProcessEnvironment& extra = {}, const std::function<void()>& inChild = {}) {
    QProcess p;
    if (inChild) p.setChildProcessModifier(inChild);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SUITE_LINK_SCOPE", QString::fromStdString(fs::path(dir.path()).filename().string()));
    for (const QString& k : extra.keys()) env.insert(k, extra.value(k));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(folder));
    p.start(QString::fromStdString(program), args);
    Result r;
    r.pid = p.processId();
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
  }
  // A program folder of the test's own (the state a run saves stays in it).
  std::string OwnQdw() {
    const std::string exe = dir.file("qdw");
    fs::copy_file(testsupport::BinDir() + "/qdw", exe);
    return exe;
  }
};

// Errors go to the terminal in its own code (UTF-8, here Bulgarian) and the run ends with a
// non-zero code; a clean run ends with 0.
TEST_F(HeadlessRunTest, AProgramThatFailsSaysWhyInUtf8AndExitsNonZero) {
  const std::string qdw = OwnQdw();
  dir.write("GOOD.PRG", "OPEN WELCOME_E\r\n");
  const Result good = Start(qdw, {"/PROG", "GOOD.PRG"}, dir.path());
  EXPECT_EQ(good.code, 0) << good.err;
  dir.write("BAD.PRG", platform::Utf8ToCp1251("GRIDCMD(1106,0,0)\r\nОТВОРИ NOSUCH\r\n"));
  const Result bad = Start(qdw, {"/PROG", "BAD.PRG"}, dir.path());
  EXPECT_NE(bad.code, 0);
  EXPECT_NE(bad.err.find("NOSUCH"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("Файл"), std::string::npos) << bad.err;  // the Bulgarian message, readable
  int unmapped = 0;
  platform::Utf8ToCp1251(bad.err, '?', &unmapped);
  EXPECT_EQ(unmapped, 0) << bad.err;
}

// A name typed in a program is the name written, and a message names a missing file as it
// was typed: nothing is upper-cased on the way.
TEST_F(HeadlessRunTest, TypedNamesAreWrittenAndReportedAsTyped) {
  const std::string qdw = OwnQdw();
  dir.write("NAMES.PRG", "MKDIR Stock\r\nCREATE Stock\\Prices(8) Prices\r\nOPEN Stock\\Prices\r\nOPEN NoSuch\r\n");
  const Result r = Start(qdw, {"/PROG", "NAMES.PRG"}, dir.path());
  EXPECT_NE(r.code, 0);
  EXPECT_TRUE(fs::is_directory(dir.file("Stock")));
  EXPECT_TRUE(fs::exists(dir.file("Stock/Prices.BSF")));
  EXPECT_TRUE(fs::exists(dir.file("Stock/Prices.FMT")));
  EXPECT_NE(r.err.find("File not found: NoSuch.BSF"), std::string::npos) << r.err;
}

// A word the language does not know, called with arguments, stops the run; the switch to
// Bulgarian and back works as the README prints it, and the English word after the switch
// is such an unknown word.
TEST_F(HeadlessRunTest, UnknownWordsFailAndTheLanguageSwitchGoesBothWays) {
  const std::string qdw = OwnQdw();
  dir.write("X.PRG", "XYZZY(1,2)\r\n");
  const Result x = Start(qdw, {"/PROG", "X.PRG"}, dir.path());
  EXPECT_NE(x.code, 0);
  EXPECT_NE(x.err.find("XYZZY"), std::string::npos) << x.err;
  dir.write("BACK.PRG", platform::Utf8ToCp1251("GRIDCMD(1106,0,0)\r\nМРЕЖА(1107,0,0)\r\nOPEN NOSUCH\r\n"));
  const Result back = Start(qdw, {"/PROG", "BACK.PRG"}, dir.path());
  EXPECT_NE(back.err.find("File not found"), std::string::npos) << back.err;  // English again
  dir.write("OLD.PRG", "GRIDCMD(1106,0,0)\r\nGRIDCMD(1107,0,0)\r\n");
  const Result old = Start(qdw, {"/PROG", "OLD.PRG"}, dir.path());
  EXPECT_NE(old.code, 0);
  EXPECT_NE(old.err.find("GRIDCMD"), std::string::npos) << old.err;
}

// The end of a run, which leaves the freeing to the system: the state is saved for the
// next start, this instance's row leaves the registry of instances, and none of its
// sockets stays behind to mislead the next start.
TEST_F(HeadlessRunTest, TheEndSavesTheStateLeavesTheRegistryAndRemovesItsSockets) {
  const std::string qdw = OwnQdw();
  const std::string sockets = dir.file("run");
  fs::create_directory(sockets);
  fs::permissions(sockets, fs::perms::owner_all, fs::perm_options::replace);
  QProcessEnvironment env;
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(sockets));
  // The tables' change marks stay there for the next programs; a socket never does.
  const auto noSocket = [&] {
    for (const auto& e : fs::directory_iterator(sockets))
      if (e.is_socket()) return false;
    return true;
  };
  const std::string blankRow(134, ' ');
  dir.write("QDWTHREADLIST.FMT", "10\r\n12\r\n12\r\n100\r\n");
  dir.write("QDWTHREADLIST.BSF", blankRow + blankRow);  // the header and the lock row
  dir.write("JOIN.PRG", "DDE(101)\r\nCREATE SEEN(10) Seen\r\nOPEN SEEN\r\nPUT SEEN(1, 1) = QDWTHREADLIST(2, 1)\r\n");
  const Result joined = Start(qdw, {"/PROG", "JOIN.PRG"}, dir.path(), env);
  ASSERT_EQ(joined.code, 0) << joined.err;
  EXPECT_EQ(Row("SEEN.BSF", 10, 1).find(std::to_string(joined.pid) + " "), 0u);  // it was in
  EXPECT_EQ(dir.read("QDWTHREADLIST.BSF"), blankRow + blankRow);                  // and is out
  EXPECT_TRUE(noSocket());

  // The table the first run left open is the newest of the recent tables its state kept.
  dir.write("NAME.PRG", "N=CBASENAME(0)\r\nCREATE NAMES(20) Names\r\nOPEN NAMES\r\nPUT NAMES(1, 1) = N\r\n");
  const Result next = Start(qdw, {"/PROG", "NAME.PRG"}, dir.path(), env);
  ASSERT_EQ(next.code, 0) << next.err;
  EXPECT_EQ(Row("NAMES.BSF", 20, 1), "SEEN.BSF            ");
  EXPECT_TRUE(noSocket());
}

// A mistyped program name is a file not found, named as typed, in the language qdw speaks
// (Bulgarian once a program has switched it and the state has kept it), and the run fails.
TEST_F(HeadlessRunTest, AMissingStartProgramIsAFileNotFoundInEitherLanguage) {
  const std::string qdw = OwnQdw();
  const Result english = Start(qdw, {"/PROG", "nonexist.prg"}, dir.path());
  EXPECT_EQ(english.code, 1) << english.err;
  EXPECT_NE(english.err.find("File not found: nonexist.prg"), std::string::npos) << english.err;
  EXPECT_EQ(english.err.find("Unknown"), std::string::npos) << english.err;

  dir.write("BG.PRG", "GRIDCMD(1106,0,0)\r\n");
  ASSERT_EQ(Start(qdw, {"/PROG", "BG.PRG"}, dir.path()).code, 0);
  const Result bulgarian = Start(qdw, {"/PROG", "nonexist.prg(1,2)"}, dir.path());
  EXPECT_EQ(bulgarian.code, 1) << bulgarian.err;
  EXPECT_NE(bulgarian.err.find("Файлът не е намерен: nonexist.prg"), std::string::npos) << bulgarian.err;
}

// Names on the command line come in the system's own code (UTF-8): a Cyrillic start
// program, table, /PATH folder and program folder are found as named, and a missing
// program is named as typed.
TEST_F(HeadlessRunTest, CyrillicNamesOnTheCommandLineAreFoundAsNamed) {
  const std::string qdw = OwnQdw();
  dir.write("проба.prg", "CREATE DONE(4) x\r\nOPEN DONE\r\nADDROWS 1\r\nPUT DONE(1, 1) = CBASENAME(0)\r\n");
  const Result run = Start(qdw, {"/PROG", QString::fromUtf8("проба.prg")}, dir.path());
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Row("DONE.BSF", 4, 1), "DONE");
  const Result missing = Start(qdw, {"/PROG", QString::fromUtf8("няма.prg")}, dir.path());
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("File not found: няма.prg"), std::string::npos) << missing.err;

  // A table named on the command line is the one the run starts on.
  WriteTable("ТАБ", {6}, {"x"});
  std::filesystem::rename(dir.file("ТАБ.BSF"), dir.file("таб.bsf"));
  dir.write("NAME.PRG", "N=CBASENAME(0)\r\nCREATE SEEN(12) x\r\nOPEN SEEN\r\nADDROWS 1\r\nPUT SEEN(1, 1) = N\r\n");
  const Result table = Start(qdw, {"/PROG", "NAME.PRG", QString::fromUtf8("таб")}, dir.path());
  EXPECT_EQ(table.code, 0) << table.err;
  EXPECT_EQ(QString::fromStdString(platform::Cp1251ToUtf8(Row("SEEN.BSF", 12, 1))).trimmed().toUpper(),
            QString::fromUtf8("ТАБ.BSF"));

  // /PATH to a Cyrillic folder, and the program itself in one.
  fs::create_directory(dir.file("данни"));
  dir.write("данни/P.PRG", "CREATE HERE(4) x\r\n");
  const Result path = Start(qdw, {"/PATH", QString::fromStdString(dir.file("данни")), "/PROG", "P.PRG"}, dir.path());
  EXPECT_EQ(path.code, 0) << path.err;
  EXPECT_TRUE(fs::exists(dir.file("данни/HERE.BSF")));
  const std::string folder = dir.file("програма");
  fs::create_directory(folder);
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.is_regular_file()) fs::copy_file(e.path(), folder + "/" + e.path().filename().string());
  dir.write("данни/P2.PRG", "CREATE THERE(4) x\r\n");
  const Result moved = Start(folder + "/qdw", {"/PROG", "P2.PRG"}, dir.file("данни"));
  EXPECT_EQ(moved.code, 0) << moved.err;
  EXPECT_TRUE(fs::exists(dir.file("данни/THERE.BSF")));
}

// Without a screen nobody could read or close the help window: HELP names the text on
// the terminal and the run goes on to its end.
TEST_F(HeadlessRunTest, HelpWithoutAScreenNamesTheTextAndTheRunGoesOn) {
  const std::string qdw = OwnQdw();
  dir.write("H.PRG", "HELP QdWMainHelpE.txt\r\nCREATE AFTER(4) x\r\n");
  const Result r = Start(qdw, {"/PROG", "H.PRG"}, dir.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Help: " + dir.file("QdWMainHelpE.txt")), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir.file("AFTER.BSF")));
}

// A program called by name in an expression keeps the case it was written in: the run's
// message names Sq.prg as the line wrote it, where it said SQ.PRG, a file that is not there.
TEST_F(HeadlessRunTest, AProgramCalledByNameIsNamedAsWritten) {
  const std::string qdw = OwnQdw();
  dir.write("calls.prg", "A = Sq.prg(2)\r\n");
  dir.write("Sq.prg", "OPEN NOSUCHTABLE\r\n");
  const Result r = Start(qdw, {"/PROG", "calls.prg"}, dir.path());
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("NOSUCHTABLE.BSF/Sq.prg(#1)/calls.prg(#1)"), std::string::npos) << r.err;
}

// A start that cannot happen (a /PATH folder that is not there, a required table or
// language file missing) says why and ends with a non-zero code, so a script that
// started it knows nothing ran.
TEST_F(HeadlessRunTest, AStartThatCannotHappenEndsWithANonZeroCode) {
  const std::string qdw = OwnQdw();
  dir.write("P.PRG", "CREATE RAN(4) x\r\n");
  const Result path = Start(qdw, {"/PATH", QString::fromStdString(dir.file("nowhere")), "/PROG", "P.PRG"}, dir.path());
  EXPECT_EQ(path.code, 1);
  EXPECT_NE(path.err.find("does not exist"), std::string::npos) << path.err;
  for (const char* required : {"QdWBLANK.BSF", "qdwEng1.BSF"}) {
    SCOPED_TRACE(required);
    const std::string kept = dir.file(std::string(required) + ".kept");
    fs::rename(dir.file(required), kept);
    const Result r = Start(qdw, {"/PROG", "P.PRG"}, dir.path());
    fs::rename(kept, dir.file(required));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(QString::fromStdString(r.err).contains(required, Qt::CaseInsensitive)) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir.file("RAN.BSF")));
  // With everything in place the same program runs.
  EXPECT_EQ(Start(qdw, {"/PROG", "P.PRG"}, dir.path()).code, 0);
  EXPECT_TRUE(fs::exists(dir.file("RAN.BSF")));
}

// Without a screen only a /PROG program gives a run something to do: a start that meant
// one and names none ends at once with 1 and says why, in the language qdw speaks.
TEST_F(HeadlessRunTest, AStartWithNothingToRunSaysWhyAndEndsWithOne) {
  const std::string qdw = OwnQdw();
  struct Case {
    QStringList args;
    const char* said;
  };
  const Case english[] = {
      {{"/PROG"}, "qdw: /PROG names no program. Without a screen qdw runs the program named after /PROG"},
      {{"/PROG", " "}, "qdw: /PROG names no program."},
      {{"NOSUCHTABLE"}, "qdw: NOSUCHTABLE: no such table, and no program named with /PROG."},
  };
  for (const Case& c : english) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Result r = Start(qdw, c.args, dir.path());
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  dir.write("BG.PRG", "GRIDCMD(1106,0,0)\r\n");
  ASSERT_EQ(Start(qdw, {"/PROG", "BG.PRG"}, dir.path()).code, 0);
  const Result bulgarian = Start(qdw, {"/PROG"}, dir.path());
  EXPECT_EQ(bulgarian.code, 1) << bulgarian.err;
  EXPECT_NE(bulgarian.err.find("qdw: след /PROG няма име на програма."), std::string::npos) << bulgarian.err;
}

// A run whose end cannot write the state for the next start (a folder it may not write;
// here a folder in the state file's place, which stops root as well) says so and fails.
TEST_F(HeadlessRunTest, AnEndThatCannotSaveTheStateSaysSoAndEndsWithOne) {
  const std::string qdw = OwnQdw();
  dir.write("P.PRG", "CREATE RAN(4) x\r\n");
  fs::create_directories(dir.file("QdWInitState.sys/kept"));
  const Result r = Start(qdw, {"/PROG", "P.PRG"}, dir.path());
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("qdw: the settings for the next start (language, recent tables, window) were not saved: "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("QdWInitState.sys"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir.file("RAN.BSF")));
  fs::remove_all(dir.file("QdWInitState.sys"));
  EXPECT_EQ(Start(qdw, {"/PROG", "P.PRG"}, dir.path()).code, 0);
}

// When the display goes away under a qdw that shows a table (its virtual screen ends),
// the state is kept as a close keeps it: the next start shows that table.
TEST_F(HeadlessRunTest, WhenTheDisplayGoesAwayTheNextStartShowsTheTableLeft) {
  const std::string qdw = OwnQdw();
  QProcess screen;
  screen.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
  ASSERT_TRUE(screen.waitForStarted(testsupport::kWaitMs)) << "Xvfb is in scripts/packages.txt";
  ASSERT_TRUE(testsupport::WaitFor([&] { return screen.canReadLine(); }));
  const QString display = ":" + QString::fromLatin1(screen.readLine()).trimmed();
  WriteTable("SEEN", {10}, {"x"});
  dir.write("SHOW.PRG", "CREATE DONE(4) x\r\n");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", display);
  env.insert("SUITE_LINK_SCOPE", QString::fromStdString(fs::path(dir.path()).filename().string()));
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(dir.path()));
  p.start(QString::fromStdString(qdw), {"/PROG", "SHOW.PRG", "SEEN"});
  const bool shown = testsupport::WaitFor([&] { return fs::exists(dir.file("DONE.BSF")); });
  screen.terminate();
  screen.waitForFinished(10000);
  const bool ended = p.waitForFinished(60000);
  if (!ended) {
    p.kill();
    p.waitForFinished(10000);
  }
  ASSERT_TRUE(shown) << p.readAllStandardError().toStdString();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(fs::exists(dir.file("QdWInitState.sys"))) << p.readAllStandardError().toStdString();
  dir.write("NAME.PRG", "N=CBASENAME(0)\r\nCREATE NAMES(20) Names\r\nOPEN NAMES\r\nPUT NAMES(1, 1) = N\r\n");
  const Result next = Start(qdw, {"/PROG", "NAME.PRG"}, dir.path());
  ASSERT_EQ(next.code, 0) << next.err;
  EXPECT_EQ(Row("NAMES.BSF", 20, 1), "SEEN.BSF            ");
}

// A bad archive ends the run with its cause and exit code 1, not with an abort.
TEST_F(HeadlessRunTest, ABadArchiveEndsTheRunWithItsCause) {
  const std::string qdw = OwnQdw();
  dir.write("SHORT.LZH", std::string("\x05\x00", 2));
  dir.write("A.PRG", "ARCHIVE 'SHORT.LZH', 'U', 'OUT.DAT'\r\n");
  const Result r = Start(qdw, {"/PROG", "A.PRG"}, dir.path());
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("Archive damaged or cut short: SHORT.LZH/A.PRG(#1)"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("OUT.DAT")));
}

// A damaged cabinet or bag says what is wrong with it, naming it (and the member whose name
// is unsafe); an unpack past the file-size limit names the file it could not write and the
// system's reason: never an input/output error of the archive. In both languages.
TEST_F(HeadlessRunTest, DamagedArchivesAndFailedUnpacksSayTheFileAndTheCause) {
  const std::string qdw = OwnQdw();
  dir.write("W.TXT", "w");
  dir.write("XXXESCAPE.TXT", "escape");
  std::string big;
  for (int i = 0; i < 100000; ++i) big += "row " + std::to_string(i * 7919 % 100003) + "\r\n";
  dir.write("BIG.TXT", big);
  dir.write("MK.PRG", "ARCHIVE 'XXXESCAPE.TXT', 'W', 'GOOD.CAB'\r\nARCHIVE 'BIG.TXT', 'W', 'BIG.CAB'\r\n"
                      "ARCHIVE 'BIG.BAG', 'N', 'BIG.TXT'\r\nARCHIVE 'BIG.TXT', 'C', 'BIG.LZH'\r\n");
  ASSERT_EQ(Start(qdw, {"/PROG", "MK.PRG"}, dir.path()).code, 0);
  fs::remove(dir.file("BIG.TXT"));
  testsupport::WriteDamagedArchives(dir, dir.read("GOOD.CAB"));
  const struct {
    const char* line;
    const char* said;
    bool limited;
  } cases[] = {
      {"ARCHIVE 'RANDOM.CAB', 'X'", "Not a cabinet RANDOM.CAB", false},
      {"ARCHIVE 'CUT.CAB', 'X'", "Damaged cabinet CUT.CAB", false},
      {"ARCHIVE 'SIGN.CAB', 'X'", "Not a cabinet SIGN.CAB", false},
      {"ARCHIVE 'TRAV.CAB', 'X'", "Unsafe name in the cabinet TRAV.CAB: \"../ESCAPE.TXT\"", false},
      {"ARCHIVE 'CUT.BAG', '-'", "Archive damaged or cut short: CUT.BAG", false},
      {"ARCHIVE 'TRAV.BAG', '-'", "Unsafe name in the archive: TRAV.BAG: \"../ESCAPE.TXT\"", false},
      {"ARCHIVE 'CUT.BAG', '+', 'W.TXT'", "Archive damaged or cut short: CUT.BAG", false},
      {"ARCHIVE 'BIG.CAB', 'X'", "Cannot write file BIG.TXT (File too large)", true},
      {"ARCHIVE 'BIG.BAG', '-'", "Write error: BIG.TXT (File too large)", true},
      {"ARCHIVE 'BIG.LZH', 'U', 'BIG.TXT'", "Write error: BIG.TXT (File too large)", true},
      {"GRIDCMD(1106,0,0)\r\nАРХИВ 'RANDOM.CAB', 'X'", "Файлът не е кабинет RANDOM.CAB", false},
      {"АРХИВ 'TRAV.BAG', '-'", "Опасно име в архива: TRAV.BAG: \"../ESCAPE.TXT\"", false},
      {"АРХИВ 'CUT.BAG', '-'", "Архивът е повреден или непълен: CUT.BAG", false},
      {"АРХИВ 'BIG.CAB', 'X'", "Файлът не може да се запише BIG.TXT (Файлът е твърде голям)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    dir.write("A.PRG", platform::Utf8ToCp1251(std::string(c.line) + "\r\n"));
    const Result r =
        Start(qdw, {"/PROG", "A.PRG"}, dir.path(), {}, c.limited ? testsupport::FileSizeLimit(256 << 10) : nullptr);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    for (const char* word : {"Input/output error", "вход/изход", "FDIERROR"})
      EXPECT_EQ(r.err.find(word), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "ESCAPE.TXT"));
    EXPECT_EQ(dir.read("W.TXT"), "w");
    EXPECT_FALSE(fs::exists(dir.file("BIG.TXT")));  // nothing half written under its name
  }
}

// Rows or columns that a file-size limit cannot hold are refused before a byte is written,
// with the sizes, and the run ends with exit code 1; the table stays as it was.
TEST_F(HeadlessRunTest, RowsBeyondTheFileSizeLimitAreRefusedBeforeWriting) {
  const std::string qdw = OwnQdw();
  dir.write("MAKE.PRG", "CREATE HELLO(10, 12) Hello\r\nOPEN HELLO\r\nADDROWS 99999\r\n");
  ASSERT_EQ(Start(qdw, {"/PROG", "MAKE.PRG"}, dir.path()).code, 0);
  const std::string table = dir.read("HELLO.BSF");
  ASSERT_EQ(table.size(), 100001u * 22);
  const struct {
    const char* line;
    const char* said;
  } cases[] = {
      {"ADDROWS 999999999", "Write error: HELLO.BSF (File too large), bytes needed, left: 21 999 999 978, 6 188 586"},
      // The new table would stand beside the old one.
      {"INSCOL 1, 150", "Write error: HELLO.BSF (File too large), bytes needed, left: 17 200 172, 8 388 608"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    dir.write("GROW.PRG", std::string("OPEN HELLO\r\n") + c.line + "\r\n");
    const Result r = Start(qdw, {"/PROG", "GROW.PRG"}, dir.path(), {}, testsupport::FileSizeLimit(8 << 20));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_TRUE(dir.read("HELLO.BSF") == table);
  }
}

// A write that passes the file-size limit fails as a full disk does: the program says so
// and ends with its error code; the system does not end it.
TEST_F(HeadlessRunTest, AWritePastTheFileSizeLimitFailsWithAMessage) {
  const std::string qdw = OwnQdw();
  dir.write("T.FMT", "10\r\n");
  std::string rows(10, ' ');
  for (int i = 0; i < 50000; ++i) rows += "0123456789";
  dir.write("T.BSF", rows);
  dir.write("OUT.TXT", "kept\r\n");
  dir.write("OUT.PRG", "OPEN T\r\nBLOCK EXPORT (1, 1, 50000, 1) OUT.TXT\r\n");
  const Result r = Start(qdw, {"/PROG", "OUT.PRG"}, dir.path(), {}, testsupport::FileSizeLimit(256 << 10));
  EXPECT_EQ(r.code, 1) << "not ended by the system: " << r.err;
  EXPECT_NE(r.err.find("Write error: OUT.TXT (File too large)"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("OUT.TXT"), "kept\r\n") << "the old file stays, no half of the new one";
}

// A full disk (the file-size limit) is said with the system's reason in the language qdw
// speaks: English, then Bulgarian once a program has switched it, never the other's words.
TEST_F(HeadlessRunTest, AFullDiskIsSaidInTheLanguageQdwSpeaks) {
  const std::string qdw = OwnQdw();
  dir.write("T.FMT", "10\r\n");
  std::string rows(10, ' ');
  for (int i = 0; i < 50000; ++i) rows += "0123456789";
  dir.write("T.BSF", rows);
  // The same programs in the words of either language.
  const auto programs = [&](bool bulgarian) {
    dir.write("OUT.PRG", platform::Utf8ToCp1251(bulgarian ? "ОТВОРИ T\r\nБЛОК ИЗНЕСИ (1, 1, 50000, 1) OUT.TXT\r\n"
                                                           : "OPEN T\r\nBLOCK EXPORT (1, 1, 50000, 1) OUT.TXT\r\n"));
    dir.write("GROW.PRG",
              platform::Utf8ToCp1251(bulgarian ? "ОТВОРИ T\r\nРЕДОВЕ 999999999\r\n" : "OPEN T\r\nADDROWS 999999999\r\n"));
  };
  const auto limit = testsupport::FileSizeLimit(256 << 10);
  const struct {
    const char* program;
    std::string english, bulgarian;
  } cases[] = {
      {"OUT.PRG", "Write error: OUT.TXT (File too large)", "Грешка при запис: OUT.TXT (Файлът е твърде голям)"},
      {"GROW.PRG", "Write error: T.BSF (File too large), bytes needed, left: 9 999 999 990, ",
       "Грешка при запис: T.BSF (Файлът е твърде голям), нужни байтове, остават: 9 999 999 990, "},
  };
  for (const bool bulgarian : {false, true}) {
    if (bulgarian) {
      dir.write("BG.PRG", "GRIDCMD(1106,0,0)\r\n");
      ASSERT_EQ(Start(qdw, {"/PROG", "BG.PRG"}, dir.path()).code, 0);
    }
    programs(bulgarian);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.program) + (bulgarian ? " in Bulgarian" : ""));
      const Result r = Start(qdw, {"/PROG", c.program}, dir.path(), {}, limit);
      EXPECT_EQ(r.code, 1) << r.err;
      EXPECT_NE(r.err.find(bulgarian ? c.bulgarian : c.english), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find(bulgarian ? "File too large" : "Файл"), std::string::npos) << r.err;
    }
  }
}

// An exported page is titled after the table exported, not the one shown at the start.
TEST_F(HeadlessRunTest, TheHtmlPageIsTitledAfterTheExportedTable) {
  const std::string qdw = OwnQdw();
  dir.write("HTM.PRG", "CREATE LAND(8) Countries\r\nOPEN LAND\r\nADDROWS 1\r\nEXCHANGE 'LAND.HTM','HTM','E'\r\n");
  const Result r = Start(qdw, {"/PROG", "HTM.PRG"}, dir.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(dir.read("LAND.HTM").find("<TITLE>LAND.BSF Countries - QdW</TITLE>"), std::string::npos)
      << dir.read("LAND.HTM").substr(0, 400);
}

// A total wider than its column is never cut to another number: the cell is filled with
// "*", the run ends with the error naming the cell and the total, and a later read of the
// cell as a number fails the same way.
TEST_F(HeadlessRunTest, ATotalTooWideForItsColumnIsMarkedAndSaid) {
  const std::string qdw = OwnQdw();
  dir.write("SALES.FMT", "5\r\n");
  dir.write("SALES.BSF", std::string(5, ' ') + "99999" + "99999" + "5    " + std::string(5, ' '));
  dir.write("TOTAL.PRG", "OPEN SALES\r\nCOLUMNOPS (1, 1, 3, 7)\r\n");
  const Result total = Start(qdw, {"/PROG", "TOTAL.PRG"}, dir.path());
  EXPECT_NE(total.code, 0);
  EXPECT_NE(total.err.find("Numbers wider than their column, cells set to *: SALES.BSF(4, 1) = 200003"),
            std::string::npos)
      << total.err;
  EXPECT_EQ(Row("SALES.BSF", 5, 4), "*****");
  dir.write("AGAIN.PRG", "OPEN SALES\r\nX=SUM(1, 1, 4, 1)\r\n");
  const Result again = Start(qdw, {"/PROG", "AGAIN.PRG"}, dir.path());
  EXPECT_NE(again.code, 0);
  EXPECT_NE(again.err.find("Cells set to * read as numbers: 1"), std::string::npos) << again.err;
}

// A table file that ends inside a record is said to as it opens, and rows added later go
// after those bytes, never over them.
TEST_F(HeadlessRunTest, APartialLastRecordIsSaidAndKeptWhenRowsAreAdded) {
  const std::string qdw = OwnQdw();
  dir.write("T.FMT", "4\r\n2\r\n");
  dir.write("T.BSF", std::string(6, ' ') + "ab  12" + "cd");
  dir.write("ADD.PRG", "OPEN T\r\nADDROWS 2\r\nPUT T(4, 2) \"zz\"\r\n");
  const Result r = Start(qdw, {"/PROG", "ADD.PRG"}, dir.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("T.BSF (2)"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("T.BSF"), std::string(6, ' ') + "ab  12" + "cd    " + std::string(6, ' ') + "    zz");
}

// A program with a typo stops at it with the word named and exit code 1; the grid's own
// numbers (GRIDCMD) are checked by the grid. The words a command has still run.
TEST_F(HeadlessRunTest, ATypoStopsTheRunNamingTheWord) {
  const std::string qdw = OwnQdw();
  fs::copy_file(testsupport::BinDir() + "/libqdlib.so", dir.file("libqdlib.so"));
  dir.write("T.FMT", "8\r\n8\r\n");
  dir.write("T.BSF", std::string(16, ' ') + "1.5     2.25    ");
  dir.write("DW.FMT", "12\r\n4\r\n20\r\n");
  dir.write("DW.BSF", std::string(36, ' '));
  const struct {
    const char* line;
    const char* said;  // empty: the run ends cleanly
  } cases[] = {
      {"EXCHANGE 'TYPO.DBF', 'DFB', 'E'", "Unknown operation or mode: DFB/P.PRG(#2)"},
      {"BLOCK ROUNDD (1, 2, 1, 2)", "Unknown command or word: ROUNDD/P.PRG(#2)"},
      {"BLOCK FOO (1,1,1,2)", "Unknown command or word: FOO/P.PRG(#2)"},
      {"GRIDCMD (123456, 0, 0)", "Unknown operation or mode: 123456/P.PRG(#2)"},
      {"GRIDCMD (9000, 123456, 0)", "Unknown operation or mode: 123456/P.PRG(#2)"},
      {"STATE (31, 'NODW')", "File not found: NODW.BSF/P.PRG(#2)"},
      {"STATE (31, 'DW')", ""},
      {"GRIDCMD (9000, 1108, 0)", ""},
      // A misspelt word followed by a text, numbers or a parenthesis is named, never kept
      // as a value; its sub-word before the count of its numbers.
      {"EXCHANG 'TYPO.DBF', 'DBF', 'E'", "Unknown command or word: EXCHANG/P.PRG(#2)"},
      {"ARCHVE 'TYPO.BAG', 'N', 'T.BSF'", "Unknown command or word: ARCHVE/P.PRG(#2)"},
      {"OPNE 'T'", "Unknown command or word: OPNE/P.PRG(#2)"},
      {"DELTABEL (5)", "Unknown command or word: DELTABEL/P.PRG(#2)"},
      {"ADROWS (5)", "Unknown command or word: ADROWS/P.PRG(#2)"},
      {"FOO 1, 2", "Unknown command or word: FOO/P.PRG(#2)"},
      {"RUN FOO 'x'", "Unknown command or word: FOO/P.PRG(#2)"},
      {"BLOCK SORTT (1, 1, 2, 2, 1, 0, 0)+", "Unknown command or word: SORTT/P.PRG(#2)"},
      {"BSORT (1, 1, 2, 2, 1, 0, 0)", "Missing or wrong option: + - > < / \\/P.PRG(#2)"},
      {"IF STRPOS('error unknown command: IDVI', EXECDLL('IDVI 100 7')) <> 1 THEN FOO", ""},
      // Assignments stay: with "=", and without it for a variable there is.
      {"N=1\r\nN 2\r\nIF N<>2 THEN FOO", ""},
      {"BLOCK ROUND (1, 1, 1, 2)", ""},
      // A word in a branch not taken is named too, at the line that passed over it: a
      // misspelt ELSE would drop its branch.
      {"IF 1=2\r\nN=1\r\nELSEE\r\nN=2\r\nENDIF", "Unknown command or word: ELSEE/P.PRG(#2)"},
      {"IF 1=1\r\nN=1\r\nELSE\r\nOPNE 'T'\r\nENDIF", "Unknown command or word: OPNE/P.PRG(#4)"},
      {"IF 1=2\r\nIF 1=1\r\nFOO 1\r\nENDIF\r\nENDIF", "Unknown command or word: FOO/P.PRG(#2)"},
      {"IF 1=2\r\n:a remark\r\nN=1\r\nOPEN T\r\nELSE\r\nN=2\r\nENDIF\r\nIF N<>2 THEN FOO", ""},
      {"RUN NOSUCH.PRG", "File not found: NOSUCH.PRG/P.PRG(#2)"},
      {"IF STRPOS('error division by 0', EXECDLL('IDIV 1')) <> 1 THEN FOO", ""},
      {"IF EXECDLL('GETCTX') <> 'error no text queued' THEN FOO", ""},
  };
  for (const auto& c : cases) {
    dir.write("P.PRG", std::string("OPEN T\r\n") + c.line + "\r\n");
    const Result r = Start(qdw, {"/PROG", "P.PRG"}, dir.path());
    EXPECT_EQ(r.code, *c.said ? 1 : 0) << c.line << ": " << r.err;
    if (*c.said) {
      EXPECT_NE(r.err.find(c.said), std::string::npos) << c.line << ": " << r.err;
    }
  }
  EXPECT_FALSE(fs::exists(dir.file("TYPO.DBF")));
  EXPECT_FALSE(fs::exists(dir.file("TYPO.BAG")));
  EXPECT_EQ(dir.read("T.BSF").find("1.5"), std::string::npos);  // ROUND did its work
  EXPECT_GT(fs::file_size(dir.file("DW.BSF")), 36u * 10);
  // A word of the other language, or one misspelt in Bulgarian, is named in Bulgarian.
  dir.write("P.PRG", platform::Utf8ToCp1251("GRIDCMD(1106,0,0)\r\nПИТАЙ 'Име', 'x'\r\n"));
  const Result bg = Start(qdw, {"/PROG", "P.PRG"}, dir.path());
  EXPECT_EQ(bg.code, 1);
  EXPECT_NE(bg.err.find("Непозната команда или дума: ПИТАЙ/P.PRG(#2)"), std::string::npos) << bg.err;
  dir.write("P.PRG", platform::Utf8ToCp1251("АКО 1=2\r\nN=1\r\nИНАЧЕЕ\r\nN=2\r\nКРАЙАКО\r\n"));
  const Result elseTypo = Start(qdw, {"/PROG", "P.PRG"}, dir.path());
  EXPECT_EQ(elseTypo.code, 1);
  EXPECT_NE(elseTypo.err.find("Непозната команда или дума: ИНАЧЕЕ/P.PRG(#1)"), std::string::npos) << elseTypo.err;
}

// The dBASE export of a table whose field names no reader takes writes the file, says
// which names it replaced and by what, and the run ends with 0.
TEST_F(HeadlessRunTest, ADbfExportSaysWhichFieldNamesItReplaced) {
  const std::string qdw = OwnQdw();
  dir.write("L.FMT", "6\r\n10\r\n");
  dir.write("L.BSF", platform::Utf8ToCp1251(std::string(16, ' ') + "Ivan  01.02.2026" + "ИМЕ   ЦЕН       " +
                                            "C     D         "));
  dir.write("E.PRG", "OPEN L\r\nEXCHANGE 'LOANS.DBF', 'DBF', 'E'\r\n");
  const Result r = Start(qdw, {"/PROG", "E.PRG"}, dir.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("dBASE field names replaced: ИМЕ -> FXXX, ЦЕН -> FXXX1"), std::string::npos) << r.err;
  const std::string dbf = dir.read("LOANS.DBF");
  ASSERT_GT(dbf.size(), 32u * 3 + 1 + 15);
  EXPECT_EQ(dbf.substr(32 * 3 + 1, 15), " Ivan  20260201");
}

// The pack of the guide into files of its own gives its table back after the table is
// deleted.
TEST_F(HeadlessRunTest, APackIntoFilesOfItsOwnGivesItsTableBack) {
  const std::string qdw = OwnQdw();
  dir.write("FRUIT.FMT", "8\r\n8\r\n");
  const std::string rows = std::string(16, ' ') + "apple   red     lime    green   cherry  red     ";
  dir.write("FRUIT.BSF", rows);
  dir.write("PACK.PRG",
            "OPEN FRUIT\r\nIMPLODE 'INIT','PACKED',0\r\nIMPLODE 'COL',2,'COLOURS',0,'M'\r\nIMPLODE 'ANALIZE'\r\n"
            "IMPLODE 'WRITE'\r\nIMPLODE 'CLOSE'\r\nOPEN PACKED.IMP\r\nDELTABLE FRUIT\r\n");
  const Result pack = Start(qdw, {"/PROG", "PACK.PRG"}, dir.path());
  EXPECT_EQ(pack.code, 0) << pack.err;
  EXPECT_FALSE(fs::exists(dir.file("FRUIT.BSF")));
  dir.write("BACK.PRG", "IMPLODE 'OPEN','PACKED'\r\nIMPLODE 'READ'\r\nIMPLODE 'CLOSE'\r\n");
  const Result back = Start(qdw, {"/PROG", "BACK.PRG"}, dir.path());
  EXPECT_EQ(back.code, 0) << back.err;
  EXPECT_EQ(dir.read("FRUIT.BSF"), rows);
}

// LOCALSRVADR gives the server address the network client keeps: the shipped one at first,
// then the one a connection named, whether or not that connection came up.
TEST_F(HeadlessRunTest, LocalServerAddressIsTheStoredSetting) {
  const std::string qdw = OwnQdw();
  dir.write("ADR.PRG",
            "CREATE ADR(12) Addresses\r\nOPEN ADR\r\nADDROWS 1\r\n"
            "PUT ADR(1, 1) = LOCALSRVADR(0)\r\n"
            "NET CONNECTTO(0, '', '127.0.0.9', 9, 'ann')\r\n"
            "PUT ADR(2, 1) = LOCALSRVADR(0)\r\n");
  const Result r = Start(qdw, {"/PROG", "ADR.PRG"}, dir.path());
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string rows = dir.read("ADR.BSF");
  ASSERT_GE(rows.size(), 24u);
  EXPECT_EQ(rows.substr(rows.size() - 24), "127.0.0.1   127.0.0.9   ");
}

// The guides' programs run the same way each time, one after another in one program folder
// as a reader runs them: the table the last run left, which the next one reopens at start,
// does not stand in the way of a program's own CREATE.
TEST_F(HeadlessRunTest, TheGuidesProgramsRunTheSameWayWhenRunAgain) {
  const std::string qdw = OwnQdw();
  std::string first;
  for (const testsupport::DocBlock& b : testsupport::DocBlocks(testsupport::ReadCheckoutFile("README.md")))
    if (b.tag == "prg" && first.empty()) first = b.text;
  ASSERT_FALSE(first.empty());
  const auto guide = [](const char* doc, const char* name) {
    const std::string text = testsupport::NamedDocBlock(doc, name).text;
    EXPECT_FALSE(text.empty()) << name;
    return text;
  };
  dir.write("first.prg", first);
  dir.write("prices.prg", guide("docs/qdw-language.md", "prices.prg"));
  dir.write("calls.prg", guide("docs/qdw-language.md", "calls.prg"));
  dir.write("sq.prg", guide("docs/qdw-language.md", "sq.prg"));
  dir.write("STALL.PRG", guide("docs/kv-language.md", "STALL.PRG"));  // what withqdw.kvp has QdW run
  for (const char* run : {"first.prg", "first.prg", "first.prg", "prices.prg", "prices.prg", "calls.prg",
                          "STALL.PRG", "prices.prg", "calls.prg", "calls.prg", "STALL.PRG"}) {
    SCOPED_TRACE(run);
    const Result r = Start(qdw, {"/PROG", run}, dir.path());
    EXPECT_EQ(r.code, 0) << r.err;
  }
  EXPECT_EQ(Row("HELLO.BSF", 20, 1).substr(0, 12), "Hello       ");
  EXPECT_EQ(Row("PRICES.BSF", 30, 4), "total       150     large     ");
}

// A program in a folder whose name holds a blank is found on every road that passes its
// path: qdw's command line, given whole or from the working folder, a RUN in another
// program, and Kv's STARTQDW; one that is not there is named whole.
TEST_F(HeadlessRunTest, AProgramInAFolderWithABlankIsFoundOnEveryRoad) {
  testsupport::TempDir bin;
  fs::copy(testsupport::BinDir(), bin.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const std::string work = dir.file("my work");
  fs::create_directories(work);
  dir.write("my work/first.prg", "CREATE DONE(4) Done\r\n");
  dir.write("CALLER.PRG", "RUN " + work + "/first.prg\r\n");
  dir.write("starter.kvp",
            "MODULE STARTER: TEXT;\r\nVAR I: NUMBER;\r\nBEGIN\r\n"
            "  GLOBAL(1, 'STARTQDW(''.'', ''.'', '''', ''my work/first.prg'')');\r\n"
            "  WHILE (EXISTSF('DONE.BSF') = 0) AND (I < 600) DO\r\n  BEGIN\r\n    WAIT(1, 100);\r\n    I := I + 1;\r\n"
            "  END;\r\n  RESULT 'ok';\r\nEND.\r\n");
  struct Road {
    const char* name;
    std::string program;
    QStringList args;
  };
  const Road roads[] = {
      {"full path", bin.path() + "/qdw", {"/PROG", QString::fromStdString(work + "/first.prg")}},
      {"from the working folder", bin.path() + "/qdw", {"/PROG", "my work/first.prg"}},
      {"RUN in a program", bin.path() + "/qdw", {"/PROG", "CALLER.PRG"}},
      {"Kv's STARTQDW", bin.path() + "/kv", {"/PROG", "starter.kvp"}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    fs::remove(dir.file("DONE.BSF"));
    const Result r = Start(road.program, road.args, dir.path());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(testsupport::WaitFor([&] { return fs::exists(dir.file("DONE.BSF")); }));
  }
  const Result missing = Start(bin.path() + "/qdw", {"/PROG", "my work/none.prg"}, dir.path());
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("File not found: my work/none.prg"), std::string::npos) << missing.err;
}

// A tab indents and separates where a blank does: a block IF indented with tabs, words
// and a label parted by tabs; inside quotes a tab stays part of the text.
TEST_F(HeadlessRunTest, ATabIndentsAndSeparatesAsABlankDoes) {
  const std::string qdw = OwnQdw();
  dir.write("TABS.PRG",
            "CREATE\tTABBED(6, 6)\tTabs\r\nOPEN TABBED\r\nADDROWS\t2\r\nI=0\r\n"
            "10\tI=I+1\r\nIF\tI<2\tTHEN\tGOTO\t10\r\n"
            "IF\tI=2\r\n\tPUT TABBED(1, 1)\t\"two\"\r\n\t\tPUT\tTABBED(1, 2) \"a\tb\"\r\nELSE\r\n"
            "\tPUT TABBED(1, 1) \"other\"\r\n\tENDIF\r\n");
  const Result r = Start(qdw, {"/PROG", "TABS.PRG"}, dir.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Row("TABBED.BSF", 12, 1), "two   a\tb   ");
}

// scripts/run names a table of the caller's folder to qdw by its full path; the building
// steps are stood in for, the script itself runs as shipped.
TEST_F(HeadlessRunTest, RunScriptFindsATableInTheCallersFolder) {
  const std::string root = dir.file("root");
  fs::create_directories(root + "/scripts");
  fs::create_directories(root + "/build/release/bin");
  fs::create_directories(dir.file("stubs"));
  fs::create_directories(dir.file("mine"));
  fs::copy_file(testsupport::TestSourceDir() + "/../scripts/run", root + "/scripts/run");
  const auto script = [](const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  };
  script(root + "/scripts/install-deps", "exit 0\n");
  script(dir.file("stubs/cmake"), "exit 0\n");
  script(root + "/build/release/bin/qdw", "for a in \"$@\"; do echo \"$a\"; done\n");
  dir.write("mine/T.BSF", "");
  dir.write("mine/T.FMT", "4\r\n");
  QProcessEnvironment path;
  path.insert("PATH", QString::fromStdString(dir.file("stubs") + ":" + std::getenv("PATH")));
  const Result r = Start("bash", {QString::fromStdString(root + "/scripts/run"), "qdw", "T", "/PROG", "X.PRG"},
                         dir.file("mine"), path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, dir.file("mine") + "/T\n/PROG\nX.PRG\n");
  // A program in a folder whose name holds a blank reaches qdw as one parameter.
  dir.write("mine/my work/first.prg", "");
  const QStringList blankArgs = {QString::fromStdString(root + "/scripts/run"), "qdw", "/PROG", "my work/first.prg"};
  const Result blank = Start("bash", blankArgs, dir.file("mine"), path);
  EXPECT_EQ(blank.code, 0) << blank.err;
  EXPECT_EQ(blank.out, "/PROG\n" + dir.file("mine") + "/my work/first.prg\n");
}

}  // namespace

// The table a run ends on is the next start's table. Damaged after that run (records cut
// inside the first one, a format line that is no width, or a packed table left open and
// cut), it is said and the blank table takes its place: every later program runs and ends.
TEST_F(HeadlessRunTest, ADamagedTableLeftOpenIsSaidAndTheNextProgramsStillRun) {
  struct Case {
    const char* name;
    const char* program;  // leaves the table open
    const char* file;
    std::string bytes;  // what the file is left as
  };
  const std::string make = "CREATE T(5, 5) Tee\r\nOPEN T\r\nADDROWS 3\r\nPUT T(1, 2) \"red\"\r\n";
  const std::string pack = make + "IMPLODE 'INIT','PK',0\r\nIMPLODE 'COL',2,'COLOURS',0,'M'\r\nIMPLODE 'ANALIZE'\r\n" +
                           "IMPLODE 'WRITE'\r\nIMPLODE 'CLOSE'\r\nIMPLODE 'OPEN','PK'\r\n";
  const Case cases[] = {{"records cut", make.c_str(), "T.BSF", "   "},
                        {"bad format line", make.c_str(), "T.FMT", "5\r\n5x\r\n"},
                        {"packed table cut", pack.c_str(), "PK.IMP", "   "}};
  const std::string qdw = OwnQdw();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("QdWInitState.sys"));
    dir.write("MAKE.PRG", c.program);
    ASSERT_EQ(Start(qdw, {"/PROG", "MAKE.PRG"}, dir.path()).code, 0);
    dir.write(c.file, c.bytes);
    dir.write("NEXT.PRG", "CREATE DONE(4) x\r\n");
    for (int run = 0; run < 2; ++run) {
      std::filesystem::remove(dir.file("DONE.BSF"));
      const Result r = Start(qdw, {"/PROG", "NEXT.PRG"}, dir.path());
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_TRUE(fs::exists(dir.file("DONE.BSF")));
      if (run == 0) {
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
      }
    }
  }
}

// Without a screen nobody can answer: each road that waits for a person (a question, a
// box, a popup menu, the editor) is answered as Cancel at once and says so, the program
// goes on to its next line and the run ends.
TEST_F(HeadlessRunTest, EveryQuestionWithoutAScreenIsAnsweredCancelAndTheRunEnds) {
  const struct {
    const char* name;
    const char* line;
  } roads[] = {{"ask", "ASK 'Name', 'Your name?', '@S', '@N'"},
               {"ok or cancel", "X=GETOK('Question','Go on?',1)"},
               {"yes, no or cancel", "X=GETOK('Question','Go on?',5)"},
               {"popup menu", "X=PMENU('QdWTableMenuE.mnu',1,1)"},
               {"editor", "EDIT (1) NOTE.TXT"}};
  const std::string qdw = OwnQdw();
  dir.write("NOTE.TXT", "a note\r\n");
  for (const auto& r : roads) {
    SCOPED_TRACE(r.name);
    std::filesystem::remove(dir.file("AFTER.BSF"));
    dir.write("Q.PRG", std::string(r.line) + "\r\nCREATE AFTER(4) x\r\n");
    const Result run = Start(qdw, {"/PROG", "Q.PRG"}, dir.path());
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("nobody can answer"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(dir.file("AFTER.BSF")));
  }
}

// A dBASE import always lands in its own table. A program that opened that table has it
// refused, as DELTABLE refuses it, and the run ends with 1 and the table as it was; a
// program that did not open it imports anew.
TEST_F(HeadlessRunTest, ADbfImportOntoTheTableTheProgramOpenedIsRefused) {
  const std::string qdw = OwnQdw();
  dir.write("D.FMT", "4\r\n");
  dir.write("D.BSF", std::string(4, ' ') + "ab  " + "NAM " + "C   ");
  dir.write("MAKE.PRG", "OPEN D\r\nEXCHANGE 'IN.DBF', 'DBF', 'E'\r\nEXCHANGE 'IN.DBF', 'DBF', 'I'\r\n");
  ASSERT_EQ(Start(qdw, {"/PROG", "MAKE.PRG"}, dir.path()).code, 0);
  const std::string records = dir.read("JUST_CREATED_FROM_DBFILE.BSF");
  dir.write("AGAIN.PRG", "OPEN JUST_CREATED_FROM_DBFILE\r\nEXCHANGE 'IN.DBF', 'DBF', 'I', '+'\r\nCREATE AFTER(4) x\r\n");
  const Result refused = Start(qdw, {"/PROG", "AGAIN.PRG"}, dir.path());
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("Not allowed on the table the program opened: JUST_CREATED_FROM_DBFILE.BSF"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(dir.read("JUST_CREATED_FROM_DBFILE.BSF"), records);
  EXPECT_FALSE(fs::exists(dir.file("AFTER.BSF")));
  dir.write("OTHER.PRG", "OPEN D\r\nEXCHANGE 'IN.DBF', 'DBF', 'I', '+'\r\n");
  const Result other = Start(qdw, {"/PROG", "OTHER.PRG"}, dir.path());
  EXPECT_EQ(other.code, 0) << other.err;
  EXPECT_NE(dir.read("JUST_CREATED_FROM_DBFILE.BSF").find("NAM"), std::string::npos);
}
