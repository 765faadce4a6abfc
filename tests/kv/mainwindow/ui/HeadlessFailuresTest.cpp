// Runs of kv without a screen whose writes or memory the system refuses: the program
// stops at its line with a message that names the cause, nothing a person had is lost,
// and kv ends with the program's code, not by the system.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "kv/foundation/TextRoutines.h"
#include "tests/kv/mainwindow/ui/HeadlessKv.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

class HeadlessFailures : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
  }

  using Ended = HeadlessEnd;

  // kv /PROG `program`; `limit` runs in the child before it starts; `config` names the
  // configuration it starts with (/CONF) when not empty.
  Ended Run(const std::string& program, std::function<void()> limit = {},
            const QProcessEnvironment& extra = {}, const std::string& config = {}) {
    return RunHeadlessKv(dir_, program, limit, extra, config);
  }
};

// The file-size limit of a child: `bytes` at most, past which a write fails as on a full
// disk (also one in the middle of a file already longer).
std::function<void()> FileSizeLimit(rlim_t bytes) {
  return [bytes] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  };
}

// Each road writes a file that is there already; the file-size limit stops the write.
// The old file keeps its bytes, and the message names the file with the system's reason.
TEST_F(HeadlessFailures, AWriteStoppedByTheFileSizeLimitLeavesTheOldFileAndSaysWhy) {
  dir_.write("ROADS.KVP",
             "MODULE ROADS(K: NUMBER): TEXT;\r\n"                                                 // 1
             "VAR I: NUMBER;\r\n"                                                                 // 2
             "BEGIN\r\n"                                                                          // 3
             "  IF K = 0 THEN\r\n"                                                                // 4
             "  BEGIN\r\n"                                                                        // 5
             "    NEWBASE('BIG', 'BIG', 100, 0, 0, 0);\r\n"                                       // 6
             "    TBASE('BIG');\r\n"                                                              // 7
             "    ADDROWS(300);\r\n"                                                              // 8
             "    FILLBLOCK(1, 1, 300, 1, 'a row of the base that is long enough to fill it');\r\n"  // 9
             "  END;\r\n"                                                                         // 10
             "  TBASE('BIG');\r\n"                                                                // 11
             "  CHART('NEWRECT', 'big', 0, 0, 100000, 80000);\r\n"                                // 12
             "  I := 0;\r\n"                                                                      // 13
             "  WHILE I < 100 DO\r\n"                                                             // 14
             "  BEGIN\r\n"                                                                        // 15
             "    CHART('NEWRECT', 'r' + I, I * 100, 0, 50, 50);\r\n"                             // 16
             "    I := I + 1;\r\n"                                                                // 17
             "  END;\r\n"                                                                         // 18
             "  IF K = 1 THEN EXPORTTEXT('OUT.TXT', 1, 1, 300, 1, '');\r\n"                       // 19
             "  IF K = 2 THEN CHART('SAVECHART', 'OUT', 0, 0, 0, 0);\r\n"                         // 20
             "  IF K = 3 THEN CHART('EXPORTBMP', 'big', 400, 300, 0, 0);\r\n"                     // 21
             "  IF K = 4 THEN COPYFILE('BIG.BSF', 'OUT.TXT');\r\n"                                // 22
             "  IF K = 5 THEN COPYBASE('BIG', 'OUT');\r\n"                                        // 23
             "  IF K = 6 THEN GLOBAL(1, 'SCENE(SAVEAS, OUT.KVO)');\r\n"                           // 24
             "  IF K = 7 THEN BEGIN COLLECTION('CREATE', '', 0); COLLECTION('ADD', 'big', 0);\r\n"  // 25
             "    I := 0; WHILE I < 100 DO BEGIN COLLECTION('ADD', 'r' + I, 0); I := I + 1; END;\r\n"  // 26
             "    COLLECTION('SAVE', 'OUT', 0); END;\r\n"                                         // 27
             "  IF K = 8 THEN I := INSCOL(1, 5);\r\n"                                             // 28
             "  RESULT 'done';\r\n"                                                               // 29
             "END.\r\n");
  const Ended made = Run("ROADS.KVP(0)");
  ASSERT_EQ(made.code, 0) << made.err;
  const std::string base = dir_.read("BIG.BSF");
  const struct {
    int k;
    std::string file, said;
  } cases[] = {
      {1, "OUT.TXT", "CANNOT WRITE FILE OUT.TXT (FILE TOO LARGE)/ROADS.KVP LINE 19"},
      {2, "OUT.KvC", "CANNOT WRITE FILE \"OUT.KVC\" (FILE TOO LARGE)"},
      // A picture's size is known before it is drawn: refused before it is written.
      {3, "SAMPLE.BMP", "SAMPLE.BMP (FILE TOO LARGE), BYTES NEEDED, LEFT: 480 054, 2 048"},
      {4, "OUT.TXT", "CANNOT WRITE FILE OUT.TXT (FILE TOO LARGE)/ROADS.KVP LINE 22"},
      {5, "OUT.BSF", "CANNOT WRITE FILE OUT.BSF (FILE TOO LARGE)/ROADS.KVP LINE 23"},
      {6, "OUT.KVO", "CANNOT WRITE FILE OUT.KVO (FILE TOO LARGE)"},
      {7, "OUT.KvM", "CANNOT WRITE FILE \"OUT.KVM\" (FILE TOO LARGE)"},
      // The new base would not fit beside the old one: refused before it is written.
      {8, "BIG.BSF", "CANNOT WRITE FILE BIG.BSF (FILE TOO LARGE), BYTES NEEDED, LEFT: 31 710, 2 048/ROADS.KVP LINE 28"},
  };
  const std::string old = "the file before\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    const std::string before = c.file == "BIG.BSF" ? base : old;
    dir_.write(c.file, before);
    const Ended e = Run("ROADS.PCC(" + std::to_string(c.k) + ")", [] {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = 2048;
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_FALSE(e.byTheSystem) << e.err;
    EXPECT_NE(TextToUpper(e.err).find(c.said), std::string::npos) << e.err;
    EXPECT_EQ(dir_.read(c.file), before);
  }
}

// Every road that grows a base by a count the program gives: a growth the disk (here the
// file-size limit) cannot hold is refused before a byte is written, with the bytes it
// needs and the bytes left, and the bases stay as they were.
TEST_F(HeadlessFailures, AGrowthTheDiskCannotHoldIsRefusedBeforeAByteIsWritten) {
  dir_.write("GROW.KVP",
             "MODULE GROW(K: NUMBER): TEXT;\r\n"                             // 1
             "VAR I: NUMBER;\r\n"                                            // 2
             "BEGIN\r\n"                                                     // 3
             "  IF K = 0 THEN\r\n"                                           // 4
             "  BEGIN\r\n"                                                   // 5
             "    NEWBASE('WIDE', 'WIDE', 150, 150, 150, 150);\r\n"          // 6
             "    NEWBASE('BIGB', 'BIGB', 40, 0, 0, 0);\r\n"                 // 7
             "    TBASE('BIGB');\r\n"                                        // 8
             "    ADDROWS(99999);\r\n"                                       // 9
             "  END;\r\n"                                                    // 10
             "  TBASE('BIGB');\r\n"                                          // 11
             "  IF K = 1 THEN ADDROWS(1000000000);\r\n"                      // 12
             "  IF K = 2 THEN I := APPENDROW(1000000000);\r\n"               // 13
             "  IF K = 3 THEN I := INSROW(1, 1000000000);\r\n"               // 14
             "  IF K = 4 THEN I := INSCOL(1, 150);\r\n"                      // 15
             "  IF K = 5 THEN COPYBLOCK('BIGB', 1, 1, 100000, 1, 'WIDE', 0, 0);\r\n"  // 16
             "  RESULT 'done';\r\n"                                          // 17
             "END.\r\n");
  const Ended made = Run("GROW.KVP(0)");
  ASSERT_EQ(made.code, 0) << made.err;
  const std::string base = dir_.read("BIGB.BSF"), wide = dir_.read("WIDE.BSF");
  ASSERT_EQ(base.size(), 100001u * 40);
  constexpr rlim_t kLimit = 8 << 20;
  // What the limit leaves a file as long as BIGB.BSF; a new file may take the whole limit.
  const std::string leftToBig = "4 388 568", leftToWide = "8 387 408";
  const struct {
    int k, line;
    std::string file, needed, left;
  } cases[] = {
      {1, 12, "BIGB.BSF", "40 000 000 000", leftToBig},
      {2, 13, "BIGB.BSF", "40 000 000 000", leftToBig},
      {3, 14, "BIGB.BSF", "40 000 000 000", leftToBig},
      {4, 15, "BIGB.BSF", "19 000 190", "8 388 608"},
      {5, 16, "WIDE.BSF", "59 999 400", leftToWide},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    const Ended e = Run("GROW.PCC(" + std::to_string(c.k) + ")", FileSizeLimit(kLimit));
    EXPECT_FALSE(e.byTheSystem) << e.err;
    EXPECT_EQ(e.code, 2) << e.err;
    EXPECT_NE(e.err.find("Cannot write file " + c.file + " (File too large), bytes needed, left: " + c.needed + ", " + c.left +
                         "/GROW.KVP Line " + std::to_string(c.line)),
              std::string::npos)
        << e.err;
    EXPECT_EQ(dir_.read("BIGB.BSF"), base);
    EXPECT_EQ(dir_.read("WIDE.BSF"), wide);
  }
}

// Every road that writes into a base says, when the write fails, which file and why: the
// system's reason, in the configuration's language. The file-size limit fails a write
// past it even inside a file that is already longer, as a full disk fails one that needs
// a block; nothing of the base changes.
TEST_F(HeadlessFailures, EveryFailedWriteOfABaseNamesTheFileAndTheSystemsReason) {
  dir_.write("WRITES.KVP",
             "MODULE WRITES(K: NUMBER): TEXT;\r\n"                                          // 1
             "VAR I: NUMBER;\r\n"                                                           // 2
             "BEGIN\r\n"                                                                    // 3
             "  IF K = 0 THEN\r\n"                                                          // 4
             "  BEGIN\r\n"                                                                  // 5
             "    NEWBASE('BIGW', 'BIGW', 10, 10, 0, 0);\r\n"                               // 6
             "    NEWBASE('SMALL', 'SMALL', 10, 0, 0, 0);\r\n"                              // 7
             "    TBASE('BIGW');\r\n"                                                       // 8
             "    ADDROWS(9999);\r\n"                                                       // 9
             "    FILLBLOCK(1, 1, 10000, 2, '7');\r\n"                                      // 10
             "    EXPORTTEXT('ROWS.TXT', 1, 1, 2, 2, ';');\r\n"                             // 11
             "  END;\r\n"                                                                   // 12
             "  TBASE('BIGW');\r\n"                                                         // 13
             "  IF K = 1 THEN SETCELL (5000, 1) := 'changed';\r\n"                          // 14
             "  IF K = 2 THEN FILLBLOCK(5000, 1, 5001, 2, 'x');\r\n"                        // 15
             "  IF K = 3 THEN NUMBERROWS(5000, 5001, 1, '+', '');\r\n"                      // 16
             "  IF K = 4 THEN FORMATNUMS(5000, 1, 2, 5001, 6, 2, 0, 0);\r\n"                // 17
             "  IF K = 5 THEN COLUMNCALC(1, 2, 1, 5000, 5001, '+');\r\n"                    // 18
             "  IF K = 6 THEN IMPORTTEXT('ROWS.TXT', 5000, 1, 5001, 2, ';');\r\n"           // 19
             "  IF K = 7 THEN BLOCK('SORT', '-', 4990, 1, 5010, 2, 1, 0, 0);\r\n"           // 20
             "  IF K = 8 THEN COPYBLOCK('BIGW', 1, 1, 2, 2, 'BIGW', 4999, 0);\r\n"          // 21
             "  IF K = 9 THEN COPYBLOCK('BIGW', 1, 1, 2, 1, 'BIGW', 4999, 1);\r\n"          // 22
             "  IF K = 10 THEN COPYBLOCK('BIGW', 5000, 1, 5001, 1, 'BIGW', 0, 1);\r\n"      // 23
             "  IF K = 11 THEN I := INSROW(5000, -1);\r\n"                                  // 24
             "  IF K = 12 THEN BEGIN TBASE('SMALL'); SETCELL BIGW(5000, 1) := 'x'; END;\r\n"      // 25
             "  IF K = 13 THEN BEGIN TBASE('SMALL'); COPYBLOCK('SMALL', 1, 1, 1, 1, 'BIGW', 4999, 0); END;\r\n"  // 26
             "  RESULT 'done';\r\n"                                                         // 27
             "END.\r\n");
  const Ended made = Run("WRITES.KVP(0)");
  ASSERT_EQ(made.code, 0) << made.err;
  const std::string base = dir_.read("BIGW.BSF");
  ASSERT_EQ(base.size(), 10001u * 20);
  // Row 5000 starts at byte 100 000, past the limit.
  constexpr rlim_t kLimit = 64 << 10;
  for (int k = 1; k <= 13; ++k) {
    SCOPED_TRACE(k);
    const Ended e = Run("WRITES.PCC(" + std::to_string(k) + ")", FileSizeLimit(kLimit));
    EXPECT_FALSE(e.byTheSystem) << e.err;
    EXPECT_EQ(e.code, 2) << e.err;
    EXPECT_NE(e.err.find("Cannot write file BIGW.BSF (File too large)/WRITES.KVP Line " + std::to_string(13 + k)),
              std::string::npos)
        << e.err;
    EXPECT_EQ(dir_.read("BIGW.BSF"), base);
  }
  // In Bulgarian, the reason is Bulgarian too.
  const Ended bg = Run("WRITES.PCC(1)", FileSizeLimit(kLimit), {}, "KvDefaultBG.cfg");
  EXPECT_EQ(bg.code, 2) << bg.err;
  EXPECT_NE(bg.err.find("Файлът не може да се запише BIGW.BSF (Файлът е твърде голям)/WRITES.KVP"), std::string::npos)
      << bg.err;
  EXPECT_EQ(bg.err.find("File too large"), std::string::npos) << bg.err;
}

// A statement whose memory the system refuses ends the program at its line with a message.
// The limit is the checking build's own: any one block over 4 MB is refused. A call keeps
// the values of the calls it covers; 2000 calls deep, 451 values each pass that.
TEST_F(HeadlessFailures, AStatementRefusedItsMemoryEndsTheProgramAtItsLine) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the memory limit is set through the address checker";
#endif
  std::string program = "MODULE DEEP(K: NUMBER): TEXT;\r\nVAR N: NUMBER;\r\nFUNCTION DOWN(D: NUMBER): NUMBER;\r\nVAR T: TEXT;\r\n";
  int line = 4;
  for (int v = 0; v < 450; v += 15, ++line) {
    program += "  ";
    for (int i = v; i < v + 15; ++i) program += "V" + std::to_string(i) + (i + 1 < v + 15 ? ", " : ": NUMBER;\r\n");
  }
  program += "BEGIN\r\n  T := 'x';\r\n  IF D > 0 THEN V1 := DOWN(D - 1);\r\n  RESULT D;\r\nEND;\r\n"
             "BEGIN\r\n  N := DOWN(K);\r\n  RESULT 'reached ' + N;\r\nEND.\r\n";
  const int callLine = line + 3;
  dir_.write("DEEP.KVP", program);
  QProcessEnvironment limit;
  limit.insert("ASAN_OPTIONS", "detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=4");
  EXPECT_EQ(Run("DEEP.KVP(100)", {}, limit).code, 0) << "a shallow run fits";
  const Ended e = Run("DEEP.KVP(2000)", {}, limit);
  EXPECT_FALSE(e.byTheSystem) << e.err;
  EXPECT_EQ(e.code, 2) << e.err;
  EXPECT_NE(e.err.find("Not enough memory for the statement/DEEP.KVP Line " + std::to_string(callLine)), std::string::npos)
      << e.err;
}

}  // namespace
}  // namespace kvtest
