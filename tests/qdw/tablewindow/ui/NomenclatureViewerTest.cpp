/*
 * Opens the nomenclature viewer as a modal dialog on small tables and checks what keys, buttons
 * and menus do to its cursor, to the table file and to the values handed back. The fixture writes
 * table N and resets the global settings; its Run starts a timer and then makes the blocking call,
 * so the test's lambda works inside the dialog's own event loop. That lambda has to close the
 * viewer, and only then do the picked values and the file's bytes get checked. List mode goes in
 * through PickTableFromList, and a last test checks the name, digit and flag functions without a
 * window.
 */
#include "qdw/tablewindow/ui/NomenclatureViewer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QCheckBox>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/qt/QtText.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/network/instances/InstanceRegistry.h"
#include "tests/qdw/commands/CommandMachineFixture.h"
#include "tests/qdw/foundation/ui/WindowTestSupport.h"
#include "tests/qdw/tablewindow/ui/RecordedErrorList.h"

using namespace qdw;
using qdwtest::WhenModal;

namespace {

// ErrorListWindows points here between SetUp and TearDown, so a test can look in `shown` for
// errors that were raised. It is global, so the pointer never outlives it.
qdwtest::RecordedErrorList gViewerErrors;

struct Pick {
  bool picked = false;
  // Starts at -1 so that a call which returns without a pick can be told from kind 0, which is a
  // real answer.
  int32_t kind = -1;
  std::string text;
  // First 16 bytes of the record buffer, which is one whole record of table N (6 + 10). It stays
  // empty when nothing was picked.
  std::string record;
};

class NomenclatureViewerTest : public qdwtest::CommandMachineTest {
 protected:
  void SetUp() override {
    CommandMachineTest::SetUp();
    // The interface language files have to lie in the test's own directory, because tests switch
    // language and load captions again.
    for (const char* f : {"qdwLan1.BSF", "qdwLan2.BSF", "qdwLan3.BSF", "qdwLan4.BSF"})
      std::filesystem::copy_file(testsupport::BinDir() + "/" + f, dir.file(f));
    SetSystemPaths();
    // Editing, line and font settings live in this global state; a fresh one gives each test the
    // defaults, whatever the test before it switched.
    SavedState = SavedStateData{};
    ResetColours();
    ErrorListWindows = &gViewerErrors;
    gViewerErrors.shown.clear();
    // Column widths 6 and 10 make records of 16 bytes: "apple red" is "apple " in column 1 and
    // "red" padded to ten in column 2.
    WriteTable("N", {6, 10}, {"apple red", "pear  green", "plum  blue", "fig   black"});
  }
  void TearDown() override {
    // These globals outlive the fixture, so a test that ended early must not leave recording on or
    // the second language set for the next one.
    ErrorListWindows = nullptr;
    MacroRecording = 0;
    InterfaceLanguage = 1;
    SetupLanguageFiles();
    ClearErrorState();
    LoadInterfaceCaptions();
    CommandMachineTest::TearDown();
  }
  // Opens the viewer and runs `act` on it once it shows; `act` must close it.
  Pick Run(const std::string& name, const std::string& search, std::function<void(TRunNomencDlg&)> act) {
    Pick r;
    // The viewer gets a bare pointer to this buffer, so it must have its full size before the
    // call.
    std::string record(kRecordBufferSize, '\0');
    QTimer poll;  // acts once the viewer is up; gone with the call when none showed
    QObject::connect(&poll, &QTimer::timeout, [&poll, act] {
      // With another dialog on top, such as a "not found" box, the cast gives null and the poll
      // goes on until the viewer is the active window again.
      auto* d = qobject_cast<TRunNomencDlg*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible()) return;
      // Stopped before events are processed: a running timer would fire again there, or in a
      // dialog opened by `act`, and start `act` a second time.
      poll.stop();
      QApplication::processEvents();  // the search at show
      act(*d);
    });
    // The timer can fire only in an event loop, and the next call runs one while the viewer is
    // open. Starting it after that call would be too late.
    poll.start(0);
    RunNomenclature(name, search, record.data(), r.kind, r.text, r.picked);
    if (r.picked) r.record = record.substr(0, 16);
    return r;
  }
  // Keys go to the edit box rather than the dialog, so the tests cover the way from the focused
  // cell to the viewer's commands.
  static void Key(TRunNomencDlg& d, Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(d.Editb, key, m);
  }
  // Returns the whole record, just as Row does; `width` is the record width, not that of one
  // column.
  std::string Cell(const std::string& file, int width, int row) { return Row(file, width, row); }
  std::string Row(const std::string& file, int width, int n) {
    const std::string bytes = dir.read(file);
    // One record comes before row 1 in the file, so row n starts at n * width: row 1 of N is bytes
    // 16 to 31. A row past the end gives an empty string, which tests use to show that the file
    // became shorter.
    const size_t at = static_cast<size_t>(n) * static_cast<size_t>(width);
    return at + width <= bytes.size() ? bytes.substr(at, static_cast<size_t>(width)) : std::string();
  }
};

TEST_F(NomenclatureViewerTest, SearchAtOpenThenKeysPickARow) {
  // The search ignores case: "PEAR" stops on "pear" in row 2. The labels then read row:column
  // ("2:1") and rows/columns ("4/2").
  const Pick p = Run("N.BSF", "PEAR", [](TRunNomencDlg& d) {
    EXPECT_EQ(d.Status().currentRow, 2);
    EXPECT_EQ(d.Editb->text(), "pear");
    EXPECT_EQ(d.Label1->text(), "2:1");
    EXPECT_EQ(d.Label2->text(), "4/2");
    Key(d, Qt::Key_Down);
    Key(d, Qt::Key_Right);
    EXPECT_EQ(d.Editb->text(), "blue");
    EXPECT_TRUE(d.Editb->isVisible());
    Key(d, Qt::Key_Return);
  });
  EXPECT_TRUE(p.picked);
  EXPECT_EQ(p.kind, 1);
  EXPECT_EQ(p.text, "plum  blue");
  // The text loses its trailing blanks, while the record keeps the full 16 bytes. Both hold the
  // whole row although the cursor stood in column 2.
  EXPECT_EQ(p.record, "plum  blue      ");
  EXPECT_EQ(NomencCloseReason, 1);
}

TEST_F(NomenclatureViewerTest, TextOnlyInRowOneIsFoundAtOpen) {
  QString said;
  QTimer guard;  // answers a box that must not come
  QObject::connect(&guard, &QTimer::timeout, [&said] {
    if (auto* g = qobject_cast<TOKGeneralDlg*>(QApplication::activeModalWidget())) {
      said = g->Label1->text();
      g->OKBtn->click();
    }
  });
  // Repeats every millisecond, so an unexpected box is clicked away and its text reported, instead
  // of holding the test in a modal loop.
  guard.start(1);
  // The "/f" ending is cut from the name, leaving "n.bsf", and the file written as N.BSF is still
  // found.
  const Pick p = Run("n.bsf/f", "apple", [](TRunNomencDlg& d) {
    EXPECT_EQ(d.Status().currentRow, 1);
    Key(d, Qt::Key_Return, Qt::ShiftModifier);  // a Line pick
  });
  EXPECT_TRUE(said.isEmpty()) << said.toStdString();
  EXPECT_TRUE(p.picked);
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.text, "apple red");
  EXPECT_EQ(NomencFileName, "n.bsf");
}

TEST_F(NomenclatureViewerTest, EscapeKeepsEditsAndDoubleClickDropsTypedText) {
  // Moving the cursor stores the edited cell at once, so Escape refuses the pick but does not undo
  // the write: "kiwi" is in row 1 of the file afterwards.
  Pick p = Run("N.BSF", "", [](TRunNomencDlg& d) {
    d.Editb->setText("kiwi");
    Key(d, Qt::Key_Down);  // written back as the cursor leaves
    Key(d, Qt::Key_Escape);
  });
  EXPECT_FALSE(p.picked);
  EXPECT_EQ(NomencCloseReason, 2);
  EXPECT_EQ(Cell("N.BSF", 16, 1), "kiwi  red       ");
  p = Run("N.BSF", "", [](TRunNomencDlg& d) {
    Key(d, Qt::Key_Down);
    d.Editb->setText("typed");
    // Unlike a cursor move, a double click picks the row as stored: "typed" reaches neither the
    // returned text nor the file.
    QTest::mouseDClick(d.Editb, Qt::LeftButton);
  });
  EXPECT_TRUE(p.picked);
  EXPECT_EQ(p.text, "pear  green");
  EXPECT_EQ(Cell("N.BSF", 16, 2), "pear  green     ");
}

TEST_F(NomenclatureViewerTest, AMissingTableShowsNoWindow) {
  QTimer guard;  // closes a window that should not be there; gone with the test
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  guard.start(0);
  Pick p;
  std::string record(kRecordBufferSize, '\0');
  RunNomenclature("NONE", "", record.data(), p.kind, p.text, p.picked);
  EXPECT_FALSE(p.picked);
  // The failed open leaves the caller's kind untouched, reports through the error list and leaves
  // no current viewer behind.
  EXPECT_EQ(p.kind, -1);
  EXPECT_FALSE(gViewerErrors.shown.empty());
  EXPECT_EQ(CurrentNomencViewer, nullptr);
}

TEST_F(NomenclatureViewerTest, RowCommandsFillFromTheSearchText) {
  WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* g) { g->OKBtn->click(); });  // not found at open
  Run("N.BSF", "grape purple!", [](TRunNomencDlg& d) {
    // "grape purple!" is cut at the column widths: "grape " for column 1 and "purple!" for column
    // 2. The new row goes to the end, as row 5.
    Key(d, Qt::Key_F9);  // add: the text spread over the columns by their widths
    EXPECT_EQ(d.Status().currentRow, 5);
    EXPECT_EQ(d.Status().currentColumn, 1);
    Key(d, Qt::Key_Up);
    Key(d, Qt::Key_Up);  // row 3
    Key(d, Qt::Key_F5);  // insert before the cursor row
    EXPECT_EQ(d.Status().currentRow, 3);
    EXPECT_EQ(d.Table().rowCount, 6);
    // Armed before the key, because the key press does not return until the confirmation box is
    // answered.
    WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* g) { g->OKBtn->click(); });
    Key(d, Qt::Key_F6);  // delete, confirmed
    EXPECT_EQ(d.Table().rowCount, 5);
    // Jumps to row 5, the added "grape" row. Deleting it leaves four rows, so the cursor has to
    // step back to 4.
    Key(d, Qt::Key_PageDown, Qt::ControlModifier);
    WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* g) { g->OKBtn->click(); });
    Key(d, Qt::Key_F6);  // the last row: the cursor stays on the new last row
    EXPECT_EQ(d.Status().currentRow, 4);
    Key(d, Qt::Key_Escape);
  });
  EXPECT_EQ(Row("N.BSF", 16, 3), "plum  blue      ");
  EXPECT_EQ(Row("N.BSF", 16, 4), "fig   black     ");
  // Row 5 lies past the end of the file again: deleting cut the file and did not merely blank the
  // record.
  EXPECT_EQ(Row("N.BSF", 16, 5), "");
}

// Edits in the viewer reach linked instances as grid edits do: a cell as kind 1 (word 27),
// a row as kind 2 (word 28); nothing while no link is on.
TEST_F(NomenclatureViewerTest, EditsAreAnnouncedWhileALinkIsOn) {
  // Static, so the hook's lambda can reach it without a capture; it is emptied first because it
  // keeps its contents if the test is repeated.
  static std::vector<int32_t> words;
  words.clear();
  Hooks().SendTableNotice = [](int32_t word, const std::string&) { words.push_back(word); };
  Run("N.BSF", "", [](TRunNomencDlg& d) {
    QTest::keyClicks(d.Editb, "kiwi");
    Key(d, Qt::Key_Down);
    EXPECT_TRUE(words.empty());
    InstanceLinkMode = 2;
    QTest::keyClicks(d.Editb, "lime");
    Key(d, Qt::Key_Down);            // stored cell
    Key(d, Qt::Key_F8, Qt::AltModifier);  // pasted cell
    d.AddBtn->click();               // added row
    Key(d, Qt::Key_Escape);
  });
  InstanceLinkMode = 0;
  // Taken out again so that later tests do not send their notices here.
  Hooks().SendTableNotice = nullptr;
  const std::vector<int32_t> want = {27, 27, 28};
  EXPECT_EQ(words, want);
}

TEST_F(NomenclatureViewerTest, AddWithoutSearchTextAddsABlankRow) {
  Run("N.BSF", "", [](TRunNomencDlg& d) {
    d.AddBtn->click();
    EXPECT_EQ(d.Table().rowCount, 5);
    EXPECT_EQ(d.Editb->text(), "");
    d.InsBtn->click();  // without a search text: nothing
    EXPECT_EQ(d.Table().rowCount, 5);
    Key(d, Qt::Key_Escape);
  });
  // The added row is on disk as 16 blanks, not just counted in memory.
  EXPECT_EQ(Row("N.BSF", 16, 5), std::string(16, ' '));
}

TEST_F(NomenclatureViewerTest, ATableWithoutRowsOpensAndPicksNothing) {
  WriteTable("E", {4, 4}, {});
  Pick p = Run("E.BSF", "", [](TRunNomencDlg& d) {
    // With no row under the cursor, moving, painting and Return must all cope; Return closes the
    // viewer without a pick.
    EXPECT_EQ(d.Label2->text(), "0/2");
    Key(d, Qt::Key_Down);
    Key(d, Qt::Key_PageDown, Qt::ControlModifier);
    d.grab();
    Key(d, Qt::Key_Return);
  });
  EXPECT_FALSE(p.picked);
  ClearErrorState();
  WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* g) { g->OKBtn->click(); });  // not found at open
  p = Run("E.BSF", "ab", [](TRunNomencDlg& d) {
    Key(d, Qt::Key_F9);  // the first row comes with the search text
    EXPECT_EQ(d.Status().currentRow, 1);
    Key(d, Qt::Key_Return);
  });
  EXPECT_TRUE(p.picked);
  EXPECT_EQ(p.text, "ab");
}

TEST_F(NomenclatureViewerTest, CellAndBlockClipboards) {
  Run("N.BSF", "", [](TRunNomencDlg& d) {
    Key(d, Qt::Key_F7, Qt::AltModifier);  // copy "apple"
    Key(d, Qt::Key_Down);
    Key(d, Qt::Key_F8, Qt::AltModifier);  // paste into row 2
    EXPECT_EQ(d.Editb->text(), "apple");
    Key(d, Qt::Key_A, Qt::ControlModifier);
    // Rows and columns count from 1 and the block's last ones are included, so the whole of N ends
    // at (4, 2). A first row of 0 means that no block is set.
    EXPECT_EQ(d.Status().blockLastRow, 4);
    EXPECT_EQ(d.Status().blockLastColumn, 2);
    Key(d, Qt::Key_F5, Qt::ShiftModifier);  // no block
    EXPECT_EQ(d.Status().blockFirstRow, 0);
    Key(d, Qt::Key_F7);                     // block start at (2, 1)
    Key(d, Qt::Key_Down);
    Key(d, Qt::Key_Down);
    Key(d, Qt::Key_Right);
    Key(d, Qt::Key_F8);                     // block end at (4, 2)
    Key(d, Qt::Key_B, Qt::ControlModifier);  // copy 3 x 2 into the block clipboard
    EXPECT_TRUE(IsFilePresent(SystemPaths().tempBlockTable));
    Key(d, Qt::Key_Escape);
  });
  // Eight empty rows of five columns, two wide each. The block was copied to a table file, so it
  // is still there for this second viewer.
  WriteTable("W", {2, 2, 2, 2, 2}, std::vector<std::string>(8, ""));
  Run("W.BSF", "", [](TRunNomencDlg& d) {
    d.Status().currentRow = 5;
    d.MoveNomencCursorToColumn(4);
    // Pastes with the cursor cell as the top left corner: 3 x 2 cells from (5, 4) fill rows 5 to 7
    // and columns 4 to 5.
    Key(d, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(d.Status().blockFirstRow, 5);
    EXPECT_EQ(d.Status().blockLastRow, 7);
    EXPECT_EQ(d.Status().blockFirstColumn, 4);
    EXPECT_EQ(d.Status().blockLastColumn, 5);
    Key(d, Qt::Key_Escape);
  });
  EXPECT_EQ(Row("N.BSF", 16, 2), "apple green     ");
  // Each pasted cell is cut to the target's width of 2: "apple" and "green" become "ap" and "gr",
  // behind six blanks for columns 1 to 3.
  EXPECT_EQ(Row("W.BSF", 10, 5), "      apgr");
  EXPECT_EQ(Row("W.BSF", 10, 7), "      fibl");
}

TEST_F(NomenclatureViewerTest, PopupMenuSwitchesEditingAndLines) {
  Run("N.BSF", "", [](TRunNomencDlg& d) {
    QMenu* m = d.BuildNomencPopupMenu();
    auto* editing = m->findChild<QAction*>("M2100");
    ASSERT_NE(editing, nullptr);
    EXPECT_TRUE(editing->isChecked());
    EXPECT_TRUE(m->findChild<QAction*>("M1110")->isChecked());
    EXPECT_FALSE(m->findChild<QAction*>("M1111")->isChecked());
    // Goes with M1110 being checked: switching command 1110 off below takes this margin from 3 to
    // 0, and switching 1111 on gives a vertical margin of 2.
    EXPECT_EQ(d.HorizontalMargin(), 3);
    editing->trigger();
    EXPECT_FALSE(NomenclatureEditing());
    EXPECT_TRUE(d.Editb->isReadOnly());
    // setText works on a read-only box, so the box does hold a changed text here. The Down key
    // after it shows that the viewer itself refuses to store.
    d.Editb->setText("zzz");
    Key(d, Qt::Key_Down);  // nothing is written
    d.ExecULMenuCommand(1110);
    EXPECT_EQ(d.HorizontalMargin(), 0);
    d.ExecULMenuCommand(1111);
    EXPECT_EQ(d.VerticalMargin(), 2);
    d.ExecULMenuCommand(2100);
    EXPECT_TRUE(NomenclatureEditing());
    WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* g) { g->OKBtn->click(); });
    Key(d, Qt::Key_F4, Qt::AltModifier);  // next search without a text: a message, no close
    EXPECT_TRUE(d.isVisible());
    Key(d, Qt::Key_Escape);
  });
  EXPECT_EQ(Row("N.BSF", 16, 1), "apple red       ");
}

TEST_F(NomenclatureViewerTest, AltF4SearchesOnAndKeepsTheWindow) {
  // Matches in rows 1, 3 and 5: the first is found at open, and each Alt+F4 goes on from the row
  // after the cursor.
  WriteTable("S", {5}, {"a", "b", "a", "c", "a"});
  Run("S.BSF", "A", [](TRunNomencDlg& d) {
    EXPECT_EQ(d.Status().currentRow, 1);
    Key(d, Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(d.Status().currentRow, 3);
    Key(d, Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(d.Status().currentRow, 5);
    EXPECT_TRUE(d.isVisible());
    Key(d, Qt::Key_Escape);
  });
}

TEST_F(NomenclatureViewerTest, ShiftF4AsksForTheTextThenSearches) {
  Run("N.BSF", "", [](TRunNomencDlg& d) {
    // Set up before the key, since the search dialog runs inside the key press. Its text is kept
    // in the search settings and used at once.
    WhenModal<QDialog>([](QDialog* s) {
      EXPECT_EQ(s->objectName(), "TSearchDlg");
      s->findChild<QComboBox*>("ComboBox1")->setEditText("PLUM");
      s->findChild<QPushButton*>("OKBtn")->click();
    });
    Key(d, Qt::Key_F4, Qt::ShiftModifier);
    EXPECT_EQ(d.Status().currentRow, 3);
    EXPECT_EQ(NomencSearchSettings.searchText, "PLUM");
    Key(d, Qt::Key_Escape);
  });
}

TEST_F(NomenclatureViewerTest, AMillionRowsOpenAndScrollReadingOnlyWhatShows) {
  // The blank record that comes before row 1. With a million rows of 8 bytes the file has 8 *
  // 1000001 bytes.
  std::string bsf(8, ' ');
  bsf.reserve(8 * 1000001);
  char row[16];
  for (int r = 1; r <= 1000000; ++r) {
    std::snprintf(row, sizeof row, "%-8d", r);
    bsf.append(row, 8);
  }
  dir.write("BIG.FMT", "8\r\n");
  dir.write("BIG.BSF", bsf);
  const Pick p = Run("BIG.BSF", "", [](TRunNomencDlg& d) {
    EXPECT_EQ(d.Label2->text(), "1000000/1");
    Key(d, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(d.Status().currentRow, 1000000);
    EXPECT_EQ(d.Editb->text(), "1000000");
    Key(d, Qt::Key_PageUp);
    Key(d, Qt::Key_PageUp);
    Key(d, Qt::Key_Up);
    d.grab();  // paint the panes
    // Counts the records read since opening, so loading the table whole would fail here by a wide
    // margin.
    EXPECT_LT(d.Model().RecordReads(), 2000);
    EXPECT_GT(d.RowsPerPage(), 3);
    Key(d, Qt::Key_Return);
  });
  EXPECT_TRUE(p.picked);
  // Two pages and one row up from the end must land above the last row, yet within the last
  // thousand.
  EXPECT_LT(std::stoi(p.text), 1000000);
  EXPECT_GT(std::stoi(p.text), 999000);
}

TEST_F(NomenclatureViewerTest, ListModeStartsOnRowTwoAndGivesColumnOne) {
  WriteTable("L", {8, 4}, {" first  x", "second  y", "third   z"});
  WriteTable("L1", {8, 4}, {"only    x"});
  std::string chosen;
  bool picked = false;
  WhenModal<TRunNomencDlg>([](TRunNomencDlg* d) {
    // A list with several rows opens on row 2; the one-row list L1 below has to fall back to row
    // 1.
    EXPECT_EQ(d->Status().currentRow, 2);
    EXPECT_FALSE(d->SearchBtn->isVisible());
    EXPECT_TRUE(d->Editb->isReadOnly());
    EXPECT_TRUE(d->Label1->text().isEmpty());
    QTest::keyClick(d->Editb, Qt::Key_Return);
  });
  PickTableFromList("L.BSF", chosen, picked);
  EXPECT_TRUE(picked);
  // Only column 1 comes back, without its padding and without the "y" of column 2.
  EXPECT_EQ(chosen, "second");
  WhenModal<TRunNomencDlg>([](TRunNomencDlg* d) {
    EXPECT_EQ(d->Status().currentRow, 1);
    d->OKBtn->click();
  });
  PickTableFromList("L1.BSF", chosen, picked);
  EXPECT_EQ(chosen, "only");
}

TEST_F(NomenclatureViewerTest, BoundsAreKeptForTheNextViewer) {
  Run("N.BSF", "", [](TRunNomencDlg& d) {
    d.setGeometry(120, 90, 520, 400);
    Key(d, Qt::Key_Escape);
  });
  const std::array<int32_t, 4> b = NomencViewerBounds();
  // Entries 2 and 3 are width and height. Closing the viewer stores them, and the next one opens
  // with that width.
  EXPECT_EQ(b[2], 520);
  EXPECT_EQ(b[3], 400);
  Run("N.BSF", "", [](TRunNomencDlg& d) {
    EXPECT_EQ(d.width(), 520);
    Key(d, Qt::Key_Escape);
  });
}

TEST_F(NomenclatureViewerTest, KeysAreRecordedAndReplayedEventsReachTheSwitches) {
  MacroRecording = 1;
  // Counted from here, as the event list may already hold entries.
  const int before = UserEventCount();
  Run("N.BSF", "", [](TRunNomencDlg& d) {
    Key(d, Qt::Key_Down);
    EXPECT_TRUE(ReplayNomencEvent(3, 1029));  // a replayed Down
    EXPECT_EQ(d.Status().currentRow, 3);
    Key(d, Qt::Key_Return);
  });
  MacroRecording = 0;
  // The replayed Down moved the cursor to row 3 but adds no event, or there would be four. Return
  // gives two: its own and that of the OK button it sets off.
  ASSERT_EQ(UserEventCount(), before + 3);  // Down, Enter and the OK button
  EXPECT_EQ(UserEventAt(before).code, 1029);
  EXPECT_EQ(UserEventAt(before).source, 21);
}

TEST_F(NomenclatureViewerTest, LooksInBothLanguages) {
  for (int language : {1, 2}) {
    InterfaceLanguage = language;
    SetupLanguageFiles();
    ClearErrorState();
    LoadInterfaceCaptions();
    Run("N.BSF", "", [language](TRunNomencDlg& d) {
      EXPECT_EQ(d.AddBtn->text().size(), 3);
      EXPECT_FALSE(d.windowTitle().contains("RunNomenc"));
      const QPixmap shot = d.grab();
      EXPECT_FALSE(shot.isNull());
      // Pictures are written only when this variable names a folder; otherwise it is enough that
      // the window can be painted.
      if (const char* folder = std::getenv("SUITE_LOOK_DIR"))
        shot.save(QString(folder) + (language == 1 ? "/nomenc-e.png" : "/nomenc-l.png"));
      d.mButton->click();
      if (d.ULMenu) {
        if (const char* folder = std::getenv("SUITE_LOOK_DIR"))
          d.ULMenu->grab().save(QString(folder) + (language == 1 ? "/nomenc-menu-e.png" : "/nomenc-menu-l.png"));
        d.ULMenu->close();
      }
      Key(d, Qt::Key_Escape);
    });
  }
}

TEST_F(NomenclatureViewerTest, FileButtonOpensAnotherTableThroughTheOpenDialog) {
  WriteTable("M", {6, 10}, {"kiwi  brown"});
  for (int language : {1, 2}) {
    InterfaceLanguage = language;
    SetupLanguageFiles();
    ClearErrorState();
    LoadInterfaceCaptions();
    Run("N.BSF", "", [language](TRunNomencDlg& d) {
      WhenModal<QDialog>([language](QDialog* o) {
        EXPECT_EQ(o->objectName(), "TQdWFreeNomencDlg");
        EXPECT_EQ(o->windowTitle(), platform::ToQString(CaptionText(253)));
        EXPECT_EQ(o->findChild<QCheckBox*>("CheckBox1")->text(), platform::ToQString(CaptionText(291)));
        if (const char* folder = std::getenv("SUITE_LOOK_DIR"))
          o->grab().save(QString(folder) + (language == 1 ? "/freenomenc-e.png" : "/freenomenc-l.png"));
        // The name is typed without an extension; ".BSF" is added and the typed case is kept.
        o->findChild<QComboBox*>("ComboBox1")->setEditText("m");
        o->findChild<QPushButton*>("OKBtn")->click();
      });
      // Returns after the open dialog has closed, so the same viewer already shows the first cell
      // of M.
      d.FileButton->click();
      EXPECT_EQ(NomencFileName, "m.BSF");  // as typed; the file is found in any case
      EXPECT_EQ(d.Editb->text(), "kiwi");
      Key(d, Qt::Key_Escape);
    });
  }
}

TEST(NomencViewerStateTest, NamesDigitsAndFlags) {
  EXPECT_EQ(NomencFileFromName("LIST/F"), "LIST");
  EXPECT_EQ(NomencFileFromName("list.bsf/f"), "list.bsf");
  EXPECT_EQ(NomencFileFromName("A/FB"), "A/FB");
  EXPECT_EQ(NomencFileFromName("A/F/F"), "A/F/F");  // the first "/F" is not the last two characters
  // Not a plain digit count: the values fit log10 rounded to the nearest whole number, plus one.
  // For 3 that is 0.48, so 0 + 1 = 1; for 4 it is 0.60, so 1 + 1 = 2. Zero rows, which have no
  // logarithm, give 10.
  const std::pair<int, int> digits[] = {{1, 1}, {3, 1}, {4, 2}, {31, 2}, {32, 3}, {316, 3}, {317, 4}, {0, 10}};
  for (auto [rows, n] : digits) EXPECT_EQ(RowNumberDigits(rows), n) << rows;
  // This test runs without the fixture, so it sets the defaults itself: editing on and font size
  // 10.
  SavedState = SavedStateData{};
  EXPECT_TRUE(NomenclatureEditing());
  SetNomenclatureEditing(3);
  EXPECT_TRUE(NomenclatureEditing());
  SetNomenclatureEditing(0);
  EXPECT_FALSE(NomenclatureEditing());
  SetNomenclatureEditing(1);
  EXPECT_TRUE(NomenclatureEditing());
  EXPECT_EQ(NomencViewerFontSize(), 10);
}

}  // namespace
