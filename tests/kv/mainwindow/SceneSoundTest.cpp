// Scene sounds: wave files read and refused, the mixer's pan, sum and resampling, and a
// unit's state sound mixed louder on its side of the view.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/behaviour/SceneSound.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/statements/ObjectCommands.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

// `frames` frames of one value on both channels.
std::shared_ptr<SoundClip> Constant(int16_t value, size_t frames, int32_t rate = kSceneSoundRate) {
  auto c = std::make_shared<SoundClip>();
  c->rate = rate;
  // Samples are interleaved left, right, so one frame takes two values.
  c->samples.assign(frames * 2, value);
  return c;
}

// The buffer starts at -1, not 0, so a stretch that Mix leaves unwritten can't pass for silence in
// the tests that expect 0.
std::vector<int16_t> Mixed(SoundMixer& m, size_t frames) {
  std::vector<int16_t> out(frames * 2, -1);
  m.Mix(out.data(), frames);
  return out;
}

// A wave image built by hand: the format chunk's fields, then the data bytes.
std::string Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, std::string_view data,
                 bool dataFirst = false) {
  // The bytes are copied in the host's order. A RIFF file stores numbers low byte first, so the
  // image comes out right on a little-endian machine.
  const auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  // Bytes in one frame: 2 channels of 16 bits give 4, 1 channel of 8 bits gives 1.
  const uint16_t block = uint16_t(channels * bits / 8);
  const std::string fmt = "fmt " + u32(16) + u16(tag) + u16(channels) + u32(rate) + u32(rate * block) + u16(block) +
                          u16(bits);
  const std::string body = "data" + u32(uint32_t(data.size())) + std::string(data);
  const std::string chunks = dataFirst ? body + fmt : fmt + body;
  // The RIFF length counts "WAVE" and the chunks, but not the 8 bytes of "RIFF" and the length
  // itself.
  return "RIFF" + u32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

TEST(SceneSound, WaveImagesReadBackAndOtherFilesAreRefused) {
  SoundClip written;
  written.rate = 22050;
  // Three stereo frames, with both ends of the 16-bit range among them.
  written.samples = {100, -100, 32767, -32768, 0, 7};
  SoundClip read;
  std::string error;
  ASSERT_TRUE(ReadWaveImage(WaveImage(written), read, error)) << error;
  EXPECT_EQ(read.rate, 22050);
  EXPECT_EQ(read.samples, written.samples);

  // 8-bit mono: 128 is silence, each sample goes to both channels.
  ASSERT_TRUE(ReadWaveImage(Wave(1, 1, 8000, 8, std::string("\x80\xFF\x00", 3)), read, error)) << error;
  // 0xFF is 255, and 255 - 128 = 127, scaled by 256; 0x00 gives -128 * 256 = -32768, the lowest
  // 16-bit value.
  EXPECT_EQ(read.samples, (std::vector<int16_t>{0, 0, 127 * 256, 127 * 256, -128 * 256, -128 * 256}));
  // The chunks in either order; a data chunk longer than the file is cut to whole frames.
  ASSERT_TRUE(ReadWaveImage(Wave(1, 2, 8000, 16, std::string(8, '\0'), true), read, error)) << error;
  // 8 data bytes at 4 bytes a frame.
  EXPECT_EQ(read.Frames(), 2u);
  std::string cut = WaveImage(written);
  // The data chunk still announces 12 bytes but only 9 remain: two whole frames and one odd byte,
  // which is dropped.
  cut.resize(cut.size() - 3);
  ASSERT_TRUE(ReadWaveImage(cut, read, error)) << error;
  EXPECT_EQ(read.Frames(), 2u);

  // The last row keeps 36 bytes, which is the 12-byte RIFF header and the 24-byte format chunk, so
  // the image ends just before its data chunk.
  const struct {
    const char* what;
    std::string image;
  } refused[] = {
      {"empty", ""},
      {"another RIFF", "RIFF\x04\0\0\0AVI "},
      {"floats", Wave(3, 1, 8000, 32, std::string(8, '\0'))},
      {"three channels", Wave(1, 3, 8000, 16, std::string(12, '\0'))},
      {"24 bits", Wave(1, 1, 8000, 24, std::string(6, '\0'))},
      {"no rate", Wave(1, 1, 0, 16, std::string(2, '\0'))},
      {"no data", Wave(1, 1, 8000, 16, "").substr(0, 36)},
  };
  for (const auto& r : refused) EXPECT_FALSE(ReadWaveImage(r.image, read, error)) << r.what;
}

TEST(SceneSound, EachSoundHasItsOwnPanAndTheSumStaysWithinSixteenBits) {
  // The mixer keeps each sound's position between calls, so the counts below depend on the frames
  // already mixed. After the first 2 frames the first sound has 2 left and the second has 6.
  SoundMixer m(kSceneSoundRate);
  m.Play(Constant(10000, 4), {1, 0});
  m.Play(Constant(20000, 8), {0, 1});
  auto out = Mixed(m, 2);
  EXPECT_EQ(out, (std::vector<int16_t>{10000, 20000, 10000, 20000}));
  // Frame 0 now sums to 10000 + 30000 on the left and 20000 + 30000 * 0.5 = 35000 on the right,
  // both above 32767. By frame 2 only the second sound is left.
  m.Play(Constant(30000, 2), {1, 0.5});
  out = Mixed(m, 3);
  EXPECT_EQ(out[0], 32767) << "40000 is held at the top";
  EXPECT_EQ(out[1], 32767);
  EXPECT_EQ(out[4], 0) << "the first and the third have ended";
  EXPECT_EQ(out[5], 20000);
  EXPECT_EQ(m.Playing(), 1u);
  // The second sound has played 5 of its 8 frames, so frames 0 to 2 still carry it and frames 3 to
  // 5 are silent.
  out = Mixed(m, 6);
  EXPECT_EQ(out[1], 20000);
  EXPECT_EQ(out[11], 0) << "silence after the last";
  EXPECT_EQ(m.Playing(), 0u);

  // A volume word: the left channel in the low half.
  const SoundGain g = GainOfVolumeWord(65535u + 0u * 65536u);
  EXPECT_EQ(g.left, 1.0);
  EXPECT_EQ(g.right, 0.0);
  // The loop starts one sound more than the limit. Nothing is mixed in between, so no voice can
  // end by itself and lower the count.
  for (size_t k = 0; k <= SoundMixer::kMaxVoices; ++k) m.Play(Constant(1, 10), {1, 1});
  EXPECT_EQ(m.Playing(), SoundMixer::kMaxVoices) << "the oldest gives way";
}

TEST(SceneSound, ASoundAtHalfTheRateLastsTwiceAsLongAndIsInterpolated) {
  SoundMixer m(kSceneSoundRate);
  auto ramp = std::make_shared<SoundClip>();
  ramp->rate = kSceneSoundRate / 2;
  ramp->samples = {0, 0, 1000, 1000, 2000, 2000};
  m.Play(ramp, {1, 1});
  // Three frames at half the rate fill six output frames; the seventh shows what follows the end.
  const auto out = Mixed(m, 7);
  const std::vector<int16_t> left = {out[0], out[2], out[4], out[6], out[8], out[10], out[12]};
  // The odd frames lie halfway between two samples: (0 + 1000) / 2 = 500. The sixth has no later
  // sample to lean towards, so it holds 2000, and then comes silence.
  EXPECT_EQ(left, (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 2000, 0}));
}

TEST(SceneSound, AUnitsStateSoundIsLouderOnItsSideOfTheView) {
  testsupport::TempDir dir;
  InitChartScope();
  // At zoom 1, with the origin and the screen centre both at 100, chart and screen coordinates
  // agree, so a unit at X = 20 stands well left of the middle of a view 200 wide.
  ViewZoom = 1;
  ViewOrigin = {100, 100};
  ScreenCentre = {100, 100};
  ScreenClipRect = IRectObj{0, 0, 199, 199, 200, 200};
  CreateObjectSet();
  // Saves a one-frame movie under the test's folder and returns its full path, which the picture
  // and the movie entry below need.
  const auto movie = [&](const char* name) {
    PixCollObj c;
    InitPicCollection(c, 4, 4, 4);
    AttachPicCollectionView(c);
    InsertPicCollectionFrame(c, 0);
    SavePicCollection(c, dir.file(name));
    return dir.file(name);
  };
  SoundClip bang;
  bang.rate = kSceneSoundRate;
  // 200 values are 100 frames, so the sound is still playing through the 4 frames mixed below.
  bang.samples.assign(200, 12000);
  const std::string wav = dir.write("BANG.WAV", WaveImage(bang));
  auto o = std::make_unique<TKvObject>();
  InitKvObject(*o);
  o->X = 20;
  o->Y = 100;
  ASSERT_TRUE(MakeMoviePicture(*o->Picture, movie("STAND.VPE"), 10, o->X, o->Y, 0, 0));
  SetObjectSKind(*o, 101);
  // The entry opens with state 1, the state set on the next line, and ends with the wave file that
  // the switch has to start.
  SetObjectMovieEntry(*o, "1 " + movie("WALK.VPE") + " 10 0 " + wav);
  o->State = 1;
  // Taken before the pointer is moved into the set: o is null afterwards, while the unit itself
  // stays at the same address.
  TKvObject& u = *o;
  InsertKvObject(*ObjectSet, 1, std::move(o));
  // Leads the sound of a state switch into the scene mixer, where the test can read it back as
  // samples.
  SceneSoundHook = [](std::string_view file, uint32_t volume) { PlaySceneSound(file, volume); };
  SwitchStateMovie(u, 0);
  EXPECT_EQ(SceneMixer().Playing(), 1u);
  int16_t out[8];
  SceneMixer().Mix(out, 4);
  EXPECT_GT(out[0], out[1]) << "left of the view's centre";
  // The far side is quieter, not mute.
  EXPECT_GT(out[1], 0);
  // The hook, the loaded sounds and the object set are global and this test has no fixture, so it
  // puts them back itself.
  SceneSoundHook = nullptr;
  ForgetSceneSounds();
  FreeObjectSet();
}

}  // namespace
}  // namespace kvtest
