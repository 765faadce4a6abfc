#include "kv/language/compiler/CompileDriver.h"

#include <filesystem>
#include <memory>

#include "kv/foundation/Errors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/compiler/StatementCompiler.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/elements/SmallTextBufObj.h"
#include "kv/language/programs/TProg.h"
#include "platform/Paths.h"

namespace kv {

std::string FirstCompileErrorFile;
int32_t FirstCompileErrorLine = 0;
int64_t LastSourceLength = 0;
int64_t LastCompiledSize = 0;

namespace {

// One compile's own state; compiles nest, each with its own.
struct CompileRun {
  std::unique_ptr<SmallTextBufObj> source;
  std::string sourceName;
  std::string pccName;
  KvVarType* savedTop = nullptr;
  KvVarType* savedLocal = nullptr;
  bool prepared = false;
  const CompileRun* outer = nullptr;  // the compile that asked for this one
};
CompileRun* Current = nullptr;

int64_t FileSize(std::string_view name) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(platform::ResolvePath(name), ec);
  return ec ? 0 : static_cast<int64_t>(n);
}

}  // namespace

void ClearFirstCompileError() {
  FirstCompileErrorFile.clear();
  FirstCompileErrorLine = 0;
}

void ReportCompileFailure(std::string_view source) {
  // A source that was never read (not there, not readable) has no line to point at.
  CollectErrors(source);
  if (CurrentError.flag && !FirstCompileErrorFile.empty() && FirstCompileErrorLine > 0)
    SetCurrentError(CurrentError.text + ProgramPlaceText(FirstCompileErrorFile, FirstCompileErrorLine));
}

bool PrepareCompile(std::string_view sourceName) {
  CompileRun& run = *Current;
  ClearCompileError();
  CompilerProcess.program.reset();
  run.sourceName = std::string(sourceName);
  // Compiles and runs nested past the library lists' stack: said as such, not as a source
  // that does not read.
  if (!PushLibraryList(kLibraryCapacity)) {
    ClearAllErrors();
    SetCompileErrorText(kErrProgramsTooDeep, platform::OnDiskName(sourceName));
    return false;
  }
  run.source = std::make_unique<SmallTextBufObj>();
  // Lines stay whole: the statements, not the lines, are held to 255 characters, and
  // indenting one takes nothing from it.
  LoadTextBuf(*run.source, sourceName, true);
  if (CurrentError.flag || InternalError.flag || (ErrorTextStack && HasPendingError())) {
    FreeTextBuf(*run.source);
    run.source.reset();
    PopLibraryList();
    ClearAllErrors();
    SetCompileErrorText(kErrSourceUnreadable, platform::OnDiskName(sourceName));
    return false;
  }
  LastSourceLength = static_cast<int64_t>(run.source->block.size());
  run.pccName = ApplyFileExtension(sourceName, "PCC", true);
  run.savedTop = TopVarTable;
  run.savedLocal = LocalVarTable;
  NewCompiledProgram(CompilerProcess, TextToUpper(StripFileExtension(GetFileBaseName(sourceName))));
  if (CompilerProcess.program) {
    CompilerProcess.program->programName = run.pccName;
    TopVarTable = &CompilerProcess.program->variables;
    CompilingProgram = CompilerProcess.program.get();
  }
  LocalVarTable = nullptr;
  PushFunctionList();
  run.prepared = true;
  return true;
}

void FinishCompile() {
  CompileRun& run = *Current;
  if (!run.prepared) return;
  TopVarTable = run.savedTop;
  LocalVarTable = run.savedLocal;
  if (run.source) FreeTextBuf(*run.source);
  run.source.reset();
  CompilerProcess.program.reset();
  CompilingProgram = nullptr;
  PopFunctionList();
  PopLibraryList();
  run.prepared = false;
}

void CompileProgramFile(std::string_view sourceName) {
  // The libraries it names are looked for beside it.
  AskingProgramScope asking(sourceName);
  // The handle and the compile state found here are the outer compile's (or run's).
  std::unique_ptr<TProg> outerProgram = std::move(CompilerProcess.program);
  TProg* outerCompiling = CompilingProgram;
  const int32_t outerOwner = CompileOwner;
  const int32_t outerLine = CompileSourceLine;
  CompileRun run;
  CompileRun* outerRun = Current;
  run.outer = outerRun;
  Current = &run;
  struct Restore {
    std::unique_ptr<TProg>& outer;
    TProg* compiling;
    int32_t owner, line;
    CompileRun* run;
    ~Restore() {
      if (Current && Current->prepared) FinishCompile();
      CompilerProcess.program = std::move(outer);
      CompilingProgram = compiling;
      CompileOwner = owner;
      CompileSourceLine = line;
      Current = run;
    }
  } restore{outerProgram, outerCompiling, outerOwner, outerLine, outerRun};

  int32_t errorLine = 0;
  const bool internalBefore = InternalError.flag;
  // A library that needs, through its own libraries, the program being compiled.
  bool inCycle = false;
  const std::string native = platform::ResolvePath(sourceName);
  for (const CompileRun* r = outerRun; r && !inCycle; r = r->outer)
    inCycle = platform::ResolvePath(r->sourceName) == native;
  if (inCycle) {
    SetCompileErrorText(kErrLibraryCycle, platform::OnDiskName(sourceName));
    // Its place is the line of the program that asked for it again.
    if (FirstCompileErrorFile.empty()) {
      FirstCompileErrorFile = outerRun->sourceName;
      FirstCompileErrorLine = outerLine;
    }
  } else if (!platform::FileExists(sourceName)) {
    SetCompileErrorText(kErrFileNotFound, platform::OnDiskName(sourceName));
  } else if (PrepareCompile(sourceName)) {
    // A source the buffer had to cut would compile into something other than it says;
    // the error names the line where it was cut.
    if (run.source->overLimit) {
      CompileSourceLine = run.source->lineCount;
      SetCompileError(kErrSourceTooLong);
    }
    if (!CompileError.flag) MainCompile(*run.source, sourceName);
    errorLine = CompileSourceLine;
    // A full compiler stack is a failed compile like any other: no program is written.
    if (!CompileError.flag && InternalError.flag && !internalBefore) {
      CompileError.flag = 1;
      CompileError.text = InternalError.text;
      InternalError.flag = 0;
      InternalError.text.clear();
    }
    if (!CompileError.flag && CompilerProcess.program) {
      const int32_t io = WriteProgramFile(*CompilerProcess.program, run.pccName);
      if (io != 0) {
        CompileError.flag = 1;
        CompileError.text = CutText(WriteErrorText(run.pccName, io));
      }
      else LastCompiledSize = FileSize(run.pccName);
    }
    FinishCompile();
    // The compiled program of a source that no longer compiles is not that source's
    // program: nothing may run it in its place.
    if (CompileError.flag) {
      std::error_code ec;
      std::filesystem::remove(platform::ResolvePath(run.pccName), ec);
    }
  }
  if (CompileError.flag && FirstCompileErrorFile.empty()) {
    FirstCompileErrorFile = std::string(sourceName);
    FirstCompileErrorLine = errorLine;
  }
}

void CompileProgramFileWithLines(std::string_view sourceName) {
  const uint8_t saved = CompileDebugOption;
  CompileDebugOption = 1;
  CompileProgramFile(sourceName);
  CompileDebugOption = saved;
}

ProgramStructure DescribeProgramStructure(const TProg& program, int32_t item) {
  ProgramStructure s;
  s.caption = "Kv Compiler " + ApplyFileExtension(program.programName, "KVP", true);
  s.procedures.push_back(DescribeProgramHeading(program));
  for (const auto& sub : program.subPrograms.items) s.procedures.push_back(DescribeProgramHeading(*sub));
  const TProg* chosen = item >= 1 && item <= program.subPrograms.count()
                            ? program.subPrograms.items[static_cast<size_t>(item - 1)].get()
                            : &program;
  for (int32_t n = 1; n <= chosen->variables.count; ++n) s.variables.push_back(DescribeVariable(chosen->variables, n));
  for (int32_t n = 0; n < chosen->labels.count && static_cast<size_t>(n) < chosen->labels.labels.size(); ++n)
    s.labels.push_back(DescribeLabel(chosen->labels.labels[static_cast<size_t>(n)]));
  return s;
}

}  // namespace kv
