#pragma once
// The compile driver: one program source (KVP) into its compiled program file (PCC).
// Compiles nest (a library is compiled from inside a compile): each saves the program
// handle, variable tables, function list and library list it finds and puts them back.
// The first failing compile since the location was cleared records its file and line. A
// compile that fails on a source it has read removes the compiled file of that source.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct TProg;

constexpr int32_t kErrSourceUnreadable = 34;
constexpr int32_t kErrLibraryCycle = 262;


// Where the first compile error happened: the source file (empty: none recorded) and
// its line.
extern std::string FirstCompileErrorFile;
extern int32_t FirstCompileErrorLine;
// The length of the last source compiled and the size of the last file written.
extern int64_t LastSourceLength;
extern int64_t LastCompiledSize;

void CompileProgramFile(std::string_view sourceName);
// The same with the source-line table kept whatever the option says: the run-time's own
// compiles, whose programs must name the line of every run error.
void CompileProgramFileWithLines(std::string_view sourceName);
// Set-up and tear-down around the statement compiler; PrepareCompile gives false (with
// the compile error set) when nothing was prepared.
bool PrepareCompile(std::string_view sourceName);
void FinishCompile();
void ClearFirstCompileError();
// Makes the failed compile of `source` the current error, followed by the place of its
// first error as a run error names its own.
void ReportCompileFailure(std::string_view source);

// The compiler window's contents for a program: the headings of the program and its
// sub-programs, and the variables and labels of program `item` (0 the top program,
// k its sub-program k).
struct ProgramStructure {
  std::string caption;
  std::vector<std::string> procedures;
  std::vector<std::string> variables;
  std::vector<std::string> labels;
};
ProgramStructure DescribeProgramStructure(const TProg& program, int32_t item);

}  // namespace kv
