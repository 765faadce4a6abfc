// The scene-object file reader: the stream part of a KVO file. Whatever the bytes, the
// reader stays inside the set's room and the stream; a set it accepts writes back and
// reads again to the same objects, each with its picture's kind and body.
#include <cstdint>
#include <cstring>
#include <exception>

#include "kv/foundation/KvStream.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/objects/SceneObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  kv::TKvStream in;
  kv::InitKvStream(in, static_cast<int32_t>(size));
  if (size) std::memcpy(in.buffer.data(), data, size);
  in.limit = static_cast<int32_t>(size);
  kv::TKvObjSet set;
  bool ok = false;
  try {
    ok = kv::ReadKvObjSet(set, in);
  } catch (const std::exception&) {
    ok = false;  // a bitmap size no bitmap can have
  }
  if (!ok) return 0;
  if (set.Count > set.Capacity || set.Count > kv::kMainSetCapacity) __builtin_trap();
  kv::TKvStream out;
  kv::InitKvStream(out, static_cast<int32_t>(size) * 2 + 4096);
  kv::WriteKvObjSet(set, out);
  if (out.flag) return 0;
  out.limit = out.position;
  out.position = 0;
  kv::TKvObjSet again;
  if (!kv::ReadKvObjSet(again, out) || again.Count != set.Count) __builtin_trap();
  for (int32_t i = 1; i <= set.Count; ++i)
    if (again.At(i)->X != set.At(i)->X || again.At(i)->CommandLine != set.At(i)->CommandLine ||
        again.At(i)->Picture->Kind != set.At(i)->Picture->Kind ||
        again.At(i)->Picture->HasBody() != set.At(i)->Picture->HasBody())
      __builtin_trap();
  return 0;
}
