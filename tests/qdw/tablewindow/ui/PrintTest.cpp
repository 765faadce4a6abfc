/*
 * Prints a 121-row table to PDF and to text files and checks the pages, the bytes written and the
 * state left behind. The fixture opens the table and resets the shared globals. The graphic tests
 * read page counts and text back through pdfinfo and pdftotext, while the dialog tests set
 * controls directly and compare settings and captions. Where a print blocks in its modal dialog,
 * the test queues the answers first and then starts the print. Globals that point at a test's
 * locals, such as CurrentGridView, have to be cleared before the test ends.
 */
#include "qdw/tablewindow/ui/PrintPreview.h"
#include "qdw/tablewindow/ui/PrintTextDialog.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>

#include "kv/foundation/Checked.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/BuiltinCommands.h"
#include "qdw/tablewindow/ui/GridView.h"
#include "tests/qdw/commands/CommandMachineFixture.h"
#include "tests/qdw/foundation/ui/WindowTestSupport.h"
#include "tests/support/ToolRun.h"

using namespace qdw;

namespace {

std::string RunTool(const std::string& command) { return testsupport::ToolOutput(command); }

// Gives -1 when pdfinfo prints no page line, so a broken PDF fails the comparison with a number
// instead of throwing. The 6 skips the label "Pages:", and stoi passes over the blanks after it.
int PdfPages(const std::string& file) {
  const std::string info = RunTool("pdfinfo '" + file + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

class PrintTest : public qdwtest::CommandMachineTest {
 protected:
  void SetUp() override {
    CommandMachineTest::SetUp();
    for (const char* f : {"qdwLan1.BSF", "qdwLan2.BSF", "qdwLan3.BSF", "qdwLan4.BSF"})
      std::filesystem::copy_file(testsupport::BinDir() + "/" + f, dir.file(f));
    // The saved state is global, so without this reset the print choices one test stores would
    // carry over into the next.
    SavedState = SavedStateData{};
    std::vector<std::string> rows;
    // The padding makes "row", the number and the blanks 11 characters, the width of the first
    // column: row 1 gets 7 blanks, row 121 gets 5. The second column holds seven times the row
    // number, so v847 can come from row 121 alone.
    for (int r = 1; r <= 121; ++r) rows.push_back("row" + std::to_string(r) + std::string(8 - std::to_string(r).size(), ' ') + "v" + std::to_string(r * 7));
    WriteTable("P", {11, 6}, rows);
    OpenTableFile(table, "P.BSF");
    ASSERT_TRUE(table.open);
  }
  void TearDown() override {
    CloseTableFile(table);
    // The dialog tests end in language 2, and the language is global, so the next test needs it
    // put back.
    SetLanguage(1);
    CommandMachineTest::TearDown();
  }
  // The language number is set before the files and captions are loaded. An error state left by
  // the file setup is dropped, so later checks start without one.
  static void SetLanguage(int language) {
    InterfaceLanguage = language;
    SetupLanguageFiles();
    ClearErrorState();
    LoadInterfaceCaptions();
  }
  // Each call writes the same out.pdf, so a test must read one print before it makes the next. The
  // settings are passed by reference because preparing the layout can fill in rowsPerPage.
  std::string PrintToPdf(PreviewSettings& s) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string file = dir.file("out.pdf");
    printer.setOutputFileName(platform::ToQString(file));
    // An EXPECT rather than an ASSERT, since a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(PrintTableGraphic(table, s, printer, "Print"));
    return file;
  }
  // The window as it shows, kept for a look when SUITE_LOOK_DIR names a folder.
  static void Look(QWidget& w, const std::string& name) {
    w.adjustSize();
    const QPixmap shot = w.grab();
    EXPECT_FALSE(shot.isNull());
    if (const char* folder = std::getenv("SUITE_LOOK_DIR")) shot.save(QString(folder) + "/" + platform::ToQString(name) + ".png");
  }
  BaseFileObj table;
};

TEST_F(PrintTest, PrintsEveryPageIntoAPdf) {
  PreviewSettings s;
  s.rowsPerPage = 60;
  const std::string file = PrintToPdf(s);
  // 121 rows at 60 a page make 60 + 60 + 1, so the third page holds a single row.
  EXPECT_EQ(PdfPages(file), 3);
  const std::string text = RunTool("pdftotext -layout '" + file + "' -");
  // The blank after row1 keeps row10 or row121 from matching.
  EXPECT_NE(text.find("row1 "), std::string::npos);
  EXPECT_NE(text.find("v847"), std::string::npos);  // row 121 on the last page
  const std::string last = RunTool("pdftotext -f 3 -l 3 '" + file + "' -");
  EXPECT_NE(last.find("row121"), std::string::npos);
  // Row 120 closes page 2; finding it here would mean that the page break repeats a row.
  EXPECT_EQ(last.find("row120"), std::string::npos);

  // Block only: rows 100 to 110 on one page, only the second column.
  table.status->blockFirstRow = 100, table.status->blockLastRow = 110;
  table.status->blockFirstColumn = 2, table.status->blockLastColumn = 2;
  s.blockOnly = 1;
  s.border = 2;
  s.horizontalLines = 1;
  s.paperKind = 1;
  s.orientation = 1;
  const std::string block = PrintToPdf(s);
  EXPECT_EQ(PdfPages(block), 1);
  const std::string blockText = RunTool("pdftotext '" + block + "' -");
  // v700 is row 100 in the second column; the text row100 stands in the first column, outside the
  // block.
  EXPECT_NE(blockText.find("v700"), std::string::npos);
  EXPECT_EQ(blockText.find("row100"), std::string::npos);
}

TEST_F(PrintTest, RowsPerPageAreComputedFromThePageAndAnUnknownPaperIsA4) {
  PreviewSettings s;
  s.rowsPerPage = 0;
  s.paperKind = 2;  // names no paper
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  // The printer gets its paper first, because the layout is computed from the printer's page.
  SetUpPrinter(printer, s);
  const PrintPageLayout L = PreparePageLayout(table, s, printer);
  EXPECT_GT(s.rowsPerPage, 30);
  EXPECT_LT(s.rowsPerPage, 80);
  EXPECT_EQ(L.metrics.previewWidth, 231);
  // rowsPerPage went in as 0 and now holds the computed count, so the expected page count follows
  // whatever number came out.
  EXPECT_EQ(L.pageCount, PageCount(1, 121, s.rowsPerPage));
}

TEST_F(PrintTest, PreviewDialogFollowsItsControls) {
  for (int language : {1, 2}) {
    SetLanguage(language);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    PreviewSettings s;
    s.rowsPerPage = 50;
    TPreviewDlg d(table, printer);
    d.FillControls(s);
    d.Relayout();
    // 121 rows at 50 a page fill two pages and leave 21 rows for a third.
    EXPECT_EQ(d.Label4->text(), language == 1 ? QString("(max 3)") : QString::fromUtf8("(най-много 3)"));
    EXPECT_TRUE(d.Edit5->isEnabled());
    d.Edit5->setValue(3);
    EXPECT_EQ(d.previewPage, 3);
    d.Edit4->setValue(40);  // a change of rows per page goes back to page 1
    EXPECT_EQ(d.Edit5->value(), 1);
    // At 40 a page three pages take 120 rows, and the last row needs a fourth.
    EXPECT_EQ(d.Label4->text(), language == 1 ? QString("(max 4)") : QString::fromUtf8("(най-много 4)"));
    d.ComboBox1->setCurrentIndex(2);
    EXPECT_EQ(d.settings.paperKind, 3);
    // 150 * 330 / 200.0 is 247.5; the floating divisor keeps the half, and the expected value goes
    // through the rounding function instead of naming a whole number.
    EXPECT_EQ(d.layout.metrics.previewWidth, kv::RoundClampInt32(150 * 330 / 200.0));
    d.ComboBox1->setCurrentIndex(0);
    d.CheckBox2->setChecked(true);  // block only without a block: the whole table
    d.Button1->click();
    EXPECT_EQ(d.settings.rowsPerPage, 60);
    EXPECT_EQ(d.settings.fontSize, 12);
    EXPECT_FALSE(d.CheckBox2->isChecked());
    EXPECT_FALSE(d.windowTitle().isEmpty());
    d.show();
    Look(d, language == 1 ? "preview-e" : "preview-l");
  }
}

TEST_F(PrintTest, TextPrintDialogSummaryAndSettings) {
  for (int language : {1, 2}) {
    SetLanguage(language);
    // Sets the defaults anew on each pass, so the second language starts from 60 rows as well.
    SetPrintDefaults();
    TQdWPrintDlg d;
    d.SetCaptions();
    d.FillPrintDialog(LoadTextPrintSettings());
    EXPECT_EQ(d.Edit1->text(), "60");
    d.Edit2->setValue(72);
    d.RadioGroup1->button(1)->click();
    d.RadioGroup2->button(1)->click();
    d.CheckBox2->setChecked(true);
    // The summary joins the choices with slashes, starting with the rows per page. Choosing
    // destination 2 below drops the LPT2 part, and clearing CheckBox4 turns the 72 into 0.
    EXPECT_EQ(d.Edit1->text(), "72/C/LPT2/P");
    d.RadioGroup2->button(2)->click();
    EXPECT_EQ(d.Edit1->text(), "72/C/P");
    d.CheckBox4->setChecked(false);
    EXPECT_EQ(d.Edit1->text(), "0/C/P");
    EXPECT_EQ(d.RadioGroup4->button(1)->text(), "!");
    EXPECT_EQ(d.RadioGroup2->button(0)->text(), "LPT1");
    EXPECT_FALSE(d.Title->text().isEmpty());
    // The printer setup changes the orientation only when accepted.
    TQdWPrintDlg::RunPrinterSetup = [](QPrinter&, QWidget*) { return false; };
    d.Button5->click();
    EXPECT_EQ(d.RadioGroup3->checkedId(), 0);
    // Stands in for the system's setup dialog: it turns the page to landscape and reports
    // acceptance, which must select button 2 of the orientation group.
    TQdWPrintDlg::RunPrinterSetup = [](QPrinter& p, QWidget*) {
      p.setPageOrientation(QPageLayout::Landscape);
      return true;
    };
    d.Button5->click();
    EXPECT_EQ(d.RadioGroup3->checkedId(), 2);
    EXPECT_EQ(d.Edit1->text(), "0/C/P");  // the rest of the choices stay
    // The hook is static and would otherwise stay in place for later tests.
    TQdWPrintDlg::RunPrinterSetup = nullptr;
    d.show();
    Look(d, language == 1 ? "textprint-e" : "textprint-l");
  }
}

TEST_F(PrintTest, GridTableIsPrintedAsTextFromTheMenuAndForAProgram) {
  GridView grid;
  ASSERT_TRUE(grid.ShowTableInGrid("P.BSF"));
  // Destination 2 is the text file, here P.PRN, named after the table.
  const auto acceptIntoFile = [](TQdWPrintDlg* d) {
    d->RadioGroup2->button(2)->click();
    d->CheckBox4->setChecked(false);
    d->CheckBox1->setChecked(true);  // block only
    d->OKBtn->click();
  };
  grid.Status().blockFirstRow = 2, grid.Status().blockLastRow = 4;
  grid.Status().blockFirstColumn = 1, grid.Status().blockLastColumn = 1;
  const int depth = TableStackDepth();
  TableDelimiterText = "!";  // as the grid leaves it while it draws vertical lines
  // The answer is queued before the print starts, because PrintTableText does not return until its
  // dialog is closed.
  qdwtest::WhenModal<TQdWPrintDlg>(acceptIntoFile);
  PrintTableText(grid, true);
  // The saved state's delimiter style takes the grid's delimiter.
  EXPECT_EQ(dir.read("P.PRN"), "!row2       !\r\n!row3       !\r\n!row4       !\r\n");
  // The print must leave the stack of current tables as deep as it found it.
  EXPECT_EQ(TableStackDepth(), depth);
  EXPECT_TRUE(grid.IsTableShown());

  // A program's print: the grid has let its table go; it shows it for the dialog only.
  grid.ReleaseGridTable();
  // Makes P.BSF the current table, whose block the hook prints; the pop at the end of the test
  // pairs with this push.
  PushCurrentTable("P.BSF");
  CurrentTable->status->blockFirstRow = 120, CurrentTable->status->blockLastRow = 121;
  CurrentTable->status->blockFirstColumn = 2, CurrentTable->status->blockLastColumn = 2;
  InstallPrintHooks();
  CurrentGridView = &grid;
  TableDelimiterText.clear();
  // The block command's print: block only is on for that print and off again after it.
  TextPrintSettings before = LoadTextPrintSettings();
  // Stored as off, so the ticked box seen in the dialog can come only from the true passed to the
  // hook.
  before.blockOnly = 0;
  StoreTextPrintSettings(before);
  qdwtest::WhenModal<TQdWPrintDlg>([](TQdWPrintDlg* d) {
    EXPECT_TRUE(d->CheckBox1->isChecked());
    d->OKBtn->click();
  });
  Hooks().PrintTableHook(true);
  CurrentGridView = nullptr;
  // Rows 120 and 121 give 840 and 847, padded to the column's 6 characters. No delimiters appear,
  // since the delimiter text was cleared.
  EXPECT_EQ(dir.read("P.PRN"), "v840  \r\nv847  \r\n");
  EXPECT_EQ(LoadTextPrintSettings().blockOnly, 0);
  // The second dialog picks no destination; it reaches the file through the choice saved by the
  // first print.
  EXPECT_EQ(LoadTextPrintSettings().destination, 2);
  EXPECT_FALSE(grid.IsTableShown());
  EXPECT_FALSE(IsRunErrorSet());
  PopCurrentTable();
}

// A print into a text file asks for no next sheet, whatever "stop at every page" says:
// the file has no paper to put in.
TEST_F(PrintTest, APrintIntoATextFileAsksForNoSheets) {
  GridView grid;
  ASSERT_TRUE(grid.ShowTableInGrid("P.BSF"));
  int asked = 0;
  QTimer answers;
  // Looks every 5 ms for a visible question box, counts it and cancels it, so an unwanted question
  // fails the count below instead of blocking the test.
  QObject::connect(&answers, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<TOKGeneralDlg*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      ++asked;
      d->CancelBtn->click();
    }
  });
  answers.start(5);
  qdwtest::WhenModal<TQdWPrintDlg>([](TQdWPrintDlg* d) {
    d->RadioGroup2->button(2)->click();
    d->CheckBox4->setChecked(true);  // stop at every page
    d->CheckBox1->setChecked(false);
    d->OKBtn->click();
  });
  PrintTableText(grid, true);
  answers.stop();
  EXPECT_EQ(asked, 0);
  const std::string printed = dir.read("P.PRN");
  EXPECT_GT(std::count(printed.begin(), printed.end(), '\n'), 100) << "the whole table, page after page";
}

// A program's print into a file that is there already, stopped by the file-size limit:
// the file keeps its bytes, and the error names it with the system's reason.
TEST_F(PrintTest, APrintIntoAFileThatFailsLeavesTheOldFileAndSaysWhy) {
  GridView grid;
  ASSERT_TRUE(grid.ShowTableInGrid("P.BSF"));
  grid.ReleaseGridTable();
  PushCurrentTable("P.BSF");
  InstallPrintHooks();
  CurrentGridView = &grid;
  dir.write("P.PRN", "the print before\r\n");
  qdwtest::WhenModal<TQdWPrintDlg>([](TQdWPrintDlg* d) {
    d->RadioGroup2->button(2)->click();  // into P.PRN
    d->CheckBox4->setChecked(false);
    d->OKBtn->click();
  });
  // By default this signal ends the process; ignored, it lets the write past the limit fail with
  // an error the program can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Each row takes at least 19 bytes with its line end, so 121 rows need over 2000 and the print
  // must hit the limit. The short program file written next still fits.
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  dir.write("PR.PRG", "BLOCK PRINT(1, 1, 121, 2, 0)\r\n");
  const std::string error = Run("PR.PRG");
  // Lifted before the checks, so that the limit cannot touch anything the test writes afterwards.
  setrlimit(RLIMIT_FSIZE, &old);
  CurrentGridView = nullptr;
  EXPECT_EQ(error, "Write error: P.PRN (File too large)/PR.PRG(#1)");
  EXPECT_EQ(dir.read("P.PRN"), "the print before\r\n");
  PopCurrentTable();
}

TEST_F(PrintTest, PreviewAcceptedWithoutAPrinterWritesAPdfBesideTheTable) {
  // With a default printer the accepted preview would not take the road to a PDF.
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a printer is installed";
  GridView grid;
  ASSERT_TRUE(grid.ShowTableInGrid("P.BSF"));
  qdwtest::WhenModal<TPreviewDlg>([](TPreviewDlg* d) {
    d->Edit4->setValue(50);
    d->OKBtn->click();
  });
  std::string told;
  // The callback holds a reference to a local string, so the roads are reset right after the
  // print.
  BuiltinRoads().inform = [&told](const std::string&, const std::string& text) { told = text; };
  PrintTableWithPreview(grid);
  BuiltinRoads() = BuiltinCommandRoads{};
  EXPECT_NE(told.find(dir.file("P.PDF")), std::string::npos) << told;
  // 121 rows at the 50 a page set in the dialog make 3 pages, which shows that the print used the
  // accepted settings.
  EXPECT_EQ(PdfPages(dir.file("P.PDF")), 3);
  EXPECT_EQ(LoadPreviewSettings().rowsPerPage, 50);
  EXPECT_TRUE(grid.IsActive());
}

}  // namespace
