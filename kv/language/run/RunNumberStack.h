#pragma once
// Routines whose variables are all numbers, run with the calls among them on one stack of
// frames in one loop: a call costs a frame of slots, not a native call with the run's
// tables swapped and kept. A routine and the routines it may call are made into this form
// once per function level and code stamp; where any of them holds a statement the form
// does not take, the statement loop runs them as before.
#include <cstdint>
#include <vector>

namespace kv {

struct RunDecodedCode;
struct RunFrame;
struct TProg;

struct NumberStackOperand {
  double number = 0.0;
  int32_t slot = 0;
  bool constant = true;
};

struct NumberStackOp {
  uint8_t code = 0;
  uint8_t join = 0;     // the operator of kOperator
  int32_t slot = 0;     // the slot written
  int32_t next = -1;    // op indexes
  int32_t target = -1;
  int32_t callee = -1;  // a call's routine, a built-in's number or a CASE's table
  // A call's arguments and their number.
  int32_t argsFrom = 0;
  int32_t count = 0;
  int32_t top = 0;      // the module variable a load or store reaches
  int32_t errorAt = 0;  // the code position an error leaves the routine at (its line is before it)
  NumberStackOperand a;
  NumberStackOperand b;
};

// A CASE of number labels.
struct NumberStackCase {
  struct Label {
    bool label = false;  // false: ELSE
    double rounded = 0.0;
    int32_t branch = -1;  // op index
  };
  std::vector<Label> labels;
  int32_t end = -1;  // where no label matches
};

struct NumberStackRoutine {
  TProg* program = nullptr;
  const RunDecodedCode* decoded = nullptr;  // the decodings it was made from
  uint64_t stamp = 0;
  int32_t routine = 0;  // its number among the sub-programs, for the lines of its errors
  int32_t vars = 0;     // its variables, the parameters first; the result slot follows
  int32_t frameSize = 0;
  int32_t first = 0;
  std::vector<NumberStackOp> ops;
  std::vector<NumberStackOperand> args;  // the calls' arguments
  std::vector<NumberStackCase> cases;
  int32_t current = -1;  // while a run is on the stack: where its newest frame starts, -1 none
};

struct NumberStackCode {
  uint64_t level = 0;
  const void* levelTop = nullptr;
  const void* top = nullptr;
  bool usable = false;
  std::vector<NumberStackRoutine> routines;  // the first is the routine the code is kept with
};

// Runs the frame's routine (whose decodings are `code`) from its start on the stack of
// frames, with a run error marked as the statement loop marks it; false, with nothing
// done, when it or a routine it may call cannot run so.
bool RunOnNumberStack(RunFrame& frame, RunDecodedCode& code);

}  // namespace kv
