#pragma once
// The expression compiler: one expression text of the program language (at most 255
// characters) becomes an expression blob and the type of its result. Operators of one
// priority form a chain, compiled into one line of the main stack; parenthesised groups
// and function arguments become sub-expression stacks. The final line, always the top of
// the main stack, gives the expression's value.
//
// Priorities, highest first: "^"; "*" "/" "DIV" "MOD"; "+" "-"; the comparisons; "AND"
// "OR". Each chain runs left to right. A leading "-" negates the first operand of its
// expression, group or argument after any "^" that follows it (-A^2 is -(A^2)).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

struct RunElType;
struct RunElLine;

// Compiles `text`; on success `blob` holds the expression blob (int32 total length, then
// the state) and `resultType` 1 (number) or 2 (text). On a compile error (Errors.h:
// CompileError) the blob stays empty and false comes back. Nothing is compiled while a
// compile error is pending.
bool CompileExpression(std::string_view text, std::string& blob, int32_t& resultType);

// The pass compiler: compiles `text` into lines of the live main stack, the final line on
// top. CompileExpression brackets it with the expression state's save and restore.
void CompileChainText(std::string& text);

// One element from an operator code and an operand text: a number or text constant, a
// variable, or a chain, group or call marker (a call's argument elements go to `args`).
// `checkType` is the type the element counts with (a variable's own). Null when the
// operand is none of these or a marker is malformed (the compile error then is set).
std::unique_ptr<RunElType> BuildElement(uint8_t code, std::string_view operand, std::unique_ptr<RunElLine>& args,
                                        int32_t& checkType);
// Type check and push; false (element freed, compile error set) on a mismatch or a full line.
bool AddElement(std::unique_ptr<RunElType> el, int32_t checkType, RunElLine& line, std::unique_ptr<RunElLine> args);
// The result type of `left op right`, 0 when the operator does not take those types.
int32_t ChainResultType(int32_t left, int32_t right, uint8_t op);

}  // namespace kv
