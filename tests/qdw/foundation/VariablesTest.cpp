/*
 * Checks the table of named variables in memory and in its file. Variables are numbered from 1 in
 * the order they were added, and 0 means not found. The helpers build file images byte by byte, so
 * that loading can be tried on damaged data and saving compared with the exact layout. Errors come
 * back as short texts, "m" with a message number and then the details. The counted memory is
 * compared before and after to show that the texts are released.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/tables/SavedState.h"
#include "tests/qdw/foundation/CommandLanguageFixture.h"

using namespace qdw;

#if defined(__SANITIZE_ADDRESS__)
// Of the sanitizers' allocator: whether `p` is the start of one of its blocks.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

namespace {

class VariablesTest : public qdwtest::CommandLanguageTest {
 protected:
  // Looks the table up at each use, because StartVariables and StopVariables replace the object
  // behind the pointer.
  VarObj& G() { return *GlobalVariables; }

  static std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
  }
  // A length byte and then the characters, the form of names and texts in the file; it holds at
  // most 255.
  static std::string Short(const std::string& t) { return static_cast<char>(t.size()) + t; }
  // One number as the file keeps it: the name, type 1 and the eight bytes of the double as they
  // lie in memory. A text record has type 2 and a second short text instead.
  static std::string NumberRecord(const std::string& name, double x) {
    std::string s = Short(name) + '\1';
    s.append(reinterpret_cast<const char*>(&x), 8);
    return s;
  }
  // Four bytes of count, then the flag that says the records carry names.
  static std::string Header(int32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4) + '\1'; }
};

TEST_F(VariablesTest, NamesAreCutToThirtyAndFoundExactly) {
  VarObj v;
  // Room for three, so the fourth name further down must be refused.
  VarObjInit(v, 3);
  const std::string longName(40, 'A');
  AddNumberVariable(v, longName, 1);
  AddStringVariable(v, "ABC", "text");
  AddNumberVariable(v, "ABC", 3);
  EXPECT_EQ(FindVariable(v, longName.substr(0, 30)), 1);
  // The name is cut to thirty on lookup as well as on adding; otherwise the full name would not
  // find its own variable.
  EXPECT_EQ(FindVariable(v, longName), 1);
  EXPECT_EQ(FindVariable(v, "ABC"), 3);  // the newest of two equal names
  EXPECT_EQ(FindVariable(v, "abc"), 0);  // case-sensitive; callers upper-case

  std::string text = "x";
  // Unlike FindVariable, this puts the name in capitals itself. On failure it also empties the
  // result, so the old "x" cannot pass for a value.
  EXPECT_FALSE(GetStringVariable(v, "abc", text));  // the newest ABC is a number
  EXPECT_EQ(text, "");
  // With the newer ABC gone, the older text of that name is visible again.
  DropLastVariable(v);
  EXPECT_TRUE(GetStringVariable(v, "abc", text));
  EXPECT_EQ(text, "text");

  AddNumberVariable(v, "THIRD", 0);
  AddNumberVariable(v, "FOURTH", 0);
  EXPECT_EQ(TakeRunError(), "m92 FOURTH");
  EXPECT_EQ(v.count, 3);
  VarObjDone(v);
}

TEST_F(VariablesTest, SettingDeletingAndTheirErrors) {
  const int32_t before = CountedMemBytes();
  VarObj v;
  VarObjInit(v, 10);
  AddNumberVariable(v, "N", 5);
  AddStringVariable(v, "S", "one");
  AddStringVariable(v, "T", "two");

  SetStringVariable(v, 1, "abc");
  // The details are the value, the position asked for and the number of variables.
  EXPECT_EQ(TakeRunError(), "m84 abc/1/3");
  SetStringVariable(v, 9, "abc");  // outside the table: refused the same way
  EXPECT_EQ(TakeRunError(), "m84 abc/9/3");
  SetStringVariable(v, 2, std::string(300, 'y'));
  EXPECT_EQ(VariableText(*VariableAt(v, 2)), std::string(255, 'y'));

  ResetVariable(v, 3);  // a text variable becomes the number 0
  EXPECT_EQ(VariableAt(v, 3)->type, kVarNumber);
  SetNumberVariable(v, 3, 2.5);
  EXPECT_EQ(VariableAt(v, 3)->number, 2.5);

  // The later variables move down by one and keep their order, so positions noted before a
  // deletion no longer hold.
  DeleteVariable(v, 1);
  EXPECT_EQ(v.count, 2);
  EXPECT_EQ(VariableName(*VariableAt(v, 1)), "S");
  EXPECT_EQ(VariableName(*VariableAt(v, 2)), "T");
  // Two variables are left, so 3 is now just past the end.
  DeleteVariable(v, 3);
  EXPECT_EQ(TakeRunError(), "m70 3");
  DeleteVariable(v, 0);
  EXPECT_EQ(TakeRunError(), "m70 0");

  TruncateVariables(v, 1);
  EXPECT_EQ(v.count, 1);
  VarObjDone(v);
  EXPECT_EQ(CountedMemBytes(), before);  // every text block went back
}

// Saves four variables, checks the bytes, then loads them over a different set. The values include
// bytes above 127, an empty text and a very large negative number.
TEST_F(VariablesTest, FileRoundTrip) {
  AddNumberVariable(G(), "PI", 3.25);
  AddStringVariable(G(), "NAME$", "\xC0\xE1\xE2 'q'");
  AddStringVariable(G(), "EMPTY$", "");
  AddNumberVariable(G(), "NEG", -1e300);
  SaveVariablesFile("vars.var");
  ASSERT_FALSE(IsRunErrorSet()) << RunErrorText;
  const std::string image = dir.read("vars.var");
  EXPECT_EQ(image.substr(0, 5), Bytes({4, 0, 0, 0, 1}));
  // The record takes 12 bytes: 1 for the length, 2 for "PI", 1 for the type and 8 for the number.
  EXPECT_EQ(image.substr(5, 12), NumberRecord("PI", 3.25));

  ClearVariables(G());
  AddNumberVariable(G(), "GONE", 1);
  LoadVariablesFile("vars.var");
  ASSERT_FALSE(IsRunErrorSet()) << RunErrorText;
  ASSERT_EQ(G().count, 4);
  EXPECT_EQ(FindVariable(G(), "GONE"), 0);  // loading replaces all variables
  EXPECT_EQ(VariableAt(G(), 1)->number, 3.25);
  std::string text;
  EXPECT_TRUE(GetStringVariable(G(), "name$", text));
  EXPECT_EQ(text, "\xC0\xE1\xE2 'q'");
  EXPECT_TRUE(GetStringVariable(G(), "EMPTY$", text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(VariableAt(G(), 4)->number, -1e300);

  CreateZeroCountFile("zero.var");
  // Only the count is written, without the names flag. Such a file loads as no variables, whereas
  // a count of 1 without the flag is an error.
  EXPECT_EQ(dir.read("zero.var"), std::string(4, '\0'));
  LoadVariablesFile("zero.var");
  EXPECT_FALSE(IsRunErrorSet());
  EXPECT_EQ(G().count, 0);
}

TEST_F(VariablesTest, DamagedFilesStopTheLoadWithAnError) {
  // Byte literals such as "\xFF" stand apart from the letters after them, because a hex escape
  // would otherwise take in "AB" as further digits.
  struct Case {
    const char* what;
    std::string image;
    std::string error;
    // Records read before the damage stay in the table, so a failed load can leave part of the
    // file's variables. The load also begins by emptying the table, so nothing is carried over
    // from one case to the next.
    int kept;
  } cases[] = {
      {"bad type", Header(2) + NumberRecord("A", 1) + Short("B") + '\3', "m43", 1},
      {"count beyond the data", Header(1000000) + NumberRecord("A", 1), "m8 v.var", 1},
      {"name runs past the end", Header(1) + "\xFF" + "AB", "m8 v.var", 0},
      {"number cut short", Header(1) + Short("A") + '\1' + "1234", "m8 v.var", 0},
      {"text cut short", Header(1) + Short("A") + '\2' + "\x05" + "ab", "m8 v.var", 0},
      {"shorter than the header", Bytes({1, 0}), "m8 v.var", 0},
      {"empty file", "", "m8 v.var", 0},
      {"count without the names flag", Bytes({1, 0, 0, 0}), "m8 v.var", 0},
      {"text over a number of that name", Header(2) + NumberRecord("A", 1) + Short("A") + '\2' + Short("t"), "m84 t/1/1", 1},
      {"negative count", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1}) + NumberRecord("A", 1), "", 0},
  };
  for (const Case& c : cases) {
    dir.write("v.var", c.image);
    LoadVariablesFile("v.var");
    EXPECT_EQ(TakeRunError(), c.error) << c.what;
    EXPECT_EQ(G().count, c.kept) << c.what;
  }

  LoadVariablesFile("missing.var");
  EXPECT_EQ(TakeRunError(), "m1 missing.var");
}

TEST_F(VariablesTest, NamesTwiceInAFileOverwriteAndEndWhereTheCountSays) {
  // Three records make two variables, as the second A overwrites the first. The load must count
  // records read and not variables held, or it would look for a fourth record past the end of the
  // file.
  dir.write("v.var", Header(3) + NumberRecord("A", 1) + NumberRecord("A", 2) + Short("B") + '\2' + Short("b"));
  LoadVariablesFile("v.var");
  EXPECT_FALSE(IsRunErrorSet()) << RunErrorText;
  EXPECT_EQ(RecordedIoError, 0);
  ASSERT_EQ(G().count, 2);
  EXPECT_EQ(VariableAt(G(), 1)->number, 2);
}

TEST_F(VariablesTest, FullTableStopsTheLoad) {
  std::string image = Header(600);
  for (int i = 0; i < 600; ++i) image += NumberRecord("V" + std::to_string(i), i);
  dir.write("v.var", image);
  LoadVariablesFile("v.var");
  // V0 to V499 fill the 500 places, so V500 is the first name refused, and the load stops there.
  EXPECT_EQ(TakeRunError(), "m92 V500");
  EXPECT_EQ(G().count, kGlobalVariableCapacity);
}

TEST_F(VariablesTest, WriteFailuresAreRunErrors) {
  SaveVariablesFile("nofolder/sub/v.var");
  // The system's reason stands in parentheses, with a blank after it.
  EXPECT_EQ(TakeRunError(), "m26 nofolder/sub/v.var (No such file or directory) ");
  CreateZeroCountFile("nofolder/sub/z.var");
  EXPECT_EQ(TakeRunError(), "m26 nofolder/sub/z.var (No such file or directory) ");
}

TEST_F(VariablesTest, StartAndStopReleaseEverything) {
  // The fixture has the variables running, so they are stopped first to get a count without them.
  StopVariables();
  const int32_t before = CountedMemBytes();
  StartVariables();
  ASSERT_NE(FunctionTable, nullptr);
  ASSERT_NE(RecentTableList, nullptr);
  EXPECT_EQ(RecentTableList->capacity, 32);
  EXPECT_EQ(SpareTextStack->capacity, 100);
  for (HardStack* s : EditorStateStacks) EXPECT_EQ(s->capacity, 32);
  // These are the same lists under a second pointer and not copies, so stopping must clear both.
  EXPECT_EQ(StateStacks.recentTables, RecentTableList);  // the state file carries the lists
  EXPECT_EQ(StateStacks.editorRecentFiles[3], EditorStateStacks[3]);
  AddStringVariable(G(), "S", "text");
  // The first set, with its text, must be freed here, or the count after the stop would stay above
  // the start.
  StartVariables();  // a second start replaces the first set
  EXPECT_EQ(G().count, 0);
  StopVariables();
  EXPECT_EQ(CountedMemBytes(), before);
  EXPECT_EQ(GlobalVariables, nullptr);
  EXPECT_EQ(StateStacks.recentTables, nullptr);
  // Leaves the variables running, as the test found them.
  StartVariables();
}

// Under AddressSanitizer the variables' block, which holds the pointers to their texts, is
// a heap block: the leak checker looks for pointers in heap blocks, not in pages mapped
// apart, and took the texts for leaks while the block was mapped.
#if defined(__SANITIZE_ADDRESS__)
TEST_F(VariablesTest, TheVariablesBlockIsOneTheLeakCheckerScans) {
  constexpr size_t kCountedHead = 16;  // each counted block begins with its size and kind
  // The allocator answers 1 only for the exact start of a block, so the pointer steps back over
  // the head that lies before the entries.
  EXPECT_EQ(__sanitizer_get_ownership(reinterpret_cast<char*>(G().entries) - kCountedHead), 1);
}
#endif

}  // namespace
