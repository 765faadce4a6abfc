// The main window's menu letters, in both configurations: each opens its own menu, and the
// Escape that closes it gives the keys back to the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QTest>

#include "kv/mainwindow/ui/MainWindow.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/MenuLetters.h"

namespace kvtest {
namespace {

using namespace kv;

class MainWindowMenuLetters : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    TForm1::endProcess = [](int) {};
  }
  void TearDown() override {
    TForm1::endProcess = nullptr;
    CommandLineArguments = {};
    ShippedFolderTest::TearDown();
  }
};

TEST_F(MainWindowMenuLetters, EveryMenuLetterOpensItsMenuAndEscapeGivesTheKeysBack) {
  for (const char* configuration : {"KvDefault.cfg", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(configuration);
    CommandLineArguments = {configuration};
    TForm1 form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* bar = qobject_cast<QMenuBar*>(form.menuWidget());
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->actions().isEmpty());
    const testsupport::MenuLetterReport report = testsupport::PressEveryMenuLetter(form, *bar);
    EXPECT_TRUE(report.wrong.empty()) << report.Text();
    EXPECT_EQ(report.opened, bar->actions().size());
    EXPECT_FALSE(bar->hasFocus()) << "the bar let the keys go";
    form.close();
  }
}

}  // namespace
}  // namespace kvtest
