// Alt and a letter reach one item: in every shipped menu file, both languages, no two
// items of one menu bar or of one menu share their underlined letter; and in the chart
// editor Alt with each menu's letter opens that menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kv/foundation/HardStack.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "platform/qt/QtText.h"
#include "tests/kv/editors/ui/EditorWindowFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/QtWait.h"

namespace kvtest {
namespace {

using namespace kv;

// The letter after a single "&", lower-cased; none for a caption without one.
QChar MnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return QChar();
}

// "File: 'f' in &File, Sur&faces" for each letter used twice in the actions' level, and
// the same for every submenu under them.
void SharedMnemonics(const QString& where, const QList<QAction*>& actions, std::vector<std::string>& found) {
  std::map<QChar, QStringList> byLetter;
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    const QChar m = MnemonicOf(a->text());
    if (!m.isNull()) byLetter[m] << a->text();
    if (a->menu()) SharedMnemonics(where + " > " + a->text(), a->menu()->actions(), found);
  }
  for (const auto& [letter, captions] : byLetter)
    if (captions.size() > 1)
      found.push_back((where + ": '" + letter + "' in " + captions.join(", ")).toStdString());
}

// A file of main-menu lines ("MENU caption (levels) command") is a menu bar; any other a popup.
bool IsMenuBarFile(const std::string& path) {
  const std::string bytes = testsupport::ReadFile(path);
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find('\n', at);
    const std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? bytes.size() : end + 1;
    if (line.empty() || line[0] == ':' || line[0] == '\r') continue;
    return line.rfind("MENU ", 0) == 0;
  }
  return false;
}

TEST_F(ChartEditorWindow, NoTwoItemsOfAMenuInAnyShippedMenuFileShareTheirLetter) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".mnu") files.push_back(e.path().string());
  }
  ASSERT_GE(files.size(), 40u) << "the shipped menu files, English and Bulgarian";
  std::vector<std::string> shared;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const QString name = QString::fromStdString(std::filesystem::path(file).filename().string());
    MenuTree tree;
    MenuCommandStore store;
    if (IsMenuBarFile(file)) {
      ReadMenuFile(tree, store, file);
      QMenuBar bar;
      BuildMenuBar(bar, tree, [](int32_t) {});
      ASSERT_FALSE(bar.actions().isEmpty());
      SharedMnemonics(name, bar.actions(), shared);
      ClearMainMenu(tree);
    } else {
      ReadPopupMenuFile(file, tree, store, 'T');
      QMenu menu;
      BuildPopupMenu(menu, tree, [](int32_t) {});
      ASSERT_FALSE(menu.actions().isEmpty());
      SharedMnemonics(name, menu.actions(), shared);
    }
    if (store) FreeHardStack(store);
    EXPECT_FALSE(HasPendingError());
  }
  std::string all;
  for (const std::string& s : shared) all += s + "\n";
  EXPECT_TRUE(shared.empty()) << all;
}

// Alt and each menu's letter, as a person presses them in the window, open that menu.
TEST_F(ChartEditorWindow, AltAndEachMenusLetterOpensThatMenuInBothLanguages) {
  for (const char* configuration : {"KvDefault.cfg", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(configuration);
    ASSERT_NO_FATAL_FAILURE(RestartIn(configuration));
    const std::string file = ChartOf("KEYS.KVC", {Square(60, 60, 100, 100)});
    std::vector<std::string> wrong;
    int opened = 0;
    Edit(file, [&](TVEForm& f) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(&f, testsupport::kWaitMs));
      for (QAction* top : f.MainMenu1->actions()) {
        const QChar letter = MnemonicOf(top->text());
        if (letter.isNull() || !top->menu()) continue;
        // The key of the letter in the keyboard layout the letter belongs to.
        const int key = letter.toUpper().unicode();
        // Alt held down, the letter, Alt let go: as a hand presses them.
        QTest::keyPress(&f, Qt::Key_Alt, Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Click, &f, Qt::Key(key), QString(letter), Qt::AltModifier);
        QTest::keyRelease(&f, Qt::Key_Alt);
        const bool popped = testsupport::WaitFor([] { return QApplication::activePopupWidget() != nullptr; });
        QWidget* shown = popped ? QApplication::activePopupWidget() : nullptr;
        if (shown != top->menu()) wrong.push_back(platform::FromQString(top->text()));
        else ++opened;
        if (shown) QTest::keyClick(shown, Qt::Key_Escape);
        EXPECT_TRUE(testsupport::WaitFor(
            [&f] { return !QApplication::activePopupWidget() && QApplication::activeWindow() == &f; }));
      }
    });
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    EXPECT_GE(opened, 10);
  }
}

}  // namespace
}  // namespace kvtest
