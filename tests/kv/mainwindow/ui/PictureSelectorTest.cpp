// A program asks for a picture through FILEDLG: the picture selector opens over the main
// window, the user picks a frame in its strip, and the program gets the file and frame.
#include <gtest/gtest.h>

#include <QApplication>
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
#include "platform/Paths.h"
#include "tests/kv/graphics/ui/MovieFixture.h"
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
  EXPECT_TRUE(picked);
  EXPECT_EQ(shown_, std::vector<std::string>{"Picked: WALK.VPE /3"});
}

}  // namespace
}  // namespace kvtest
