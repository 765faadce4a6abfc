/*
 * Runs both prints of a grid's table: as text, set up in a reusable dialog, and as graphics, set
 * up in the preview dialog. The text dialog and the print share no argument: the dialog stores its
 * settings on OK and PrintCurrentTable loads them again, so storing must come first.
 * PrintTableText puts the report window and a disabled grid around PrintTableAsText, which prints
 * the command machine's current table. A print from the menu first pushes the grid's table as
 * current and pops it once its errors are shown; a program's request finds the table already
 * current.
 */
#include "qdw/tablewindow/ui/PrintTextDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/dialogs/GeneralDialogState.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/BuiltinCommands.h"
#include "qdw/tablewindow/ui/GridView.h"
#include "qdw/tablewindow/ui/PrintPreview.h"
#include "qdw/tablewindow/ui/ReportWindow.h"

namespace qdw {

namespace {

// Numbers above kCaptionCount are not among the captions CaptionText serves, so they are read from
// group 101 of the language text.
std::string CaptionOf(int n) { return n <= kCaptionCount ? CaptionText(n) : ReadLanguageText(101, n); }
// The '&' that marks a shortcut letter is dropped, since these texts also serve as titles and
// group names.
QString PrintCaption(int n) { return platform::ToQString(CaptionOf(n)).remove('&'); }

bool DefaultPrinterSetup(QPrinter& printer, QWidget* parent) {
  QPrintDialog d(&printer, parent);
  return d.exec() == QDialog::Accepted;
}

bool ConfirmNextPage() { return AskOkCancel(platform::FromQString(PrintCaption(33)), ReadMessageText(54)); }

// Made on first use and kept for later prints; gone with the window that owns it.
QPointer<TQdWPrintDlg> gPrintDialog;

}  // namespace

// While this is null, Button5 uses DefaultPrinterSetup.
bool (*TQdWPrintDlg::RunPrinterSetup)(QPrinter& printer, QWidget* parent) = nullptr;

// Builds the controls without their texts, so SetCaptions and FillPrintDialog must both run before
// the dialog is shown.
TQdWPrintDlg::TQdWPrintDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("QdWPrintDlg");
  auto* top = new QVBoxLayout(this);
  Title = new QLabel(this);
  QFont bold = Title->font();
  bold.setBold(true);
  Title->setFont(bold);
  top->addWidget(Title);
  auto* grid = new QGridLayout;
  top->addLayout(grid);
  // A placeholder until FillPrintDialog computes the real summary; read-only because the line is
  // derived from the other controls.
  Edit1 = new QLineEdit("60/N/LPT1/P", this);
  Edit1->setReadOnly(true);
  Edit2 = new QSpinBox(this);
  Edit2->setRange(1, 10000);
  auto* left = new QVBoxLayout;
  auto* commandLabel = new QLabel(this);
  // The two labels have no member, so SetCaptions finds them by these object names and uses the
  // result unchecked; rename them in both places.
  commandLabel->setObjectName("CommandLabel");
  left->addWidget(commandLabel);
  left->addWidget(Edit1);
  auto* lengthLabel = new QLabel(this);
  lengthLabel->setObjectName("LengthLabel");
  left->addWidget(lengthLabel);
  left->addWidget(Edit2);
  CheckBox1 = new QCheckBox(this);
  CheckBox2 = new QCheckBox(this);
  CheckBox3 = new QCheckBox(this);
  CheckBox4 = new QCheckBox(this);
  CheckBox5 = new QCheckBox(this);
  for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5}) left->addWidget(c);
  left->addStretch();
  grid->addLayout(left, 0, 0, 2, 1);
  // The button's id is its position, and ReadPrintDialog returns that id as the setting's value.
  // Putting a new choice between existing ones would therefore change the meaning of settings
  // already stored.
  auto group = [&](const char* name, int count, int row, int column, QButtonGroup*& g) {
    auto* box = new QGroupBox(this);
    box->setObjectName(name);
    auto* v = new QVBoxLayout(box);
    g = new QButtonGroup(this);
    for (int i = 0; i < count; ++i) {
      auto* b = new QRadioButton(box);
      v->addWidget(b);
      g->addButton(b, i);
    }
    grid->addWidget(box, row, column);
  };
  // The counts 3, 4, 3 and 7 must agree with the upper limits 2, 3, 2 and 6 in FillPrintDialog and
  // with the lists in SetCaptions.
  group("FontGroup", 3, 0, 1, RadioGroup1);
  group("DestinationGroup", 4, 1, 1, RadioGroup2);
  group("OrientationGroup", 3, 0, 2, RadioGroup3);
  group("DelimiterGroup", 7, 1, 2, RadioGroup4);
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(this);
  Button2 = new QPushButton(this);
  Button3 = new QPushButton(this);
  Button5 = new QPushButton(this);
  Button4 = new QPushButton(this);
  OKBtn = new QPushButton(this);
  CancelBtn = new QPushButton(this);
  OKBtn->setDefault(true);
  for (QPushButton* b : {Button1, Button2, Button3, Button5, Button4}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  top->addLayout(buttons);

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5})
    connect(c, &QCheckBox::toggled, this, [this] { UpdateSummary(); });
  // idClicked comes only from the user's clicks, whereas toggled and valueChanged also fire when
  // the program sets a control; filling_ is there for those.
  for (QButtonGroup* g : {RadioGroup1, RadioGroup2, RadioGroup3, RadioGroup4})
    connect(g, &QButtonGroup::idClicked, this, [this] { UpdateSummary(); });
  connect(Edit2, &QSpinBox::valueChanged, this, [this] { UpdateSummary(); });
  // Refills the whole form from the settings loaded after SetPrintDefaults, so edits not yet
  // confirmed with OK are replaced.
  connect(Button1, &QPushButton::clicked, this, [this] {
    SetPrintDefaults();
    FillPrintDialog(LoadTextPrintSettings());
  });
  // No control holds the driver command; it goes straight into settings, from where
  // ReadPrintDialog carries it along. Unlike the character table, a blank answer is accepted.
  connect(Button2, &QPushButton::clicked, this, [this] {
    std::string text = settings.driverCommand;
    if (AskTextValue(platform::FromQString(Button2->text()), platform::FromQString(Button2->text()), text))
      settings.driverCommand = TrimBlanks(text);
  });
  connect(Button3, &QPushButton::clicked, this, [this] { AskCharacterTable(); });
  connect(Button4, &QPushButton::clicked, this,
          [this] { ShowHelpTopic(LanguageFiles.dialogsHelp, platform::FromQString(Title->text())); });
  // The printer object lives only for this click, and of all that its setup offers only the
  // orientation is kept: 1 for portrait, 2 for landscape. The controls are read before they are
  // refilled, otherwise the user's unsaved changes would be lost.
  connect(Button5, &QPushButton::clicked, this, [this] {
    QPrinter printer;
    if (!(RunPrinterSetup ? RunPrinterSetup : DefaultPrinterSetup)(printer, this)) return;
    settings = ReadPrintDialog();
    settings.orientation = printer.pageLayout().orientation() == QPageLayout::Portrait ? 1 : 2;
    FillPrintDialog(settings);
  });
}

// Called each time the dialog opens, because the kept dialog would otherwise go on showing the
// texts of its first use.
void TQdWPrintDlg::SetCaptions() {
  setWindowTitle(PrintCaption(33));
  Title->setText(PrintCaption(418));
  findChild<QLabel*>("CommandLabel")->setText(PrintCaption(419));
  findChild<QLabel*>("LengthLabel")->setText(PrintCaption(420));
  CheckBox1->setText(PrintCaption(414));
  CheckBox2->setText(PrintCaption(421));
  CheckBox3->setText(PrintCaption(422));
  CheckBox4->setText(PrintCaption(423));
  // Printing converts to the DOS code page 866, not the editors' MIK.
  CheckBox5->setText(PrintCaption(279) + " (Windows → DOS 866)");
  // The group box is reached as the parent of button 0. A list longer than the group would ask for
  // a button that does not exist and use a null pointer.
  const auto name = [](QButtonGroup* g, int caption, std::initializer_list<QString> items) {
    static_cast<QGroupBox*>(g->button(0)->parentWidget())->setTitle(PrintCaption(caption));
    int i = 0;
    for (const QString& t : items) g->button(i++)->setText(t);
  };
  name(RadioGroup1, 131, {PrintCaption(424), PrintCaption(425), PrintCaption(426)});
  // The order is that of the stored destination: id 2 is the one PrintCurrentTable writes to a
  // text file, so LPT3 comes after it with id 3.
  name(RadioGroup2, 427, {"LPT1", "LPT2", PrintCaption(428), "LPT3"});
  name(RadioGroup3, 402, {PrintCaption(429), PrintCaption(403), PrintCaption(404)});
  name(RadioGroup4, 219,
       {PrintCaption(430), "!", PrintCaption(407) + " |", PrintCaption(408), PrintCaption(223), PrintCaption(431), PrintCaption(432)});
  Button1->setText(PrintCaption(230));
  Button2->setText(PrintCaption(433));
  Button3->setText(PrintCaption(434));
  Button4->setText(PrintCaption(108));
  Button5->setText(PrintCaption(417));
  OKBtn->setText(PrintCaption(197));
  CancelBtn->setText(PrintCaption(199));
}

// Keeps the whole of s, including the fields without a control, then sets the controls. Values out
// of range are moved to the nearest choice: a pageLength of 0 shows as 1 and a delimiterStyle of 9
// selects button 6. While filling_ is set, the change signals do not compute summaries from a
// half-filled form.
void TQdWPrintDlg::FillPrintDialog(const TextPrintSettings& s) {
  filling_ = true;
  // Button5 passes settings itself as s, which makes this a harmless self-assignment.
  settings = s;
  Edit2->setValue(std::clamp(s.pageLength, 1, 10000));
  CheckBox1->setChecked(s.blockOnly);
  CheckBox2->setChecked(s.throwPage);
  CheckBox3->setChecked(s.startDriver);
  CheckBox4->setChecked(s.stopAtEveryPage);
  CheckBox5->setChecked(s.convertLetters);
  RadioGroup1->button(std::clamp(s.font, 0, 2))->setChecked(true);
  RadioGroup2->button(std::clamp(s.destination, 0, 3))->setChecked(true);
  RadioGroup3->button(std::clamp(s.orientation, 0, 2))->setChecked(true);
  RadioGroup4->button(std::clamp(s.delimiterStyle, 0, 6))->setChecked(true);
  filling_ = false;
  Edit1->setText(platform::ToQString(PrintOptionSummary(s)));
}

// Starts from settings so that the driver command and the character table, which have no control,
// pass through. The member itself is left unchanged.
TextPrintSettings TQdWPrintDlg::ReadPrintDialog() const {
  TextPrintSettings s = settings;
  s.pageLength = Edit2->value();
  s.blockOnly = CheckBox1->isChecked();
  s.throwPage = CheckBox2->isChecked();
  s.startDriver = CheckBox3->isChecked();
  s.stopAtEveryPage = CheckBox4->isChecked();
  s.convertLetters = CheckBox5->isChecked();
  s.font = RadioGroup1->checkedId();
  s.destination = RadioGroup2->checkedId();
  s.orientation = RadioGroup3->checkedId();
  s.delimiterStyle = RadioGroup4->checkedId();
  return s;
}

void TQdWPrintDlg::UpdateSummary() {
  if (!filling_) Edit1->setText(platform::ToQString(PrintOptionSummary(ReadPrintDialog())));
}

// The stored table name changes only when a file of that name is present. Cancel and a blank
// answer leave the old name silently; a missing file leaves it too, after showing error 1.
void TQdWPrintDlg::AskCharacterTable() {
  std::string text = settings.characterTable;
  if (!AskTextValue(platform::FromQString(Button3->text()), CaptionOf(435) + ":", text)) return;
  text = TrimBlanks(text);
  if (text.empty()) return;
  text = AddBsfExtension(text);
  if (!IsFilePresent(text)) {
    ReportErrorWithText(1, text);
    ShowPendingErrors();
    return;
  }
  settings.characterTable = text;
}

bool RunTextPrintDialog(QWidget* parent) {
  // The pointer turns null by itself when the owning window destroys the dialog, and the next
  // print makes a new one. Until then the dialog keeps its first parent, whatever parent is
  // passed.
  if (!gPrintDialog) gPrintDialog = new TQdWPrintDlg(parent);
  TQdWPrintDlg& d = *gPrintDialog;
  d.SetCaptions();
  // Loading afresh discards what an earlier, cancelled run left in the controls.
  d.FillPrintDialog(LoadTextPrintSettings());
  if (d.exec() != QDialog::Accepted) return false;
  const TextPrintSettings s = d.ReadPrintDialog();
  StoreTextPrintSettings(s);
  PrintBorderLineKind = BorderLineKind(s.delimiterStyle);
  PrintedLinesOnPage = 0;
  return true;
}

// Returns nothing: a failure stays pending on the error stack for the caller to report.
void PrintCurrentTable() {
  const TextPrintSettings s = LoadTextPrintSettings();
  std::unique_ptr<TextPrintSink> sink;
  // The file is named after the table, so without a current table this ends with error 6 before
  // any sink is made. Destinations 0, 1 and 3 go to a port.
  if (s.destination == 2) {
    if (!CurrentTable) return ReportErrorNumber(6);
    sink = MakeFileTextPrintSink(TextPrintFileName(*CurrentTable));
  } else {
    sink = MakePortTextPrintSink(s.destination);
  }
  // A text file has no sheets to put in.
  PrintCurrentTableTo(*sink, s, TableDelimiterText, s.destination == 2 ? nullptr : ConfirmNextPage);
}

void PrintTableAsText(GridView& grid, bool interactive) {
  bool print = true;
  // The status is copied in opposite directions: from the menu the grid's state goes to the
  // current table, while for a program the table's own state goes to the grid, so that the dialog
  // opens over the rows the program is at.
  if (interactive) {
    PushCurrentTable(grid.TableName());
    if (CurrentTable && CurrentTable->status && grid.Table()) *CurrentTable->status = grid.Status();
  } else {
    // The grid gave its table up while the program runs; it shows it for the dialog.
    if (CurrentTable && CurrentTable->open && grid.ShowTableInGrid(CurrentTable->dataFileName)) {
      grid.Status() = *CurrentTable->status;
      grid.RedrawGrid();
    }
    print = RunTextPrintDialog(&grid);
  }
  // An error already pending, from the push or the dialog, skips the print, but the reporting and
  // the release below still run and keep push and pop paired.
  if (print && !IsErrorPending()) PrintCurrentTable();
  ReportRunError();
  if (interactive) {
    ShowPendingErrors();
    PopCurrentTable();
  } else {
    // The print's errors end the program's line: taken before the grid lets its table go,
    // which would show them in a window and let the program go on.
    MoveErrorsToRunError("");
    grid.EnableGridView();
    grid.ReleaseGridTable();
  }
}

void PrintTableText(GridView& grid, bool interactive) {
  // From the menu the dialog comes before anything is disabled, so Cancel leaves the grid
  // untouched. For a program it is run later, inside PrintTableAsText.
  if (interactive && (!grid.IsTableShown() || !RunTextPrintDialog(&grid))) return;
  grid.DisableGridView();
  ShowReportWindow(CaptionOf(418));
  if (interactive) StopRequest = 0;  // a stop left from an earlier run is not this print's
  PrintTableAsText(grid, interactive);
  CloseReportWindow();
  grid.EnableGridView();
  if (grid.IsTableShown()) {
    grid.PlaceEditBox(grid.Status().currentRow, grid.Status().currentColumn);
    grid.ShowEditBox();
  }
}

// The preview works on the grid's own table, while the pages are printed from the current table
// pushed after OK.
void PrintTableWithPreview(GridView& grid) {
  BaseFileObj* table = grid.Table();
  if (!table) return;
  QPrinter printer(QPrinter::HighResolution);
  // Restored before the result is tested, so that a cancelled preview also gets the former help
  // topic back.
  const std::string saved = CurrentHelpTopic;
  CurrentHelpTopic = CaptionText(237);
  const bool ok = RunPreviewDialog(*table, printer, &grid);
  CurrentHelpTopic = saved;
  if (!ok) return;
  PushCurrentTable(grid.TableName());
  if (CurrentTable && CurrentTable->status) *CurrentTable->status = grid.Status();
  grid.DisableGridView();
  ShowReportWindow(CaptionText(237));
  // The dialog passes its choices only through the stored settings, so they are loaded here.
  PreviewSettings s = LoadPreviewSettings();
  SetUpPrinter(printer, s);
  // Without a printer (or with print to file and no name) the pages go beside the table.
  std::string pdf;
  // Tested after SetUpPrinter, which may itself switch the printer to PDF output.
  if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
    std::string name = TextPrintFileName(*table);
    // Replaces the last three characters, which relies on a three-letter extension: ORDERS.TXT
    // becomes ORDERS.PDF.
    name.replace(name.size() - 3, 3, "PDF");
    pdf = platform::ResolvePath(name);
    // A path that is still relative is placed under the working folder; one starting with '/' is
    // kept.
    if (pdf.empty() || pdf[0] != '/') pdf = platform::WorkingFolderForNames() + "/" + pdf;
    printer.setOutputFileName(QString::fromStdString(pdf));  // a native name
  }
  // Without a current table nothing is printed, and the message about the PDF is left out too.
  const bool printed = CurrentTable && PrintTableGraphic(*CurrentTable, s, printer, platform::FromQString(PrintCaption(237)));
  ShowPendingErrors();
  PopCurrentTable();
  CloseReportWindow();
  grid.EnableGridView();
  // The user is told where pages went that no printer took.
  if (printed && !pdf.empty()) Inform(platform::FromQString(PrintCaption(237)), CaptionOf(436) + " " + platform::NativeToSuiteName(pdf));
  if (grid.IsTableShown()) {
    grid.PlaceEditBox(grid.Status().currentRow, grid.Status().currentColumn);
    grid.ShowEditBox();
  }
}

void InstallPrintHooks() {
  // Only the command machine calls the hook, with the grid's table released.
  Hooks().PrintTableHook = [](bool blockOnly) {
    // With no grid to show the dialog in, the request is passed over without an error.
    if (!CurrentGridView) return;
    TextPrintSettings s = LoadTextPrintSettings();
    // The dialog and the print both read the stored settings, so a block-only request has to be
    // stored for the time of the print. The former value is kept here and put back afterwards, so
    // the user's own choice survives.
    const uint8_t was = s.blockOnly;
    if (blockOnly) {
      s.blockOnly = 1;
      StoreTextPrintSettings(s);
    }
    PrintTableText(*CurrentGridView, false);
    if (blockOnly) {
      s = LoadTextPrintSettings();  // the dialog may have stored the rest anew
      s.blockOnly = was;
      StoreTextPrintSettings(s);
    }
  };
}

}  // namespace qdw
