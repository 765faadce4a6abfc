/*
 * Plays a caller's mixer through the default audio output. Opening checks the device and the
 * format, then starts a sink that pulls from an endless stream, which calls the mixer for the
 * frames of each read. The returned pointer owns both stream and sink, and must go back to the
 * close function to stop the sound and free them.
 */
#include "kv/mainwindow/soundmodule/KvSound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace {

// An endless stream of the mixer's frames; silence while nothing plays.
class MixerStream : public QIODevice {
 public:
  explicit MixerStream(KvSoundMixProc mix) : mix_(mix) {}
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return kChunk + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    // A stereo frame of 16-bit samples takes 4 bytes, so a request for 10 bytes yields 2 frames
    // and returns 8.
    const size_t frames = size_t(std::min<qint64>(maxSize, kChunk)) / 4;
    mix_(reinterpret_cast<int16_t*>(data), frames);
    return qint64(frames * 4);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  static constexpr qint64 kChunk = 4096 * 4;
  KvSoundMixProc mix_;
};

struct Output {
  explicit Output(KvSoundMixProc mix) : stream(mix) {}
  MixerStream stream;
  // Declared after the stream, so it is destroyed first, while the device it reads from still
  // exists.
  std::unique_ptr<QAudioSink> sink;
};

}  // namespace

extern "C" Q_DECL_EXPORT void* KvSoundOpen(int rate, KvSoundMixProc mix) {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return nullptr;
  QAudioFormat format;
  format.setSampleRate(rate);
  format.setChannelCount(2);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) return nullptr;
  auto* o = new Output(mix);
  // The sink pulls from this device, so it must be open for reading before the start.
  o->stream.open(QIODevice::ReadOnly);
  o->sink = std::make_unique<QAudioSink>(device, format);
  o->sink->start(&o->stream);
  return o;
}

extern "C" Q_DECL_EXPORT void KvSoundClose(void* output) {
  auto* o = static_cast<Output*>(output);
  if (!o) return;
  o->sink->stop();
  delete o;
}

static_assert(std::is_same_v<decltype(&KvSoundOpen), KvSoundOpenProc>);
static_assert(std::is_same_v<decltype(&KvSoundClose), KvSoundCloseProc>);
