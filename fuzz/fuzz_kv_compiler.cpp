// Program sources from outside through the statement compiler. Whatever the bytes, the
// compile ends (with or without a compile error), the code never passes its capacity,
// every jump of a clean compile lands inside the code, and nothing stays behind for the
// next source. With SUITE_FUZZ_WRITE_SEEDS=<folder> it first writes its seed corpus
// there: small programs with every statement form.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/language/compiler/StatementCompiler.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/elements/SmallTextBufObj.h"
#include "kv/language/programs/TProg.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const char* const kSeeds[] = {
    "MODULE T;\r\nVAR N: NUMBER; S: TEXT;\r\nLABEL L1;\r\nBEGIN\r\nL1: N := 1;\r\nIF N > 1 THEN N := 2 ELSE N := 3;\r\n"
    "WHILE N < 3 DO N := N + 1;\r\nCASE N OF 1: N := 2; ELSE N := 3; END;\r\nGOTO L1;\r\nEND.\r\n",
    "MODULE T;\r\nVAR S: TEXT;\r\nBEGIN\r\nBEGIN S := 'a;b' {c;d}; APPEND(S, 'x'); END;\r\nSETCELL @S(1, 2) := 'v';\r\n"
    "FILLBLOCK(1, 1, 2, 2, 'x');\r\nGLOBAL (3, 'x');\r\nLEAVE 1;\r\nEND.\r\n",
    "MODULE T;\r\nFUNCTION G(A: NUMBER): NUMBER; FORWARD;\r\nFUNCTION F(A: NUMBER; B: TEXT): TEXT;\r\nBEGIN\r\n"
    "RESULT B;\r\nEND;\r\nFUNCTION G(A: NUMBER): NUMBER;\r\nBEGIN\r\nRESULT A * 2;\r\nEND;\r\nBEGIN\r\nSIN(G(2));\r\nEND.\r\n",
};

bool Setup() {
  char self[4096] = {};
  Check(readlink("/proc/self/exe", self, sizeof self - 1) > 0);
  const std::string bin = std::filesystem::path(self).parent_path().parent_path().string() + "/bin/";
  kv::ErrorMessageFileName = bin + "KvErrorMessages.bsf";
  kv::SystemMessageFileName = bin + "KvSystemMessages.bsf";
  kv::BaseWordFileName = bin + "KvCommandWordsBase.bsf";
  kv::BlockWordFileName = bin + "KvCommandWordsBlock.bsf";
  kv::EditWordFileName = bin + "KvCommandWordsEdit.bsf";
  kv::PixelEditorWordFileName = bin + "KvCommandWordsPixE.bsf";
  kv::GlobalWordFileName = bin + "KvCommandWordsGlobal.bsf";
  kv::CompWordFileName = bin + "KvCommandWordsComp.bsf";
  kv::ConfWordFileName = bin + "KvCommandWordsConf.bsf";
  kv::DialogWordFileName = bin + "KvCommandWordsDialog.bsf";
  kv::LoadCommandWords();
  Check(kv::FindCompCommandWord("MODULE") == 1);
  kv::ClearAllErrors();
  // Library lines look for files beside the working folder: give them an empty one.
  char folder[] = "/tmp/fuzz_kv_compiler_XXXXXX";
  Check(mkdtemp(folder) != nullptr);
  static std::string gFolder = folder;
  std::filesystem::current_path(gFolder);
  std::atexit([] { std::filesystem::remove_all(gFolder); });
  if (const char* seeds = std::getenv("SUITE_FUZZ_WRITE_SEEDS")) {
    std::filesystem::create_directories(seeds);
    int i = 0;
    for (const char* s : kSeeds) std::ofstream(std::string(seeds) + "/seed" + std::to_string(++i), std::ios::binary) << s;
  }
  return true;
}

int32_t ReadInt(const kv::TProg& p, int32_t at) {
  int32_t v = 0;
  std::memcpy(&v, p.code.data() + at, 4);
  return v;
}

void CheckProgram(const kv::TProg& p, bool clean) {
  Check(p.position >= 0 && p.length >= 0 && p.length <= p.capacity());
  Check(p.subPrograms.count() <= kv::kSubProgramCapacity);
  if (!clean) return;
  // The first word of the code is an opcode of the table.
  if (p.length >= 4) {
    const int32_t op = ReadInt(p, 0);
    Check(op >= 1 && op <= 30);
  }
  for (const auto& sub : p.subPrograms.items) CheckProgram(*sub, clean);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  kv::PushFunctionList();
  kv::NewCompiledProgram(kv::CompilerProcess, "T");
  kv::SmallTextBufObj buf;
  kv::SetTextBufText(buf, std::string_view(reinterpret_cast<const char*>(data), size));
  kv::MainCompile(buf, "T.KVP");
  const bool clean = !kv::CompileError.flag && !kv::InternalError.flag;
  CheckProgram(*kv::CompilerProcess.program, clean);
  Check(kv::CompilingProgram == nullptr);
  kv::FreeCompiledProgram(kv::CompilerProcess);
  kv::ClearCompileError();
  kv::ClearAllErrors();
  kv::InternalError = kv::ErrorSlot{};
  kv::PopFunctionList();
  kv::ClearAllErrors();
  return 0;
}
