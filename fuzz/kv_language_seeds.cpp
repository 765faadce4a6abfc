// Writes the seed corpora of the language fuzzers with our own writers:
// kv_language_seeds <folder> makes <folder>/fuzz_kv_program_file and
// <folder>/fuzz_kv_expression.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "kv/foundation/KvStream.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/compiler/ExpressionCompiler.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/programs/TProg.h"

namespace {

void Save(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The result type is required by the compiler call but dropped here. Variables named in the text
// must already be in Globals, which is why main adds A and T before anything is compiled.
std::string Blob(const char* text) {
  std::string blob;
  int32_t type = 0;
  kv::CompileExpression(text, blob, type);
  return blob;
}

// Builds a program by emitting its code by hand and returns the written stream. The Emit calls
// take no program argument: they write to whatever CompilingProgram points at, so the pointer must
// be moved before each program's code.
std::string ProgramBytes(bool debug, int subs) {
  // A global that keeps its value after the return, so each call sets it both ways.
  kv::CompileDebugOption = debug ? 1 : 0;
  kv::TProg top;
  kv::NewProgram(top, "SEED.PCC");
  top.signature = "\x01";
  top.byRefMask = "1";
  top.resultKind = 1;
  kv::TypedValue v;
  kv::SetValueNumber(v, 1);
  kv::AddVariable(top.variables, "N", v);
  kv::AddLabel(top.labels, "L");
  kv::CompilingProgram = &top;
  kv::EmitInt32(kv::kOpcAssignTop);
  kv::EmitInt32(1);
  // Compiled ahead of the emits below because the length precedes the code in the stream.
  const std::string blob = Blob("A * 2 + 1");
  kv::EmitInt32(static_cast<int32_t>(blob.size()));
  kv::EmitCode(blob.data(), static_cast<int32_t>(blob.size()));
  kv::EmitInt32(kv::kOpcEndMain);
  for (int i = 0; i < subs; ++i) {
    auto sub = std::make_unique<kv::TProg>();
    kv::NewProgram(*sub, "SUB" + std::to_string(i));
    sub->nested = 1;
    // Emission now goes to the nested program; top already has its closing opcode. Moving the
    // unique_ptr into the list later leaves the object at the same address.
    kv::CompilingProgram = sub.get();
    kv::EmitInt32(kv::kOpcEndSub);
    top.subPrograms.items.push_back(std::move(sub));
  }
  top.libraries.entries.push_back({"LIB.KVP", 1, 0});
  // The programs are about to go out of scope, so the global must not keep pointing at one.
  kv::CompilingProgram = nullptr;
  kv::TKvStream s;
  kv::InitKvStream(s, kv::kProgramStreamCapacity);
  kv::WriteProgramStream(top, s);
  // Only the first position bytes were written; the buffer may be larger.
  std::string out(reinterpret_cast<const char*>(s.buffer.data()), static_cast<size_t>(s.position));
  kv::DoneKvStream(s);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kv_language_seeds <folder>\n");
    return 2;
  }
  // The function list and the global variables must stand before the first compile, since the
  // expressions below call SIN, ROUND and SCOPY and read A as a number and T as a text.
  kv::PushFunctionList();
  kv::InitVarTable(kv::Globals, kv::kVarTableCapacity, "GLOBALS");
  kv::TypedValue v;
  kv::SetValueNumber(v, 3);
  kv::AddVariable(kv::Globals, "A", v);
  kv::SetValueText(v, "text");
  kv::AddVariable(kv::Globals, "T", v);
  const std::filesystem::path root(argv[1]);
  const auto programs = root / "fuzz_kv_program_file";
  const auto expressions = root / "fuzz_kv_expression";
  std::filesystem::create_directories(programs);
  std::filesystem::create_directories(expressions);
  Save(programs / "plain", ProgramBytes(false, 0));
  Save(programs / "debug_subs", ProgramBytes(true, 2));
  const char* texts[] = {"1+2*3", "-A^2 + (A DIV 2) MOD 3", "T + 'x' = 'textx'", "SIN(A) + ROUND(2.5)",
                         "SCOPY(T, 2, 3) + (1, 2)", "A >= 1 AND A <> 2 OR 0"};
  int n = 0;
  // Each expression gives three seeds that differ in their first byte: 0 before the source text, 1
  // before its compiled code, 2 before the source text again. The prefix is built by count because
  // the literal "\0" would convert to an empty string.
  for (const char* t : texts) {
    Save(expressions / ("text" + std::to_string(n)), std::string(1, '\0') + t);
    Save(expressions / ("blob" + std::to_string(n)), std::string(1, '\1') + Blob(t));
    Save(expressions / ("calc" + std::to_string(n)), std::string(1, '\2') + t);
    ++n;
  }
  return 0;
}
