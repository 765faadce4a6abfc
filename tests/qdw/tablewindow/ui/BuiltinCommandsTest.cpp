#include "qdw/tablewindow/ui/MainWindow.h"
#include "qdw/tablewindow/ui/BuiltinCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "kv/foundation/ui/AboutBox.h"
#include "platform/Cp1251.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/core/StatusObjects.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/tablewindow/NomencViewerState.h"
#include "qdw/foundation/dialogs/GeneralDialogState.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/tablewindow/ColourModel.h"
#include "qdw/tablewindow/MenuCommandLines.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/ui/EditorView.h"
#include "qdw/tablewindow/ui/EditorWindow.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/tablewindow/ui/GridColours.h"
#include "qdw/tablewindow/ui/GridSettings.h"
#include "qdw/tablewindow/ui/NomenclatureViewer.h"
#include "qdw/tablewindow/ui/PrintPreview.h"
#include "qdw/tablewindow/ui/PrintTextDialog.h"
#include "qdw/tablewindow/ui/ReportWindow.h"
#include "qdw/tablewindow/ui/RunTimeDialogs.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"
#include "tests/qdw/tablewindow/ui/RecordedErrorList.h"
#include "tests/support/ModalWindow.h"

using namespace qdw;

namespace {

using Step = std::function<void(QWidget*)>;

// Answers the modal dialogs that open, one step each, in order.
class DialogScript {
 public:
  explicit DialogScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || next_ >= steps_.size() || (!last_.isNull() && last_.data() == w)) return;
      last_ = w;
      steps_[next_++](w);
    });
    timer_.start(1);
  }
  size_t Done() const { return next_; }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  QPointer<QWidget> last_;
  QTimer timer_;
};

template <typename T>
T* Child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}
void Click(QWidget* w, const char* button) { QTest::mouseClick(Child<QPushButton>(w, button), Qt::LeftButton); }
Step Ok() {
  return [](QWidget* w) { Click(w, "OKBtn"); };
}
Step Cancel() {
  return [](QWidget* w) { Click(w, "CancelBtn"); };
}
// A text into the general dialog's box (or the first line box of a dialog), then OK.
Step Type(const std::string& text) {
  return [text](QWidget* w) {
    QLineEdit* e = Child<QLineEdit>(w, "Edit1");
    e->setText(QString::fromStdString(text));
    Q_EMIT e->textEdited(e->text());
    Click(w, "OKBtn");
  };
}

qdwtest::RecordedErrorList gBuiltinErrors;
std::vector<std::pair<std::string, std::string>> gInformed;
std::vector<std::string> gOpenedTexts;
std::vector<std::string> gLines;  // lines the command machine received
void (*gMachine)(const std::string&) = nullptr;

class BuiltinCommandsTest : public qdwtest::TableWindowTest {
 protected:
  void SetUp() override {
    TableWindowTest::SetUp();
    gBuiltinErrors.shown.clear();
    gBuiltinErrors.opened = 0;
    gInformed.clear();
    gOpenedTexts.clear();
    ErrorListWindows = &gBuiltinErrors;
    BuiltinRoads().inform = [](const std::string& c, const std::string& t) { gInformed.emplace_back(c, t); };
    Hooks().OpenWithDesktop = [](const std::string& f, std::string&) {
      gOpenedTexts.push_back(f);
      return true;
    };
    BuiltinRoads().chooseFile = [this](const std::string&, bool) { return chosenFile; };
  }
  void TearDown() override {
    form.reset();
    BuiltinRoads() = BuiltinCommandRoads{};
    ErrorListWindows = nullptr;
    TableWindowTest::TearDown();
  }
  void Open(const std::string& table) {
    form = std::make_unique<TForm4>(std::vector<std::string>{dir.file("qdw"), table});
    form->endProcess = [](int) {};
    form->show();
    ASSERT_TRUE(form->Started());
    gLines.clear();
    gMachine = Hooks().ExecuteCommandHook;
    Hooks().ExecuteCommandHook = [](const std::string& line) {
      gLines.push_back(line);
      gMachine(line);
    };
  }
  // The item of the built-in menu, answered by the steps.
  size_t Item(int32_t tag, std::vector<Step> steps = {}) {
    DialogScript script(std::move(steps));
    QAction* a = form->FindMenuItemByTag(tag);
    EXPECT_NE(a, nullptr) << tag;
    if (a) {
      a->setEnabled(true);
      a->trigger();
    }
    return script.Done();
  }
  // The item of the menu bar built from a menu file, by its text.
  size_t MenuFileItem(const std::string& text, std::vector<Step> steps = {}) {
    DialogScript script(std::move(steps));
    QAction* item = nullptr;
    for (QAction* a : form->menuBar()->findChildren<QAction*>())
      if (a->text() == QString::fromStdString(text)) item = a;
    EXPECT_NE(item, nullptr) << text;
    if (item) item->trigger();
    return script.Done();
  }
  GridView& Grid() { return *form->Grid(); }
  void Cursor(int32_t row, int32_t column) { Grid().MoveCursorAndEditBox(row, column); }
  void Block(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
    Grid().SetBlockStart(r1, c1);
    Grid().SetBlockEnd(r2, c2);
  }
  std::vector<std::string> Rows(const std::string& file, int width) {
    std::vector<std::string> rows;
    for (int n = 1; !Row(file, width, n).empty(); ++n) rows.push_back(TrimBlanksSide(Row(file, width, n), 2));
    return rows;
  }
  using V = std::vector<std::string>;

  std::unique_ptr<TForm4> form;
  std::string chosenFile;
};

TEST_F(BuiltinCommandsTest, RowItemsAddInsertAndCutRowsKeepingTheBlockOnItsData) {
  WriteTable("T", {4}, {"a", "b", "c", "d", "e"});
  Open("T");
  Item(201);
  EXPECT_EQ(Rows("T.BSF", 4), (V{"a", "b", "c", "d", "e", ""}));
  EXPECT_EQ(Grid().Status().currentRow, 6);
  EXPECT_EQ(Item(202, {Type("2")}), 1u);
  EXPECT_EQ(Grid().Table()->rowCount, 8);
  Item(202, {Type("-3"), Cancel()});  // removing rows asks first
  EXPECT_EQ(Grid().Table()->rowCount, 8);
  Item(202, {Type("-3"), Ok()});
  EXPECT_EQ(Grid().Table()->rowCount, 5);
  // Three rows before row 2; the block on rows 3-4 moves with its data.
  Block(3, 1, 4, 1);
  Cursor(2, 1);
  Item(203, {Type("3")});
  EXPECT_EQ(Rows("T.BSF", 4), (V{"a", "", "", "", "b", "c", "d", "e"}));
  EXPECT_EQ(Grid().Status().blockFirstRow, 6);
  EXPECT_EQ(Grid().Status().blockLastRow, 7);
  Item(203, {Type("-1")});  // a negative count deletes at the cursor row
  EXPECT_EQ(Rows("T.BSF", 4), (V{"a", "", "", "b", "c", "d", "e"}));
  Cursor(4, 1);
  Item(204, {Ok()});
  EXPECT_EQ(Rows("T.BSF", 4), (V{"a", "", "", "b"}));
}

TEST_F(BuiltinCommandsTest, ColumnItemsInsertDeleteSplitAndJoin) {
  WriteTable("T", {4, 4}, {"ab  cd"});
  Open("T");
  Cursor(1, 2);
  // The column dialog takes "position,width" in its line box.
  Item(205, {Type("2,3")});
  EXPECT_EQ(dir.read("T.FMT").substr(0, 9), "4\r\n3\r\n4\r\n");
  Item(206, {Type("2,2")});
  EXPECT_EQ(dir.read("T.FMT"), "4\r\n4\r\n");
  Cursor(1, 1);
  Item(207, {Type("1")});
  EXPECT_EQ(dir.read("T.FMT"), "1\r\n3\r\n4\r\n");
  Cursor(1, 1);
  Item(208);
  EXPECT_EQ(dir.read("T.FMT"), "4\r\n4\r\n");
  Cursor(1, 2);
  Item(208);  // the last column has no neighbour
  ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
  EXPECT_EQ(gBuiltinErrors.shown[0], ReadMessageText(30));
}

// The column dialog refuses what the command could not take as typed: a position or width
// that is no whole number, a width outside 1 to 250, each said under the fields with the
// range; the dialog stays with the typing, and the table changes only when it is mended.
TEST_F(BuiltinCommandsTest, TheColumnDialogSaysWhatItRefusesAndKeepsTheTyping) {
  WriteTable("T", {4, 4}, {"ab  cd"});
  Open("T");
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    if (language == 2) {
      RunGridMenuCommand(*form, 1106, 0, 0);
      Item(206, {Type("2,2")});  // the column the English round put in goes again
    }
    ASSERT_EQ(dir.read("T.FMT"), "4\r\n4\r\n");
    Cursor(1, 2);
    const QString range = QString::fromStdString(platform::Cp1251ToUtf8(ReadMessageText(304)));
    const QString notNumber = QString::fromStdString(platform::Cp1251ToUtf8(ReadMessageText(303)));
    const struct {
      const char* typed;
      QString said;
    } refused[] = {{"2,abc", notNumber + " abc"},
                   {"2,0", range + " 1 - 250 (0)"},
                   {"2,-5", range + " 1 - 250 (-5)"},
                   {"9,3", range + " 1 - 3 (9)"},
                   {"2,300", range + " 1 - 250 (300)"}};
    std::vector<QString> said;
    bool stayed = true;
    Item(205, {[&](QWidget* w) {
      QLineEdit* both = Child<QLineEdit>(w, "Edit1");
      QLabel* note = Child<QLabel>(w, "RefusalLabel");
      for (const auto& r : refused) {
        both->selectAll();
        QTest::keyClicks(both, r.typed);
        QTest::keyClick(both, Qt::Key_Return);
        said.push_back(note->isVisible() ? note->text() : QString());
        stayed = stayed && w->isVisible() && both->text() == r.typed;
      }
      if (const char* folder = std::getenv("SUITE_LOOK_DIR"))
        w->grab().save(QString(folder) + (language == 1 ? "/insert-column-e.png" : "/insert-column-l.png"));
      both->selectAll();
      QTest::keyClicks(both, "2,3");
      QTest::keyClick(both, Qt::Key_Return);
    }});
    ASSERT_EQ(said.size(), std::size(refused));
    for (size_t i = 0; i < said.size(); ++i) EXPECT_EQ(said[i], refused[i].said) << refused[i].typed;
    EXPECT_TRUE(stayed) << "the dialog stays with what was typed";
    EXPECT_EQ(dir.read("T.FMT").substr(0, 9), "4\r\n3\r\n4\r\n");
    // The number question of the rows: a count that is no number is said the same way.
    std::string rowsSaid;
    Item(202, {[&](QWidget* w) {
      auto* d = qobject_cast<TOKGeneralDlg*>(w);
      d->Edit1->selectAll();
      QTest::keyClicks(d->Edit1, "many");
      QTest::keyClick(d->Edit1, Qt::Key_Return);
      rowsSaid = platform::FromQString(d->Label1->text());
      if (const char* folder = std::getenv("SUITE_LOOK_DIR"))
        w->grab().save(QString(folder) + (language == 1 ? "/add-rows-e.png" : "/add-rows-l.png"));
      d->CancelBtn->click();
    }});
    EXPECT_NE(rowsSaid.find(ReadMessageText(303) + " many"), std::string::npos) << rowsSaid;
    EXPECT_EQ(Grid().Table()->rowCount, 1);
  }
  RunGridMenuCommand(*form, 1107, 0, 0);
}

TEST_F(BuiltinCommandsTest, BlockItemsCopyMoveFillSortAndChangeCase) {
  WriteTable("T", {4, 4}, {"b   x", "a   y", "c   z", ""});
  Open("T");
  Block(1, 1, 3, 2);
  Cursor(1, 1);
  Item(415);  // the block's rows sorted rising by the cursor column
  EXPECT_EQ(Rows("T.BSF", 8), (V{"a   y", "b   x", "c   z", ""}));
  Block(1, 1, 3, 1);
  Item(443);  // upper case
  EXPECT_EQ(Rows("T.BSF", 8), (V{"A   y", "B   x", "C   z", ""}));
  Cursor(2, 2);
  Block(1, 1, 2, 1);
  Item(405);  // the two cells move to the cursor; what the copy does not cover is emptied
  EXPECT_EQ(Rows("T.BSF", 8), (V{"    y", "    A", "C   B", ""}));
  EXPECT_EQ(Grid().Status().blockFirstRow, 2);
  EXPECT_EQ(Grid().Status().blockFirstColumn, 2);
  Block(4, 1, 4, 2);
  Item(408, {Type("-")});
  EXPECT_EQ(Row("T.BSF", 8, 4), "-   -   ");
}

// The command window offers its last line selected, so what is typed replaces it; titles
// and questions made from captions show no accelerator marks.
TEST_F(BuiltinCommandsTest, CommandWindowReplacesItsLastLineAndTitlesShowNoMarks) {
  WriteTable("T", {4, 4}, {"a", "b"});
  Open("T");
  const auto typed = [](const char* line) {
    return [line](QWidget* w) {
      auto* f = qobject_cast<TForm5*>(w);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->windowTitle(), "Command window");
      QTest::keyClicks(f->ComboBox1->lineEdit(), line);
      QTest::mouseClick(f->Button1, Qt::LeftButton);
    };
  };
  Item(601, {typed("ADDROWS (1)")});
  Item(601, {typed("ADDROWS (2)")});
  EXPECT_EQ(gLines, (V{"ADDROWS (1)", "ADDROWS (2)"}));
  EXPECT_EQ(Grid().Table()->rowCount, 5);
  QString question;
  Item(209, {[&question](QWidget* w) {
    for (QLabel* l : w->findChildren<QLabel*>()) question += l->text();
    question += w->windowTitle();
    Click(w, "CancelBtn");
  }});
  EXPECT_TRUE(question.contains("Rebuild columns")) << platform::FromQString(question);
  EXPECT_FALSE(question.contains('&'));
  EXPECT_TRUE(gBuiltinErrors.shown.empty());
}

// Every command word, every sub-word of BLOCK and of NET, misspelt and typed in the command
// window before a text, numbers or a parenthesis, is named as unknown in the language of
// the words, and nothing is done: no variable, no table, no file.
TEST_F(BuiltinCommandsTest, EveryMisspeltWordTypedInTheCommandWindowIsNamed) {
  WriteTable("T", {4, 4}, {"b", "a"});
  Open("T");
  const std::string before = dir.read("T.BSF");
  const auto names = [this] {
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.insert(e.path().filename().string());
    return files;
  };
  const std::set<std::string> filesBefore = names();
  // A typo that happens to be a word of the language (or a variable, a function) is
  // no typo: those are left out, and only those.
  const auto known = [](const std::string& w) {
    return LookupCommandWord(w) != 0 || LookupSubWord(w) != 0 || LookupNetWord(w) != 0 ||
           FindVariable(*GlobalVariables, UpcaseCyrText(w)) != 0 || FunctionOfName(w) != 0;
  };
  const auto typos = [&known](const std::string& w) {
    std::vector<std::string> t;
    for (const std::string& typo : {w + w.back(), w.size() > 2 ? w.substr(0, w.size() / 2) + w.substr(w.size() / 2 + 1) : w + "X"})
      if (!known(typo)) t.push_back(typo);
    return t;
  };
  for (int language : {1, 2}) {
    if (language == 2) RunGridMenuCommand(*form, 1106, 0, 0);
    const std::string unknown = ReadMessageText(58) + " ";
    struct Line {
      std::string typed, word;
    };
    std::vector<Line> lines;
    size_t words = 0;
    for (int n = 1; n <= TableWordCount(1); ++n) {
      std::string word;
      GetTableWord(1, n, word);
      ++words;
      for (const std::string& typo : typos(TrimBlanks(word)))
        for (const char* after : {" 'x'", " 1, 2", " (5)", "(1, 1, 2, 2)"}) lines.push_back({typo + after, typo});
    }
    for (int table : {2, 4}) {
      std::string head;
      GetTableWord(1, table == 2 ? 5 : 76, head);
      for (int n = 1; n <= TableWordCount(table); ++n) {
        std::string word;
        GetTableWord(table, n, word);
        ++words;
        for (const std::string& typo : typos(TrimBlanks(word)))
          for (const char* after : {" 'x'", " 1, 2", " (1, 1, 2, 2, 1, 0, 0)+"})
            lines.push_back({TrimBlanks(head) + " " + typo + after, typo});
      }
    }
    EXPECT_EQ(words, 80u + 16u + 46u);
    EXPECT_GT(lines.size(), 4 * 80u + 3 * 16u + 3 * 46u);  // few typos are words of their own
    for (const Line& line : lines) {
      SCOPED_TRACE(platform::Cp1251ToUtf8(line.typed));
      gBuiltinErrors.shown.clear();
      Item(601, {[&line](QWidget* w) {
        auto* f = qobject_cast<TForm5*>(w);
        ASSERT_NE(f, nullptr);
        f->ComboBox1->setEditText(platform::ToQString(line.typed));
        QTest::mouseClick(f->Button1, Qt::LeftButton);
      }});
      ASSERT_FALSE(gBuiltinErrors.shown.empty());
      EXPECT_EQ(gBuiltinErrors.shown[0], unknown + line.word);
      EXPECT_EQ(FindVariable(*GlobalVariables, UpcaseCyrText(line.word)), 0);
    }
  }
  EXPECT_EQ(dir.read("T.BSF"), before);
  EXPECT_EQ(names(), filesBefore);
}

// The open dialog's kinds of files and the arithmetic dialog's command are in the
// interface's language, the command word lower-cased as in English.
TEST_F(BuiltinCommandsTest, OpenAndArithmeticDialogsSpeakTheInterfacesLanguage) {
  WriteTable("T", {3, 3, 3}, {"1  2", "3  4"});
  Open("T");
  Block(1, 1, 2, 3);
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    if (language == 2) RunGridMenuCommand(*form, 1106, 0, 0);
    QStringList filters;
    Item(102, {[&filters](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr) << w->metaObject()->className();
      filters = d->nameFilters();
      d->reject();
    }});
    EXPECT_EQ(filters, QStringList{QString::fromUtf8(language == 1 ? "QdW tables (*.bsf *.BSF)"
                                                                   : "Таблици на QdW (*.bsf *.BSF)")});
    QString command;
    Item(608, {[&command](QWidget* w) {
      command = Child<QLineEdit>(w, "Edit1")->text();
      Click(w, "CancelBtn");
    }});
    EXPECT_EQ(command, QString::fromUtf8(language == 1 ? "colcalc (1,2,3,1,2) +" : "колсметка (1,2,3,1,2) +"));
  }
}

// Both prints from the menu: no error list after a print that went well, and the pages
// that no printer took are named where they went.
TEST_F(BuiltinCommandsTest, PrintsFromTheMenuShowNoEmptyErrorListAndNameThePdf) {
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a printer is installed";
  WriteTable("T", {4}, {"a", "b"});
  Open("T");
  Item(107, {[](QWidget* w) {
    auto* d = qobject_cast<TQdWPrintDlg*>(w);
    ASSERT_NE(d, nullptr);
    d->RadioGroup2->button(2)->click();  // into T.PRN
    d->CheckBox4->setChecked(false);
    d->OKBtn->click();
  }});
  EXPECT_NE(dir.read("T.PRN").find("a"), std::string::npos);
  EXPECT_EQ(gBuiltinErrors.opened, 0);
  Item(108, {[](QWidget* w) {
    auto* d = qobject_cast<TPreviewDlg*>(w);
    ASSERT_NE(d, nullptr);
    d->OKBtn->click();
  }});
  EXPECT_TRUE(std::filesystem::exists(dir.file("T.PDF")));
  EXPECT_EQ(gBuiltinErrors.opened, 0);
  ASSERT_EQ(gInformed.size(), 1u);
  EXPECT_NE(gInformed[0].second.find(dir.file("T.PDF")), std::string::npos) << gInformed[0].second;
}

// Hours and dates from the menu: text and blank cells stay, and a result the column
// would cut is refused before anything is cut.
TEST_F(BuiltinCommandsTest, HourAndDateItemsLeaveTextAloneAndRefuseWhatWouldBeCut) {
  WriteTable("T", {6, 7, 10}, {"1.5   738523 738523", "abc   ", "      5"});
  Open("T");
  Block(1, 1, 3, 1);
  Item(429);  // decimal hours to hours.minutes
  EXPECT_EQ(Rows("T.BSF", 23), (V{" 1.30 738523 738523", "abc", "      5"}));
  EXPECT_TRUE(gBuiltinErrors.shown.empty());
  Block(1, 3, 3, 3);
  Item(427);  // day numbers to dates in a column wide enough
  EXPECT_EQ(Row("T.BSF", 23, 1).substr(13), "03.01.2023");
  Block(1, 2, 3, 2);
  Item(427);  // seven characters cannot hold a date
  EXPECT_EQ(Rows("T.BSF", 23), (V{" 1.30 738523 03.01.2023", "abc", "      5"}));
  ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
  EXPECT_EQ(gBuiltinErrors.shown[0].rfind(ReadMessageText(42), 0), 0u) << gBuiltinErrors.shown[0];
}

// Cancel in the report window stops a long block command between its chunks: the rows
// not reached keep their text and the command ends with "stopped by the user".
TEST_F(BuiltinCommandsTest, CancelInTheReportWindowStopsABlockCommand) {
  std::vector<std::string> rows(20000, "abc");
  WriteTable("T", {100}, rows);
  Open("T");
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&cancel] {
    TForm7* report = ReportWindow();
    if (!report || !report->isVisible()) return;
    QTest::mouseClick(report->Button1, Qt::LeftButton);
    cancel.stop();
  });
  cancel.start(0);
  Block(1, 1, 20000, 1);
  Item(443);  // upper case
  ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
  EXPECT_NE(gBuiltinErrors.shown[0].find("stopped by the user"), std::string::npos) << gBuiltinErrors.shown[0];
  EXPECT_EQ(TrimBlanksSide(Row("T.BSF", 100, 1), 2), "ABC");  // the first chunk was done
  EXPECT_EQ(TrimBlanksSide(Row("T.BSF", 100, 20000), 2), "abc");
  // The next command runs to its end.
  gBuiltinErrors.shown.clear();
  Item(443);
  EXPECT_TRUE(gBuiltinErrors.shown.empty());
  EXPECT_EQ(TrimBlanksSide(Row("T.BSF", 100, 20000), 2), "ABC");
}

TEST_F(BuiltinCommandsTest, ClipboardTableCopiesTheBlockAndPastesItAtTheCursor) {
  WriteTable("T", {3, 3}, {"a  b", "c  d", "", ""});
  Open("T");
  Item(306);  // nothing copied yet
  ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
  EXPECT_NE(gBuiltinErrors.shown[0].find("TMP_BLK_"), std::string::npos);
  Block(1, 1, 2, 2);
  Item(305);
  Cursor(3, 1);
  Item(306);
  EXPECT_EQ(Rows("T.BSF", 6), (V{"a  b", "c  d", "a  b", "c  d"}));
  const qdFileStatusObj& s = Grid().Status();
  EXPECT_EQ((std::vector<int32_t>{s.blockFirstRow, s.blockFirstColumn, s.blockLastRow, s.blockLastColumn}),
            (std::vector<int32_t>{3, 1, 4, 2}));
  // A cell copied and pasted is cut to the target column's width.
  WriteTable("U", {6, 2}, {"abcdef"});
  Grid().SwitchGridTable("U.BSF");
  Cursor(1, 1);
  Item(307);
  Cursor(1, 2);
  Item(308);
  EXPECT_EQ(Row("U.BSF", 8, 1), "abcdefab");
}

TEST_F(BuiltinCommandsTest, BlockAsTextGoesToTheClipboardWithTabs) {
  WriteTable("T", {3, 3}, {"a  b", "c  d"});
  Open("T");
  QApplication::clipboard()->setText("untouched");
  Item(309);  // no block: the clipboard keeps its text
  EXPECT_EQ(QApplication::clipboard()->text(), "untouched");
  EXPECT_TRUE(gLines.empty());
  gBuiltinErrors.shown.clear();
  Block(1, 1, 2, 2);
  Item(309);
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0], "BLOCK EXPORT (1,1,2,2) _T_" + InProgramFolder("TMP_BLK_.TXT"));
  EXPECT_TRUE(gBuiltinErrors.shown.empty());
  EXPECT_EQ(QApplication::clipboard()->text(), "a\tb\r\nc\td");
  // Text from the clipboard into the block.
  QApplication::clipboard()->setText("p\tq");
  Block(2, 1, 2, 2);
  Item(310);
  EXPECT_EQ(Rows("T.BSF", 6), (V{"a  b", "p  q"}));
}

TEST_F(BuiltinCommandsTest, ColumnFunctionsNameTheFunctionOrAppendTheText) {
  WriteTable("T", {6}, {"-2", "3.5"});
  Open("T");
  Block(1, 1, 2, 1);
  Item(1431, {Type("&abs")});
  EXPECT_EQ(Rows("T.BSF", 6), (V{"2", "3.5"}));
  Item(1431, {Type("x&y")});
  ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
  EXPECT_NE(gBuiltinErrors.shown[0].find("\"x&y\""), std::string::npos);
  Item(1440);  // INT
  EXPECT_EQ(Rows("T.BSF", 6), (V{"2", "3"}));
  // Sine and cosine by their own items.
  gBuiltinErrors.shown.clear();
  WriteTable("A", {6}, {"0", "0"});
  Grid().SwitchGridTable("A.BSF");
  Block(1, 1, 1, 1);
  Item(1433);
  Block(2, 1, 2, 1);
  Item(1432);
  EXPECT_EQ(Rows("A.BSF", 6), (V{"1", "0"}));
  Block(1, 1, 1, 1);
  Item(1432);  // sin 1
  EXPECT_EQ(Rows("A.BSF", 6)[0].substr(0, 4), "0.84");
  EXPECT_TRUE(gBuiltinErrors.shown.empty());
}

TEST_F(BuiltinCommandsTest, SearchMovesToTheMatchAndReportsAMiss) {
  WriteTable("T", {4, 4}, {"a   b", "c   pear"});
  Open("T");
  Item(501, {[](QWidget* w) {
           Child<QComboBox>(w, "ComboBox1")->setEditText("pear");
           Child<QCheckBox>(w, "CheckBox1")->setChecked(false);  // from the start
           Click(w, "OKBtn");
         }});
  EXPECT_EQ(Grid().Status().currentRow, 2);
  EXPECT_EQ(Grid().Status().currentColumn, 2);
  EXPECT_TRUE(gInformed.empty());
  // Search again with another text and no match.
  TableSearchSettings s = LoadTableSearch();
  s.searchText = "plum";
  StoreTableSearch(s);
  Item(502);
  ASSERT_EQ(gInformed.size(), 1u);
  EXPECT_NE(gInformed[0].second.find("\"plum\""), std::string::npos);
  Item(505, {Type("1,1")});
  EXPECT_EQ(Grid().Status().currentRow, 1);
  Item(505, {Type("99999")});
  EXPECT_EQ(Grid().Status().currentRow, 2);
  EXPECT_EQ(Grid().Status().currentColumn, 1);
}

TEST_F(BuiltinCommandsTest, ReplaceAsksBeforeEachMatch) {
  WriteTable("T", {4}, {"", "ab", "ab", "ab"});
  Open("T");
  const Step dialog = [](QWidget* w) {
    Child<QComboBox>(w, "ComboBox1")->setEditText("ab");
    Child<QComboBox>(w, "ComboBox2")->setEditText("X");
    Child<QCheckBox>(w, "CheckBox1")->setChecked(false);
    Child<QCheckBox>(w, "CheckBox3")->setChecked(true);
    Child<QRadioButton>(w, "RadioGroup4_1")->setChecked(true);  // replace all
    Click(w, "OKBtn");
  };
  const Step yes = [](QWidget* w) { QTest::mouseClick(qobject_cast<TOKGeneralDlg*>(w)->OKBtn, Qt::LeftButton); };
  const Step skip = [](QWidget* w) { QTest::mouseClick(qobject_cast<TOKGeneralDlg*>(w)->Button1, Qt::LeftButton); };
  const Step stop = [](QWidget* w) { QTest::mouseClick(qobject_cast<TOKGeneralDlg*>(w)->CancelBtn, Qt::LeftButton); };
  EXPECT_EQ(Item(503, {dialog, yes, skip, stop}), 4u);
  V rows = Rows("T.BSF", 4);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "X"), 1);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "ab"), 2);
  EXPECT_EQ(rows[0], "");
  // Cancel at the first question stops at once.
  EXPECT_EQ(Item(503, {dialog, stop, yes}), 2u);
  EXPECT_EQ(Rows("T.BSF", 4), rows);
}

// The question shows over the table it asks about: while Replace asks, the grid shows the
// table with its cursor on the occurrence, not a blank window.
TEST_F(BuiltinCommandsTest, ReplacesQuestionShowsTheTableItAsksAbout) {
  WriteTable("T", {4}, {"", "cd", "ab"});
  Open("T");
  const Step dialog = [](QWidget* w) {
    Child<QComboBox>(w, "ComboBox1")->setEditText("ab");
    Child<QComboBox>(w, "ComboBox2")->setEditText("X");
    Child<QCheckBox>(w, "CheckBox1")->setChecked(false);
    Child<QCheckBox>(w, "CheckBox3")->setChecked(true);
    Child<QRadioButton>(w, "RadioGroup4_1")->setChecked(true);
    Click(w, "OKBtn");
  };
  bool shown = false;
  int32_t row = 0;
  const Step look = [&](QWidget* w) {
    shown = Grid().IsTableShown();
    row = shown ? Grid().Status().currentRow : 0;
    QTest::mouseClick(qobject_cast<TOKGeneralDlg*>(w)->CancelBtn, Qt::LeftButton);
  };
  EXPECT_EQ(Item(503, {dialog, look}), 2u);
  EXPECT_TRUE(shown) << "the grid shows the table behind the question";
  EXPECT_EQ(row, 3);
  EXPECT_TRUE(Grid().IsTableShown());
}

TEST_F(BuiltinCommandsTest, FileItemsCreateCopyRenameAndDeleteTables) {
  WriteTable("T", {4}, {"a"});
  Open("T");
  Item(101, {Type("T (3)")});  // the open table
  ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
  EXPECT_EQ(gBuiltinErrors.shown[0].rfind(ReadMessageText(60), 0), 0u);
  EXPECT_EQ(dir.read("T.FMT"), "4\r\n");
  Item(101, {Type("N (3,5)")});
  EXPECT_EQ(dir.read("N.FMT"), "3\r\n5\r\n");
  EXPECT_EQ(Grid().TableName(), "N.BSF");
  Grid().SwitchGridTable("T.BSF");
  chosenFile = "C";
  Item(104);
  EXPECT_EQ(Grid().TableName(), "C.BSF");
  EXPECT_EQ(Row("C.BSF", 4, 1), "a   ");
  Item(105, {Type("R")});
  EXPECT_EQ(Grid().TableName(), "R.BSF");
  EXPECT_FALSE(IsFilePresent("C.BSF") || IsFilePresent("C.FMT"));
  EXPECT_EQ(Row("R.BSF", 4, 1), "a   ");
  // A stray format file of the new name: the table keeps its old name, both files.
  dir.write("S.FMT", "9\r\n");
  gBuiltinErrors.shown.clear();
  Item(105, {Type("S")});
  EXPECT_TRUE(Grid().IsTableShown());
  EXPECT_EQ(Grid().TableName(), "R.BSF");
  EXPECT_TRUE(IsFilePresent("R.BSF") && IsFilePresent("R.FMT"));
  EXPECT_EQ(gBuiltinErrors.shown.size(), 1u);
  EXPECT_FALSE(IsFilePresent("S.BSF"));
  EXPECT_EQ(dir.read("S.FMT"), "9\r\n");
  gBuiltinErrors.shown.clear();
  EXPECT_EQ(Item(105, {Type("T")}), 1u);  // an existing name is refused
  ASSERT_EQ(gInformed.size(), 1u);
  EXPECT_EQ(Grid().TableName(), "R.BSF");
  chosenFile = "N.BSF";
  Item(106, {Ok()});  // deleting asks first
  EXPECT_FALSE(IsFilePresent("N.BSF") || IsFilePresent("N.FMT"));
}

// The table the window shows is never deleted, replaced or written over from a menu: each
// road names it (message 60) and leaves both files and the window as they were. Deleting
// another table asks first, in a dialog whose button says what it does.
TEST_F(BuiltinCommandsTest, NoMenuRoadDeletesOrReplacesTheShownTableAndDeletingAsksFirst) {
  struct Road {
    const char* name;
    int32_t tag;
    std::string chosen;  // the file chooser's answer
    std::vector<Step> steps;
  };
  const Step exportTo = [](QWidget* w) {
    Child<QLineEdit>(w, "Edit1")->setText("T.BSF");
    Click(w, "OKBtn");
  };
  const Road roads[] = {{"new table", 101, "", {Type("T (3)")}},
                        {"save as", 104, "T", {}},
                        {"delete", 106, "T.BSF", {}},
                        {"block into a new table", 406, "t.bsf", {}},
                        {"selection into a new table", 603, "", {Type("T")}},
                        {"text export", 704, "", {exportTo}}};
  WriteTable("T", {4}, {"a", "b"});
  Open("T");
  const std::string bsf = dir.read("T.BSF"), fmt = dir.read("T.FMT");
  for (const Road& r : roads) {
    SCOPED_TRACE(r.name);
    gBuiltinErrors.shown.clear();
    gLines.clear();
    chosenFile = r.chosen;
    Block(1, 1, 2, 1);
    Item(r.tag, r.steps);
    ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
    EXPECT_EQ(gBuiltinErrors.shown[0].rfind(ReadMessageText(60), 0), 0u) << gBuiltinErrors.shown[0];
    EXPECT_TRUE(gLines.empty()) << gLines[0];
    EXPECT_EQ(dir.read("T.BSF"), bsf);
    EXPECT_EQ(dir.read("T.FMT"), fmt);
    EXPECT_TRUE(Grid().IsTableShown());
    EXPECT_EQ(Grid().TableName(), "T.BSF");
  }
  gBuiltinErrors.shown.clear();
  WriteTable("OLD", {4}, {"x"});
  chosenFile = "OLD.BSF";
  QString asked;
  EXPECT_EQ(Item(106, {[&asked](QWidget* w) {
                         asked = Child<QPushButton>(w, "OKBtn")->text();  // the question's button deletes too
                         Click(w, "CancelBtn");
                       }}),
            1u);
  EXPECT_EQ(asked, "Delete");
  EXPECT_TRUE(IsFilePresent("OLD.BSF") && IsFilePresent("OLD.FMT"));
  // The chooser itself: its button deletes.
  BuiltinRoads().chooseFile = nullptr;
  QString button;
  testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
    button = d->labelText(QFileDialog::Accept);
    d->reject();
  });
  Item(106);
  EXPECT_EQ(button, "Delete");
  EXPECT_TRUE(IsFilePresent("OLD.BSF"));
  EXPECT_TRUE(gBuiltinErrors.shown.empty()) << gBuiltinErrors.shown[0];

  // The same roads as items of a menu file.
  const char* lines[] = {"DELTABLE T", "RENAME OLD T", "COPYTABLE OLD T", "CREATE T(3) made"};
  std::string menu = "MENU &Tables (1)\r\n";
  for (size_t n = 0; n < std::size(lines); ++n)
    menu += "MENU &" + std::to_string(n + 1) + " (1," + std::to_string(n + 1) + ") " + lines[n] + "\r\n";
  dir.write("QdWTableMenuE.mnu", menu + "MENU (1,1)\r\n");
  form->BuildMainMenu(2);
  ASSERT_EQ(MainMenuMode, 2);
  for (size_t n = 0; n < std::size(lines); ++n) {
    SCOPED_TRACE(lines[n]);
    gBuiltinErrors.shown.clear();
    EXPECT_EQ(MenuFileItem("&" + std::to_string(n + 1)), 0u);  // nothing asked
    ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
    EXPECT_EQ(gBuiltinErrors.shown[0].rfind(ReadMessageText(60), 0), 0u) << gBuiltinErrors.shown[0];
    EXPECT_EQ(dir.read("T.BSF"), bsf);
    EXPECT_EQ(dir.read("T.FMT"), fmt);
    EXPECT_TRUE(IsFilePresent("OLD.BSF") && IsFilePresent("OLD.FMT"));
    EXPECT_EQ(Grid().TableName(), "T.BSF");
  }
}

// The shipped menu's item deletes TABLECOPY as File > Delete table would: never while the
// window shows it, and only once the person says so.
TEST_F(BuiltinCommandsTest, TheShippedMenuDeletesTableCopyOnlyWhenAskedAndNeverWhileShown) {
  WriteTable("TABLECOPY", {4}, {"a"});
  WriteTable("T", {4}, {"b"});
  Open("TABLECOPY");
  form->BuildMainMenu(2);
  ASSERT_EQ(MainMenuMode, 2);
  EXPECT_EQ(MenuFileItem("&Delete TABLECOPY"), 0u);
  ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
  EXPECT_EQ(gBuiltinErrors.shown[0].rfind(ReadMessageText(60), 0), 0u) << gBuiltinErrors.shown[0];
  EXPECT_TRUE(IsFilePresent("TABLECOPY.BSF") && IsFilePresent("TABLECOPY.FMT"));
  EXPECT_EQ(Grid().TableName(), "TABLECOPY.BSF");

  gBuiltinErrors.shown.clear();
  Grid().SwitchGridTable("T.BSF");
  ASSERT_EQ(Grid().TableName(), "T.BSF");
  QString asked, button;
  EXPECT_EQ(MenuFileItem("&Delete TABLECOPY", {[&](QWidget* w) {
              asked = Child<QLabel>(w, "Label1")->text();
              button = Child<QPushButton>(w, "OKBtn")->text();
              Click(w, "CancelBtn");
            }}),
            1u);
  EXPECT_EQ(button, "Delete");
  EXPECT_TRUE(asked.contains("TABLECOPY.BSF")) << asked.toStdString();
  EXPECT_TRUE(IsFilePresent("TABLECOPY.BSF") && IsFilePresent("TABLECOPY.FMT"));
  EXPECT_EQ(MenuFileItem("&Delete TABLECOPY", {Ok()}), 1u);
  EXPECT_FALSE(IsFilePresent("TABLECOPY.BSF") || IsFilePresent("TABLECOPY.FMT"));
  EXPECT_EQ(Grid().TableName(), "T.BSF");
  EXPECT_TRUE(gBuiltinErrors.shown.empty()) << gBuiltinErrors.shown[0];
}

TEST_F(BuiltinCommandsTest, RebuildKeepsTheTableWhenTheCommandFails) {
  WriteTable("T", {4, 4}, {"a   b"});
  Open("T");
  const std::string before = dir.read("T.BSF");
  Item(210, {Cancel()});
  EXPECT_EQ(dir.read("T.BSF"), before);
  Cursor(1, 1);
  Item(210, {Ok()});
  EXPECT_TRUE(IsFilePresent("T.BSF") && IsFilePresent("T.FMT"));
  EXPECT_FALSE(IsFilePresent("T.BSF.old") || IsFilePresent("QdW_TEMP_FILE.BSF"));
  EXPECT_EQ(Grid().TableName(), "T.BSF");
}

TEST_F(BuiltinCommandsTest, TextExportRunsOnTheWholeTableAndImportNeedsItsFile) {
  WriteTable("T", {3, 3}, {"a  b", "c  d"});
  Open("T");
  Block(1, 1, 1, 1);
  Item(704, {[](QWidget* w) {
           Child<QLineEdit>(w, "Edit1")->setText("OUT.TXT");
           Child<QCheckBox>(w, "CheckBox1")->setChecked(false);       // the whole table
           Child<QRadioButton>(w, "RadioGroup1_1")->setChecked(true);  // to DOS
           Child<QRadioButton>(w, "RadioGroup2_2")->setChecked(true);  // tab
           Click(w, "OKBtn");
         }});
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0], "BLOCK EXPORT (1,1,2,2) _T__D_OUT.TXT");
  EXPECT_NE(dir.read("OUT.TXT").find("a\tb"), std::string::npos);
  gBuiltinErrors.shown.clear();
  Item(705, {Type("MISSING.TXT")});
  ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
  EXPECT_NE(gBuiltinErrors.shown[0].find("MISSING.TXT"), std::string::npos);
  EXPECT_EQ(gLines.size(), 1u);
  // Import into the block only, tab separated.
  dir.write("IN.TXT", "x\ty\r\n");
  Block(2, 1, 2, 2);
  Item(705, {[](QWidget* w) {
           Child<QLineEdit>(w, "Edit1")->setText("IN.TXT");
           Child<QCheckBox>(w, "CheckBox1")->setChecked(true);
           Child<QRadioButton>(w, "RadioGroup1_0")->setChecked(true);
           Child<QRadioButton>(w, "RadioGroup2_2")->setChecked(true);
           Click(w, "OKBtn");
         }});
  EXPECT_EQ(gLines.back(), "BLOCK IMPORT (2,1,2,2) _T_IN.TXT");
  EXPECT_EQ(Rows("T.BSF", 6), (V{"a  b", "x  y"}));
}

// A Cyrillic name typed in the export dialog is the file written.
TEST_F(BuiltinCommandsTest, TextExportTakesACyrillicFileName) {
  WriteTable("T", {3, 3}, {"a  b", "c  d"});
  Open("T");
  Item(704, {[](QWidget* w) {
           Child<QLineEdit>(w, "Edit1")->setText(QString::fromUtf8("износ.txt"));
           Child<QRadioButton>(w, "RadioGroup2_2")->setChecked(true);  // tab
           Click(w, "OKBtn");
         }});
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_TRUE(gBuiltinErrors.shown.empty()) << gBuiltinErrors.shown[0];
  EXPECT_EQ(dir.read("износ.txt"), "a\tb\r\nc\td\r\n");
}

TEST_F(BuiltinCommandsTest, GroupAndArithmeticDialogsComposeTheirCommands) {
  WriteTable("T", {3, 3, 3}, {"1  2", "3  4"});
  Open("T");
  Block(1, 1, 2, 3);
  Item(608, {Ok()});  // columns 1 + 2 into 3 over rows 1-2
  EXPECT_EQ(Rows("T.BSF", 9), (V{"1  2  3", "3  4  7"}));
  size_t asked = Item(605, {Cancel()});
  EXPECT_EQ(asked, 1u);
}

// The arithmetic dialog, the totals, the calculator and the group items never cut a
// number wider than its column to another: the cell is filled with "*" and the error
// list says which.
TEST_F(BuiltinCommandsTest, ArithmeticTotalsCalculatorAndGroupMarkANumberWiderThanItsColumn) {
  const std::string wide = "Numbers wider than their column, cells set to *: ";
  auto said = [&](const std::string& cell) {
    const bool found = !gBuiltinErrors.shown.empty() && gBuiltinErrors.shown.back().find(wide + cell) == 0;
    gBuiltinErrors.shown.clear();
    return found;
  };
  WriteTable("T", {4, 5, 5}, {"A   99999", "A   99999", ""});
  Open("T");
  Block(1, 2, 2, 3);
  Item(608, {Ok()});  // column 2 + column 2 into column 3
  EXPECT_EQ(Rows("T.BSF", 14), (V{"A   99999*****", "A   99999*****", ""}));
  EXPECT_TRUE(said("T.BSF(1, 3) = 199998 (+1)"));
  Block(1, 2, 2, 2);
  Item(402);  // the column's total below the block
  EXPECT_EQ(Rows("T.BSF", 14).back(), "    *****");
  EXPECT_TRUE(said("T.BSF(3, 2) = 199998"));
  Cursor(3, 3);
  Item(401, {[](QWidget* w) { Click(w, "SaveBtn"); }});  // the calculator's sum saved into the cell
  EXPECT_EQ(Rows("T.BSF", 14).back(), "    **********");
  EXPECT_TRUE(said("T.BSF(3, 3) = 199998"));
  Block(1, 1, 2, 2);
  Item(605, {Ok()});  // grouped by column 1, column 2 summed
  EXPECT_EQ(Rows("T.BSF", 14).front(), "A   **********");
  EXPECT_TRUE(said("T.BSF(1, 2) = 199998"));
}

// A number a person types or pastes into a cell narrower than it is refused where it is
// typed: the cell keeps its value and the window says so, naming the cell and the number;
// the box keeps what was typed. A number that fits once its decimals give way goes in.
TEST_F(BuiltinCommandsTest, ANumberTypedOrPastedWiderThanItsCellLeavesTheOldValueAndIsSaid) {
  const std::string refused = "Number wider than its column; the cell is kept: ";
  WriteTable("T", {6, 4}, {"pears 6", "plums 25"});
  Open("T");
  Cursor(1, 2);
  QLineEdit* box = Grid().EditBox();
  box->selectAll();
  QTest::keyClicks(box, "55555");
  EXPECT_EQ(box->text().toStdString(), "55555") << "a number runs on past the column to be said whole";
  QTest::keyClick(box, Qt::Key_Down);
  EXPECT_EQ(Rows("T.BSF", 10), (V{"pears 6", "plums 25"}));
  ASSERT_FALSE(gBuiltinErrors.shown.empty());
  EXPECT_EQ(gBuiltinErrors.shown.back(), refused + "T.BSF(1, 2) = 55555");
  gBuiltinErrors.shown.clear();
  CellClipboardText = "123456";
  Item(308);  // paste cell
  EXPECT_EQ(Rows("T.BSF", 10), (V{"pears 6", "plums 25"}));
  ASSERT_FALSE(gBuiltinErrors.shown.empty());
  EXPECT_EQ(gBuiltinErrors.shown.back(), refused + "T.BSF(2, 2) = 123456");
  gBuiltinErrors.shown.clear();
  CellClipboardText = "12.345";
  Item(308);
  EXPECT_EQ(Rows("T.BSF", 10), (V{"pears 6", "plums 12.3"}));
  EXPECT_TRUE(gBuiltinErrors.shown.empty()) << gBuiltinErrors.shown.front();
  Cursor(1, 1);
  Grid().EditBox()->selectAll();
  QTest::keyClicks(Grid().EditBox(), "apples and plums");
  EXPECT_EQ(Grid().EditBox()->text().toStdString(), "apples") << "a text stops at the column";
}

// The grid starts with its current cell shown in the box, but a press there is the
// grid's until the person types: a drag begun on it marks a block, and Sort is offered.
TEST_F(BuiltinCommandsTest, ADragBegunOnTheCurrentCellMarksABlock) {
  WriteTable("T", {6, 4}, {"pears 6", "plums 25", "figs  3"});
  Open("T");
  QApplication::processEvents();
  QWidget* cells = Grid().PaneWidget(GridView::kScreenBox);
  const QRect first = Grid().GetCellScreenRect(1, 1);
  const QPoint start = first.center();
  QWidget* window = cells->window();
  QWidget* pressed = window->childAt(cells->mapTo(window, start));
  EXPECT_EQ(pressed, cells) << (pressed ? pressed->objectName().toStdString() : "nothing");
  const QPoint end = Grid().GetCellScreenRect(3, 2).center();
  QTest::mousePress(cells, Qt::LeftButton, {}, start);
  QTest::mouseMove(cells, end);
  QTest::mouseRelease(cells, Qt::LeftButton, {}, end);
  const qdFileStatusObj& s = Grid().Status();
  EXPECT_EQ(s.blockFirstRow, 1);
  EXPECT_EQ(s.blockFirstColumn, 1);
  EXPECT_EQ(s.blockLastRow, 3);
  EXPECT_EQ(s.blockLastColumn, 2);
  // Once typed in, the box is the text's: a drag there selects its letters.
  Cursor(1, 1);
  QTest::keyClicks(Grid().EditBox(), "x");
  EXPECT_FALSE(Grid().EditBox()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// What the help window showed: its file as on disk, its first line and the line at the
// cursor (UTF-8), and whether it stayed read-only when typed at.
struct HelpShown {
  std::string file, firstLine, cursorLine, text;
  bool readOnly = false;
};

Step ReadHelpWindow(std::vector<HelpShown>& into) {
  return [&into](QWidget* w) {
    auto* e = qobject_cast<TEditForm1*>(w);
    ASSERT_NE(e, nullptr) << w->metaObject()->className();
    TCFile* f = e->Session().Current();
    ASSERT_NE(f, nullptr);
    HelpShown h;
    h.file = std::filesystem::path(platform::Cp1251ToUtf8(ShownFileName(f->name))).filename().string();
    h.firstLine = platform::Cp1251ToUtf8(EditBufLine(f->text, 0));
    h.cursorLine = platform::Cp1251ToUtf8(EditBufLine(f->text, f->cursorLine));
    h.text = platform::Cp1251ToUtf8(f->text.text);
    const std::string before = f->text.text;
    QTest::keyClicks(e->View(), "xy");
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Tab})
      QTest::keyClick(e->View(), k);
    QTest::keyClick(e->View(), Qt::Key_Insert, Qt::ShiftModifier);
    h.readOnly = e->IsHelpView() && f->text.text == before && !f->text.modified;
    into.push_back(h);
    e->close();
  };
}

std::string FirstLineOfHelpSource(const std::string& name) {
  std::ifstream in(testsupport::TestSourceDir() + "/../data/qdw/help/" + name, std::ios::binary);
  std::string line;
  std::getline(in, line);
  return line;
}

// Help shows its texts in QdW's own window, read-only, in the interface's language;
// every item of the Help menu reaches a text that ships in both languages, and a
// dialog's Help opens the dialogs' text at the dialog's caption.
TEST_F(BuiltinCommandsTest, EveryHelpItemShowsItsTextReadOnlyInTheOwnWindowInBothLanguages) {
  WriteTable("T", {3}, {"a"});
  Open("T");
  const std::pair<int32_t, std::string> items[] = {{802, "QdWMainHelp"},
                                                   {801, "QdWMainMenuHelp"},
                                                   {803, "QdWHelpIndex"},
                                                   {804, "QdWCommandsHelp"},
                                                   {805, "QdWExpressHelp"}};
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    if (language == 2) RunGridMenuCommand(*form, 1106, 0, 0);
    const std::string suffix = language == 1 ? "E.txt" : "L.txt";
    for (const auto& [tag, base] : items) {
      std::vector<HelpShown> shown;
      EXPECT_EQ(Item(tag, {ReadHelpWindow(shown)}), 1u) << tag;
      ASSERT_EQ(shown.size(), 1u) << tag;
      EXPECT_EQ(shown[0].file, base + suffix);
      EXPECT_EQ(shown[0].firstLine, FirstLineOfHelpSource(base + suffix));
      EXPECT_TRUE(shown[0].readOnly) << tag;
    }
    std::vector<HelpShown> shown;
    std::string topic;
    Item(202, {[&topic, &shown](QWidget* w) {
      topic = CurrentHelpTopic;
      // The help window opens inside the dialog's button: a timer of its own reads it.
      testsupport::WhenModal<TEditForm1>([read = ReadHelpWindow(shown)](TEditForm1* e) { read(e); });
      Click(w, "HelpBtn");
      Click(w, "CancelBtn");
    }});
    EXPECT_EQ(CurrentHelpTopic, "");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].file, "QdWDialogsHelp" + suffix);
    EXPECT_EQ(shown[0].cursorLine, platform::Cp1251ToUtf8(topic));
    EXPECT_EQ(shown[0].cursorLine, language == 1 ? "Add rows" : "Добави редове");
  }
  EXPECT_TRUE(gBuiltinErrors.shown.empty()) << gBuiltinErrors.shown[0];
  EXPECT_TRUE(gOpenedTexts.empty());
}

// The guide's reference: each command word (then each sub-word of BLOCK) with its
// arguments, none for "—".
std::vector<std::pair<std::string, std::string>> GuideWords() {
  std::ifstream in(testsupport::TestSourceDir() + "/../docs/qdw-language.md", std::ios::binary);
  std::vector<std::pair<std::string, std::string>> words;
  std::string line;
  bool inReference = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) inReference = line == "## Reference: the command words";
    if (!inReference || line.rfind("| `", 0) != 0) continue;
    const size_t a = line.find(" | "), b = line.find(" | ", a + 3);
    std::string word = line.substr(3, a - 4), args = line.substr(a + 3, b - a - 3);
    args.erase(std::remove(args.begin(), args.end(), '`'), args.end());
    if (args == "—") args.clear();
    // A sub-word's form repeats BLOCK and the sub-word.
    if (args.rfind("BLOCK " + word + " ", 0) == 0) args = args.substr(7 + word.size());
    words.emplace_back(word, args);
  }
  return words;
}

// What stays of arguments without their words: the brackets, commas, signs and numbers
// that a translation keeps.
QString ArgumentShape(const QString& args) {
  QString shape;
  for (int i = 0; i < args.size(); ++i) {
    const bool joined = args[i] == '-' && i > 0 && i + 1 < args.size() && args[i - 1].isLetter() && args[i + 1].isLetter();
    if (!args[i].isLetter() && !joined) shape += args[i];
  }
  return shape;
}

class HelpTextTest : public BuiltinCommandsTest {
 protected:
  // The text a Help item shows in the language (1 English, 2 Bulgarian), the table
  // window opened on a table of its own the first time.
  std::string ShownHelp(int32_t tag, int language) {
    if (!form) {
      WriteTable("T", {3}, {"a"});
      Open("T");
    }
    RunGridMenuCommand(*form, language == 1 ? 1107 : 1106, 0, 0);
    std::vector<HelpShown> shown;
    Item(tag, {ReadHelpWindow(shown)});
    EXPECT_EQ(shown.size(), 1u);
    return shown.empty() ? std::string() : shown[0].text;
  }
};

// Help › Commands lists every command word and every sub-word of BLOCK with the
// arguments the guide gives it, in the words of the interface's language.
TEST_F(HelpTextTest, TheCommandsHelpGivesEveryWordItsArgumentsAsTheGuideDoes) {
  const auto guide = GuideWords();
  ASSERT_EQ(guide.size(), 96u);
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    // "  5 BLOCK sub-word (r1, ...) option": its number, word and arguments.
    std::istringstream text(ShownHelp(804, language));
    std::string line;
    int table = 1, listed = 0;
    const QRegularExpression entry(QStringLiteral("^ {0,2}(\\d+) (\\S+)(?: (.*))?$"));
    while (std::getline(text, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const QRegularExpressionMatch m = entry.match(QString::fromStdString(line));
      if (!m.hasMatch()) continue;
      const int n = m.captured(1).toInt();
      if (n == 1 && listed > 0) table = 2;
      ASSERT_LE(n, table == 1 ? 80 : 16) << line;
      std::string word;
      GetTableWord(table, n, word);
      EXPECT_EQ(m.captured(2).toStdString(), platform::Cp1251ToUtf8(TrimBlanks(word))) << line;
      const auto& [english, args] = guide[static_cast<size_t>((table == 1 ? 0 : 80) + n - 1)];
      if (language == 1)
        EXPECT_EQ(m.captured(3).toStdString(), args) << english;
      else
        EXPECT_EQ(ArgumentShape(m.captured(3)), ArgumentShape(QString::fromStdString(args))) << english << ": " << line;
      ++listed;
    }
    EXPECT_EQ(listed, 96);
  }
}

// F1 on a word of a program opens the help at the word's own entry, not at the first
// place it stands in (PUT in "output"); a sub-word of BLOCK shows with the arguments the
// guide gives it, and one the guide gives none is said as Help › Commands says it.
TEST_F(HelpTextTest, F1OnAWordInAProgramShowsItsOwnEntryWithTheGuidesArguments) {
  const auto guide = GuideWords();
  ASSERT_EQ(guide.size(), 96u);
  const auto noBlanks = [](QString s) { return s.remove(' '); };
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    const std::string commands = ShownHelp(804, language);
    const std::string suffix = language == 1 ? "E.txt" : "L.txt";
    std::string block;
    GetTableWord(1, 5, block);
    block = TrimBlanks(block);
    // Lines 1 to 80 a command word each, then BLOCK with each sub-word.
    std::vector<std::string> words, lines;
    for (int table : {1, 2})
      for (int n = 1; n <= (table == 1 ? 80 : 16); ++n) {
        std::string word;
        GetTableWord(table, n, word);
        words.push_back(TrimBlanks(word));
        lines.push_back(table == 1 ? words.back() : block + " " + words.back());
      }
    std::string program;
    for (const std::string& line : lines) program += line + " (1, 1, 2, 2)\r\n";
    dir.write("P.PRG", program);
    TEditForm1 editor;
    editor.OpenEditor("P.PRG", 6);
    editor.show();
    TCFile& file = *editor.Session().Current();
    for (size_t i = 0; i < words.size(); ++i) {
      const bool sub = i >= 80;
      const int n = static_cast<int>(sub ? i - 79 : i + 1);
      const std::string word = platform::Cp1251ToUtf8(words[i]);
      const auto& [english, args] = guide[i];
      SCOPED_TRACE(english);
      file.cursorLine = static_cast<int32_t>(i);
      file.cursorColumn = static_cast<int32_t>(lines[i].size());
      std::vector<HelpShown> shown;
      testsupport::WhenModal<TEditForm1>([read = ReadHelpWindow(shown)](TEditForm1* e) { read(e); });
      QTest::keyClick(editor.View(), Qt::Key_F1);
      ASSERT_EQ(shown.size(), 1u);
      const std::string line = shown[0].cursorLine;
      if (!sub) {
        EXPECT_EQ(shown[0].file, "QdWCommandsHelp" + suffix);
        const QRegularExpression entry("^ {0,2}" + QString::number(n) + " " +
                                       QRegularExpression::escape(QString::fromStdString(word)) + "( |$)");
        EXPECT_TRUE(entry.match(QString::fromStdString(line)).hasMatch()) << line;
        continue;
      }
      // "&PRINT      BLOCK PRINT (r1,c1,r2,c2,0)         prints the block"
      EXPECT_EQ(shown[0].file, "QdWCommands1" + suffix);
      ASSERT_EQ(line.rfind("&" + word + " ", 0), 0u) << line;
      const QString rest = QString::fromStdString(line.substr(word.size() + 1)).trimmed();
      const QString form = rest.left(rest.indexOf(QStringLiteral("  ")));
      const QString named = QString::fromStdString(platform::Cp1251ToUtf8(block) + " " + word);
      ASSERT_TRUE(form.startsWith(named)) << line;
      EXPECT_EQ(noBlanks(ArgumentShape(form.mid(named.size()))), noBlanks(ArgumentShape(QString::fromStdString(args))))
          << line;
      if (args.empty()) {
        // Help › Commands: "  4 COPY" and its text on the next line.
        const std::string head = (n < 10 ? "\n  " : "\n ") + std::to_string(n) + " " + word;
        const size_t at = commands.find(head);
        ASSERT_NE(at, std::string::npos);
        const size_t from = commands.find('\n', at + head.size()) + 1, end = commands.find_first_of("\r\n", from);
        EXPECT_EQ(rest.mid(form.size()).trimmed().toStdString(), TrimBlanks(commands.substr(from, end - from))) << line;
      }
    }
    editor.close();
  }
}

// Help › Expressions names no operator the language lacks.
TEST_F(HelpTextTest, TheExpressionHelpNamesOnlyOperatorsTheLanguageHas) {
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    const std::string help = ShownHelp(805, language);
    // The operator lines: the one with "+ - * /" and the lines that go on under it.
    const size_t at = help.find("+ - * /");
    ASSERT_NE(at, std::string::npos);
    const size_t start = help.rfind('\n', at) + 1;
    size_t end = help.find('\n', at);
    while (end != std::string::npos && help.compare(end + 1, 15, std::string(15, ' ')) == 0) end = help.find('\n', end + 1);
    const QString operators = QString::fromStdString(help.substr(start, end - start));
    int words = 0;
    for (const QString& token : operators.split(QRegularExpression("[^A-Za-z]+"), Qt::SkipEmptyParts)) {
      if (token.size() > 3 || token != token.toLower()) continue;  // "power", "comparisons"
      ExecuteCommandLine("X=5 " + token.toStdString() + " 3");
      EXPECT_FALSE(IsRunErrorSet()) << token.toStdString() << ": " << RunErrorText;
      ClearRunError();
      ++words;
    }
    EXPECT_GE(words, 4);  // div, mod, and, or
  }
}

TEST_F(BuiltinCommandsTest, AboutShowsTheProgramsBoxInTheInterfaceLanguage) {
  WriteTable("T", {3}, {"a"});
  Open("T");
  QCoreApplication::setApplicationVersion(QStringLiteral("3.0.1"));
  std::vector<QStringList> shown;
  BuiltinRoads().showBox = [&shown](QDialog& box) {
    auto* about = qobject_cast<kv::TKvAboutBox*>(&box);
    ASSERT_NE(about, nullptr);
    shown.push_back({box.windowTitle(), about->ProductName->text(), about->Version->text(),
                     about->Comments->text(), about->MakerLabel->text()});
    EXPECT_TRUE(about->Label1->isHidden());
  };
  Item(806);
  RunGridMenuCommand(*form, 1106, 0, 0);
  Item(806);
  QCoreApplication::setApplicationVersion(QString());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], (QStringList{"About", "QdW", "Table database manager", "Build: 3.0.1", kv::kAboutMakerLine}));
  EXPECT_EQ(shown[1][1], "QdW");
  EXPECT_EQ(shown[1][3], QString::fromUtf8("Версия: 3.0.1"));
  EXPECT_NE(shown[1][0], shown[0][0]);  // the caption's Bulgarian text
  EXPECT_EQ(shown[1][2], QString::fromUtf8("Таблична база данни"));
  EXPECT_EQ(shown[1][4], QString::fromUtf8("Създадена от екипа на Велка"));
  EXPECT_TRUE(gInformed.empty());
}

// A help viewer put beside the program is started on the text as the file system names
// it (no upper-cased name with backslashes); one that gives up, or cannot start, is said
// in the error list in the interface's language.
TEST_F(BuiltinCommandsTest, AHelpViewerBesideTheProgramGetsTheRealFileAndItsFailureIsSaid) {
  WriteTable("T", {3}, {"a"});
  Open("T");
  const auto viewer = [this](const std::string& body, bool runnable = true) {
    dir.write("vodex", "#!/bin/sh\necho \"$@\" > \"" + dir.file("args.txt") + "\"\n" + body);
    std::filesystem::permissions(dir.file("vodex"),
                                 runnable ? std::filesystem::perms::owner_all : std::filesystem::perms::owner_read |
                                                                                    std::filesystem::perms::owner_write);
  };
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    if (language == 2) RunGridMenuCommand(*form, 1106, 0, 0);
    const std::string file = dir.file(language == 1 ? "QdWMainHelpE.txt" : "QdWMainHelpL.txt");
    // It reads the file it was given, or gives up.
    viewer("[ -r \"$4\" ] || exit 3\n");
    std::filesystem::remove(dir.file("args.txt"));
    Item(802);
    ASSERT_TRUE(QTest::qWaitFor([] { return !IsHelpViewerRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(dir.read("args.txt"), (language == 1 ? "/L 2 /F " : "/L 1 /F ") + file + "\n");
    EXPECT_TRUE(gBuiltinErrors.shown.empty()) << gBuiltinErrors.shown[0];
    gBuiltinErrors.shown.clear();
    viewer("exit 3\n");
    Item(804);
    ASSERT_TRUE(QTest::qWaitFor([] { return !gBuiltinErrors.shown.empty(); }));
    const std::string commands = dir.file(language == 1 ? "QdWCommandsHelpE.txt" : "QdWCommandsHelpL.txt");
    const std::string ended = language == 1 ? "The help viewer ended with error" : "Програмата за помощ завърши с грешка";
    EXPECT_EQ(gBuiltinErrors.shown, (V{platform::Utf8ToCp1251(ended + " 3: " + commands)}));
    gBuiltinErrors.shown.clear();
    viewer("exit 0\n", false);
    Item(803);
    ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
    EXPECT_EQ(gBuiltinErrors.shown[0].rfind(TrimBlanks(CaptionText(234)) + " 2 Vodex.EXE", 0), 0u)
        << gBuiltinErrors.shown[0];
    // The reason in the interface's language as well.
    EXPECT_NE(gBuiltinErrors.shown[0].find(language == 1 ? std::string("not executable")
                                                         : platform::Utf8ToCp1251("не е изпълним файл")),
              std::string::npos)
        << gBuiltinErrors.shown[0];
    gBuiltinErrors.shown.clear();
  }
  EndHelpViewer();
}

}  // namespace

namespace {

using GridSettingsTest = BuiltinCommandsTest;

// The popup menu's items by name: caption and check mark.
std::map<QString, std::pair<QString, bool>> PopupItems(TForm4& form) {
  std::map<QString, std::pair<QString, bool>> items;
  GridSettings.popupShown = [&items](QMenu& menu) {
    for (QAction* a : menu.findChildren<QAction*>())
      if (a->objectName().startsWith('M')) items[a->objectName()] = {a->text(), a->isChecked()};
    QTimer::singleShot(0, &menu, [&menu] { menu.close(); });
  };
  form.Grid()->cornerClicked();
  GridSettings.popupShown = nullptr;
  return items;
}

TEST_F(GridSettingsTest, PopupShowsTheSettingsAndItsNumbersChangeThem) {
  WriteTable("T", {3, 3}, {"a", "b", "c"});
  std::filesystem::remove(dir.file("QdWUtilMenuE.mnu"));
  Open("T");
  RunGridMenuCommand(*form, 1108, 1, 2);
  auto items = PopupItems(*form);
  EXPECT_EQ(items["M1108"], std::make_pair(QString::fromStdString(CaptionText(137)) + " 2", true));
  EXPECT_EQ(items["M1109"], std::make_pair(QString::fromStdString(CaptionText(138)), false));
  EXPECT_EQ(items.count("M1102"), 0u);  // no user menu file
  EXPECT_TRUE(items["M1101"].second);
  // Switches: 1 sets, 2 clears, 0 toggles; the cursor stays where it was.
  Cursor(3, 2);
  RunGridMenuCommand(*form, 1110, 2, 0);
  EXPECT_EQ(Grid().Display().switches[grid::VerticalLines], 0);
  RunGridMenuCommand(*form, 1110, 0, 0);
  EXPECT_EQ(Grid().Display().switches[grid::VerticalLines], 1);
  EXPECT_EQ(DefaultTableStatus.switches[grid::VerticalLines], 1);
  EXPECT_EQ(Grid().Status().currentRow, 3);
  RunGridMenuCommand(*form, 1101, 2, 0);
  EXPECT_EQ(form->FindMenuItemByTag(201), nullptr);
  RunGridMenuCommand(*form, 1101, 0, 0);
  EXPECT_NE(form->FindMenuItemByTag(201), nullptr);
  // A program reads a setting back through variable 3.
  RunGridMenuCommand(*form, 9000, 1108, 0);
  ASSERT_NE(GlobalVariables, nullptr);
  EXPECT_EQ(GlobalVariables->entries[2].number, 2);
}

// The corner menu item of that name, chosen as a user chooses it.
void ChoosePopupItem(TForm4& form, const QString& name) {
  GridSettings.popupShown = [name](QMenu& menu) {
    QAction* a = menu.findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name.toStdString();
    QTimer::singleShot(0, &menu, [&menu, a] {
      menu.close();
      if (a) a->trigger();
    });
  };
  form.Grid()->cornerClicked();
  GridSettings.popupShown = nullptr;
}

// The first item of the menu bar's first heading, as shown.
std::string FirstMenuItem(TForm4& form) {
  const QList<QAction*> headings = form.menuBar()->actions();
  if (headings.isEmpty() || !headings[0]->menu() || headings[0]->menu()->actions().isEmpty()) return {};
  return headings[0]->menu()->actions()[0]->text().toStdString();
}

// Alt+F1 takes the built-in menu away and back; the corner menu's "Menu from file" puts
// the menu of the shipped table menu file in its place, in both languages, and the next
// start keeps the choice.
TEST_F(GridSettingsTest, TheCornerMenuShowsTheMenuFilesBarAndAltF1TheBuiltInOne) {
  WriteTable("T", {3}, {"a"});
  Open("T");
  const auto altF1 = [this] { QTest::keyClick(Grid().EditBox(), Qt::Key_F1, Qt::AltModifier); };
  altF1();
  EXPECT_EQ(MainMenuMode, 0);
  EXPECT_TRUE(form->menuBar()->actions().isEmpty());
  altF1();
  EXPECT_EQ(MainMenuMode, 1);
  const std::string builtIn = FirstMenuItem(*form);
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    if (language == 2) RunGridMenuCommand(*form, 1106, 0, 0);
    const std::string file = language == 1 ? "QdWTableMenuE.mnu" : "QdWTableMenuL.mnu";
    auto items = PopupItems(*form);
    EXPECT_EQ(items["M1100"].first,
              QString::fromUtf8(language == 1 ? "Menu from file (" : "Меню от файл (") + QString::fromStdString(file) + ")");
    EXPECT_FALSE(items["M1100"].second);
    EXPECT_TRUE(items["M1101"].second);
    ChoosePopupItem(*form, "M1100");
    EXPECT_EQ(MainMenuMode, 2);
    EXPECT_EQ(FirstMenuItem(*form), language == 1 ? "&Welcome table" : "&Таблица за начало");
    items = PopupItems(*form);
    EXPECT_TRUE(items["M1100"].second);
    EXPECT_FALSE(items["M1101"].second);
    // Over the file's menu Alt+F1 brings the built-in one back; the item toggles too.
    altF1();
    EXPECT_EQ(MainMenuMode, 1);
    ChoosePopupItem(*form, "M1100");
    EXPECT_EQ(MainMenuMode, 2);
    ChoosePopupItem(*form, "M1100");
    EXPECT_EQ(MainMenuMode, 1);
    if (language == 1) {
      EXPECT_EQ(FirstMenuItem(*form), builtIn);
    }
  }
  // A program reads it back, and the next start shows the menu chosen last.
  RunGridMenuCommand(*form, 1100, 1, 0);
  RunGridMenuCommand(*form, 9000, 1100, 0);
  ASSERT_NE(GlobalVariables, nullptr);
  EXPECT_EQ(GlobalVariables->entries[2].number, 1);
  form.reset();
  ResetProcessState();
  Open("T");
  EXPECT_EQ(MainMenuMode, 2);
  EXPECT_TRUE(gBuiltinErrors.shown.empty()) << gBuiltinErrors.shown[0];
}

TEST_F(GridSettingsTest, FontSizeAndColoursAreAskedForOrSet) {
  WriteTable("T", {3}, {"a"});
  Open("T");
  DialogScript size({Type("14")});
  RunGridMenuCommand(*form, 11130, 0, 0);
  EXPECT_EQ(Grid().Display().fontSize, 14);
  DialogScript colour({[](QWidget* w) {
    Child<QSlider>(w, "RedBar")->setValue(200);
    Child<QSlider>(w, "GreenBar")->setValue(100);
    Child<QSlider>(w, "BlueBar")->setValue(0);
    Child<QSlider>(w, "BrightBar")->setValue(Child<QSlider>(w, "BrightBar")->maximum());
    Click(w, "OKBtn");
  }});
  RunGridMenuCommand(*form, 1114, 0, 0);
  EXPECT_EQ(SavedState.colours[grid::GridTextColor], MakeColour(255, 155, 55));
  RunGridMenuCommand(*form, 1115, 1, -5);
  EXPECT_EQ(SavedState.colours[grid::GridBackColor], 0u);
  RunGridMenuCommand(*form, 1115, 1, 0x7FFFFFFF);
  EXPECT_EQ(SavedState.colours[grid::GridBackColor], 0xFFFFFFu);
}

TEST_F(GridSettingsTest, FontNameKeepsOnlyAFixedPitchFontOfThatName) {
  WriteTable("T", {3}, {"a"});
  Open("T");
  struct Case {
    std::string typed, kept;
  } cases[] = {
      {"DejaVu Sans Mono", "DejaVu Sans Mono"},
      {"Arial", "DejaVu Sans Mono"},         // proportional
      {"No Such Font", "DejaVu Sans Mono"},  // another family would be shown
      {"courier new", "courier new"},        // a Windows name, through its mapping
  };
  for (const Case& c : cases) {
    DialogScript answer({Type(c.typed)});
    RunGridMenuCommand(*form, 11132, 0, 0);
    EXPECT_EQ(GridFontName, c.kept) << c.typed;
    const QFontInfo shown(Grid().EditBox()->font());
    EXPECT_TRUE(shown.fixedPitch() && platform::IsFamilyFor(c.kept, shown.family())) << c.typed;
    if (const char* folder = std::getenv("SUITE_LOOK_DIR"))
      if (c.typed == c.kept) Grid().grab().save(QString(folder) + "/gridfont-" + QString::fromStdString(c.kept) + ".png");
  }
  GridFontName = "Courier New";
}

TEST_F(GridSettingsTest, SavingTheStateRecordsThePlacementAndTheGridTable) {
  WriteTable("T", {3, 3}, {"a", "b", "c"});
  Open("T");
  form->showNormal();
  form->setGeometry(30, 40, 500, 400);
  QApplication::processEvents();
  Cursor(3, 2);
  ASSERT_NE(RecentTableList, nullptr);
  HardStackClear(*RecentTableList);
  chosenFile = "MYSTATE";
  RunGridMenuCommand(*form, 1202, 0, 0);
  EXPECT_TRUE(gBuiltinErrors.shown.empty());
  EXPECT_TRUE(IsFilePresent("MYSTATE.SYS"));
  EXPECT_EQ(GridSettings.stateFile, "MYSTATE.SYS");
  EXPECT_EQ(SavedState.mainWindowState, 1);
  std::array<int32_t, 4> bounds{};
  std::memcpy(bounds.data(), SavedState.mainWindowBounds.data(), 16);
  const QRect g = form->geometry();
  EXPECT_EQ(bounds, (std::array<int32_t, 4>{g.left(), g.top(), g.width(), g.height()}));
  std::string expected = Grid().TableName();
  FileStatusToText(Grid().Status(), expected);
  TableStatusToText(Grid().Display(), expected);
  ASSERT_EQ(RecentTableList->count, 1);
  EXPECT_EQ(HardStackTextAt(*RecentTableList, 0), TrimBlanksSide(expected, 2));
  // Loaded back under the same name, the recorded placement comes with it.
  SavedState.mainWindowState = 2;
  RunGridMenuCommand(*form, 1201, 1, 0);
  EXPECT_TRUE(gBuiltinErrors.shown.empty());
  EXPECT_EQ(SavedState.mainWindowState, 1);
}

TEST_F(GridSettingsTest, EditLockRefusesAFourthAttempt) {
  WriteTable("T", {3}, {"a"});
  Open("T");
  GridSettings.lockAttempts = 0;
  for (int i = 0; i < 3; ++i) RunGridMenuCommand(*form, 200990, 12345, 1);  // a wrong code does nothing
  EXPECT_EQ(EditLockMode, 2);
  EXPECT_TRUE(gBuiltinErrors.shown.empty());
  RunGridMenuCommand(*form, 200990, 12345, 1);
  ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
  EXPECT_EQ(gBuiltinErrors.shown[0], ReadMessageText(8));
  GridSettings.lockAttempts = 0;
}

}  // namespace

namespace {

using RunTimeDialogsTest = BuiltinCommandsTest;

// A program's run-time menu and input dialog, run from the window: the menu offers rows
// 2 to 8 of its table and gives back the button pressed (0 for Cancel); the list dialog
// gives back trimmed fields, cut to 150, only on OK.
TEST_F(RunTimeDialogsTest, AProgramsMenuAndInputDialogAnswerThroughTheWindow) {
  WriteTable("T", {4, 4}, {"", ""});
  std::vector<std::string> rows{"Pick      Caption"};
  for (int r = 2; r <= 10; ++r) rows.push_back("B" + std::to_string(r - 1));
  WriteTable("M", {10, 8}, rows);
  WriteTable("F", {6, 200}, {"name  old", "city  x", "note  z"});
  dir.write("P.PRG",
            "OPEN M\r\nPUT T(1, 1) = MENU(0)\r\nOPEN F\r\nOK=10\r\n"
            "ASK 'Caption','Title','@ANS','@OK'\r\nPUT T(2, 1) = OK\r\nOPEN T\r\n");
  Open("T");
  size_t buttons = 0;
  QString title, label;
  bool fourthHidden = false;
  DialogScript answer({[&](QWidget* w) {
                         title = w->windowTitle();
                         label = Child<QLabel>(w, "Label1")->text();
                         buttons = static_cast<size_t>(
                             w->findChildren<QPushButton*>(QRegularExpression("^Button\\d$")).size());
                         Click(w, "Button4");
                       },
                       [&](QWidget* w) {
                         fourthHidden = w->findChild<QLineEdit*>("Edit4") == nullptr;
                         Child<QLineEdit>(w, "Edit2")->setText("Sofia   ");
                         Child<QLineEdit>(w, "Edit3")->setText(QString(200, 'n'));
                         Click(w, "OKBtn");
                       }});
  bool ok = false;
  form->ExecuteTableCommand("P.PRG", ok);
  EXPECT_TRUE(ok) << (gBuiltinErrors.shown.empty() ? "" : gBuiltinErrors.shown[0]);
  EXPECT_EQ(answer.Done(), 2u);
  EXPECT_EQ(title, "Caption");
  EXPECT_EQ(label, "Pick");
  EXPECT_EQ(buttons, 7u);
  EXPECT_TRUE(fourthHidden);
  EXPECT_EQ(Rows("T.BSF", 8), (V{"4", "1"}));
  EXPECT_EQ(Rows("F.BSF", 206), (V{"name  old", "city  Sofia", "note  " + std::string(150, 'n')}));
  DialogScript cancel({Cancel(), Cancel()});
  form->ExecuteTableCommand("P.PRG", ok);
  EXPECT_EQ(cancel.Done(), 2u);
  EXPECT_EQ(Rows("T.BSF", 8), (V{"0", "2"}));
  EXPECT_EQ(Rows("F.BSF", 206)[1], "city  Sofia");
}

}  // namespace

namespace {

using DragScrollTest = BuiltinCommandsTest;

// The pointer held past an edge while a block is dragged: the window's timer scrolls a
// row or column a tick and the block follows, never past the table.
TEST_F(DragScrollTest, DraggingPastAnEdgeScrollsOnTheTimerAndTheBlockFollows) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 40; ++r) rows.push_back(std::to_string(r));
  WriteTable("T", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, rows);
  Open("T");
  QApplication::processEvents();  // the window takes its size first
  QWidget* cells = Grid().PaneWidget(GridView::kScreenBox);
  const qdFileStatusObj& s = Grid().Status();
  const auto holdAt = [](QWidget* pane, QPoint at) {
    QTest::mouseMove(pane, at);
    QApplication::processEvents();
  };
  // The scroll timer is the grid's own; the test gives it its ticks, so that what a tick
  // does is seen however slowly the machine runs.
  const auto tick = [&](int count) {
    auto* ticker = Grid().findChild<QTimer*>("dragTimer", Qt::FindDirectChildrenOnly);
    for (int i = 0; i < count && ticker && ticker->isActive(); ++i) {
      QTimerEvent e(ticker->timerId());
      QCoreApplication::sendEvent(ticker, &e);
    }
  };
  const auto tickUntil = [&](const auto& done) {
    for (int i = 0; i < 200 && !done(); ++i) tick(1);
    return done();
  };
  QTest::mousePress(cells, Qt::LeftButton, {}, QPoint(5, 5));
  holdAt(cells, QPoint(5, cells->height() + 30));
  auto* ticker = Grid().findChild<QTimer*>("dragTimer", Qt::FindDirectChildrenOnly);
  ASSERT_NE(ticker, nullptr);
  ASSERT_TRUE(ticker->isActive());
  ASSERT_TRUE(tickUntil([&] { return s.topRow >= 4; }));
  EXPECT_EQ(s.blockFirstRow, 1);
  EXPECT_GT(s.blockLastRow, s.topRow);
  EXPECT_EQ(s.leftColumn, 1);  // only rows scroll
  // Inside the grid the ticks change nothing.
  holdAt(cells, QPoint(5, 5));
  const int32_t top = s.topRow;
  tick(4);
  EXPECT_EQ(s.topRow, top);
  // Never past the last row.
  holdAt(cells, QPoint(5, cells->height() + 30));
  ASSERT_TRUE(tickUntil([&] { return s.topRow == 40 && s.blockLastRow == 40; }));
  tick(4);
  EXPECT_EQ(s.topRow, 40);
  QTest::mouseRelease(cells, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(ticker->isActive());
  // A drag in the column titles that leaves to the right takes whole columns and scrolls
  // only across.
  Grid().MoveGridView(1, 1);
  QWidget* titles = Grid().PaneWidget(GridView::kColumnBox);
  QTest::mousePress(titles, Qt::LeftButton, {}, QPoint(5, 2));
  holdAt(titles, QPoint(titles->width() + 30, titles->height() + 40));
  ASSERT_TRUE(tickUntil([&] { return s.leftColumn >= 3; }));
  EXPECT_EQ(s.topRow, 1);
  EXPECT_EQ(s.blockFirstRow, 1);
  EXPECT_EQ(s.blockLastRow, 40);
  EXPECT_EQ(s.blockFirstColumn, 1);
  EXPECT_GT(s.blockLastColumn, s.leftColumn);
  QTest::mouseRelease(titles, Qt::LeftButton, {}, QPoint(5, 2));
}

}  // namespace

namespace {

TEST_F(RunTimeDialogsTest, MessageWindowIsReusedAndClosedByItsButton) {
  CloseMessageForm();  // nothing shown: nothing happens
  ShowMessageForm("One", "first");
  ShowMessageForm("Two", "second");
  QWidget* w = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->objectName() == "TMsgForm" && t->isVisible()) w = t;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Two");
  EXPECT_EQ(Child<QLabel>(w, "Label1")->text(), "second");
  Click(w, "Button1");
  EXPECT_FALSE(IsMessageFormShown());
}

}  // namespace

namespace {

TEST_F(BuiltinCommandsTest, TablesGoIntoTheCursorAndBlocksIntoNewTables) {
  WriteTable("T", {3, 3}, {"a  b", "c  d", "e  f"});
  WriteTable("U", {3, 3}, {"1  2", "3  4", "5  6", "7  8", "9  0"});
  Open("T");
  Cursor(3, 1);
  chosenFile = "U";
  Item(407);  // five rows from the last row: four blank rows are appended first
  EXPECT_EQ(Rows("T.BSF", 6), (V{"a  b", "c  d", "1  2", "3  4", "5  6", "7  8", "9  0"}));
  const qdFileStatusObj& s = Grid().Status();
  EXPECT_EQ((std::vector<int32_t>{s.blockFirstRow, s.blockFirstColumn, s.blockLastRow, s.blockLastColumn}),
            (std::vector<int32_t>{3, 1, 7, 2}));
  chosenFile = "MISSING";
  gBuiltinErrors.shown.clear();
  Item(407);
  ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
  EXPECT_NE(gBuiltinErrors.shown[0].find("MISSING.BSF"), std::string::npos);
  Block(1, 2, 2, 2);
  chosenFile = "B";
  Item(406);
  EXPECT_EQ(Rows("B.BSF", 3), (V{"b", "d"}));
}

}  // namespace

namespace {

TEST_F(BuiltinCommandsTest, TotalsAskBeforeOverwritingAndTextGoesIntoTheCell) {
  WriteTable("T", {4, 4}, {"1   2", "3   4", "x"});
  Open("T");
  Block(1, 1, 2, 2);
  EXPECT_EQ(Item(402, {Cancel()}), 1u);  // the row under the block holds "x"
  EXPECT_EQ(Row("T.BSF", 8, 3), "x       ");
  Item(402, {Ok()});
  EXPECT_EQ(Rows("T.BSF", 8), (V{"1   2", "3   4", "4   6"}));
  Cursor(1, 2);
  Item(706, {Type("hello")});
  EXPECT_EQ(Row("T.BSF", 8, 1), "1   hell");
}

}  // namespace

namespace {

TEST_F(BuiltinCommandsTest, PickFromANomenclatureFillsTheCursorCell) {
  WriteTable("T", {6, 4}, {"", ""});
  WriteTable("N", {6, 10}, {"apple red", "pear  green", "plum  blue"});
  Open("T");
  Cursor(2, 1);
  // A name in the open-nomenclature dialog, kept in its history as typed.
  const auto choose = [](const QString& name, bool searchAfterOpen) -> Step {
    return [=](QWidget* w) {
      EXPECT_EQ(w->objectName(), "TQdWFreeNomencDlg");
      Child<QComboBox>(w, "ComboBox1")->setEditText(name);
      Child<QCheckBox>(w, "CheckBox1")->setChecked(searchAfterOpen);
      Click(w, "OKBtn");
    };
  };
  const size_t asked = Item(607, {choose(" n ", false), [](QWidget* w) {
               auto* viewer = qobject_cast<TRunNomencDlg*>(w);
               ASSERT_NE(viewer, nullptr);
               QApplication::processEvents();  // the viewer's search at show
               QTest::keyClick(viewer->Editb, Qt::Key_Down);
               QTest::keyClick(viewer->Editb, Qt::Key_Return);
             }});
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(Row("T.BSF", 10, 2), "pear      ");
  // Attached to the column, the list opens at once, searching for the cell's text.
  Item(606, {Type("n")});
  Cursor(1, 1);
  const Step pickFirst = [](QWidget* w) {
    auto* viewer = qobject_cast<TRunNomencDlg*>(w);
    ASSERT_NE(viewer, nullptr);
    QApplication::processEvents();
    QTest::keyClick(viewer->Editb, Qt::Key_Return);
  };
  EXPECT_EQ(Item(607, {pickFirst}), 1u);
  EXPECT_EQ(Row("T.BSF", 10, 1), "apple     ");
  // The attach dialog counts the links and lists them, oldest first.
  gBuiltinErrors.shown.clear();
  Item(606, {[](QWidget* w) {
    auto* links = Child<QPushButton>(w, "Button2");
    EXPECT_TRUE(links->text().endsWith(" (1)"));
    if (const char* folder = std::getenv("SUITE_LOOK_DIR")) w->grab().save(QString(folder) + "/attach-e.png");
    QTest::mouseClick(links, Qt::LeftButton);
    Click(w, "CancelBtn");
  }});
  ASSERT_EQ(gBuiltinErrors.shown.size(), 1u);
  EXPECT_EQ(gBuiltinErrors.shown[0], "n.BSF (1,0,0) " + platform::Utf8ToCp1251(dir.file("T.BSF")));
  Item(606, {[](QWidget* w) { Click(w, "Button3"); }});  // delete the link
  // Asked again, the dialog offers the last name; with search after open the viewer
  // starts at the cell's text.
  std::string offered;
  const Step pickShown = [](QWidget* w) {
    auto* viewer = qobject_cast<TRunNomencDlg*>(w);
    ASSERT_NE(viewer, nullptr);
    QApplication::processEvents();
    QTest::keyClick(viewer->Editb, Qt::Key_Return);
  };
  Cursor(2, 1);
  EXPECT_EQ(Item(607, {[&](QWidget* w) {
                         offered = Child<QComboBox>(w, "ComboBox1")->currentText().toStdString();
                         Child<QCheckBox>(w, "CheckBox1")->setChecked(true);
                         Click(w, "OKBtn");
                       },
                       pickShown}),
            2u);
  EXPECT_EQ(offered, "n");
  EXPECT_EQ(Row("T.BSF", 10, 2), "pear      ");
  std::vector<QString> listed;
  EXPECT_EQ(Item(607, {[&](QWidget* w) {
              EXPECT_TRUE(Child<QCheckBox>(w, "CheckBox1")->isChecked());  // the last choice
              Child<QComboBox>(w, "ComboBox1")->setEditText("other");
              Click(w, "CancelBtn");
            }}),
            1u);
  Item(607, {[&](QWidget* w) {
    auto* c = Child<QComboBox>(w, "ComboBox1");
    for (int i = 0; i < c->count(); ++i) listed.push_back(c->itemText(i));
    Click(w, "CancelBtn");
  }});
  EXPECT_EQ(listed, (std::vector<QString>{"n"}));  // a cancelled name is not kept
}

// The search the viewer runs when it opens finds the cell's text in the row it opens on;
// a link a program made is found from the cell whatever folder the program named its
// table from.
TEST_F(BuiltinCommandsTest, TheViewerFindsTheCellsTextInItsFirstRowAndAProgramsLinkIsFound) {
  WriteTable("T", {8}, {"ALPHA", "BETA", ""});
  WriteTable("NLIST", {8}, {"ALPHA", "BETA"});
  Open("T");
  // What each modal window was, and the viewer's cursor row when it showed.
  std::vector<std::string> seen;
  const Step viewerOrMessage = [&seen](QWidget* w) {
    if (auto* viewer = qobject_cast<TRunNomencDlg*>(w)) {
      QApplication::processEvents();
      seen.push_back("viewer at " + std::to_string(viewer->Status().currentRow));
      QTest::keyClick(viewer->Editb, Qt::Key_Return);
    } else {
      QString text;
      for (QLabel* l : w->findChildren<QLabel*>()) text += l->text();
      seen.push_back(platform::FromQString(text));
      w->close();
    }
  };
  const Step searchAfterOpen = [](QWidget* w) {
    Child<QComboBox>(w, "ComboBox1")->setEditText("NLIST");
    Child<QCheckBox>(w, "CheckBox1")->setChecked(true);
    Click(w, "OKBtn");
  };
  for (int row : {1, 2}) {
    SCOPED_TRACE(row);
    seen.clear();
    Cursor(row, 1);
    Item(607, {searchAfterOpen, viewerOrMessage, viewerOrMessage});
    EXPECT_EQ(seen, V{"viewer at " + std::to_string(row)});
  }
  // A text in no row is said, and the viewer stays on its first row.
  Cursor(3, 1);
  Grid().EditBox()->setText("GAMMA");
  Grid().StoreEditBox();
  seen.clear();
  Item(607, {searchAfterOpen, viewerOrMessage, viewerOrMessage});
  EXPECT_EQ(seen, (V{"Not found: \"GAMMA\"", "viewer at 1"}));

  // The program's link is made from another folder than the table's.
  std::filesystem::create_directories(dir.file("sub"));
  const auto typed = [](const std::string& line) -> Step {
    return [line](QWidget* w) {
      auto* f = qobject_cast<TForm5*>(w);
      ASSERT_NE(f, nullptr);
      QTest::keyClicks(f->ComboBox1->lineEdit(), QString::fromStdString(line));
      QTest::mouseClick(f->Button1, Qt::LeftButton);
    };
  };
  Item(601, {typed("CHDIR SUB")});
  Item(601, {typed("NOMENC NLIST(1) ../T")});
  Item(601, {typed("CHDIR ..")});
  EXPECT_TRUE(gBuiltinErrors.shown.empty()) << gBuiltinErrors.shown[0];
  Cursor(2, 1);
  EXPECT_EQ(Grid().StatusPanel(3), "*NLIST");
  seen.clear();
  EXPECT_EQ(Item(607, {viewerOrMessage, viewerOrMessage}), 1u);
  EXPECT_EQ(seen, V{"viewer at 2"});
  EXPECT_EQ(Row("T.BSF", 8, 2), "BETA    ");
}

// A list named in another case than the file has keeps the name as written; the viewer,
// the status bar and the list of links show the files as the file system has them, and
// the history keeps one line for a name however it was typed.
// Shift+F1 on a cell seeks the cell's text as it stands, blanks inside it included: the
// viewer opens on the row that holds it, also for a text an earlier pick wrote there.
TEST_F(BuiltinCommandsTest, ShiftF1FindsACellTextWithBlanks) {
  WriteTable("T", {4, 16}, {"a   dark red", "b"});
  WriteTable("N", {8, 10}, {"apple   red", "cherry  dark red", "lime    green", "banana  yellow"});
  Open("T");
  Cursor(1, 2);
  Item(606, {Type("n")});  // the list attached to column 2
  QString said;
  QTimer guard;  // a "Not found" box must not come
  QObject::connect(&guard, &QTimer::timeout, [&said] {
    if (auto* g = qobject_cast<TOKGeneralDlg*>(QApplication::activeModalWidget())) {
      said = g->Label1->text();
      g->OKBtn->click();
    }
  });
  guard.start(1);
  int32_t shownRow = 0;
  const auto shiftF1 = [&](std::function<void(TRunNomencDlg&)> act) {
    DialogScript script({[&, act](QWidget* w) {
      auto* viewer = qobject_cast<TRunNomencDlg*>(w);
      if (!viewer) {
        ADD_FAILURE() << "not the viewer: " << w->objectName().toStdString();
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        return;
      }
      QApplication::processEvents();  // the viewer's search at show
      shownRow = viewer->Status().currentRow;
      if (const char* folder = std::getenv("SUITE_LOOK_DIR"))
        viewer->grab().save(QString(folder) + "/shift-f1-row" + QString::number(shownRow) + ".png");
      act(*viewer);
    }});
    QTest::keyClick(Grid().EditBox(), Qt::Key_F1, Qt::ShiftModifier);
    return script.Done();
  };
  Cursor(1, 2);
  EXPECT_EQ(shiftF1([](TRunNomencDlg& d) { QTest::keyClick(d.Editb, Qt::Key_Escape); }), 1u);
  EXPECT_EQ(shownRow, 2);
  EXPECT_TRUE(said.isEmpty()) << said.toStdString();
  // A row the viewer picks goes into the cell whole; sought again, it is found again.
  Cursor(2, 2);
  const auto pickRow = [](TRunNomencDlg& d) {
    for (int i = 0; i < 3; ++i) QTest::keyClick(d.Editb, Qt::Key_Down);
    QTest::keyClick(d.Editb, Qt::Key_Return);
  };
  EXPECT_EQ(shiftF1(pickRow), 1u);
  EXPECT_EQ(Row("T.BSF", 20, 2), "b   banana  yellow  ");
  EXPECT_EQ(shiftF1([](TRunNomencDlg& d) { QTest::keyClick(d.Editb, Qt::Key_Escape); }), 1u);
  EXPECT_EQ(shownRow, 4);
  EXPECT_TRUE(said.isEmpty()) << said.toStdString();
}

TEST_F(BuiltinCommandsTest, NomenclatureNamesKeepTheirCaseAndShowAsOnDisk) {
  WriteTable("T", {6, 4}, {"", "", ""});
  WriteTable("Fruit", {6, 10}, {"apple red", "pear  green"});
  Open("T");
  Cursor(1, 1);
  std::vector<QString> titles;
  const Step pickFirst = [&titles](QWidget* w) {
    auto* viewer = qobject_cast<TRunNomencDlg*>(w);
    if (!viewer) w->close();
    ASSERT_NE(viewer, nullptr) << w->metaObject()->className();
    titles.push_back(viewer->windowTitle());
    QApplication::processEvents();
    QTest::keyClick(viewer->Editb, Qt::Key_Return);
  };
  const auto named = [](const QString& name) -> Step {
    return [name](QWidget* w) {
      Child<QComboBox>(w, "ComboBox1")->setEditText(name);
      Child<QCheckBox>(w, "CheckBox1")->setChecked(false);
      Click(w, "OKBtn");
    };
  };
  EXPECT_EQ(Item(607, {named("fruit"), pickFirst}), 2u);
  EXPECT_EQ(Row("T.BSF", 10, 1), "apple     ");
  Cursor(2, 1);
  EXPECT_EQ(Item(607, {named("FRUIT"), pickFirst}), 2u);
  std::vector<QString> history;
  Item(607, {[&history](QWidget* w) {
    auto* c = Child<QComboBox>(w, "ComboBox1");
    for (int i = 0; i < c->count(); ++i) history.push_back(c->itemText(i));
    Click(w, "CancelBtn");
  }});
  EXPECT_EQ(history, (std::vector<QString>{"FRUIT"}));
  // Attached as typed; the cell's status names it and the viewer opens at once.
  Cursor(3, 1);
  Item(606, {Type("fruit")});
  EXPECT_EQ(Grid().StatusPanel(3), "*fruit.BSF");
  EXPECT_EQ(Item(607, {pickFirst}), 1u);
  ASSERT_EQ(titles.size(), 3u);
  for (const QString& t : titles) EXPECT_TRUE(t.endsWith(" \"Fruit.BSF\"")) << t.toStdString();
  gBuiltinErrors.shown.clear();
  Item(606, {[](QWidget* w) {
    QTest::mouseClick(Child<QPushButton>(w, "Button2"), Qt::LeftButton);
    Click(w, "CancelBtn");
  }});
  EXPECT_EQ(gBuiltinErrors.shown, (V{"fruit.BSF (1,0,0) " + platform::Utf8ToCp1251(dir.file("T.BSF"))}));
}

// The recent tables keep their names as the tables were opened: the list shows Fruit.BSF,
// not FRUIT.BSF, and opens it again; a table opened under another case stays one line.
TEST_F(BuiltinCommandsTest, RecentTablesShowTheNamesAsTheTablesWereOpened) {
  WriteTable("T", {3}, {"a"});
  WriteTable("Fruit", {6}, {"apple"});
  Open("T");
  ASSERT_NE(RecentTableList, nullptr);
  HardStackClear(*RecentTableList);
  const auto open = [this](const std::string& name) {
    form->chooseTableFile = [name] { return name; };
    Item(102);
  };
  const auto recent = [] {
    V names;
    for (int i = RecentTableList->count - 1; i >= 0; --i) {
      std::string word, rest;
      SplitFirstWord(HardStackTextAt(*RecentTableList, i), word, rest);
      names.push_back(word);
    }
    return names;
  };
  open(dir.file("Fruit.BSF"));
  open(dir.file("T.BSF"));
  V listed;
  Item(103, {[&listed](QWidget* w) {
    auto* viewer = qobject_cast<TRunNomencDlg*>(w);
    ASSERT_NE(viewer, nullptr);
    for (int32_t r = 1; r <= viewer->Table().rowCount; ++r)
      listed.push_back(TrimBlanksSide(GetTableCell(viewer->Table(), r, 1), 2));
    QTest::keyClick(viewer->Editb, Qt::Key_Return);  // the row after the grid's own
  }});
  EXPECT_EQ(listed, (V{"T.BSF", "Fruit.BSF"}));
  EXPECT_EQ(Grid().TableName(), "Fruit.BSF");
  open("FRUIT.BSF");
  open(dir.file("T.BSF"));
  EXPECT_EQ(recent(), (V{"FRUIT.BSF", "T.BSF"}));
}

}  // namespace
