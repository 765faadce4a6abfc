// What the web map reads from outside: the configuration file beside a chart and the
// header of the map server's answer. Whatever the bytes: a configuration leaves the map
// ready only with a usable server, port and picture size, and the zoom it then chooses
// stays within its limits at a scale a map can have; a header gives a length within the
// picture limit or none.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kv/editors/exchange/WebMap.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    kv::WebMap = kv::MapState{};
    kv::ParseMapConfig(text);
    const kv::MapState& m = kv::WebMap;
    if (m.status == kv::kMapReady) {
      Check(!m.host.empty() && m.port > 0 && m.port <= 65535 && m.gssize > 0 && m.ixmapscale > 0);
      kv::ChooseMapZoom(1000, 800);
      Check(m.zoom >= -30 && m.zoom <= 30 && std::isfinite(m.scale) && m.scale > 0);
      kv::MapSourceRect(1000, 800);
      (void)kv::BuildMapRequest(kv::ChartToGeo(123, -456));
    }
  } else {
    bool picture = false;
    int64_t length = 0;
    if (kv::ParseMapAnswerHeader(text, picture, length)) Check(length >= -1 && length <= kv::kMaxMapPictureBytes);
  }
  return 0;
}
