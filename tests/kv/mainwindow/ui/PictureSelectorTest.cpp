// A program asks for a picture through FILEDLG: the picture selector opens over the main
// window, the user picks a frame in its strip, and the program gets the file and frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ui/PicSelectDlg.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "tests/kv/graphics/ui/MovieFixture.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"

namespace kvtest {
namespace {

using namespace kv;

class PictureSelectorRoad : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    TForm1::endProcess = [](int) {};
    ErrorWindowHook = [this](const ErrorWindowContent& c) {
      for (const auto& l : c.memoLines) shown_.push_back(c.formCaption + ": " + l);
    };
  }
  std::vector<std::string> shown_;  // lines of the message and error windows
};

TEST_F(PictureSelectorRoad, FiledlgOpensTheSelectorAndGivesTheChosenFileAndFrame) {
  WriteCollection(dir_.file("WALK.VPE"), 12, 10, 3, 4);
  dir_.write("PICK.KVP",
             "MODULE PICK: TEXT;\r\n"
             "VAR R: TEXT;\r\n"
             "BEGIN\r\n"
             "  R := FILEDLG('WALK.VPE', 2);\r\n"
             "  SHOWMSG('Picked', R);\r\n"
             "  GLOBAL(1, 'QUIT');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("PICK")};
  bool picked = false;
  OnNextModal<TPicSelectDlg>([&](TPicSelectDlg* d) {
    EXPECT_EQ(d->collection.frameCount, 4);
    QTest::mouseClick(d->vbox, Qt::LeftButton, {}, QPoint(2 * 40 + 20, 20));
    picked = true;
    QTest::mouseClick(d->Button1, Qt::LeftButton);
  });
  TForm1 form;
  form.show();
  ASSERT_TRUE(testsupport::WaitFor([&] { return !form.isVisible(); }));
  EXPECT_TRUE(picked);
  EXPECT_EQ(shown_, std::vector<std::string>{"Picked: WALK.VPE /3"});
}

// In the Bulgarian configuration the selector speaks Bulgarian before a file is chosen,
// and names a shipped picture it loaded by its collection's name rather than a new
// collection's "noname".
TEST_F(PictureSelectorRoad, TheBulgarianSelectorSpeaksBulgarianAndNamesTheShippedPicture) {
  dir_.write("PICK.KVP",
             "MODULE PICK: TEXT;\r\n"
             "VAR R: TEXT;\r\n"
             "BEGIN\r\n"
             "  R := FILEDLG('', 2);\r\n"
             "  R := FILEDLG('KvFlag.VPE', 2);\r\n"
             "  GLOBAL(1, 'QUIT');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"KvDefaultBG.cfg", "/PROG", dir_.file("PICK")};
  // Each selector as it opens: its title and label, then Cancel.
  std::vector<std::pair<std::string, std::string>> seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<TPicSelectDlg*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    seen.emplace_back(platform::FromQString(d->windowTitle()), platform::FromQString(d->Label1->text()));
    d->reject();
  });
  poll.start(10);
  TForm1 form;
  form.show();
  ASSERT_TRUE(testsupport::WaitFor([&] { return !form.isVisible(); }));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, platform::Utf8ToCp1251("Внасяне"));
  EXPECT_EQ(seen[1].second.rfind("KvFlag:", 0), 0u) << seen[1].second;
  EXPECT_TRUE(shown_.empty()) << shown_.front();
}

}  // namespace
}  // namespace kvtest
