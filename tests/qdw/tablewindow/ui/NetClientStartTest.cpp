// The network client's window as the started program shows it: no settings file, the
// command that users' menus run.
#include "qdw/tablewindow/ui/MainWindow.h"

#include <gtest/gtest.h>

#include "qdw/network/client/NetClient.h"
#include "qdw/network/ui/NetClientForm.h"
#include "qdw/network/ui/NetOutput.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"
#include "tests/support/QtWait.h"

#include <QTest>
#include <QTextBlock>

namespace qdwtest {
namespace {

class NetClientStartTest : public TableWindowTest {
 protected:
  void TearDown() override {
    form.reset();
    TableWindowTest::TearDown();
  }
  std::unique_ptr<qdw::TForm4> form;
};

TEST_F(NetClientStartTest, TheClientWindowStartsInItsDefaultColours) {
  form = std::make_unique<qdw::TForm4>(std::vector<std::string>{dir.file("qdw")});
  form->endProcess = [](int) {};
  form->show();
  ASSERT_TRUE(form->Started());
  ASSERT_TRUE(qdw::Hooks().ExecuteCommandHook);
  qdw::Hooks().ExecuteCommandHook("net client (1)");
  qdw::TNetClientForm* w = qdw::ClientForm();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, testsupport::kWaitMs));
  // Light text on a black ground, system lines in light blue.
  EXPECT_EQ(w->RichEdit1->palette().color(QPalette::Base), QColor(0, 0, 0));
  EXPECT_EQ(w->Edit1->palette().color(QPalette::Text), QColor(255, 255, 255));
  qdw::Client()->ShowChatLine("", "system line", qdw::Client()->Colour(qdw::kColourSystem));
  qdw::FlushNetOutput(w->RichEdit1);
  const QTextBlock last = w->RichEdit1->document()->lastBlock();
  EXPECT_EQ(last.text(), "system line");
  EXPECT_EQ(last.begin().fragment().charFormat().foreground().color(), QColor(166, 202, 240));
  if (const char* out = getenv("GRAB_FOLDER")) w->grab().save(QString::fromLatin1(out) + "/client-start.png");
}

}  // namespace
}  // namespace qdwtest
