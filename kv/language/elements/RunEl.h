#pragma once
// Compiled run elements: the operands of a compiled expression, chained into lines of
// equal priority, the stacks of lines, the expression state with its save stack, the
// compile error, and the byte form (expression blob) stored in compiled programs.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct KvVarType;

// Operator codes. Word and two-character operators are single bytes; one-character
// operators keep their character. No operator has code 3.
constexpr uint8_t kOpNone = 0;
constexpr uint8_t kOpAnd = 1;
constexpr uint8_t kOpOr = 2;
constexpr uint8_t kOpDiv = 4;
constexpr uint8_t kOpMod = 5;
constexpr uint8_t kOpNotEqual = 6;
constexpr uint8_t kOpGreaterEqual = 7;
constexpr uint8_t kOpLessEqual = 8;
constexpr uint8_t kOpTextPlus = 13;   // the text evaluator's "+"
constexpr uint8_t kOpTextMinus = 14;  // the text evaluator's "-"
constexpr uint8_t kOpLess = '<';
constexpr uint8_t kOpEqual = '=';
constexpr uint8_t kOpGreater = '>';
constexpr uint8_t kOpPlus = '+';
constexpr uint8_t kOpMinus = '-';
constexpr uint8_t kOpTimes = '*';
constexpr uint8_t kOpDivide = '/';
constexpr uint8_t kOpPower = '^';
constexpr uint8_t kOpArgument = ',';  // joins a function's arguments to its "F" element

// Element kinds (the character code).
constexpr uint8_t kElImmediate = 'I';
constexpr uint8_t kElGlobal = 'G';    // variable of the top table
constexpr uint8_t kElLocal = 'L';     // variable of the local table
constexpr uint8_t kElChain = 'S';     // result of an earlier line of the same stack
constexpr uint8_t kElSubStack = 'B';  // result of sub-expression stack n
constexpr uint8_t kElFunction = 'F';  // call of function n of the current list

constexpr uint16_t kTypeNumber = 1;
constexpr uint16_t kTypeText = 2;

constexpr int32_t kRunElLineCapacity = 100;
constexpr int32_t kRunElStackCapacity = 100;
constexpr int32_t kSubExpressionSlots = 99;
constexpr int32_t kExpressionSaveCapacity = 300;
constexpr int32_t kExpressionBufferSize = 65000;

// Error-message numbers used here.
constexpr int32_t kErrTooManyOperands = 12;
constexpr int32_t kErrDamagedExpression = 27;

// One operand and the operator that joins it to the value on its left.
struct RunElType {
  uint8_t op = 0;
  uint16_t type = 0;  // 1 number, 2 text
  uint16_t size = 0;  // 8 number constant, 4 variable reference, 0 otherwise; 8/256 at run time
  uint8_t kind = 0;
  // The value of an "I" element, and what a callee returns through a reference element.
  double number = 0.0;
  std::string text;  // at most 255 bytes
  // The reference of kinds "G", "L" (variable), "S" (line), "B" (sub-stack) and "F"
  // (function). It is the 8-byte value in the blob; kept apart from the value so that a
  // reference element can carry a returned value and still name its variable.
  int32_t index = 0;
};

// One chain of up to 100 operands, evaluated left to right; it owns its elements.
struct RunElLine {
  std::vector<std::unique_ptr<RunElType>> items;  // items[0] is element 1
  int32_t type = 0;                               // 1 number, 2 text, 0 while empty

  int32_t count() const { return static_cast<int32_t>(items.size()); }
};

// A stack of lines, bottom (first pushed) first; it owns its lines.
struct RunElStack {
  int32_t capacity = 0;
  std::vector<std::unique_ptr<RunElLine>> lines;

  int32_t count() const { return static_cast<int32_t>(lines.size()); }
};

// The state of one compile or evaluation: the main stack and the sub-expression table.
struct ExpressionState {
  std::unique_ptr<RunElStack> main;
  std::array<std::unique_ptr<RunElStack>, kSubExpressionSlots> subs;  // subs[0] is slot 1
  int32_t subCount = 0;
};

// The live state of the program's one thread of control.
extern ExpressionState Expression;

// The tables the "G" and "L" elements address: the variables of the program compiled or
// run (Globals when none is active) and those of the current sub-program (none outside
// one). Compiles and runs set and restore them.
extern KvVarType* TopVarTable;
extern KvVarType* LocalVarTable;
extern KvVarType Globals;
// TopVarTable, or Globals when it is unset.
inline KvVarType& CurrentTopTable() { return TopVarTable ? *TopVarTable : Globals; }

// Elements.
void ClearRunEl(RunElType& el);
void CopyRunEl(const RunElType& source, RunElType& target);
// Sets the text value, cut to 255 bytes.
void SetRunElText(RunElType& el, std::string_view text);
std::unique_ptr<RunElType> MakeNumberEl(double value, uint8_t op = kOpNone);
std::unique_ptr<RunElType> MakeTextEl(std::string_view value, uint8_t op = kOpNone);
// A reference element ("G", "L", "S", "B", "F"), type 1.
std::unique_ptr<RunElType> MakeRefEl(uint8_t kind, int32_t index, uint8_t op = kOpNone);

// Lines.
void ClearRunElLine(RunElLine& line);
// Element i (1-based), nullptr outside 1..count.
RunElType* RunElAt(const RunElLine& line, int32_t i);
// Appends `el`. A line that already holds 100 sets compile error 12 and gives false;
// the element then stays with the caller.
bool PushRunEl(RunElLine& line, std::unique_ptr<RunElType>& el);
// Frees element i (1..count, else nothing) and moves the later ones down.
void DeleteRunEl(RunElLine& line, int32_t i);
// Frees the elements from the last to the first; count 0.
void FreeRunEls(RunElLine& line);
// For every "G" or "L" element naming a variable of its table (top for "G", local for
// "L"), writes the element's value into that variable as the variable's kind asks; then
// frees the elements and the line.
void StoreBackAndFree(std::unique_ptr<RunElLine>& line, KvVarType* topTable, KvVarType* localTable);

// Stacks of lines. A full stack (push) or an empty one (pop) posts an internal error;
// a refused line stays with the caller.
std::unique_ptr<RunElStack> NewRunElStack(int32_t capacity = kRunElStackCapacity);
bool PushRunElLine(RunElStack& stack, std::unique_ptr<RunElLine>& line);
std::unique_ptr<RunElLine> PopRunElLine(RunElStack& stack);
// Line i counted from the bottom (0-based), nullptr outside.
RunElLine* RunElStackLine(const RunElStack& stack, int32_t i);

// Operators.
uint8_t OperatorCode(std::string_view word);
// 1 AND OR; 2 the comparisons; 3 "+" "-"; 4 "*" "/" DIV MOD; 5 "^"; 0 no operator.
inline int32_t OperatorPriority(uint8_t code) {
  switch (code) {
    case kOpAnd: case kOpOr:
      return 1;
    case kOpNotEqual: case kOpGreaterEqual: case kOpLessEqual:
    case kOpLess: case kOpEqual: case kOpGreater:
      return 2;
    case kOpPlus: case kOpMinus:
      return 3;
    case kOpDiv: case kOpMod: case kOpTimes: case kOpDivide:
      return 4;
    case kOpPower:
      return 5;
    default:
      return 0;
  }
}

// Compile error (CompileError of Errors.h), kept apart from the current run error.
void SetCompileError(int32_t n);
void SetCompileErrorText(int32_t n, std::string_view detail);
void ClearCompileError();

// Expression state. A compile or run brackets its work with save-and-reset before and
// free-and-restore after; a full save stack (300) posts an internal error.
void SaveExpressionState();
void ResetExpressionState();
void FreeExpressionState();
void RestoreExpressionState();
void FreeExpressionState(ExpressionState& state);
int32_t SavedExpressionCount();

// Blob forms, through the bounded buffer writes: nothing moves once `overflow` is set;
// a write or read past `capacity` sets it. Reads never trust a count from the buffer:
// a count outside its range also sets `overflow` (a damaged blob, run error 27).
void WriteRunEl(const RunElType& el, uint8_t* buffer, int32_t& position, int32_t capacity, int& overflow);
void ReadRunEl(RunElType& el, const uint8_t* buffer, int32_t& position, int32_t capacity, int& overflow);
void WriteRunElLine(const RunElLine& line, uint8_t* buffer, int32_t& position, int32_t capacity, int& overflow);
std::unique_ptr<RunElLine> ReadRunElLine(const uint8_t* buffer, int32_t& position, int32_t capacity,
                                         int& overflow);
void WriteRunElStack(const RunElStack& stack, uint8_t* buffer, int32_t& position, int32_t capacity,
                     int& overflow);
std::unique_ptr<RunElStack> ReadRunElStack(const uint8_t* buffer, int32_t& position, int32_t capacity,
                                           int& overflow);
// The whole state, led by its int32 total length. A read stops at that length and leaves
// the position after the blob.
void WriteExpression(const ExpressionState& state, uint8_t* buffer, int32_t& position, int32_t capacity,
                     int& overflow);
void ReadExpression(ExpressionState& state, const uint8_t* buffer, int32_t& position, int32_t capacity,
                    int& overflow);

// The state as a blob built in the 65,000-byte work buffer; empty with `overflow` set
// when it does not fit.
std::string ExpressionToBlob(const ExpressionState& state, bool& overflow);
// Replaces `state` with the blob's; false (and `state` emptied) for a damaged blob.
bool BlobToExpression(std::string_view blob, ExpressionState& state);

}  // namespace kv
