// The chart-collection browser as programs reach it: through the collection-browser
// hook, with the shipped menus.
#include "kv/chart/ui/CollectionBrowser.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <vector>

#include "kv/chart/files/ChartCollection.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

// Opens the collection browser through its global hook on a three-entry file saved afresh for each
// test, and works it by clicks and menu actions. The hook call blocks while the browser is open,
// so a test queues its actions with WhenShown first and looks at the returned values, the scratch
// object or the reloaded file afterwards. While the browser is open, its state is read from the
// global CollectionBrowser.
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
      // The entries differ in width (100, 200, 300) and carry the names e1 to e3, so a test can
      // tell which one was chosen or left.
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
    // The action waits for the browser's own modal event loop, by which time the browser is the
    // active modal widget.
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
  // Compares the whole text, ampersand included, and looks one level below the menu bar. Null
  // means no such entry, which a test uses to show that Delete is not offered.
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
  // No entry has number 13; the browser still opens at the first one, and the value comes back as
  // the entry clicked.
  int32_t value = 13;
  WhenShown([](TVCollForm& f) {
    EXPECT_EQ(f.Label1->text(), "1/3");
    EXPECT_EQ(f.windowTitle().toStdString(), CollectionBrowser.fileName);
    const int cell = CollectionBrowser.cellSize;
    ASSERT_GT(cell, 10);
    // One and a half cells from the left is the middle of the second cell: with a cell of 40, x is
    // 60, inside 40 to 79. The check above keeps y 5 within the first row.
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
  // With e1 deleted, e2 has moved up to the first place.
  EXPECT_EQ(GetObjAttrName(back.at(1).attr), "e2");
}

TEST_F(Browser, ChoosingOnlyShowsTheReadOnlyMenuAndCancelChoosesNothing) {
  // Starts as true, so the test fails unless Cancel actually clears it.
  bool accepted = true;
  std::string name = file_;
  // Going in with 3 gives a menu without Delete, while the deleting tests go in with 1 and find
  // it.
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

// "Save it?" on a changed collection is obeyed wherever the browser would drop it (Esc,
// New, Open): Cancel keeps the changes and the browser, No lets them go unsaved, Yes saves
// first; a Yes or an Ok whose save is refused keeps the changes and the browser too.
TEST_F(Browser, EveryAnswerToSaveItIsObeyed) {
  // kNone stands for the road that asks no question; the other three name the button pressed in
  // it.
  enum Answer { kNone, kCancel, kNo, kYes };
  // "my coll.KVM" is a name the browser refuses to save under.
  const std::string refused = dir_.file("my coll.KVM");
  // The bytes of the untouched file are kept because a round that saves leaves two entries behind;
  // each round starts by writing them back.
  const std::string three = dir_.read("SYMBOLS.KVM");
  std::vector<std::string> said;
  ErrorWindowHook = [&](const ErrorWindowContent& c) { said.insert(said.end(), c.memoLines.begin(), c.memoLines.end()); };
  const struct {
    const char* road;
    std::function<void(TVCollForm&)> act;
    // What the road does once nothing holds it back: closes the browser, leaves an empty
    // collection, or loads one from a file.
    bool closes, empties, reloads;
  } roads[] = {
      {"Esc", [](TVCollForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, true, false, false},
      {"New", [](TVCollForm& f) { MenuAction(f, "&New")->trigger(); }, false, true, false},
      {"Open", [](TVCollForm& f) { MenuAction(f, "&Open...")->trigger(); }, false, false, true},
      {"Ok", [](TVCollForm& f) { QTest::mouseClick(f.OkBtn, Qt::LeftButton); }, true, false, false},
  };
  for (const auto& r : roads) {
    for (const Answer a : {kNone, kCancel, kNo, kYes}) {
      // Ok asks nothing: it saves. The others ask.
      if ((std::string(r.road) == "Ok") != (a == kNone)) continue;
      for (const bool refusedName : {false, true}) {
        // A refused name matters only where a save is attempted, that is after Yes or Ok.
        if (refusedName && a != kYes && a != kNone) continue;
        SCOPED_TRACE(std::string(r.road) + " " + std::to_string(a) + (refusedName ? " refused" : ""));
        const std::string file = refusedName ? refused : file_;
        dir_.write(refusedName ? "my coll.KVM" : "SYMBOLS.KVM", three);
        int asked = 0;
        bool open = false;
        int32_t count = -1;
        // The question and the file dialog open one after the other inside `r.act`, which blocks
        // meanwhile. A repeating timer therefore answers whichever is up, and the visibility test
        // keeps it from acting on a dialog that is not on screen.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
          QWidget* modal = QApplication::activeModalWidget();
          if (auto* d = qobject_cast<QFileDialog*>(modal); d && d->isVisible()) {
            d->selectFile(QString::fromStdString(file));
            // accept() is protected in QFileDialog but public in QDialog, hence the cast.
            static_cast<QDialog*>(d)->accept();
          } else if (auto* d = qobject_cast<TOkDialog*>(modal); d && d->isVisible()) {
            ++asked;
            (a == kYes ? d->OKBtn : a == kNo ? d->NoBtn : d->CancelBtn)->click();
          }
        });
        answer.start(5);
        WhenShown([&](TVCollForm& f) {
          MenuAction(f, "&Delete")->trigger();
          EXPECT_EQ(CollectionBrowser.collection->count, 2);
          r.act(f);
          open = f.isVisible();
          // -1 marks a collection already freed, as happens when the road closed the browser.
          count = CollectionBrowser.collection ? CollectionBrowser.collection->count : -1;
          if (!open) return;
          // Out without saving what is left.
          CollectionBrowser.collection->modified = 0;
          // With the modified mark cleared above, Cancel closes without a second question, so
          // `asked` still counts only the one raised by the road.
          QTest::mouseClick(f.CancelBtn, Qt::LeftButton);
        });
        bool accepted = false;
        std::string name = file;
        int32_t value = 1;
        BrowseCollectionHook(accepted, name, value, value);
        answer.stop();
        ObjSetType back;
        std::string description;
        ASSERT_TRUE(LoadChartCollection(back, file, description));
        // Only Yes and Ok save, and only under an accepted name; the file then holds two entries
        // instead of three.
        const bool saved = (a == kYes || a == kNone) && !refusedName;
        if (refusedName) {
          EXPECT_EQ(said.size(), 1u);
          // An empty list yields npos, so a missing message fails the check instead of indexing
          // past the end.
          EXPECT_NE(said.empty() ? std::string::npos : said[0].find("Invalid File Name"), std::string::npos);
        }
        said.clear();
        EXPECT_EQ(asked, a == kNone ? 0 : 1);
        EXPECT_EQ(back.count, saved ? 2 : 3);
        // New and Open leave the browser up whatever the answer. Esc leaves it up after Cancel or
        // a refused Yes, and Ok only after a refused save.
        EXPECT_EQ(open, !r.closes || a == kCancel || refusedName);
        if (open) {
          const bool dropped = (a == kNo || saved) && !refusedName;
          // Kept changes leave 2 entries and New leaves 0. Open shows what the file holds: 3 after
          // No, but 2 after Yes, because the save came before the reload.
          EXPECT_EQ(count, !dropped ? 2 : r.empties ? 0 : r.reloads ? back.count : 2);
        }
      }
    }
  }
  // The hook refers to the local `said`, so it must be gone before the test returns.
  ErrorWindowHook = nullptr;
}

}  // namespace
