// HPGL plotter files from outside. Whatever the bytes: the import ends, the set stays
// within its capacity, every figure holds one contour with nodes, every point lies within
// the chart's range, no more lines are skipped than there are; and what was read writes
// out and reads back to the same contours.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/exchange/HpglFile.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "platform/Paths.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Setup() {
  kv::ProgramDir = platform::ExecutableFolder() + "/../bin";
  kv::LoadCommandWords();
  Check(!kv::HasPendingError());
  return true;
}

bool InRange(kv::IPoint p) {
  return p.x >= -kv::kMaxExchangeCoordinate && p.x <= kv::kMaxExchangeCoordinate &&
         p.y >= -kv::kMaxExchangeCoordinate && p.y <= kv::kMaxExchangeCoordinate;
}

std::string Shape(const kv::ObjSetType& set) {
  std::string s;
  for (int32_t i = 1; i <= set.count; ++i) {
    const kv::TPolyObj& f = *set.at(i).poly;
    Check(f.count() == 1 && f.contour(1).count >= 1);
    const kv::TContObj& c = f.contour(1);
    Check(InRange(c.start));
    s += std::to_string(c.start.x) + "," + std::to_string(c.start.y);
    for (const kv::TNodeObj* n = c.first; n; n = n->next) {
      Check(InRange(n->anchor));
      s += ">" + std::to_string(n->anchor.x) + "," + std::to_string(n->anchor.y);
    }
    s += "/";
  }
  return s;
}

}  // namespace

// Inputs of at most 1 KB unless the caller says otherwise: every command acts on its own
// and the pen alone carries over, so a kilobyte reaches what the 15 KB seeds do, at
// several times the runs.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
  static char limit[] = "-max_len=1024";
  static char** args = new char*[static_cast<size_t>(*argc) + 2];
  for (int i = 0; i < *argc; ++i) args[i] = (*argv)[i];
  args[*argc] = limit;
  args[*argc + 1] = nullptr;
  ++*argc;
  *argv = args;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Kept between inputs: a set's room taken afresh for every input costs more than
  // most inputs' reading.
  static kv::ObjSetType set, again;
  if (set.capacity == 0) {
    kv::ObjSetInit(set, kv::kMaxObjSetCapacity);
    kv::ObjSetInit(again, kv::kMaxObjSetCapacity);
  }
  const kv::SkippedRecords skipped = kv::ImportHpglText(text, set);
  Check(set.count <= set.capacity);
  Check(skipped.count >= 0 && size_t(skipped.count) <= kv::SplitExchangeLines(text).size());
  const std::string shape = Shape(set);

  kv::ObjSetType* main = kv::ChartEdit.mainSet;
  kv::ChartEdit.mainSet = &set;
  const std::string written = kv::BuildHpglText();
  kv::ChartEdit.mainSet = main;
  Check(kv::ImportHpglText(written, again).count == 0);
  Check(Shape(again) == shape);
  // Emptied before returning: figures left over look like a leak to the fuzzer, which
  // then runs every input twice and searches the whole heap.
  kv::ObjSetClear(set);
  kv::ObjSetClear(again);
  kv::ClearAllErrors();
  return 0;
}
