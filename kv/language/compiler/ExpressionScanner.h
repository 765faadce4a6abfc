#pragma once
// The expression compiler's scanner. It works on the expression text itself, moving a
// 1-based position between two bounds, and reduces every parenthesised group and
// function call to a short marker token, compiling each argument as a sub-expression.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// Marker characters written into the text, each followed by a decimal number.
constexpr char kChainMarker = 14;  // result of main-stack line n (0-based)
constexpr char kGroupMarker = 15;  // result of sub-expression n (1..99)
constexpr char kCallMarker = 16;   // call of function n; its group markers follow

constexpr int kScanLeft = -1;
constexpr int kScanRight = 1;

// Compile-error numbers raised while scanning and compiling expressions.
constexpr int32_t kErrOpenQuote = 8;
constexpr int32_t kErrBadChainReference = 11;
constexpr int32_t kErrBadReferenceNumber = 13;
constexpr int32_t kErrBadOperator = 14;
constexpr int32_t kErrNoValueType = 15;
constexpr int32_t kErrTypesDoNotFit = 20;
constexpr int32_t kErrNoSubExpression = 22;
constexpr int32_t kErrParentheses = 23;
constexpr int32_t kErrCannotCompile = 25;
constexpr int32_t kErrSignature = 28;
constexpr int32_t kErrUnknownOperand = 32;
constexpr int32_t kErrUnknownName = 38;

struct ScannerState {
  int32_t position = 0;
  int32_t lower = 1;
  int32_t upper = 0;
};

// Module-wide, saved and restored around each nested compile.
extern ScannerState Scanner;

bool IsNameChar(uint8_t c);
bool IsNameStart(uint8_t c);
bool IsOperatorChar(uint8_t c);
bool IsOperatorWordLetter(uint8_t c);

void SkipBlanks(std::string_view text, int direction);
// Digits with at most one "."; `first` and `last` in text order. True when one was taken.
bool ScanNumber(std::string_view text, int direction, int32_t& first, int32_t& last);
// Characters of the set; a "'" in the set switches a quoted stretch, inside which every
// character is taken.
bool ScanCharSet(std::string_view text, int direction, bool (*inSet)(uint8_t), int32_t& first, int32_t& last);
std::string TakeText(std::string_view text, int32_t first, int32_t last);
// A name (accepted only when it starts with a name-start character) or else a number.
bool ScanOperand(std::string_view text, int direction, std::string& operand);
// A run of operator characters, else of operator-word letters; true only for an operator.
bool ScanOperator(std::string_view text, int direction, uint8_t& code);
// One operator and then the operand right of it.
bool ScanPairRight(std::string_view text, uint8_t& code, std::string& operand);

// 0 balanced, 1 a ")" without "(" or a "(" never closed, 2 a quote left open.
int CheckBrackets(std::string_view text);

// Reduces the group whose ")" is at 1-based `close`: every argument is compiled into a
// new sub-expression and the group, with the function name in front of it, becomes
// marker tokens. False when a compile error is set.
bool ReduceGroup(std::string& text, int32_t close);
// Reduces every group of the text, the rightmost first.
bool ReduceAllGroups(std::string& text);

// The pass compiler that compiles one argument; CompileExpression installs it, since the
// scanner sits below the compiler.
using CompileChainTextProc = void (*)(std::string& text);
extern CompileChainTextProc CompileChainTextHook;

}  // namespace kv
