/*
 * Runs script files line by line and keeps their texts in a cache that drops its oldest entry when
 * full. RunScript gives each script its own variable table, opens it, lets RunScriptLines pass its
 * lines to the executor hook, then closes it and puts the caller's state back. Scripts can start
 * scripts, and the name, label, variable table and stop code are shared globals, so each change on
 * the way in needs its counterpart on the way out. Errors are not returned but left pending, and a
 * pending error ends the line loop.
 */
#include "kv/language/scripts/ProgramCashObj.h"

#include <cmath>

#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/elements/KvVarType.h"
#include "platform/Paths.h"
#include "platform/TabBlanks.h"

namespace kv {

std::unique_ptr<ProgramCashObj> ProgramCache;
int32_t ProgramCacheCount = 0;
std::unique_ptr<HardStack> SubProgramStack;

int32_t ScriptDepth = 0;
// Does not own the script: the object belongs to the RunScript call that set the pointer, which
// restores the outer one before it returns.
ProgramObj* RunningScript = nullptr;
std::string ScriptName;
std::string ScriptLineLabel;
uint8_t ScriptRunning = 0;
int32_t ScriptStopCode = kScriptRun;
ScriptRecordCopy RunningScriptCopy;

namespace {

constexpr int32_t kSubProgramRecords = 20;
constexpr int32_t kErrTextTooLong = 36;
constexpr int32_t kSubProgramRecordSize = 88;

void IgnoreText(std::string_view) {}
void IgnoreInt(int32_t) {}

bool ErrorPending() { return CurrentError.flag != 0 || HasPendingError(); }

// Only the global cache has a mirrored count, so work on another cache leaves the number alone.
// Call it after every change in the number of entries.
void MirrorCount(const ProgramCashObj& cache) {
  if (&cache == ProgramCache.get()) ProgramCacheCount = static_cast<int32_t>(cache.entries.size());
}

void Notice(std::string_view name) {
  if (ScriptNoticeHook) ScriptNoticeHook("&&" + std::string(name));
}

// A line's first word, when it is a whole number above 0, is its label.
bool IsLineNumber(std::string_view word) {
  // Nine digits at most keep a label within 32 bits. "007" is a label, "0" and "12a" are not.
  if (word.empty() || word.size() > 9) return false;
  bool nonZero = false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    if (c != '0') nonZero = true;
  }
  return nonZero;
}

bool OnlyBlanksAndCommas(std::string_view text) {
  return text.find_first_not_of(" ,") == std::string_view::npos;
}

}  // namespace

void InitProgramCache(ProgramCashObj& cache) {
  cache.entries.clear();
  cache.entries.reserve(kProgramCacheCapacity);
  cache.capacity = kProgramCacheCapacity;
  MirrorCount(cache);
}

// With the capacity at 0, GetCachedText hands out texts without keeping them until
// InitProgramCache runs again.
void DoneProgramCache(ProgramCashObj& cache) {
  cache.entries.clear();
  cache.capacity = 0;
  MirrorCount(cache);
}

std::shared_ptr<SmallTextBufObj> GetCachedText(ProgramCashObj& cache, std::string_view name) {
  // Names are stored cut, so the search has to use the cut name too.
  const std::string key = CutText(name);
  if (key.find('.') != std::string::npos) {
    for (size_t i = cache.entries.size(); i-- > 0;) {
      if (cache.entries[i].name != key) continue;
      // The entry is moved out before the erase and goes back in at the end as the newest. The
      // number of entries is the same afterwards, so the mirror needs no update.
      ProgramCacheEntry found = std::move(cache.entries[i]);
      cache.entries.erase(cache.entries.begin() + static_cast<std::ptrdiff_t>(i));
      // The text is shared, so this also moves the reading position of a script that is in the
      // middle of it. RunScript saves and restores the position for that case.
      RewindTextBuf(*found.text);
      cache.entries.push_back(std::move(found));
      return cache.entries.back().text;
    }
  }
  if (cache.capacity <= 0) {
    // No cache to keep it in: the caller alone holds the text.
    auto text = std::make_shared<SmallTextBufObj>();
    LoadTextBuf(*text, key);
    return text;
  }
  // Makes room before the new entry goes in: with 30 entries held, the next new text pushes out
  // entry 0.
  if (static_cast<int32_t>(cache.entries.size()) >= cache.capacity) FreeCachedText(cache, 0);
  auto text = std::make_shared<SmallTextBufObj>();
  LoadTextBuf(*text, key);
  cache.entries.push_back({key, text});
  MirrorCount(cache);
  return text;
}

void FreeCachedText(ProgramCashObj& cache, int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(cache.entries.size())) return;
  cache.entries.erase(cache.entries.begin() + i);
  MirrorCount(cache);
}

// The capacity stays, so the cache fills again with the next scripts.
void DropCachedPrograms() {
  if (!ProgramCache) return;
  ProgramCache->entries.clear();
  MirrorCount(*ProgramCache);
}

void SetNotificationHooks() {
  StatusTextHook = IgnoreText;
  ScriptNoticeHook = IgnoreText;
  PercentProgressHook = IgnoreInt;
  BaseProgressHook = IgnoreInt;
}

void CreateProgramCache() {
  ProgramCache = std::make_unique<ProgramCashObj>();
  InitProgramCache(*ProgramCache);
  NewHardStack(SubProgramStack, kSubProgramRecords, kSubProgramRecordSize);
  ProgramCacheCount = 0;
  SetNotificationHooks();
}

void FreeProgramCache() {
  // The cache is emptied while ProgramCache still points to it, because MirrorCount recognises the
  // global cache by that pointer.
  if (ProgramCache) DoneProgramCache(*ProgramCache);
  ProgramCache.reset();
  ProgramCacheCount = 0;
  if (SubProgramStack) FreeHardStack(SubProgramStack);
}

void OpenScript(ProgramObj& program, std::string_view name, std::string_view argText) {
  // Tested before the depth is raised. A refused script keeps opened false, so CloseScript does
  // not lower a depth that was never raised. With a limit of 21, the 22nd nested script gets error
  // 46.
  if (ScriptDepth >= kScriptNestingMax) {
    SetCurrentErrorNumberText(46, name);
    return;
  }
  ++ScriptDepth;
  program.opened = true;
  program.name = CutText(name);
  program.lineCounter = 0;

  std::string args = TrimText(argText);
  StripTextParentheses(args);
  // Takes off one outer pair of apostrophes around quoted arguments: ''a','b'' becomes 'a','b'.
  // The bare text '' becomes empty and so gives no arguments.
  if (args.size() >= 2 && args.compare(0, 2, "''") == 0 && args.back() == '\'') args = args.substr(1, args.size() - 2);

  ShrinkValueList(program.args, 0);
  if (!args.empty()) {
    // An error that was already pending is not blamed on the argument text; only one raised by
    // this parse stops the fallback below.
    const bool errorBefore = CurrentError.flag != 0;
    ParseValueList(args, program.args, MakeSeparatorSet(","));
    const bool parseError = !errorBefore && CurrentError.flag != 0;
    // A text of no values (blanks and commas) is passed on whole.
    if (!parseError && (program.args.count == 0 || OnlyBlanksAndCommas(args))) {
      ShrinkValueList(program.args, 0);
      AppendValueText(program.args, args);
    }
  }
  program.argText = CutText(args);
  program.dropCache = 0;
  if (ProgramCache) {
    program.text = GetCachedText(*ProgramCache, program.name);
  } else {
    program.text = std::make_shared<SmallTextBufObj>();
    LoadTextBuf(*program.text, program.name);
  }
  // A script the buffer had to cut would run lines other than the file's: none runs, and
  // the line where the text passed the limit is named (line breaks count two bytes each).
  if (program.text && program.text->overLimit)
    SetCurrentErrorNumberText(kErrTextTooLong, platform::OnDiskName(program.name) + " (" +
                                                   ConfigurationSays("line ", "ред ") +
                                                   std::to_string(program.text->lineCount) + ")");
}

void CloseScript(ProgramObj& program) {
  ShrinkValueList(program.args, 0);
  program.name.clear();
  program.lineCounter = 0;
  program.argText.clear();
  program.text.reset();
  // Runs after this script has let go of its text, and empties the global cache, not just this
  // script's entry.
  if (program.dropCache) DropCachedPrograms();
  // The flag makes a second close, or the close of a refused script, leave the depth alone.
  if (program.opened) {
    --ScriptDepth;
    program.opened = false;
  }
}

void RunScriptLines(ProgramObj& program, bool& ok, std::string& result) {
  KvVarType* const savedCurrent = CurrentVarTable;
  CurrentVarTable = program.vars;
  ScriptStopCode = kScriptRun;
  // The plain pointer stays valid through the loop because program.text holds a share, even if a
  // line empties the cache.
  SmallTextBufObj* const text = program.text.get();
  while (text && !ErrorPending() && !text->endFlag && ScriptStopCode == kScriptRun) {
    // Counted before blank and skipped lines are sorted out, so "#3" means the third line read and
    // not the third one executed.
    ++program.lineCounter;
    // Only the outermost script reports progress, so a nested one does not make the percentage
    // jump. Position 250 of 1000 shows 25.
    if (ScriptDepth == 1 && PercentProgressHook && text->length > 0) {
      PercentProgressHook(static_cast<int32_t>(std::nearbyint(text->readPosition * 100.0 / text->length)));
    }
    std::string line = platform::TabsAsBlanks(ReadTextBufLine(*text), "'");
    std::string label = "#" + std::to_string(program.lineCounter);
    if (line.empty()) continue;
    const size_t blank = line.find(' ');
    const std::string first = line.substr(0, blank);
    // "120 abc" runs "abc" under the label "120"; without such a number the label stays "#" and
    // the line count.
    if (IsLineNumber(first)) {
      label = first;
      line = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    }
    line = TrimText(line);
    // A line that starts with ":" is passed over and leaves the label of the previous line in
    // place.
    if (line.empty() || line[0] == ':') continue;
    program.label = label;
    ScriptLineLabel = label;
    if (LineExecutorHook) {
      LineExecutorHook(line, ok, result);
    } else {
      SetCurrentError(ConfigurationSays("dialog forms are not available ", "диалоговите форми не са налични ") + line);
    }
    RunningScriptCopy = {program.name, program.lineCounter, program.argText, program.label};
  }
  // An ended script stops only itself, so the code goes back to run and the caller's loop
  // continues. An interruption is kept and stops the calling scripts too.
  if (ScriptStopCode == kScriptEnded && !ErrorPending()) ScriptStopCode = kScriptRun;
  CurrentVarTable = savedCurrent;
}

void RunScript(std::string_view name, std::string_view argText, bool& ok, std::string& result) {
  // Tested before any global is changed, so this early return has nothing to restore.
  if (!platform::FileExists(name)) {
    SetCurrentErrorNumberText(40, platform::OnDiskName(name));
    return;
  }
  KvVarType* const savedTable = ScriptVarTable;
  KvVarType* table = nullptr;
  NewVarTable(table, name);
  AddPredefinedVariables(*table);
  ScriptVarTable = table;

  const std::string savedName = ScriptName;
  const std::string savedLabel = ScriptLineLabel;
  const uint8_t savedRunning = ScriptRunning;
  ScriptRunning = 1;
  ScriptName = CutText(name);
  ProgramObj* const outer = RunningScript;
  // The position has to be read before OpenScript, which rewinds the text if the same script is
  // fetched from the cache again.
  uint16_t outerPosition = 0;
  uint8_t outerEnd = 1;
  if (outer && outer->text) {
    outerPosition = outer->text->readPosition;
    outerEnd = outer->text->endFlag;
  }

  auto program = std::make_unique<ProgramObj>();
  OpenScript(*program, name, argText);
  program->vars = table;
  Notice(name);

  RunningScript = program.get();
  // OpenScript may have left an error about nesting, arguments or length. Then no line runs, but
  // the cleanup below still has to.
  if (!ErrorPending()) RunScriptLines(*program, ok, result);

  CloseScript(*program);
  program.reset();
  RunningScript = outer;
  // A script that ran itself shares the cached text: the caller reads on where it was.
  if (outer && outer->text) {
    outer->text->readPosition = outerPosition;
    outer->text->endFlag = outerEnd;
  }

  ScriptName = savedName;
  ScriptLineLabel = savedLabel;
  // Each level adds its caller, so the error text becomes a call path: a failure E in a script
  // started from B at line #4, itself started from A at label 20, reads "E/B(#4)/A(20)".
  if (outer && CurrentError.flag) {
    SetCurrentError(CurrentError.text + "/" + outer->name + "(" + outer->label + ")");
  }

  ScriptRunning = savedRunning;
  Notice(outer ? outer->name : std::string());
  // RunScriptLines has already put CurrentVarTable back. ScriptVarTable still names the freed
  // table until the next statement, so nothing that reads variables may come between them.
  FreeVarTable(table);
  ScriptVarTable = savedTable;
}

}  // namespace kv
