/*
 * Feeds CR-ended text to a NetLineFramer in chosen pieces and compares the lines it hands back.
 * One framer lives through all the reads of a case, so text that one read leaves unfinished is
 * joined to the next. Spaces at the ends of a line are trimmed, and empty lines are kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdw/network/protocol/NetLineFramer.h"

namespace {

std::vector<std::string> FeedAll(const std::vector<std::string>& reads, std::string* pending = nullptr) {
  qdw::NetLineFramer f;
  std::vector<std::string> lines;
  for (const std::string& r : reads) f.Feed(r, lines);
  if (pending) *pending = f.Pending();
  return lines;
}

TEST(NetLineFramer, LinesSplitAtAnyByteArriveWholeAndOnce) {
  const std::string stream = "A_MESSAGE Ann:hi\r  PRIVATE Ann:Bob:x  \r\rPONG_QDW Ann: pong\r";
  const std::vector<std::string> expected = {"A_MESSAGE Ann:hi", "PRIVATE Ann:Bob:x", "", "PONG_QDW Ann: pong"};
  // When cut2 equals cut1 the middle read is empty, which must change nothing.
  for (size_t cut1 = 0; cut1 <= stream.size(); ++cut1)
    for (size_t cut2 = cut1; cut2 <= stream.size(); cut2 += 3)
      EXPECT_EQ(FeedAll({stream.substr(0, cut1), stream.substr(cut1, cut2 - cut1), stream.substr(cut2)}), expected)
          << cut1 << "/" << cut2;
}

TEST(NetLineFramer, TextAfterTheLastCrWaitsForTheNextRead) {
  std::string pending;
  EXPECT_EQ(FeedAll({"one\rtw"}, &pending), std::vector<std::string>{"one"});
  EXPECT_EQ(pending, "tw");
  EXPECT_EQ(FeedAll({"one\rtw", "o\r"}), (std::vector<std::string>{"one", "two"}));
}

TEST(NetLineFramer, ManyLinesInOneReadAreAllKept) {
  std::string big;
  for (int i = 0; i < 1000; ++i) big += "L" + std::to_string(i) + "\r";
  const auto lines = FeedAll({big});
  ASSERT_EQ(lines.size(), 1000u);
  EXPECT_EQ(lines[999], "L999");
}

TEST(NetLineFramer, OverlongLinesAreCutAt255AndTheNextLineIsIntact) {
  std::string pending;
  const std::string longLine(100000, 'x');
  // The first 255 characters are kept and the rest is dropped up to the CR, across reads, instead
  // of making more lines.
  const auto lines = FeedAll({longLine.substr(0, 500), longLine.substr(500), "\rnext\r"}, &pending);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
  EXPECT_TRUE(pending.empty());
}

TEST(NetLineFramer, LfAndGarbageStayInTheLine) {
  // The explicit lengths, 12 here and 5 below, keep the NUL from ending the strings.
  const auto lines = FeedAll({std::string("a\r\nb\r\0\xff\x01 z \r", 12)});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "\nb");
  EXPECT_EQ(lines[2], std::string("\0\xff\x01 z", 5));
}

}  // namespace
