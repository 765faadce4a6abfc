// The table headers come first: IArrayObj has a field that Qt's "slots" keyword would hide.
#include "tests/qdw/foundation/TableTestFixture.h"

#include "qdw/foundation/ui/TableLocator.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "tests/qdw/foundation/ui/WindowTestSupport.h"

using namespace qdw;
using qdwtest::SaveLook;
using qdwtest::WhenModal;

namespace {

// Every (row, column) the locator sends to the grid, in order of arrival; the hook fills it, and
// tests read or clear it around each run.
std::vector<std::pair<int, int>> origins;

class TableLocatorTest : public qdwtest::TableTest {
 protected:
  BaseFileObj table;
  void SetUp() override {
    TableTest::SetUp();
    ResetColours();
    origins.clear();
    Hooks().MoveGridViewHook = [](int row, int column) { origins.emplace_back(row, column); };
    // Columns 10, 20 and 30 characters wide and a hundred rows; the expected origins and map
    // positions below follow from these sizes.
    WriteTable("T", {10, 20, 30}, std::vector<std::string>(100, "x"));
    OpenTableFile(table, "T.BSF");
  }
  void TearDown() override {
    // The hook is global, so it is removed before anything else is taken down; otherwise later
    // grid moves would still land in origins.
    Hooks().MoveGridViewHook = nullptr;
    CloseTableFile(table);
    for (int n : {197, 198, 327}) SetCaptionText(n, "");
    // The caption test leaves language 2 behind, and the shipped captions it loaded are emptied
    // above.
    InterfaceLanguage = 1;
    TableTest::TearDown();
  }
};

// A colour value keeps red in its lowest byte, so 0x0000FF becomes qRgb(255, 0, 0); without the
// swap red and blue would be exchanged in the pixel checks.
QRgb Rgb(uint32_t colourRef) { return qRgb(colourRef & 0xFF, (colourRef >> 8) & 0xFF, (colourRef >> 16) & 0xFF); }

}  // namespace

TEST_F(TableLocatorTest, CaptionsInBothLanguagesAndOk) {
  SetProgramFolder(testsupport::BinDir());
  struct Case {
    int language;
    const char* title;
    const char* cancel;
  };
  for (const Case& c : {Case{1, "Table locator", "No"}, Case{2, "Локатор на таблици", "Не"}}) {
    InterfaceLanguage = c.language;
    SetupLanguageFiles();
    LoadInterfaceCaptions();
    QString title, ok, cancel;
    bool boxShown = false, labelShown = true;
    WhenModal<TOKGeneralDlg>([&](TOKGeneralDlg* d) {
      title = d->windowTitle();
      ok = d->OKBtn->text();
      cancel = d->CancelBtn->text();
      boxShown = d->LBox->isVisible();
      labelShown = d->Label1->isVisible() || d->Edit1->isVisible() || d->HelpBtn->isVisible();
      // Locator is the state of the open dialog, so its sizes are compared here, while the window
      // is still up.
      EXPECT_EQ(d->LBox->size(), QSize(Locator.boxWidth, Locator.boxHeight));
      EXPECT_EQ(d->OKBtn->width(), 30);
      EXPECT_EQ(d->CancelBtn->x(), 45);
      SaveLook(d, "locator-" + std::to_string(c.language));
      QTest::mouseClick(d->LBox, Qt::LeftButton, {}, QPoint(1, 1));  // (0, 0) would mean the centre
      d->OKBtn->click();
    });
    EXPECT_TRUE(ShowTableLocator(table, 10, 20, 16, 8, QPoint(600, 500)));
    EXPECT_EQ(title, QString::fromUtf8(c.title));
    EXPECT_EQ(ok, c.language == 1 ? QString("OK") : QString::fromUtf8("ОК"));
    EXPECT_EQ(cancel, QString::fromUtf8(c.cancel));
    EXPECT_TRUE(boxShown);
    EXPECT_FALSE(labelShown);
  }
  // One move for each language, both to row 0, column 1: the click near the top left moves the
  // view once and OK adds no second move.
  EXPECT_EQ(origins, (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}}));
  EXPECT_EQ(CurrentGeneralDialog, nullptr);
  EXPECT_EQ(Locator.table, nullptr);
}

TEST_F(TableLocatorTest, DraggingFollowsTheMouseAndCancelGivesFalse) {
  for (const char* way : {"cancel", "escape", "title bar"}) {
    WhenModal<TOKGeneralDlg>([&](TOKGeneralDlg* d) {
      // The last pixel inside the box, as positions run from 0 to width - 1 and height - 1.
      const QPoint bottomRight(d->LBox->width() - 1, d->LBox->height() - 1);
      QTest::mousePress(d->LBox, Qt::LeftButton, {}, QPoint(1, 1));
      QTest::mouseMove(d->LBox, bottomRight);
      // Built by hand so that the left button is stated as held during the move: the changed
      // button is none, the pressed buttons are Left.
      QMouseEvent move(QEvent::MouseMove, QPointF(bottomRight), d->LBox->mapToGlobal(QPointF(bottomRight)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(d->LBox, &move);
      QTest::mouseRelease(d->LBox, Qt::LeftButton, {}, bottomRight);
      EXPECT_EQ(Locator.dragging, 0);
      if (std::string(way) == "cancel")
        d->CancelBtn->click();
      else if (std::string(way) == "escape")
        QTest::keyClick(d, Qt::Key_Escape);
      else
        d->close();
    });
    // The callback above is only registered so far and runs inside ShowTableLocator, so clearing
    // here drops just the moves of the previous way.
    origins.clear();
    EXPECT_FALSE(ShowTableLocator(table, 10, 20, 16, 8, QPoint(10, 10))) << way;
    // ASSERT, since back() on an empty vector is undefined. The press and the drag must each have
    // reported a move.
    ASSERT_GE(origins.size(), 2u);
    // The far corner gives the last row and the last column. It is still the final entry after
    // cancelling, so the answer false does not send the grid back.
    EXPECT_EQ(origins.back(), (std::pair<int, int>{100, 3}));
  }
}

TEST_F(TableLocatorTest, TheMapShowsTableBlockAndView) {
  // Block, current cell and view are set apart, so each pixel read below meets one colour: the
  // block covers rows 20 to 60 of column 3, and the current row 90 is away from all of them.
  table.status->blockFirstRow = 20;
  table.status->blockLastRow = 60;
  table.status->blockFirstColumn = table.status->blockLastColumn = 3;
  table.status->currentRow = 90;
  table.status->currentColumn = 1;
  LocatorState s;
  // A local state is enough: the map is drawn into an image without opening the dialog.
  OpenLocatorState(s, table, 10, 20, 8, 8);
  const QImage map = DrawLocatorMap(s);
  // Pixels are characters times charScale across and rows times rowScale down. The columns span
  // characters 0 to 10, 10 to 30 and 30 to 60, so character 50 at row 40 lies in the block, 20 in
  // the second column and 5 in the current one.
  const double k = s.charScale;
  // Inside the block, away from lines and the view.
  EXPECT_EQ(map.pixel(static_cast<int>(50 * k), static_cast<int>(40 * s.rowScale)), Rgb(SavedState.colours[7]));
  // Plain table in the second column, below the view.
  EXPECT_EQ(map.pixel(static_cast<int>(20 * k), static_cast<int>(50 * s.rowScale)), Rgb(SavedState.colours[6]));
  // The saved view at the top left shows colour 1 over the table.
  EXPECT_EQ(map.pixel(static_cast<int>(15 * k), static_cast<int>(5 * s.rowScale)), Rgb(SavedState.colours[1]));
  // The current column (the first) is marked in colour 8 over the table.
  EXPECT_EQ(map.pixel(static_cast<int>(5 * k), static_cast<int>(50 * s.rowScale)), Rgb(SavedState.colours[8]));
}
