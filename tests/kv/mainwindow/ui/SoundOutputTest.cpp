// Scene sounds in the running window: the window plays a sound file through the scene's
// mixer (on whatever output the machine has, or none) and forgets it when it closes.
#include <gtest/gtest.h>

#include <QLibrary>
#include <QTest>

#include <algorithm>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/behaviour/SceneSound.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "kv/mainwindow/soundmodule/KvSound.h"
#include "kv/mainwindow/ui/SoundOutput.h"
#include "platform/Paths.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

class SoundOutput : public ShippedFolderTest {};

TEST_F(SoundOutput, TheWindowMixesASoundAndDropsItOnClose) {
  TForm1::endProcess = [](int) {};
  SoundClip bang;
  bang.rate = 22050;
  bang.samples.assign(2 * 22050, 9000);
  const std::string wav = dir_.write("BANG.WAV", WaveImage(bang));
  {
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
    ASSERT_TRUE(SceneSoundHook);
    SceneSoundHook(wav, 65535u);  // the left channel only
    EXPECT_EQ(SceneMixer().Playing(), 1u);
    SceneSoundHook(dir_.write("NOISE.WAV", "not a sound"), 65535u);
    EXPECT_EQ(SceneMixer().Playing(), 1u) << "a file that is no sound plays nothing";
    if (!SceneSoundOutputOpen()) {
      // No device here: the test takes the device's part.
      int16_t out[4];
      SceneMixer().Mix(out, 2);
      EXPECT_EQ(out[0], 9000);
      EXPECT_EQ(out[1], 0);
    }
    form.close();
  }
  EXPECT_FALSE(SceneSoundHook);
  EXPECT_EQ(SceneMixer().Playing(), 0u);
}

// The output lives in a module beside the programs, so that a start does not load the
// sound libraries: it must load on its own and open and close an output, or find none.
TEST(SoundModule, TheModuleBesideTheProgramsOpensAndClosesTheOutput) {
  QLibrary module(QString::fromStdString(testsupport::BinDir()) + "/kvsound");
  ASSERT_TRUE(module.load()) << module.errorString().toStdString();
  const auto open = reinterpret_cast<KvSoundOpenProc>(module.resolve("KvSoundOpen"));
  const auto close = reinterpret_cast<KvSoundCloseProc>(module.resolve("KvSoundClose"));
  ASSERT_TRUE(open && close);
  void* output = open(kSceneSoundRate, [](int16_t* out, size_t frames) { std::fill_n(out, frames * 2, int16_t(0)); });
  close(output);  // null where the machine has no device
}

}  // namespace
}  // namespace kvtest
