/*
 * Turns a true-colour bitmap into 8-bit palette indices, optionally pushing each pixel's rounding
 * error onto pixels not yet visited. ReduceBitmapColors picks a palette and a lookup,
 * MakeDitherEngine supplies the engine, and one loop asks the engine for its column, hands it that
 * pixel and stores the index. The engine owns the scan position, so PickIndex or Skip must run
 * once per column and EndRow once per row, or the error buffers lose step with the pixels. The
 * Floyd-Steinberg engine keeps one row of sums per channel, while the other kernels share a ring
 * of whole rows.
 */
#include "kv/graphics/GIFDither.h"

#include <algorithm>
#include <utility>

namespace kv {

namespace {

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

int TDitherEngine::PickIndex(int red, int green, int blue) { return Choose(red, green, blue); }

// With width 4 the first row leaves the column at 4; the direction becomes -1 and the next row
// starts at 3 and runs down to -1, after which a row starts at 0 again.
void TDitherEngine::EndRow() {
  direction_ = -direction_;
  column_ = direction_ > 0 ? 0 : width_ - 1;
}

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup& lookup) : TDitherEngine(width, lookup) {
  // The cursor p_ visits cells 0 to width on a rightward row and width + 1 down to 1 on a leftward
  // one, the last of each being written by EndRow, hence two extra cells.
  for (auto& row : rows_) row.assign(static_cast<size_t>(width) + 2, 0);
}

// Splits the error into sixteenths, 7 + 5 + 3 + 1. The 7 waits in carried_ for the next pixel; the
// others are summed over three successive pixels in below_ and belowPrevious_ before they are
// stored. Errors of 2, 4 and 6 in a row store 2 + 5 * 4 + 3 * 6 = 40 on the third call.
void TFloydSteinbergDitherer::Spread(const int* error) {
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t e = error[ch];
    rows_[ch][static_cast<size_t>(p_)] = belowPrevious_[ch] + 3 * e;
    belowPrevious_[ch] = below_[ch] + 5 * e;
    below_[ch] = e;
    carried_[ch] = 7 * e;
  }
  p_ += direction_;
}

int TFloydSteinbergDitherer::PickIndex(int red, int green, int blue) {
  int value[3] = {red, green, blue};
  for (int ch = 0; ch < 3; ++ch)
    value[ch] = Clamp255(value[ch] + (rows_[ch][static_cast<size_t>(p_)] + carried_[ch] + 8) / 16);
  // Choose overwrites its arguments with the palette's colour, so value has to keep the wanted
  // one. The error is measured from the clamped value: an excess outside 0-255 is dropped instead
  // of building up.
  int chosen[3] = {value[0], value[1], value[2]};
  const int index = Choose(chosen[0], chosen[1], chosen[2]);
  const int error[3] = {value[0] - chosen[0], value[1] - chosen[1], value[2] - chosen[2]};
  Spread(error);
  return index;
}

// A zero error still has to go through Spread, which stores the pending sums and keeps p_ in step
// with the column.
void TFloydSteinbergDitherer::Skip() {
  const int none[3] = {0, 0, 0};
  Spread(none);
  TDitherEngine::Skip();
}

void TFloydSteinbergDitherer::EndRow() {
  // The row's last sum is still pending and is stored here; the carries are then zeroed so that
  // nothing leaks into the first pixel of the next row.
  for (int ch = 0; ch < 3; ++ch) {
    rows_[ch][static_cast<size_t>(p_)] = belowPrevious_[ch];
    carried_[ch] = below_[ch] = belowPrevious_[ch] = 0;
  }
  TDitherEngine::EndRow();
  p_ = direction_ > 0 ? 0 : width_ + 1;
}

TKernelDitherer::TKernelDitherer(int width, TColorLookup& lookup, int rows, int pad, int divisor,
                                 std::vector<TDitherWeight> kernel)
    : TDitherEngine(width, lookup), pad_(pad), divisor_(divisor), kernel_(std::move(kernel)) {
  rows_.resize(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    // With pad columns on each side, a kernel reaching past the edge writes in bounds without a
    // test, and error landing there is never read. So pad must be at least the kernel's largest
    // offset, and rows must exceed its highest row number.
    rows_[static_cast<size_t>(i)].assign((static_cast<size_t>(width) + 2 * pad) * 3, 0);
    order_.push_back(i);
  }
}

int TKernelDitherer::PickIndex(int red, int green, int blue) {
  // Saved before Choose moves column_ on, because the error is spread around the pixel just
  // matched.
  const int col = column_;
  int32_t* current = rows_[static_cast<size_t>(order_[0])].data() + static_cast<size_t>(col + pad_) * 3;
  int value[3] = {red, green, blue};
  const int d = divisor_ / 2;
  for (int ch = 0; ch < 3; ++ch) value[ch] = Clamp255(value[ch] + (current[ch] + d) / divisor_);
  int chosen[3] = {value[0], value[1], value[2]};
  const int index = Choose(chosen[0], chosen[1], chosen[2]);
  const int error[3] = {value[0] - chosen[0], value[1] - chosen[1], value[2] - chosen[2]};
  for (const TDitherWeight& w : kernel_) {
    int32_t* cell = rows_[static_cast<size_t>(order_[static_cast<size_t>(w.row)])].data() +
                    static_cast<size_t>(col + w.dx * direction_ + pad_) * 3;
    for (int ch = 0; ch < 3; ++ch) cell[ch] += w.weight * error[ch];
  }
  return index;
}

void TKernelDitherer::EndRow() {
  std::vector<int32_t>& finished = rows_[static_cast<size_t>(order_[0])];
  // The row must be zero before it moves to the end, where it collects error for the farthest row.
  // With three rows the order 0, 1, 2 becomes 1, 2, 0.
  std::fill(finished.begin(), finished.end(), 0);
  std::rotate(order_.begin(), order_.begin() + 1, order_.end());
  TDitherEngine::EndRow();
}

// The weights add up to the divisor (12 + 20 + 10 = 42), here and in the kernels below, so the
// whole error is passed on; change one only together with the other.
TStuckiDitherer::TStuckiDitherer(int width, TColorLookup& lookup)
    : TKernelDitherer(width, lookup, 3, 2, 42,
                      {{0, 1, 8}, {0, 2, 4},                                           //
                       {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},      //
                       {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}) {}

TSierraDitherer::TSierraDitherer(int width, TColorLookup& lookup)
    : TKernelDitherer(width, lookup, 3, 2, 32,
                      {{0, 1, 5}, {0, 2, 3},                                           //
                       {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},      //
                       {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}) {}

TJaJuNiDitherer::TJaJuNiDitherer(int width, TColorLookup& lookup)
    : TKernelDitherer(width, lookup, 3, 2, 48,
                      {{0, 1, 7}, {0, 2, 5},                                           //
                       {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},      //
                       {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}) {}

TBurkesDitherer::TBurkesDitherer(int width, TColorLookup& lookup)
    : TKernelDitherer(width, lookup, 2, 2, 32,
                      {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}) {}

TSteveArcheDitherer::TSteveArcheDitherer(int width, TColorLookup& lookup)
    : TKernelDitherer(width, lookup, 4, 3, 200,
                      {{0, 2, 32},                                                     //
                       {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},             //
                       {2, -2, 12}, {2, 0, 26}, {2, 2, 12},                           //
                       {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}) {}

std::unique_ptr<TDitherEngine> MakeDitherEngine(int mode, int width, TColorLookup& lookup) {
  switch (mode) {
    case 0: return std::make_unique<TDitherEngine>(width, lookup);
    case 1: return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
    case 2: return std::make_unique<TStuckiDitherer>(width, lookup);
    case 3: return std::make_unique<TSierraDitherer>(width, lookup);
    case 4: return std::make_unique<TJaJuNiDitherer>(width, lookup);
    case 5: return std::make_unique<TSteveArcheDitherer>(width, lookup);
    case 6: return std::make_unique<TBurkesDitherer>(width, lookup);
    default: return nullptr;
  }
}

TGIFBitmap ReduceBitmapColors(TGIFBitmap& source, int method, int mode, const TGIFPalette* palette, int bits) {
  TGIFBitmap result;
  if (method == 0) {
    result = source;
    // Constructing the reader converts the copy to 24 bits in place, which is all it is needed
    // for.
    TDIBReader wide(result, pfGIF24bit);
    return result;
  }
  if (method < 1 || method > 9 || source.Empty()) return result;
  TDIBReader reader(source, pfGIF24bit);
  TGIFPaletteHandle chosen;
  std::unique_ptr<TColorLookup> lookup;
  switch (method) {
    case 1: chosen = SystemDefaultPalette(); break;
    case 2: chosen = HalftonePalette(); break;
    case 3: chosen = FourGreyPalette(); break;
    case 4: chosen = BlackWhitePalette(), lookup = std::make_unique<TMonochromeLookup>(); break;
    case 5: chosen = GreyRampPalette(), lookup = std::make_unique<TGrayScaleLookup>(); break;
    case 6: chosen = WebSafePalette(), lookup = std::make_unique<TNetscapeColorLookup>(); break;
    case 7:
      // The clamp keeps the palette between 2 and 256 colours, which an 8-bit pixel can index;
      // bits of 3 asks for 8.
      chosen = BuildOptimizedPalette(source, 1 << std::clamp(bits, 1, 8), 8, false);
      lookup = std::make_unique<TFastColorLookup>(*chosen);
      break;
    case 8: chosen = BuildOptimizedPalette(source, 256, 8, true); break;
    case 9: chosen = std::make_shared<TGIFPalette>(palette ? *palette : TGIFPalette{}); break;
  }
  if (!lookup) lookup = std::make_unique<TSlowColorLookup>(*chosen);
  // A null or empty caller's palette ends here, with an empty result.
  if (lookup->Colors() == 0) return result;
  if (method == 6 && mode == 0) {
    // Nearest web-safe colour is a lookup per channel: the default reduction of every
    // frame a movie is exported with.
    uint8_t level[3][256];
    // Nearest rewrites its arguments, so the channel just used is zeroed before the next one is
    // tried. The three indices can be added because each channel contributes its own independent
    // term to a web-safe index.
    for (int c = 0; c < 256; ++c) {
      int r = c, g = 0, b = 0;
      const int index = lookup->Nearest(r, g, b);
      level[0][c] = static_cast<uint8_t>(index);
      r = 0, g = c;
      level[1][c] = static_cast<uint8_t>(lookup->Nearest(r, g, b));
      g = 0, b = c;
      level[2][c] = static_cast<uint8_t>(lookup->Nearest(r, g, b));
    }
    TDIBWriter writer(result, chosen, source.height, source.width, pfGIF8bit);
    for (int32_t y = 0; y < source.height; ++y) {
      const uint8_t* p = reader.RowPointer(y);
      uint8_t* out = writer.RowPointer(y);
      for (int32_t x = 0; x < source.width; ++x, p += 3)
        out[x] = static_cast<uint8_t>(level[0][p[2]] + level[1][p[1]] + level[2][p[0]]);
    }
    writer.Finish();
    return result;
  }
  std::unique_ptr<TDitherEngine> engine = MakeDitherEngine(mode, source.width, *lookup);
  if (!engine) return result;
  TDIBWriter writer(result, chosen, source.height, source.width, pfGIF8bit);
  for (int32_t y = 0; y < source.height; ++y) {
    const uint8_t* in = reader.RowPointer(y);
    uint8_t* out = writer.RowPointer(y);
    // The engine decides the order of the columns, so the loop ends when the column leaves the row
    // on either side.
    for (int x = engine->Column(); x >= 0 && x < source.width; x = engine->Column()) {
      const uint8_t* p = in + static_cast<size_t>(x) * 3;
      out[x] = static_cast<uint8_t>(engine->PickIndex(p[2], p[1], p[0]));
    }
    engine->EndRow();
  }
  writer.Finish();
  return result;
}

}  // namespace kv
