#pragma once
// Sounds of the scene: PCM wave files held in memory, and the mixer that plays any number
// of them at once, each with its own gain on the left and on the right channel. The output
// device pulls the mixed samples; the system's volume is never touched.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A sound as 16-bit stereo frames (left, right, left, right, ...) at its own rate.
struct SoundClip {
  int32_t rate = 0;
  std::vector<int16_t> samples;
  size_t Frames() const { return samples.size() / 2; }
};

// A RIFF "WAVE" image of 8- or 16-bit PCM, mono or stereo; false with the reason for
// anything else. A data chunk that claims more than the image holds is cut to what is there.
bool ReadWaveImage(std::string_view bytes, SoundClip& clip, std::string& error);
bool LoadWaveFile(std::string_view fileName, SoundClip& clip, std::string& error);
// The 16-bit stereo image of a clip.
std::string WaveImage(const SoundClip& clip);

// Gains 0..1 of the two channels.
struct SoundGain {
  double left = 0;
  double right = 0;
};
// A volume word carries the left channel in its low 16 bits and the right in its high.
SoundGain GainOfVolumeWord(uint32_t word);

class SoundMixer {
 public:
  static constexpr size_t kMaxVoices = 32;
  explicit SoundMixer(int32_t outputRate) : outputRate_(outputRate) {}
  // Starts the clip from its beginning; with kMaxVoices playing, the oldest stops.
  void Play(std::shared_ptr<const SoundClip> clip, SoundGain gain);
  // The next `frames` stereo frames of every playing sound, each resampled to the output
  // rate and scaled by its gains, summed and held within 16 bits; sounds that end are
  // dropped. Silence when nothing plays.
  void Mix(int16_t* out, size_t frames);
  size_t Playing() const;
  void StopAll();
  int32_t OutputRate() const { return outputRate_; }

 private:
  struct Voice {
    std::shared_ptr<const SoundClip> clip;
    SoundGain gain;
    double position = 0;  // in the clip's frames
  };
  const int32_t outputRate_;
  mutable std::mutex lock_;  // the output device mixes on its own thread
  std::vector<Voice> voices_;
};

constexpr int32_t kSceneSoundRate = 44100;
// The scene's mixer, at kSceneSoundRate.
SoundMixer& SceneMixer();
// Plays a sound file of the scene at the volume word; each file is read once. False when
// the file gives no sound.
bool PlaySceneSound(std::string_view file, uint32_t volumeWord);
// Stops every sound and forgets the files read.
void ForgetSceneSounds();

}  // namespace kv
