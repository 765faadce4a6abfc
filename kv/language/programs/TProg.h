#pragma once
// Compiled programs: the tree of a program, its sub-programs and the library routines it
// imports, each with its variables, labels, code stream and (when compiled for
// debugging) the table from code positions to source lines; the compiled program file
// (PCC) that stores the tree; the code stream's primitive reads and writes and the list
// of libraries loaded for a run.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"

namespace kv {

struct RunDecodedCode;
struct TKvStream;
struct TProg;

inline constexpr std::string_view kProgramFileMagic = "Velka_Kv_program_file_";
inline constexpr std::string_view kProgramFileVersion = "V2.4";
constexpr int32_t kProgramStreamCapacity = 1000000;
constexpr int32_t kCodeCapacity = 65000;
constexpr int32_t kSubProgramCapacity = 300;
constexpr int32_t kLibraryCapacity = 100;
constexpr int32_t kLibraryListStackCapacity = 100;
constexpr int32_t kLineTableCapacity = 10000;
constexpr int32_t kLibraryEntryBytes = 264;
constexpr int32_t kLineEntryBytes = 20;
constexpr int32_t kCaseRecordBytes = 280;

// Compile errors (43, 47, 88, 89, 94, 134) and run errors (40, 41, 263) of compiled
// programs.
constexpr int32_t kErrNotAProgramFile = 43;
constexpr int32_t kErrCodeFull = 47;
constexpr int32_t kErrProgramLoaded = 88;
constexpr int32_t kErrNoProgram = 89;
constexpr int32_t kErrProgramVersion = 94;
constexpr int32_t kErrLibraryListFull = 134;
constexpr int32_t kErrFileNotFound = 40;
constexpr int32_t kErrCannotExecute = 41;
constexpr int32_t kErrProgramsTooDeep = 263;

// Opcodes of the code stream; a debugger may store one negated to mark a breakpoint.
enum Opcode : int32_t {
  kOpcNop = 1,
  kOpcEndSub = 2,
  kOpcCall = 3,
  kOpcAssignLocal = 4,
  kOpcAssignTop = 5,
  kOpcCommand = 7,
  kOpcEndMain = 8,
  kOpcJump = 9,
  kOpcResult = 11,
  kOpcGoto = 12,
  kOpcBegin = 13,
  kOpcEnd = 14,
  kOpcBeforeIf = 15,
  kOpcEndIf = 16,
  kOpcWhile = 17,
  kOpcEndLoopBody = 18,
  kOpcAppendLocal = 19,
  kOpcAppendTop = 20,
  kOpcCase = 21,
  kOpcEndCase = 23,
  kOpcIf = 24,
  kOpcBeforeElse = 25,
  kOpcWhileCondition = 26,
  kOpcWhileBody = 27,
  kOpcExit = 29,
  kOpcGlobalCommand = 30,
};

// Kinds of source-line entries.
constexpr int32_t kLineTopHeader = 1;
constexpr int32_t kLineSubHeader = 2;
constexpr int32_t kLineVariables = 3;
constexpr int32_t kLineLabels = 4;
constexpr int32_t kLineCode = 5;

struct LineTableEntry {
  int32_t owner = 0;  // 0 the top program, n its sub-program n
  int32_t kind = 0;
  int32_t line = 0;
  int32_t first = 0;
  int32_t last = 0;
};

// One CASE label: kind 'I' immediate, 'L' local variable, 'G' top variable, 0 ELSE.
struct CaseRecord {
  char kind = 0;
  int32_t variable = 0;
  int32_t valueKind = 0;  // 1 number, 2 text, 0 ELSE
  double number = 0.0;
  std::string text;
  int32_t branch = 0;
  int32_t end = 0;
};
// The 280-byte form.
std::array<uint8_t, kCaseRecordBytes> CaseRecordBytes(const CaseRecord& r);
CaseRecord CaseRecordFromBytes(const std::array<uint8_t, kCaseRecordBytes>& bytes);

struct TProgSet {
  int32_t capacity = 0;
  std::vector<std::unique_ptr<TProg>> items;  // items[0] is sub-program 1

  int32_t count() const { return static_cast<int32_t>(items.size()); }
};
// Number of the sub-program named `name` (upper-case comparison, last to first); 0 when absent.
int32_t FindSubProgram(const TProgSet& set, std::string_view name);

struct TLibraryEntry {
  std::string fileName;  // at most 255 bytes
  int32_t slot = 0;      // 1..100: the loaded file's place in the run's library list
  int32_t routine = 0;   // 0 the file's top program (and load the file), n its sub-program n
};

struct TLibraryDescriptor {
  int32_t capacity = 0;
  std::vector<TLibraryEntry> entries;

  int32_t count() const { return static_cast<int32_t>(entries.size()); }
  int32_t bytes() const { return count() * kLibraryEntryBytes; }
};

// A value never handed out before, for TProg::codeStamp.
uint64_t NewCodeStamp();
// A program's decodings as it is freed: kept aside while an evaluation still reads them.
// The run machine, which made them, defines it (RunExpressionCache.cpp).
void ReleaseDecodedCode(std::shared_ptr<RunDecodedCode>& decoded);

struct TProg : FuncType {
  std::string programName;  // the compiled file's name for the top program
  KvVarType variables;
  TLabelSet labels;
  TProgSet subPrograms;
  TLibraryDescriptor libraries;
  std::vector<uint8_t> code;  // its size is the capacity
  // Names the present bytes of `code`: whoever writes them calls CodeChanged, so what the
  // run machine made from earlier bytes (or another program's) is never taken for theirs.
  uint64_t codeStamp = NewCodeStamp();
  // What the run machine decoded from the code under the present stamp (RunExpressionCache).
  mutable std::shared_ptr<RunDecodedCode> decoded;
  int32_t position = 0;
  int32_t length = 0;
  int32_t nested = 0;  // 1 for a sub-program
  TProg* calling = nullptr;
  double resultNumber = 0.0;
  std::string resultText;
  uint8_t debug = 0;
  int32_t lineCapacity = 0;
  std::vector<LineTableEntry> lineTable;

  TProg() = default;
  // Releases the label set's count in the managed memory.
  ~TProg() override;

  int32_t capacity() const { return static_cast<int32_t>(code.size()); }
};

inline void CodeChanged(TProg& p) { p.codeStamp = NewCodeStamp(); }

// The handle of one compiled program tree.
struct CompilerProcessType {
  std::unique_ptr<TProg> program;
};

// The current compiled program (the one compiled or run), the program whose code the
// compiler emits into (the top program or one of its sub-programs), the owner and
// source line the compiler is at, and its debug option.
extern CompilerProcessType CompilerProcess;
extern TProg* CompilingProgram;
extern int32_t CompileOwner;
extern int32_t CompileSourceLine;
extern uint8_t CompileDebugOption;

// For the compiler: name, result kind 0, origin 2, a 500-variable table named like the
// program, labels, 300 sub-program slots, 100 library entries, 65,000 bytes of code, the
// debug flag from the option and then a 10,000-entry line table.
void NewProgram(TProg& program, std::string_view name);
// Empties every field without freeing (what a read starts from).
void ClearProgram(TProg& program);
// Frees the tree; nothing happens while the system is closing.
void FreeProgram(TProg& program);

// Compile error 88 when the handle is set.
void NewCompiledProgram(CompilerProcessType& handle, std::string_view name);
void LoadCompiledProgram(CompilerProcessType& handle, std::string_view fileName);
// Compile error 89 when the handle is empty.
void FreeCompiledProgram(CompilerProcessType& handle);

// Appends n bytes to CompilingProgram's code and notes the line (kind 5, owner and line
// from the compiler's state). Past the capacity: compile error 47; after a compile error
// nothing is emitted.
void EmitCode(const void* bytes, int32_t n);
void EmitInt32(int32_t v);
// Copies n bytes from the position and moves on; past the length: error 41 "cannot read
// buffer". Nothing is read while an error is pending (`target` then is zeroed).
void FetchCode(TProg& program, int32_t n, void* target);
int32_t FetchInt32(TProg& program);
// The CASE record at the position, read as FetchCode reads.
CaseRecord FetchCaseRecord(TProg& program);

// The line of the first (or, with `fromLast`, the last) code entry of `owner` that holds
// the position; -1 when none or without a line table.
int32_t FindLineOfPosition(const TProg& program, int32_t owner, int32_t position, bool fromLast);
// The line of the top program's heading, where its parameters are declared; -1 without
// a line table.
int32_t FindHeaderLine(const TProg& program);
// The last entry of the line; when the top program has none, each sub-program's table in
// turn, whose number then is the owner.
bool FindPositionOfLine(const TProg& program, int32_t line, int32_t& owner, int32_t& kind, int32_t& position);
// The highest kind (1..5) the line tables of the program and its sub-programs give the
// source line; 0 when none names it.
int32_t LineTableKindOf(const TProg& program, int32_t line);

// Texts for the debugger and the program lists.
std::string DescribeVariable(const KvVarType& table, int32_t n);
std::string DescribeLabel(const TLabelEntry& label);
std::string DescribeProgramHeading(const TProg& program);
// The name and the values of the parameters (the first variables) in parentheses.
std::string DescribeCall(const TProg& program);

// The program file. Writing gives the final I/O or overflow code (0 on success); a tree
// that does not fit the stream writes nothing and gives 1. Reading sets compile error 43
// for a file that is not a program file or is damaged, 94 for another version; the
// program then stays cleared.
int32_t WriteProgramFile(const TProg& program, std::string_view fileName);
void ReadProgramFile(TProg& program, std::string_view fileName);
// The same on a stream: the tree's bytes without the file's length word.
void WriteProgramStream(const TProg& program, TKvStream& stream);
bool ReadProgramStream(TProg& program, TKvStream& stream);

// The libraries of a run: a list of loaded program trees per level.
struct ProgramLibraryType {
  int32_t capacity = 0;
  std::vector<std::unique_ptr<TProg>> programs;

  int32_t count() const { return static_cast<int32_t>(programs.size()); }
};
ProgramLibraryType* CurrentLibraryList();
// Parks the current list on a stack of 100 and makes a new one. Runs and compiles nested
// deeper (a program that runs itself without end) find the stack full: false, with the
// current error 263 and nothing changed.
bool PushLibraryList(int32_t capacity);
// Frees the current list with its programs and makes the parked one current.
void PopLibraryList();
// Frees every list (system stop; tests).
void FreeLibraryLists();
// Appends the program and gives its slot (1-based); a full list is compile error 134
// with the program's name, and gives 0 (the program is freed).
int32_t AddLibraryProgram(ProgramLibraryType& list, std::unique_ptr<TProg> program);
// Loads the program's libraries into the current library list and registers their
// routines in the current function list; gives how many functions it registered (the
// run removes as many afterwards).
int32_t LoadProgramLibraries(const TProg& program);

}  // namespace kv
