#include "kv/mainwindow/ui/SoundOutput.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>

#include "kv/foundation/FileTypes.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/behaviour/SceneSound.h"
#include "kv/mainwindow/soundmodule/KvSound.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

struct Output {
  void* device = nullptr;
  KvSoundCloseProc close = nullptr;
  bool tried = false;
};

Output TheOutput;

void MixScene(int16_t* out, size_t frames) { SceneMixer().Mix(out, frames); }

void OpenOutput() {
  if (TheOutput.tried) return;
  // One attempt: a machine without a device, or a build without the sound module, plays
  // nothing and is not asked again.
  TheOutput.tried = true;
  for (const QString& folder : QStringList{platform::ToQString(ProgramDir), QCoreApplication::applicationDirPath()}) {
    QLibrary module(folder + "/kvsound");
    if (!module.load()) continue;
    const auto open = reinterpret_cast<KvSoundOpenProc>(module.resolve("KvSoundOpen"));
    const auto close = reinterpret_cast<KvSoundCloseProc>(module.resolve("KvSoundClose"));
    if (!open || !close) continue;
    TheOutput.close = close;
    TheOutput.device = open(kSceneSoundRate, MixScene);
    return;
  }
}

}  // namespace

void InstallSceneSound() {
  SceneSoundHook = [](std::string_view file, uint32_t volume) {
    if (PlaySceneSound(file, volume)) OpenOutput();
  };
}

void RemoveSceneSound() {
  SceneSoundHook = nullptr;
  if (TheOutput.device) TheOutput.close(TheOutput.device);
  TheOutput = {};
  ForgetSceneSounds();
}

bool SceneSoundOutputOpen() { return TheOutput.device != nullptr; }

}  // namespace kv
