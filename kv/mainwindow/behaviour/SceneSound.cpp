/*
 * Turns PCM wave images into 16-bit stereo clips and back, and mixes the clips being played into
 * one output stream. PlaySceneSound looks a file up among the clips already read, loads it through
 * LoadWaveFile and ReadWaveImage the first time, and hands the shared clip to SceneMixer. Mix then
 * moves each voice through its clip as the output asks for frames. The mixer's lock covers its
 * voices only; the map of clips is read and changed outside it.
 */
#include "kv/mainwindow/behaviour/SceneSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/LittleEndian.h"
#include "platform/RecordFile.h"

namespace kv {

namespace {

constexpr size_t kMaxWaveBytes = 64u << 20;

// Copies the bytes because a chunk may start at any alignment. There is no range check here: the
// caller makes sure that four bytes follow `at`.
uint32_t Le32(std::string_view b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

uint16_t Le16(std::string_view b, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// Clamps after rounding and before narrowing, so a loud sum of 40000 becomes 32767 instead of
// wrapping to a negative sample.
int16_t Saturate16(double v) { return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

}  // namespace

bool ReadWaveImage(std::string_view bytes, SoundClip& clip, std::string& error) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    error = "not a wave file";
    return false;
  }
  std::string_view format, data;
  bool haveData = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    const size_t size = Le32(bytes, at + 4);
    const size_t body = at + 8, left = bytes.size() - body;
    if (id == "data") {
      // A data chunk cut short still plays as far as it goes, while a cut format chunk is passed
      // over and ends in "no format".
      data = bytes.substr(body, std::min(size, left));
      haveData = true;
    } else if (id == "fmt " && size <= left) {
      format = bytes.substr(body, size);
    }
    // Stops at the last or a cut chunk, before the claimed size can carry `at` past the image.
    if (size >= left) break;
    at = body + size + (size & 1);  // chunks keep an even length
  }
  if (format.size() < 16) {
    error = "no format";
    return false;
  }
  uint16_t tag = Le16(format, 0);
  // The extensible form names its coding in the first two bytes of its sub-format.
  if (tag == 0xFFFE && format.size() >= 26) tag = Le16(format, 24);
  const uint16_t channels = Le16(format, 2), bits = Le16(format, 14);
  const uint32_t rate = Le32(format, 4);
  if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < 1000 || rate > 192000) {
    error = "not 8- or 16-bit PCM in one or two channels";
    return false;
  }
  if (!haveData) {
    error = "no sound data";
    return false;
  }
  const size_t frameBytes = size_t(channels) * bits / 8;
  // The division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a frame,
  // give 2 frames.
  const size_t frames = data.size() / frameBytes;
  // Every check is behind us here, so a failed read leaves the caller's clip as it was.
  clip.rate = int32_t(rate);
  clip.samples.assign(frames * 2, 0);
  for (size_t f = 0; f < frames; ++f) {
    int16_t s[2] = {0, 0};
    for (size_t c = 0; c < channels; ++c) {
      // With 8 bits, 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
      const size_t at = f * frameBytes + c * bits / 8;
      // Eight-bit samples are unsigned about 128.
      s[c] = bits == 8 ? static_cast<int16_t>((static_cast<uint8_t>(data[at]) - 128) * 256)
                       : static_cast<int16_t>(Le16(data, at));
    }
    clip.samples[2 * f] = s[0];
    clip.samples[2 * f + 1] = channels == 2 ? s[1] : s[0];
  }
  return true;
}

bool LoadWaveFile(std::string_view fileName, SoundClip& clip, std::string& error) {
  std::string bytes;
  // Asks for one byte over the limit, so that a file too long can be told from one that just fits.
  if (platform::ReadWholeFile(fileName, bytes, kMaxWaveBytes + 1) != 0) {
    error = "cannot read " + std::string(fileName);
    return false;
  }
  if (bytes.size() > kMaxWaveBytes) {
    error = "too long: " + std::string(fileName);
    return false;
  }
  return ReadWaveImage(bytes, clip, error);
}

std::string WaveImage(const SoundClip& clip) {
  const uint32_t dataBytes = uint32_t(clip.Frames() * 4);
  std::string out = "RIFF";
  // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data
  // header, then the samples. 100 frames give 400 data bytes and a size of 436.
  PutLe32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  PutLe32(out, 16);
  PutLe16(out, 1);
  PutLe16(out, 2);
  PutLe32(out, uint32_t(clip.rate));
  PutLe32(out, uint32_t(clip.rate) * 4);
  PutLe16(out, 4);
  PutLe16(out, 16);
  out += "data";
  PutLe32(out, dataBytes);
  out.append(reinterpret_cast<const char*>(clip.samples.data()), dataBytes);
  return out;
}

SoundGain GainOfVolumeWord(uint32_t word) { return {(word & 0xFFFF) / 65535.0, (word >> 16) / 65535.0}; }

void SoundMixer::Play(std::shared_ptr<const SoundClip> clip, SoundGain gain) {
  // A clip with rate 0 would never advance and would hold its voice, so it is refused here.
  if (!clip || clip->Frames() == 0 || clip->rate <= 0) return;
  std::lock_guard<std::mutex> hold(lock_);
  // Voices stand in the order they were started, so the first is the oldest.
  if (voices_.size() >= kMaxVoices) voices_.erase(voices_.begin());
  voices_.push_back({std::move(clip), gain, 0});
}

void SoundMixer::Mix(int16_t* out, size_t frames) {
  // Sums in double and clamps once at the end: 20000 + 20000 - 10000 comes out as 30000, where
  // clamping after each voice would give 22767.
  std::vector<double> sum(frames * 2, 0.0);
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (Voice& v : voices_) {
      const SoundClip& c = *v.clip;
      const size_t n = c.Frames();
      // Clip frames per output frame: a 22050 Hz clip on a 44100 Hz output moves by 0.5.
      const double step = double(c.rate) / outputRate_;
      for (size_t f = 0; f < frames; ++f) {
        const size_t i = size_t(v.position);
        if (i >= n) break;
        // Between two frames of the clip, the straight line between them.
        const double t = v.position - double(i);
        // The last frame has no successor and is blended with itself.
        const size_t j = std::min(i + 1, n - 1);
        const double l = c.samples[2 * i] + (c.samples[2 * j] - c.samples[2 * i]) * t;
        const double r = c.samples[2 * i + 1] + (c.samples[2 * j + 1] - c.samples[2 * i + 1]) * t;
        sum[2 * f] += l * v.gain.left;
        sum[2 * f + 1] += r * v.gain.right;
        v.position += step;
      }
    }
    std::erase_if(voices_, [](const Voice& v) { return size_t(v.position) >= v.clip->Frames(); });
  }
  for (size_t k = 0; k < frames * 2; ++k) out[k] = Saturate16(sum[k]);
}

size_t SoundMixer::Playing() const {
  std::lock_guard<std::mutex> hold(lock_);
  return voices_.size();
}

void SoundMixer::StopAll() {
  std::lock_guard<std::mutex> hold(lock_);
  voices_.clear();
}

namespace {

// A null entry marks a file that gave no sound, so it is not read again.
std::map<std::string, std::shared_ptr<const SoundClip>>& Clips() {
  static std::map<std::string, std::shared_ptr<const SoundClip>> clips;
  return clips;
}

}  // namespace

SoundMixer& SceneMixer() {
  static SoundMixer mixer(kSceneSoundRate);
  return mixer;
}

bool PlaySceneSound(std::string_view file, uint32_t volumeWord) {
  const std::string key = TextToUpper(TrimText(file));
  auto& clips = Clips();
  auto found = clips.find(key);
  if (found == clips.end()) {
    auto clip = std::make_shared<SoundClip>();
    std::string error;
    // A file that is no sound stays silent, also next time.
    if (!LoadWaveFile(file, *clip, error)) clip.reset();
    found = clips.emplace(key, std::move(clip)).first;
  }
  if (!found->second) return false;
  SceneMixer().Play(found->second, GainOfVolumeWord(volumeWord));
  return true;
}

// Failed files are forgotten too, so the next PlaySceneSound tries them afresh.
void ForgetSceneSounds() {
  SceneMixer().StopAll();
  Clips().clear();
}

}  // namespace kv
