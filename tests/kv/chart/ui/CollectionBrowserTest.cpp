// The chart-collection browser as programs reach it: through the collection-browser
// hook, with the shipped menus.
#include "kv/chart/ui/CollectionBrowser.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "kv/chart/files/ChartCollection.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ui/PaintBox.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

class Browser : public kvtest::ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    savedProgramDir_ = ProgramDir;
    ProgramDir = testsupport::BinDir();
    SystemMessageFileName = testsupport::BinDir() + "/KvSystemMessages.bsf";
    InstallCollectionBrowser();
    ObjSetType set;
    ObjSetInit(set, kMaxObjSetCapacity);
    for (int32_t i = 1; i <= 3; ++i) {
      auto o = kvtest::FigureObject(kvtest::Figure({kvtest::Square(0, 0, 100 * i, 100)}));
      SetSolidFill(*o->poly, i == 2 ? 0x00FF00 : 0x0000FF);
      SetObjAttrName(o->attr, "e" + std::to_string(i));
      AddToChartCollection(set, o, i);
    }
    file_ = dir_.file("SYMBOLS.KVM");
    SaveChartCollection(set, file_);
  }
  void TearDown() override {
    BrowseCollectionHook = nullptr;
    ProgramDir = savedProgramDir_;
    SystemMessageFileName.clear();
    ChartFixture::TearDown();
  }
  void WhenShown(std::function<void(TVCollForm&)> act) {
    QTimer::singleShot(0, [act] {
      auto* f = qobject_cast<TVCollForm*>(QApplication::activeModalWidget());
      ASSERT_NE(f, nullptr);
      act(*f);
    });
  }
  static QStringList MenuTexts(TVCollForm& f) {
    QStringList texts;
    for (QAction* head : f.MainMenu1->actions())
      if (head->menu())
        for (QAction* a : head->menu()->actions()) texts << a->text();
    return texts;
  }
  static QAction* MenuAction(TVCollForm& f, const QString& text) {
    for (QAction* head : f.MainMenu1->actions())
      if (head->menu())
        for (QAction* a : head->menu()->actions())
          if (a->text() == text) return a;
    return nullptr;
  }

  testsupport::TempDir dir_;
  std::string file_;
  std::string savedProgramDir_;
};

TEST_F(Browser, AClickedEntryIsChosenWithOk) {
  bool accepted = false;
  std::string name = file_;
  int32_t value = 13;
  WhenShown([](TVCollForm& f) {
    EXPECT_EQ(f.Label1->text(), "1/3");
    EXPECT_EQ(f.windowTitle().toStdString(), CollectionBrowser.fileName);
    const int cell = CollectionBrowser.cellSize;
    ASSERT_GT(cell, 10);
    QTest::mouseClick(f.fbox, Qt::LeftButton, {}, QPoint(cell + cell / 2, 5));
    EXPECT_EQ(f.Label1->text(), "2/3");
    QTest::mouseClick(f.OkBtn, Qt::LeftButton);
  });
  BrowseCollectionHook(accepted, name, value, value);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(name, file_);
  EXPECT_EQ(value, 2);
  ASSERT_NE(ChartEdit.scratch, nullptr);
  EXPECT_EQ(GetObjAttrName(ChartEdit.scratch->attr), "e2");
  EXPECT_EQ(CollectionBrowser.collection, nullptr) << "freed when the browser closes";
}

TEST_F(Browser, TheMenuDeletesAndOkSavesTheChange) {
  bool accepted = false;
  std::string name = file_;
  int32_t value = 1;
  WhenShown([](TVCollForm& f) {
    QAction* del = MenuAction(f, "&Delete");
    ASSERT_NE(del, nullptr) << MenuTexts(f).join("|").toStdString();
    del->trigger();
    EXPECT_EQ(f.Label1->text(), "1/2");
    QTest::mouseClick(f.OkBtn, Qt::LeftButton);
  });
  BrowseCollectionHook(accepted, name, value, value);
  EXPECT_TRUE(accepted);
  ObjSetType back;
  std::string description;
  ASSERT_TRUE(LoadChartCollection(back, file_, description));
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(GetObjAttrName(back.at(1).attr), "e2");
}

TEST_F(Browser, ChoosingOnlyShowsTheReadOnlyMenuAndCancelChoosesNothing) {
  bool accepted = true;
  std::string name = file_;
  int32_t value = 3;
  WhenShown([](TVCollForm& f) {
    EXPECT_EQ(MenuAction(f, "&Delete"), nullptr);
    EXPECT_NE(MenuAction(f, "&Open..."), nullptr);
    QTest::mouseClick(f.CancelBtn, Qt::LeftButton);
  });
  BrowseCollectionHook(accepted, name, value, value);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(value, 3);
}

TEST_F(Browser, AnEntryIsLoadedWithoutShowingTheBrowser) {
  LoadChartCollectionItem(file_, 3);
  ASSERT_NE(ChartEdit.scratch, nullptr);
  EXPECT_EQ(GetObjAttrName(ChartEdit.scratch->attr), "e3");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  LoadChartCollectionItem(file_, 9);  // no entry 9: the scratch object stays
  EXPECT_EQ(GetObjAttrName(ChartEdit.scratch->attr), "e3");
}

}  // namespace
