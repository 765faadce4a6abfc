// Writes the seed corpus of fuzz_chart_objset with our own writers:
// make_chart_seeds <folder> makes <folder>/fuzz_chart_objset. Each seed is the reader byte
// (0 a set, 1 one object) and the stream.
#include <filesystem>
#include <fstream>
#include <string>

#include "kv/chart/ChartObject.h"
#include "kv/chart/GroupObj.h"
#include "kv/chart/ObjSet.h"
#include "kv/chart/PolyObj.h"
#include "kv/foundation/KvStream.h"

namespace {

void Put(const std::filesystem::path& file, char reader, kv::TKvStream& s) {
  std::ofstream(file, std::ios::binary) << reader
                                        << std::string(s.buffer.begin(), s.buffer.begin() + s.position);
}

std::unique_ptr<kv::KvChartObject> Figure(int32_t x, int32_t y, bool curve) {
  kv::IRectObj r;
  kv::InitIRect(r, x, y, x + 40, y + 30);
  auto o = std::make_unique<kv::KvChartObject>();
  o->attr.kind = kv::kKindPoly;
  o->poly = curve ? kv::NewEllipsePoly(r, false) : kv::NewRectPoly(r);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fuzz_chart_objset";
  std::filesystem::create_directories(dir);
  for (int n : {0, 1, 3}) {
    kv::ObjSetType set;
    kv::ObjSetInit(set, n == 3 ? 16000 : 5);
    for (int i = 0; i < n; ++i) {
      auto o = Figure(i * 50, -i * 20, i % 2 == 1);
      kv::ObjSetAddObject(set, o);
    }
    if (n == 3) {
      set.at(2).attr.style = 1;
      set.at(2).attr.command = "URL example";
    }
    kv::TKvStream s;
    kv::InitKvStream(s, 1 << 16);
    kv::ObjSetWrite(set, s);
    Put(dir / ("set" + std::to_string(n)), 0, s);
  }
  auto inner = kv::NewChartObject(kv::kKindGroup);
  kv::AddGroupMember(*inner->group, Figure(0, 0, true));
  kv::AddGroupMember(*inner->group, Figure(100, 0, false));
  auto outer = kv::NewChartObject(kv::kKindGroup);
  kv::AddGroupMember(*outer->group, std::move(inner));
  kv::AddGroupMember(*outer->group, kv::NewChartObject(3));
  kv::TKvStream s;
  kv::InitKvStream(s, 1 << 16);
  kv::WriteChartObject(*outer, s);
  Put(dir / "group", 1, s);
  return 0;
}
