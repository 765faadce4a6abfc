#pragma once
// Expressions of the code stream as the run machine meets them again and again: each is
// checked once and its layout (with its number steps) kept with its program, under the
// program's code stamp, so that a later visit skips the check; bytes changed since (or
// another program's, loaded where a freed one was) carry another stamp and are checked
// anew. The run machine keeps its decoded statements here too, under the same stamp.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/ExpressionEvaluation.h"
#include "kv/language/run/RunVarPool.h"

namespace kv {

struct BaseCellWrite;
struct DecodedExpression;
struct NumberStackCode;
struct TProg;

// A number expression of one operand, or two joined, whose variables are variables of the
// routine's own table (its top ones too while that table is the top table): its value
// comes straight from the instruction. Indexes and kinds are checked as it is decoded: a
// variable's kind never changes during a run.
struct NumberOperand {
  enum : uint8_t { kConstant, kNumber, kLength };  // kLength: a text variable's length
  uint8_t kind = kConstant;
  int32_t slot = 0;  // index into the table's entries
  double number = 0.0;
};
struct NumberForm {
  uint8_t operands = 0;  // 0: the expression has another form
  uint8_t sign = 0;      // the first operand's pending sign
  uint8_t code = 0;      // the operator joining two
  uint8_t takesSign = 0;
  bool top = false;  // it reads or writes top variables
  NumberOperand left;
  NumberOperand right;
};

inline double OperandValue(const NumberOperand& o, const KvVarEntry* v) {
  if (o.kind == NumberOperand::kNumber) return v[o.slot].value.number;
  if (o.kind == NumberOperand::kConstant) return o.number;
  const uint8_t* block = v[o.slot].value.text.get();
  return block ? block[0] : 0;
}

// A CASE's labels as the dispatch loop matches them: constants only, read once from the
// table behind the branches.
struct RunCaseLabel {
  bool label = false;  // false: ELSE
  int32_t valueKind = 0;
  double rounded = 0.0;  // a number label as it is compared
  std::string text;
  int32_t branch = 0;
};
struct RunCaseTable {
  int32_t records = 0;  // code position of the first label record
  std::vector<RunCaseLabel> labels;
};

// What a decoded statement is (RunInstruction::op).
enum : uint8_t {
  kInStatement,  // by ExecStatement
  kInNext,       // a marker
  kInBegin,
  kInEnd,
  kInJump,
  kInCondition,  // IF or a WHILE's condition: on at `next` when true, else at `target`
  kInAssignLocal,
  kInAssignTop,
  kInAppendLocal,
  kInAppendTop,
  kInCall,
  kInResult,
  kInCase,  // on at the matching label's branch, else behind the table
};

// Typed forms the dispatch loop runs without leaving it (RunInstruction::fast); each stands for its statement only while
// the tables it was made for are in use (`needs`).
enum : uint8_t {
  kFastNone,
  kFastBegin,
  kFastEnd,
  kFastJump,        // back: it closes a loop pass, so stop requests are looked at
  kFastJumpForward,
  kFastSet,     // an assignment of one operand
  kFastAddTo,   // APPEND of one operand
  kFastResult,  // RESULT of one operand
  kFastNumber,  // any other typed number statement: it may fail
  kFastText,    // a text variable lengthened or replaced by constant bytes
  kFastSteps,   // a number expression with calls, its variables checked as it was decoded
  // Two operands, no pending sign: each form three times over, for any operands, two
  // number variables, and a number variable and a constant.
  kFastLess,
  kFastGreater = kFastLess + 3,
  kFastLessEqual = kFastGreater + 3,
  kFastGreaterEqual = kFastLessEqual + 3,
  kFastEqual = kFastGreaterEqual + 3,
  kFastNotEqual = kFastEqual + 3,
  kFastSetSum = kFastNotEqual + 3,
  kFastSetDifference = kFastSetSum + 3,
};
constexpr uint8_t kNeedsLocals = 1;
constexpr uint8_t kNeedsTop = 2;
// Blocks a routine nests at most while it runs; only damaged code goes deeper.
constexpr int32_t kMaxBlockNesting = 10000;

// One statement of a routine as the run machine's dispatch loop takes it: decoded once
// under the code stamp, with the code position it came from (and so its line).
struct RunInstruction {
  uint8_t op = 0;
  bool quiet = false;  // it cannot ask the run to stop (the loop need not look)
  // The typed form the dispatch loop runs straight, and the tables it was made for (1 the
  // routine's own as the local table, 2 as the top table too); `ready` holds the form by
  // the tables in use, none where they are not the ones it needs.
  uint8_t fast = 0;
  uint8_t needs = 0;
  uint8_t ready[4] = {};
  int32_t position = 0;
  int32_t next = 0;     // code position of the statement behind it
  int32_t target = 0;   // where a jump, or a false condition, goes on
  int32_t variable = 0;
  int32_t blobEnd = 0;  // where reading stands once the expression is read
  int32_t at = 0;       // the expression's blob and size
  int32_t size = 0;
  const DecodedExpression* expression = nullptr;  // nullptr: a damaged blob
  NumberForm number;
  NumberOperand assigned;  // the number variable an assignment writes, when `number` holds
  // A text variable of the routine's own table lengthened by constant bytes (S := S + 'ab'
  // or APPEND(S, 'ab')): its index into the table's entries, -1 for any other statement.
  int32_t appendSlot = -1;
  bool appendTop = false;      // it is a top variable
  bool appendReplace = false;  // the constant replaces the text (S := 'ab')
  std::string appended;
  const RunCaseTable* cases = nullptr;
  std::shared_ptr<const BaseCellWrite> cellWrite;  // SETCELL on the current base, typed
  // The statements at `next` and `target` once looked up (the deque keeps them in place).
  mutable const RunInstruction* nextLink = nullptr;
  mutable const RunInstruction* targetLink = nullptr;
};

// What the run machine decoded from one program's code under its present stamp.
struct RunDecodedCode {
  uint64_t stamp = 0;
  int32_t busy = 0;  // evaluations and routines reading the decodings
  std::vector<int32_t> at;  // by code position: 1 + index into `expressions`, 0 none yet
  std::vector<std::unique_ptr<DecodedExpression>> expressions;
  std::vector<int32_t> statementAt;  // by code position: 1 + index into `statements`
  std::deque<RunInstruction> statements;  // a deque: decoding more keeps references good
  const RunInstruction* first = nullptr;   // the statement at 0, where every call begins
  std::deque<RunCaseTable> cases;
  CallTemplate call;  // how a call keeps the routine's variables
  // The routine with the routines it calls, as the number stack runs them (or why not).
  std::unique_ptr<NumberStackCode> numberStack;
  RunDecodedCode();
  ~RunDecodedCode();
};

// The program's decodings, made afresh when its code stamp has changed.
RunDecodedCode& DecodedCodeOf(const TProg& p);
// The decoding of the blob of `size` bytes at `at`, made on the first visit; nullptr when
// the blob is damaged (the evaluator reports it each time).
const DecodedExpression* DecodeCodeBlob(RunDecodedCode& code, const TProg& p, int32_t at, int32_t size);
// The checked layout of a decoded blob.
const BlobLayout& ExpressionLayout(const DecodedExpression& d);
// The NumberForm of `d` over `locals`, which is the top table too when `topIsLocals`;
// false when it has none.
bool NumberFormOf(const DecodedExpression* d, const KvVarType& locals, bool topIsLocals, NumberForm& out);

// The value of a NumberForm over the table it was made from; false after a run error.
inline bool RunNumberForm(const NumberForm& f, const KvVarType& locals, double& number) {
  const KvVarEntry* v = locals.entries.data();
  const auto read = [&](int k, double& x) {
    x = OperandValue(k == 0 ? f.left : f.right, v);
    return StepRead::kNumber;
  };
  return JoinOperands(f.operands, f.sign, f.code, f.takesSign, read, number) == kTypeNumber;
}
// The text constant that `d` (a blob at `blob`) joins to variable `variable`: `variable +
// 'constant'`, read from the top table when `readsTop`, or when `alone` the constant by
// itself. False for any other expression.
bool TextAppendOf(const DecodedExpression* d, const uint8_t* blob, bool alone, int32_t variable, bool& readsTop,
                  std::string& constant);
// As EvaluateCodeBlob for a blob decoded before; the caller keeps `code` busy.
int32_t EvaluateDecodedBlob(const TProg& p, const DecodedExpression* d, int32_t at, int32_t size, std::string& text,
                            double& number);

// As EvaluateExpressionBlob (1 number, 2 text, 0 after a run error), for the blob of
// `size` bytes at `at` in the program's code (the caller has checked that it lies within
// the code). Its decoding is kept while the code keeps its stamp; a blob
// changed since (or another program's, loaded where a freed one was) is decoded anew.
int32_t EvaluateCodeBlob(const TProg& p, int32_t at, int32_t size, std::string& text, double& number);
// Forgets the decodings no evaluation reads any more (tests; nothing else needs it).
void ClearRunExpressionCache();

}  // namespace kv
