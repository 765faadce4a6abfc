/*
 * Checks how StoreBackAndFree hands the values of a call's argument elements back to the variables
 * those elements name. One test fills a global and a local table, pushes elements that fit a
 * variable and elements that must be skipped, then reads both tables back.
 */
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/kv/language/TypedValues.h"

using namespace kv;

namespace {

using kvtest::Number;
using kvtest::Text;

}  // namespace

class RunElStoreBack : public kvtest::LanguageTest {};

TEST_F(RunElStoreBack, WritesReturnedValuesIntoTheNamedVariables) {
  KvVarType top;
  KvVarType local;
  InitVarTable(top, 500, "TOP");
  InitVarTable(local, 500, "LOCAL");
  AddVariable(top, "N", Number(1));
  AddVariable(top, "S", Text("old"));
  AddVariable(local, "M", Number(2));
  AddVariable(local, "T", Text("old"));

  auto line = std::make_unique<RunElLine>();
  auto push = [&](uint8_t kind, int32_t index, double number, std::string_view text) {
    auto el = MakeRefEl(kind, index);
    el->number = number;
    el->text = text;
    PushRunEl(*line, el);
  };
  push(kElGlobal, 1, 10, "");          // number variable takes the number
  push(kElGlobal, 2, 99, "new top");   // text variable takes the text
  // Each element carries a number and a text; the variable's type decides which one is stored, so
  // local 1 takes 20 and drops the text.
  push(kElLocal, 1, 20, "ignored");
  push(kElLocal, 2, 0, "new local");
  push(kElGlobal, 3, 5, "beyond");     // outside its table: nothing
  push(kElLocal, 0, 5, "beyond");
  push(0, 0, 7, "placeholder");        // a by-value argument: nothing
  push(kElImmediate, 1, 7, "constant");

  StoreBackAndFree(line, &top, &local);
  EXPECT_EQ(line, nullptr);
  EXPECT_EQ(GetVarNumber(top, 1), 10);
  EXPECT_EQ(GetVarText(top, 2), "new top");
  EXPECT_EQ(GetVarNumber(local, 1), 20);
  EXPECT_EQ(GetVarText(local, 2), "new local");
  // The counts show that the index 3 element was dropped, not appended as a new variable.
  EXPECT_EQ(top.count, 2);
  EXPECT_EQ(local.count, 2);
  EXPECT_FALSE(CurrentError.flag);

  // Without a local table, "L" elements go nowhere.
  auto again = std::make_unique<RunElLine>();
  auto el = MakeRefEl(kElLocal, 1);
  el->number = 3;
  PushRunEl(*again, el);
  StoreBackAndFree(again, &top, nullptr);
  // Still 20 from the first call, so the 3 was not stored.
  EXPECT_EQ(GetVarNumber(local, 1), 20);
  DoneVarTable(top);
  DoneVarTable(local);
}
