/*
 * Checks that a stack of table names becomes a table file QdW can open, and that the work record
 * goes in as a new row only at a valid position.
 */
#include <gtest/gtest.h>

#include <string>

#include "qdw/commands/RecentTables.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/HardStack.h"
#include "tests/qdw/commands/BlockTableTest.h"

using namespace qdw;

namespace {

class RecentTablesTest : public qdwtest::BlockTableTest {};

// The last entry pushed becomes row 1, and each entry splits at its first space, so "C.BSF 5 6"
// gives "C.BSF" and "5 6". The work record keeps "new" after an insertion; with four rows,
// position 5 appends, but with five, position 7 would leave a gap and is refused.
TEST_F(RecentTablesTest, FileOfTheListAndWorkRecordInsertion) {
  HardStack list;
  HardStackInit(list, 32, 256);
  for (const char* e : {"A.BSF 1 2", "B.BSF 3 4", "C.BSF 5 6"}) HardStackPushText(list, e);
  WriteTableStackFile(list, "QDTABLESTACK.BSF");
  HardStackDone(list);
  EXPECT_EQ(ErrorsText(), "");
  EXPECT_EQ(Run("OPEN QDTABLESTACK"), "");
  EXPECT_EQ(Column(1), "C.BSF|B.BSF|A.BSF");
  EXPECT_EQ(Column(2), "5 6|3 4|1 2");
  Open({3}, {{"r1"}, {"r2"}, {"r3"}});
  PutRecordField(*CurrentTable, CurrentTable->workRecord.data(), 1, "new");
  InsertWorkRecordAt(2);
  EXPECT_EQ(Column(1), "r1|new|r2|r3");
  InsertWorkRecordAt(5);
  EXPECT_EQ(Column(1), "r1|new|r2|r3|new");
  InsertWorkRecordAt(7);
  EXPECT_EQ(TakeRunError(), ReadMessageText(25));
  EXPECT_EQ(CurrentTable->rowCount, 5);
}

}  // namespace
