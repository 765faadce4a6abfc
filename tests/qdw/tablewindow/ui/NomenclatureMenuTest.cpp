// The table window's items that lead to the nomenclature viewer and the prints.
// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "platform/qt/QtText.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/tablewindow/ui/MainWindow.h"
#include "qdw/tablewindow/ui/NomenclatureViewer.h"
#include "qdw/tablewindow/ui/PrintPreview.h"
#include "qdw/tablewindow/ui/PrintTextDialog.h"
#include "tests/qdw/foundation/ui/WindowTestSupport.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"

using namespace qdw;

namespace {

// Takes the place of the error list window: lines are added to a running total instead of being
// shown, so an unexpected error fails a check on the count rather than stopping the test at a
// modal window. Content passed to Refill is not counted.
class SilentErrorList : public ErrorListView {
 public:
  void RunModal(const ErrorListContent& content) override { lines += static_cast<int>(content.lines.size()); }
  void Refill(const ErrorListContent&) override {}
  int lines = 0;
};

class NomenclatureMenuTest : public qdwtest::TableWindowTest {
 protected:
  void SetUp() override {
    TableWindowTest::SetUp();
    // ErrorListWindows is a plain pointer to a member of this fixture, so TearDown has to clear it
    // before the fixture goes away.
    ErrorListWindows = &errors;
  }
  void TearDown() override {
    // The form goes first, while the error counter is still installed and before the base fixture
    // takes down its own part.
    form.reset();
    ErrorListWindows = nullptr;
    TableWindowTest::TearDown();
  }
  SilentErrorList errors;
  std::unique_ptr<TForm4> form;
};

TEST_F(NomenclatureMenuTest, RecentTablesArePickedInTheListViewer) {
  WriteTable("T", {4}, {"t1", "t2"});
  WriteTable("U", {4}, {"u1"});
  form = std::make_unique<TForm4>(std::vector<std::string>{dir.file("qdw"), "T"});
  form->show();
  ASSERT_TRUE(form->Started());
  // Showing U.BSF after T.BSF puts two tables in the recent list: U.BSF first, T.BSF second. The
  // viewer starts on row 2, so Return alone brings T.BSF back.
  ASSERT_TRUE(form->Grid()->SwitchGridTable("U.BSF"));
  EXPECT_NE(Hooks().PrintTableHook, nullptr);
  QString title;
  // The handler is set up before the menu command because it has to act while the dialog is open;
  // the checks after the command read what it captured.
  qdwtest::WhenModal<TRunNomencDlg>([&title](TRunNomencDlg* d) {
    title = d->windowTitle();
    EXPECT_EQ(d->Status().currentRow, 2);  // the shown table heads the list
    EXPECT_EQ(platform::FromQString(d->Editb->text()), "T.BSF");
    QTest::keyClick(d->Editb, Qt::Key_Return);
  });
  form->RunBuiltinMenuCommand(103);
  EXPECT_EQ(form->Grid()->TableName(), "T.BSF");
  EXPECT_FALSE(title.isEmpty());
  EXPECT_FALSE(IsFilePresent(SystemPaths().recentTablesFile));  // the list is gone again
  EXPECT_EQ(errors.lines, 0);
}

// The recent-tables list opens inside the screen with its Help button in reach, though
// its start place, scaled to the screen's width, reaches past the right edge.
TEST_F(NomenclatureMenuTest, TheRecentTablesListOpensInsideTheScreen) {
  WriteTable("T", {4}, {"t1"});
  form = std::make_unique<TForm4>(std::vector<std::string>{dir.file("qdw"), "T"});
  form->show();
  ASSERT_TRUE(form->Started());
  QRect frame, room, help;
  qdwtest::WhenModal<TRunNomencDlg>([&](TRunNomencDlg* d) {
    frame = d->frameGeometry();
    room = d->screen()->availableGeometry();
    // The button's own position is relative to its parent, so it is mapped to global coordinates,
    // the ones availableGeometry uses.
    help = QRect(d->HelpBtn->mapToGlobal(QPoint(0, 0)), d->HelpBtn->size());
    d->reject();
  });
  form->RunBuiltinMenuCommand(103);
  // A default QRect is empty, so this stops the test if the handler never ran.
  ASSERT_FALSE(room.isEmpty());
  EXPECT_TRUE(room.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  EXPECT_TRUE(room.contains(help));
}

TEST_F(NomenclatureMenuTest, PrintItemsOpenTheirDialogs) {
  WriteTable("T", {4}, {"t1"});
  form = std::make_unique<TForm4>(std::vector<std::string>{dir.file("qdw"), "T"});
  form->show();
  ASSERT_TRUE(form->Started());
  // Each flag is set only inside its dialog's handler, which proves that the dialog opened; Cancel
  // then closes it without going on to print.
  bool text = false, preview = false;
  qdwtest::WhenModal<TQdWPrintDlg>([&text](TQdWPrintDlg* d) {
    text = true;
    d->CancelBtn->click();
  });
  form->RunBuiltinMenuCommand(107);
  qdwtest::WhenModal<TPreviewDlg>([&preview](TPreviewDlg* d) {
    preview = true;
    d->CancelBtn->click();
  });
  form->RunBuiltinMenuCommand(108);
  EXPECT_TRUE(text);
  EXPECT_TRUE(preview);
  EXPECT_TRUE(form->Grid()->IsActive());
  EXPECT_EQ(errors.lines, 0);
}

}  // namespace
