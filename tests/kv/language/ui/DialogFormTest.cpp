// Dialog forms from their descriptions, shown offscreen, filled as a user would and read
// back by the programs that asked for them.
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>
#include <functional>
#include <utility>

#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/PixColl.h"
#include "kv/language/dialogs/DialogForms.h"
#include "kv/language/scripts/ProgramCashObj.h"
#include "kv/language/ui/KvDlgForm.h"
#include "kv/language/ui/GridSortDialog.h"
#include "kv/language/ui/KvTableUnit.h"
#include "tests/kv/language/BaseFixture.h"
#include "tests/kv/language/BigBase.h"
#include "tests/kv/language/ProgramFolderFixture.h"
#include "tests/kv/language/QdwRun.h"
#include "tests/support/QtWait.h"
#include "tests/support/SharedTables.h"
#include "tests/kv/language/ui/WhenModal.h"
#include "tests/support/DocBlocks.h"

namespace kvtest {
namespace {

using namespace kv;

class DialogForm : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    InstallDialogWindows();
  }
  void TearDown() override {
    delete owner_;
    DialogWindowFactory = {};
    ProgramFolderTest::TearDown();
  }

  void WhenShown(std::function<void(TKvDForm&)> act) {
    if (!owner_) owner_ = new QObject;
    WhenModal<TKvDForm>(owner_, std::move(act));
  }
  QObject* owner_ = nullptr;  // timers a failed test left waiting go with it

  static void Click(TKvDForm& form, const char* name) {
    auto* b = form.findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    b->click();
  }

  void WriteBase(const std::string& name, const std::vector<int>& widths, const Rows& rows) {
    WriteBaseFiles(dir_, name, widths, rows);
  }
};

// Every kind of control a user fills; the entry gives the result text.
constexpr const char* kAskDialog =
    "FORM ('Ask', 100, 100, 420, 330)\r\n"
    "LABEL (10, 10, 'Name please')\r\n"
    "OPTIONS RESULT\r\n"
    "ENTRY (10, 40, 'Name', 60, 150, 'nobody')\r\n"
    "CHECKBOX (10, 70, 120, 20, 'Married', 0)\r\n"
    "RADIOGROUP (10, 100, 150, 100, 2, 'Size')\r\n"
    "RADIOITEM ('S')\r\n"
    "RADIOITEM ('M')\r\n"
    "RADIOITEM ('L')\r\n"
    "COMBOBOX (10, 210, 'City', 60, 150, 'x', 'CITIES')\r\n"
    "BUTTON (10, 260, 80, 25, 'OK', 1, '')\r\n"
    "BUTTON (100, 260, 80, 25, 'Cancel', 2, '')\r\n"
    "SHOW (0, 0)\r\n";

constexpr const char* kAsker =
    "MODULE ASKER: TEXT;\r"
    "VAR R: TEXT; I: NUMBER;\r"
    "BEGIN\r"
    "  IF DIALOG('ASK', '') = 1 THEN R := GETDIALOG('', 3, 0, 0) ELSE R := 'cancelled';\r"
    "  I := 1;\r"
    "  WHILE I <= 7 DO\r"
    "  BEGIN\r"
    "    R := R + '|' + GETDIALOG('ASK.DLR', 3, 1, I);\r"
    "    I := I + 1;\r"
    "  END;\r"
    "  RESULT R;\r"
    "END.\r";

TEST_F(DialogForm, AProgramShowsAFormTheUserFillsAndReadsTheValuesBack) {
  dir_.write("ASK.DLG", kAskDialog);
  WriteBase("CITIES", {10}, {{"Sofia"}, {"Varna"}});
  WhenShown([](TKvDForm& form) {
    EXPECT_EQ(form.windowTitle(), "Ask");
    auto* combo = form.findChild<QComboBox*>("ComboBox5");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), "Sofia") << "the list base's first row, not the line's text";
    auto* size = form.findChild<QGroupBox*>("RadioGroup4");
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(size->findChild<QRadioButton*>("RadioGroup4_1")->isChecked()) << "item 2 given on the line";
    auto* edit = form.findChild<QLineEdit*>("Edit2");
    edit->setText("Ivan");
    form.findChild<QCheckBox*>("CheckBox3")->click();
    size->findChild<QRadioButton*>("RadioGroup4_2")->click();
    combo->setCurrentIndex(1);
    ShotOf(form, "dialog_form");
    Click(form, "Button6");
  });
  EXPECT_EQ(Program("ASKER", kAsker), "Ivan|Name please|Name&Ivan|1|2|City&Varna|OK|Cancel");
  EXPECT_EQ(LastDialogResult, "Ivan");

  // Cancel: no result, and the results file stays as it was.
  WhenShown([](TKvDForm& form) { Click(form, "Button7"); });
  EXPECT_EQ(Run("ASKER", ""), "cancelled|Name please|Name&Ivan|1|2|City&Varna|OK|Cancel");
}

// The dialog form of the language guide, as printed there, filled as its reader would.
TEST_F(DialogForm, TheGuidesOrderFormGivesWhatItsReaderChose) {
  const testsupport::DocBlock form = testsupport::NamedDocBlock("docs/kv-language.md", "ORDER.DLG");
  const testsupport::DocBlock program = testsupport::NamedDocBlock("docs/kv-language.md", "order.kvp");
  ASSERT_EQ(form.tag, "dlg");
  ASSERT_EQ(program.how, "window");
  dir_.write("ORDER.DLG", form.text);
  WhenShown([](TKvDForm& f) { Click(f, "Button4"); });
  EXPECT_EQ(Program("ORDER", program.text), "apples / Fruit&apples / apples, wrapped: 0");
  WhenShown([](TKvDForm& f) {
    f.findChild<QLineEdit*>("Edit2")->setText("pears");
    f.findChild<QCheckBox*>("CheckBox3")->click();
    Click(f, "Button4");
  });
  EXPECT_EQ(Run("ORDER", ""), "pears / Fruit&pears / pears, wrapped: 1");
  WhenShown([](TKvDForm& f) { Click(f, "Button5"); });
  EXPECT_EQ(Run("ORDER", ""), "cancelled");
}

// The guide's radio group, clicked as its reader would: the line's `selected` counts from
// 1, the value given back from 0, and a group with none chosen gives -1.
TEST_F(DialogForm, TheGuidesRadioGroupCountsItsItemsFromZero) {
  const testsupport::DocBlock form = testsupport::NamedDocBlock("docs/kv-language.md", "SIZE.DLG");
  const testsupport::DocBlock program = testsupport::NamedDocBlock("docs/kv-language.md", "size.kvp");
  ASSERT_EQ(form.tag, "dlg");
  ASSERT_EQ(program.how, "window");
  std::string noneChosen = form.text;
  const size_t selected = noneChosen.find("150, 100, 2,");
  ASSERT_NE(selected, std::string::npos);
  noneChosen.replace(selected, 12, "150, 100, 0,");
  struct Case {
    const char* what;
    const std::string* description;
    const char* item;  // the radio button clicked, or none
    const char* result;
  };
  const Case cases[] = {
      {"OK at once", &form.text, nullptr, "1 Medium"},
      {"Large chosen", &form.text, "RadioGroup1_2", "2 Large"},
      {"Small chosen", &form.text, "RadioGroup1_0", "0 Small"},
      // The value tells that none was chosen; the name is WORDN's first word for 0.
      {"none chosen on the line", &noneChosen, nullptr, "-1 Small"},
  };
  bool compiled = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.write("SIZE.DLG", *c.description);
    DropCachedPrograms();
    bool shownAsLined = false;
    WhenShown([&](TKvDForm& f) {
      auto* group = f.findChild<QGroupBox*>("RadioGroup1");
      ASSERT_NE(group, nullptr);
      auto* medium = group->findChild<QRadioButton*>("RadioGroup1_1");
      ASSERT_NE(medium, nullptr);
      shownAsLined = medium->isChecked() == (c.description == &form.text);
      if (c.item) {
        auto* item = group->findChild<QRadioButton*>(c.item);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(6, item->height() / 2));
      }
      Click(f, "Button2");
    });
    EXPECT_EQ(compiled ? Run("SIZE", "") : Program("SIZE", program.text), c.result);
    compiled = true;
    EXPECT_TRUE(shownAsLined);
  }
}

// The guide's table form on the base its stock program makes: its options let the person
// sort the rows and type over a cell, Enter moving right, and give it a scroll bar once the
// base has more rows than it shows.
TEST_F(DialogForm, TheGuidesTableFormOffersItsSort) {
  const testsupport::DocBlock stock = testsupport::NamedDocBlock("docs/kv-language.md", "stock.kvp");
  const testsupport::DocBlock form = testsupport::NamedDocBlock("docs/kv-language.md", "STOCKVIEW.DLG");
  const testsupport::DocBlock program = testsupport::NamedDocBlock("docs/kv-language.md", "stockview.kvp");
  ASSERT_EQ(program.how, "window");
  ASSERT_FALSE(Program("STOCK", stock.text).starts_with("error")) << "the base to show";
  dir_.write("STOCKVIEW.DLG", form.text);
  bool sortable = false, bars = false;
  std::pair<int32_t, int32_t> movedTo;
  WhenShown([&](TKvDForm& f) {
    TTableUnit* table = f.Table(1);
    ASSERT_NE(table, nullptr);
    auto* popup = table->findChild<QMenu*>("GridPopup");
    ASSERT_NE(popup, nullptr);
    sortable = popup->actions()[0]->isEnabled();
    bars = table->VerticalBar()->isVisible() || table->HorizontalBar()->isVisible();
    QTest::keyClicks(table->Editor(), "figs");
    QTest::keyClick(table->Editor(), Qt::Key_Return);
    movedTo = {table->Grid().base.status->currentRow, table->Grid().base.status->currentColumn};
    Click(f, "Button2");
  });
  EXPECT_EQ(Program("STOCKVIEW", program.text), "figs");
  EXPECT_TRUE(sortable);
  EXPECT_FALSE(bars) << "three rows fit the table";
  EXPECT_EQ(movedTo, std::make_pair(1, 2)) << "Enter moves one column to the right";

  // More rows than the table shows: the vertical bar shows.
  ASSERT_EQ(Program("GROW", "MODULE GROW: TEXT;\rBEGIN\rTBASE('STOCK');\rADDROWS(30);\rRESULT 'ok';\rEND.\r"), "ok");
  WhenShown([&](TKvDForm& f) {
    bars = f.Table(1)->VerticalBar()->isVisible();
    Click(f, "Button2");
  });
  EXPECT_EQ(Run("STOCKVIEW", ""), "figs");
  EXPECT_TRUE(bars);
}

TEST_F(DialogForm, RestoreShowsTheSavedValuesUntilTheDescriptionChanges) {
  std::string restoring = kAskDialog;
  restoring.insert(restoring.find("LABEL"), "RESTORE\r\n");
  dir_.write("ASK.DLG", restoring);
  WriteBase("CITIES", {10}, {{"Sofia"}, {"Varna"}});
  dir_.write("ASKER.KVP", kAsker);
  WhenShown([](TKvDForm& form) {
    form.findChild<QLineEdit*>("Edit2")->setText("Maria");
    form.findChild<QCheckBox*>("CheckBox3")->click();
    Click(form, "Button6");
  });
  EXPECT_EQ(CompileAndRun("ASKER", "").substr(0, 6), "Maria|");
  // The results file must be newer than the description for the restore.
  std::filesystem::last_write_time(dir_.file("ASK.DLG"), std::filesystem::last_write_time(dir_.file("ASK.DLR")) -
                                                             std::chrono::seconds(10));
  std::string shown;
  bool checked = false;
  WhenShown([&](TKvDForm& form) {
    shown = form.findChild<QLineEdit*>("Edit2")->text().toStdString();
    checked = form.findChild<QCheckBox*>("CheckBox3")->isChecked();
    Click(form, "Button7");
  });
  Run("ASKER", "");
  EXPECT_EQ(shown, "Maria");
  EXPECT_TRUE(checked);

  // One control more: the old file's count differs and nothing is restored.
  restoring.insert(restoring.find("LABEL"), "LABEL (1, 1, 'x')\r\n");
  dir_.write("ASK.DLG", restoring);
  DropCachedPrograms();  // scripts stay cached until dropped
  std::filesystem::last_write_time(dir_.file("ASK.DLG"), std::filesystem::last_write_time(dir_.file("ASK.DLR")) -
                                                             std::chrono::seconds(10));
  WhenShown([&](TKvDForm& form) {
    auto* edit = form.findChild<QLineEdit*>("Edit3");
    if (edit) shown = edit->text().toStdString();
    Click(form, "Button8");
  });
  Run("ASKER", "");
  EXPECT_EQ(shown, "nobody");
}

TEST_F(DialogForm, ResultsFileHoldsOnlyWrittenBytes) {
  std::vector<TypedValue> values(2);
  SetValueText(values[0], "ab");
  SetValueNumber(values[1], 2.5);
  WriteDialogResults(dir_.file("R.DLR"), values);
  const std::string bytes = dir_.read("R.DLR");
  ASSERT_EQ(bytes.size(), 4u + 81 + 4 + (4 + 256) + (4 + 8));
  EXPECT_EQ(bytes[4], 28);
  EXPECT_EQ(bytes.substr(5, 28), "Velka_Kv_dialog_result_file_");
  EXPECT_EQ(bytes.substr(33, 52), std::string(52, '\0')) << "the rest of the magic field is zeros";
  EXPECT_EQ(ReadDialogResultValue(dir_.file("R.DLR"), 1), "ab");
  EXPECT_EQ(ReadDialogResultValue(dir_.file("R.DLR"), 2), "2.5");
  EXPECT_EQ(ReadDialogResultValue(dir_.file("R.DLR"), 3), "");
  EXPECT_EQ(ReadDialogResultValue(dir_.file("NONE.DLR"), 1), "");
  std::string damaged = bytes;
  damaged[10] = 'X';
  dir_.write("BAD.DLR", damaged);
  EXPECT_EQ(ReadDialogResultValue(dir_.file("BAD.DLR"), 1), "");
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

TEST_F(DialogForm, ATableOfAMillionRowsScrollsAndAHotKeyRunsTheDialogsCode) {
  WriteNumberedBase(dir_.file("BIG"), 1000000);
  dir_.write("DLGCODE.KVP", "MODULE DLGCODE;\rFUNCTION JUMP(N: NUMBER): TEXT;\rBEGIN\rRESULT '1 ' + N;\rEND;\rBEGIN\rEND.\r");
  CompileProgramFile(dir_.file("DLGCODE.KVP"));
  ASSERT_FALSE(CompileError.flag) << CompileError.text;
  dir_.write("TBL.DLG",
             "FORM ('Table', 50, 50, 460, 380)\r\n"
             "CODE ('DLGCODE')\r\n"
             "OPTIONS TABLE (HASVSCROLL:1, HASHBAR:1, HASVBAR:1)\r\n"
             "OPTIONS RESULT\r\n"
             "TABLE (10, 10, 420, 300, 'BIG')\r\n"
             "OPTIONS BUTTON (FKEY:F5)\r\n"
             "BUTTON (10, 320, 80, 25, 'Jump', 0, 'JUMP(500000)')\r\n"
             "BUTTON (100, 320, 80, 25, 'OK', 1, '')\r\n"
             "SHOW\r\n");
  int64_t readsShown = 0, readsAfter = 0;
  int32_t rowAfterKey = 0;
  int wheelMoved = 0;
  std::string name, rc;
  WhenShown([&](TKvDForm& form) {
    TTableUnit* table = form.Table(1);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->Bound());
    EXPECT_TRUE(table->VerticalBar()->isVisible());
    table->grab();  // one paint
    readsShown = table->Grid().recordReads;
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(&form, &f5);
    rowAfterKey = table->Grid().base.status->currentRow;
    DialogValueQuery("TABLE_RC", 1, 0, rc, 1);
    DialogValueQuery("TABLE_NAME", 1, 0, name, 1);
    table->VerticalBar()->setValue(999990);
    table->grab();  // one paint
    readsAfter = table->Grid().recordReads;
    EXPECT_FALSE(table->Editor()->isVisible()) << "the current cell scrolled out of view";
    ShotOf(form, "dialog_table");
    // The wheel towards the user: the first table's bar one position back.
    const int before = table->VerticalBar()->value();
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&form, &wheel);
    wheelMoved = table->VerticalBar()->value() - before;
    Click(form, "Button3");
  });
  EXPECT_EQ(Program("SHOWTBL", "MODULE SHOWTBL: TEXT;\rVAR N: NUMBER;\rBEGIN\rN := DIALOG('TBL', '');\rRESULT GETDIALOG('', 3, 0, 0);\rEND.\r"),
            "500000  0   ");
  EXPECT_GT(readsShown, 5);
  EXPECT_LT(readsShown, 100);
  EXPECT_EQ(rowAfterKey, 500000);
  EXPECT_EQ(SwallowNextKey, 1) << "the key that closed a form with a table stays out of the main window";
  SwallowNextKey = 0;
  EXPECT_EQ(rc, "500000 1");
  EXPECT_EQ(wheelMoved, -1);
  EXPECT_EQ(name, "BIG.BSF");
  EXPECT_LT(readsAfter, 6 * readsShown) << "only the rows on view are read";
}

TEST_F(DialogForm, AMovieShowsEveryFrameInTurn) {
  PixCollObj coll;
  InitPicCollection(coll, 8, 6, 3);
  for (int i = 0; i < 4; ++i) InsertPicCollectionFrame(coll, i);
  SavePicCollection(coll, dir_.file("FILM.VPE"));
  DonePicCollection(coll);
  ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
  dir_.write("FILM.DLG",
             "FORM ('Film', 50, 50, 200, 150)\r\n"
             "MOVIE (10, 10, 'FILM', 1, 2)\r\n"
             "PICTURE (40, 10, 'FILM', 3)\r\n"
             "BUTTON (10, 100, 80, 25, 'OK', 1, '')\r\n"
             "SHOW\r\n");
  std::vector<int32_t> frames;
  QSize size;
  WhenShown([&](TKvDForm& form) {
    size = form.findChild<QWidget*>("Movie1")->size();
    form.Timer1->stop();  // the ticks come from here, 10 ms each
    frames.push_back(form.MovieFrame(1));
    for (int tick = 0; tick < 50 * 6; ++tick) {
      const int32_t before = form.MovieFrame(1);
      form.Timer1Timer();
      if (form.MovieFrame(1) != before) frames.push_back(form.MovieFrame(1));
    }
    EXPECT_FALSE(form.findChild<QLabel*>("Image2")->pixmap().isNull());
    Click(form, "Button3");
  });
  bool ok = false;
  std::string result;
  LoadDialogForm("FILM", ok, result);
  EXPECT_TRUE(ok);
  EXPECT_EQ(size, QSize(8, 6));
  EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, 3, 4, 1, 2, 3})) << "a frame every half second, the last one too";
}

// Runs `act` on the popup menu once it is up, the way a user picks an item in it.
void WhenPopup(QObject* owner, std::function<void(QMenu&)> act) {
  auto* timer = new QTimer(owner);
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m || !m->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(*m);
    if (m->isVisible()) m->hide();
  });
  timer->start();
}

// The table's popup (a right click) and its key ask the order and the key columns and sort
// the rows, in the configuration's language; a read-only table offers the sort disabled
// and its key does nothing.
TEST_F(DialogForm, TheTablesPopupAndItsKeySortTheRows) {
  dir_.write("SORTME.DLG",
             "FORM ('Fruit', 50, 50, 400, 300)\r\n"
             "OPTIONS TABLE (READONLY:0, HASHBAR:1)\r\n"
             "TABLE (10, 10, 360, 200, 'FRUIT')\r\n"
             "BUTTON (10, 230, 80, 25, 'OK', 1, '')\r\n"
             "SHOW\r\n");
  dir_.write("LOOKAT.DLG",
             "FORM ('Fruit', 50, 50, 400, 300)\r\n"
             "TABLE (10, 10, 360, 200, 'FRUIT')\r\n"
             "BUTTON (10, 230, 80, 25, 'OK', 1, '')\r\n"
             "SHOW\r\n");
  auto show = [this](const std::string& form) {
    const std::string name = "SHOW" + form;
    return Program(name, "MODULE " + name + ": TEXT;\rVAR N: NUMBER;\rBEGIN\rN := DIALOG('" + form +
                             "', '');\rRESULT 'ok';\rEND.\r");
  };
  auto rows = [this] {
    std::string r;
    for (int32_t i = 1; i <= 3; ++i) r += TrimText(GetExEl(dir_.file("FRUIT"), i, 1)) + ",";
    return r;
  };
  for (const char* config : {"", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(*config ? "Bulgarian" : "English");
    if (*config) {
      StopSystem();
      ClearStartGlobals();
      ExecutablePath = dir_.file("kv");
      CommandLineArguments = {config};
      StartSystem();
      ASSERT_FALSE(InternalError.flag) << InternalError.text;
      InstallDialogWindows();
    }
    const bool bg = *config != 0;
    WriteBase("FRUIT", {8, 4}, {{"pears", "25"}, {"plums", "60"}, {"apples", "40"}});
    QString item, title;
    bool keyOpened = false;
    WhenShown([&](TKvDForm& form) {
      TTableUnit* table = form.Table(1);
      ASSERT_NE(table, nullptr);
      // The popup: numbers in column 2, largest first.
      WhenModal<TGridSortDlg>(owner_, [&](TGridSortDlg& d) {
        title = d.windowTitle();
        EXPECT_EQ(d.Key1Box->currentData().toInt(), 1) << "the current column first";
        EXPECT_TRUE(d.Key2Box->isEnabled());
        d.OrderBox->setCurrentIndex(3);
        EXPECT_FALSE(d.Key2Box->isEnabled()) << "numbers sort by one key";
        d.Key1Box->setCurrentIndex(1);
        ShotOf(d, bg ? "grid-sort-bg" : "grid-sort-en");
        d.OkBtn->click();
      });
      WhenPopup(owner_, [&](QMenu& m) {
        ASSERT_EQ(m.actions().size(), 1);
        item = m.actions()[0]->text();
        EXPECT_TRUE(m.actions()[0]->isEnabled());
        EXPECT_EQ(m.actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        m.hide();
        m.actions()[0]->trigger();
      });
      QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(20, 40), table->mapToGlobal(QPoint(20, 40)));
      QApplication::sendEvent(table, &right);
      EXPECT_EQ(rows(), "plums,apples,pears,");
      // The key: texts in column 1, A to Z.
      WhenModal<TGridSortDlg>(owner_, [&](TGridSortDlg& d) {
        keyOpened = true;
        d.OrderBox->setCurrentIndex(0);
        d.Key1Box->setCurrentIndex(0);
        d.OkBtn->click();
      });
      QTest::keyClick(table->Editor(), Qt::Key_S, Qt::ControlModifier);
      EXPECT_EQ(TrimText(ReadBaseCell(table->Grid().base, 1, 1)), "apples") << "the grid shows the sorted rows";
      Click(form, "Button2");
    });
    EXPECT_EQ(show("SORTME"), "ok");
    EXPECT_TRUE(keyOpened);
    EXPECT_EQ(rows(), "apples,pears,plums,");
    EXPECT_EQ(item, bg ? QString::fromUtf8("&Сортирай...") : QString("&Sort..."));
    EXPECT_EQ(title, bg ? QString::fromUtf8("Сортиране") : QString("Sort"));

    // Read-only, as a table is unless its options say otherwise.
    bool disabled = false, asked = false;
    WhenShown([&](TKvDForm& form) {
      TTableUnit* table = form.Table(1);
      ASSERT_NE(table, nullptr);
      auto* popup = table->findChild<QMenu*>("GridPopup");
      ASSERT_NE(popup, nullptr);
      disabled = !popup->actions()[0]->isEnabled();
      QTest::keyClick(table->Editor(), Qt::Key_S, Qt::ControlModifier);
      asked = qobject_cast<TGridSortDlg*>(QApplication::activeModalWidget()) != nullptr;
      Click(form, "Button2");
    });
    EXPECT_EQ(show("LOOKAT"), "ok");
    EXPECT_TRUE(disabled);
    EXPECT_FALSE(asked);
    EXPECT_EQ(rows(), "apples,pears,plums,");
  }
}

// A table a person edits in a form: what the cell gets and what the form says.
class DialogTableEdit : public DialogForm {
 protected:
  void SetUp() override {
    DialogForm::SetUp();
    dir_.write("EDIT.DLG",
               "FORM ('Stock', 50, 50, 400, 300)\r\n"
               "OPTIONS TABLE (READONLY:0)\r\n"
               "TABLE (10, 10, 360, 200, 'ITEMS')\r\n"
               "BUTTON (10, 230, 80, 25, 'OK', 1, '')\r\n"
               "SHOW\r\n");
  }
  std::string ShowForm() {
    return Program("EDITOR", "MODULE EDITOR: TEXT;\rVAR N: NUMBER;\rBEGIN\rN := DIALOG('EDIT', '');\rRESULT 'ok';\rEND.\r");
  }
  std::string Cell(int32_t row, int32_t column) { return TrimText(GetExEl(dir_.file("ITEMS"), row, column)); }
  ShownWindows shown_;
  const std::vector<std::string>& said_ = shown_.texts;
};

// A number typed wider than its cell is refused where the person types: the cell keeps
// what it had before the edit, the editor keeps what was typed to be mended, and the form
// says so at once, once while the person types on, naming the cell, the number, the
// column's width and what the cell keeps. Enter, a move or OK with the number still there
// say it again and leave nothing behind; Escape takes the typing back. A text still stops
// at the column's width.
TEST_F(DialogTableEdit, ANumberTypedWiderThanItsCellIsSaidAndStaysInItsEditorUntilMended) {
  WriteBase("ITEMS", {6, 6}, {{"pears", "25"}, {"plums", "6"}});
  size_t saidWhileTyping = 0, saidAtEnter = 0, saidAtOk = 0;
  WhenShown([&](TKvDForm& form) {
    QLineEdit* editor = form.Table(1)->Editor();
    QTest::keyClicks(editor, "apples and plums");
    EXPECT_EQ(editor->text(), "apples");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "1234567");
    saidWhileTyping = said_.size();
    EXPECT_EQ(editor->text(), "1234567") << "what was typed stays to be mended";
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(editor->text(), "1234567") << "Enter and a move leave it where it was typed";
    saidAtEnter = said_.size();
    Click(form, "Button2");
    saidAtOk = said_.size();
    EXPECT_TRUE(form.isVisible()) << "OK waits for the number to be mended";
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "5555555");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(editor->text(), "6") << "taken back, the editor shows the cell";
    QTest::keyClick(editor, Qt::Key_Return);
    Click(form, "Button2");
  });
  EXPECT_EQ(ShowForm(), "ok");
  EXPECT_EQ(Cell(1, 1), "apples");
  EXPECT_EQ(Cell(1, 2), "123456");
  EXPECT_EQ(Cell(2, 1), "plums");
  EXPECT_EQ(Cell(2, 2), "6");
  EXPECT_EQ(saidWhileTyping, 1u);
  EXPECT_EQ(saidAtEnter, 3u);
  EXPECT_EQ(saidAtOk, 4u);
  ASSERT_GE(said_.size(), 5u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NE(said_[i].find("Number wider than its column (6): ITEMS.BSF(1, 2) = 1234567; the cell keeps \"25\""),
              std::string::npos)
        << said_[i];
  EXPECT_NE(said_[4].find("ITEMS.BSF(2, 2) = 5555555; the cell keeps \"6\""), std::string::npos) << said_[4];
}

// While a refused number waits in the editor, neither the popup's key nor the right-click
// popup sorts the records under it: the refusal is said again, and the rows stay.
TEST_F(DialogTableEdit, ARefusedNumberWaitingHoldsTheRecordsWhereTheyAre) {
  WriteBase("ITEMS", {6, 6}, {{"plums", "25"}, {"apples", "6"}});
  bool sortAsked = false, popupShown = false;
  size_t saidTyping = 0, saidAfter = 0;
  WhenShown([&](TKvDForm& form) {
    TTableUnit* table = form.Table(1);
    ASSERT_NE(table, nullptr);
    QLineEdit* editor = table->Editor();
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "1234567");
    saidTyping = said_.size();
    WhenModal<TGridSortDlg>(owner_, [&](TGridSortDlg& d) {
      sortAsked = true;
      d.OrderBox->setCurrentIndex(0);
      d.OkBtn->click();
    });
    WhenPopup(owner_, [&](QMenu& m) {
      popupShown = true;
      m.hide();
      m.actions()[0]->trigger();
    });
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(20, 40), table->mapToGlobal(QPoint(20, 40)));
    QApplication::sendEvent(table, &right);
    saidAfter = said_.size();
    QTest::keyClick(editor, Qt::Key_Escape);
    Click(form, "Button2");
  });
  EXPECT_EQ(ShowForm(), "ok");
  EXPECT_FALSE(sortAsked);
  EXPECT_FALSE(popupShown);
  EXPECT_EQ(saidTyping, 1u);
  EXPECT_EQ(saidAfter, 3u) << "the refusal said again for the key and the popup";
  EXPECT_EQ(Cell(1, 1), "plums");
  EXPECT_EQ(Cell(1, 2), "25");
  EXPECT_EQ(Cell(2, 1), "apples");
}

// QdW inserts a column into the base the form shows (its files are replaced). The form
// shows the base as it is now before the person's first key, so nothing typed goes into
// the file that is gone and nothing has to be said: what the person types lands in its
// cell of the new columns.
TEST_F(DialogTableEdit, AnEditAfterQdwChangedTheBaseStartsOnTheBaseAsItIs) {
  WriteBase("ITEMS", {8, 4}, {{"pears", "25"}, {"plums", "60"}});
  dir_.write("INS.PRG", "OPEN ITEMS\r\nINSCOL 2, 6\r\n");
  int32_t columnsShown = 0;
  WhenShown([&](TKvDForm& form) {
    TTableUnit* table = form.Table(1);
    ASSERT_TRUE(RunQdwProgram(dir_.path(), "INS.PRG"));
    QTest::keyClicks(table->Editor(), "apples");
    columnsShown = BaseColumnCount(table->Grid().base);
    QTest::keyClick(table->Editor(), Qt::Key_Return);
    Click(form, "Button2");
  });
  EXPECT_EQ(ShowForm(), "ok");
  EXPECT_TRUE(said_.empty()) << said_[0];
  EXPECT_EQ(columnsShown, 3);
  EXPECT_EQ(Cell(1, 1), "apples");
  EXPECT_EQ(Cell(1, 2), "");
  EXPECT_EQ(Cell(1, 3), "25");
  EXPECT_EQ(Cell(2, 1), "plums");
}

// QdW inserts a row of the base a form's grid shows and deletes it again and again,
// writing the base anew under its name each time: every value the person types goes into
// its cell of the file that stands then, and nothing is said. Not yet so: nothing is said,
// but about half the values typed are not in the file after the key that stores them.
TEST_F(DialogTableEdit, DISABLED_ValuesTypedWhileQdwInsertsRowsAreAllWritten) {
  WriteBase("ITEMS", {8, 4}, {{"held", "0"}, {"keep", "1"}, {"keep", "2"}});
  dir_.write("INS.PRG", "OPEN ITEMS\r\n10 INSERT 1, 2\r\nINSERT -1, 2\r\nIF EXISTFS('STOP.BSF')=1 THEN GOTO 90\r\n"
                        "GOTO 10\r\n90 SRESULT$=1\r\n");
  const std::string before = testsupport::FileText(dir_.file("ITEMS.BSF"));
  const pid_t inserter = testsupport::StartProgramProcess("qdw", dir_.path(), "INS.PRG");
  ASSERT_TRUE(testsupport::WaitUntil(dir_.path(), [&] { return testsupport::FileText(dir_.file("ITEMS.BSF")) != before; }));
  int stored = 0;
  WhenShown([&](TKvDForm& form) {
    QLineEdit* editor = form.Table(1)->Editor();
    for (int k = 1; k <= 25; ++k) {
      // The name into (1, 1), the number into (1, 2), and back to the first row.
      QTest::keyClicks(editor, QString("v%1").arg(k));
      QTest::keyClick(editor, Qt::Key_Return);
      QTest::keyClicks(editor, QString::number(k));
      QTest::keyClick(editor, Qt::Key_Return);
      QTest::keyClick(editor, Qt::Key_Up);
      const testsupport::TableCells t = testsupport::ReadTableCells(dir_.path(), "ITEMS");
      stored += t.Cell(1, 1) == "v" + std::to_string(k) && t.Cell(1, 2) == std::to_string(k);
    }
    Click(form, "Button2");
  });
  EXPECT_EQ(ShowForm(), "ok");
  dir_.write("STOP.BSF", "");
  const int status = testsupport::WaitProcess(inserter);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(stored, 25);
  EXPECT_TRUE(said_.empty()) << said_[0];
}

// The base as the grid shows it: "rows|columns|cell|cell|...".
std::string GridCells(TableGrid& g) {
  std::string all = std::to_string(g.base.rowCount) + "|" + std::to_string(BaseColumnCount(g.base));
  for (int32_t r = 1; r <= g.base.rowCount; ++r) {
    const std::string record = GridRowRecord(g, r);
    for (int32_t c = 1; c <= BaseColumnCount(g.base); ++c) all += "|" + TrimTextSide(GridCellText(g, record, c), kSideRight);
  }
  return all;
}

// Another program killed half way through rewriting the rows a form's grid shows: the
// grid, looking at the base as its mark moved, puts the old rows back and shows them, and
// the file holds them again, every row whole.
TEST_F(DialogTableEdit, ARewriteAnotherProgramLeftHalfDoneIsPutBackAndShown) {
  const std::string a(40, 'a');
  testsupport::WriteLetterTable(dir_.path(), "KB", 300, [&](int) { return a; });
  dir_.write("KB.DLG",
             "FORM ('Kept', 50, 50, 400, 300)\r\n"
             "TABLE (10, 10, 360, 200, 'KB')\r\n"
             "BUTTON (10, 230, 80, 25, 'OK', 1, '')\r\n"
             "SHOW\r\n");
  bool gone = false;
  std::string shown;
  WhenShown([&](TKvDForm& form) {
    TTableUnit* table = form.Table(1);
    ASSERT_NE(table, nullptr);
    testsupport::LeaveRewriteCutShort(dir_.path(), "KB", 40, std::string(300 * 40, 'b'), 4096 - 40);
    const std::string journal = testsupport::JournalOf(dir_.path(), "KB.BSF");
    gone = testsupport::WaitFor([&] { return !std::filesystem::exists(journal); });
    shown = TrimTextSide(GridCellText(table->Grid(), GridRowRecord(table->Grid(), 102), 1), kSideRight);
    Click(form, "Button2");
  });
  EXPECT_EQ(Program("SHOWKB", "MODULE SHOWKB: TEXT;\rVAR N: NUMBER;\rBEGIN\rN := DIALOG('KB', '');\rRESULT 'ok';\rEND.\r"),
            "ok");
  EXPECT_TRUE(gone);
  EXPECT_EQ(shown, a);
  const testsupport::TableCells t = testsupport::ReadTableCells(dir_.path(), "KB");
  ASSERT_EQ(t.Rows(), 300);
  for (int r = 1; r <= 300; ++r) ASSERT_EQ(t.Cell(r, 1), a) << "row " << r;
}

// A tool outside the suite cuts the base a form's grid shows from 200,000 rows to 10 while
// the person types into its last row: the grid shows the 10 rows within a moment, the next
// key is said (its row is gone), not typed into the cell the cursor falls back to, and no row
// cut away is written again.
TEST_F(DialogTableEdit, ABaseCutByAToolOutsideIsShownCutAndNoGoneRowIsWritten) {
  const std::string bsf = testsupport::WriteNumberedTable(dir_.path(), "ITEMS", 200000);
  int32_t rowsShown = -1;
  std::string editorAfter;
  size_t saidAfter = 0;
  int32_t firstShown = -1;
  WhenShown([&](TKvDForm& form) {
    TTableUnit* table = form.Table(1);
    ASSERT_NE(table, nullptr);
    QTest::keyClick(table->Editor(), Qt::Key_PageDown, Qt::ControlModifier);
    QTest::keyClicks(table->Editor(), "typed");
    ASSERT_EQ(::truncate(dir_.file("ITEMS.BSF").c_str(), 8 * 11), 0);
    static_cast<void>(testsupport::WaitFor([&] { return table->Grid().base.rowCount == 10; }));
    rowsShown = table->Grid().base.rowCount;
    QTest::keyClicks(table->Editor(), "x");
    firstShown = table->Grid().base.status->firstShownRow;
    editorAfter = table->Editor()->text().toStdString();
    saidAfter = said_.size();
    if (const char* look = std::getenv("SUITE_LOOK_DIR")) form.grab().save(QString(look) + "/kv-dialog-table-cut-outside.png");
    Click(form, "Button2");
  });
  EXPECT_EQ(ShowForm(), "ok");
  EXPECT_EQ(rowsShown, 10);
  EXPECT_EQ(firstShown, 1) << "the rows left fill the grid";
  EXPECT_EQ(editorAfter, "10") << "the cell the cursor fell back to, untouched";
  ASSERT_GE(saidAfter, 1u);
  EXPECT_TRUE(std::any_of(said_.begin(), said_.end(), [](const std::string& t) { return t.find("ITEMS.BSF(200000, 1)") != std::string::npos; }))
      << ::testing::PrintToString(said_);
  EXPECT_EQ(dir_.read("ITEMS.BSF"), bsf.substr(0, 8 * 11)) << "nothing written, no row made again";
}

// Every road by which another program changes the base a form's grid shows (QdW or a Kv
// program as another program): the grid shows what the files hold before the person presses a key,
// the cell's editor too, and what the person types then goes into its cell and nothing
// else, and nothing is said.
TEST_F(DialogTableEdit, ABaseAnotherProgramChangedIsShownAndWrittenAsItsFilesAre) {
  dir_.write("SHARE.DLG",
             "FORM ('Shared', 50, 50, 400, 300)\r\n"
             "OPTIONS TABLE (READONLY:0)\r\n"
             "TABLE (10, 10, 360, 200, 'SHARED')\r\n"
             "BUTTON (10, 230, 80, 25, 'OK', 1, '')\r\n"
             "SHOW\r\n");
  for (const testsupport::SharingChanger& changer : testsupport::SharingChangers())
  for (const testsupport::SharingOp& op : testsupport::SharingOps()) {
    SCOPED_TRACE(std::string(changer.who) + ": " + op.what);
    testsupport::WriteSharedTable(dir_.path());
    testsupport::TableCells now;
    std::string shown, edited;
    WhenShown([&](TKvDForm& form) {
      TTableUnit* table = form.Table(1);
      ASSERT_NE(table, nullptr);
      ASSERT_TRUE(changer.change(dir_.path(), op));
      now = testsupport::ReadTableCells(dir_.path(), "SHARED");
      static_cast<void>(testsupport::WaitFor(
          [&] { return GridCells(table->Grid()) == now.Text() && table->Editor()->text().toStdString() == now.Cell(1, 1); }));
      shown = GridCells(table->Grid());
      edited = table->Editor()->text().toStdString();
      QTest::keyClicks(table->Editor(), "mine");
      QTest::keyClick(table->Editor(), Qt::Key_Return);
      Click(form, "Button2");
    });
    EXPECT_EQ(Program("SHOWIT", "MODULE SHOWIT: TEXT;\rVAR N: NUMBER;\rBEGIN\rN := DIALOG('SHARE', '');\rRESULT 'ok';\rEND.\r"),
              "ok");
    EXPECT_EQ(shown, now.Text());
    EXPECT_EQ(edited, now.Cell(1, 1));
    now.records[0].replace(0, 8, "mine    ");
    EXPECT_EQ(testsupport::ReadTableCells(dir_.path(), "SHARED").Text(), now.Text());
    EXPECT_TRUE(said_.empty()) << said_[0];
    shown_.texts.clear();
  }
}

}  // namespace
}  // namespace kvtest
