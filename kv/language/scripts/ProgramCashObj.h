#pragma once
// Plain-text scripts: files whose lines the dialog forms' line executor runs one by one.
// Their texts stay in a small most-recently-used cache. Cached texts are shared: a script
// holds its own reference, so evicting or dropping an entry never frees a text that a
// running (calling) script still reads.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/ValueList.h"
#include "kv/language/elements/SmallTextBufObj.h"

namespace kv {

struct HardStack;
struct KvVarType;

constexpr int32_t kProgramCacheCapacity = 30;
constexpr int32_t kScriptNestingMax = 21;

struct ProgramCacheEntry {
  std::string name;  // at most 255 characters
  std::shared_ptr<SmallTextBufObj> text;
};

struct ProgramCashObj {
  std::vector<ProgramCacheEntry> entries;  // index 0 the oldest, the last the newest
  int32_t capacity = 0;
};

// The cache of the running system, from start to stop, and the mirror of its size that
// the run monitor shows.
extern std::unique_ptr<ProgramCashObj> ProgramCache;
extern int32_t ProgramCacheCount;
// Shown by the run monitor's "sub:" gauge: 20 records of 88 bytes.
extern std::unique_ptr<HardStack> SubProgramStack;

void InitProgramCache(ProgramCashObj& cache);
void DoneProgramCache(ProgramCashObj& cache);
// The text of a script, from the cache (moved to the top, rewound) or read from its file
// (a missing file leaves error 40 pending and caches an empty text). Names without "."
// are never found, so such a script is read on every run.
std::shared_ptr<SmallTextBufObj> GetCachedText(ProgramCashObj& cache, std::string_view name);
// Removes entry i (0 the oldest).
void FreeCachedText(ProgramCashObj& cache, int32_t i);
// Empties the global cache (after a script was saved, its next run reads the new text).
void DropCachedPrograms();

// Start and stop: the global cache, the sub-program stack and the count, and empty
// procedures in the four notification hooks.
void CreateProgramCache();
void FreeProgramCache();
// The four notification slots get procedures that do nothing; the run monitor window
// installs its progress procedures over two of them while it is open.
void SetNotificationHooks();

struct ProgramObj {
  std::shared_ptr<SmallTextBufObj> text;
  std::string name;
  int32_t lineCounter = 0;
  ValueList args;
  std::string argText;
  uint8_t dropCache = 0;  // closing the script empties the cache
  KvVarType* vars = nullptr;
  std::string label;  // of the line that runs
  bool opened = false;
};

// What the debugger views show of the running script, refreshed after every line.
struct ScriptRecordCopy {
  std::string name;
  int32_t lineCounter = 0;
  std::string argText;
  std::string label;
};

constexpr int32_t kScriptRun = 0;
constexpr int32_t kScriptInterrupted = 1;
constexpr int32_t kScriptEnded = 3;

extern int32_t ScriptDepth;
extern ProgramObj* RunningScript;
extern std::string ScriptName;
extern std::string ScriptLineLabel;
extern uint8_t ScriptRunning;
extern int32_t ScriptStopCode;
extern ScriptRecordCopy RunningScriptCopy;

void OpenScript(ProgramObj& program, std::string_view name, std::string_view argText);
void CloseScript(ProgramObj& program);
// `ok` and `result` go to the line executor unchanged.
void RunScriptLines(ProgramObj& program, bool& ok, std::string& result);
void RunScript(std::string_view name, std::string_view argText, bool& ok, std::string& result);

}  // namespace kv
