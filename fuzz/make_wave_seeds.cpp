// Seeds of the wave reader, written by our own writer: `fuzz-bin/make_wave_seeds <folder>`.
#include <cmath>
#include <fstream>
#include <string>

#include "kv/mainwindow/behaviour/SceneSound.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string folder = argv[1];
  const struct {
    const char* name;
    int32_t rate;
    size_t frames;
  } seeds[] = {{"silence", 8000, 4}, {"tone", 22050, 64}, {"long", 44100, 400}};
  for (const auto& s : seeds) {
    kv::SoundClip clip;
    clip.rate = s.rate;
    for (size_t f = 0; f < s.frames; ++f) {
      // An amplitude of 12000 keeps both v and -v within int16_t. Frame 1 gives 12000 * sin(0.2),
      // which rounds to 2384, and each frame stores two samples, 2384 and -2384.
      const auto v = int16_t(std::lround(12000 * std::sin(double(f) / 5)));
      clip.samples.push_back(v);
      clip.samples.push_back(int16_t(-v));
    }
    // The folder must exist already, as opening the file does not create it.
    std::ofstream(folder + "/" + s.name, std::ios::binary) << kv::WaveImage(clip);
  }
  return 0;
}
