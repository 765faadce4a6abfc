// kv without a screen, as a user runs a program: every command that copies, moves,
// renames, deletes or makes a file or folder names what failed (the source or the target)
// and the system's reason, in the configuration's language; a save onto a link writes the
// file it names, one into a pipe nobody reads or onto a folder says why; a termination
// signal ends kv as its own Exit does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "kv/foundation/TextRoutines.h"
#include "platform/Cp1251.h"
#include "tests/kv/mainwindow/ui/HeadlessKv.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/DamagedArchives.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

// Each test works in dir_ with its own copy of the kv binary. A test first runs a small program
// with K = 0 to make its base or archives, then arranges the folder so that the other values of K
// fail, and looks for fragments of the message in the run's standard error.
class FileCommandsSay : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    // Without an overwrite option copy_file throws if kv is already in dir_ or the built binary is
    // absent, so a test does not go on without its program.
    fs::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
  }
  // The run's standard error, upper case (the Cyrillic too), its line ends as one blank.
  std::string Said(const std::string& program, const std::string& config = {}) {
    // The third argument is a hook, left empty here. The damaged archives test needs it for a
    // file-size limit and so calls RunHeadlessKv itself.
    const HeadlessEnd e = RunHeadlessKv(dir_, program, {}, {}, config);
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_FALSE(e.byTheSystem) << e.err;
    // The text goes through Cp1251 so that TextToUpper sees one byte per letter, then back to
    // UTF-8 to compare with the literals in this source. The expected fragments must therefore be
    // written in upper case, Cyrillic included.
    std::string said = platform::Cp1251ToUtf8(kv::TextToUpper(platform::Utf8ToCp1251(e.err)));
    // A message broken over two lines still matches a fragment that has a blank at that place.
    for (char& c : said)
      if (c == '\n' || c == '\r') c = ' ';
    return said;
  }
};

// K chooses one command for each run. The K = 0 run starts from the source and also leaves FC.PCC,
// which the cases then run, so it must come first.
TEST_F(FileCommandsSay, EveryFileCommandNamesWhatFailedAndWhy) {
  dir_.write("FC.KVP",
             "MODULE FC(K: NUMBER): TEXT;\r\n"
             "BEGIN\r\n"
             "  IF K = 0 THEN NEWBASE('B', 'B', 10, 0, 0, 0);\r\n"
             "  IF K = 1 THEN RENAMEFILE('W.TXT', 'NOSUCHDIR\\X.TXT');\r\n"
             "  IF K = 2 THEN RENAMEFILE('W.TXT', 'DIR');\r\n"
             "  IF K = 3 THEN MOVEFILE('W.TXT', 'NOSUCHDIR\\X.TXT');\r\n"
             "  IF K = 4 THEN MOVEFILE('NONE.TXT', 'X.TXT');\r\n"
             "  IF K = 5 THEN RENAMEBASE('B', 'NOSUCHDIR\\C');\r\n"
             "  IF K = 6 THEN MOVEBASE('B', 'NOSUCHDIR\\C');\r\n"
             "  IF K = 7 THEN MAKEDIR('NOSUCHDIR\\SUB');\r\n"
             "  IF K = 8 THEN COPYDIR('SRC', 'W.TXT\\SUB', '*.*');\r\n"
             "  IF K = 9 THEN MOVEFILE('NONE.TXT', 'Y.TXT');\r\n"
             "  IF K = 10 THEN DELETEFILE('DIR');\r\n"
             "  IF K = 11 THEN REMOVEDIR('FULL');\r\n"
             "  IF K = 12 THEN COPYFILE('W.TXT', 'NOSUCHDIR\\W3.TXT');\r\n"
             "  IF K = 13 THEN COPYBASE('B', 'NOSUCHDIR\\C');\r\n"
             "  IF K = 14 THEN COPYFILE('NONE.TXT', 'Y.TXT');\r\n"
             "  IF K = 15 THEN RENAMEBASE('B', 'C');\r\n"
             "  IF K = 16 THEN COPYFILE('DIR', 'Y.TXT');\r\n"
             "  IF K = 17 THEN REMOVEDIR('W.TXT');\r\n"
             "  IF K = 18 THEN CHANGEDIR('W.TXT');\r\n"
             "  IF K = 19 THEN COPYDIR('W.TXT', 'DIR', '*.*');\r\n"
             "  IF K = 20 THEN BAG('NB.KVB', 'N', 'NONE.TXT');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  ASSERT_EQ(RunHeadlessKv(dir_, "FC.KVP(0)").code, 0);
  dir_.write("W.TXT", "w");
  dir_.write("FULL/IN.TXT", "in");
  dir_.write("SRC/S.TXT", "s");
  // An empty folder that stands in the way as a rename target (case 2) and is the wrong kind of
  // thing to delete or copy as a file (cases 10 and 16).
  fs::create_directory(dir_.file("DIR"));
  // C.BSF is free while C.FMT is taken, so case 15 can fail with only one of the base's two files
  // in the way. The checks in the loop then ask for B.BSF and B.FMT in place and no C.BSF.
  fs::create_directory(dir_.file("C.FMT"));  // in the way of the format of a renamed B
  // Rows with the same K look for different parts of one message. Case 1 looks for the text up to
  // NOSUCHDIR and for X.TXT with its reason, and leaves open how the separator between them is
  // shown.
  const struct {
    int k;
    // The configuration for the run, which sets the language of both the message and the reason.
    // The rows with an empty name expect English.
    const char* config;
    std::string said;
  } cases[] = {
      {1, "", "CANNOT RENAME TO NOSUCHDIR"},
      {1, "", "X.TXT (NO SUCH FILE OR DIRECTORY)"},
      {2, "", "CANNOT RENAME TO DIR (FILE EXISTS)"},
      {3, "", "CANNOT MOVE TO NOSUCHDIR"},
      {3, "", "X.TXT (NO SUCH FILE OR DIRECTORY)"},
      {4, "", "FILE NOT FOUND NONE.TXT"},
      {9, "KvDefaultBG.cfg", "ФАЙЛЪТ НЕ Е НАМЕРЕН NONE.TXT"},
      {5, "", "C.BSF (NO SUCH FILE OR DIRECTORY)"},
      {5, "", "CANNOT RENAME TO"},
      {6, "", "CANNOT MOVE TO"},
      {7, "", "CANNOT MAKE FOLDER NOSUCHDIR"},
      {7, "", "SUB (NO SUCH FILE OR DIRECTORY)"},
      {8, "", "CANNOT MAKE FOLDER W.TXT"},
      {8, "", "SUB (NOT A DIRECTORY)"},
      {10, "", "CANNOT DELETE FILE DIR (IS A DIRECTORY)"},
      {11, "", "CANNOT REMOVE FOLDER FULL (DIRECTORY NOT EMPTY)"},
      {12, "", "CANNOT WRITE FILE NOSUCHDIR"},
      {13, "", "C.BSF (NO SUCH FILE OR DIRECTORY)"},
      {14, "", "FILE NOT FOUND NONE.TXT"},
      {15, "", "CANNOT RENAME TO C.FMT (FILE EXISTS)"},
      {16, "", "CANNOT READ FILE DIR ("},
      {17, "", "CANNOT REMOVE FOLDER W.TXT (NOT A DIRECTORY)"},
      {18, "", "FOLDER NOT FOUND W.TXT (NOT A DIRECTORY)"},
      {19, "", "FOLDER NOT FOUND W.TXT (NOT A DIRECTORY)"},
      {20, "", "CANNOT OPEN FILE NONE.TXT (NO SUCH FILE OR DIRECTORY)"},
      {17, "KvDefaultBG.cfg", "(НЕ Е ПАПКА)"},
      {1, "KvDefaultBG.cfg", "НЕ МОЖЕ ДА СЕ ПРЕИМЕНУВА В NOSUCHDIR"},
      {1, "KvDefaultBG.cfg", "(НЯМА ТАКЪВ ФАЙЛ ИЛИ ПАПКА)"},
      {2, "KvDefaultBG.cfg", "(ВЕЧЕ ИМА ФАЙЛ ИЛИ ПАПКА С ТОВА ИМЕ)"},
      {7, "KvDefaultBG.cfg", "ПАПКАТА НЕ МОЖЕ ДА СЕ СЪЗДАДЕ NOSUCHDIR"},
      {8, "KvDefaultBG.cfg", "(НЕ Е ПАПКА)"},
      {11, "KvDefaultBG.cfg", "(ПАПКАТА НЕ Е ПРАЗНА)"},
      {20, "KvDefaultBG.cfg", "ФАЙЛЪТ НЕ МОЖЕ ДА СЕ ОТВОРИ NONE.TXT"},
  };
  // All rows share one folder, so a command that fails must leave it as it was. If case 3 did move
  // W.TXT, cases 17 to 19 would no longer meet a file where they expect a folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " " + c.config);
    const std::string said = Said("FC.PCC(" + std::to_string(c.k) + ")", c.config);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find("DISK ERR"), std::string::npos) << said;
    // This is a search for a part of the text, so ERROR 10 or ERROR 17 would fail it as well as
    // ERROR 1.
    EXPECT_EQ(said.find("ERROR 1"), std::string::npos) << said;
    // Nothing moved: the source stays where it was, a base whole under its old name.
    EXPECT_EQ(dir_.read("W.TXT"), "w");
    EXPECT_TRUE(fs::exists(dir_.file("B.BSF")));
    EXPECT_TRUE(fs::exists(dir_.file("B.FMT")));
    // Only C.BSF is checked, since C.FMT is the folder made above.
    EXPECT_FALSE(fs::exists(dir_.file("C.BSF")));
  }
}

// Cabinets and bags: the file that could not be read or written, the cabinet or a member,
// is named with the system's reason, never said as an input/output error of the archive.
TEST_F(FileCommandsSay, ArchivesNameTheFileThatFailedAndWhy) {
  // K = 0 packs W2.TXT into both G.CAB and G.KVB. The other branches fail on reading the source
  // (1, 3), on writing the cabinet (2, 4), on unpacking (5, 6, 8) or on opening a folder as a bag
  // (7).
  dir_.write("AR.KVP",
             "MODULE AR(K: NUMBER): TEXT;\r\n"
             "BEGIN\r\n"
             "  IF K = 0 THEN BEGIN PACK('W2.TXT', 0, 0, 0, 'G.CAB', 1); BAG('G.KVB', 'N', 'W2.TXT'); END;\r\n"
             "  IF K = 1 THEN PACK('NONE.TXT', 0, 0, 0, 'P.CAB', 1);\r\n"
             "  IF K = 2 THEN PACK('W.TXT', 0, 0, 0, 'NOSUCHDIR\\P.CAB', 1);\r\n"
             "  IF K = 3 THEN PACK('DIR', 0, 0, 0, 'P.CAB', 1);\r\n"
             "  IF K = 4 THEN PACK('W.TXT', 0, 0, 0, 'W.TXT\\P.CAB', 1);\r\n"
             "  IF K = 5 THEN UNPACK('G.CAB', '');\r\n"
             "  IF K = 6 THEN UNPACK('G.CAB', 'W.TXT');\r\n"
             "  IF K = 7 THEN BAG('DIR', '-', '');\r\n"
             "  IF K = 8 THEN BAG('G.KVB', 'E', '');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  dir_.write("W.TXT", "w");
  dir_.write("W2.TXT", "w2");
  ASSERT_EQ(RunHeadlessKv(dir_, "AR.KVP(0)").code, 0);
  // The members now land on a folder of their name.
  fs::remove(dir_.file("W2.TXT"));
  // Cases 5 and 8 must write a member called W2.TXT, and a folder cannot be opened for writing as
  // a file. The original file has to go first, or the folder could not take its name.
  fs::create_directory(dir_.file("W2.TXT"));
  fs::create_directory(dir_.file("DIR"));
  // Cases 2 and 4 differ in the reason: a path through a folder that is not there gives "no such
  // file or directory", a path through the plain file W.TXT gives "not a directory".
  const struct {
    int k;
    const char* config;
    std::string said;
  } cases[] = {
      {1, "", "FILE NOT FOUND NONE.TXT"},
      {2, "", "NOSUCHDIR"},
      {2, "", "P.CAB (NO SUCH FILE OR DIRECTORY)"},
      {3, "", "CANNOT OPEN FILE DIR (IS A DIRECTORY)"},
      {4, "", "P.CAB (NOT A DIRECTORY)"},
      {5, "", "CANNOT WRITE FILE "},
      {5, "", "W2.TXT (IS A DIRECTORY)"},
      {6, "", "FOLDER NOT FOUND W.TXT (NOT A DIRECTORY)"},
      {7, "", "CANNOT OPEN FILE DIR (IS A DIRECTORY)"},
      {8, "", "W2.TXT (IS A DIRECTORY)"},
      {2, "KvDefaultBG.cfg", "P.CAB (НЯМА ТАКЪВ ФАЙЛ ИЛИ ПАПКА)"},
      {3, "KvDefaultBG.cfg", "ФАЙЛЪТ НЕ МОЖЕ ДА СЕ ОТВОРИ DIR (ТОВА Е ПАПКА)"},
      {5, "KvDefaultBG.cfg", "ФАЙЛЪТ НЕ МОЖЕ ДА СЕ ЗАПИШЕ "},
      {5, "KvDefaultBG.cfg", "W2.TXT (ТОВА Е ПАПКА)"},
      {7, "KvDefaultBG.cfg", "DIR (ТОВА Е ПАПКА)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " " + c.config);
    const std::string said = Said("AR.PCC(" + std::to_string(c.k) + ")", c.config);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find("INPUT/OUTPUT ERROR"), std::string::npos) << said;
    EXPECT_EQ(said.find("ВХОД/ИЗХОД"), std::string::npos) << said;
    EXPECT_EQ(said.find("FDIERROR"), std::string::npos) << said;
    EXPECT_EQ(said.find("COMPRESSION INIT"), std::string::npos) << said;
    // Nothing was packed or unpacked.
    EXPECT_FALSE(fs::exists(dir_.file("P.CAB")));
    // The folder must be neither replaced by the member nor given anything inside it.
    EXPECT_TRUE(fs::is_directory(dir_.file("W2.TXT")));
    EXPECT_TRUE(fs::is_empty(dir_.file("W2.TXT")));
    // The bag must outlive the failed extraction of case 8, as later rows run on the same folder.
    EXPECT_TRUE(fs::exists(dir_.file("G.KVB")));
  }
}

// A damaged archive says what is wrong with it, naming it (and the member whose name is
// unsafe); an unpack past the file-size limit names the file it could not write and the
// system's reason. Never an input/output error of the archive, nor the unpacker's codes.
TEST_F(FileCommandsSay, DamagedArchivesAndFailedUnpacksSayTheFileAndTheCause) {
  dir_.write("UA.KVP",
             "MODULE UA(K: NUMBER): TEXT;\r\n"
             "BEGIN\r\n"
             "  IF K = 0 THEN BEGIN PACK('XXXESCAPE.TXT', 0, 0, 0, 'GOOD.CAB', 1); PACK('BIG.TXT', 0, 0, 0, 'BIG.CAB', 1); END;\r\n"
             "  IF K = 1 THEN UNPACK('RANDOM.CAB', '');\r\n"
             "  IF K = 2 THEN UNPACK('CUT.CAB', '');\r\n"
             "  IF K = 3 THEN UNPACK('SIGN.CAB', '');\r\n"
             "  IF K = 4 THEN UNPACK('TRAV.CAB', '');\r\n"
             "  IF K = 5 THEN BAG('CUT.BAG', '-', '');\r\n"
             "  IF K = 6 THEN BAG('TRAV.BAG', '-', '');\r\n"
             "  IF K = 7 THEN BAG('CUT.BAG', '+', 'W.TXT');\r\n"
             "  IF K = 8 THEN UNPACK('BIG.CAB', '');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  dir_.write("W.TXT", "w");
  // XXX is as long as ../, so the member name XXXESCAPE.TXT and the unsafe name ../ESCAPE.TXT both
  // take 13 bytes, and one can stand in the place of the other without moving what follows.
  dir_.write("XXXESCAPE.TXT", "escape");
  std::string big;
  // The product stays below 800 million, so it fits an int. The two factors share no divisor, so
  // the numbers do not repeat: 0, 7919, 15838 and so on, wrapping at 100003. At about 11 bytes a
  // row the file is over 1 MB, some four times the limit set for case 8.
  for (int i = 0; i < 100000; ++i) big += "row " + std::to_string(i * 7919 % 100003) + "\r\n";
  dir_.write("BIG.TXT", big);
  ASSERT_EQ(RunHeadlessKv(dir_, "UA.KVP(0)").code, 0);
  // BIG.TXT is removed once it is packed, so that finding it after a case can only mean that an
  // unpack left it behind.
  fs::remove(dir_.file("BIG.TXT"));
  // The damaged files that the cases name are made from the good cabinet's bytes, so this must
  // follow the K = 0 run.
  testsupport::WriteDamagedArchives(dir_, dir_.read("GOOD.CAB"));
  const struct {
    int k;
    const char* config;
    std::string said;
  } cases[] = {
      {1, "", "NOT A CABINET RANDOM.CAB"},
      {2, "", "DAMAGED CABINET CUT.CAB"},
      {3, "", "NOT A CABINET SIGN.CAB"},
      {4, "", "UNSAFE NAME IN THE CABINET TRAV.CAB: \"../ESCAPE.TXT\""},
      {5, "", "DAMAGED BAG CUT.BAG"},
      {6, "", "UNSAFE NAME IN THE BAG TRAV.BAG: \"../ESCAPE.TXT\""},
      {7, "", "DAMAGED BAG CUT.BAG"},
      {8, "", "CANNOT WRITE FILE BIG.TXT (FILE TOO LARGE)"},
      {1, "KvDefaultBG.cfg", "ФАЙЛЪТ НЕ Е КАБИНЕТ RANDOM.CAB"},
      {2, "KvDefaultBG.cfg", "ПОВРЕДЕН КАБИНЕТ CUT.CAB"},
      {4, "KvDefaultBG.cfg", "ОПАСНО ИМЕ В КАБИНЕТА TRAV.CAB: \"../ESCAPE.TXT\""},
      {5, "KvDefaultBG.cfg", "ПОВРЕДЕНА ТОРБА CUT.BAG"},
      {6, "KvDefaultBG.cfg", "ОПАСНО ИМЕ В ТОРБАТА TRAV.BAG: \"../ESCAPE.TXT\""},
      {8, "KvDefaultBG.cfg", "ФАЙЛЪТ НЕ МОЖЕ ДА СЕ ЗАПИШЕ BIG.TXT (ФАЙЛЪТ Е ТВЪРДЕ ГОЛЯМ)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " " + c.config);
    // Only case 8 runs under the limit of 256 << 10 = 262144 bytes, which BIG.TXT passes partway
    // through. The empty std::function gives the other cases a hook of a matching type that does
    // nothing.
    const HeadlessEnd e = RunHeadlessKv(dir_, "UA.KVP(" + std::to_string(c.k) + ")",
                                        c.k == 8 ? testsupport::FileSizeLimit(256 << 10) : std::function<void()>{}, {},
                                        c.config);
    EXPECT_FALSE(e.byTheSystem) << e.err;
    std::string said = platform::Cp1251ToUtf8(kv::TextToUpper(platform::Utf8ToCp1251(e.err)));
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    for (const char* word : {"INPUT/OUTPUT", "ВХОД/ИЗХОД", "FDIERROR", "CANNOT EXECUTE", "НЕ МОЖЕ ДА СЕ ИЗПЪЛНИ"})
      EXPECT_EQ(said.find(word), std::string::npos) << said;
    // A member called ../ESCAPE.TXT would land in the parent of dir_, so the check looks there.
    EXPECT_FALSE(fs::exists(fs::path(dir_.path()).parent_path() / "ESCAPE.TXT"));
    EXPECT_EQ(dir_.read("W.TXT"), "w");
    // Nothing half written is left under a member's name.
    EXPECT_FALSE(fs::exists(dir_.file("BIG.TXT")));
  }
}

// Each road that saves a file a person names, onto a link, into a pipe nobody reads and
// onto a folder.
TEST_F(FileCommandsSay, ASaveWritesTheFileALinkNamesAndSaysWhyAPipeOrFolderFailed) {
  // K chooses the road and F the name to save under. Every run opens BIG and adds a rectangle to
  // the chart, so that the roads have something to save; K = 0 must run first to make BIG.
  dir_.write("SV.KVP",
             "MODULE SV(K: NUMBER; F: TEXT): TEXT;\r\n"
             "BEGIN\r\n"
             "  IF K = 0 THEN BEGIN NEWBASE('BIG', 'BIG', 20, 0, 0, 0); TBASE('BIG'); ADDROWS(2);\r\n"
             "    FILLBLOCK(1, 1, 2, 1, 'a row'); END;\r\n"
             "  TBASE('BIG');\r\n"
             "  CHART('NEWRECT', 'r', 0, 0, 100, 100);\r\n"
             "  IF K = 1 THEN EXPORTTEXT(F, 1, 1, 2, 1, '');\r\n"
             "  IF K = 2 THEN COPYFILE('W.TXT', F);\r\n"
             "  IF K = 3 THEN CHART('SAVECHART', F, 0, 0, 0, 0);\r\n"
             "  IF K = 4 THEN GLOBAL(1, 'SCENE(SAVEAS, ' + F + ')');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  ASSERT_EQ(RunHeadlessKv(dir_, "SV.KVP(0, '')").code, 0);
  dir_.write("W.TXT", "the copied file");
  // A plain blocking open for writing waits until a reader comes, so a road that opened the pipe
  // that way would hang and not give a reason.
  ASSERT_EQ(::mkfifo(dir_.file("PIPE.KVC").c_str(), 0600), 0);
  // Both blocked names end in .KVC because the chart road is given a name without an extension,
  // and its message is still expected to show the full name.
  fs::create_directory(dir_.file("FOLDER.KVC"));
  const struct {
    int k;
    const char* link;    // the name the program writes, a link to shared/<link>
  } roads[] = {{1, "LINK.TXT"}, {2, "LINK2.TXT"}, {3, "LINK3.KVC"}, {4, "LINK4.KVO"}};
  for (const auto& r : roads) {
    SCOPED_TRACE(r.k);
    dir_.write(std::string("shared/") + r.link, "the shared report");
    // The link's target is relative, so it is resolved from dir_, where the link lies, and leads
    // to the file written just above.
    fs::create_symlink(std::string("shared/") + r.link, dir_.file(r.link));
    const std::string name = std::string(r.link).substr(0, std::string(r.link).find('.'));
    // Road 3 passes the bare name and the others the full one: SV.PCC(3, 'LINK3') but SV.PCC(1,
    // 'LINK.TXT').
    const HeadlessEnd e = RunHeadlessKv(dir_, "SV.PCC(" + std::to_string(r.k) + ", '" + (r.k == 3 ? name : std::string(r.link)) + "')");
    EXPECT_EQ(e.code, 0) << e.err;
    // A save that renamed a finished temporary file over this name would replace the link and
    // leave the shared file with its old text. This check and the next catch both signs of that.
    EXPECT_TRUE(fs::is_symlink(dir_.file(r.link)));
    EXPECT_NE(dir_.read(std::string("shared/") + r.link), "the shared report");
    // Only the copy has content known beforehand; for the other roads it is enough that the old
    // text is gone.
    if (r.k == 2) {
      EXPECT_EQ(dir_.read(std::string("shared/") + r.link), "the copied file");
    }

    for (const char* blocked : {"PIPE.KVC", "FOLDER.KVC"}) {
      SCOPED_TRACE(blocked);
      const std::string target = r.k == 3 ? std::string(blocked).substr(0, std::string(blocked).find('.')) : blocked;
      const std::string said = Said("SV.PCC(" + std::to_string(r.k) + ", '" + target + "')");
      // The closing bracket is part of the fragment, so the reason must end there.
      EXPECT_NE(said.find(std::string(blocked) == "PIPE.KVC" ? "(NO SUCH DEVICE)" : "(IS A DIRECTORY)"), std::string::npos) << said;
      EXPECT_NE(said.find(blocked), std::string::npos) << said;
    }
    // lstat reads the type without opening the pipe and without following a link, so a pipe
    // replaced by a file or a link would show.
    struct stat st;
    ASSERT_EQ(::lstat(dir_.file("PIPE.KVC").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(fs::is_directory(dir_.file("FOLDER.KVC")));
  }
}

// SIGTERM while a program runs: kv stops the program and ends as its Exit does, by itself,
// not by the signal.
TEST_F(FileCommandsSay, ATerminationSignalEndsKvAsItsExitDoes) {
  // READY.TXT appears just before the endless loop and tells the test that the program is running.
  // W.TXT must be written before kv starts, or there is nothing to copy.
  dir_.write("LOOP.KVP",
             "MODULE LOOP: TEXT;\r\n"
             "BEGIN\r\n"
             "  COPYFILE('W.TXT', 'READY.TXT');\r\n"
             "  WHILE 1 = 1 DO WAIT(10, 0);\r\n"
             "  RESULT 'never';\r\n"
             "END.\r\n");
  dir_.write("W.TXT", "w");
  // The process is started here and not through RunHeadlessKv, because the test needs its process
  // id while it still runs.
  QProcess kv;
  // setProcessEnvironment replaces the whole environment, so the variable is added to a copy of
  // the test's own.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  kv.setProcessEnvironment(env);
  kv.setWorkingDirectory(QString::fromStdString(dir_.path()));
  kv.start(QString::fromStdString(dir_.file("kv")), {"/PROG", "LOOP.KVP"});
  // A signal sent earlier could reach kv while it is still starting and would not test a running
  // program. If the file does not appear within 60 seconds the test stops here, and the QProcess
  // destructor kills kv.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(dir_.file("READY.TXT")); }, 60000));
  ::kill(static_cast<pid_t>(kv.processId()), SIGTERM);
  const HeadlessEnd e = WaitHeadless(kv, "LOOP.KVP");
  EXPECT_FALSE(e.byTheSystem) << e.err;
  // Ending on the signal must leave no temporary file at the top of the folder; subfolders are not
  // searched.
  for (const auto& f : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(f.path().filename().string().find(".tmp"), std::string::npos) << f.path();
}

}  // namespace
}  // namespace kvtest
