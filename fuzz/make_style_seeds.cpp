// Writes the seed corpus of fuzz_line_fill_style with our own style writer:
// make_style_seeds <folder> makes <folder>/fuzz_line_fill_style.
#include <filesystem>
#include <fstream>
#include <string>

#include "kv/foundation/KvStream.h"
#include "kv/graphics/LineFillStyle.h"

namespace {

// Writing starts at the front of a fresh stream, so the position afterwards is the number of bytes
// written. Only those are returned, not the whole buffer.
std::string Bytes(const kv::TFillObj& fill) {
  kv::TKvStream s;
  kv::InitKvStream(s, 256);
  kv::WriteLineFillStyle(fill, s);
  return std::string(reinterpret_cast<const char*>(s.buffer.data()), static_cast<size_t>(s.position));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fuzz_line_fill_style";
  std::filesystem::create_directories(dir);
  kv::TFillObj none, pixel, styled, chanel;
  kv::InitDefaultFill(pixel);
  kv::SetStyledLine(styled, {0x112233, 5, 4});
  kv::GradientRec g;
  g.kind = 1;
  g.color2 = 0xFF;
  g.cosine = 1;
  g.profile[0] = 9;
  kv::SetGradientFill(styled, g);
  kv::ChanelLineRec c;
  kv::InitChanelLineRec(c);
  kv::SetChanelLine(chanel, c);
  // The record is reused: color2, cosine and profile[0] keep the values set above, and only kind
  // and centreX differ from the gradient of the previous style.
  g.kind = 3;
  g.centreX = 128;
  kv::SetGradientFill(chanel, g);
  // The last seed joins the four byte strings without a separator, so one style begins where the
  // one before it ends.
  const std::pair<const char*, std::string> seeds[] = {
      {"none", Bytes(none)},
      {"pixel_solid", Bytes(pixel)},
      {"styled_linear", Bytes(styled)},
      {"chanel_shape", Bytes(chanel)},
      {"sequence", Bytes(none) + Bytes(pixel) + Bytes(styled) + Bytes(chanel)},
  };
  for (const auto& [name, bytes] : seeds) std::ofstream(dir / name, std::ios::binary) << bytes;
  return 0;
}
