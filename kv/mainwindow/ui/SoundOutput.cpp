#include "kv/mainwindow/ui/SoundOutput.h"

#include <algorithm>
#include <memory>

#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/behaviour/SceneSound.h"

#if defined(KV_SOUND_OUTPUT)
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#endif

namespace kv {

namespace {

#if defined(KV_SOUND_OUTPUT)
// An endless stream of the mixer's frames; silence while nothing plays.
class MixerStream : public QIODevice {
 public:
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return kChunk + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const size_t frames = size_t(std::min<qint64>(maxSize, kChunk)) / 4;
    SceneMixer().Mix(reinterpret_cast<int16_t*>(data), frames);
    return qint64(frames * 4);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  static constexpr qint64 kChunk = 4096 * 4;
};

struct Output {
  MixerStream stream;
  std::unique_ptr<QAudioSink> sink;
  bool tried = false;
};

std::unique_ptr<Output> TheOutput;

void OpenOutput() {
  if (!TheOutput) TheOutput = std::make_unique<Output>();
  Output& o = *TheOutput;
  if (o.tried) return;
  // One attempt: a machine without a device plays nothing and is not asked again.
  o.tried = true;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return;
  QAudioFormat format;
  format.setSampleRate(kSceneSoundRate);
  format.setChannelCount(2);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) return;
  o.stream.open(QIODevice::ReadOnly);
  o.sink = std::make_unique<QAudioSink>(device, format);
  o.sink->start(&o.stream);
}
#else
void OpenOutput() {}
#endif

}  // namespace

void InstallSceneSound() {
  SceneSoundHook = [](std::string_view file, uint32_t volume) {
    if (PlaySceneSound(file, volume)) OpenOutput();
  };
}

void RemoveSceneSound() {
  SceneSoundHook = nullptr;
#if defined(KV_SOUND_OUTPUT)
  if (TheOutput && TheOutput->sink) TheOutput->sink->stop();
  TheOutput.reset();
#endif
  ForgetSceneSounds();
}

bool SceneSoundOutputOpen() {
#if defined(KV_SOUND_OUTPUT)
  return TheOutput && TheOutput->sink;
#else
  return false;
#endif
}

}  // namespace kv
