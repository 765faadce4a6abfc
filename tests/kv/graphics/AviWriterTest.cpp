// Movies written here, read back by ffprobe and ffmpeg: stream facts, every pixel,
// the audio bytes; and the failures, which keep an old movie in place.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/KvAviObject.h"
#include "tests/kv/foundation/ErrorStateReset.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

using namespace kv;

namespace {

// Runs a shell command and hands back what it printed, so each test compares a tool's output as
// one string. Callers put file names in single quotes themselves.
std::string Shell(const std::string& command) { return testsupport::ToolOutput(command); }

// The && chain reaches echo only when both tools are found, so one missing tool gives an empty
// string and the test skips itself.
bool HaveFfmpeg() { return Shell("command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null && echo yes") == "yes\n"; }

// What ffprobe says of the video stream, and anything it complains of.
std::string ProbeVideo(const std::string& file) {
  // nb_frames is the count the file declares, while -count_frames makes ffprobe decode the stream
  // and report nb_read_frames. Since 2>&1 folds any complaint into the result, an exact comparison
  // also fails on a warning.
  return Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
             "stream=codec_name,width,height,r_frame_rate,nb_frames,nb_read_frames -of default=nw=1 '" +
             file + "' 2>&1");
}

// Every frame decoded by ffmpeg as RGB bytes, rows from the top.
std::string DecodeRgb(const std::string& file) {
  // Errors are dropped here, because text mixed into the pixel bytes would be meaningless. A
  // failed decode shows up as missing bytes in the caller's comparison.
  return Shell("ffmpeg -v error -i '" + file + "' -map 0:v -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
}

// Frame k: a gradient that moves with k, so every pixel and frame differs.
int32_t PixelColor(int32_t x, int32_t y, int32_t k) {
  // Red sits in the lowest byte, then green, then blue, and each channel wraps at 256. Pixel (1,
  // 2) of frame 0 has red 7, green 22 and blue 3, which is 0x031607.
  return ((x * 7 + k * 13) & 0xFF) | (((y * 11 + k) & 0xFF) << 8) | (((x + y + k * 29) & 0xFF) << 16);
}

// Builds n bitmaps of PixelColor's gradient, with depth in bytes per pixel. At depth 4 the high
// byte is set to 0x7F, so that the 32-bit movie starts from pixels that are not 0xFF there. The
// returned vector owns the bitmaps; writers only borrow pointers to them, so it must outlive every
// write.
std::vector<std::unique_ptr<BMFast>> Frames(int32_t n, int32_t w, int32_t h, int32_t depth) {
  std::vector<std::unique_ptr<BMFast>> frames;
  for (int32_t k = 0; k < n; ++k) {
    auto b = std::make_unique<BMFast>();
    InitBMFast(*b, w, h, depth);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) SetBMFastPixel(*b, x, y, PixelColor(x, y, k) | (depth == 4 ? 0x7F000000 : 0));
    frames.push_back(std::move(b));
  }
  return frames;
}

// Gives the three bytes in the order ffmpeg's rgb24 uses: 0x3366CC becomes CC 66 33. The braces
// build the string from a list of characters, so zero bytes are kept as data.
std::string Rgb(int32_t c) {
  return {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF), static_cast<char>((c >> 16) & 0xFF)};
}

// Builds a PCM WAV file in memory. With withData false the file ends after its format chunk, which
// gives a well-formed header without any sound.
std::string Wav(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples, bool withData = true) {
  // RIFF numbers are little-endian, so the lowest byte goes first whatever the byte order of the
  // host.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // The bytes of one sample across all channels: one channel of 8 bits gives 1. The byte rate in
  // the format chunk is the sample rate times this.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  std::string fmt = u16(1) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
  std::string body = "WAVEfmt " + u32(16) + fmt;
  if (withData) body += "data" + u32(static_cast<uint32_t>(samples.size())) + samples + (samples.size() % 2 ? "\0" : "");
  // The RIFF size counts what follows the size field, so it leaves out the eight bytes of the tag
  // and the size itself.
  return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

// Gives each test a temporary folder, 24-bit output and a hook that gathers the error window's
// lines in shown_. The pixel format, message file name and hook are globals, so they are set
// before each test and the first two are put back by TearDown.
class AviWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::ResetErrorState();
    // A refusal's words come from the shipped message file.
    kv::ErrorMessageFileName = testsupport::BinDir() + "/KvErrorMessages.bsf";
    AviPixelFormat = pf24bit;
    // Each memo line gets a newline, so tests can match whole lines, and an empty shown_ means
    // that nothing was reported.
    ErrorWindowHook = [this](const ErrorWindowContent& c) {
      for (const auto& l : c.memoLines) shown_ += l + "\n";
    };
  }
  // Runs even when an ASSERT or a skip ends the test body early, so a pixel format chosen by one
  // test does not reach the next.
  void TearDown() override {
    AviPixelFormat = pf8bit;
    kv::ErrorMessageFileName.clear();
    kvtest::ResetErrorState();
  }
  // Appends plain pointers without taking ownership, so the frames must stay alive until
  // WriteAviFile has returned.
  static void Fill(TAviWriter& w, const std::vector<std::unique_ptr<BMFast>>& frames) {
    for (const auto& f : frames) w.Bitmaps.push_back(f.get());
  }
  testsupport::TempDir dir_;
  std::string shown_;
};

TEST(AviScanlines, RowsAreRoundedUpToWholeWords) {
  struct Case {
    int32_t width, bits, bytes;
  };
  // Rows round up to 32 bits: 3 pixels of 24 bits are 72 bits, so three words or 12 bytes; 33
  // pixels of 1 bit spill into a second word and take 8.
  for (const Case& c : {Case{3, 24, 12}, Case{5, 8, 8}, Case{1, 1, 4}, Case{33, 1, 8}, Case{9, 4, 8}, Case{2, 32, 8}})
    EXPECT_EQ(BytesPerScanline(c.width, c.bits, 32), c.bytes) << c.width << "x" << c.bits;
}

// Size, rate and frame count as written, and the pixels exactly, in the two depths the
// movie window writes.
TEST_F(AviWriter, TrueColourMoviesProbeAndDecodeToTheirPixels) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    int32_t format, depth, width, height, frames, frameTime;
    const char* rate;
  };
  // The rate is 1000 over the frame time in milliseconds, reduced: 50 gives 20/1, while 33 has no
  // common factor and stays 1000/33. The 22-pixel rows are 66 bytes, which need padding to 68, and
  // that movie has a single frame.
  for (const Case& c : {Case{pf24bit, 3, 40, 30, 3, 100, "10/1"}, Case{pf32bit, 4, 40, 30, 4, 50, "20/1"},
                        Case{pf24bit, 3, 22, 7, 1, 33, "1000/33"}}) {
    SCOPED_TRACE(c.format);
    AviPixelFormat = c.format;
    const auto frames = Frames(c.frames, c.width, c.height, c.depth);
    TAviWriter w;
    Fill(w, frames);
    w.Width = c.width;
    w.Height = c.height;
    w.FrameTime = c.frameTime;
    w.FileName = dir_.file("m.avi");
    ASSERT_TRUE(w.WriteAviFile());
    const std::string n = std::to_string(c.frames);
    EXPECT_EQ(ProbeVideo(w.FileName), "codec_name=rawvideo\nwidth=" + std::to_string(c.width) + "\nheight=" +
                                          std::to_string(c.height) + "\nr_frame_rate=" + c.rate +
                                          "\nnb_frames=" + n + "\nnb_read_frames=" + n + "\n");
    std::string expected;
    for (int32_t k = 0; k < c.frames; ++k)
      for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) expected += Rgb(PixelColor(x, y, k));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch,
    // thousands of raw bytes each.
    EXPECT_TRUE(DecodeRgb(w.FileName) == expected);
    if (c.format == pf32bit) {
      const std::string rgba =
          Shell("ffmpeg -v error -i '" + w.FileName + "' -f rawvideo -pix_fmt rgba - 2>/dev/null");
      EXPECT_EQ(rgba.size(), expected.size() / 3 * 4);
      // Byte 3 of every four is the alpha. The source frames hold 0x7F there, yet each pixel must
      // decode as 0xFF; the loop stops at the first miss to keep the report short.
      for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != '\xFF') {
          ADD_FAILURE() << "not opaque at byte " << i;
          break;
        }
    }
  }
}

// Pictures of another size: stretched by the nearest pixel, or put at the corner on
// the colour of their top-left pixel.
TEST_F(AviWriter, OtherSizesAreStretchedOrDrawnAtTheCorner) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const auto frames = Frames(1, 4, 2, 3);
  for (bool stretch : {true, false}) {
    TAviWriter w;
    Fill(w, frames);
    w.Width = 8;
    w.Height = 3;
    w.Stretch = stretch;
    w.FileName = dir_.file("s.avi");
    ASSERT_TRUE(w.WriteAviFile());
    std::string expected;
    // Stretching 4x2 to 8x3 doubles the columns, and the integer division y * 2 / 3 takes source
    // rows 0, 0, 1. Unstretched, the picture covers only x < 4 and y < 2.
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 8; ++x)
        expected += Rgb(stretch               ? PixelColor(x / 2, y * 2 / 3, 0)
                        : x < 4 && y < 2      ? PixelColor(x, y, 0)
                                              : PixelColor(0, 0, 0));
    EXPECT_TRUE(DecodeRgb(w.FileName) == expected) << "stretch " << stretch;
  }
}

// Palette formats: each pixel decodes to its table's colour.
TEST_F(AviWriter, PaletteMoviesDecodeToTheirTableColours) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  // The two lists pair up by index: colors is what is drawn, decoded what must come back. Colours
  // missing from the format's table move to a table entry, as 0x0000F0 does to 0x0000FF at 4 bits
  // and 0x202020 to black at 1 bit.
  struct Case {
    int32_t format;
    std::vector<int32_t> colors, decoded;
  };
  const std::vector<Case> cases = {
      {pf8bit, {0x000000, 0xFFFFFF, 0x0000FF, 0x3366CC, 0x0A0A14}, {0x000000, 0xFFFFFF, 0x0000FF, 0x3366CC, 0x000000}},
      {pf4bit, {0x000000, 0xFFFFFF, 0x0000F0, 0x808000, 0xC0C0C0}, {0x000000, 0xFFFFFF, 0x0000FF, 0x808000, 0xC0C0C0}},
      {pf1bit, {0x000000, 0xFFFFFF, 0x202020, 0xE0E0E0, 0x000000}, {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    AviPixelFormat = c.format;
    // Odd widths exercise the padding of packed rows.
    constexpr int32_t kW = 37, kH = 5;
    auto b = std::make_unique<BMFast>();
    InitBMFast(*b, 38, kH, 3);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < 38; ++x) SetBMFastPixel(*b, x, y, c.colors[static_cast<size_t>((x + y) % 5)]);
    TAviWriter w;
    // The same bitmap may stand in the list twice, and it counts as two frames.
    w.Bitmaps = {b.get(), b.get()};
    // A 37-pixel row takes 40 bytes at 8 bits, 20 at 4 bits and 8 at 1 bit once rounded up to
    // whole words.
    w.Width = kW;
    w.Height = kH;
    // The bitmap is 38 wide, so drawing at the corner just drops its last column; stretching would
    // resample the pattern and spoil the expected colours.
    w.Stretch = false;
    w.FileName = dir_.file("p.avi");
    ASSERT_TRUE(w.WriteAviFile());
    const std::string probe = ProbeVideo(w.FileName);
    EXPECT_NE(probe.find("width=37\nheight=5\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=2\n"), std::string::npos) << probe;
    std::string expected;
    for (int k = 0; k < 2; ++k)
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) expected += Rgb(c.decoded[static_cast<size_t>((x + y) % 5)]);
    EXPECT_TRUE(DecodeRgb(w.FileName) == expected);
  }
}

// The WAV's samples come through byte for byte beside the frames, however much longer
// the sound runs than the pictures.
TEST_F(AviWriter, AudioFromAWavFileIsCarriedWhole) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  std::string samples;
  // 1102.5 bytes a frame: chunks of odd sizes, padded.
  for (int i = 0; i < 11025 * 3 + 7; ++i) samples.push_back(static_cast<char>((i * 37) & 0xFF));
  dir_.write("sound.WAV", Wav(1, 11025, 8, samples));
  // Five frames of 100 ms last half a second, while 33082 samples at 11025 a second last about
  // three, so most of the sound lies beyond the last picture.
  const auto frames = Frames(5, 16, 8, 3);
  TAviWriter w;
  Fill(w, frames);
  w.Width = 16;
  w.Height = 8;
  w.FrameTime = 100;
  w.SetWavFileName(dir_.file("sound.WAV"));
  w.FileName = dir_.file("a.avi");
  ASSERT_TRUE(w.WriteAviFile());
  EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=codec_type,codec_name,sample_rate,channels -of "
                "default=nw=1 '" + w.FileName + "' 2>&1"),
            "codec_name=rawvideo\ncodec_type=video\ncodec_name=pcm_u8\ncodec_type=audio\nsample_rate=11025\nchannels=1\n");
  EXPECT_TRUE(Shell("ffmpeg -v error -i '" + w.FileName + "' -map 0:a -f u8 - 2>/dev/null") == samples);
  // The long sound must not add pictures: the frame count stays at five.
  EXPECT_NE(ProbeVideo(w.FileName).find("nb_read_frames=5\n"), std::string::npos);
}

TEST_F(AviWriter, WavNamesNeedTheWavExtension) {
  TAviWriter w;
  w.SetWavFileName("");
  EXPECT_EQ(w.WavFileName(), "");
  w.SetWavFileName("TUNE.WAV");
  w.SetWavFileName("tune.wav");
  EXPECT_EQ(w.WavFileName(), "TUNE.WAV") << "the same name in other letters changes nothing";
  try {
    w.SetWavFileName("tune.mp3");
    FAIL();
  } catch (const AviException& e) {
    EXPECT_STREQ(e.what(), "WavFileName must name a file with the .wav extension");
  }
  EXPECT_EQ(w.WavFileName(), "TUNE.WAV");
}

// Bad lists, properties and sound files stop before any file is touched.
TEST_F(AviWriter, BadInputsThrowAndLeaveTheTargetAlone) {
  const auto frames = Frames(2, 4, 4, 3);
  dir_.write("nodata.wav", Wav(1, 8000, 8, "", false));
  dir_.write("bad.wav", "RIFF\x04\0\0\0AVI ");
  // The full file is 52 bytes, 44 of header and 8 of samples. Cutting it at 48 leaves 4 samples
  // where the data chunk still promises 8.
  dir_.write("short.wav", Wav(1, 8000, 8, "abcdefgh").substr(0, 48));
  struct Case {
    const char* name;
    std::vector<const BMFast*> bitmaps;
    int32_t width, frameTime;
    const char* wav;
    const char* message;
  };
  const BMFast* f = frames[0].get();
  const std::vector<Case> cases = {
      {"empty list", {}, 4, 100, "", "No bitmaps on the Bitmaps list"},
      {"hole in the list", {f, nullptr}, 4, 100, "", "Bitmaps[1] is not a TBitmap"},
      {"no width", {f}, 0, 100, "", "Failed to create AVI video stream"},
      {"no frame time", {f}, 4, 0, "", "Failed to create AVI video stream"},
      {"missing sound", {f}, 4, 100, "gone.wav", "A disk error occurred while opening the audio file."},
      {"not a wav", {f}, 4, 100, "bad.wav", "The file could not be read, indicating a corrupt file or an unrecognized format."},
      {"cut short", {f}, 4, 100, "short.wav", "The file could not be read, indicating a corrupt file or an unrecognized format."},
      {"no samples", {f}, 4, 100, "nodata.wav", "Unable to get audio stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written afresh for each case, so one case cannot hide or cause a failure in the next.
    dir_.write("old.avi", "old movie");
    TAviWriter w;
    w.Bitmaps = c.bitmaps;
    w.Width = c.width;
    w.Height = 4;
    w.FrameTime = c.frameTime;
    // The setter accepts gone.wav because the name's extension is right; the missing file comes to
    // light in WriteAviFile. A throw from this line would escape the try below and fail the test.
    if (*c.wav) w.SetWavFileName(dir_.file(c.wav));
    w.FileName = dir_.file("old.avi");
    try {
      w.WriteAviFile();
      ADD_FAILURE() << "no exception";
    } catch (const AviException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(dir_.read("old.avi"), "old movie");
  }
  // The format is a global that WriteAviFile reads, and this value must make it throw. TearDown
  // puts the global back.
  AviPixelFormat = 5;
  TAviWriter w;
  w.Bitmaps = {f};
  w.Width = w.Height = 4;
  w.FileName = dir_.file("old.avi");
  EXPECT_THROW(w.WriteAviFile(), AviException);
}

// Failures of the file itself name it with the system's reason (a disk too small to hold
// the movie is said before a byte is written) and keep the old movie; no work file is
// left anywhere beside it.
TEST_F(AviWriter, FailedWritesAreReportedAndKeepTheOldMovie) {
  const auto frames = Frames(3, 64, 64, 3);
  // Makes a fresh writer for each attempt, so no state carries over from a failed one. All of them
  // borrow the same three frames.
  auto writer = [&](const std::string& name) {
    auto w = std::make_unique<TAviWriter>();
    Fill(*w, frames);
    w->Width = w->Height = 64;
    w->FileName = name;
    return w;
  };
  dir_.write("old.avi", "old movie");

  auto huge = writer(dir_.file("old.avi"));
  // One 32-bit frame of this size would need 4 294 705 156 bytes. Unlike the bad inputs above,
  // this is refused with a false result and a reported line, not an exception.
  huge->Width = huge->Height = 32767;
  AviPixelFormat = pf32bit;
  EXPECT_FALSE(huge->WriteAviFile());
  EXPECT_EQ(shown_, "bad size\n");
  AviPixelFormat = pf24bit;

  shown_.clear();
  EXPECT_FALSE(writer(dir_.file("no/such/folder/m.avi"))->WriteAviFile());
  // Failures name the file and the system's reason.
  EXPECT_NE(shown_.find("m.avi (No such file or directory)\n"), std::string::npos) << "open failures are reported too: " << shown_;

  // A disk that cannot hold the movie: a file-size limit in a child process.
  shown_.clear();
  // Runs only in the child process that EXPECT_EXIT starts, so the ignored signal and the lowered
  // limit never touch the test process.
  auto fillTheDisk = [&] {
    // By default SIGXFSZ kills a process that writes past its limit; ignored, it lets the write
    // fail with an error the writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // The three 64x64 frames take 36 864 bytes at 24 bits, well over this limit.
    limit.rlim_cur = limit.rlim_max = 20000;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = writer(dir_.file("old.avi"))->WriteAviFile();
    // The movie's size is known before it is written: the limit refuses it up front.
    const bool said = shown_.find(", 20 000\n") != std::string::npos;
    // The child's shown_ is invisible to the parent, so the verdict travels as the exit code.
    // _Exit also skips destructors, which leaves the shared temporary folder in place for the
    // parent's checks.
    std::_Exit(!written && said && dir_.read("old.avi") == "old movie" ? 0 : 1);
  };
  EXPECT_EXIT(fillTheDisk(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir_.read("old.avi"), "old movie");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"old.avi"});

  shown_.clear();
  // With the limit gone, the same call on the same name succeeds, reports nothing and replaces the
  // old movie.
  ASSERT_TRUE(writer(dir_.file("old.avi"))->WriteAviFile());
  EXPECT_EQ(shown_, "");
  EXPECT_NE(dir_.read("old.avi").substr(0, 4), "old ");
}

}  // namespace
