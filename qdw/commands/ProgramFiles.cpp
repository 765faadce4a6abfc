#include "qdw/commands/ProgramFiles.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/TabBlanks.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/ProgramSteps.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"

namespace qdw {

ProgramObj* RunningProgram = nullptr;
HardStack* BlockStack = nullptr;
HardStack* CallStack = nullptr;
ProgramCashObj* ProgramCache = nullptr;
int32_t ProgramCacheCount = 0;
int32_t ProgramNesting = 0;
uint8_t ProgressOff = 0;

namespace {

constexpr int kKeySize = 256;
constexpr int kEntrySize = kKeySize + static_cast<int>(sizeof(SmallTextBufObj*));

// Texts that running programs read. The cache may drop such an entry (a loop that runs
// more than 80 other programs, or a command that empties the cache); the text is then
// freed when its last reader ends rather than under it.
std::map<SmallTextBufObj*, int> TextReaders;
std::set<SmallTextBufObj*> DroppedTexts;

void FreeText(SmallTextBufObj* text) {
  if (!text) return;
  if (TextReaders.count(text)) {
    DroppedTexts.insert(text);
    return;
  }
  SmallTextBufFree(*text);
  delete text;
}

void TakeText(SmallTextBufObj* text) {
  if (text) ++TextReaders[text];
}

void ReleaseText(SmallTextBufObj* text) {
  auto it = TextReaders.find(text);
  if (it == TextReaders.end()) return;
  if (--it->second > 0) return;
  TextReaders.erase(it);
  if (DroppedTexts.erase(text)) FreeText(text);
}

// The file of each cached text as it was read, and the command from outside in which it
// was last looked at: once a command is enough, however often its programs call it.
struct ReadStamp {
  platform::FileStamp file;
  uint64_t looked = 0;
};
std::unordered_map<const SmallTextBufObj*, ReadStamp> ReadStamps;
uint64_t OutsideCommands = 1;

platform::FileStamp StampOf(std::string_view fileName) {
  platform::FileStamp stamp;
  platform::NativeFileStamp(platform::ResolvePath(fileName), stamp);
  return stamp;
}

SmallTextBufObj* EntryText(const HardStack& s, int i) {
  unsigned char item[kEntrySize];
  HardStackGet(s, i, item);
  SmallTextBufObj* text = nullptr;
  std::memcpy(&text, item + kKeySize, sizeof text);
  return text;
}

void PublishCount(const ProgramCashObj& cache) { ProgramCacheCount = cache.entries ? cache.entries->count : 0; }

void ReportProgramLine(const std::string& text) {
  if (Hooks().ShowProcessLine) Hooks().ShowProcessLine(text);
}

// Program lines read, trimmed and parted from their labels once for each text (under its
// stamp) and start: a loop passes the same lines again and again.
struct PreparedLine {
  uint16_t next = 0;
  uint8_t atEnd = 1;
  bool runs = false;
  bool kept = false;        // lives in PreparedTexts, so its plan may be kept
  std::string line, label;  // no label: the line's number stands for it
  std::string numberLabel;  // "#" and the line's number, for `numberFor`
  int32_t numberFor = -1;
  LinePlanPtr plan;
};
struct PreparedText {
  std::vector<PreparedLine*> slot;  // by start, null while not yet read
  // Each in place while lines are added, as lines run from it.
  std::vector<std::unique_ptr<PreparedLine>> lines;
  // All the lines in order, made when the text first runs.
  std::unique_ptr<ProgramSteps> steps;
};
std::unordered_map<uint64_t, PreparedText> PreparedTexts;
constexpr size_t kPreparedTextLimit = 32;
// Prepared texts dropped while programs run, freed when the outermost program ends: a
// running line may be one of them.
std::vector<std::unordered_map<uint64_t, PreparedText>> RetiredTexts;
int ProgramLinesDepth = 0;

// The text the last line came from: the next line mostly comes from it too.
PreparedText* LastPreparedText = nullptr;
uint64_t LastPreparedStamp = 0;

void DropPreparedTexts() {
  if (ProgramLinesDepth > 0) RetiredTexts.push_back(std::move(PreparedTexts));
  PreparedTexts.clear();
  LastPreparedText = nullptr;
}

PreparedLine ReadPreparedLine(SmallTextBufObj& text) {
  PreparedLine p;
  // Whole: a line too long for the command machine is refused there, never cut and run.
  SmallTextBufReadLine(text, p.line, SIZE_MAX);
  p.next = text.position;
  p.atEnd = text.atEnd;
  p.line = TrimBlanksLong(p.line);
  if (p.line.empty()) return p;
  SplitLineLabel(p.line, p.label);  // leaves the line trimmed
  p.runs = !p.line.empty() && p.line[0] != ':';
  return p;
}

PreparedText& PreparedTextOf(SmallTextBufObj& text) {
  if (!LastPreparedText || LastPreparedStamp != text.stamp) {
    if (PreparedTexts.size() >= kPreparedTextLimit && !PreparedTexts.count(text.stamp)) DropPreparedTexts();
    LastPreparedText = &PreparedTexts[text.stamp];
    LastPreparedStamp = text.stamp;
  }
  PreparedText& t = *LastPreparedText;
  if (t.slot.empty()) t.slot.assign(static_cast<size_t>(text.length) + 1, nullptr);
  return t;
}

[[gnu::noinline]] PreparedLine& PrepareNewLine(SmallTextBufObj& text) {
  PreparedText& t = PreparedTextOf(text);
  const uint16_t start = text.position;
  if (start >= t.slot.size()) {
    static PreparedLine outside;
    outside = ReadPreparedLine(text);
    return outside;
  }
  if (!t.slot[start]) {
    t.lines.push_back(std::make_unique<PreparedLine>(ReadPreparedLine(text)));
    t.slot[start] = t.lines.back().get();
    t.slot[start]->kept = true;
    return *t.slot[start];
  }
  PreparedLine& p = *t.slot[start];
  text.position = p.next;
  text.atEnd = p.atEnd;
  return p;
}

// The line at the text's reading place, which is then moved past it.
inline PreparedLine& PrepareLine(SmallTextBufObj& text) {
  if (LastPreparedText && LastPreparedStamp == text.stamp && text.position < LastPreparedText->slot.size())
    if (PreparedLine* p = LastPreparedText->slot[text.position]) {
      text.position = p->next;
      text.atEnd = p->atEnd;
      return *p;
    }
  return PrepareNewLine(text);
}

// The text's lines as steps, read from its top once; null when the reading place is no
// line's start.
[[gnu::noinline]] ProgramSteps* StepsOf(SmallTextBufObj& text) {
  PreparedText& t = PreparedTextOf(text);
  if (!t.steps) {
    auto list = std::make_unique<ProgramSteps>();
    list->at.assign(t.slot.size(), -1);
    const uint16_t oldPosition = text.position;
    const uint8_t oldEnd = text.atEnd;
    SmallTextBufRewind(text);
    while (!text.atEnd && text.position < t.slot.size()) {
      const uint16_t start = text.position;
      PreparedLine& line = PrepareNewLine(text);
      if (!line.kept || (text.position == start && !text.atEnd)) break;
      ProgramStep& s = list->steps.emplace_back();
      s.next = line.next;
      s.atEnd = line.atEnd;
      s.runs = line.runs;
      s.line = &line.line;
      s.label = line.label.empty() ? nullptr : &line.label;
      s.plan = &line.plan;
      list->at[start] = static_cast<int32_t>(list->steps.size() - 1);
    }
    text.position = oldPosition;
    text.atEnd = oldEnd;
    t.steps = std::move(list);
  }
  if (text.position >= t.steps->at.size() || t.steps->at[text.position] < 0) return nullptr;
  return t.steps.get();
}

struct SavedPosition {
  uint16_t position = 0;
  uint8_t atEnd = 1;
};

// The common road of ExecuteProgramFile: `open` prepares the program object.
template <class Open>
void RunProgramFile(std::string_view name, Open open) {
  if (!IsFilePresent(name)) {
    SetRunErrorWithText(1, name);
    return;
  }
  const std::string callerName = CurrentProgramName, callerLabel = LineLabel();
  const uint8_t wasRunning = ProgramRunning, wasProgressOff = ProgressOff;
  if (!wasRunning) ForgetMissingFiles();
  ProgressOff = 0;
  ProgramRunning = 1;
  CurrentProgramName = std::string(name);
  ProgramObj* caller = RunningProgram;
  SavedPosition saved;
  if (caller && caller->text) saved = {caller->text->position, caller->text->atEnd};

  ProgramObj program;
  try {
    open(program);
    ReportProgramLine("&&" + std::string(name));
    RunningProgram = &program;
    if (!IsRunErrorSet()) RunProgramLines(program);
  } catch (...) {
    // Opening, as a line's work, may throw: the caller's state is put back all the same.
    EndLineOnException(name);
  }
  ProgramClose(program);
  RunningProgram = caller;
  if (caller && caller->text) {
    caller->text->position = saved.position;
    caller->text->atEnd = saved.atEnd;
  }

  CurrentProgramName = callerName;
  RunningLineLabel = nullptr;
  CurrentLineLabel = callerLabel;
  if (IsRunErrorSet() && !callerName.empty())
    RunErrorText = ShortText(RunErrorText + ProgramPlaceText(callerName, callerLabel));
  ProgramRunning = wasRunning;
  ReportProgramLine("&&" + callerName);
  ProgressOff = wasProgressOff;
}

// Steps 1, 2 and 4 of opening; the arguments are filled between them.
bool BeginOpen(ProgramObj& program, std::string_view name) {
  if (ProgramNesting > kMaxProgramDepth) {
    SetRunErrorWithText(72, name);
    return false;
  }
  ++ProgramNesting;
  program.opened = 1;
  program.name = ShortText(name);
  program.lineCounter = 0;
  program.blockDepth = 0;
  program.blockState = 1;
  return true;
}

void FinishOpen(ProgramObj& program, std::string_view argumentText) {
  program.argumentText = ShortText(argumentText);
  program.clearCacheFlag = 0;
  if (!ProgramCache) StartPrograms();
  program.text = ProgramCashGet(*ProgramCache, program.name);
  TakeText(program.text);
}

}  // namespace

void ProgramCashInit(ProgramCashObj& cache) {
  if (!cache.entries) cache.entries = NewHardStack(kProgramCacheCapacity, kEntrySize);
  PublishCount(cache);
}

void ProgramCashDone(ProgramCashObj& cache) {
  if (!cache.entries) return;
  while (cache.entries->count > 0) ProgramCashRemove(cache, cache.entries->count - 1);
  FreeHardStack(cache.entries);
  PublishCount(cache);
}

void ProgramCashRemove(ProgramCashObj& cache, int i) {
  if (!cache.entries || i < 0 || i >= cache.entries->count) return;
  ReadStamps.erase(EntryText(*cache.entries, i));
  FreeText(EntryText(*cache.entries, i));
  HardStackDelete(*cache.entries, i);
  PublishCount(cache);
}

SmallTextBufObj* ProgramCashGet(ProgramCashObj& cache, std::string_view fileName) {
  ProgramCashInit(cache);
  HardStack& s = *cache.entries;
  // The whole name, in full: a name with a blank, or the same name in another folder,
  // is another program.
  const std::string key = ShortText(UpcaseCyrText(ExpandFileName(fileName)));
  int found = 0;
  if (key.find('.') != std::string::npos)
    for (int i = s.count; i >= 1 && found == 0; --i)
      if (HardStackTextAt(s, i - 1) == ShortText(key + " ")) found = i;
  if (found > 0) {
    ReadStamp& read = ReadStamps[EntryText(s, found - 1)];
    if (read.looked != OutsideCommands) {
      read.looked = OutsideCommands;
      if (!(StampOf(fileName) == read.file)) {
        // Changed (or gone) since it was read: read as it is now.
        ProgramCashRemove(cache, found - 1);
        found = 0;
      }
    }
  }
  if (found > 0) {
    unsigned char item[kEntrySize];
    HardStackGet(s, found - 1, item);
    HardStackDelete(s, found - 1);
    HardStackPush(s, item);
    SmallTextBufObj* text = EntryText(s, s.count - 1);
    SmallTextBufRewind(*text);
    PublishCount(cache);
    return text;
  }
  auto* text = new SmallTextBufObj;
  const std::string pendingBefore = PendingErrorText;
  PendingErrorText.clear();
  SmallTextBufLoad(*text, fileName);
  if (!PendingErrorText.empty() || RecordedIoError != 0) {
    // An unreadable program stops the run like any failed line, and is not cached, so
    // it is read again once it can be.
    std::string error = PendingErrorText.empty() ? ReadMessageText(34) + " " + std::string(fileName) : PendingErrorText;
    PendingErrorText = pendingBefore;
    RecordedIoError = 0;
    SmallTextBufFree(*text);
    delete text;
    SetRunError(error);
    return nullptr;
  }
  PendingErrorText = pendingBefore;
  // Read once here, the lines and every search for a label or an ENDIF see a tab that
  // indents or separates as the blank it stands for.
  platform::TabsAsBlanksInPlace(reinterpret_cast<char*>(text->text), text->length, kQuoteMarks);
  if (HardStackIsFull(s)) ProgramCashRemove(cache, 0);
  ReadStamps[text] = {StampOf(fileName), OutsideCommands};
  unsigned char item[kEntrySize] = {};
  const std::string k = (key + " ").substr(0, kKeySize - 1);
  item[0] = static_cast<unsigned char>(k.size());
  std::memcpy(item + 1, k.data(), k.size());
  std::memcpy(item + kKeySize, &text, sizeof text);
  HardStackPush(s, item);
  PublishCount(cache);
  return text;
}

void ProgramFilesMayHaveChanged() { ++OutsideCommands; }

void ClearProgramCache() {
  if (!ProgramCache || !ProgramCache->entries) return;
  while (ProgramCache->entries->count > 0) ProgramCashRemove(*ProgramCache, ProgramCache->entries->count - 1);
}

void StartPrograms() {
  if (!ProgramCache) {
    ProgramCache = new ProgramCashObj;
    ProgramCashInit(*ProgramCache);
  }
  if (!CallStack) CallStack = NewHardStack(kBlockStackCapacity, kCallNameLength + 1 + 4);
  ProgramNesting = 0;
  ProgramRunning = 0;
}

void StopPrograms() {
  if (ProgramCache) {
    ProgramCashDone(*ProgramCache);
    delete ProgramCache;
    ProgramCache = nullptr;
  }
  FreeHardStack(CallStack);
  ProgramCacheCount = 0;
}

void SplitLineLabel(std::string& line, std::string& label) {
  size_t i = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == 0 || i >= line.size() || line[i] != ' ') return;
  if (line.find_first_not_of('0') >= i) return;  // 0 is no label
  label = line.substr(0, i);
  line = TrimBlanksLong(std::string_view(line).substr(i));
}

void ProgramOpen(ProgramObj& program, std::string_view name, std::string_view argumentText) {
  if (!BeginOpen(program, name)) return;
  std::string args = TrimBlanks(argumentText);
  StripParentheses(args);
  EvalArgumentList(args, program.arguments, ",");
  FinishOpen(program, args);
}

void RunProgramLines(ProgramObj& program) {
  if (!program.text) return;
  HardStack* callerBlocks = BlockStack;
  BlockStack = NewHardStack(kBlockStackCapacity, 1);
  StopRequest = 0;
  ++ProgramLinesDepth;
  SmallTextBufObj& text = *program.text;
  const MachineHooks& hooks = Hooks();
  std::string line;
  // Each line runs within the line boundary; what throws between lines (counting one,
  // preparing it, a step that needs no dispatcher) ends the program as a failed line
  // does, so that this and every caller's program state is put back.
  try {
    while (!IsRunErrorSet() && !text.atEnd && StopRequest == 0) {
      if (ProgramSteps* steps = StepsOf(text)) {
        RunProgramSteps(program, *steps);
        continue;
      }
      CountProgramLine(program, text, hooks);
      PreparedLine& prepared = PrepareLine(text);
      if (!prepared.runs) continue;
      ShowLineLabel(prepared.label.empty() ? nullptr : &prepared.label, prepared.numberLabel, prepared.numberFor,
                    program.lineCounter);
      if (prepared.kept) {
        ExecutePlannedLine(prepared.line, prepared.plan);
      } else {
        line = prepared.line;  // the next line read takes its place
        ExecuteCommandLine(line);
      }
    }
  } catch (...) {
    EndLineOnException(program.name);
  }
  // A program the person stopped says so, with the line it was stopped at, whatever the
  // line the stop cut short said of itself (a GOTO whose label the stop left unread).
  if (AbortFlag != 0 && !IsStoppedRunError()) {
    ClearRunError();
    SetStoppedRunError();
  }
  SettleLineLabel();
  if (--ProgramLinesDepth == 0) RetiredTexts.clear();
  // A program ended by END - inside a block is ended, not unfinished; an IF that has no
  // ENDIF at all was said when it ran.
  if (!IsRunErrorSet() && StopRequest == 0 && !program.endedByCommand && !HardStackIsEmpty(*BlockStack))
    SetRunErrorNumber(212);
  if (StopRequest == 3 && !IsRunErrorSet()) StopRequest = 0;
  FreeHardStack(BlockStack);
  BlockStack = callerBlocks;
}

void ProgramClose(ProgramObj& program) {
  TruncateExprValues(program.arguments, 0);
  program.name.clear();
  program.lineCounter = 0;
  program.argumentText.clear();
  ReleaseText(program.text);
  if (program.clearCacheFlag) ClearProgramCache();
  if (program.opened) {
    --ProgramNesting;
    program.opened = 0;
  }
  program.text = nullptr;
}

std::string RunningProgramFolder() {
  if (!RunningProgram) return {};
  const std::string& name = RunningProgram->name;
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

bool FindProgramFile(std::string& name) {
  if (IsFilePresent(name)) return true;
  // An application's programs may lie beside the one that calls them, in a folder of its
  // own, while QdW works in another.
  if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) return false;
  const std::string folder = RunningProgramFolder();
  if (folder.empty() || !IsFilePresent(folder + name)) return false;
  name = folder + name;
  return true;
}

void ExecuteProgramFile(std::string_view name, std::string_view argumentText) {
  std::string file(name);
  const std::string args(argumentText);
  FindProgramFile(file);
  RunProgramFile(file, [&](ProgramObj& p) { ProgramOpen(p, file, args); });
}

void ExecuteProgramFileWithArguments(std::string_view name, const ExprValueList& arguments) {
  std::string file(name);
  FindProgramFile(file);
  RunProgramFile(file, [&](ProgramObj& p) {
    if (!BeginOpen(p, file)) return;
    p.arguments.count = arguments.count;
    for (int i = 0; i < arguments.count && i < kExprValueListSize; ++i) CopyExprValue(arguments.items[i], p.arguments.items[i]);
    FinishOpen(p, FormatValueListText(arguments));
  });
}

}  // namespace qdw
