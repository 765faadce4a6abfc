/*
 * Tests expression elements, the lines and stacks that hold them, and their byte form. SampleState
 * builds a state that the blob tests write with ExpressionToBlob, read back with BlobToExpression
 * and compare through the ExpectSame helpers, or damage on purpose to see it refused. The last
 * test works on the global Expression, parking and restoring it in nested levels, which is why the
 * fixture empties that shared state after each test.
 */
#include "kv/language/elements/RunEl.h"

#include <cmath>
#include <cstring>

#include "kv/foundation/Errors.h"
#include "tests/kv/language/LanguageFixture.h"

using namespace kv;

namespace {

class RunEl : public kvtest::LanguageTest {
 protected:
  // A test that stops at a failed ASSERT can leave states parked, so they are restored one by one
  // until the count is zero.
  void TearDown() override {
    while (SavedExpressionCount() > 0) RestoreExpressionState();
    // The loop leaves the outermost state as the current one, and this call frees it.
    FreeExpressionState();
    kvtest::LanguageTest::TearDown();
  }
};

// Copies the bytes out because a word inside a blob need not be aligned. The caller must keep at +
// 4 within the string.
int32_t I32At(const std::string& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A state with every element kind: a number, a 255-byte text, an empty text and
// references in the main stack; a function call's argument line in sub-stack 1.
ExpressionState SampleState() {
  ExpressionState s;
  s.main = NewRunElStack();
  auto line = std::make_unique<RunElLine>();
  // The line type is part of the byte form: the layout test expects this 1 at offset 12 of the
  // blob.
  line->type = 1;
  auto a = MakeNumberEl(2.5);
  auto b = MakeRefEl(kElGlobal, 7, kOpPlus);
  auto c = MakeRefEl(kElChain, 0, kOpTimes);
  PushRunEl(*line, a);
  PushRunEl(*line, b);
  PushRunEl(*line, c);
  PushRunElLine(*s.main, line);
  auto texts = std::make_unique<RunElLine>();
  texts->type = 2;
  // 300 characters go in and 255 come out. The round trip also compares the original with the
  // copy, so the cut must be made before the element is written, not by the writer.
  auto t1 = MakeTextEl(std::string(300, 'x'));
  auto t2 = MakeTextEl("", kOpPlus);
  PushRunEl(*texts, t1);
  PushRunEl(*texts, t2);
  PushRunElLine(*s.main, texts);
  s.subs[0] = NewRunElStack();
  auto call = std::make_unique<RunElLine>();
  auto f = MakeRefEl(kElFunction, 18);
  auto arg = MakeRefEl(kElSubStack, 2, kOpArgument);
  auto local = MakeRefEl(kElLocal, 3, kOpArgument);
  PushRunEl(*call, f);
  PushRunEl(*call, arg);
  PushRunEl(*call, local);
  PushRunElLine(*s.subs[0], call);
  // A stack without lines, so that a line count of zero takes part in the round trip too.
  s.subs[1] = NewRunElStack();
  s.subCount = 2;
  return s;
}

// Compares number, text and index whatever the kind. The byte form carries only one of them, so
// reading must leave the others as the Make functions set them.
void ExpectSameElement(const RunElType& a, const RunElType& b) {
  EXPECT_EQ(a.op, b.op);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.number, b.number);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.index, b.index);
}

// A failed ASSERT leaves only this helper, and the calling test goes on. It stops here before the
// loops ask for a line or element that one of the stacks lacks.
void ExpectSameStack(const RunElStack* a, const RunElStack* b) {
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->capacity, b->capacity);
  ASSERT_EQ(a->count(), b->count());
  for (int32_t i = 0; i < a->count(); ++i) {
    const RunElLine& la = *RunElStackLine(*a, i);
    const RunElLine& lb = *RunElStackLine(*b, i);
    EXPECT_EQ(la.type, lb.type);
    ASSERT_EQ(la.count(), lb.count());
    // Elements are counted from 1, while the lines of a stack are counted from 0.
    for (int32_t k = 1; k <= la.count(); ++k) ExpectSameElement(*RunElAt(la, k), *RunElAt(lb, k));
  }
}

void ExpectSameState(const ExpressionState& a, const ExpressionState& b) {
  ExpectSameStack(a.main.get(), b.main.get());
  // The loop takes its limit from a but indexes both states, so the counts must agree first.
  ASSERT_EQ(a.subCount, b.subCount);
  for (int32_t i = 0; i < a.subCount; ++i) ExpectSameStack(a.subs[i].get(), b.subs[i].get());
}

}  // namespace

TEST_F(RunEl, LineTakesHundredElementsAndRefusesTheNext) {
  RunElLine line;
  for (int i = 1; i <= 100; ++i) {
    auto el = MakeNumberEl(i);
    ASSERT_TRUE(PushRunEl(line, el));
  }
  // Checked before the refused push, so that the error seen below can only come from element 101.
  EXPECT_FALSE(CompileError.flag);
  auto extra = MakeNumberEl(101);
  EXPECT_FALSE(PushRunEl(line, extra));
  EXPECT_EQ(line.count(), 100);
  ASSERT_TRUE(extra) << "a refused element stays with the caller";
  EXPECT_EQ(extra->number, 101);
  EXPECT_TRUE(CompileError.flag);
  EXPECT_EQ(CompileError.text, GetErrorMessage(12));

  // Deleting moves the later elements down: position 1 then holds 2, position 99 holds 100, and
  // position 100 is empty.
  DeleteRunEl(line, 1);
  DeleteRunEl(line, 0);    // outside: nothing
  DeleteRunEl(line, 100);  // now outside: nothing
  EXPECT_EQ(line.count(), 99);
  EXPECT_EQ(RunElAt(line, 1)->number, 2);
  EXPECT_EQ(RunElAt(line, 99)->number, 100);
  EXPECT_EQ(RunElAt(line, 100), nullptr);
  FreeRunEls(line);
  EXPECT_EQ(line.count(), 0);
}

// Words are matched without regard to case. Single characters give their own character code, as
// "+" gives 43, while named and two-character operators give codes from 1 to 8. A one-byte word
// holding 4 is accepted as that code, but 3 belongs to no operator in the table and gives 0.
TEST_F(RunEl, OperatorCodesAndPriorities) {
  struct Case {
    const char* word;
    uint8_t code;
    int32_t priority;
  } cases[] = {
      {"AND", 1, 1}, {"or", 2, 1},  {"DIV", 4, 4}, {"Mod", 5, 4}, {"<>", 6, 2}, {">=", 7, 2},
      {"<=", 8, 2},  {"<", 60, 2},  {"=", 61, 2},  {">", 62, 2},  {"+", 43, 3}, {"-", 45, 3},
      {"*", 42, 4},  {"/", 47, 4},  {"^", 94, 5},  {"\x04", 4, 4}, {"\x03", 0, 0}, {"X", 0, 0},
      {"", 0, 0},    {"ANDX", 0, 0}, {"=<", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OperatorCode(c.word), c.code) << c.word;
    EXPECT_EQ(OperatorPriority(OperatorCode(c.word)), c.priority) << c.word;
  }
  // This operator code answers 0 as well, so a priority of 0 alone does not mean that a word was
  // unknown.
  EXPECT_EQ(OperatorPriority(kOpTextPlus), 0);
}

TEST_F(RunEl, CompileErrorTextAppendsDetailInParentheses) {
  SetCompileErrorText(38, "FOO");
  EXPECT_TRUE(CompileError.flag);
  EXPECT_EQ(CompileError.text, GetErrorMessage(38) + " (FOO)");
  EXPECT_FALSE(CurrentError.flag) << "compile errors are kept apart from run errors";
  ClearCompileError();
  EXPECT_FALSE(CompileError.flag);
  EXPECT_EQ(CompileError.text, "");
}

// Each form starts with six bytes, the operator at 0 and the kind at 5. A number or a reference
// adds an 8-byte real, and a text adds a 4-byte word and its characters, so the longest text takes
// 6 + 4 + 255 = 265 bytes.
TEST_F(RunEl, ElementByteForms) {
  struct Case {
    std::unique_ptr<RunElType> el;
    size_t bytes;
  } cases[4];
  cases[0] = {MakeNumberEl(1.25, kOpMinus), 6 + 8};
  cases[1] = {MakeTextEl(std::string(255, 'a')), 6 + 4 + 255};
  cases[2] = {MakeTextEl(""), 6 + 4};
  cases[3] = {MakeRefEl(kElLocal, 12, kOpArgument), 6 + 8};
  for (auto& c : cases) {
    uint8_t buf[400];
    int32_t pos = 0;
    int overflow = 0;
    WriteRunEl(*c.el, buf, pos, sizeof buf, overflow);
    ASSERT_EQ(overflow, 0);
    EXPECT_EQ(static_cast<size_t>(pos), c.bytes);
    EXPECT_EQ(buf[0], c.el->op);
    EXPECT_EQ(buf[5], c.el->kind);
    RunElType back;
    int32_t rpos = 0;
    // The end of the written bytes is passed as the reader's limit, so a reader that wants even
    // one byte more must report overflow.
    ReadRunEl(back, buf, rpos, pos, overflow);
    EXPECT_EQ(overflow, 0);
    EXPECT_EQ(rpos, pos);
    ExpectSameElement(back, *c.el);
  }
  // References carry their index as an 8-byte real, whatever text the element holds.
  auto ref = MakeRefEl(kElGlobal, 12);
  ref->text = "ignored";
  uint8_t buf[64];
  int32_t pos = 0;
  int overflow = 0;
  WriteRunEl(*ref, buf, pos, sizeof buf, overflow);
  double v;
  // The real follows the six leading bytes directly, which puts the end at 6 + 8 = 14.
  std::memcpy(&v, buf + 6, 8);
  EXPECT_EQ(v, 12.0);
  EXPECT_EQ(pos, 14);
  // An "I" element of another type writes nothing after the kind byte.
  RunElType odd;
  odd.kind = kElImmediate;
  odd.type = 5;
  pos = 0;
  WriteRunEl(odd, buf, pos, sizeof buf, overflow);
  EXPECT_EQ(pos, 6);
}

TEST_F(RunEl, BlobRoundTripAndLayout) {
  ExpressionState s = SampleState();
  // Starts as true to show that ExpressionToBlob clears the flag itself when all fits.
  bool overflow = true;
  const std::string blob = ExpressionToBlob(s, overflow);
  ASSERT_FALSE(overflow);
  EXPECT_EQ(I32At(blob, 0), static_cast<int32_t>(blob.size()));
  EXPECT_EQ(I32At(blob, 4), 100) << "main stack capacity";
  EXPECT_EQ(I32At(blob, 8), 2) << "main stack lines";
  EXPECT_EQ(I32At(blob, 12), 1) << "first line's type";
  // The first line's elements begin right behind this word, at offset 20; the damage test below
  // relies on that.
  EXPECT_EQ(I32At(blob, 16), 3) << "first line's count";

  ExpressionState back;
  ASSERT_TRUE(BlobToExpression(blob, back));
  ExpectSameState(s, back);
  EXPECT_EQ(RunElAt(*RunElStackLine(*back.main, 1), 1)->text.size(), 255u) << "texts are cut to 255";
}

TEST_F(RunEl, WritesPastCapacityAreDroppedWithTheOverflowFlag) {
  ExpressionState s = SampleState();
  // The buffer has 50 bytes but the writer is told 40. The last ten keep their 0xEE only if
  // nothing is written past the limit.
  std::vector<uint8_t> buf(50, 0xEE);
  int32_t pos = 0;
  int overflow = 0;
  WriteExpression(s, buf.data(), pos, 40, overflow);
  EXPECT_EQ(overflow, 1);
  EXPECT_LE(pos, 40);
  for (size_t i = 40; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xEE) << i;

  // 99 sub-stacks of 100 lines of long texts need far more than the work buffer.
  ExpressionState big;
  big.main = NewRunElStack();
  // Three sub-stacks are filled with 100 lines each. Every line holds a text of 265 bytes, so the
  // elements alone take 79,500 bytes, and the test needs the work buffer to be smaller than that.
  for (int i = 0; i < 3; ++i) {
    big.subs[i] = NewRunElStack();
    for (int k = 0; k < 100; ++k) {
      auto line = std::make_unique<RunElLine>();
      auto t = MakeTextEl(std::string(255, 'z'));
      PushRunEl(*line, t);
      PushRunElLine(*big.subs[i], line);
    }
  }
  big.subCount = 3;
  bool full = false;
  // On overflow the result is empty, never a blob cut off in the middle.
  EXPECT_EQ(ExpressionToBlob(big, full), "");
  EXPECT_TRUE(full);
  FreeExpressionState(big);
  FreeExpressionState(s);
}

TEST_F(RunEl, DamagedBlobsAreRefusedWithoutReadingPastThem) {
  ExpressionState s = SampleState();
  bool overflow = false;
  const std::string blob = ExpressionToBlob(s, overflow);
  ExpressionState out;
  // Every cut short of the whole blob is damaged.
  for (size_t n = 0; n < blob.size(); ++n) EXPECT_FALSE(BlobToExpression(blob.substr(0, n), out)) << n;
  // A length word that points beyond the bytes, or below its own size.
  for (int32_t total : {static_cast<int32_t>(blob.size()) + 1, 3, -5, INT32_MAX}) {
    std::string bad = blob;
    // 3 is less than the four bytes of the length word itself. INT32_MAX would also expose a
    // bounds check that adds to the length and wraps round.
    std::memcpy(bad.data(), &total, 4);
    EXPECT_FALSE(BlobToExpression(bad, out)) << total;
  }
  // Counts from the blob are never trusted.
  auto patched = [&](size_t at, int32_t v) {
    // Works on a copy, so each case has exactly one damaged word and the rest of the blob stays
    // valid.
    std::string bad = blob;
    std::memcpy(bad.data() + at, &v, 4);
    return bad;
  };
  EXPECT_FALSE(BlobToExpression(patched(4, 0), out)) << "capacity 0";
  EXPECT_FALSE(BlobToExpression(patched(4, 1000000), out)) << "capacity too large";
  EXPECT_FALSE(BlobToExpression(patched(8, 101), out)) << "more lines than capacity";
  EXPECT_FALSE(BlobToExpression(patched(16, 101), out)) << "101 elements";
  EXPECT_FALSE(BlobToExpression(patched(16, -1), out));
  // A reference whose value is no whole int32.
  for (double v : {0.5, 1e12, std::nan("")}) {
    std::string bad = blob;
    // 20 is where the elements start, 14 the size of the number element in front and 6 the leading
    // bytes of the reference, so its index lies at offset 40.
    std::memcpy(bad.data() + 20 + 14 + 6, &v, 8);  // second element of the first line
    EXPECT_FALSE(BlobToExpression(bad, out)) << v;
  }
  // The sub-stack count word sits after the main stack; 100 slots do not exist.
  size_t countAt = 0;
  {
    // Find it by writing the main stack alone.
    std::vector<uint8_t> buf(kExpressionBufferSize);
    // Starts at 4 to leave room for the length word, so that pos ends at the same offset the main
    // stack has in the blob.
    int32_t pos = 4;
    int err = 0;
    WriteRunElStack(*s.main, buf.data(), pos, kExpressionBufferSize, err);
    countAt = static_cast<size_t>(pos);
  }
  // Confirms the computed offset before it is patched; a wrong one would damage some other word
  // and still be refused.
  EXPECT_EQ(I32At(blob, countAt), 2);
  EXPECT_FALSE(BlobToExpression(patched(countAt, 100), out));
  EXPECT_FALSE(BlobToExpression(patched(countAt, -1), out));
  EXPECT_TRUE(BlobToExpression(blob + "trailing", out)) << "the reader stops at the length word";
  FreeExpressionState(out);
  FreeExpressionState(s);
}

TEST_F(RunEl, EverySingleByteChangeIsReadSafely) {
  ExpressionState s = SampleState();
  bool overflow = false;
  const std::string blob = ExpressionToBlob(s, overflow);
  ExpressionState out;
  // The return value is not checked, because some changes still give a valid expression, such as
  // another character in a text. The same out takes every result, so reading over a state left by
  // an earlier round is covered as well.
  for (size_t i = 0; i < blob.size(); ++i) {
    for (uint8_t v : {0x00, 0x7F, 0x80, 0xFF}) {
      std::string bad = blob;
      bad[i] = static_cast<char>(v);
      BlobToExpression(bad, out);  // must neither crash nor read outside the bytes
    }
  }
  FreeExpressionState(out);
  FreeExpressionState(s);
}

TEST_F(RunEl, SaveResetFreeRestoreLeavesTheParkedStateAsItWas) {
  Expression = SampleState();
  bool overflow = false;
  const std::string before = ExpressionToBlob(Expression, overflow);
  // The address is kept to tell moving from copying: equal blobs alone would also pass if the
  // stacks were rebuilt.
  const RunElStack* mainBefore = Expression.main.get();

  SaveExpressionState();
  ResetExpressionState();
  ASSERT_TRUE(Expression.main);
  EXPECT_EQ(Expression.main->count(), 0);
  EXPECT_EQ(Expression.main->capacity, 100);
  EXPECT_EQ(Expression.subCount, 0);
  // A nested level builds and frees a state of its own.
  Expression.subs[0] = NewRunElStack();
  Expression.subCount = 1;
  auto line = std::make_unique<RunElLine>();
  auto el = MakeNumberEl(9);
  PushRunEl(*line, el);
  PushRunElLine(*Expression.main, line);
  // Parks a second state on top of the first. States come back in reverse order, so the next
  // restore must return this one with its single line, and the restore after it the sample state.
  SaveExpressionState();
  ResetExpressionState();
  // Frees the current state only; the two parked ones must stay whole.
  FreeExpressionState();
  RestoreExpressionState();
  EXPECT_EQ(Expression.main->count(), 1);
  FreeExpressionState();
  RestoreExpressionState();

  EXPECT_EQ(Expression.main.get(), mainBefore) << "restoring moves the same stacks back";
  EXPECT_EQ(ExpressionToBlob(Expression, overflow), before);
  EXPECT_EQ(SavedExpressionCount(), 0);
  RestoreExpressionState();
  EXPECT_TRUE(InternalError.flag) << "restoring with nothing parked";
}
