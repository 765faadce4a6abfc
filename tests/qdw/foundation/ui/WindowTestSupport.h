#pragma once
// Window tests of the database manager: the shipped captions of one language, and a way
// to act on a modal window as soon as it is up so that the modal road runs in a test.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>

#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "tests/qdw/foundation/FoundationFixture.h"
#include "tests/support/ModalWindow.h"

namespace qdwtest {

using testsupport::WhenModal;

// Saves a picture of the window into SUITE_LOOK_DIR when it is set, for a look by eye.
inline void SaveLook(QWidget* w, const std::string& name) {
  if (const char* folder = std::getenv("SUITE_LOOK_DIR")) w->grab().save(QString(folder) + "/" + QString::fromStdString(name) + ".png");
}

class WindowTest : public FoundationTest {
 protected:
  void LoadShippedCaptions(int language) {
    qdw::SetProgramFolder(testsupport::BinDir());
    qdw::InterfaceLanguage = language;
    qdw::SetupLanguageFiles();
    qdw::LoadInterfaceCaptions();
    ASSERT_FALSE(qdw::CaptionText(197).empty());
  }
  void TearDown() override {
    for (int n = 1; n <= qdw::kCaptionCount; ++n) qdw::SetCaptionText(n, "");
    qdw::InterfaceLanguage = 1;
    FoundationTest::TearDown();
  }
};

}  // namespace qdwtest
