// The button set and the small dialogs' window-free decisions.
#include "kv/foundation/ButtonSet.h"

#include <gtest/gtest.h>

#include "kv/foundation/KvMemory.h"
#include "kv/foundation/SmallDialogs.h"

using namespace kv;

TEST(ButtonSet, KeepsAtMostFiftyRecords) {
  // Taken outside the inner block, so the comparison at the end shows that both sets gave their
  // memory back when they were destroyed.
  const int64_t before = MemoryCounter;
  {
    ButtonSet set;
    InitButtonSet(set, 60);
    // Room is reserved for all 60 records asked for, 49,140 bytes, though records 51 to 55 are
    // then dropped.
    EXPECT_EQ(set.bytes, 60 * 819);
    for (int i = 1; i <= 55; ++i) AddButtonRecord(set, {"b" + std::to_string(i), "#" + std::to_string(i), "CMD", ""});
    EXPECT_EQ(set.count, 50);
    EXPECT_EQ(GetButtonRecord(set, 50).caption, "b50");
    EXPECT_EQ(GetButtonRecord(set, 51).caption, "");
    ButtonSet small;
    InitButtonSet(small, 2);
    for (int i = 0; i < 3; ++i) AddButtonRecord(small, {std::string(60, 'x'), "", "", ""});
    EXPECT_EQ(small.count, 2);
    EXPECT_EQ(GetButtonRecord(small, 1).caption.size(), 50u);  // a string[50]
  }
  EXPECT_EQ(MemoryCounter, before);
}

TEST(ButtonSet, GlyphNumbers) {
  // Only a # followed by nothing but digits gives a number; the other forms give 0.
  EXPECT_EQ(GlyphPictureNumber("#12"), 12);
  EXPECT_EQ(GlyphPictureNumber("#"), 0);
  EXPECT_EQ(GlyphPictureNumber("#0"), 0);
  EXPECT_EQ(GlyphPictureNumber("#1x"), 0);
  EXPECT_EQ(GlyphPictureNumber("OPEN.BMP"), 0);
}

TEST(SmallDialogs, IntegerEntriesAreLimited) {
  struct Case {
    const char* entry;
    int32_t max, min, want;
  };
  // An entry that is no whole number counts as 0 and is then held within the limits, so "abc" with
  // 1 to 10 gives 1. A number too long for an integer gives the maximum.
  const Case cases[] = {
      {"50", 10, 1, 10}, {"abc", 10, 1, 1}, {" 7 ", 10, 1, 7}, {"-3", 10, -5, -3},
      {"99999999999999999999", 100000, 0, 100000}, {"", 5, -5, 0}, {"1.5", 10, 2, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAskedInteger(c.entry, c.max, c.min), c.want) << c.entry;
  EXPECT_TRUE(UpDownFits(5, 32000, -31999));
  EXPECT_FALSE(UpDownFits(5, 100000, 0));
  EXPECT_FALSE(UpDownFits(32000, 32000, 0));
}

TEST(SmallDialogs, HelpReferences) {
  EXPECT_EQ(SplitDialogHelpRef("Colours").topic, "Colours");
  EXPECT_EQ(SplitDialogHelpRef("Colours").file, "");
  // The file name ends at the first space after it, and the topic keeps its own spaces.
  const HelpTarget t = SplitDialogHelpRef("/file KV.HLP Open files");
  EXPECT_EQ(t.file, "KV.HLP");
  EXPECT_EQ(t.topic, "Open files");
}
