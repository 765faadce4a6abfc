#pragma once
// The statement compiler: a program source, statement by statement, into the code stream
// of the compiled program (CompilerProcess, TProg.h), with its expressions compiled into
// blobs. Keywords are the words of the Comp table; built-in run commands the words of the
// Base table. The first compile error stops the compile; CompileSourceLine then holds the
// source line where it happened.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct SmallTextBufObj;

constexpr int32_t kControlStackCapacity = 200;
constexpr int32_t kCaseTableCapacity = 10000;
constexpr int32_t kCommandSignatureCount = 35;
// The block operations of the Block word (BLOCK('SORT', order, r1, c1, r2, c2, k1, k2,
// k3)) run as the built-in command after the Base words'.
constexpr int32_t kBlockCommand = 36;
// A source over the text buffer's limit, and a statement (or source line) over 255 bytes.
constexpr int32_t kErrSourceTooLong = 36;
constexpr int32_t kErrStatementTooLong = 37;

// Compiles the whole buffer into CompilerProcess.program, whose name the driver has set;
// `sourceName` is the source file's name (the main program must carry its base name).
void MainCompile(SmallTextBufObj& source, std::string_view sourceName);

// The statement reader over the buffer MainCompile is compiling: false at the end of the
// text with nothing read. The text is trimmed; errors 8, 23, 37 and 132 are compile errors.
bool ReadStatement(std::string& text);
// Compiles one statement; its unconsumed rest is left in `text`.
void CompileStatement(std::string& text);

void CompileCommandCall(int32_t command, std::string text);
// Cuts the first argument off `text` (at a "," or before the ")" that closes the level);
// false and compile error 92 when there is nothing to cut.
bool CutArgument(std::string& text, std::string& argument);
// Cuts, compiles and emits one argument of the required type (1 number, 2 text).
bool CompileArgument(std::string& text, int32_t requiredType);
bool CompileAnyArgument(std::string& text, int32_t& type);

// The argument kinds of built-in command n ("N" number, "T" text); empty for 6 and
// outside 1..36.
std::string CommandSignature(int32_t command);

}  // namespace kv
