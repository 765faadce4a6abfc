#include "kv/mainwindow/events/ProgramStart.h"

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/run/RunMachine.h"
#include "platform/Paths.h"

namespace kv {

void SplitStartProgram(std::string_view text, std::string& name, std::string& params) {
  const size_t open = text.find('(');
  name = TrimText(text.substr(0, open));
  params = open == std::string_view::npos ? std::string() : TrimText(text.substr(open + 1));
  if (!params.empty() && params.back() == ')') params.pop_back();
  params = TrimText(params);
}

bool CompileAndRunProgram(std::string_view file, std::string_view params) {
  std::string result;
  return CompileAndRunProgram(file, params, result);
}

bool CompileAndRunProgram(std::string_view file, std::string_view params, std::string& result, bool keepError) {
  result.clear();
  const std::string name = TrimText(file);
  const std::string ext = TextToUpper(SplitFileName(name).ext);
  // Found as the program that asks finds its files; the compiled program lies beside its
  // source.
  std::string source = ApplyFileExtension(name, "KVP", true);
  std::string compiled = ext.empty() || ext == "KVP" ? ApplyFileExtension(name, "PCC", true) : name;
  // Beside the asking program or in the working folder first, the search lists after.
  bool haveCompiled = false, haveSource = false;
  for (const bool lists : {false, true}) {
    if (ext != "KVP") haveCompiled = FindFileOnSearchPath(compiled, lists ? FileTypeOfExtension("PCC") : 0);
    if (!haveCompiled) haveSource = FindFileOnSearchPath(source, lists ? FileTypeOfExtension("KVP") : 0);
    if (haveCompiled || haveSource) break;
  }
  if (haveSource && (ext.empty() || ext == "KVP")) compiled = ApplyFileExtension(source, "PCC", true);
  const bool compile = ext == "KVP" || (ext.empty() && !haveCompiled && haveSource);
  if (compile && !CompileForCaller(source)) {
    if (!keepError) FlushCurrentError();
    return false;
  }
  int32_t kind = 0;
  RunProgramFile(compiled, params, result, kind);
  // A close asked for while the program ran is no error of the program, also where the
  // run machine has added the place it stopped at.
  if (CurrentError.flag && (CurrentError.text == "close" || CurrentError.text.starts_with("close/")))
    ClearCurrentError();
  const bool failed = CurrentError.flag || HasPendingError();
  if (!keepError) FlushCurrentError();
  return !failed;
}

}  // namespace kv
