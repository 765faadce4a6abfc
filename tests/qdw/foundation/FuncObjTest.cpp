/*
 * Checks the table of command-language functions: lookup by name, argument signatures, and entries
 * added after the built-in ones. FuncObjInit loads the 73 built-in functions, and added entries
 * are numbered from 74. Lookup gives a number counted from 1, or 0 for an unknown name, and
 * FunctionAt turns that number into an entry.
 */
#include <gtest/gtest.h>

#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/language/FuncObj.h"
#include "tests/qdw/foundation/CommandLanguageFixture.h"

using namespace qdw;

namespace {

using FuncObjTest = qdwtest::CommandLanguageTest;

TEST_F(FuncObjTest, BuiltInNamesAndSignatures) {
  const FuncObj& f = *FunctionTable;
  EXPECT_EQ(f.count, 73);
  EXPECT_EQ(f.builtInCount, 73);

  EXPECT_EQ(FindFunctionName(f, "sin"), 1);
  // Case is ignored but a trailing blank is not, so callers must trim names first.
  EXPECT_EQ(FindFunctionName(f, "SIN "), 0);
  // The whole name is compared, so COUNTR does not stop at COUNTRR, which has the lower number 12.
  EXPECT_EQ(FindFunctionName(f, "COUNTR"), 14);
  EXPECT_EQ(FindFunctionName(f, "COUNTRR"), 12);
  EXPECT_EQ(FindFunctionName(f, "execdll"), 73);
  EXPECT_EQ(FindFunctionName(f, ""), 0);
  // No name is entered twice, so each finds its own number.
  for (int n = 1; n <= f.count; ++n) EXPECT_EQ(FindFunctionName(f, FunctionAt(f, n)->name), n);

  struct Sig {
    int n;
    int result;
    std::string kinds;
  } sigs[] = {
      {1, 1, "\1"},           {31, 1, "\1\1"},          {36, 1, "\2\1\1\1"}, {37, 2, "\1\1"},
      {44, 1, "\1\1\1\1\1\2"}, {48, 1, "\2\2\1"},        {62, 2, "\2\1\1"},   {66, 2, "\1\1\1\1"},
      {72, 1, "\2\2"},        {73, 2, "\2"},
  };
  for (const Sig& s : sigs) {
    const FuncEntry* e = FunctionAt(f, s.n);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->resultKind, s.result) << e->name;
    EXPECT_EQ(FunctionArgKinds(*e), s.kinds) << e->name;
  }
  EXPECT_EQ(FunctionAt(f, 74), nullptr);
}

TEST_F(FuncObjTest, AddAndRemoveEntries) {
  FuncObj f;
  const int32_t before = CountedMemBytes();
  FuncObjInit(f);
  AddFuncEntry(f, 2, std::string(40, 'X'), "\2\2");
  AddFuncEntry(f, 1, "SIN", "");
  // Names are cut to 30 characters on entry, so the 40 X's are found under 30.
  EXPECT_EQ(FindFunctionName(f, std::string(30, 'x')), 74);
  EXPECT_EQ(FindFunctionName(f, "SIN"), 75);  // the newer of two equal names
  RemoveLastFunc(f);
  // With the newer SIN removed, the built-in one is visible again.
  EXPECT_EQ(FindFunctionName(f, "SIN"), 1);
  FuncObjDone(f);
  EXPECT_EQ(f.count, 0);
  EXPECT_EQ(CountedMemBytes(), before);
}

TEST_F(FuncObjTest, TableFullEndsTheProgram) {
  FuncObj f;
  FuncObjInit(f);
  for (int i = f.count; i < kFuncCapacity; ++i) AddFuncEntry(f, 1, "F" + std::to_string(i), "\1");
  // The exit happens in a child process, so the table here is still intact and has to be freed.
  EXPECT_EXIT(AddFuncEntry(f, 1, "ONE_MORE", "\1"), ::testing::ExitedWithCode(1), "mfunc too much");
  FuncObjDone(f);
}

}  // namespace
