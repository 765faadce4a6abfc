/*
 * Checks how two status records, a file's and a table's, turn into blank-separated words and back,
 * and which differences their comparisons see.
 */
#include <gtest/gtest.h>

#include "qdw/foundation/core/StatusObjects.h"

using namespace qdw;

TEST(QdwFileStatus, TextFormWritesTheBlockByCorners) {
  qdFileStatusObj s;
  std::string text;
  FileStatusToText(s, text);
  EXPECT_EQ(text, " 1 1 1 1 0 0 0 0 0 0");
  s.blockFirstRow = 3;
  s.blockLastRow = 7;
  s.blockFirstColumn = 2;
  s.blockLastColumn = 4;
  s.lockedRow = -5;
  text = "T.BSF";
  // Appends to what the string holds, each number with a blank before it. The block goes out as
  // first row, first column, last row, last column: 3 2 7 4.
  FileStatusToText(s, text);
  EXPECT_EQ(text, "T.BSF 1 1 1 1 3 2 7 4 -5 0");

  qdFileStatusObj back;
  back.topRow = 99;
  std::string rest = text.substr(5);
  // Takes the words it reads off the string, which is why rest ends up empty.
  FileStatusFromText(back, rest);
  EXPECT_EQ(back.blockLastRow, 7);
  EXPECT_EQ(back.blockFirstColumn, 2);
  EXPECT_EQ(back.lockedRow, -5);
  EXPECT_EQ(back.topRow, 1);
  EXPECT_EQ(rest, "");

  // Words that are not numbers give the digits before the wrong character; missing give 0.
  std::string odd = "12x $10 abc 4";
  FileStatusFromText(back, odd);
  EXPECT_EQ(back.topRow, 12);
  EXPECT_EQ(back.leftColumn, 16);
  EXPECT_EQ(back.currentRow, 0);
  EXPECT_EQ(back.currentColumn, 4);
  EXPECT_EQ(back.lockedColumn, 0);
  EXPECT_FALSE(FileStatusLockDiffers(back, qdFileStatusObj{}));
  back.lockedColumn = 1;
  EXPECT_TRUE(FileStatusLockDiffers(back, qdFileStatusObj{}));
}

TEST(QdwTableStatus, ReadingClampsTheFontAndKeepsSwitchesOnBadWords) {
  qdTableStatusObj s;
  std::string text;
  TableStatusToText(s, text);
  EXPECT_EQ(text, " 10 1 1 1 1 1 1 1 0 1");
  // The status is not reset between reads, so a kept switch shows the value of the read before.
  // Font sizes stay within 6 to 36.
  TableStatusFromText(s, "50 1 0 x 1 1 1 1 1 1");
  EXPECT_EQ(s.fontSize, 36);
  const uint8_t want[9] = {1, 0, 1, 1, 1, 1, 1, 1, 1};  // switch 3 kept its value
  for (int i = 0; i < 9; ++i) EXPECT_EQ(s.switches[i], want[i]) << i;
  TableStatusFromText(s, "4 -1 0.5");
  EXPECT_EQ(s.fontSize, 6);
  // The word -1 turns a switch off and 0.5 turns it on.
  EXPECT_EQ(s.switches[0], 0);
  EXPECT_EQ(s.switches[1], 1);
  EXPECT_EQ(s.switches[8], 1);  // missing words keep the switch

  qdTableStatusObj a, b;
  b.fontSize = 20;
  EXPECT_FALSE(TableStatusSwitchesDiffer(a, b));
  b.switches[7] = 1;
  EXPECT_TRUE(TableStatusSwitchesDiffer(a, b));
}
