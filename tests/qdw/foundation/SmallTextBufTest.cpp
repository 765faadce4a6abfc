/*
 * Checks a small text buffer that is filled from a string or a file and then read line by line,
 * with an end flag that tells the reader when to stop. The tests cover which bytes end a line or
 * the whole text, how seeking and cutting move the position, and the size limit and messages of a
 * file load. A filled buffer owns counted memory until it is freed, after which it can be filled
 * again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/SmallTextBufObj.h"
#include "tests/qdw/foundation/FoundationFixture.h"

using namespace qdw;
using qdwtest::FoundationTest;

namespace {

// Reads until the end flag is set. The guard stops after 100 lines, so a flag that never came
// would fail a test instead of hanging it.
std::vector<std::string> Lines(std::string_view bytes) {
  SmallTextBufObj b;
  SmallTextBufSetText(b, bytes);
  std::vector<std::string> out;
  std::string line;
  for (int guard = 0; !b.atEnd && guard < 100; ++guard) {
    SmallTextBufReadLine(b, line);
    out.push_back(line);
  }
  SmallTextBufReadLine(b, line);
  EXPECT_EQ(line, "");  // past the end: empty
  SmallTextBufFree(b);
  return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(QdwSmallTextBuf, LineEnds) {
  struct Case {
    std::string bytes;
    V lines;
  } cases[] = {
      {"AB\r\nCD", {"AB", "CD"}},
      {"AB\r\nCD\r\n", {"AB", "CD"}},
      {"AB\r\n\r\n", {"AB", ""}},
      {"AB\r\n\x1A", {"AB"}},
      {"A\rBC\rDE", {"A", "BC", "DE"}},
      {"X", {"X"}},
      {"", {}},
      // A last line without its line end is kept, and a lone CR is an empty line.
      {"A\rB", {"A", "B"}},
      {"\r", {""}},
      {"\r\r", {"", ""}},
      {"A\r\nB", {"A", "B"}},
      {"\x1A", {}},
      // Files written on this system end their lines with LF alone.
      {"one\ntwo\n", {"one", "two"}},
      {"a\n\nb", {"a", "", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

TEST(QdwSmallTextBuf, SeekSkipAndCut) {
  SmallTextBufObj b;
  SmallTextBufSetText(b, "first\r\nsecond line\r\nthird");
  std::string line;
  // Passes "first" and "second line", so the next read starts at "third".
  SmallTextBufSkipLines(b, 2);
  SmallTextBufReadLine(b, line);
  EXPECT_EQ(line, "third");
  EXPECT_TRUE(b.atEnd);
  SmallTextBufSeek(b, 0);
  EXPECT_FALSE(b.atEnd);
  SmallTextBufSkipLines(b, 1);
  // The limit is one more than the characters kept: 4 gives the three of "sec".
  SmallTextBufReadCut(b, line, 4);
  EXPECT_EQ(line, "sec");
  SmallTextBufReadLine(b, line);
  EXPECT_EQ(line, "third");  // the cut line was still passed whole
  SmallTextBufSeek(b, b.length);
  EXPECT_TRUE(b.atEnd);
  // A position past the end is brought back to the length, here 25.
  SmallTextBufSeek(b, 99999);
  EXPECT_TRUE(b.atEnd);
  EXPECT_EQ(b.position, b.length);
  SmallTextBufSkipLines(b, 10);
  EXPECT_TRUE(b.atEnd);
  SmallTextBufFree(b);

  SmallTextBufSetText(b, std::string(300, 'x') + "\r\ny");
  SmallTextBufReadLine(b, line);
  // A plain read keeps at most 255 characters and drops the other 45, so the next read gives "y"
  // and not the rest.
  EXPECT_EQ(line.size(), 255u);
  SmallTextBufReadLine(b, line);
  EXPECT_EQ(line, "y");
  SmallTextBufFree(b);
}

TEST_F(FoundationTest, TextBufferLoadFailuresSetThePendingText) {
  // The counter is shared by the process, so only the difference from this starting value means
  // anything.
  const int32_t base = CountedMemBytes();
  SmallTextBufObj b;
  dir.write("ok.txt", "a\r\nb");
  SmallTextBufLoad(b, dir.file("ok.txt"));
  EXPECT_EQ(b.length, 4);
  EXPECT_EQ(CountedMemBytes(), base + 4);
  SmallTextBufFree(b);
  EXPECT_EQ(CountedMemBytes(), base);

  dir.write("empty.txt", "");
  SmallTextBufLoad(b, dir.file("empty.txt"));
  EXPECT_TRUE(b.atEnd);
  EXPECT_FALSE(IsErrorPending());

  // One byte over the limit: 65000 bytes still load, as shown below.
  dir.write("big.txt", std::string(65001, 'x'));
  SmallTextBufLoad(b, dir.file("big.txt"));
  EXPECT_EQ(b.length, 0);
  EXPECT_EQ(PendingErrorText, "File too big /" + dir.file("big.txt") + "/");
  EXPECT_EQ(ErrorCount(), 0);  // never on the stack
  PendingErrorText.clear();

  dir.write("limit.txt", std::string(65000, 'x'));
  SmallTextBufLoad(b, dir.file("limit.txt"));
  EXPECT_EQ(b.length, 65000);
  SmallTextBufFree(b);

  SmallTextBufLoad(b, dir.file("none.txt"));
  EXPECT_EQ(PendingErrorText, "Cannot open \"" + dir.file("none.txt") + "\"");
  EXPECT_EQ(RecordedIoError, 0);
  EXPECT_TRUE(b.atEnd);
}
