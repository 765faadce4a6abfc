// The server's ring log and its table view.
#include <gtest/gtest.h>

#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "tests/qdw/network/NetworkFixture.h"

namespace qdwtest {
namespace {

class LogFileTest : public NetworkTest {
 protected:
  qdw::LogFileObj log;
  void TearDown() override {
    qdw::CloseLogFile(log);
    qdw::StopTableEngine();
    NetworkTest::TearDown();
  }
  qdw::LogSettings Settings(int max, bool rewrite = true) {
    qdw::LogSettings s;
    s.fileName = "T.LOG";
    s.maxLines = max;
    s.rewrite = rewrite;
    return s;
  }
  std::string RecordText(int i) {
    const std::string all = dir.read("T.LOG");
    return qdw::TrimBlanksLong(all.substr(static_cast<size_t>(i) * 137 + 30, 107));
  }
  std::string Header() { return dir.read("T.LOG").substr(0, 42); }
};

TEST_F(LogFileTest, LinesGoRoundTheRingAndTheHeaderNamesTheLastOne) {
  ASSERT_TRUE(qdw::OpenLogFile(log, Settings(3)));
  EXPECT_EQ(dir.read("T.LOG").size(), 4u * 137);
  const char* texts[] = {"a", "b", "c", "d"};
  const int records[] = {2, 3, 1, 2};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(qdw::WriteLogLine(log, texts[i]));
    EXPECT_EQ(RecordText(records[i]), texts[i]);
    EXPECT_EQ(Header(), qdw::PadWithBlanks("3", 30) + qdw::PadWithBlanks(std::to_string(records[i]), 12));
  }
  EXPECT_EQ(dir.read("T.LOG").size(), 4u * 137);
}

TEST_F(LogFileTest, HeldLinesReachTheFileAsIfWrittenOneByOne) {
  // Bursts that stop short of the ring's end, reach it and go round it more than once.
  for (int burst : {2, 3, 7}) {
    ASSERT_TRUE(qdw::OpenLogFile(log, Settings(3)));
    for (int i = 0; i < burst; ++i) ASSERT_TRUE(qdw::WriteLogLine(log, "line " + std::to_string(i)));
    const std::string direct = dir.read("T.LOG");
    ASSERT_TRUE(qdw::OpenLogFile(log, Settings(3)));
    qdw::HoldLogLines(log);
    qdw::HoldLogLines(log);
    for (int i = 0; i < burst; ++i) ASSERT_TRUE(qdw::WriteLogLine(log, "line " + std::to_string(i)));
    ASSERT_TRUE(qdw::ReleaseLogLines(log));
    EXPECT_NE(dir.read("T.LOG"), direct) << "the inner release writes nothing";
    ASSERT_TRUE(qdw::ReleaseLogLines(log));
    EXPECT_EQ(dir.read("T.LOG"), direct) << burst;
  }
}

TEST_F(LogFileTest, AnExistingFileKeepsItsOwnSizeWithoutRewrite) {
  ASSERT_TRUE(qdw::OpenLogFile(log, Settings(3)));
  ASSERT_TRUE(qdw::WriteLogLine(log, "kept"));
  qdw::CloseLogFile(log);
  ASSERT_TRUE(qdw::OpenLogFile(log, Settings(50, false)));
  EXPECT_EQ(log.lineCount, 3);
  EXPECT_EQ(log.currentIndex, 2);
  ASSERT_TRUE(qdw::WriteLogLine(log, "next"));
  EXPECT_EQ(RecordText(2), "kept");
  EXPECT_EQ(RecordText(3), "next");
}

TEST_F(LogFileTest, TimesAndNames) {
  const double t = platform::ToDateTime({2014, 3, 3, 9, 5, 7, 42, 0});
  EXPECT_EQ(qdw::TimeStampedLogName("SERVER.LOG", t), "SERVER_2014_03_03_09_05_07_042.log");
  EXPECT_EQ(qdw::TimeStampedLogName("LOGS\\SERVER", t), "LOGS\\SERVER_2014_03_03_09_05_07_042.log");
  EXPECT_EQ(qdw::LogTimeText(t), " 4.17013785537268E+0004");
  EXPECT_EQ(qdw::LogTimeText(-1.5), "-1.50000000000000E+0000");
  EXPECT_EQ(qdw::LogTableTimeText(t), "2014.03.03 09.05.07.042");
}

TEST_F(LogFileTest, LongTextIsCutTo107AndBadSettingsStayBounded) {
  ASSERT_TRUE(qdw::OpenLogFile(log, Settings(0)));
  EXPECT_EQ(log.lineCount, 1);  // never a file that grows
  ASSERT_TRUE(qdw::WriteLogLine(log, std::string(120, 'x')));
  EXPECT_EQ(RecordText(1), std::string(107, 'x'));
  EXPECT_EQ(dir.read("T.LOG").size(), 2u * 137);
}

TEST_F(LogFileTest, DamagedHeadersAreRefused) {
  const std::string line = std::string(137, ' ');
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"count beyond the file", qdw::PadWithBlanks("5", 137) + line},
      {"no number", qdw::PadWithBlanks("x", 137) + line},
      {"header only", qdw::PadWithBlanks("1", 137)},
  };
  for (const Case& c : cases) {
    dir.write("T.LOG", c.bytes);
    EXPECT_FALSE(qdw::OpenLogFile(log, Settings(3, false))) << c.name;
    qdw::CloseLogFile(log);
  }
}

TEST_F(LogFileTest, TheTableViewHoldsTheLinesInTimeOrder) {
  ASSERT_TRUE(qdw::OpenLogFile(log, Settings(5)));
  Advance(1);
  qdw::WriteLogLine(log, "SERVER_ON");
  Advance(1);
  qdw::WriteLogLine(log, "CONNECTED 127.0.0.1");
  dir.write("V.FMT", "30\r\n80\r\n");
  dir.write("V.BSF", std::string(110, ' '));
  ASSERT_TRUE(qdw::LogToTable(log, "V.BSF")) << qdw::ErrorCount();
  const std::string table = dir.read("V.BSF");
  ASSERT_EQ(table.size(), 4u * 110);
  EXPECT_EQ(table.substr(110, 30), qdw::PadWithBlanks("2026.03.01 12.00.00.000", 30));
  EXPECT_EQ(qdw::TrimBlanksLong(table.substr(140, 80)), "");
  EXPECT_EQ(table.substr(220, 30), qdw::PadWithBlanks("2026.03.01 12.00.01.000", 30));
  EXPECT_EQ(qdw::TrimBlanksLong(table.substr(250, 80)), "SERVER_ON");
  EXPECT_EQ(qdw::TrimBlanksLong(table.substr(360, 80)), "CONNECTED 127.0.0.1");
}

TEST_F(LogFileTest, ATableThatCannotBeOpenedIsReportedAndNothingWritten) {
  ASSERT_TRUE(qdw::OpenLogFile(log, Settings(2)));
  EXPECT_FALSE(qdw::LogToTable(log, "MISSING.BSF"));
  EXPECT_TRUE(qdw::IsErrorPending());
}

TEST_F(LogFileTest, SettingsKeepTheirByteLayout) {
  qdw::LogSettings s;
  s.active = 0;
  s.fileName = "X.LOG";
  s.maxLines = 70000;
  const std::string b = qdw::LogSettingsBytes(s);
  ASSERT_EQ(b.size(), 264u);
  EXPECT_EQ(b[3], 5);
  EXPECT_EQ(b.substr(4, 5), "X.LOG");
  qdw::LogSettings back;
  qdw::LogSettingsFromBytes(back, reinterpret_cast<const unsigned char*>(b.data()));
  EXPECT_EQ(back.active, 0);
  EXPECT_EQ(back.rewrite, 1);
  EXPECT_EQ(back.fileName, "X.LOG");
  EXPECT_EQ(back.maxLines, 70000);
}

}  // namespace
}  // namespace qdwtest
