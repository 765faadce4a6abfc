// A wave file read for a scene sound: whatever the bytes, reading never fails loudly, a
// sound read writes an image that reads back the same, and mixing it stays in bounds.
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/mainwindow/behaviour/SceneSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  kv::SoundClip clip;
  std::string error;
  if (!kv::ReadWaveImage(std::string_view(reinterpret_cast<const char*>(data), size), clip, error)) return 0;
  kv::SoundClip again;
  if (!kv::ReadWaveImage(kv::WaveImage(clip), again, error) || again.samples != clip.samples || again.rate != clip.rate)
    __builtin_trap();
  kv::SoundMixer mixer(kv::kSceneSoundRate);
  mixer.Play(std::make_shared<kv::SoundClip>(clip), {1, 1});
  int16_t out[512];
  mixer.Mix(out, 256);
  return 0;
}
