// Compiled program files from outside. The bytes are the stream a PCC file holds after
// its length word. Whatever they are, the reader keeps inside the stream and fails with
// compile error 43 or 94; a tree it accepts is written again, read back and written a
// third time to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kv/foundation/Errors.h"
#include "kv/foundation/KvStream.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/programs/TProg.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Written(const kv::TProg& program) {
  kv::TKvStream s;
  kv::InitKvStream(s, kv::kProgramStreamCapacity);
  kv::WriteProgramStream(program, s);
  Check(s.flag == 0);
  std::string out(reinterpret_cast<const char*>(s.buffer.data()), static_cast<size_t>(s.position));
  kv::DoneKvStream(s);
  return out;
}

bool Read(const std::string& bytes, kv::TProg& program) {
  kv::TKvStream s;
  kv::InitKvStream(s, static_cast<int32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(s.buffer.data(), bytes.data(), bytes.size());
  const bool ok = kv::ReadProgramStream(program, s);
  Check(s.position >= 0 && s.position <= static_cast<int32_t>(bytes.size()));
  kv::DoneKvStream(s);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(kv::kProgramStreamCapacity)) return 0;
  kv::ClearCompileError();
  const std::string input(reinterpret_cast<const char*>(data), size);
  kv::TProg program;
  if (!Read(input, program)) {
    Check(kv::CompileError.flag == 1);
    Check(program.subPrograms.count() == 0 && program.code.empty());
    kv::ClearCompileError();
    return 0;
  }
  Check(program.length == program.capacity());
  for (const auto& sub : program.subPrograms.items) Check(sub->nested == 1);
  const std::string first = Written(program);
  kv::TProg again;
  Check(Read(first, again));
  Check(Written(again) == first);
  return 0;
}
