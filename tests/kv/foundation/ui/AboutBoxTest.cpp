/*
 * Builds the about box in its several forms and checks which texts land in which label, then
 * clicks the web label with and without a browser to start. The builders read the application
 * version and AboutBrowserPath, both global, so the fixture sets them to known values and restores
 * the path afterwards. The last tests open the box modally through the hook and check the variant
 * made for QdW.
 */
#include "kv/foundation/ui/AboutBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

// sendEvent delivers at once, so the click has been handled when this returns. The release reports
// no button held, as Qt expects once the button is up.
void Click(QWidget* w) {
  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

class AboutBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = AboutBrowserPath;
    // A path that does not exist keeps the tests from starting a browser of the machine; the one
    // test that needs a browser sets its own.
    AboutBrowserPath = "C:\\NO SUCH FOLDER\\NOBROWSER.EXE";
    QCoreApplication::setApplicationVersion(QString());
    ClearAllErrors();
  }
  void TearDown() override {
    AboutBrowserPath = saved_;
    QCoreApplication::setApplicationVersion(QString());
    ClearAllErrors();
    ClearRunTimeHooks();
  }
  std::string saved_;
};

TEST_F(AboutBoxTest, ACaptionVersionTextNamesTheWindowAndTheBuildStaysTheBuild) {
  QCoreApplication::setApplicationVersion(QStringLiteral("3.0.417"));
  // A version text beginning with "Caption: " gives the rest as window title. The build line comes
  // from the application version instead.
  auto box = BuildAboutBoxFor("Velka Kv Cabinet transporter", "Windows Cabinet Files", "Caption: Cabinet");
  EXPECT_EQ(box->windowTitle(), "Cabinet");
  EXPECT_EQ(box->Version->text(), "Build: 3.0.417");
  EXPECT_EQ(box->ProductName->text(), "Velka Kv Cabinet transporter");
  EXPECT_EQ(box->Label1->text(), "Windows Cabinet Files");
  EXPECT_EQ(box->weblabel->text(), kAboutWebAddress);

  // Any other version text is not shown at all.
  auto plain = BuildAboutBoxFor("Part", "ident", "ver 3.0 2005");
  EXPECT_EQ(plain->windowTitle(), "About Kv");
  EXPECT_EQ(plain->Version->text(), "Build: 3.0.417");
}

TEST_F(AboutBoxTest, AProgramWithoutVersionShowsAnEmptyBuild) {
  // Without a version the whole text is empty, not a bare "Build: ".
  EXPECT_EQ(GetBuildText(), "");
  auto box = BuildAboutBox("element 7");
  EXPECT_EQ(box->Version->text(), "");
  EXPECT_EQ(box->Label1->text(), "element 7");
  EXPECT_EQ(box->windowTitle(), "About Kv");
}

TEST_F(AboutBoxTest, WithoutTheBrowserTheWebLabelIsPlainAndAClickDoesNothing) {
  auto box = BuildAboutBox("x");
  box->show();
  EXPECT_FALSE(box->BrowserAvailable());
  EXPECT_FALSE(box->weblabel->font().underline());
  EXPECT_FALSE(box->weblabel->autoFillBackground());
  Click(box->weblabel);
  EXPECT_FALSE(HasPendingError());
}

TEST_F(AboutBoxTest, TheWebLabelStartsTheBrowserOnTheAddress) {
  testsupport::TempDir dir;
  const std::string seen = dir.file("seen.txt");
  // The address is written beside and renamed: a file the shell's redirection made is
  // there, empty, before it holds anything.
  const std::string browser =
      dir.write("browser.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + seen + ".tmp' && mv '" + seen + ".tmp' '" + seen + "'\n");
  // The script needs its execute permission before it can be started as a program.
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  AboutBrowserPath = browser;
  auto box = BuildAboutBox("x");
  box->show();
  ASSERT_TRUE(box->BrowserAvailable());
  EXPECT_TRUE(box->weblabel->font().underline());
  EXPECT_EQ(box->weblabel->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(box->weblabel->cursor().shape(), Qt::PointingHandCursor);
  Click(box->weblabel);
  // The browser is a process of its own, so its file appears some time after the click; the rename
  // makes its existence enough to read it.
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(seen); }));
  EXPECT_EQ(dir.read("seen.txt"), kAboutWebAddress);
}

TEST_F(AboutBoxTest, TheHookShowsTheBoxModallyAndOkClosesIt) {
  InstallAboutBox();
  QString ident;
  // The hook blocks until the box closes, so the timer is queued first and fires inside the modal
  // loop. The click on OK there is what lets the hook return.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<TKvAboutBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    ident = box->Label1->text();
    // With KV_ABOUT_PNG set, a picture of the box is saved to that path; no check depends on it.
    if (const char* out = std::getenv("KV_ABOUT_PNG")) box->grab().save(QString::fromLocal8Bit(out));
    box->OKButton->click();
  });
  AboutBoxHook("Scene object 12");
  EXPECT_EQ(ident, "Scene object 12");
}

TEST_F(AboutBoxTest, QdwsBoxShowsItsVersionAndTheBuildAsAComment) {
  QCoreApplication::setApplicationVersion(QStringLiteral("2.4"));
  auto box = BuildQdwAboutBox("QdW", "Version 5.1");
  // This variant puts its version text in Version and moves the build to Comments.
  EXPECT_EQ(box->Version->text(), "Version 5.1");
  EXPECT_EQ(box->Comments->text(), "Build: 2.4");
  EXPECT_TRUE(box->Label1->isHidden());
}

}  // namespace
