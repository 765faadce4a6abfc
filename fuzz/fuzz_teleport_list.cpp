// The teleport list on arbitrary chart files: the bytes become a chart that a fixed chart
// links twice (once beside it, once by a name only its folder holds), and the list of the
// fixed chart is written. The listing ends whatever the fuzzed chart links (itself, the
// fixed chart, missing files), leaves the editor's document as it was, and begins with
// the fixed chart's own line in the fixed layout.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/TeleportList.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/SystemUtilities.h"
#include "platform/Paths.h"

namespace {

constexpr size_t kLineLength = 80 + 7 + 5 + 80 + 80 + 4 * 11;

void AddSquare(int32_t x, int32_t y, const char* command) {
  kv::IRectObj r;
  kv::InitIRect(r, x, y, x + 100, y + 100);
  auto f = kv::NewRectPoly(r);
  if (!kv::ObjSetAddPoly(*kv::ChartEdit.mainSet, f)) std::abort();
  kv::ObjAttrType& a = kv::ChartEdit.mainSet->at(kv::ChartEdit.mainSet->count).attr;
  a.style = 1;
  a.command = command;
}

std::string SetBytes() {
  kv::TKvStream s;
  kv::InitKvStream(s, 1 << 16);
  kv::ObjSetWrite(*kv::ChartEdit.mainSet, s);
  return std::string(s.buffer.begin(), s.buffer.begin() + s.position);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& folder = [] {
    kv::CreateGlobalStacks();
    kv::InitChartEditState();
    const std::string& f = fuzzsupport::MakeFolder("fuzz_teleport_list");
    AddSquare(0, 0, "TP HOME");
    AddSquare(1000, 0, ("#" + f + "/IN.KVC").c_str());
    AddSquare(2000, 0, "#IN.KVC");
    if (!kv::SaveChartFile(f + "/TOP.KVC", 1)) std::abort();
    // The document the list must leave alone.
    kv::ObjSetClear(*kv::ChartEdit.mainSet);
    AddSquare(5, 5, "TP KEEP");
    return f;
  }();
  if (size > (1 << 20)) return 0;
  kv::TKvStream s;
  kv::InitKvStream(s, int32_t(size));
  kv::WriteStreamBytes(s, data, size);
  kv::SaveKvStreamFile(s, folder + "/IN.KVC");

  const std::string before = SetBytes();
  const std::string list = folder + "/LIST.TXT";
  kv::WriteTeleportList(folder + "/TOP.KVC", list);
  if (SetBytes() != before) std::abort();
  std::ifstream in(platform::ResolvePath(list), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fixed chart's own teleport comes first, a whole line of the layout; names and
  // commands of the fuzzed chart may hold line breaks of their own.
  if (text.size() < kLineLength + 2 || text.compare(80, 1, "1") != 0 || text.find("\r\n") < kLineLength) std::abort();
  kv::ClearAllErrors();
  return 0;
}
