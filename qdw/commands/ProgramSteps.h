#pragma once
// A program text as one flat list of its lines, run in one loop. A line that has run once
// on the general road and turned out to be a number assignment, a GOTO to a numbered line
// or a one-line IF with such a GOTO after THEN becomes a step of its own, run here without
// the dispatcher while what it was made under holds; any other line, and a step whose
// ground moved, runs the general road, so the outcome is the same either way.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/foundation/core/SmallTextBufObj.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/MachineHooks.h"

namespace qdw {

struct NumberCode;
struct VarEntry;
struct VarObj;

// Shows the running line's label: its own, or "#" and its number, kept in `numberLabel`
// and made again only when the line is reached under another number than `numberFor`.
// The number is taken by reference so that a labelled line never reads it.
[[gnu::always_inline]] inline void ShowLineLabel(const std::string* own, std::string& numberLabel, int32_t& numberFor,
                                                 const int32_t& lineNumber) {
  if (own) {
    RunningLineLabel = own;
    return;
  }
  if (numberFor != lineNumber) {
    numberLabel = "#" + std::to_string(lineNumber);
    numberFor = lineNumber;
  }
  RunningLineLabel = &numberLabel;
}

// Counts the line at the text's reading place and tells the window how far into the
// text it stands.
[[gnu::always_inline]] inline void CountProgramLine(ProgramObj& program, const SmallTextBufObj& text,
                                                    const MachineHooks& hooks) {
  ++program.lineCounter;
  if (hooks.SetProgramProgress && !ProgressOff && ProgramNesting == 1 && text.length > 0)
    hooks.SetProgramProgress(static_cast<int>(std::nearbyint(text.position * 100.0 / text.length)));
}

struct ProgramStep {
  uint16_t next = 0;  // where reading goes on
  uint8_t atEnd = 1;  // the line is the text's last
  bool runs = false;  // neither empty nor a comment

  enum class Form : uint8_t { kLine, kNumber, kGoTo, kIfGoTo };
  Form form = Form::kLine;

  const std::string* line = nullptr;  // trimmed, without its label
  const std::string* label = nullptr;  // null: "#" and the line's number
  LinePlanPtr* plan = nullptr;  // kept with the line
  std::string numberLabel;
  int32_t numberFor = -1;

  // What the step was made under: the word tables, the missing files and the variable
  // names.
  uint32_t words = 0;
  uint64_t missing = 0, names = 0;
  const VarObj* variables = nullptr;

  // kNumber: the assignment's variable and value; kIfGoTo: the condition.
  const NumberCode* code = nullptr;
  VarEntry* entry = nullptr;
  int variable = 0;
  // kGoTo, kIfGoTo: where the jump leads.
  int32_t target = 0, targetBefore = 0;
  uint16_t targetPosition = 0;
};

struct ProgramSteps {
  std::vector<ProgramStep> steps;
  std::vector<int32_t> at;  // the step starting at each place of the text, or -1
};

// Runs `program`'s lines from its text's reading place, which must be a step's start,
// until the run ends, stops or fails, or a line leaves the reading place where no step
// starts (then the caller goes on line by line).
void RunProgramSteps(ProgramObj& program, ProgramSteps& steps);

}  // namespace qdw
