// GIF pixel coding of a 1920 x 1080 8-bit frame, decoded and encoded whole (header,
// table, LZW data) beside giflib on the same bytes; and colour reduction of a 1-Mpixel
// photo-like picture to an optimised 256-colour palette with Floyd-Steinberg dithering,
// beside ImageMagick's QuantizeImage with the same request (-colors 256 -dither
// FloydSteinberg). Both sides run on one thread.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <magick/MagickCore.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kv/graphics/GIFDither.h"
#include "kv/graphics/GIFImage.h"

namespace {

// Photo draws both inputs from fixed seeds. Frame() turns one of them, on first use, into a GIF
// byte string, its palette indices and its colours, which the four codec benchmarks share;
// PhotoBitmap() holds the other for the two colour reducers. The benchmarks fetch these objects
// ahead of their loops, so building them is not timed. giflib works on memory through the Reader
// and Writer callbacks. main has to start MagickCore and limit its threads before the benchmarks
// run.
constexpr int kFrameWidth = 1920, kFrameHeight = 1080;
constexpr int kPhotoSide = 1000;

// Gradients, soft shapes and sensor noise.
kv::TGIFBitmap Photo(int width, int height, unsigned seed) {
  // A fixed seed gives the same noise in every run, so timings and file sizes can be compared
  // between runs.
  std::mt19937 rng(seed);
  kv::TGIFBitmap b;
  b.width = width;
  b.height = height;
  b.pixelFormat = kv::pfGIF24bit;
  // Rows follow each other with no padding, which lets p walk the whole picture in steps of 3
  // bytes.
  b.pixels.resize(static_cast<size_t>(width) * height * 3);
  uint8_t* p = b.pixels.data();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, p += 3) {
      const int dx = x - width / 3, dy = y - height / 2;
      // Squared distances avoid a root. At 1920 x 1080 the disc has its centre at (640, 540) and a
      // radius of 270 pixels.
      const bool disc = dx * dx + dy * dy < (height / 4) * (height / 4);
      // The noise runs from -6 to 6. In the top row the first channel is 0 outside the disc, so
      // noise of -6 would wrap to 250 without the clamp.
      const int noise = static_cast<int>(rng() % 13) - 6;
      auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      p[0] = clamp((disc ? 40 : 200 * y / height) + noise);
      p[1] = clamp((disc ? 160 + 60 * x / width : 90 + 100 * x / width) + noise);
      p[2] = clamp((disc ? 220 : 60 + 150 * (x + y) / (width + height)) + noise);
    }
  return b;
}

// One reduced picture feeds both libraries: as a Kv image with its encoded bytes, and as plain
// index and colour arrays for giflib. The bytes come from Kv's encoder, so both decoders read the
// same LZW stream.
struct FrameFixture {
  kv::TGIFImage image;
  std::string bytes;
  std::vector<uint8_t> indices;
  std::vector<GifColorType> colors;
  FrameFixture() {
    kv::TGIFBitmap photo = Photo(kFrameWidth, kFrameHeight, 3);
    const kv::TGIFBitmap reduced = kv::ReduceBitmapColors(photo, 7, 1, nullptr, 8);
    // Both colour tables are filled in palette order, so an index means the same colour to Kv and
    // to giflib.
    for (const kv::TPaletteEntry& e : *reduced.palette) {
      image.Header().ColorMap().Add(kv::MakeTColor(e.red, e.green, e.blue));
      colors.push_back(GifColorType{e.red, e.green, e.blue});
    }
    auto frame = std::make_unique<kv::TGIFSubImage>(&image);
    frame->PlaceFrame(0, 0, kFrameWidth, kFrameHeight);
    // The pixels are copied here and again into indices, because the frame is moved into the image
    // below while giflib needs an array of its own.
    frame->Data() = reduced.pixels;
    indices = reduced.pixels;
    image.Images().Add(std::move(frame));
    bytes = image.SaveToBytes();
  }
};

FrameFixture& Frame() {
  static FrameFixture f;
  return f;
}

// Hands giflib the GIF bytes from memory. giflib passes back the pointer given to DGifOpen as
// UserData, and `at` remembers how far it has read.
struct Reader {
  const std::string* bytes;
  size_t at = 0;
  static int Read(GifFileType* gif, GifByteType* buf, int n) {
    auto* self = static_cast<Reader*>(gif->UserData);
    // The last request is cut to the bytes that are left, and at the end the count is 0, which
    // tells giflib that there is no more input.
    const size_t k = std::min(static_cast<size_t>(n), self->bytes->size() - self->at);
    std::memcpy(buf, self->bytes->data() + self->at, k);
    self->at += k;
    return static_cast<int>(k);
  }
};

// Collects giflib's output in a string. Returning n reports the whole block as written; giflib
// treats a different count as a write error.
struct Writer {
  std::string bytes;
  static int Write(GifFileType* gif, const GifByteType* buf, int n) {
    static_cast<Writer*>(gif->UserData)->bytes.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    return n;
  }
};

void BM_GIFDecode_Kv(benchmark::State& state) {
  FrameFixture& f = Frame();
  for (auto _ : state) {
    // A fresh image for each repetition puts allocating and freeing the pixels inside the timing,
    // as DGifSlurp and DGifCloseFile do on the other side.
    kv::TGIFImage image;
    image.LoadFromBytes(f.bytes);
    benchmark::DoNotOptimize(image.Images().Item(0).Data().data());
  }
  // The rate counts decoded pixels, 2,073,600 one-byte indices per repetition, and not the
  // compressed bytes.
  state.SetBytesProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void BM_GIFDecode_giflib(benchmark::State& state) {
  FrameFixture& f = Frame();
  for (auto _ : state) {
    // A new Reader starts at offset 0; a used one would already stand at the end of the data.
    Reader r{&f.bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&r, &Reader::Read, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib could not read the frame");
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
    DGifCloseFile(gif, &error);
  }
  state.SetBytesProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void BM_GIFEncode_Kv(benchmark::State& state) {
  FrameFixture& f = Frame();
  size_t size = 0;
  for (auto _ : state) {
    const std::string out = f.image.SaveToBytes();
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["file_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void BM_GIFEncode_giflib(benchmark::State& state) {
  FrameFixture& f = Frame();
  size_t size = 0;
  for (auto _ : state) {
    Writer w;
    int error = 0;
    GifFileType* gif = EGifOpen(&w, &Writer::Write, &error);
    // giflib copies 256 entries from the array, so f.colors has to hold a full palette.
    ColorMapObject* map = GifMakeMapObject(256, f.colors.data());
    // The map goes in as the global table, and the null map in the image descriptor below makes
    // the frame use it, as Kv's image has its colours in the header.
    EGifPutScreenDesc(gif, kFrameWidth, kFrameHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kFrameWidth, kFrameHeight, false, nullptr);
    // giflib counts pixels and not rows, so the whole frame can go in as a single line.
    EGifPutLine(gif, f.indices.data(), kFrameWidth * kFrameHeight);
    // Closing writes the GIF trailer, so the size is taken only after it.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    size = w.bytes.size();
    benchmark::DoNotOptimize(w.bytes.data());
  }
  state.counters["file_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

kv::TGIFBitmap& PhotoBitmap() {
  static kv::TGIFBitmap b = Photo(kPhotoSide, kPhotoSide, 5);
  return b;
}

void BM_Quantize_Kv(benchmark::State& state) {
  kv::TGIFBitmap& photo = PhotoBitmap();
  for (auto _ : state) {
    const kv::TGIFBitmap out = kv::ReduceBitmapColors(photo, 7, 1, nullptr, 8);
    benchmark::DoNotOptimize(out.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kPhotoSide * kPhotoSide);
}

void BM_Quantize_ImageMagick(benchmark::State& state) {
  kv::TGIFBitmap& photo = PhotoBitmap();
  ExceptionInfo* exception = AcquireExceptionInfo();
  // "BGR" names the byte order in which the 24-bit picture is handed over; another order would
  // swap channels and change the colours to be reduced.
  Image* source =
      ConstituteImage(kPhotoSide, kPhotoSide, "BGR", CharPixel, photo.pixels.data(), exception);
  ImageInfo* info = AcquireImageInfo();
  QuantizeInfo* quantize = AcquireQuantizeInfo(info);
  quantize->number_colors = 256;
  quantize->dither = MagickTrue;
  quantize->dither_method = FloydSteinbergDitherMethod;
  for (auto _ : state) {
    // QuantizeImage changes the image in place, so each repetition needs a fresh clone of the
    // source. Cloning and destroying it stay outside the timing.
    state.PauseTiming();
    Image* image = CloneImage(source, 0, 0, MagickTrue, exception);
    state.ResumeTiming();
    QuantizeImage(quantize, image);
    benchmark::DoNotOptimize(image);
    state.PauseTiming();
    DestroyImage(image);
    state.ResumeTiming();
  }
  DestroyQuantizeInfo(quantize);
  DestroyImageInfo(info);
  DestroyImage(source);
  DestroyExceptionInfo(exception);
  state.SetItemsProcessed(state.iterations() * kPhotoSide * kPhotoSide);
}

BENCHMARK(BM_GIFDecode_Kv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFDecode_giflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFEncode_Kv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFEncode_giflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quantize_Kv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quantize_ImageMagick)->Unit(benchmark::kMillisecond);

}  // namespace

// A main of its own replaces BENCHMARK_MAIN because MagickCore must be started before the first
// ImageMagick call and closed after the last.
int main(int argc, char** argv) {
  MagickCoreGenesis(argv[0], MagickFalse);
  // This comes after MagickCoreGenesis, which sets the default limits, and keeps QuantizeImage
  // from spreading its work over several cores.
  SetMagickResourceLimit(ThreadResource, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  MagickCoreTerminus();
  return 0;
}
