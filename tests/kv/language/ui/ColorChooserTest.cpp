// A program asks the user for a colour through the colour chooser built-in; the main
// window puts the picker into the chooser hook.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/KvEColorDlg.h"
#include "tests/kv/language/ProgramFolderFixture.h"
#include "tests/kv/language/ui/WhenModal.h"

namespace kvtest {
namespace {

using namespace kv;

class ColorChooser : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ChooseColorHook = ChooseColorForPrograms;
  }
  void TearDown() override {
    delete owner_;
    ProgramFolderTest::TearDown();
  }
  QObject* owner_ = new QObject;
};

constexpr const char* kPick =
    "MODULE PICK: TEXT;\r"
    "BEGIN\r"
    "  RESULT FILEDLG(' 255 & Hull colour ', 4) + '!';\r"
    "END.\r";

TEST_F(ColorChooser, AProgramGetsThePickedColourOrNothingOnCancel) {
  std::string caption, old;
  WhenModal<TKvEColorDlg>(owner_, [&](TKvEColorDlg& d) {
    caption = d.HeadLabel->text().toStdString();
    old = d.LabelOld3->text().toStdString();
    d.gscroll->setValue(128);
    d.OKBtn->click();
  });
  EXPECT_EQ(Program("PICK", kPick), "C /33023!");  // the chooser text as a file name; 255 + 128 x 256
  EXPECT_EQ(caption, "Hull colour");
  EXPECT_EQ(old, "255.0.0");

  WhenModal<TKvEColorDlg>(owner_, [](TKvEColorDlg& d) { d.CancelBtn->click(); });
  EXPECT_EQ(Run("PICK", ""), "!");
}

}  // namespace
}  // namespace kvtest
