/*
 * These tests drive variable tables through their whole life: adding, finding, declaring from
 * source lines, copying, streaming, stacking and freeing. Declaration lines become typed entries,
 * and lookups then search a given table, the running script's table or the globals, which is also
 * how names in a value list get their values. Variable and label numbers count from 1, with 0 for
 * not found, while the arrays behind them count from 0. Globals, the hooks and the current and
 * script table pointers are shared by the process, so tests that set them must put them back.
 */
#include "kv/language/elements/KvVarType.h"

#include <gtest/gtest.h>

#include "kv/foundation/Errors.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/RunTimeHooks.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/kv/language/TypedValues.h"

using namespace kv;

namespace {

class Variables : public kvtest::LanguageTest {
 protected:
  // The base set-up comes first because it names the message files. The command words are needed
  // so that declarations such as "edit : NUMBER" can be refused as reserved.
  void SetUp() override {
    kvtest::LanguageTest::SetUp();
    kvtest::LoadBuiltCommandWords();
    InitVarTable(table, kVarTableCapacity, "T");
  }
  // One test installs a lookup that knows a made-up set of built-in functions. Clearing it here
  // keeps those names from being refused in later tests.
  void TearDown() override {
    DoneVarTable(table);
    BuiltinLookupHook = nullptr;
    kvtest::LanguageTest::TearDown();
  }
  KvVarType table;
};

using kvtest::Number;
using kvtest::Text;

}  // namespace

TEST_F(Variables, TablesHoldFiveHundredEntriesAndRefuseTheNext) {
  for (int i = 1; i <= kVarTableCapacity; ++i) {
    ASSERT_TRUE(AddVariable(table, "V" + std::to_string(i), Number(i)));
  }
  // The refusal leaves the table as it was: the count stays at 500 and the name cannot be found.
  EXPECT_FALSE(AddVariable(table, "ONEMORE", Number(0)));
  EXPECT_EQ(kvtest::TopErrorText(), GetErrorMessage(1));
  EXPECT_EQ(table.count, kVarTableCapacity);
  EXPECT_EQ(table.entries.size(), static_cast<size_t>(kVarTableCapacity));
  EXPECT_EQ(FindVarIndex(table, "v500"), 500);
  EXPECT_EQ(GetVarNumber(table, 500), 500);
  EXPECT_EQ(FindVarIndex(table, "ONEMORE"), 0);
}

TEST_F(Variables, EntriesKeepTheirKindAndAreFoundNewestFirst) {
  AddVariable(table, "n", Number(1));
  AddVariable(table, "S", Text("abc"));
  AddVariable(table, "N", Number(2));
  // Adding does not refuse a name already present, in whatever case: "n" and "N" are entries 1 and
  // 3, and the search gives the later one.
  EXPECT_EQ(FindVarIndex(table, "n"), 3);
  EXPECT_EQ(GetVarTextByName(table, "s"), "abc");
  EXPECT_EQ(GetVarText(table, 1), "");  // a number has no text here

  // The entry's own kind decides what is stored.
  EXPECT_FALSE(SetVarValue(table, 1, "ignored", 7));
  EXPECT_FALSE(SetVarValue(table, 2, "new", 99));
  EXPECT_EQ(GetVarNumber(table, 1), 7);
  EXPECT_EQ(GetVarText(table, 2), "new");
  EXPECT_EQ(table.entries[1].value.kind, kValueText);
  EXPECT_TRUE(SetVarValue(table, 4, "x", 1));
  EXPECT_EQ(GetVarNumber(table, 0), 0);

  // Later entries move down to close the gap, so "S" goes from 2 to 1 and an index kept from
  // before is stale. Index 3 is now past the count of 2, and removing it raises message 2.
  RemoveVariable(table, 1);
  EXPECT_EQ(table.count, 2);
  EXPECT_EQ(FindVarIndex(table, "S"), 1);
  RemoveVariable(table, 3);
  EXPECT_EQ(kvtest::TopErrorText(), GetErrorMessage(2));

  KvVarType copy;
  CopyVarTable(copy, table);
  // Changing the source after the copy shows that the copy owns its values and does not share
  // them.
  SetVarValue(table, 1, "changed", 0);
  EXPECT_EQ(GetVarText(copy, 1), "new");
  EXPECT_EQ(copy.name, "T");
  EXPECT_EQ(copy.capacity, kVarTableCapacity);
}

TEST_F(Variables, DeclarationLines) {
  // The signature has one digit for each variable declared: 0 for a plain one, and for one marked
  // with @ 1 for a number or 2 for a text. So "@N : number; @T 'q'; @M=3" gives "121", the kinds
  // of T and M coming from their values.
  struct Case {
    const char* line;
    bool error;
    const char* signature;
    std::string errorText;
  } cases[] = {
      {"A, B : STRING; C 5; D = 'x'", false, "0000", ""},
      {"@S : STRING", false, "2", ""},
      {"@N : number; @T 'q'; @M=3", false, "121", ""},
      {"P=5; Q= 'semi;colon' ;; R:TEXT", false, "000", ""},
      {"A, B, : NUMBER", true, "", GetErrorMessage(63) + " A, B,"},
      {"X", true, "", GetErrorMessage(62) + " X"},
      {"Y 'open", true, "", GetErrorMessage(62) + " Y"},
      {"edit : NUMBER", true, "", GetErrorMessage(59) + "/EDIT/"},
      {"SetCell 1", true, "", GetErrorMessage(58) + "/SETCELL/"},
      {"BEGIN : TEXT", true, "", GetErrorMessage(60) + "/BEGIN/"},
      {"1A : TEXT", true, "", GetErrorMessage(56) + "/1A/"},
      {"K : TEXT; OK 1; K 2", true, "00", GetErrorMessage(57) + " K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    KvVarType t;
    InitVarTable(t, kVarTableCapacity, "D");
    const DeclarationResult r = ParseDeclarationLine(c.line, t);
    // An error does not take back what came before it: "K : TEXT; OK 1; K 2" fails at the second K
    // but leaves two variables and "00". That repeated name is refused here although AddVariable
    // would accept it. The message comes back in the result, and the current error stays unset.
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.signature, c.signature);
    EXPECT_EQ(r.count, static_cast<int32_t>(r.signature.size()));
    EXPECT_EQ(t.count, r.count);
    EXPECT_EQ(r.errorText, c.errorText);
    EXPECT_FALSE(CurrentError.flag);
    DoneVarTable(t);
  }

  const DeclarationResult r = ParseDeclarationLine("A, B : STRING; C 5; D = 'x'", table);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(table.entries[0].value.kind, kValueText);
  // A variable declared by type alone starts empty, as B does here. C and D name no type and take
  // their kind from the value, the number 5 and the text "x".
  EXPECT_EQ(GetVarText(table, 2), "");
  EXPECT_EQ(GetVarNumber(table, 3), 5);
  EXPECT_EQ(GetVarTextByName(table, "d"), "x");
  // The semicolon inside the quotes belongs to the text and does not end the declaration.
  const DeclarationResult q = ParseDeclarationLine("Q= 'semi;colon'", table);
  EXPECT_EQ(GetVarTextByName(table, "Q"), "semi;colon");
  EXPECT_FALSE(q.error);
}

TEST_F(Variables, ADeclarationIntoAFullTableIsRefused) {
  KvVarType small;
  InitVarTable(small, 2, "S");
  // A and B fill the two places before C is refused, and both stay. The message names the variable
  // that did not fit.
  const DeclarationResult r = ParseDeclarationLine("A, B, C : NUMBER", small);
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.errorText, GetErrorMessage(1) + "/C/");
  EXPECT_EQ(small.count, 2);
  DoneVarTable(small);
}

TEST_F(Variables, NamesThatAreBuiltinFunctionsAreRefused) {
  // The hook answers through its index, where 0 means no such function. It compares with "SIN"
  // exactly, so refusing " sin " shows that the name is trimmed and upper-cased before the hook is
  // asked.
  BuiltinLookupHook = [](std::string_view name, int32_t& index) { index = name == "SIN" ? 5 : 0; };
  std::string error;
  EXPECT_FALSE(CheckVarName(" sin ", error));
  EXPECT_EQ(error, GetErrorMessage(61) + "/SIN/");
  // Success also empties the error text left by the refusal before it.
  EXPECT_TRUE(CheckVarName("SINE", error));
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(CheckVarName("", error));
  EXPECT_FALSE(CheckVarName("A-B", error));
  EXPECT_EQ(error, GetErrorMessage(56) + "/A-B/");
}

TEST_F(Variables, GlobalsAndScriptTablesEachFindTheirOwn) {
  // Another test may already have set up the globals, so they are emptied and get their storage
  // just when they have none. Starting empty is what puts PI at index 1.
  ClearVarTable(Globals);
  if (Globals.capacity == 0) InitVarTable(Globals, kVarTableCapacity, "GLOBALS");
  InitGlobals();
  EXPECT_EQ(FindVarIndex(Globals, "pi"), 1);
  EXPECT_EQ(GetVarTextByName(Globals, "STRINGDELIMITER"), "'");

  KvVarType other;
  InitVarTable(other, kVarTableCapacity, "O");
  ParseDeclarationLine("X 1", table);
  ParseDeclarationLine("X 2", other);
  TypedValue v;
  FindVarValue(&table, "x", v);
  EXPECT_EQ(v.number, 1);
  FindVarValue(&other, "x", v);
  EXPECT_EQ(v.number, 2);

  // Without a table the running script's is used; outside scripts nothing is found.
  TypedValue none;
  // With neither a table nor a running script the lookup leaves the value as it was, here still
  // without a kind.
  ScriptVarTable = nullptr;
  FindVarValue(nullptr, "X", none);
  EXPECT_EQ(none.kind, kValueNone);
  ScriptVarTable = &other;
  FindVarValue(nullptr, "X", none);
  EXPECT_EQ(none.number, 2);
  // The pointer leads to a local table, so it must be reset before that table is released.
  ScriptVarTable = nullptr;

  // A table without a name is not searched.
  other.name.clear();
  TypedValue unnamed;
  FindVarValue(&other, "X", unnamed);
  EXPECT_EQ(unnamed.kind, kValueNone);

  TypedValue e;
  FindGlobalValue("e", e);
  EXPECT_DOUBLE_EQ(e.number, 2.718281828459045);
  DoneVarTable(other);
  ClearVarTable(Globals);
}

TEST_F(Variables, TableStreamsRoundTripAndRefuseImpossibleCapacities) {
  ParseDeclarationLine("A 1; B 'two'", table);
  TKvStream s;
  InitKvStream(s, 4096);
  WriteVarTable(table, s);
  // Writing leaves the position behind the image; reading has to start again at its first byte.
  s.position = 0;
  KvVarType back;
  ReadVarTable(back, s);
  EXPECT_EQ(s.flag, 0);
  EXPECT_EQ(back.name, "T");
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(GetVarNumber(back, 1), 1);
  EXPECT_EQ(GetVarTextByName(back, "B"), "two");

  DoneVarTable(back);
  DoneKvStream(s);
}

// Entries past a refused count could not be skipped, so the whole image is refused: the
// stream's flag is set and the table keeps what it held.
TEST_F(Variables, ImpossibleCapacitiesAndCountsRefuseTheWholeImage) {
  // Each pair breaks a rule: a capacity too large or negative, a count above its capacity, or a
  // negative count. In {600, 501} the count is below the stated capacity but above the 500 entries
  // a table holds.
  struct Case {
    int32_t capacity;
    int32_t count;
  };
  for (const Case c : {Case{65536, 2}, Case{-1, 0}, Case{500, 501}, Case{1, 2}, Case{600, 501}, Case{10, -1}}) {
    TKvStream s;
    InitKvStream(s, 1000);
    // The image is built by hand in the order the reader expects: capacity, count, name and a
    // one-byte flag.
    WriteStreamBytes(s, &c.capacity, 4);
    WriteStreamBytes(s, &c.count, 4);
    WriteStreamText(s, "X");
    const uint8_t keep = 1;
    WriteStreamBytes(s, &keep, 1);
    s.position = 0;
    KvVarType table;
    // This local table hides the fixture's. Its name and odd capacity of 5 make it plain whether a
    // refused read has touched it.
    InitVarTable(table, 5, "OLD");
    ReadVarTable(table, s);
    EXPECT_EQ(s.flag, 1) << c.capacity << " " << c.count;
    EXPECT_EQ(table.name, "OLD");
    EXPECT_EQ(table.capacity, 5);
    DoneVarTable(table);
    DoneKvStream(s);
  }
}

TEST_F(Variables, LabelSets) {
  TLabelSet set;
  InitLabelSet(set);
  int32_t count = 0;
  // False means the line was good. Names are stored trimmed and in capitals, and a search treats
  // its own argument the same way, so " Loop" finds the second label. A label's position is -1
  // until it is set.
  EXPECT_FALSE(ParseLabelLine("start, loop ,FINISH", set, count));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(FindLabel(set, " Loop"), 2);
  EXPECT_EQ(FindLabel(set, "none"), 0);
  EXPECT_EQ(set.labels[0].position, -1);
  SetLabelPosition(set, "loop", 44);
  EXPECT_EQ(set.labels[1].position, 44);

  // Parsing stops at 2BAD, so OK1 is kept and NEVER is not reached. The count covers this line
  // alone, not the four labels the set now holds.
  EXPECT_TRUE(ParseLabelLine("OK1, 2BAD, NEVER", set, count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(FindLabel(set, "NEVER"), 0);

  for (int i = set.count; i < kLabelSetCapacity; ++i) EXPECT_TRUE(AddLabel(set, "L" + std::to_string(i)));
  EXPECT_FALSE(AddLabel(set, "EXTRA"));
  EXPECT_EQ(set.count, kLabelSetCapacity);

  TKvStream s;
  InitKvStream(s, 8192);
  WriteLabelSet(set, s);
  s.position = 0;
  TLabelSet back;
  InitLabelSet(back);
  ReadLabelSet(back, s);
  EXPECT_EQ(back.count, kLabelSetCapacity);
  EXPECT_EQ(back.labels[1].name, "LOOP");
  EXPECT_EQ(back.labels[1].position, 44);

  // The count stands at the start of the image. Overwriting it with 101 makes the read set the
  // stream's flag, and the labels read before stay in place.
  s.position = 0;
  const int32_t bad = 101;
  WriteStreamBytes(s, &bad, 4);
  s.position = 0;
  ReadLabelSet(back, s);
  EXPECT_EQ(s.flag, 1);
  EXPECT_EQ(back.count, kLabelSetCapacity);
  DoneLabelSet(back);
  DoneLabelSet(set);
  DoneKvStream(s);
}

TEST_F(Variables, TableVariablesAndTheSaveStack) {
  const int64_t before = MemoryCounter;
  KvVarType* t = nullptr;
  NewVarTable(t, "SCRIPT");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->capacity, kVarTableCapacity);
  // A pointer that already holds a table is refused with message 22, and the first table is kept,
  // so nothing leaks.
  NewVarTable(t, "AGAIN");
  EXPECT_EQ(kvtest::TopErrorText(), GetErrorMessage(22));
  EXPECT_EQ(t->name, "SCRIPT");
  AddVariable(*t, "A", Text("x"));

  PushVarTable(t);
  EXPECT_EQ(PopVarTable(), t);
  EXPECT_EQ(PopVarTable(), nullptr);
  PushVarTable(t);
  // The stack owns the table now and the reset will free it, so this copy of the pointer must not
  // be used again. Message 22 also answers the later attempt to free a null table.
  t = nullptr;
  ResetGlobals();  // frees the table left on the stack
  EXPECT_EQ(PopVarTable(), nullptr);
  kvtest::ClearErrorState();  // the error record counts too
  EXPECT_EQ(MemoryCounter, before);

  FreeVarTable(t);
  EXPECT_EQ(kvtest::TopErrorText(), GetErrorMessage(22));

  // Null tables are accepted and each takes up a place. The push after the last place sets the
  // internal error.
  for (int i = 0; i < kVarTableStackCapacity; ++i) PushVarTable(nullptr);
  EXPECT_FALSE(InternalError.flag);
  PushVarTable(nullptr);
  EXPECT_TRUE(InternalError.flag);
  ResetGlobals();
}

TEST(VariableTypes, TypeSizes) {
  // TypeSize needs neither tables nor message files, so this test does without the fixture.
  EXPECT_EQ(TypeSize(kValueNumber), 8);
  EXPECT_EQ(TypeSize(kValueText), 256);
  EXPECT_EQ(TypeSize(kValueNone), 0);
}

TEST_F(Variables, ValueListsResolveNamesThroughTheTablesInOrder) {
  // The value-list parser reaches the tables through these two hooks; without them names could not
  // be looked up here.
  FindVarValueHook = FindVarValue;
  FindGlobalValueHook = FindGlobalValue;
  if (Globals.capacity == 0) InitVarTable(Globals, kVarTableCapacity, "GLOBALS");
  ParseDeclarationLine("SHARED 'global'; ONLYGLOBAL 2", Globals);
  ParseDeclarationLine("SHARED 'current'", table);
  KvVarType script;
  InitVarTable(script, kVarTableCapacity, "SCRIPT");
  ParseDeclarationLine("SHARED 'script'; ONLYSCRIPT 3", script);

  CurrentVarTable = &table;
  ScriptVarTable = &script;
  ValueList list;
  // SHARED is in three tables and the current one wins. The other two names are each found in the
  // one table that has them, and an unknown name stays in the list as its own text.
  ParseValueList("SHARED, ONLYGLOBAL, onlyscript, UNKNOWN", list, MakeSeparatorSet(","));
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ(ValueText(list.values[0]), "current");
  EXPECT_EQ(list.values[1].number, 2);
  EXPECT_EQ(list.values[2].number, 3);
  EXPECT_EQ(ValueText(list.values[3]), "UNKNOWN");

  // Without a current table the first lookup already takes the running script's.
  CurrentVarTable = nullptr;
  ParseValueList("SHARED", list, MakeSeparatorSet(","));
  EXPECT_EQ(ValueText(list.values[0]), "script");
  // With neither a current nor a script table the lookup falls through to the globals. It also
  // means that nothing points at the local script table when it is released below.
  ScriptVarTable = nullptr;
  ParseValueList("SHARED", list, MakeSeparatorSet(","));
  EXPECT_EQ(ValueText(list.values[0]), "global");

  FindVarValueHook = nullptr;
  FindGlobalValueHook = nullptr;
  DoneVarTable(script);
  DoneVarTable(Globals);
}
