// The AVI file is written in one pass: every frame has the same size, so all chunk
// sizes are known before the first byte, and only the index comes after the frames.
#include "kv/graphics/KvAviObject.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

#include "kv/foundation/Errors.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/LittleEndian.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {

// Read again for each frame as well as for the stream header, so it must not change while a movie
// is being written.
int32_t AviPixelFormat = pf8bit;

namespace {

// The first two flags go into the main header, while kAviifKeyFrame marks index entries; the equal
// value 0x10 belongs to two separate fields.
constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAvifIsInterleaved = 0x100;
constexpr uint32_t kAviifKeyFrame = 0x10;
// RIFF sizes and index offsets are 32 bits.
constexpr uint64_t kMaxRiffSize = 0xFFFFFFF0u;
// rcFrame holds 16-bit corners.
constexpr int32_t kMaxSide = 32767;

// Takes exactly four characters, without a terminating zero.
void PutTag(std::string& s, const char* tag) { s.append(tag, 4); }
// The cast to uint8_t keeps bytes from 0x80 up from being sign-extended where char is signed.
// There is no range check, so callers test the length first.
uint32_t Get16(std::string_view s, size_t at) {
  return static_cast<uint8_t>(s[at]) | (uint32_t{static_cast<uint8_t>(s[at + 1])} << 8);
}
uint32_t Get32(std::string_view s, size_t at) { return Get16(s, at) | (Get16(s, at + 2) << 16); }

// The size field leaves out the padding byte: a body of 3 bytes records 3 but occupies 8 + 3 + 1.
// RIFF readers expect chunks to start at even offsets.
void PutChunk(std::string& s, const char* tag, std::string_view body) {
  PutTag(s, tag);
  PutLe32(s, static_cast<uint32_t>(body.size()));
  s.append(body);
  if (body.size() % 2) s.push_back('\0');
}

struct Rgb {
  uint8_t r, g, b;
};

// The position in kMono and kVga is the pixel value stored in the frames. PutColorTable writes the
// same arrays that Nearest searches, so the two stay in step.
constexpr std::array<Rgb, 2> kMono = {{{0, 0, 0}, {255, 255, 255}}};
constexpr std::array<Rgb, 16> kVga = {{{0, 0, 0},
                                       {128, 0, 0},
                                       {0, 128, 0},
                                       {128, 128, 0},
                                       {0, 0, 128},
                                       {128, 0, 128},
                                       {0, 128, 128},
                                       {192, 192, 192},
                                       {128, 128, 128},
                                       {255, 0, 0},
                                       {0, 255, 0},
                                       {255, 255, 0},
                                       {0, 0, 255},
                                       {255, 0, 255},
                                       {0, 255, 255},
                                       {255, 255, 255}}};

// Colours carry red in the low byte, the reverse of the byte order in a DIB.
int32_t Red(int32_t c) { return c & 0xFF; }
int32_t Green(int32_t c) { return (c >> 8) & 0xFF; }
int32_t Blue(int32_t c) { return (c >> 16) & 0xFF; }

// Squared distance over the three channels is at most 195075, well within int32. The strict
// comparison lets the earlier entry win a tie.
template <size_t N>
uint32_t Nearest(const std::array<Rgb, N>& table, int32_t c) {
  uint32_t best = 0;
  int32_t bestDistance = std::numeric_limits<int32_t>::max();
  for (size_t i = 0; i < N; ++i) {
    const int32_t dr = Red(c) - table[i].r, dg = Green(c) - table[i].g, db = Blue(c) - table[i].b;
    const int32_t d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<uint32_t>(i);
    }
  }
  return best;
}

// Rounds a channel to the nearest of six levels 51 apart: 25 gives 0, 26 gives 1 and 255 gives 5.
int32_t WebLevel(int32_t v) { return (v * 5 + 127) / 255; }

void PutColorTable(std::string& header, int32_t bits) {
  // A DIB colour table entry is blue, green, red and a reserved zero.
  auto quad = [&](int32_t r, int32_t g, int32_t b) {
    header.push_back(static_cast<char>(b));
    header.push_back(static_cast<char>(g));
    header.push_back(static_cast<char>(r));
    header.push_back('\0');
  };
  if (bits == 1)
    for (const Rgb& c : kMono) quad(c.r, c.g, c.b);
  else if (bits == 4)
    for (const Rgb& c : kVga) quad(c.r, c.g, c.b);
  else {
    // The colour cube runs with blue fastest and red slowest, the order PaletteIndex computes;
    // entry 43 is 51, 51, 51.
    for (int32_t i = 0; i < 216; ++i) quad(i / 36 * 51, i / 6 % 6 * 51, i % 6 * 51);
    // The unused entries are filled with black because the table must have 256 entries to match
    // the size that GetBitmapDIBSizes reports.
    for (int32_t i = 216; i < 256; ++i) quad(0, 0, 0);
  }
}

// At 8 bits the index is computed without a search: red 255, green 128, blue 0 has levels 5, 3, 0
// and gives 198, which the table holds as 255, 153, 0.
uint32_t PaletteIndex(int32_t bits, int32_t c) {
  if (bits == 1) return Nearest(kMono, c);
  if (bits == 4) return Nearest(kVga, c);
  return static_cast<uint32_t>(WebLevel(Red(c)) * 36 + WebLevel(Green(c)) * 6 + WebLevel(Blue(c)));
}

// Writing field by field gives the 40 little-endian bytes of the format whatever the padding or
// byte order of the struct in memory.
std::string HeaderBytes(const TBitmapInfoHeader& h) {
  std::string s;
  PutLe32(s, h.biSize);
  PutLe32(s, static_cast<uint32_t>(h.biWidth));
  PutLe32(s, static_cast<uint32_t>(h.biHeight));
  PutLe16(s, h.biPlanes);
  PutLe16(s, h.biBitCount);
  PutLe32(s, h.biCompression);
  PutLe32(s, h.biSizeImage);
  PutLe32(s, static_cast<uint32_t>(h.biXPelsPerMeter));
  PutLe32(s, static_cast<uint32_t>(h.biYPelsPerMeter));
  PutLe32(s, h.biClrUsed);
  PutLe32(s, h.biClrImportant);
  return s;
}

// The failures of writing the file itself: reported, not thrown.
bool ReportSaveFailure(std::string_view word) {
  PushErrorText(word);
  ShowCollectedErrors();
  return false;
}

}  // namespace

// The alignment is in bits and must be a power of two for the mask to work. Ten pixels of 24 bits
// are 240 bits, rounded up to 256, which is 32 bytes.
int32_t BytesPerScanline(int32_t width, int32_t bitsPerPixel, int32_t alignment) {
  const int64_t bits = int64_t{width} * bitsPerPixel;
  return static_cast<int32_t>(((bits + alignment - 1) & ~int64_t{alignment - 1}) / 8);
}

int32_t PixelFormatBits(int32_t pixelFormat) {
  switch (pixelFormat) {
    case pf1bit:
      return 1;
    case pf4bit:
      return 4;
    case pf8bit:
      return 8;
    case pf24bit:
      return 24;
    case pf32bit:
      return 32;
    default:
      throw AviException("Invalid pixel foramt");
  }
}

void InitBitmapInfoHeader(int32_t width, int32_t height, TBitmapInfoHeader& header, int32_t pixelFormat) {
  header = TBitmapInfoHeader{};
  header.biWidth = width;
  header.biHeight = height;
  header.biBitCount = static_cast<uint16_t>(PixelFormatBits(pixelFormat));
  // A negative height counts by its magnitude, and it is widened before the negation so that the
  // lowest int32 does not overflow.
  const int64_t image = int64_t{BytesPerScanline(width, header.biBitCount, 32)} * (height < 0 ? -int64_t{height} : height);
  // A size beyond the 32-bit field is stored as 0, which the format allows for uncompressed
  // bitmaps. GetBitmapDIBSizes keeps the full 64-bit value.
  header.biSizeImage = image > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(image);
}

void GetBitmapDIBSizes(int32_t width, int32_t height, int32_t pixelFormat, int32_t& headerSize, int64_t& imageSize) {
  const int32_t bits = PixelFormatBits(pixelFormat);
  // Indexed formats add four bytes per colour: 48 at 1 bit, 104 at 4 bits and 1064 at 8 bits. The
  // true-colour formats have the bare 40.
  headerSize = bits <= 8 ? 40 + 4 * (1 << bits) : 40;
  imageSize = int64_t{BytesPerScanline(width, bits, 32)} * (height < 0 ? -int64_t{height} : height);
}

// Needs width x height colours, top row first, and a height that is not negative, since it is
// converted to an unsigned size here.
void GetBitmapDIB(const std::vector<int32_t>& colors, int32_t width, int32_t height, int32_t pixelFormat,
                  std::string& header, std::string& bits) {
  TBitmapInfoHeader h;
  InitBitmapInfoHeader(width, height, h, pixelFormat);
  header = HeaderBytes(h);
  const int32_t bpp = h.biBitCount;
  if (bpp <= 8) PutColorTable(header, bpp);
  const size_t line = static_cast<size_t>(BytesPerScanline(width, bpp, 32));
  bits.assign(line * static_cast<size_t>(height), '\0');
  for (int32_t y = 0; y < height; ++y) {
    // A DIB with positive height stores its bottom row first, so row 0 of the picture goes to the
    // end of the buffer.
    auto* row = reinterpret_cast<uint8_t*>(bits.data()) + line * static_cast<size_t>(height - 1 - y);
    const int32_t* from = colors.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t c = from[x];
      if (bpp >= 24) {
        uint8_t* p = row + static_cast<size_t>(x) * (bpp / 8);
        p[0] = static_cast<uint8_t>(Blue(c));
        p[1] = static_cast<uint8_t>(Green(c));
        p[2] = static_cast<uint8_t>(Red(c));
        if (bpp == 32) p[3] = 0xFF;
      } else {
        const uint32_t index = PaletteIndex(bpp, c);
        const int32_t perByte = 8 / bpp;
        // The leftmost pixel takes the highest bits of its byte: at 4 bits the shifts are 4 and 0,
        // at 1 bit they run from 7 down to 0.
        const int32_t shift = 8 - bpp * (x % perByte + 1);
        // Or-ing the index in relies on the buffer having been zeroed by assign above.
        row[x / perByte] |= static_cast<uint8_t>(index << shift);
      }
    }
  }
}

// The movie starts at a tenth of the screen in each direction, 192 x 108 for 1920 x 1080. A screen
// side below 10 gives 0, which AddVideoStream refuses.
TAviWriter::TAviWriter(int32_t screenWidth, int32_t screenHeight)
    : Height(screenHeight / 10), Width(screenWidth / 10) {}

// Case is ignored in both tests, so any spelling of the extension passes, and a name that differs
// only in case keeps the earlier spelling.
void TAviWriter::SetWavFileName(std::string_view name) {
  const std::string upper = LongTextToUpper(name);
  if (upper == LongTextToUpper(wavFileName_)) return;
  if (upper.size() < 4 || upper.compare(upper.size() - 4, 4, ".WAV") != 0)
    throw AviException("WavFileName must name a file with the .wav extension");
  wavFileName_ = std::string(name);
}

// The work bitmap of one frame: stretched over it, or drawn at the corner on the colour
// of its own top-left pixel. Stretching picks the nearest pixel.
void TAviWriter::FrameColors(const BMFast& bitmap, std::vector<int32_t>& colors) const {
  const size_t w = static_cast<size_t>(Width);
  // A bitmap without pixels leaves the frame at colour 0, which is black, so the frame count and
  // the sizes in the headers still hold.
  colors.assign(w * static_cast<size_t>(Height), 0);
  if (!bitmap.pixels || bitmap.width <= 0 || bitmap.height <= 0) return;
  if (Stretch) {
    // The source columns are the same for every row, so they are computed once: a bitmap 8 wide in
    // a movie 4 wide uses columns 0, 2, 4 and 6. The result stays below bitmap.width because x is
    // below Width.
    std::vector<int32_t> columns(w);
    for (int32_t x = 0; x < Width; ++x)
      columns[static_cast<size_t>(x)] = static_cast<int32_t>(int64_t{x} * bitmap.width / Width);
    for (int32_t y = 0; y < Height; ++y) {
      const auto sy = static_cast<int32_t>(int64_t{y} * bitmap.height / Height);
      int32_t* row = colors.data() + static_cast<size_t>(y) * w;
      for (int32_t x = 0; x < Width; ++x) row[x] = PeekBMFastPixel(bitmap, columns[static_cast<size_t>(x)], sy);
    }
    return;
  }
  std::fill(colors.begin(), colors.end(), PeekBMFastPixel(bitmap, 0, 0));
  // A bitmap larger than the movie is cut at the right and bottom.
  const int32_t cw = std::min(Width, bitmap.width), ch = std::min(Height, bitmap.height);
  for (int32_t y = 0; y < ch; ++y)
    for (int32_t x = 0; x < cw; ++x) colors[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = PeekBMFastPixel(bitmap, x, y);
}

void TAviWriter::FramePixels(const BMFast& bitmap, std::vector<int32_t>& colors, std::string& out) const {
  // The common case, a picture of the movie's size in its own depth, copies rows.
  const int32_t bits = PixelFormatBits(AviPixelFormat);
  // Rows and channel bytes are copied as they lie in memory. This matches the slower path only
  // while BMFast keeps packed rows, bottom row first and blue first, as a DIB does.
  if (bitmap.pixels && bitmap.width == Width && bitmap.height == Height &&
      ((bits == 24 && bitmap.bytesPerPixel == 3) || (bits == 32 && bitmap.bytesPerPixel == 4))) {
    const size_t line = static_cast<size_t>(BytesPerScanline(Width, bits, 32));
    const size_t from = static_cast<size_t>(Width) * static_cast<size_t>(bitmap.bytesPerPixel);
    out.resize(line * static_cast<size_t>(Height));
    for (int32_t y = 0; y < Height; ++y) {
      char* to = out.data() + line * static_cast<size_t>(y);
      std::memcpy(to, bitmap.pixels + from * static_cast<size_t>(y), from);
      // The buffer is reused between frames, so the padding is cleared explicitly. At 10 pixels of
      // 24 bits, 30 bytes are copied and 2 are padding.
      std::memset(to + from, 0, line - from);
      if (bits == 32)
        for (size_t i = 3; i < from; i += 4) to[i] = '\xFF';
    }
    return;
  }
  FrameColors(bitmap, colors);
  // This header is dropped, because the format was stored once for the whole stream by
  // AddVideoStream.
  std::string header;
  GetBitmapDIB(colors, Width, Height, AviPixelFormat, header, out);
}

// Sets frameBytes_ and videoFormat_, which Save builds its headers and size sums from. FrameTime
// must be at least 1 since Save divides by it.
void TAviWriter::AddVideoStream() {
  if (Width < 1 || Height < 1 || Width > kMaxSide || Height > kMaxSide || FrameTime < 1)
    throw AviException("Failed to create AVI video stream");
  TBitmapInfoHeader h;
  InitBitmapInfoHeader(Width, Height, h, AviPixelFormat);
  int32_t headerSize = 0;
  GetBitmapDIBSizes(Width, Height, AviPixelFormat, headerSize, frameBytes_);
  videoFormat_ = HeaderBytes(h);
  if (h.biBitCount <= 8) PutColorTable(videoFormat_, h.biBitCount);
  // Confirms that the bytes built here agree with the size computed separately from the bit depth.
  if (static_cast<int32_t>(videoFormat_.size()) != headerSize) throw AviException("Failed to retrieve bitmap info");
}

// Loads the whole wave file and keeps its format, its sample data and the two rates Save needs.
// hasAudio_ is set last, so an exception on the way leaves the movie marked as silent.
void TAviWriter::AddAudioStream() {
  platform::RecordFile f;
  if (!f.Open(wavFileName_, platform::RecordFile::Mode::Read, 1))
    throw AviException("A disk error occurred while opening the audio file.");
  const int64_t size = f.Size();
  if (size < 0) throw AviException("A disk error occurred while reading the audio file.");
  if (static_cast<uint64_t>(size) > kMaxRiffSize)
    throw AviException("The file could not be opened because of insufficient memory.");
  std::string wav(static_cast<size_t>(size), '\0');
  size_t done = 0;
  if (!f.ReadSome(wav.data(), wav.size(), done) || done != wav.size())
    throw AviException("A disk error occurred while reading the audio file.");
  const char* corrupt = "The file could not be read, indicating a corrupt file or an unrecognized format.";
  if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) throw AviException(corrupt);
  audio_ = Audio{};
  bool haveFormat = false, haveData = false;
  // Walks the chunks in whatever order they come, taking the first format and the first data chunk
  // and skipping the rest. Fewer than 8 bytes left at the end are ignored.
  for (size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t length = Get32(wav, at + 4);
    // The loop condition guarantees at least 8 bytes from here, so the subtraction cannot wrap.
    // Adding length to the position instead could pass the end.
    if (length > wav.size() - at - 8) throw AviException(corrupt);
    const std::string_view body = std::string_view(wav).substr(at + 8, length);
    if (wav.compare(at, 4, "fmt ") == 0 && !haveFormat) {
      // The basic wave format fields take 16 bytes; the reads at 8 and 12 below depend on this
      // test.
      if (length < 16) throw AviException(corrupt);
      audio_.format = std::string(body);
      audio_.bytesPerSecond = Get32(body, 8);
      audio_.blockAlign = Get16(body, 12);
      haveFormat = true;
    } else if (wav.compare(at, 4, "data") == 0 && !haveData) {
      audio_.data = std::string(body);
      haveData = true;
    }
    // An odd chunk is followed by a padding byte that its length does not count: a length of 5
    // advances by 14.
    at += 8 + size_t{length} + length % 2;
  }
  // Both rates serve as divisors in Save or its chunk sizes, so a zero is refused here.
  if (!haveFormat || audio_.blockAlign == 0 || audio_.bytesPerSecond == 0) throw AviException(corrupt);
  if (!haveData) throw AviException("Unable to get audio stream");
  // Drops an incomplete last block, so that the length in blocks is exact: 1003 bytes in blocks of
  // 4 become 1000.
  audio_.data.erase(audio_.data.size() - audio_.data.size() % audio_.blockAlign);
  hasAudio_ = true;
}

// Unusable input throws, whereas a failure to write the movie is shown to the user and returns
// false. The streams must be prepared before Save, which relies on their sizes.
bool TAviWriter::WriteAviFile() {
  if (Bitmaps.empty()) throw AviException("No bitmaps on the Bitmaps list");
  for (size_t i = 0; i < Bitmaps.size(); ++i)
    if (!Bitmaps[i]) throw AviException("Bitmaps[" + std::to_string(i) + "] is not a TBitmap");
  // Clears what an earlier call left, so that a movie without a wave file does not reuse its
  // sound.
  hasAudio_ = false;
  AddVideoStream();
  if (!wavFileName_.empty()) AddAudioStream();
  return Save();
}

// Computes every size first, then writes the headers, the frames with their sound, the remaining
// sound and the index. The sums and the write loops must skip and pad chunks alike, or the sizes
// in the headers would be wrong.
bool TAviWriter::Save() {
  const uint64_t frames = Bitmaps.size();
  // A frame needs no padding byte, as its lines are multiples of 4 bytes.
  const uint64_t frameChunk = 8 + static_cast<uint64_t>(frameBytes_);
  // Audio goes beside the frame it sounds with; what outlasts the video follows in
  // pieces of a second.
  std::vector<uint64_t> audioStarts;  // in blocks, one per audio chunk plus the end
  uint64_t audioBlocks = 0, audioChunkBytes = 0, maxAudioChunk = 0;
  if (hasAudio_) {
    audioBlocks = audio_.data.size() / audio_.blockAlign;
    // Converts a time to whole blocks, capped at the end of the sound. With 176400 bytes a second
    // in blocks of 4, 40 ms gives 1764.
    auto blockAt = [&](uint64_t ms) {
      return std::min<uint64_t>(audioBlocks, ms * audio_.bytesPerSecond / 1000 / audio_.blockAlign);
    };
    // Each boundary is computed from the start of the movie, so rounding does not accumulate from
    // frame to frame.
    for (uint64_t i = 0; i <= frames; ++i) audioStarts.push_back(blockAt(i * static_cast<uint64_t>(FrameTime)));
    // At least one block per step, or the loop below would never end. Two frames of 500 ms with
    // 2.5 seconds of sound give boundaries at 0, 0.5, 1, 2 and 2.5 seconds.
    const uint64_t second = std::max<uint64_t>(1, audio_.bytesPerSecond / audio_.blockAlign);
    while (audioStarts.back() < audioBlocks) audioStarts.push_back(std::min(audioBlocks, audioStarts.back() + second));
    for (size_t i = 0; i + 1 < audioStarts.size(); ++i) {
      const uint64_t bytes = (audioStarts[i + 1] - audioStarts[i]) * audio_.blockAlign;
      if (bytes) audioChunkBytes += 8 + bytes + bytes % 2;
      maxAudioChunk = std::max(maxAudioChunk, bytes);
    }
  }
  uint64_t audioChunks = 0;
  // Empty pieces are neither written nor indexed, so they are not counted.
  for (size_t i = 0; i + 1 < audioStarts.size(); ++i) audioChunks += audioStarts[i + 1] > audioStarts[i];

  const uint32_t streams = hasAudio_ ? 2 : 1;
  std::string head;
  {
    std::string avih;
    // The main header wants microseconds per frame: 40 ms is stored as 40000.
    PutLe32(avih, static_cast<uint32_t>(FrameTime) * 1000u);
    const uint64_t perSecond = static_cast<uint64_t>(frameBytes_) * 1000 / static_cast<uint64_t>(FrameTime) +
                               (hasAudio_ ? audio_.bytesPerSecond : 0);
    PutLe32(avih, static_cast<uint32_t>(std::min<uint64_t>(perSecond, 0xFFFFFFFFu)));
    PutLe32(avih, 0);
    PutLe32(avih, kAvifHasIndex | (hasAudio_ ? kAvifIsInterleaved : 0));
    PutLe32(avih, static_cast<uint32_t>(std::min<uint64_t>(frames, 0xFFFFFFFFu)));
    PutLe32(avih, 0);
    PutLe32(avih, streams);
    PutLe32(avih, static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(frameBytes_, maxAudioChunk), 0xFFFFFFFFu)));
    PutLe32(avih, static_cast<uint32_t>(Width));
    PutLe32(avih, static_cast<uint32_t>(Height));
    for (int i = 0; i < 4; ++i) PutLe32(avih, 0);

    std::string vstrh;
    PutTag(vstrh, "vids");
    PutLe32(vstrh, 0);  // no handler: uncompressed
    PutLe32(vstrh, 0);
    PutLe32(vstrh, 0);  // priority, language
    PutLe32(vstrh, 0);
    // Scale and rate form a fraction, rate over scale, in frames per second: 1000 over 40 is 25.
    PutLe32(vstrh, static_cast<uint32_t>(FrameTime));
    PutLe32(vstrh, 1000);
    PutLe32(vstrh, 0);
    PutLe32(vstrh, static_cast<uint32_t>(std::min<uint64_t>(frames, 0xFFFFFFFFu)));
    PutLe32(vstrh, static_cast<uint32_t>(std::min<uint64_t>(frameBytes_, 0xFFFFFFFFu)));
    PutLe32(vstrh, 0);
    PutLe32(vstrh, 0);
    PutLe16(vstrh, 0);
    PutLe16(vstrh, 0);
    // The right and bottom of the frame rectangle are 16-bit fields, which is why AddVideoStream
    // limits the sides to kMaxSide.
    PutLe16(vstrh, static_cast<uint32_t>(Width));
    PutLe16(vstrh, static_cast<uint32_t>(Height));
    std::string strl;
    PutTag(strl, "strl");
    PutChunk(strl, "strh", vstrh);
    PutChunk(strl, "strf", videoFormat_);

    std::string hdrl;
    PutTag(hdrl, "hdrl");
    PutChunk(hdrl, "avih", avih);
    PutChunk(hdrl, "LIST", strl);
    if (hasAudio_) {
      std::string astrh;
      PutTag(astrh, "auds");
      PutLe32(astrh, 0);
      PutLe32(astrh, 0);
      PutLe32(astrh, 0);
      PutLe32(astrh, 0);
      // The unit of the audio stream is one block, so rate over scale is blocks per second: 176400
      // over 4 is 44100.
      PutLe32(astrh, audio_.blockAlign);
      PutLe32(astrh, audio_.bytesPerSecond);
      PutLe32(astrh, 0);
      PutLe32(astrh, static_cast<uint32_t>(audioBlocks));
      PutLe32(astrh, static_cast<uint32_t>(maxAudioChunk));
      PutLe32(astrh, 0xFFFFFFFFu);
      PutLe32(astrh, audio_.blockAlign);
      for (int i = 0; i < 4; ++i) PutLe16(astrh, 0);
      std::string astrl;
      PutTag(astrl, "strl");
      PutChunk(astrl, "strh", astrh);
      PutChunk(astrl, "strf", audio_.format);
      PutChunk(hdrl, "LIST", astrl);
    }
    // The list size counts its own four-byte "movi" tag but not the "LIST" tag and size before it.
    const uint64_t moviSize = 4 + frames * frameChunk + audioChunkBytes;
    const uint64_t indexSize = 16 * (frames + audioChunks);
    // Adds the "AVI " tag, the two lists and the index, each of these three with its 8-byte chunk
    // header. The RIFF tag and size are not included, hence riffSize + 8 for the whole file below.
    const uint64_t riffSize = 4 + 8 + hdrl.size() + 8 + moviSize + 8 + indexSize;
    if (riffSize > kMaxRiffSize) return ReportSaveFailure("bad size");
    // A movie its disk cannot hold is not begun.
    int why = 0;
    // A negative room skips the test, and the save goes ahead.
    if (const int64_t room = platform::RoomForNewFile(FileName, &why); room >= 0 && riffSize + 8 > static_cast<uint64_t>(room))
      return ReportSaveFailure(DiskRoomText(FileName, static_cast<int64_t>(riffSize + 8), room, why));
    PutTag(head, "RIFF");
    PutLe32(head, static_cast<uint32_t>(riffSize));
    PutTag(head, "AVI ");
    PutChunk(head, "LIST", hdrl);
    // Written by hand instead of through PutChunk, because the body of this list is streamed to
    // the file and never held in one string.
    PutTag(head, "LIST");
    PutLe32(head, static_cast<uint32_t>(moviSize));
    PutTag(head, "movi");
  }

  platform::ReplaceFile out;
  if (!out.Begin(FileName)) return ReportSaveFailure(WriteErrorText(FileName, out.IoResult()));
  std::string index;
  uint32_t offset = 4;  // from the "movi" tag
  // Writes one chunk and records its index entry at the same time, so the order of the index is
  // the order of the file. The offset points at the chunk's tag and then moves past header, body
  // and padding.
  auto chunk = [&](const char* tag, std::string_view body, uint32_t flags) {
    std::string h;
    PutTag(h, tag);
    PutLe32(h, static_cast<uint32_t>(body.size()));
    PutTag(index, tag);
    PutLe32(index, flags);
    PutLe32(index, offset);
    PutLe32(index, static_cast<uint32_t>(body.size()));
    offset += static_cast<uint32_t>(8 + body.size() + body.size() % 2);
    // The explicit length of 1 is needed, as a view built from the bare literal would be empty and
    // write no padding.
    return out.Write(h) && out.Write(body) && (body.size() % 2 == 0 || out.Write(std::string_view("\0", 1)));
  };
  auto audioChunk = [&](size_t i) {
    const uint64_t from = audioStarts[i] * audio_.blockAlign, to = audioStarts[i + 1] * audio_.blockAlign;
    // A piece without sound succeeds without writing, in line with the sums above.
    return to == from || chunk("01wb", std::string_view(audio_.data).substr(from, to - from), kAviifKeyFrame);
  };
  if (!out.Write(head)) return ReportSaveFailure(WriteErrorText(FileName, out.IoResult()));
  std::vector<int32_t> colors;
  std::string pixels;  // one buffer for every frame
  for (size_t i = 0; i < frames; ++i) {
    FramePixels(*Bitmaps[i], colors, pixels);
    if (!chunk("00db", pixels, kAviifKeyFrame)) return ReportSaveFailure(WriteErrorText(FileName, out.IoResult()));
    if (hasAudio_ && !audioChunk(i)) return ReportSaveFailure(WriteErrorText(FileName, out.IoResult()));
  }
  // Writes the sound that outlasts the video. Without audio the list of boundaries is empty and
  // the loop does not run.
  for (size_t i = frames; i + 1 < audioStarts.size(); ++i)
    if (!audioChunk(i)) return ReportSaveFailure(WriteErrorText(FileName, out.IoResult()));
  std::string idx1;
  PutChunk(idx1, "idx1", index);
  // Commit comes after the index, so each earlier failure returns without committing an incomplete
  // movie.
  if (!out.Write(idx1) || !out.Commit()) return ReportSaveFailure(WriteErrorText(FileName, out.IoResult()));
  return true;
}

}  // namespace kv
