/*
 * Prints a chart page and asks for the settings of an image export. The preview and the printed
 * page share one printer, one page geometry routine and the same global settings for orientation,
 * canvas kind and page frame, so callers set those before the dialog opens. An export dialog is
 * filled from the caller's values, run, and read back only when accepted. ExportFileType carries
 * the kind of image through those steps and is changed on the way. The chart code reaches the
 * export dialogs and the clipboard through the hooks in ChartImageWindow, which must be installed
 * first.
 */
#include "kv/editors/ui/ChartPrintDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "kv/chart/view/ChartView.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartImageCommands.h"
#include "kv/editors/chartedit/ChartPrinting.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/FileFilters.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/ui/BMFastQt.h"
#include "kv/graphics/ui/ImageCanvas.h"
#include "kv/graphics/ui/PainterCanvas.h"
#include "kv/foundation/OutsideProcesses.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/SaveFileDialog.h"
#include "kv/language/ui/ConfigurationText.h"

namespace kv {

// Read by the save dialog's filter and by ReadBack, and rewritten whenever a name is examined. The
// kinds told apart here are 7 for a bitmap, 20 for EMF, 21 for JPEG and 27 for GIF.
int32_t ExportFileType = 7;

namespace {
constexpr int kPdfResolution = 300;
}  // namespace

QPrinter& PreviewPrinter() {
  // Created at first use, when the application object must already exist, and never deleted, so no
  // printer is destroyed after the application at exit. Choices made in the setup dialog last from
  // one preview to the next.
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}

namespace {

// The page frame the caller set, or one for the orientation.
IRectObj PrintedArea() {
  // A frame already set is kept even if the orientation has changed since; callers who want a
  // fresh one call SetPageFrame themselves. If there is still none, the area is an empty
  // rectangle.
  if (!PageFrame) SetPageFrame(PreviewOrientation);
  return PageFrame ? *PageFrame : IRectObj{};
}

}  // namespace

// ---- Print preview ----

TKvPreviewDlg::TKvPreviewDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("KvPreviewDlg");
  setWindowTitle("Print");
  auto* grid = new QGridLayout(this);
  PaintBox1 = new TPaintBox(this);
  PaintBox1->setObjectName("PaintBox1");
  PaintBox1->setFixedSize(231, 330);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->addItem(kPaperA4);
  PSBtn = new QPushButton(this);
  PSBtn->setObjectName("PSBtn");
  CheckBox1 = new QCheckBox(Said("Draw As Bitmap (slower)", "Чертай като растер (по-бавно)"), this);
  CheckBox1->setObjectName("CheckBox1");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  Label1 = new QLabel(Said("Status:", "Състояние:"), this);
  Label1->setObjectName("Label1");
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  HelpBtn = new QPushButton("Help", this);
  HelpBtn->setObjectName("HelpBtn");
  auto* side = new QVBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(PSBtn),
                     static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(Label1),
                     static_cast<QWidget*>(ProgressBar1)})
    side->addWidget(w);
  side->addStretch();
  for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn}) side->addWidget(b);
  grid->addWidget(PaintBox1, 0, 0, Qt::AlignCenter);
  grid->addLayout(side, 0, 1);
  // PaintBox1Paint changes the box's fixed size. The cell stays at least 340 by 340, so turning a
  // page of up to that size does not shift the side column.
  grid->setColumnMinimumWidth(0, 340);
  grid->setRowMinimumHeight(0, 340);
  // Connected after the paper was added, because adding the first item already changes the current
  // index and would start a drawing in a half-built dialog.
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  connect(PSBtn, &QPushButton::clicked, this, [this] { PSBtnClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // A Help button that did nothing would look broken: it opens the help at this window.
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpFor("", platform::FromQString(windowTitle())); });
}

// The setup button also shows where the output goes: the file for PDF, otherwise the printer's
// name, or "..." when there is none.
void TKvPreviewDlg::ShowPrinterName() {
  const QPrinter& p = PreviewPrinter();
  QString name = p.printerName();
  if (p.outputFormat() == QPrinter::PdfFormat) name = "PDF " + p.outputFileName();
  PSBtn->setText(name.isEmpty() ? QString("...") : name);
}

// The first drawing waits until the dialog is shown, so it uses the settings in force at that
// moment.
void TKvPreviewDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  PaintBox1Paint();
}

void TKvPreviewDlg::PaintBox1Paint() {
  // Drawing the preview sets the orientation of the very printer a page may be going to, so it is
  // skipped until printing is over.
  if (PrintBusy) return;
  QPrinter& printer = PreviewPrinter();
  // Comes before the size is read, since the printer's width and height swap with the orientation.
  printer.setPageOrientation(PreviewOrientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
  const PrintPageGeometry g = ComputePrintPage(printer.width(), printer.height(), PreviewOrientation);
  pageWidth = g.pageWidth;
  pageHeight = g.pageHeight;
  PaintBox1->setFixedSize(g.previewWidth, g.previewHeight);
  QImage& canvas = PaintBox1->Canvas();
  canvas.fill(Qt::white);
  const IRectObj world = PrintedArea();
  if (PreviewCanvasKind == 1) {
    BMFast b;
    // The width is rounded up to an even number, so 231 becomes 232; the height stays as it is.
    InitBMFast(b, g.previewWidth + g.previewWidth % 2, g.previewHeight, 4);
    RenderChartArea(world, b, 0xFFFFFF, PrintSceneObjectsFlag != 0);
    QPainter p(&canvas);
    BlitBMFast(b, p, 0, 0);
  } else {
    ImageCanvas c(canvas);
    RenderChartAreaOnCanvas(world, c, g.previewWidth, g.previewHeight, PrintSceneObjectsFlag != 0);
  }
  PaintBox1->update();
}

void TKvPreviewDlg::ComboBox1Change() {
  const int i = ComboBox1->findText(ComboBox1->currentText());
  // The position in the list is what is remembered; a text not found counts as the first paper.
  PaperKind = i < 0 ? 0 : i;
  PaintBox1Paint();
}

// The setup dialog works directly on the shared printer, so an accepted choice is in force at
// once. The page size may have changed with it, hence the new drawing.
void TKvPreviewDlg::PSBtnClick() {
  QPrintDialog d(&PreviewPrinter(), this);
  d.setObjectName("PrinterSetupDialog1");
  if (d.exec() != QDialog::Accepted) return;
  ShowPrinterName();
  PaintBox1Paint();
}

// Takes a fraction from 0 to 1, so 0.75 shows as 75. It calls repaint rather than update because
// printing keeps the event loop busy, and an update would not appear until the page was done.
void TKvPreviewDlg::Progress(const QString& text, double fraction) {
  ProgressBar1->setValue(int(std::lround(fraction * 100)));
  Label1->setText(text);
  ProgressBar1->repaint();
  Label1->repaint();
}

void TKvPreviewDlg::PrintPage(bool asBitmap) {
  QPrinter& printer = PreviewPrinter();
  // A file has no resolution of its own; it gets a printer's usual one.
  if (printer.outputFormat() == QPrinter::PdfFormat && printer.resolution() != kPdfResolution)
    printer.setResolution(kPdfResolution);
  // Resolution and orientation both decide the printer's width and height, so they are settled
  // before the geometry is computed and the painter begins.
  printer.setPageOrientation(PreviewOrientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
  PrintBusy = 1;
  // However the page ends, a drawing's exception too, nothing shows it still printing.
  struct AtRest {
    TKvPreviewDlg& d;
    ~AtRest() {
      d.Progress("", 1);
      PrintBusy = 0;
    }
  } atRest{*this};
  const PrintPageGeometry g = ComputePrintPage(printer.width(), printer.height(), PreviewOrientation);
  const int32_t w = RoundClampInt32(g.pageWidth), h = RoundClampInt32(g.pageHeight);
  const IRectObj world = PrintedArea();
  // Declared after atRest and therefore destroyed before it: if drawing throws, the painter lets
  // go of the printer first, and only then does PrintBusy fall back to 0.
  QPainter painter;
  if (!painter.begin(&printer)) {
    ShowMessageWindow("Kv", ConfigurationSays("The printer could not start the document",
                                                "Принтерът не можа да започне документа"));
    return;
  }
  // Pictures go to the page as they are: a lossy page would blur lines and text.
  painter.setRenderHint(QPainter::LosslessImageRendering);
  if (asBitmap) {
    // The page is built whole in memory, at the printer's resolution, and handed to the
    // printer as one picture.
    Progress("Building image..", 0);
    BMFast b;
    // An odd page width gets one spare column, 2479 becoming 2480, and the copy below cuts it off
    // again so the picture is exactly w by h.
    InitBMFast(b, w + w % 2, h, 4);
    RenderChartArea(world, b, 0xFFFFFF, PrintSceneObjectsFlag != 0);
    Progress("Sending image to the printer..", 0.75);
    painter.drawImage(QPoint(0, 0), MakeBMFastPicture(b).copy(0, 0, w, h));
  } else {
    // Straight onto the printer's page: figures as shapes, the rest as pictures.
    Progress("Sending image to the printer..", 0.5);
    PainterCanvas canvas(painter, w, h);
    RenderChartAreaOnCanvas(world, canvas, w, h, PrintSceneObjectsFlag != 0);
  }
  painter.end();
}

void TKvPreviewDlg::OKBtnClick() {
  // The page is printed while the dialog is still open, so its progress bar and status stay
  // visible.
  PrintPage(CheckBox1->isChecked());
  accept();
}

// Builds the dialog without running it; the caller owns the result. Texts from the form table
// replace the constructor's English ones here.
std::unique_ptr<TKvPreviewDlg> BuildPreviewDlg() {
  auto d = std::make_unique<TKvPreviewDlg>();
  d->setWindowTitle(FormText(217, "Print"));
  d->HelpBtn->setText(FormText(26, "Help"));
  d->OKBtn->setText(FormText(1, "OK"));
  d->CancelBtn->setText(FormText(13, "Cancel"));
  d->ShowPrinterName();
  // A remembered paper outside the list falls back to the first entry.
  d->ComboBox1->setCurrentIndex(PaperKind >= 0 && PaperKind < d->ComboBox1->count() ? PaperKind : 0);
  return d;
}

// ok tells whether the dialog was accepted. The chosen paper is remembered even after a cancel.
void RunPrintPreview(bool& ok) {
  auto d = BuildPreviewDlg();
  ok = d->exec() == QDialog::Accepted;
  const int i = d->ComboBox1->findText(d->ComboBox1->currentText());
  PaperKind = i < 0 ? 0 : i;
}

void RunChartEditorPrintPreview() {
  PreviewOrientation = EditorOptions.orientation;
  PreviewCanvasKind = EditorOptions.canvasKind;
  // Replaces whatever frame an earlier print left behind, which PrintedArea would otherwise go on
  // using.
  SetPageFrame(PreviewOrientation);
  PrintSceneObjectsFlag = 0;
  bool ok = false;
  RunPrintPreview(ok);
}

// ---- Export dialog ----

TExpBitmapDLG::TExpBitmapDLG(QWidget* parent) : QDialog(parent) {
  setObjectName("ExpBitmapDLG");
  setWindowTitle("Export Region As Bitmap");
  auto* grid = new QGridLayout(this);
  Label1 = new QLabel(Said("File", "Файл"), this);
  LabeledEdit1 = new QLineEdit(this);
  LabeledEdit1->setObjectName("LabeledEdit1");
  LabeledEdit1->setMinimumWidth(260);
  Button1 = new QPushButton("...", this);
  Button1->setObjectName("Button1");
  Label2 = new QLabel(Said("X-Size", "Ширина"), this);
  LabeledEdit2 = new QLineEdit(this);
  LabeledEdit2->setObjectName("LabeledEdit2");
  Label3 = new QLabel(Said("Y-Size", "Височина"), this);
  LabeledEdit3 = new QLineEdit(this);
  LabeledEdit3->setObjectName("LabeledEdit3");
  Shape1 = new QWidget(this);
  Shape1->setObjectName("Shape1");
  Shape1->setFixedSize(40, 24);
  // Without this the widget would not paint its palette's window color, and SetShapeColor would
  // have no visible effect.
  Shape1->setAutoFillBackground(true);
  // A plain QWidget has no clicked signal, so eventFilter catches the mouse press on it.
  Shape1->installEventFilter(this);
  RadioGroup1 = new QGroupBox("Depth", this);
  RadioGroup1->setObjectName("RadioGroup1");
  auto* rv = new QVBoxLayout(RadioGroup1);
  Depth24 = new QRadioButton("24 bits", RadioGroup1);
  Depth24->setObjectName("Depth24");
  Depth32 = new QRadioButton("32 bits", RadioGroup1);
  Depth32->setObjectName("Depth32");
  rv->addWidget(Depth24);
  rv->addWidget(Depth32);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(LabeledEdit1, 0, 1, 1, 2);
  grid->addWidget(Button1, 0, 3);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(LabeledEdit2, 1, 1);
  grid->addWidget(Label3, 2, 0);
  grid->addWidget(LabeledEdit3, 2, 1);
  grid->addWidget(Shape1, 1, 2);
  grid->addWidget(RadioGroup1, 1, 3, 2, 1);
  grid->addWidget(OKBtn, 3, 2);
  grid->addWidget(CancelBtn, 3, 3);
  OKBtn->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Sizes are whole numbers of at least 1; a field that holds none says so and the
  // dialog stays.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    bool good = true;
    // Both fields are checked even when the first is bad, so that each gets its mark. "0" and
    // "abc" both fail, while " 12 " passes because it is trimmed.
    for (QLineEdit* e : {LabeledEdit2, LabeledEdit3}) {
      bool ok = false;
      const int v = e->text().trimmed().toInt(&ok);
      const bool bad = !ok || v < 1;
      MarkNumberField(e, bad);
      good = good && !bad;
    }
    if (good) accept();
  });
  SetShapeColor(0xFFFFFF);
}

// Keeps the stored color and the visible sample in step, so color changes go through here. A
// ColorRef has red in its lowest byte: 0x0000FF is red, not blue.
void TExpBitmapDLG::SetShapeColor(int32_t color) {
  shapeColor = color;
  QPalette pal = Shape1->palette();
  pal.setColor(QPalette::Window, platform::ColorRefToQColor(static_cast<uint32_t>(color)));
  Shape1->setPalette(pal);
}

void TExpBitmapDLG::Button1Click() {
  // The filter follows ExportFileType, which must therefore be right before the dialog runs. A
  // cancel leaves the name field untouched.
  QFileDialog d(this, FormText(76, "Save as"), QString(), QtFileFilter(MakeFileTypeFilter(ExportFileType, true)));
  d.setObjectName("SaveDialog1");
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setAcceptMode(QFileDialog::AcceptSave);
  platform::AddFilterExtension(d);
  d.selectFile(LabeledEdit1->text());
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return;
  LabeledEdit1->setText(d.selectedFiles().front());
}

void TExpBitmapDLG::Shape1MouseDown() {
  int32_t chosen = shapeColor;
  // The new color goes into a separate variable and is taken over only when the picker reports
  // success.
  if (PickColor("Back color", shapeColor, chosen)) SetShapeColor(chosen);
}

bool TExpBitmapDLG::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Shape1 && e->type() == QEvent::MouseButtonPress) {
    Shape1MouseDown();
    // The press has been dealt with and goes no further; other events take the normal way.
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

// Fills the dialog without running it and sets ExportFileType from the name. fileName may be
// rewritten here, so the caller can see a changed name even if the user later cancels.
std::unique_ptr<TExpBitmapDLG> BuildExpBitmapDlg(int32_t width, int32_t height, int32_t depth, std::string& fileName,
                                                 int32_t background) {
  ExportFileType = FileTypeOfName(fileName);
  // A name of no known kind is exported as a bitmap. A blank one first becomes "SAMPLE.BMP", so
  // that there is a name to carry the extension.
  if (ExportFileType == 0) {
    if (TrimText(fileName).empty()) fileName = "SAMPLE.BMP";
    ExportFileType = 7;
    fileName = ApplyFileExtension(fileName, "BMP", true);
  }
  auto d = std::make_unique<TExpBitmapDLG>();
  d->OKBtn->setText(FormText(1, "OK"));
  d->CancelBtn->setText(FormText(13, "Cancel"));
  const QString kind = ExportFileType == 7    ? Said(" Bitmap", " на растер")
                      : ExportFileType == 20 ? Said(" EMF", " в EMF")
                      : ExportFileType == 21 ? Said(" JPEG", " в JPEG")
                      : ExportFileType == 27 ? Said(" GIF", " в GIF")
                                             : QString();
  // For other kinds the title is empty and the one set by the constructor stays.
  if (!kind.isEmpty()) d->setWindowTitle(FormText(53, "Export") + kind);
  if (ExportFileType == 7 || ExportFileType == 21 || ExportFileType == 27) {
    d->RadioGroup1->setTitle(FormText(69, "Depth"));
    d->Depth24->setText(FormText(70, "24 bits"));
    d->Depth32->setText(FormText(71, "32 bits"));
  }
  // Only bitmaps offer a choice of depth. Hiding the group is enough, because AskExportBitmap
  // ignores the buttons for the other kinds.
  if (ExportFileType == 20 || ExportFileType == 21 || ExportFileType == 27) d->RadioGroup1->hide();
  // Texts 158 and 159 name a text's symbol size; the sizes here are pixels, so the
  // form keeps its own labels.
  d->LabeledEdit1->setText(platform::ToQString(MakeWorkDirRelative(fileName)));
  d->LabeledEdit2->setText(QString::number(width));
  d->LabeledEdit3->setText(QString::number(height));
  d->SetShapeColor(background);
  // Depth is counted in bytes per pixel: 3 selects 24 bits, any other value 32 bits.
  if (ExportFileType == 7) (depth == 3 ? d->Depth24 : d->Depth32)->setChecked(true);
  return d;
}

namespace {

// Meant for an accepted dialog: the sizes are converted without a check because the OK handler has
// let through only whole numbers of at least 1.
void ReadBack(TExpBitmapDLG& d, int32_t& width, int32_t& height, std::string& fileName) {
  fileName = platform::FromQString(d.LabeledEdit1->text().trimmed());
  // A name typed without an extension is of the kind being exported, as the save dialog makes it.
  if (!fileName.empty() && SplitFileName(fileName).ext.empty())
    fileName = ApplyFileExtension(fileName, FileTypeExtension(ExportFileType), false);
  // Comes after the extension is completed, which still needs the old kind. From here on the typed
  // name decides: a name ending in another known extension switches the export to that kind.
  ExportFileType = FileTypeOfName(fileName);
  width = d.LabeledEdit2->text().trimmed().toInt();
  height = d.LabeledEdit3->text().trimmed().toInt();
}

}  // namespace

bool AskExportBitmap(int32_t& width, int32_t& height, int32_t& depth, std::string& fileName, int32_t& background) {
  auto d = BuildExpBitmapDlg(width, height, depth, fileName, background);
  // Noted before the dialog runs, since ReadBack may change ExportFileType while the depth buttons
  // belong to the kind the dialog was built for.
  const bool bitmap = ExportFileType == 7;
  // After a cancel the sizes, depth and background keep the caller's values.
  if (d->exec() != QDialog::Accepted) return false;
  ReadBack(*d, width, height, fileName);
  background = d->shapeColor;
  if (bitmap) depth = d->Depth24->isChecked() ? 3 : 4;
  return true;
}

bool AskExportMetafile(int32_t& width, int32_t& height, std::string& fileName) {
  // The depth and the white background only fill the form; neither is read back for a metafile.
  auto d = BuildExpBitmapDlg(width, height, 3, fileName, 0xFFFFFF);
  // Building the dialog took the kind from the name, possibly a bitmap. Forcing 20 before the
  // dialog runs gives the save dialog the EMF filter and a name without an extension the EMF one.
  ExportFileType = 20;
  d->setWindowTitle(FormText(53, "Export") + Said(" EMF", " в EMF"));
  d->RadioGroup1->hide();
  if (d->exec() != QDialog::Accepted) return false;
  ReadBack(*d, width, height, fileName);
  return true;
}

// Has to run before the chart code uses these hooks. The functions capture nothing, so they do not
// depend on the lifetime of any window.
void InstallChartImageDialogs() {
  ChartImageWindow.askExportBitmap = [](int32_t& w, int32_t& h, int32_t& depth, std::string& file, int32_t& bg) {
    return AskExportBitmap(w, h, depth, file, bg);
  };
  ChartImageWindow.askExportMetafile = [](int32_t& w, int32_t& h, std::string& file) {
    return AskExportMetafile(w, h, file);
  };
  ChartImageWindow.copyToClipboard = [](const BMFast& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    CopyBMFastToClipboard(b, x1, y1, x2, y2);
  };
  ChartImageWindow.metafileToClipboard = [](const std::string& emf) {
    auto* data = new QMimeData;
    // The length is passed explicitly because a metafile contains zero bytes, at which a plain C
    // string would end.
    data->setData("image/x-emf", QByteArray(emf.data(), qsizetype(emf.size())));
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    // The clipboard is read back to see whether the format really arrived. If not, it is emptied
    // and the caller gets false, so success is never reported for a picture that cannot be pasted.
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    if (now && now->hasFormat("image/x-emf")) return true;
    QGuiApplication::clipboard()->clear();
    return false;
  };
  ChartImageWindow.screenPixelsPerInch = [] {
    const QScreen* s = QGuiApplication::primaryScreen();
    // With no screen present, 96 pixels per inch is assumed.
    return s ? s->logicalDotsPerInchX() : 96.0;
  };
}

}  // namespace kv
