// The commands that steer a program run: IF with ELSE and ENDIF, labels, subroutines,
// running programs and command lines, and stopping.
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/commands/CommandBodies.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"

namespace qdw {
namespace {

constexpr int kIfWord = 23, kThenWord = 24, kElseWord = 25, kEndIfWord = 78;

std::string Upper(int word) { return UpcaseCyrText(CommandWord(word)); }

// " WORD " upper-cased, made again only when the word table's entry changes: every IF
// line looks for THEN and ELSE.
const std::string& SpacedUpper(int word) {
  struct Kept {
    std::string raw, spaced;
  };
  static Kept kept[kCommandWordCount + 1];
  static std::string raw;
  raw.clear();
  GetTableWord(1, word, raw);
  Kept& k = kept[word];
  if (raw.empty() || raw != k.raw || k.spaced.empty()) {
    k.raw = raw;
    k.spaced = " " + Upper(word) + " ";
  }
  return k.spaced;
}

// Position of " WORD " in the upper-cased text from its second character on.
size_t FindKeyword(const std::string& upper, int word) {
  return upper.size() < 2 ? std::string::npos : upper.find(SpacedUpper(word), 1);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

int32_t NearestInt(double x) {
  const double r = RoundHalfEven(x);
  return r >= -2147483648.0 && r <= 2147483647.0 ? static_cast<int32_t>(r) : 0;
}

// Skips the lines of a branch that is not taken. Stops after an ELSE of this block
// (when `stopAtElse`), or just before its ENDIF, so that the ENDIF closes the block.
void SkipBranch(bool stopAtElse) {
  ProgramObj* p = RunningProgram;
  if (!p || !p->text) {
    SetRunErrorNumber(214);
    return;
  }
  SmallTextBufObj& text = *p->text;
  const std::string ifWord = Upper(kIfWord), elseWord = Upper(kElseWord), endWord = Upper(kEndIfWord);
  int depth = 0;
  std::string line, label, written, word, rest;
  while (!text.atEnd) {
    const uint16_t start = text.position;
    SmallTextBufReadLine(text, line);
    line = TrimBlanks(line);
    SplitLineLabel(line, label);
    SplitCommandWord(line, written, rest);
    word = UpcaseCyrText(written);
    // The block words are whole words: ELSEE is no ELSE.
    if (word == ifWord && FindKeyword(UpcaseCyrText(line), kThenWord) == std::string::npos) {
      ++depth;
    } else if (word == elseWord && depth == 0 && stopAtElse) {
      ++p->lineCounter;
      return;
    } else if (word == endWord) {
      if (depth == 0) {
        text.position = start;
        text.atEnd = 0;
        return;
      }
      --depth;
    } else if (!line.empty() && line[0] != ':' && line[0] != '#') {
      // A word that is nothing the language knows is named though its line is passed
      // over: a misspelt ELSE would otherwise drop the branch it opens unsaid. A program
      // named with its extension or folder may be made before the branch is taken.
      const std::string unknown = MissingProgramFile(line);
      if (!unknown.empty() && unknown.find_first_of("./\\") == std::string::npos) {
        ++p->lineCounter;
        SetRunErrorWithText(58, written);
        return;
      }
    }
    ++p->lineCounter;
  }
  SetRunErrorNumber(214);
}

// Where a line of a program text starts, and how many lines are above it.
struct LinePlace {
  uint16_t position;
  int32_t before;
};

// Reads the text from its top, handing `visit` each line (trimmed) and its place, until
// `visit` returns true; the reading place is left as it was.
template <class Visit>
bool ScanLines(SmallTextBufObj& text, Visit visit) {
  const uint16_t oldPosition = text.position;
  const uint8_t oldEnd = text.atEnd;
  SmallTextBufRewind(text);
  std::string line;
  bool stopped = false;
  for (int32_t before = 0; !stopped && !text.atEnd; ++before) {
    const uint16_t start = text.position;
    SmallTextBufReadLine(text, line);
    stopped = visit(TrimBlanks(line), LinePlace{start, before});
  }
  text.position = oldPosition;
  text.atEnd = oldEnd;
  return stopped;
}

void JumpTo(ProgramObj& p, LinePlace place) {
  p.text->position = place.position;
  p.text->atEnd = 0;
  p.lineCounter = place.before;
}

// Moves the running program to the first line that `matches`; false when none does.
template <class Match>
bool GoToLine(Match matches) {
  ProgramObj* p = RunningProgram;
  if (!p || !p->text) return false;
  LinePlace found{};
  const bool any = ScanLines(*p->text, [&](const std::string& line, LinePlace place) {
    found = place;
    return matches(line);
  });
  if (any) JumpTo(*p, found);
  return any;
}

// The number a line starts with, as GOTO reads it.
bool LineNumberLabel(const std::string& line, int32_t& n) { return ReadIntegerText(line.substr(0, line.find(' ')), n); }

// Where each numbered line of a program text starts, so that a jump in a loop need not
// read the text from its top. Kept under the text's stamp, which changes with its bytes.
struct LabelIndex {
  std::unordered_map<int32_t, LinePlace> first;
};
std::unordered_map<uint64_t, LabelIndex> LabelIndexes;
constexpr size_t kLabelIndexLimit = 100;

const LabelIndex& LabelsOf(SmallTextBufObj& text) {
  if (auto it = LabelIndexes.find(text.stamp); it != LabelIndexes.end()) return it->second;
  if (LabelIndexes.size() >= kLabelIndexLimit) LabelIndexes.clear();
  LabelIndex& index = LabelIndexes[text.stamp];
  ScanLines(text, [&](const std::string& line, LinePlace place) {
    int32_t n = 0;
    if (LineNumberLabel(line, n)) index.first.try_emplace(n, place);
    return false;
  });
  return index;
}

bool GoToNumber(double target) {
  ProgramObj* p = RunningProgram;
  if (!p || !p->text) return false;
  if (!(target >= -2147483648.0 && target <= 2147483647.0) || target != std::trunc(target)) return false;
  const LabelIndex& index = LabelsOf(*p->text);
  const auto it = index.first.find(static_cast<int32_t>(target));
  if (it == index.first.end()) return false;
  JumpTo(*p, it->second);
  return true;
}

// A label written as a plain line number, the common GOTO in a loop, is read as it
// stands: evaluating it would give the same number.
bool PlainLineNumber(std::string_view label, double& n) {
  if (label.empty() || label.size() > 9 || IsRunErrorSet() || StopRequest != 0) return false;
  int32_t v = 0;
  for (const char c : label) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  n = v;
  return true;
}

bool GoToLabel(const std::string& args) {
  std::string_view label = std::string_view(args).substr(0, kMaxText);
  while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  bool found = false;
  if (!label.empty() && label[0] == '#') {
    const std::string prefix(label);
    found = GoToLine([&](const std::string& line) { return StartsWith(line, prefix); });
  } else {
    double target = 0;
    if (!PlainLineNumber(label, target)) {
      target = EvalExprNumber(label);
      MoveErrorsToRunError("");
      if (IsRunErrorSet()) return false;
    }
    found = GoToNumber(target);
  }
  // A stop asked for meanwhile left the label unread: no label is missing.
  if (!found && StopRequest == 0) SetRunErrorWithText(74, label);
  return found;
}

// Whether the block IF whose line was just read is closed by an ENDIF further on: the IF
// and ENDIF lines below it, read as the dispatcher reads them, must pair up. Asked once
// for each IF line of a text and kept under the text's stamp.
struct EndIfIndex {
  std::string ifWord, endWord;
  std::unordered_map<uint16_t, bool> closed;  // by the position after the IF line
};
std::unordered_map<uint64_t, EndIfIndex> EndIfIndexes;

bool BlockIfHasEndIf(SmallTextBufObj& text) {
  const std::string ifWord = Upper(kIfWord), endWord = Upper(kEndIfWord);
  if (EndIfIndexes.size() >= kLabelIndexLimit && !EndIfIndexes.count(text.stamp)) EndIfIndexes.clear();
  EndIfIndex& index = EndIfIndexes[text.stamp];
  if (index.ifWord != ifWord || index.endWord != endWord) index = EndIfIndex{ifWord, endWord, {}};
  const auto [known, added] = index.closed.try_emplace(text.position, false);
  if (!added) return known->second;
  const uint16_t oldPosition = text.position;
  const uint8_t oldEnd = text.atEnd;
  int depth = 0;
  bool closed = false;
  std::string line, label, word, rest;
  while (!closed && !text.atEnd) {
    SmallTextBufReadLine(text, line);
    line = TrimBlanks(line);
    SplitLineLabel(line, label);
    SplitCommandWord(line, word, rest);
    word = UpcaseCyrText(word);
    if (word == ifWord && FindKeyword(UpcaseCyrText(line), kThenWord) == std::string::npos)
      ++depth;
    else if (word == endWord && depth-- == 0)
      closed = true;
  }
  text.position = oldPosition;
  text.atEnd = oldEnd;
  known->second = closed;
  return closed;
}

struct CallEntry {
  unsigned char name[kCallNameLength + 1];
  int32_t line;
};

}  // namespace

bool FindNumberedLine(SmallTextBufObj& text, int32_t n, uint16_t& position, int32_t& before) {
  const LabelIndex& index = LabelsOf(text);
  const auto it = index.first.find(n);
  if (it == index.first.end()) return false;
  position = it->second.position;
  before = it->second.before;
  return true;
}

IfForm SplitIfLine(const std::string& args, IfLine& parts) {
  const std::string upper = UpcaseCyrText(args);
  const size_t at = FindKeyword(upper, kThenWord);
  if (at == std::string::npos) {
    parts = {args, {}, {}};
    return IfForm::kBlock;
  }
  parts.condition = TrimBlanks(std::string_view(args).substr(0, at));
  parts.thenPart = TrimBlanks(std::string_view(args).substr(at + SpacedUpper(kThenWord).size()));
  parts.elsePart.clear();
  if (parts.condition.empty() || parts.thenPart.empty()) return IfForm::kMalformed;
  const size_t elseAt = FindKeyword(UpcaseCyrText(parts.thenPart), kElseWord);
  if (elseAt != std::string::npos) {
    parts.elsePart = TrimBlanks(std::string_view(parts.thenPart).substr(elseAt + SpacedUpper(kElseWord).size()));
    parts.thenPart = TrimBlanks(std::string_view(parts.thenPart).substr(0, elseAt));
  }
  return IfForm::kOneLine;
}

void CommandIf(const std::string& args) {
  IfLine parts;
  const IfForm form = SplitIfLine(args, parts);
  if (form == IfForm::kMalformed) {
    SetRunErrorWithText(66, " " + CommandWord(kThenWord) + " ");
    return;
  }
  const bool oneLine = form == IfForm::kOneLine;
  const std::string& condition = parts.condition;
  const std::string& thenPart = parts.thenPart;
  const std::string& elsePart = parts.elsePart;
  const double value = EvalExprNumber(condition);
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return;
  const bool truth = value != 0;
  if (oneLine) {
    if (truth)
      ExecuteCommandLine(thenPart);
    else if (!elsePart.empty())
      ExecuteCommandLine(elsePart);
    return;
  }
  ProgramObj* p = RunningProgram;
  if (!p || !BlockStack) {
    // A block needs the lines of a program.
    SetRunErrorWithText(66, CommandWord(kIfWord) + " " + args);
    return;
  }
  ++p->blockDepth;
  p->blockState = truth ? 1 : 0;
  if (HardStackIsFull(*BlockStack)) {
    SetRunError(LanguageSays("If/Then overflow", "твърде много вложени условия"));
    return;
  }
  // Without its ENDIF the block would end with the program, or with the QUIT in it,
  // and nothing would say so.
  if (truth && p->text && !BlockIfHasEndIf(*p->text)) {
    SetRunErrorNumber(212);
    return;
  }
  const uint8_t flag = p->blockState;
  HardStackPush(*BlockStack, &flag);
  if (!truth) SkipBranch(true);
}

void CommandElse(const std::string&) {
  ProgramObj* p = RunningProgram;
  if (!p || !BlockStack || HardStackIsEmpty(*BlockStack)) {
    SetRunErrorNumber(215);
    return;
  }
  if (!p->blockState) return;
  uint8_t flag = 0;
  HardStackPop(*BlockStack, &flag);
  flag = 0;
  HardStackPush(*BlockStack, &flag);
  p->blockState = 0;
  SkipBranch(false);
}

void CommandEndIf(const std::string&) {
  ProgramObj* p = RunningProgram;
  if (!p || !BlockStack || HardStackIsEmpty(*BlockStack)) {
    SetRunErrorNumber(213);
    return;
  }
  --p->blockDepth;
  uint8_t flag = 0;
  HardStackPop(*BlockStack, &flag);
  if (!HardStackIsEmpty(*BlockStack)) {
    HardStackGet(*BlockStack, BlockStack->count - 1, &flag);
    p->blockState = flag;
  } else {
    p->blockState = 1;
  }
}

void CommandGoTo(const std::string& args) { GoToLabel(args); }

void CommandCall(const std::string& args) {
  if (!CallStack) StartPrograms();
  if (HardStackIsFull(*CallStack)) {
    SetRunErrorWithText(90, args);
    return;
  }
  CallEntry e{};
  const std::string name = RunningProgram ? RunningProgram->name.substr(0, kCallNameLength) : std::string();
  e.name[0] = static_cast<unsigned char>(name.size());
  std::memcpy(e.name + 1, name.data(), name.size());
  e.line = RunningProgram ? RunningProgram->lineCounter : 0;
  HardStackPush(*CallStack, &e);
  ReportWindowProgressMain(0);
  if (!GoToLabel(args)) HardStackPop(*CallStack, &e);
}

void CommandReturn(const std::string& args) {
  if (!CallStack || HardStackIsEmpty(*CallStack)) {
    SetRunErrorWithText(89, args);
    return;
  }
  CallEntry e{};
  HardStackPop(*CallStack, &e);
  const std::string name(reinterpret_cast<const char*>(e.name + 1), e.name[0]);
  ProgramObj* p = RunningProgram;
  if (!p || !p->text || name != p->name.substr(0, kCallNameLength)) {
    SetRunErrorWithText(88, name);
    return;
  }
  ReportWindowProgressMain(0);
  // Back to the line after the call: the text is read again up to it.
  SmallTextBufObj& text = *p->text;
  SmallTextBufRewind(text);
  std::string line;
  for (int32_t i = 0; i < e.line; ++i) {
    if (text.atEnd) {
      SetRunErrorWithText(74, std::to_string(e.line));
      return;
    }
    SmallTextBufReadLine(text, line);
  }
  p->lineCounter = e.line;
}

void CommandRun(const std::string& args) {
  std::string text = TrimBlanks(args);
  if (!text.empty() && text[0] == '@') {
    text = TrimBlanks(EvalExprText(text.substr(1)));
    if (IsRunErrorSet()) return;
  }
  std::string before, inside, after;
  SplitAtParentheses(text, before, inside, after);
  if (IsRunErrorSet()) return;
  std::string name;
  if (text.find('(') == std::string::npos) {
    name = text;
    inside.clear();
  } else {
    name = TrimBlanks(before);
    if (!TrimBlanks(after).empty()) name = ResolveFileArgument(after, 1);
  }
  if (name == ":") return;
  if (name.empty()) {
    SetRunErrorNumber(76);
    return;
  }
  if (FindProgramFile(name)) return ExecuteProgramFile(name, inside);
  // A name with an extension or a folder that is no command either is a program missing,
  // not an unknown word.
  const std::string missing = MissingProgramFile(text);
  if (!missing.empty() && missing.find_first_of("./\\") != std::string::npos) return SetRunErrorWithText(1, missing);
  ExecuteCommandLine(text);
}

void CommandStop(const std::string& args) {
  const double x = EvalExprNumber(args);
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return;
  StopRequest = NearestInt(x);
}

void CommandQuit(const std::string&) {
  if (Hooks().QuitHook) {
    Hooks().QuitHook("");
    ProgramRunning = 0;
    StopRequest = 1;
  } else {
    StopRequest = 2;
  }
}

void CommandEndProgram(const std::string& args) {
  // Only "END -" ends a program: any other word is named, never taken for it.
  if (TrimBlanks(args).empty()) return SetRunErrorWithText(66, "-");
  if (TrimBlanks(args) != "-") return SetRunErrorWithText(41, TrimBlanks(args));
  if (ProgramNesting >= 2) {
    SetRunErrorWithText(91, std::to_string(ProgramNesting));
    return;
  }
  if (RunningProgram && RunningProgram->text) {
    RunningProgram->text->atEnd = 1;
    RunningProgram->endedByCommand = 1;
  }
}

}  // namespace qdw
