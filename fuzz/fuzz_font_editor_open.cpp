// Font files opened by the vector-font editor from arbitrary bytes. A file that opens is
// saved, and the saved file opens and saves again to the same bytes: what the editor
// writes it reads back exactly. A save may instead refuse what it cannot work out (a
// range or overflow error), saying so with the open glyph kept. A file that does not open
// leaves the editor's font and open glyph whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/fontedit/FontEditor.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/Plotting.h"

namespace {

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = fuzzsupport::MakeFolder("fuzz_font_editor_open");
  static kv::BMFast bitmap;
  static std::unique_ptr<kv::BMFastCanvas> canvas;
  static const bool ready = [] {
    kv::CreateGlobalStacks();
    kv::InitBMFast(bitmap, 200, 150, 4);
    canvas = std::make_unique<kv::BMFastCanvas>(bitmap);
    return true;
  }();
  (void)ready;
  if (size > (1 << 20)) return 0;
  // The file as the editor's loader reads it: its length, then the stream image.
  const std::string in = folder + "/IN.KVV", once = folder + "/ONCE.KVV", twice = folder + "/TWICE.KVV";
  {
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    const int32_t n = int32_t(size);
    f.write(reinterpret_cast<const char*>(&n), 4);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  kv::IRectObj screen;
  kv::InitIRect(screen, 0, 0, 199, 149);
  kv::InitChartView(screen, canvas.get());
  kv::PlotContext.bitmap = std::make_unique<kv::BMFast>();
  kv::InitFontEditor();
  kv::ChartPaintArea = screen;
  kv::CreateEditorFont();
  kv::NewEditorFont(false);
  if (kv::OpenFontDocument(in, 14)) {
    if (!kv::WriteFontFile(once)) {
      if (!kv::HasPendingError() || kv::FontSet().count != 1 || !kv::FontSet().at(1).poly) std::abort();
    } else {
      if (!kv::OpenFontDocument(once, 14) || !kv::WriteFontFile(twice)) std::abort();
      if (ReadAll(once) != ReadAll(twice)) std::abort();
    }
  } else if (kv::FontSet().count != 1 || !kv::FontSet().at(1).poly) {
    std::abort();
  }
  kv::ClearAllErrors();
  kv::DoneFontEditor();
  kv::DoneChartView();
  kv::PlotContext = kv::PlotContextRec{};
  return 0;
}
