/*
 * Lays out a table as pages and draws them, either full size on a printer or scaled down in a
 * dialog where the settings are chosen. Both ways run SetUpPrinter, PreparePageLayout and
 * DrawPrintedPage in that order, since the layout is a snapshot in printer pixels that goes stale
 * when the paper, font or offsets change. In the dialog a changed control reaches Changed, which
 * reads the controls into the settings, and then Relayout, which renews the layout and asks for a
 * repaint. The paint event comes back through DrawPreview. Settings are stored only when the
 * dialog is accepted.
 */
#include "qdw/tablewindow/ui/PrintPreview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "kv/foundation/Checked.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/ui/SaidText.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/tablewindow/ui/ReportWindow.h"

namespace qdw {

namespace {

// Numbers above kCaptionCount come from the language file. The '&' goes, so a caption shows no
// stray mark in a label and gives no Alt shortcut on a button.
QString PreviewCaption(int n) {
  return platform::ToQString(n <= kCaptionCount ? CaptionText(n) : ReadLanguageText(101, n)).remove('&');
}

QFont PrintFont(const PreviewSettings& s, double pixelSize) {
  QFont f = platform::MakeFont("Courier New", std::max(1, s.fontSize), (s.fontStyle & 1) != 0, (s.fontStyle & 2) != 0);
  f.setFixedPitch(true);
  f.setStyleHint(QFont::Monospace);
  // Set last, so it decides the height whatever size MakeFont gave: 41.6 becomes 42. Qt refuses
  // pixel sizes of zero or less, hence the floor of 1.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  return f;
}

double ScreenDpi() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->logicalDotsPerInch() : 96.0;
}

}  // namespace

// Must run before PreparePageLayout, which measures the printable area that the paper and
// orientation set here produce.
void SetUpPrinter(QPrinter& printer, const PreviewSettings& s) {
  // Without a default printer the output is PDF, so there is still a page to measure and preview.
  if (QPrinterInfo::defaultPrinter().isNull()) printer.setOutputFormat(QPrinter::PdfFormat);
  switch (s.paperKind) {
    case 1: printer.setPageSize(QPageSize(QSizeF(380, 297), QPageSize::Millimeter, "TRACTOR")); break;
    case 3: printer.setPageSize(QPageSize(QSizeF(160, 210), QPageSize::Millimeter, "SMALL")); break;
    default: printer.setPageSize(QPageSize(QPageSize::A4)); break;
  }
  // Landscape swaps the sides of the size set above, so the tractor paper is 380 mm wide in
  // portrait and 297 mm in landscape.
  printer.setPageOrientation(s.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
  // Puts the painter's origin at the corner of the printable area, the same area the layout
  // measures.
  printer.setFullPage(false);
}

// Besides returning the layout, it writes the fitted row count into s when s.rowsPerPage is zero
// or less; a positive count is kept as given.
PrintPageLayout PreparePageLayout(BaseFileObj& table, PreviewSettings& s, QPrinter& printer) {
  PrintPageLayout L;
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  L.metrics = ComputePageMetrics(s.paperKind, s.orientation == 1, page.width(), page.height(), ScreenDpi(), s.fontSize);
  const PageMetrics& m = L.metrics;
  L.pageBottom = kv::RoundClampInt32(m.pageHeight) - 1;
  L.pageRight = kv::RoundClampInt32(m.pageWidth) - 1;
  // Rows start this far inside the offsets, the same distance by which the outer border is later
  // drawn around the inner one.
  L.borderGap = 10;
  L.xStart = s.leftOffset + L.borderGap;
  L.yStart = s.topOffset + L.borderGap;
  const QFontMetricsF fm(PrintFont(s, -m.printerFontHeight));
  L.charWidth = fm.horizontalAdvance('W');
  // The font is sized in vertical pixels, so on a printer with unequal resolutions the width is
  // converted: 20 pixels at 24 per mm down and 12 per mm across become 10.
  if (m.pixelsPerMmV != m.pixelsPerMmH && m.pixelsPerMmV > 0) L.charWidth *= m.pixelsPerMmH / m.pixelsPerMmV;
  L.lineHeight = fm.height();
  // The gap is part of the row pitch: a font height of 40 gives a gap of 6 and a pitch of 46.
  L.lineGap = 0.15 * L.lineHeight;
  L.lineHeight += L.lineGap;
  L.cellMargin = s.delimiter == 2 ? 0 : L.charWidth;
  if (s.rowsPerPage <= 0) s.rowsPerPage = FitRowsPerPage(m.pageHeight, s.topOffset, L.borderGap, L.lineHeight);
  L.rowsPerPage = std::max(1, s.rowsPerPage);
  L.lastRow = table.rowCount;
  L.lastColumn = table.format ? table.format->columnCount : 0;
  // A set block narrows both rows and columns; otherwise the layout runs to the table's last row
  // and column.
  if (s.blockOnly && IsBlockSet(table)) {
    L.firstRow = table.status->blockFirstRow;
    L.lastRow = table.status->blockLastRow;
    L.firstColumn = table.status->blockFirstColumn;
    L.lastColumn = table.status->blockLastColumn;
  }
  L.pageCount = PageCount(L.firstRow, L.lastRow, L.rowsPerPage);
  return L;
}

namespace {

// The extent of what a page has drawn so far, in page pixels. Each row moves left, right and
// bottom; the rules between rows and the borders are drawn from it.
struct PrintedArea {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Draws one record with its top at y and widens area to match. When the record can't be read, the
// error is reported and area stays as it was.
void DrawPrintedRow(QPainter& p, BaseFileObj& table, const PreviewSettings& s, const PrintPageLayout& L, int32_t row,
                    double x, double y, PrintedArea& area, const std::string& caption) {
  std::string record(kRecordBufferSize, ' ');
  if (!ReadTableRecord(table, row, record.data())) {
    ReportErrorWithText(8, caption);
    return;
  }
  const double m = L.cellMargin;
  // The first rule stands half a margin before the text: with x 10 and a margin of 20 it falls at
  // 20, while the text starts at 31.
  const int32_t first = kv::RoundClampInt32(kv::RoundClampInt32(x + m) - m / 2);
  if (s.delimiter == 0) p.drawLine(QPointF(first, y), QPointF(first, y + L.lineHeight));
  area.left = first;
  double right = kv::RoundClampInt32(x + m);
  const QFontMetricsF fm(p.font());
  for (int32_t c = L.firstColumn; c <= L.lastColumn; ++c) {
    const int32_t width = table.format->columns[static_cast<size_t>(c)].width;
    const double left = right + 1;
    // The column is as wide as its full count of W's in the painter's own font if that exceeds the
    // computed width, so a full cell doesn't run into the next one.
    const double cell = std::max<double>(kv::RoundClampInt32(width * L.charWidth + m),
                                         fm.horizontalAdvance(QString(width, 'W')) + kv::RoundClampInt32(m));
    p.drawText(QRectF(left, y, cell, L.lineHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
               platform::ToQString(GetRecordField(table, record.data(), c)));
    right = left + cell;
    // The rule falls in the middle of the margin: a cell from 31 with width 220 ends at 251, its
    // rule is at 241 and the next text starts at 252.
    const int32_t delimiter = kv::RoundClampInt32(right - m / 2);
    if (s.delimiter == 0) p.drawLine(QPointF(delimiter, y), QPointF(delimiter, y + L.lineHeight));
    area.right = delimiter;
  }
  area.bottom = kv::RoundClampInt32(y + L.lineHeight);
}

}  // namespace

// Draws in printer pixels from the origin of the printable area; the preview gets its small page
// by scaling the painter first. The layout must match the table and settings passed.
void DrawPrintedPage(QPainter& p, BaseFileObj& table, const PreviewSettings& s, const PrintPageLayout& L, int32_t page,
                     bool printing, const std::string& caption) {
  p.setFont(PrintFont(s, -L.metrics.printerFontHeight));
  // Rules of about a fifth of a millimetre on paper; one screen pixel in the preview.
  QPen pen(Qt::black);
  if (printing) {
    pen.setWidthF(std::max(1.0, L.metrics.pixelsPerMm / 5));
  } else {
    // A cosmetic pen ignores the painter's scale, which would otherwise shrink the rule along with
    // the page.
    pen.setCosmetic(true);
    pen.setWidth(1);
  }
  p.setPen(pen);
  const PageRange range = PageRows(L.firstRow, L.lastRow, L.rowsPerPage, page);
  // Starts as a single point, so a page without rows gives the borders an empty box at the start
  // position.
  PrintedArea area{L.xStart, L.yStart, L.xStart, L.yStart};
  double y = L.yStart;
  // At least 1, as the percentage below divides by it.
  const int32_t rows = std::max(1, L.lastRow - L.firstRow + 1);
  // A row is begun only while its top is above the page bottom. The test of lineHeight matters
  // because y would never advance with a height of zero.
  for (int32_t r = range.firstRow; r <= range.lastRow && y < L.pageBottom && L.lineHeight > 0 && !IsErrorPending(); ++r) {
    if (printing && r % 5 == 0) {
      // Progress counts over the whole printed range, not the page: for rows 11 to 210, row 60 is
      // the 50th of 200 and reports 25%.
      const int percent = kv::RoundClampInt32((r - L.firstRow + 1) * 100.0 / rows);
      ReportStatusText(caption + " " + std::to_string(percent) + "%");
      ReportCommandProgress(percent);
    }
    DrawPrintedRow(p, table, s, L, r, L.xStart, y, area, caption);
    y += L.lineHeight;
    // y already points at the next row, so the rule goes half a gap back, into the space between
    // the two. The last row of the page or table gets none, as the border closes it.
    if (s.horizontalLines && r != range.lastRow && r != table.rowCount) {
      const double at = y - std::max(L.lineGap / 2, 1.0);
      p.drawLine(QPointF(area.left, at), QPointF(area.right, at));
    }
  }
  const QRectF box(QPointF(area.left, area.top), QPointF(area.right, area.bottom));
  if (s.border >= 1) p.drawRect(box);
  // Border 2 has both frames, the outer one borderGap pixels further out on each side.
  if (s.border == 2) p.drawRect(box.adjusted(-L.borderGap, -L.borderGap, L.borderGap, L.borderGap));
}

// Prints every page of the layout. The return value is false when the table isn't open, the
// printer can't be started or an error is pending at the end.
bool PrintTableGraphic(BaseFileObj& table, PreviewSettings& s, QPrinter& printer, const std::string& caption) {
  if (!table.open || !table.format) {
    ReportErrorNumber(6);
    return false;
  }
  SetUpPrinter(printer, s);
  const PrintPageLayout L = PreparePageLayout(table, s, printer);
  QPainter p;
  if (!p.begin(&printer)) {
    ReportErrorWithText(55, caption);
    return false;
  }
  for (int32_t page = 1; page <= L.pageCount && !IsErrorPending(); ++page) {
    // Beginning the painter has already opened the first page, so only later ones need a new page.
    if (page > 1) printer.newPage();
    DrawPrintedPage(p, table, s, L, page, true, caption);
  }
  p.end();  // the document is ended whatever happened
  return !IsErrorPending();
}

// ---- The preview dialog --------------------------------------------------------------

class PreviewBox : public QWidget {
 public:
  explicit PreviewBox(TPreviewDlg* dlg) : QWidget(dlg), dlg_(dlg) {
    setObjectName("PaintBox1");
    // DrawPreview fills the whole widget itself, so Qt need not paint a background first.
    setAutoFillBackground(false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    dlg_->DrawPreview(p);
  }

 private:
  TPreviewDlg* dlg_;
};

// Keeps references to the table and printer, so both must outlive the dialog, and the printer is
// changed as settings change. The controls hold no settings until FillControls and Relayout have
// run.
TPreviewDlg::TPreviewDlg(BaseFileObj& table, QPrinter& printer, QWidget* parent)
    : QDialog(parent), table_(table), printer_(printer) {
  setObjectName("PreviewDlg");
  setWindowTitle(PreviewCaption(237));
  auto* top = new QHBoxLayout(this);
  auto* left = new QGridLayout;
  PaintBox1 = new PreviewBox(this);
  Edit3 = new QSpinBox(this);
  Edit3->setRange(0, 8000);
  Edit3->setToolTip(PreviewCaption(406));
  Edit2 = new QSpinBox(this);
  Edit2->setRange(0, 8000);
  Edit2->setToolTip(PreviewCaption(405));
  left->addWidget(new QLabel(PreviewCaption(406), this), 0, 0);
  left->addWidget(Edit3, 0, 1);
  left->addWidget(PaintBox1, 1, 0, 1, 3);
  left->addWidget(new QLabel(PreviewCaption(405), this), 2, 0);
  left->addWidget(Edit2, 2, 1);
  left->setRowStretch(3, 1);
  left->setColumnStretch(2, 1);
  top->addLayout(left);

  auto* right = new QVBoxLayout;
  // Button ids count from 0 in the order of the items and are used directly as setting values, so
  // reordering a list changes what a setting means.
  auto addGroup = [&](int caption, std::initializer_list<QString> items, QButtonGroup*& group) {
    auto* box = new QGroupBox(PreviewCaption(caption), this);
    auto* v = new QVBoxLayout(box);
    group = new QButtonGroup(this);
    int id = 0;
    for (const QString& t : items) {
      auto* b = new QRadioButton(t, box);
      v->addWidget(b);
      group->addButton(b, id++);
    }
    right->addWidget(box);
  };
  right->addWidget(new QLabel(PreviewCaption(401), this));
  ComboBox1 = new QComboBox(this);
  ComboBox1->addItems({"A4 210x297 mm", Said("TRACTOR 380x297 mm", "ТРАКТОРНА 380x297 mm"),
                       Said("SMALL 160x210 mm", "МАЛКА 160x210 mm")});
  right->addWidget(ComboBox1);
  addGroup(402, {PreviewCaption(403), PreviewCaption(404)}, RadioGroup1);
  addGroup(219, {PreviewCaption(407), PreviewCaption(408), PreviewCaption(223)}, RadioGroup2);
  addGroup(409, {PreviewCaption(223), PreviewCaption(410), PreviewCaption(411)}, RadioGroup3);
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(new QLabel(PreviewCaption(151), this));
  Edit1 = new QSpinBox(this);
  Edit1->setRange(3, 72);
  fontRow->addWidget(Edit1);
  right->addLayout(fontRow);
  CheckBox3 = new QCheckBox(PreviewCaption(412), this);
  CheckBox4 = new QCheckBox(PreviewCaption(413), this);
  CheckBox1 = new QCheckBox(PreviewCaption(148), this);
  CheckBox2 = new QCheckBox(PreviewCaption(414), this);
  for (QCheckBox* c : {CheckBox3, CheckBox4, CheckBox1, CheckBox2}) right->addWidget(c);
  auto* rowsRow = new QHBoxLayout;
  rowsRow->addWidget(new QLabel(PreviewCaption(415), this));
  Edit4 = new QSpinBox(this);
  Edit4->setRange(1, 1000);
  rowsRow->addWidget(Edit4);
  right->addLayout(rowsRow);
  auto* pageRow = new QHBoxLayout;
  pageRow->addWidget(new QLabel(PreviewCaption(416), this));
  Edit5 = new QSpinBox(this);
  Edit5->setRange(1, 1);
  pageRow->addWidget(Edit5);
  Label4 = new QLabel(Said("(max 1)", "(най-много 1)"), this);
  pageRow->addWidget(Label4);
  right->addLayout(pageRow);
  Button1 = new QPushButton(PreviewCaption(230), this);
  PSBtn = new QPushButton(PreviewCaption(417), this);
  HelpBtn = new QPushButton(PreviewCaption(108), this);
  OKBtn = new QPushButton(PreviewCaption(197), this);
  CancelBtn = new QPushButton(PreviewCaption(199), this);
  OKBtn->setDefault(true);
  for (QPushButton* b : {Button1, PSBtn, HelpBtn}) right->addWidget(b);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  right->addStretch();
  right->addLayout(buttons);
  top->addLayout(right);

  // Connected only after all controls exist: setting a range can already change a spin box's
  // value, and Changed reads every control.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // The first flag of Changed has the rows per page fitted again, the second returns to page 1.
  // Paper, orientation and font need both, since they alter how much fits.
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int) { Changed(true, true); });
  for (QButtonGroup* g : {RadioGroup2, RadioGroup3})
    connect(g, &QButtonGroup::idClicked, this, [this](int) { Changed(false, false); });
  connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int) { Changed(true, true); });
  for (QCheckBox* c : {CheckBox3, CheckBox4})
    connect(c, &QCheckBox::toggled, this, [this](bool) { Changed(true, true); });
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool) { Changed(false, false); });
  // The block changes which rows are printed but not how many fit, so the row count is kept and
  // only the page goes back to 1.
  connect(CheckBox2, &QCheckBox::toggled, this, [this](bool) { Changed(false, true); });
  connect(Edit1, &QSpinBox::valueChanged, this, [this](int) { Changed(true, true); });
  // No refit here, or the number just typed would be overwritten.
  connect(Edit4, &QSpinBox::valueChanged, this, [this](int) { Changed(false, true); });
  for (QSpinBox* e : {Edit2, Edit3, Edit5})
    connect(e, &QSpinBox::valueChanged, this, [this](int) { Changed(false, false); });
  connect(Button1, &QPushButton::clicked, this, [this] {
    ResetPreviewDefaults(settings);
    FillControls(settings);
    Changed(false, true);
  });
  connect(HelpBtn, &QPushButton::clicked, this,
          [this] { ShowHelpTopic(LanguageFiles.dialogsHelp, platform::FromQString(windowTitle())); });
  connect(PSBtn, &QPushButton::clicked, this, [this] {
    // The print dialog works on the same printer object, so a printer chosen there stays chosen.
    // Only the orientation is carried back into the settings.
    QPrintDialog d(&printer_, this);
    if (d.exec() != QDialog::Accepted) return;
    const int32_t o = printer_.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    if (o != settings.orientation) {
      settings.orientation = o;
      // Zero asks Relayout for a new fit. Relayout is called directly because Changed would first
      // read the rows field, where FillControls shows 0 as 1.
      settings.rowsPerPage = 0;
      FillControls(settings);
      Relayout();
    }
  });
}

// Copies s into settings and shows it; s may be settings itself. While filling_ is set, the
// signals of the controls don't reach ReadControls, which would overwrite the settings from
// half-filled controls.
void TPreviewDlg::FillControls(const PreviewSettings& s) {
  filling_ = true;
  settings = s;
  ComboBox1->setCurrentIndex(PaperItemForKind(s.paperKind));
  RadioGroup1->button(s.orientation == 1 ? 1 : 0)->setChecked(true);
  // Clamped because an id without a button gives a null pointer.
  RadioGroup2->button(std::clamp(s.delimiter, 0, 2))->setChecked(true);
  RadioGroup3->button(std::clamp(s.border, 0, 2))->setChecked(true);
  Edit1->setValue(s.fontSize);
  CheckBox3->setChecked((s.fontStyle & 1) != 0);
  CheckBox4->setChecked((s.fontStyle & 2) != 0);
  CheckBox1->setChecked(s.horizontalLines != 0);
  CheckBox2->setChecked(s.blockOnly != 0);
  Edit4->setValue(std::max(1, s.rowsPerPage));
  Edit2->setValue(s.leftOffset);
  Edit3->setValue(s.topOffset);
  filling_ = false;
}

void TPreviewDlg::ReadControls() {
  // The paper follows the item, never an index that names no paper.
  settings.paperKind = PaperKindForItem(ComboBox1->currentIndex());
  settings.orientation = RadioGroup1->checkedId() == 1 ? 1 : 0;
  // checkedId is -1 while no button is checked, which becomes 0.
  settings.delimiter = std::max(0, RadioGroup2->checkedId());
  settings.border = std::max(0, RadioGroup3->checkedId());
  settings.fontSize = Edit1->value();
  settings.fontStyle = (CheckBox3->isChecked() ? 1 : 0) + (CheckBox4->isChecked() ? 2 : 0);
  settings.horizontalLines = CheckBox1->isChecked() ? 1 : 0;
  settings.blockOnly = CheckBox2->isChecked() ? 1 : 0;
  settings.rowsPerPage = Edit4->value();
  settings.leftOffset = Edit2->value();
  settings.topOffset = Edit3->value();
  previewPage = Edit5->value();
}

// The controls are read first, because ReadControls would put the old row count back over the zero
// that asks for a new fit.
void TPreviewDlg::Changed(bool recompute, bool toFirstPage) {
  if (filling_) return;
  ReadControls();
  if (recompute) settings.rowsPerPage = 0;
  if (toFirstPage && Edit5->value() != 1) {
    // Keeps the page field's own signal from starting a second Changed inside this one.
    filling_ = true;
    Edit5->setValue(1);
    filling_ = false;
    // ReadControls has already taken the old page number, so it is set here as well.
    previewPage = 1;
  }
  Relayout();
}

void TPreviewDlg::Relayout() {
  SetUpPrinter(printer_, settings);
  // Noted before PreparePageLayout, which replaces the zero with the fitted count.
  const bool computed = settings.rowsPerPage <= 0;
  layout = PreparePageLayout(table_, settings, printer_);
  filling_ = true;
  if (computed) {
    // The limit is raised first, or a fit above 1000 would be cut by the field and read back too
    // small.
    Edit4->setMaximum(std::max(settings.rowsPerPage, 1000));
    Edit4->setValue(settings.rowsPerPage);
  }
  // Lowering the maximum also lowers the value shown, and previewPage is clamped to match: page 7
  // of a layout now 4 pages long becomes 4 in both.
  Edit5->setMaximum(std::max(1, layout.pageCount));
  Edit5->setEnabled(layout.pageCount > 1);
  Label4->setText(Said("(max %1)", "(най-много %1)").arg(layout.pageCount));
  previewPage = std::clamp(previewPage, 1, std::max(1, layout.pageCount));
  filling_ = false;
  // Four pixels more than the paper, for the strip at the left and top where the feed holes go.
  PaintBox1->setFixedSize(layout.metrics.previewWidth + 4, layout.metrics.previewHeight + 4);
  PaintBox1->update();
}

void TPreviewDlg::DrawPreview(QPainter& p) {
  // A paint that arrives while the page is still being drawn returns at once.
  if (drawing_) return;
  drawing_ = true;
  const PageMetrics& m = layout.metrics;
  p.fillRect(PaintBox1->rect(), palette().window());
  const QRect paper(4, 4, m.previewWidth, m.previewHeight);
  p.fillRect(paper, Qt::white);
  if (settings.paperKind == 1) {
    // The tractor feed: holes along the feed edge.
    const bool portrait = settings.orientation != 1;
    const int length = portrait ? m.previewHeight : m.previewWidth;
    p.fillRect(portrait ? QRect(0, 4, 4, length) : QRect(4, 0, length, 4), Qt::white);
    // A hole every 7 pixels, stopping 10 short of the end: a length of 30 gets holes at 7 and 14,
    // as 21 would leave only 9.
    for (int at = 7; length - at > 10; at += 7)
      p.fillRect(portrait ? QRect(1, 4 + at, 2, 2) : QRect(4 + at, 1, 2, 2), Qt::black);
  }
  if (m.previewScale > 0 && table_.open) {
    p.save();
    // Cells are drawn without clipping and a wide table can pass the page edge, so the paper's
    // outline cuts it off.
    p.setClipRect(paper);
    p.translate(4, 4);
    // Applied after the shift by 4, so at a scale of 0.2 printer pixel 1000 lands on widget pixel
    // 204.
    p.scale(m.previewScale, m.previewScale);
    DrawPrintedPage(p, table_, settings, layout, previewPage, false, platform::FromQString(windowTitle()));
    p.restore();
  }
  drawing_ = false;
}

// Returns true only on OK, with the settings stored. On Cancel the stored settings stay as they
// were, though the printer keeps the setup last previewed.
bool RunPreviewDialog(BaseFileObj& table, QPrinter& printer, QWidget* parent) {
  PreviewSettings s = LoadPreviewSettings();
  TPreviewDlg d(table, printer, parent);
  d.FillControls(s);
  // Needs the settings filled in before it; the fill that follows shows them again with any row
  // count fitted here.
  d.Relayout();
  d.FillControls(d.settings);
  if (d.exec() != QDialog::Accepted) return false;
  StorePreviewSettings(d.settings);
  return true;
}

}  // namespace qdw
