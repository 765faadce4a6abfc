// Vector-font file images on arbitrary bytes. A font that reads keeps its glyph slots
// consistent, lays out in the compact form a vector text stores, and that form reads
// back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/ViewMapping.h"

namespace {

// Each glyph stores its own copy of the font's grid, so the compact form may be several
// times the file: the room grows until it holds the form, within what a chart may hold.
std::string Compact(const kv::TVFontObj& font, size_t room) {
  for (;; room *= 2) {
    kv::TKvStream s;
    kv::InitKvStream(s, static_cast<int32_t>(room));
    kv::WriteEmbeddedVFont(font, s);
    if (!s.flag) return std::string(s.buffer.begin(), s.buffer.begin() + s.position);
    if (room >= (size_t{1} << 26)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kv::CreateGlobalStacks();
    return true;
  }();
  (void)ready;
  if (size > (1 << 20)) return 0;
  kv::InitChartScope();
  kv::ViewZoom = 1;
  kv::TKvStream s;
  kv::InitKvStream(s, static_cast<int32_t>(size));
  kv::WriteStreamBytes(s, data, size);
  s.position = 0;
  s.flag = 0;
  kv::TVFontObj font;
  if (kv::ReadVFontFileImage(font, s)) {
    for (size_t n = 0; n < 256; ++n)
      if (font.outline[n] && (!font.grids[n] || !font.descriptors[n])) std::abort();
    const std::string once = Compact(font, 2 * size + 1024);
    kv::TKvStream again;
    kv::InitKvStream(again, static_cast<int32_t>(once.size()));
    kv::WriteStreamBytes(again, once.data(), once.size());
    again.position = 0;
    kv::TVFontObj back;
    if (!kv::ReadEmbeddedVFont(back, again) || again.position != again.limit) std::abort();
    if (Compact(back, 2 * size + 1024) != once) std::abort();
  }
  kv::ClearAllErrors();
  return 0;
}
