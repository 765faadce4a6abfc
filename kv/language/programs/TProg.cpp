/*
 * Keeps compiled program trees in memory and moves their code bytes in and out. A compile sets up
 * a program, then appends instructions at its position while noting source lines; a run fetches
 * from the same position, with the code's length as the bound. Debugger queries map those
 * positions to source lines and back. Each run level has its own library list, pushed before the
 * libraries are loaded and popped afterwards. Failures are reported through the shared error
 * records, and emits and fetches stop acting once their record is set.
 */
#include "kv/language/programs/TProg.h"

#include <algorithm>
#include <cstring>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/elements/RunEl.h"
#include "platform/Paths.h"
#include "kv/foundation/InterfaceTexts.h"

namespace kv {

CompilerProcessType CompilerProcess;
TProg* CompilingProgram = nullptr;
int32_t CompileOwner = 0;
int32_t CompileSourceLine = 0;
uint8_t CompileDebugOption = 0;

namespace {

// Lists of the outer levels, innermost last. An entry may be null: the first push parks the empty
// current pointer, so pops still match pushes one for one.
std::vector<std::unique_ptr<ProgramLibraryType>> ParkedLibraryLists;
std::unique_ptr<ProgramLibraryType> LibraryList;

// The Comp words for the number and text kinds.
constexpr int kNumberWord = 7;
constexpr int kTextWord = 8;

std::string KindWord(int32_t kind) {
  const std::string w = kind == kTypeNumber ? GetCommandWord(kCompWords, kNumberWord)
                        : kind == kTypeText ? GetCommandWord(kCompWords, kTextWord)
                                            : std::string();
  return w.empty() ? "???" : w;
}

std::string ValueDescription(const TypedValue& v) {
  if (v.kind == kValueNumber) return RealToText(v.number);
  if (v.kind == kValueText) return "'" + ValueText(v) + "'";
  return {};
}

}  // namespace

// Counts up before returning, so the first stamp is 1 and 0 is not handed out.
uint64_t NewCodeStamp() {
  static uint64_t last = 0;
  return ++last;
}

TProg::~TProg() {
  DoneLabelSet(labels);
  ReleaseDecodedCode(decoded);
}

// Fixed offsets: kind at 0, variable at 4, value kind at 8, value at 16, branch at 272, end at
// 276. The value is an 8-byte number or a length byte with its text; 255 text bytes from 17 end at
// 271, just before the branch. Unused bytes stay zero. CaseRecordFromBytes must keep the same
// offsets.
std::array<uint8_t, kCaseRecordBytes> CaseRecordBytes(const CaseRecord& r) {
  std::array<uint8_t, kCaseRecordBytes> b{};
  b[0] = static_cast<uint8_t>(r.kind);
  std::memcpy(&b[4], &r.variable, 4);
  std::memcpy(&b[8], &r.valueKind, 4);
  if (r.valueKind == kTypeText) {
    const std::string t = CutText(r.text);
    b[16] = static_cast<uint8_t>(t.size());
    std::memcpy(&b[17], t.data(), t.size());
  } else {
    std::memcpy(&b[16], &r.number, 8);
  }
  std::memcpy(&b[272], &r.branch, 4);
  std::memcpy(&b[276], &r.end, 4);
  return b;
}

CaseRecord CaseRecordFromBytes(const std::array<uint8_t, kCaseRecordBytes>& bytes) {
  const uint8_t* b = bytes.data();
  CaseRecord r;
  r.kind = static_cast<char>(b[0]);
  std::memcpy(&r.variable, b + 4, 4);
  std::memcpy(&r.valueKind, b + 8, 4);
  // The value kind must be read before this point, as it decides how the bytes at 16 are taken. A
  // one-byte length cannot reach past 271.
  if (r.valueKind == kTypeText) r.text.assign(reinterpret_cast<const char*>(b + 17), b[16]);
  else std::memcpy(&r.number, b + 16, 8);
  std::memcpy(&r.branch, b + 272, 4);
  std::memcpy(&r.end, b + 276, 4);
  return r;
}

// Searching backwards lets the latest of several equal names win. The result is 1-based, so
// items[2] is reported as 3.
int32_t FindSubProgram(const TProgSet& set, std::string_view name) {
  const std::string key = TextToUpper(name);
  for (int32_t i = set.count(); i >= 1; --i)
    if (TextToUpper(set.items[static_cast<size_t>(i - 1)]->name) == key) return i;
  return 0;
}

// Replacing the sub-program set destroys the whole subtree. `nested` falls back to 0, so a caller
// that still needs it must save it first. The code stamp is not renewed here; whoever fills `code`
// again does that through CodeChanged.
void ClearProgram(TProg& p) {
  p.name.clear();
  p.signature.clear();
  p.byRefMask.clear();
  p.resultKind = 0;
  p.runEl.reset();
  p.origin = kOriginSubProgram;
  p.programName.clear();
  DoneVarTable(p.variables);
  p.variables.name.clear();
  DoneLabelSet(p.labels);
  p.subPrograms = TProgSet{};
  p.libraries = TLibraryDescriptor{};
  p.code.clear();
  p.code.shrink_to_fit();
  p.position = p.length = 0;
  p.nested = 0;
  p.calling = nullptr;
  p.resultNumber = 0.0;
  p.resultText.clear();
  p.debug = 0;
  p.lineCapacity = 0;
  p.lineTable.clear();
  p.lineTable.shrink_to_fit();
}

void FreeProgram(TProg& program) {
  if (ProgramClosing) return;  // the process is about to end
  ClearProgram(program);
}

// `name` must not view the program's own strings, because they are emptied before it is copied.
void NewProgram(TProg& p, std::string_view name) {
  ClearProgram(p);
  p.name = CutText(name, kFunctionNameMax);
  p.programName = CutText(name);
  p.origin = kOriginSubProgram;
  InitVarTable(p.variables, kVarTableCapacity, p.name);
  InitLabelSet(p.labels);
  p.subPrograms.capacity = kSubProgramCapacity;
  p.libraries.capacity = kLibraryCapacity;
  // The full size is allocated at once because capacity() is the vector's size and EmitCode checks
  // against it; `length` stays 0 until something is emitted.
  p.code.assign(static_cast<size_t>(kCodeCapacity), 0);
  CodeChanged(p);
  p.debug = CompileDebugOption ? 1 : 0;
  if (p.debug) {
    p.lineCapacity = kLineTableCapacity;
    p.lineTable.reserve(static_cast<size_t>(kLineTableCapacity));
  }
}

void NewCompiledProgram(CompilerProcessType& handle, std::string_view name) {
  if (handle.program) {
    SetCompileError(kErrProgramLoaded);
    return;
  }
  handle.program = std::make_unique<TProg>();
  NewProgram(*handle.program, name);
}

// The handle is filled before the read, so after a failed read it holds a cleared program and must
// be freed before another load.
void LoadCompiledProgram(CompilerProcessType& handle, std::string_view fileName) {
  if (handle.program) {
    SetCompileError(kErrProgramLoaded);
    return;
  }
  handle.program = std::make_unique<TProg>();
  ReadProgramFile(*handle.program, fileName);
}

void FreeCompiledProgram(CompilerProcessType& handle) {
  if (!handle.program) {
    SetCompileError(kErrNoProgram);
    return;
  }
  // Ownership is dropped without running the destructor, which would otherwise release labels and
  // decoded code during shutdown.
  if (ProgramClosing) {
    (void)handle.program.release();  // the process is about to end
    return;
  }
  handle.program.reset();
}

void EmitCode(const void* bytes, int32_t n) {
  if (CompileError.flag || !CompilingProgram || n <= 0) return;
  TProg& p = *CompilingProgram;
  // Comparing with the room left avoids overflow in a sum. At position 64998 of 65000, 4 bytes
  // exceed the 2 left: nothing is written and the position stays.
  if (p.position < 0 || n > p.capacity() - p.position) {
    SetCompileError(kErrCodeFull);
    return;
  }
  // The range includes both ends: 4 bytes at position 100 give 100..103. A full line table does
  // not stop the compile; later code just has no line entry.
  if (p.debug && static_cast<int32_t>(p.lineTable.size()) < p.lineCapacity)
    p.lineTable.push_back({CompileOwner, kLineCode, CompileSourceLine, p.position, p.position + n - 1});
  std::memcpy(p.code.data() + p.position, bytes, static_cast<size_t>(n));
  CodeChanged(p);
  p.position += n;
  // The end follows the position, so emitting after moving the position back also cuts off what
  // lay beyond the new bytes.
  p.length = p.position;
}

void EmitInt32(int32_t v) { EmitCode(&v, 4); }

// On failure the target is zeroed and the position stays, so callers get defined values but must
// check the current error. With length 10 and position 8, asking for 4 bytes fails because only 2
// are left.
void FetchCode(TProg& p, int32_t n, void* target) {
  if (n <= 0) return;
  if (CurrentError.flag) {
    std::memset(target, 0, static_cast<size_t>(n));
    return;
  }
  if (p.position < 0 || p.length > p.capacity() || n > p.length - p.position) {
    std::memset(target, 0, static_cast<size_t>(n));
    SetCurrentErrorNumberText(kErrCannotExecute, ConfigurationSays("cannot read buffer", "буферът не може да се прочете"));
    return;
  }
  std::memcpy(target, p.code.data() + p.position, static_cast<size_t>(n));
  p.position += n;
}

int32_t FetchInt32(TProg& program) {
  int32_t v = 0;
  FetchCode(program, 4, &v);
  return v;
}

// A failed fetch yields all zero bytes, which decode like an ELSE record, so only the current
// error tells the two apart.
CaseRecord FetchCaseRecord(TProg& program) {
  std::array<uint8_t, kCaseRecordBytes> bytes{};
  FetchCode(program, kCaseRecordBytes, bytes.data());
  return CaseRecordFromBytes(bytes);
}

// Each program's positions start at 0, so the owner is needed to tell equal positions apart.
// Several entries can hold one position when code was emitted over earlier code, hence the choice
// of direction.
int32_t FindLineOfPosition(const TProg& program, int32_t owner, int32_t position, bool fromLast) {
  if (!program.debug) return -1;
  auto holds = [&](const LineTableEntry& e) {
    return e.kind == kLineCode && e.owner == owner && position >= e.first && position <= e.last;
  };
  if (fromLast) {
    for (auto it = program.lineTable.rbegin(); it != program.lineTable.rend(); ++it)
      if (holds(*it)) return it->line;
  } else {
    for (const auto& e : program.lineTable)
      if (holds(e)) return e.line;
  }
  return -1;
}

int32_t FindHeaderLine(const TProg& program) {
  if (!program.debug) return -1;
  for (const auto& e : program.lineTable)
    if (e.kind == kLineTopHeader && e.owner == 0) return e.line;
  return -1;
}

int32_t LineTableKindOf(const TProg& program, int32_t line) {
  int32_t kind = 0;
  auto scan = [&](const TProg& p) {
    for (const LineTableEntry& e : p.lineTable)
      if (e.line == line && e.kind >= 1 && e.kind <= 5) kind = std::max(kind, e.kind);
  };
  scan(program);
  for (const auto& sub : program.subPrograms.items)
    if (sub) scan(*sub);
  return kind;
}

// The outputs are written only on a match. For a sub-program the owner comes from its place in the
// set, not from the entry.
bool FindPositionOfLine(const TProg& program, int32_t line, int32_t& owner, int32_t& kind, int32_t& position) {
  auto search = [&](const TProg& p) {
    for (auto it = p.lineTable.rbegin(); it != p.lineTable.rend(); ++it) {
      if (it->line == line) {
        owner = it->owner;
        kind = it->kind;
        position = it->first;
        return true;
      }
    }
    return false;
  };
  if (search(program)) return true;
  for (int32_t i = 0; i < program.subPrograms.count(); ++i) {
    if (search(*program.subPrograms.items[static_cast<size_t>(i)])) {
      owner = i + 1;
      return true;
    }
  }
  return false;
}

std::string DescribeVariable(const KvVarType& table, int32_t n) {
  if (n < 1 || n > table.count) return {};
  const KvVarEntry& e = table.entries[static_cast<size_t>(n - 1)];
  return HeapStringText(e.name) + ":" + KindWord(e.value.kind) + "=" + ValueDescription(e.value);
}

std::string DescribeLabel(const TLabelEntry& label) { return label.name + ":" + std::to_string(label.position); }

// Neighbouring parameters of one kind share a single kind word. Two numbers a, b and a text c give
// "a,b:", the number word, ";c:" and the text word. Parameters are the first variables; a missing
// one shows as "?".
std::string DescribeProgramHeading(const TProg& program) {
  std::string out = program.name + "(";
  const auto n = static_cast<int32_t>(program.signature.size());
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) out += program.signature[static_cast<size_t>(i)] == program.signature[static_cast<size_t>(i - 1)] ? "," : ";";
    const KvVarEntry* e = i < program.variables.count ? &program.variables.entries[static_cast<size_t>(i)] : nullptr;
    out += e ? HeapStringText(e->name) : std::string("?");
    if (i + 1 == n || program.signature[static_cast<size_t>(i + 1)] != program.signature[static_cast<size_t>(i)])
      out += ":" + KindWord(static_cast<uint8_t>(program.signature[static_cast<size_t>(i)]));
  }
  out += ")";
  if (program.resultKind != 0) out += ":" + KindWord(program.resultKind);
  return out;
}

std::string DescribeCall(const TProg& program) {
  std::string out = program.name + "(";
  const auto n = std::min(static_cast<int32_t>(program.signature.size()), program.variables.count);
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) out += ",";
    out += ValueDescription(program.variables.entries[static_cast<size_t>(i)].value);
  }
  return out + ")";
}

ProgramLibraryType* CurrentLibraryList() { return LibraryList.get(); }

// The depth is tested before anything moves, so a refused push needs no pop. Parking moves only
// the pointer, so the outer list keeps its address.
bool PushLibraryList(int32_t capacity) {
  if (static_cast<int32_t>(ParkedLibraryLists.size()) >= kLibraryListStackCapacity) {
    SetCurrentErrorNumber(kErrProgramsTooDeep);
    return false;
  }
  ParkedLibraryLists.push_back(std::move(LibraryList));
  LibraryList = std::make_unique<ProgramLibraryType>();
  LibraryList->capacity = std::clamp(capacity, 0, kLibraryCapacity);
  return true;
}

void PopLibraryList() {
  LibraryList.reset();
  if (ParkedLibraryLists.empty()) return;
  LibraryList = std::move(ParkedLibraryLists.back());
  ParkedLibraryLists.pop_back();
}

void FreeLibraryLists() {
  LibraryList.reset();
  ParkedLibraryLists.clear();
}

// A null program gives 0 without setting an error. Slots stay valid because programs are only
// appended.
int32_t AddLibraryProgram(ProgramLibraryType& list, std::unique_ptr<TProg> program) {
  if (!program) return 0;
  if (list.count() >= list.capacity) {
    SetCompileErrorText(kErrLibraryListFull, program->name);
    return 0;
  }
  list.programs.push_back(std::move(program));
  return list.count();
}

// Entries are handled in order, and a file's own entry (routine 0) must precede those of its
// routines. On an empty list, file A at routine 0 takes slot 1; a later entry with slot 1 and
// routine 2 then finds A's items[1]. An error stops the loop, but the count still covers what was
// registered, so the caller can remove exactly that many. Libraries of a loaded library are not
// followed here.
int32_t LoadProgramLibraries(const TProg& program) {
  int32_t registered = 0;
  FuncListType* functions = CurrentFunctionList();
  ProgramLibraryType* list = CurrentLibraryList();
  if (!functions || !list) {
    if (program.libraries.count() > 0) SetInternalError("no library list");
    return 0;
  }
  const int pccType = FileTypeOfExtension("PCC");
  for (const TLibraryEntry& entry : program.libraries.entries) {
    if (CurrentError.flag || InternalError.flag) break;
    int32_t slot = entry.slot;
    if (entry.routine == 0) {
      std::string name = ApplyFileExtension(entry.fileName, "PCC", true);
      if (!FindFileOnSearchPath(name, pccType)) {
        SetCurrentErrorNumberText(kErrFileNotFound, platform::OnDiskName(name));
        break;
      }
      auto library = std::make_unique<TProg>();
      ReadProgramFile(*library, name);
      // The reader reports compile errors, but this happens in a run: the text moves to the
      // current error and the compile error is cleared.
      if (CompileError.flag) {
        SetCurrentErrorNumberText(kErrCannotExecute, CompileError.text);
        ClearCompileError();
        break;
      }
      slot = AddLibraryProgram(*list, std::move(library));
      if (slot == 0) {
        SetCurrentErrorNumberText(kErrCannotExecute, CompileError.text);
        ClearCompileError();
        break;
      }
    }
    // Slot and routine come from the program file, so both are checked against what is really
    // loaded; anything outside becomes null and ends as error 41 with the file's name.
    const TProg* file = slot >= 1 && slot <= list->count() ? list->programs[static_cast<size_t>(slot - 1)].get() : nullptr;
    const TProg* routine = !file ? nullptr
                           : entry.routine == 0 ? file
                           : entry.routine <= file->subPrograms.count()
                               ? file->subPrograms.items[static_cast<size_t>(entry.routine - 1)].get()
                               : nullptr;
    if (!routine) {
      SetCurrentErrorNumberText(kErrCannotExecute, entry.fileName);
      break;
    }
    if (AddFunction(*functions, routine->name, routine->signature, kOriginLibrary, routine->resultKind,
                    routine->byRefMask) == 0) {
      SetCurrentErrorNumberText(kErrCannotExecute, CompileError.text);
      ClearCompileError();
      break;
    }
    ++registered;
  }
  return registered;
}

}  // namespace kv
