#pragma once
// Programs: text files of command lines run one by one through the dispatcher, each run
// with its own arguments, line counter and conditional blocks, calling programs up to 31
// deep. Texts of recently run programs stay in an 80-entry cache, so a program called in
// a loop is read from disk once.
#include <cstdint>
#include <string>
#include <string_view>

#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/core/SmallTextBufObj.h"
#include "qdw/foundation/language/ExprValue.h"

namespace qdw {

constexpr int kProgramCacheCapacity = 80;
constexpr int kMaxProgramDepth = 30;
constexpr int kBlockStackCapacity = 30;
constexpr int kCallNameLength = 150;

struct ProgramObj {
  SmallTextBufObj* text = nullptr;  // owned by the cache
  std::string name;
  int32_t lineCounter = 0;
  int32_t spare = 0;
  ExprValueList arguments;
  int32_t blockDepth = 0;
  uint8_t blockState = 1;  // 1 while lines are executed
  std::string argumentText;
  uint8_t clearCacheFlag = 0;
  uint8_t opened = 0;
  uint8_t endedByCommand = 0;  // END - ended it, maybe inside a block IF
};

// Cache entries: a 256-byte key (upper-cased name + " ", length byte first) and the text.
struct ProgramCashObj {
  HardStack* entries = nullptr;
};

// Hidden, like all of QdW, so that the program loops reach these without the GOT.
// The running program (null outside programs), read by the flow commands and the
// program-argument function.
[[gnu::visibility("hidden")]] extern ProgramObj* RunningProgram;
// The IF stack of the running program (one-byte branch flags).
[[gnu::visibility("hidden")]] extern HardStack* BlockStack;
// Call stack of the subroutine commands: a 151-byte name and a 32-bit line counter.
extern HardStack* CallStack;
extern ProgramCashObj* ProgramCache;
extern int32_t ProgramCacheCount;
[[gnu::visibility("hidden")]] extern int32_t ProgramNesting;
[[gnu::visibility("hidden")]] extern uint8_t ProgressOff;

void StartPrograms();
void StopPrograms();

void ProgramCashInit(ProgramCashObj& cache);
void ProgramCashDone(ProgramCashObj& cache);
SmallTextBufObj* ProgramCashGet(ProgramCashObj& cache, std::string_view fileName);
void ProgramCashRemove(ProgramCashObj& cache, int i);
void ClearProgramCache();
// A command from outside begins: a cached program is read again at its next call when
// its file has changed since it was read (an editor of another program saved it).
void ProgramFilesMayHaveChanged();

// A leading positive number and a blank become the label.
void SplitLineLabel(std::string& line, std::string& label);

void ProgramOpen(ProgramObj& program, std::string_view name, std::string_view argumentText);
void RunProgramLines(ProgramObj& program);
void ProgramClose(ProgramObj& program);

// A program a running program names without a folder: in the current folder, else beside
// the running program. `name` becomes the file found; false (and `name` unchanged) when
// neither holds it.
bool FindProgramFile(std::string& name);
// The folder of the running program, as its name gives it ("" outside programs or for a
// name without a folder).
std::string RunningProgramFolder();

// Runs a program file from a command; the arguments are evaluated from the text.
void ExecuteProgramFile(std::string_view name, std::string_view argumentText);
// The same with arguments already evaluated (a program called as a function).
void ExecuteProgramFileWithArguments(std::string_view name, const ExprValueList& arguments);

}  // namespace qdw
