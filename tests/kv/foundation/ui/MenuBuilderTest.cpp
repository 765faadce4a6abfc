// The shipped menus of the editors, in both languages, as real menus.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/MenuFile.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

// One menu file with the captions expected of its first menu and of the save item in it. They are
// QStrings because the Bulgarian ones have to be decoded from UTF-8.
struct Shipped {
  const char* file;
  QString first;
  QString save;
};

TEST(MenuBuilder, TheShippedEditorMenusBuildInBothLanguages) {
  const Shipped cases[] = {
      {"KvTextEditor.mnu", "&File", "&Save"},
      {"KvProgramEditor.mnu", "&File", "&Save"},
      {"KvMenuEditor.mnu", "&File", "&Save"},
      {"KvConfigEditor.mnu", "&File", "&Save"},
      {"KvDialogEditor.mnu", "&File", "&Save"},
      {"KvTextEditorBG.mnu", QString::fromUtf8("&Файл"), QString::fromUtf8("&Запиши")},
      {"KvProgramEditorBG.mnu", QString::fromUtf8("&Файл"), QString::fromUtf8("&Запиши")},
      {"KvMenuEditorBG.mnu", QString::fromUtf8("&Файл"), QString::fromUtf8("&Запиши")},
      {"KvConfigEditorBG.mnu", QString::fromUtf8("&Файл"), QString::fromUtf8("&Запиши")},
      {"KvDialogEditorBG.mnu", QString::fromUtf8("&Файл"), QString::fromUtf8("&Запиши")},
  };
  for (const Shipped& c : cases) {
    SCOPED_TRACE(c.file);
    // Reading reports failure through the global error stack, so it is emptied for each file. A
    // stack that does not exist also counts as no errors.
    ClearAllErrors();
    MenuTree tree;
    MenuCommandStore store;
    ReadMenuFile(tree, store, testsupport::BinDir() + "/" + c.file);
    ASSERT_TRUE(!ErrorTextStack || ErrorTextStack->count == 0);
    QMenuBar bar;
    std::vector<std::string> clicked;
    // A menu item carries only a number; the store turns it into the command text. The callback
    // refers to the store and the list, so both must outlive the clicks.
    BuildMenuBar(bar, tree, [&](int32_t tag) {
      CallMenuItemCommand(store, tag, [&](const std::string& command) { clicked.push_back(command); });
    });
    const QList<QAction*> menus = bar.actions();
    ASSERT_GE(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), c.first);
    QAction* save = nullptr;
    for (QAction* a : menus[0]->menu()->actions())
      if (a->text() == c.save) save = a;
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    save->trigger();
    // The caption is translated but the command is not: both languages give SAVE, and one trigger
    // gives it once.
    EXPECT_EQ(clicked, std::vector<std::string>{"SAVE"});
  }
  ClearAllErrors();
}

TEST(MenuBuilder, ShortcutsFromWindowsKeyNumbers) {
  // The numbers are Windows virtual keys: F1 is 112, so 114 is F3; letters use their capital's
  // code, so 79 is O; 46 is Delete. A number without a matching key gives an empty shortcut.
  EXPECT_EQ(MenuShortcut(114, 0), QKeySequence(Qt::Key_F3));
  EXPECT_EQ(MenuShortcut(79, kMenuCtrl | kMenuShift), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  EXPECT_EQ(MenuShortcut(46, kMenuAlt), QKeySequence(Qt::ALT | Qt::Key_Delete));
  EXPECT_TRUE(MenuShortcut(255, 0).isEmpty());
}

}  // namespace
}  // namespace kvtest
