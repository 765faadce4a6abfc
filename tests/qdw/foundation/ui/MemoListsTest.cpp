/*
 * Checks that a stack and a memo copy into each other, newest entry on the top line.
 */
#include "qdw/foundation/ui/MemoLists.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

using namespace qdw;

TEST(MemoLists, NewestOnTopAndBack) {
  HardStack s;
  HardStackInit(s, 3, 256);
  for (const char* t : {"A", "B", "\xC2"}) HardStackPushText(s, t);  // В
  QPlainTextEdit memo;
  FillMemoFromStack(s, memo);
  EXPECT_EQ(memo.toPlainText(), QString::fromUtf8("В\nB\nA"));
  FillStackFromMemo(s, memo);
  ASSERT_EQ(s.count, 3);
  EXPECT_EQ(HardStackTextAt(s, 0), "\xC2");
  EXPECT_EQ(HardStackTextAt(s, 2), "A");

  memo.setPlainText(QString(300, QLatin1Char('x')) + "\n2\n3\n4");  // one line too many
  // Entries set up with 256 keep 255 characters, and a stack of three takes the first three lines
  // and drops the "4".
  FillStackFromMemo(s, memo);
  ASSERT_EQ(s.count, 3);
  EXPECT_EQ(HardStackTextAt(s, 0).size(), 255u);
  EXPECT_EQ(HardStackTextAt(s, 2), "3");
  memo.clear();
  FillStackFromMemo(s, memo);
  EXPECT_EQ(s.count, 0);
  HardStackDone(s);
}
