/*
 * Feeds short texts to the value-list parser and its helpers and compares the results as one
 * readable string. ParseValueList breaks a text at the separators and turns its tokens into
 * numbers or texts, asking the name hooks about bare words, while SplitToValueList cuts at one
 * delimiter and keeps texts. Later tests cover the limit of 100 values, the accounting of text
 * blocks and the stream form. The error state and the hooks are globals, so the fixture resets
 * them around each test, and a test that provokes an error resets it again before parsing on.
 */
#include "kv/foundation/ValueList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ErrorStateReset.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/RunTimeHooks.h"

using namespace kv;

namespace {

// A list as "N<number>" / "T<text>" items joined by "|", so one string shows it whole.
std::string Describe(const ValueList& list) {
  std::string out;
  for (int32_t i = 0; i < list.count; ++i) {
    const TypedValue& v = list.values[static_cast<size_t>(i)];
    if (i > 0) out += "|";
    if (v.kind == kValueNumber) {
      char buf[64];
      // %g drops trailing zeros, so 1 shows as "N1" and -1.5e3 as "N-1500". It keeps six
      // significant digits, which is enough for the numbers used here.
      std::snprintf(buf, sizeof buf, "N%g", v.number);
      out += buf;
    } else if (v.kind == kValueText) {
      out += "T" + ValueText(v);
    } else {
      out += "?";
    }
  }
  return out;
}

// Numbers(1, 3) gives "1,2,3"; the comma goes before each number but the first, because a trailing
// one would become part of the last token.
std::string Numbers(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += (i > from ? "," : "") + std::to_string(i);
  return s;
}

class ValueLists : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::ResetErrorState();
    ClearRunTimeHooks();
  }
  void TearDown() override {
    ClearRunTimeHooks();
    kvtest::ResetErrorState();
  }
  const SeparatorSet comma_ = MakeSeparatorSet(",");
};

TEST_F(ValueLists, ParsesTheArgumentSyntax) {
  struct Case {
    const char* text;
    const char* separators;
    const char* expected;
  };
  // One pair of brackets around the whole text is dropped, so "(1, 'a,b', X)" gives three values.
  // In "((1, 2)), 3" the brackets close before the end, so they belong to the first token, and the
  // comma inside them does not separate. A token that is not a complete number in range stays
  // text, as "1e" and "1e999" do. A separator standing first yields an empty text before the 5.
  const Case cases[] = {
      {"(1, 'a,b', X)", ",", "N1|Ta,b|TX"},
      {"1, 2,", ",", "N1|T2,"},  // a separator standing last belongs to the token
      {"@RESULT", ",", "T@RESULT"},
      {"@A, b", ",", "T@A|Tb"},
      {"=5", ",", "N5"},
      {"'5'", ",", "T5"},
      {"= X", ",", "TX"},
      {"'it''s'", ",", "Tit''s"},  // doubled quotes are not reduced
      {"-1.5e3, +2, .5, 1., 7E-1", ",", "N-1500|N2|N0.5|N1|N0.7"},
      {"1e, 1e999, --1, 0x10, 1.2.3, .", ",", "T1e|T1e999|T--1|T0x10|T1.2.3|T."},
      {"f(1, 2), 3", ",", "Tf(1, 2)|N3"},
      {"((1, 2)), 3", ",", "T((1, 2))|N3"},
      {"1/2/ 'x y'", "/", "N1|N2|Tx y"},
      {"1 'a b'  2", " ", "N1|Ta b|N2"},
      {"1, 'abc", ",", "N1"},  // an open quote drops the last token silently
      {"1, (2, 3", ",", "N1"},
      {"'abc", ",", ""},
      {"", ",", ""},
      {"   ", ",", ""},
      {"()", ",", ""},
      {", 5", ",", "T|N5"},
  };
  for (const Case& c : cases) {
    // A pending error makes the parser return an empty list, so one failing case would otherwise
    // spoil those after it.
    kvtest::ResetErrorState();
    ValueList list;
    ParseValueList(c.text, list, MakeSeparatorSet(c.separators));
    EXPECT_EQ(Describe(list), c.expected) << "text: " << c.text;
    EXPECT_FALSE(CurrentError.flag) << "text: " << c.text;
  }
}

TEST_F(ValueLists, UnbalancedBracketStopsWithTheValuesTakenSoFar) {
  ValueList list;
  // The 1 is taken before the scanner meets the surplus bracket behind the 2, so it stays in the
  // list and the 2 does not get in.
  ParseValueList("(1, 2))", list, comma_);
  EXPECT_TRUE(CurrentError.flag);
  EXPECT_EQ(CurrentError.text, "Unbalanced Brackets");
  EXPECT_EQ(Describe(list), "N1");

  // A bracket inside quotes is only a character.
  kvtest::ResetErrorState();
  ParseValueList("')', 2", list, comma_);
  EXPECT_FALSE(CurrentError.flag);
  EXPECT_EQ(Describe(list), "T)|N2");

  // A pending error parses nothing.
  SetCurrentError("earlier");
  ParseValueList("1, 2", list, comma_);
  // The list still held two values from the previous call, so a count of zero also shows that a
  // refused parse empties it.
  EXPECT_EQ(list.count, 0);
}

TEST_F(ValueLists, TakeValueTokenLeavesTheTrimmedRemainder) {
  // The text is consumed in place. Taking 12 removes its separator and the blanks at both ends of
  // what is left, so the next call starts right at the quote.
  std::string text = "  12 ,  'x' , rest ";
  TypedValue v;
  ASSERT_TRUE(TakeValueToken(text, v, comma_));
  EXPECT_EQ(v.kind, kValueNumber);
  EXPECT_EQ(v.number, 12);
  EXPECT_EQ(text, "'x' , rest");
  ASSERT_TRUE(TakeValueToken(text, v, comma_));
  EXPECT_EQ(ValueText(v), "x");
  EXPECT_EQ(text, "rest");

  text = "'open";
  EXPECT_FALSE(TakeValueToken(text, v, comma_));
  // v held "x" from the call before; a failed take clears it instead of leaving the old value, and
  // raises no error.
  EXPECT_EQ(v.kind, kValueNone);
  EXPECT_FALSE(CurrentError.flag);
}

// Name lookups: the script's table, then the globals, then the running script's table.
KvVarType* const kScriptTable = reinterpret_cast<KvVarType*>(static_cast<uintptr_t>(0x1000));
// Records each lookup in call order as "<table>:<name>", which lets the test check the order and
// also that no needless lookup happens.
std::vector<std::string> gLookups;

// A miss is reported by leaving out untouched; the parser then goes on to the next place. A null
// table stands for the running script's and is logged as "none:".
void FakeFindVar(KvVarType* table, std::string_view name, TypedValue& out) {
  gLookups.push_back((table == kScriptTable ? "script:" : table ? "other:" : "none:") + std::string(name));
  if (table == kScriptTable && name == "A") SetValueNumber(out, 1);
  if (table == nullptr && name == "C") SetValueText(out, "from running script");
  if (table == kScriptTable && name == "BOTH") SetValueText(out, "script wins");
}

// BOTH has an answer here too, so the test would notice if the globals were asked before the
// script's table.
void FakeFindGlobal(std::string_view name, TypedValue& out) {
  gLookups.push_back("global:" + std::string(name));
  if (name == "B" || name == "BOTH") SetValueText(out, "global " + std::string(name));
}

TEST_F(ValueLists, NamesResolveThroughTheHooksInOrder) {
  gLookups.clear();
  FindVarValueHook = FakeFindVar;
  FindGlobalValueHook = FakeFindGlobal;
  CurrentVarTable = kScriptTable;

  ValueList list;
  // A stops at the first place, B at the second and C at the third. D is found nowhere after three
  // lookups and falls back to its own name as text. With BOTH stopping at once, that makes
  // 1+2+3+1+3 = 10 lookups.
  ParseValueList("A, B, C, BOTH, D, @A, 'A', 3", list, comma_);
  EXPECT_EQ(Describe(list), "N1|Tglobal B|Tfrom running script|Tscript wins|TD|T@A|TA|N3");
  const std::vector<std::string> expected = {"script:A",    "script:B", "global:B",  "script:C",
                                             "global:C",    "none:C",   "script:BOTH", "script:D",
                                             "global:D",    "none:D"};
  EXPECT_EQ(gLookups, expected);  // no lookups for @names, quoted texts or numbers
}

TEST_F(ValueLists, AHundredValuesFitAndTheNextIsRefused) {
  ValueList list;
  ParseValueList(Numbers(1, 100), list, comma_);
  EXPECT_EQ(list.count, 100);
  EXPECT_FALSE(CurrentError.flag);
  EXPECT_EQ(list.values[99].number, 100);

  // Of 150 numbers the first hundred are kept; the overflow raises the error but does not discard
  // what was already taken.
  ParseValueList("(" + Numbers(1, 150) + ")", list, comma_);
  EXPECT_EQ(list.count, 100);
  EXPECT_TRUE(CurrentError.flag);
  EXPECT_EQ(CurrentError.text, kTooManyValuesText);

  kvtest::ResetErrorState();
  std::string parts;
  // 101 parts are one more than fits. The reset before makes sure that the flag checked below
  // comes from the split.
  for (int i = 0; i < 101; ++i) parts += "p;";
  SplitToValueList(parts, list, ';');
  EXPECT_EQ(list.count, 100);
  EXPECT_TRUE(CurrentError.flag);

  kvtest::ResetErrorState();
  // The list is still full from the split, so the append must return false and leave the count
  // alone.
  EXPECT_FALSE(AppendValueText(list, "one more"));
  EXPECT_EQ(list.count, 100);
  EXPECT_TRUE(CurrentError.flag);
}

TEST_F(ValueLists, SignaturesMatchExactly) {
  ValueList list;
  EXPECT_TRUE(MatchValueSignature(list, ""));
  ParseValueList("1, 'a'", list, comma_);
  // A signature holds one byte for each value, 1 for a number and 2 for a text. Order and length
  // must both agree, so the swapped, shorter and longer ones fail.
  EXPECT_TRUE(MatchValueSignature(list, std::string("\x01\x02")));
  EXPECT_FALSE(MatchValueSignature(list, std::string("\x02\x01")));
  EXPECT_FALSE(MatchValueSignature(list, std::string("\x01")));
  EXPECT_FALSE(MatchValueSignature(list, std::string("\x01\x02\x02")));
}

TEST_F(ValueLists, SplitKeepsTheRightEndOfEachPart) {
  ValueList list;
  // Blanks in front of a part are cut, but one before a delimiter stays, giving "B ". The blank at
  // the very end of the text in the next case is cut.
  SplitToValueList("A; B ;C", list, ';');
  EXPECT_EQ(Describe(list), "TA|TB |TC");
  SplitToValueList("  no delimiter here ", list, ';');
  EXPECT_EQ(Describe(list), "Tno delimiter here");
  SplitToValueList("", list, ';');
  EXPECT_EQ(list.count, 0);
  SplitToValueList("1;;2", list, ';');
  EXPECT_EQ(Describe(list), "T1|T|T2");  // parts stay texts, empty ones too
}

TEST_F(ValueLists, TextBlocksAreCountedFromAllocationToRelease) {
  const int64_t before = MemoryCounter;
  {
    // The inner scope destroys the list, the copy and the moved value before the last check, which
    // expects the counter back at its start.
    ValueList list;
    ParseValueList("'a', 1, 'b'", list, comma_);
    // Two texts take two blocks of fixed size, however short they are; the number takes none.
    EXPECT_EQ(MemoryCounter - before, 2 * kValueTextBlockSize);

    TypedValue copy;
    CopyValue(list.values[0], copy);
    EXPECT_EQ(ValueText(copy), "a");
    EXPECT_EQ(MemoryCounter - before, 3 * kValueTextBlockSize);
    CopyValue(list.values[1], copy);  // the old block is released, not lost
    EXPECT_EQ(copy.kind, kValueNumber);
    EXPECT_EQ(MemoryCounter - before, 2 * kValueTextBlockSize);

    SetValueText(list.values[0], "rewritten in place");
    EXPECT_EQ(MemoryCounter - before, 2 * kValueTextBlockSize);
    // A text is cut to 255 characters, the most that the block's length byte can express.
    SetValueText(list.values[0], std::string(300, 'x'));
    EXPECT_EQ(ValueText(list.values[0]).size(), 255u);

    // Dropping the last two values frees one block, that of 'b', since the number between them
    // owned none.
    ShrinkValueList(list, 1);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(MemoryCounter - before, kValueTextBlockSize);
    ShrinkValueList(list, 5);  // beyond the count: nothing
    EXPECT_EQ(list.count, 1);

    // Moving hands the block over and leaves the source as kValueNone, so the block is released
    // once.
    TypedValue moved = std::move(list.values[0]);
    EXPECT_EQ(list.values[0].kind, kValueNone);
    EXPECT_EQ(ValueText(moved), std::string(255, 'x'));
  }
  EXPECT_EQ(MemoryCounter, before);
}

TEST_F(ValueLists, StreamFormRoundTripsAndRefusesDamage) {
  TKvStream s;
  InitKvStream(s, 1000);
  TypedValue number, text, none;
  SetValueNumber(number, -2.5);
  SetValueText(text, "hello");
  int err = 0;
  // Mode 2 writes and mode 1 reads. A number takes 4 bytes of kind and 8 of value, a text 4 and a
  // block of 256, and an empty value the kind alone: 12 + 260 + 4 = 276.
  TransferTypedValue(err, s, number, 2);
  EXPECT_EQ(s.position, 12);
  TransferTypedValue(err, s, text, 2);
  EXPECT_EQ(s.position, 12 + 260);
  TransferTypedValue(err, s, none, 2);
  EXPECT_EQ(s.position, 12 + 260 + 4);
  EXPECT_EQ(s.buffer[0], 1);
  EXPECT_EQ(s.buffer[12], 2);
  EXPECT_EQ(s.buffer[16], 5);  // the text block's length byte
  EXPECT_EQ(std::memcmp(&s.buffer[17], "hello", 5), 0);

  s.position = 0;
  TypedValue a, b, c;
  // The stale text shows that reading an empty value clears what the target held.
  SetValueText(c, "stale");
  TransferTypedValue(err, s, a, 1);
  TransferTypedValue(err, s, b, 1);
  TransferTypedValue(err, s, c, 1);
  EXPECT_EQ(s.flag, 0);
  EXPECT_EQ(a.kind, kValueNumber);
  EXPECT_EQ(a.number, -2.5);
  EXPECT_EQ(ValueText(b), "hello");
  EXPECT_EQ(c.kind, kValueNone);

  // A set error variable moves nothing.
  err = 5;
  s.position = 0;
  TransferTypedValue(err, s, a, 1);
  TransferTypedValue(err, s, a, 2);
  EXPECT_EQ(s.position, 0);
  err = 0;

  // An unknown stored kind and a cut-off text both set the stream's flag.
  s.buffer[0] = 7;
  TransferTypedValue(err, s, a, 1);
  EXPECT_EQ(s.flag, 1);
  EXPECT_EQ(a.kind, kValueNone);

  TKvStream shortStream;
  InitKvStream(shortStream, 100);
  // Kind 2 asks for a block of 256 bytes behind the kind, more than this stream of 100 bytes can
  // hold.
  shortStream.buffer[0] = 2;
  TransferTypedValue(err, shortStream, a, 1);
  EXPECT_EQ(shortStream.flag, 1);
  EXPECT_EQ(a.kind, kValueNone);
}

// Random texts built from the characters that steer the scanner: whatever the input,
// the parser stays inside it and the list inside its 100 values.
TEST_F(ValueLists, ArbitraryTextsNeverBreakTheParser) {
  // The fixed seed gives the same texts on each run, so a failing round can be repeated.
  std::mt19937 rng(1234);
  const char alphabet[] = "(),'@= 1.eX;/";
  for (int round = 0; round < 3000; ++round) {
    kvtest::ResetErrorState();
    std::string text;
    const int len = static_cast<int>(rng() % 400);
    // sizeof counts the terminating zero of the alphabet, so one is taken off to keep it out of
    // the texts.
    for (int i = 0; i < len; ++i) text.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    ValueList list;
    ParseValueList(text, list, MakeSeparatorSet(round % 2 ? "," : ",;/ "));
    ASSERT_LE(list.count, kValueListCapacity);
    for (int32_t i = 0; i < list.count; ++i) ASSERT_NE(list.values[static_cast<size_t>(i)].kind, kValueNone);
    SplitToValueList(text, list, ',');
    ASSERT_LE(list.count, kValueListCapacity);
  }
}

}  // namespace
