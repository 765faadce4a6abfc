/*
 * Runs the modal option dialogs for chart objects, vector text, plain text and plates. Each Edit
 * function builds a form, lets Fill load the widgets, waits in exec, and after confirmation has
 * ReadBack collect the widgets' values. The text and plate forms edit their own `options` copy,
 * which is then assigned to the caller's record; the object form writes straight into the object's
 * attributes. The function templates at the top give the forms a common text file row, font choice
 * and colour choice, and rely on equal member names. Numbers that don't parse are marked while
 * typing and leave the earlier value in place.
 */
#include "kv/chart/ui/OptionDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "kv/chart/objects/ChartText.h"
#include "kv/chart/ui/OptionDialogs.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/FormControls.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/FileFilters.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "platform/Paths.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/QtText.h"

namespace kv {
namespace {

constexpr int kFontColorText = 231;

QString Q(std::string_view s) { return platform::ToQString(s); }
std::string S(const QString& s) { return platform::FromQString(s); }

QSpinBox* MakeUpDown(QWidget* parent, const char* name, int minimum, int maximum) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QString::fromLatin1(name));
  // The range also limits setValue, so a record value outside it is brought to the nearest end as
  // soon as Fill loads it.
  s->setRange(minimum, maximum);
  s->setMinimumWidth(ScaleSize(70));
  return s;
}

TPaintBox* MakeShape(QWidget* parent, const char* name) {
  auto* b = new TPaintBox(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFixedSize(ScaleSize(33), ScaleSize(21));
  // The hand cursor shows that the box can be clicked; the owning form has to install its event
  // filter to receive the press.
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// The open dialog in the work folder, preset with `name`; on OK `name` is the choice.
bool BrowseFile(std::string& name, std::string_view filter) {
  // The static text is only a fallback start: the folder is the work folder, and selectFile below
  // can move the dialog to the file already named.
  QFileDialog dialog(QApplication::activeWindow(), QString(), QString::fromStdString(platform::ResolvePath(WorkDir)),
                     QtFileFilter(filter));
  dialog.setObjectName(QStringLiteral("OpenDialog1"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // ExistingFile allows one file that is present on disk, so the first entry of selectedFiles is
  // the whole choice.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!name.empty()) dialog.selectFile(QString::fromStdString(platform::ResolvePath(name)));
  // Cancelling returns before `name` is assigned, so callers keep what they passed in.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  name = MakeWorkDirRelative(platform::NativeToSuiteName(dialog.selectedFiles().first().toStdString()));
  return true;
}

// Writes `v` only when the whole trimmed text is a number in the 32-bit range, and the plate
// form's ReadBack depends on that to keep old values. "+12" gives 12, while "12 px", "+", an empty
// field and 3000000000 return false.
bool ReadDecimalInt(const QLineEdit* e, int32_t& v) {
  const std::string t = TrimText(S(e->text()));
  const char* first = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
  const char* end = t.data() + t.size();
  int32_t r = 0;
  auto [p, ec] = std::from_chars(first, end, r);
  if (first == end || ec != std::errc() || p != end) return false;
  v = r;
  return true;
}

// The font a text record names, with its style and height in pixels.
QFont RecordFont(const std::string& name, int32_t size, uint8_t bold, uint8_t italic) {
  QFont f(Q(name));
  // Sizes may be negative and only the magnitude counts: -16 and 16 both give 16 pixels. A size of
  // 0 sets nothing and leaves Qt's default height.
  if (size != 0) f.setPixelSize(std::max(1, std::abs(size)));
  f.setBold(bold != 0);
  f.setItalic(italic != 0);
  return f;
}

int32_t FontPixels(const QFont& f) {
  // pixelSize is -1 for a font whose size was set in points, as the font dialog may return it.
  // QFontInfo then supplies the pixel height of the font actually matched.
  if (f.pixelSize() > 0) return f.pixelSize();
  return static_cast<int32_t>(std::nearbyint(QFontInfo(f).pixelSize()));
}

// The top byte is dropped before painting; the caller's colour value itself keeps it.
void ShowColor(TPaintBox* shape, int32_t color) { PaintColorBox(color & 0xFFFFFF, shape, 0, 0); }

// Runs the font dialog preset with `font`; on OK `font` is the choice.
bool ChooseFont(QFont& font) {
  bool ok = false;
  // getFont returns a font even when the user cancels, so `ok` decides whether it is taken over.
  const QFont chosen = QFontDialog::getFont(&ok, font, QApplication::activeWindow(), QString(),
                                            QFontDialog::DontUseNativeDialog);
  if (ok) font = chosen;
  return ok;
}

bool EditTextFile(const std::string& name) {
  // A blank name opens no editor, and the false result keeps the Edit button from filling the form
  // again.
  if (TrimText(name).empty()) return false;
  bool ok = false;
  EditTextFileModal(name, 2, ok);
  return ok;
}

// The text file row of the text forms: its caption, the name, Browse, which starts from
// the options' file, and Edit, which fills the form again once the file is edited.
template <class Form>
void MakeTextFileRow(Form* f, QWidget* parent, const char* caption) {
  // Works with a form that has Label2, Edit2, Button3, Button4, options.textFile and Fill.
  // `parent` owns the widgets and may be a group box inside the form, as on the plate form, while
  // `f` is the form itself.
  f->Label2 = MakeLabel(parent, "Label2", caption);
  f->Edit2 = MakeEdit(parent, "Edit2", 220);
  f->Button3 = MakeButton(parent, "Button3", "Browse");
  f->Button4 = MakeButton(parent, "Button4", "Edit");
  // Passing `f` as the context object ends the connection when the form is destroyed, so the
  // lambda can't run on a dead pointer.
  QObject::connect(f->Button3, &QPushButton::clicked, f, [f] {
    std::string name = FixedText(f->options.textFile);
    if (!BrowseFile(name, MakeFileTypeFilter(2, true))) return;
    // The record copy and the field are updated together, so the Edit button and the next Browse
    // both start from the new file.
    SetFixedText(f->options.textFile, name);
    f->Edit2->setText(Q(name));
  });
  QObject::connect(f->Button4, &QPushButton::clicked, f, [f] {
    if (EditTextFile(FixedText(f->options.textFile))) f->Fill();
  });
}

// The font of the plain-text and plate forms, shown by its name.
template <class Form>
void ChangeTextFont(Form* f) {
  // Only the form's font and label change here. ReadBack later takes the family from Label9 and
  // the style and height from `font`.
  if (!ChooseFont(f->font)) return;
  f->Label9->setText(f->font.family());
}

template <class Form>
void PickTextColor(Form* f) {
  // The picker is given the low 24 bits of the colour. Its answer is taken over only when it
  // returns true, so cancelling keeps the old value with its top byte.
  int32_t c = f->color;
  const std::string caption = S(FormText(kFontColorText, "new font color"));
  if (!PickColor(caption, f->color & 0xFFFFFF, c)) return;
  f->color = c;
  // The colour is stored in `options` as well because Fill reloads `color` from there; without
  // this line, a Fill after editing the text file would bring back the old colour.
  f->options.color = c;
  ShowColor(f->Shape1, f->color);
}

template <class Form>
void PlaceTextFileRow(const Form* f, QGridLayout* grid, int row) {
  // Fills one row of a four-column grid: caption, a field two columns wide, and both buttons
  // sharing the last. MakeTextFileRow must have created the widgets before.
  grid->addWidget(f->Label2, row, 0);
  grid->addWidget(f->Edit2, row, 1, 1, 2);
  auto* fileButtons = new QHBoxLayout;
  fileButtons->addWidget(f->Button3);
  fileButtons->addWidget(f->Button4);
  grid->addLayout(fileButtons, row, 3);
}

}  // namespace

// ---- Object attributes ----

TKvObjectDlg::TKvObjectDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KvObjectDlg"));
  setWindowTitle(QStringLiteral("Object attributes"));
  Label1 = MakeLabel(this, "Label1", "Object");
  nameLabel_ = MakeLabel(this, "", "Object Name: ");
  sizeLabel_ = MakeLabel(this, "", "Minimal Size: ");
  commandLabel_ = MakeLabel(this, "", "Click Command: ");
  LabeledEdit1 = MakeEdit(this, "LabeledEdit1", 240);
  // The limit counts QString characters, not the bytes of the std::string that ReadBack makes from
  // them.
  LabeledEdit1->setMaxLength(255);
  LabeledEdit2 = MakeEdit(this, "LabeledEdit2", 80);
  LabeledEdit3 = MakeEdit(this, "LabeledEdit3", 240);
  LabeledEdit3->setMaxLength(255);
  Label2 = MakeLabel(this, "Label2", "Minimal Color");
  Shape1 = MakeShape(this, "Shape1");
  // A press on the swatch reaches Shape1MouseDown through this form's eventFilter.
  Shape1->installEventFilter(this);
  Label3 = MakeLabel(this, "Label3", "Object Style:");
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  // The order matters: the index is stored as the object's style, so Static is 0 and Active is 1.
  // Fill renames the items in place by the same indexes.
  ComboBox1->addItems({QStringLiteral("Static"), QStringLiteral("Active")});
  HintLabel = MakeHintLabel(this);
  OKBtn = MakeButton(this, "OKBtn", "OK");
  CancelBtn = MakeButton(this, "CancelBtn", "Cancel");
  OKBtn->setDefault(true);
  auto* grid = new QGridLayout;
  grid->addWidget(Label1, 0, 0, 1, 2);
  grid->addWidget(nameLabel_, 1, 0);
  grid->addWidget(LabeledEdit1, 1, 1);
  grid->addWidget(sizeLabel_, 2, 0);
  grid->addWidget(LabeledEdit2, 2, 1, Qt::AlignLeft);
  grid->addWidget(Label2, 3, 0);
  grid->addWidget(Shape1, 3, 1, Qt::AlignLeft);
  grid->addWidget(Label3, 4, 0);
  grid->addWidget(ComboBox1, 4, 1, Qt::AlignLeft);
  grid->addWidget(commandLabel_, 5, 0);
  grid->addWidget(LabeledEdit3, 5, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(HintLabel);
  EndWithOkCancel(this, layout, OKBtn, CancelBtn);
  // This check only marks the field and shows the hint. OK stays available, and ReadBack falls
  // back to the old size if the text is still no number.
  connect(LabeledEdit2, &QLineEdit::textEdited, this, [this] {
    double v = 0;
    const bool good = TryTextToReal(TrimText(S(LabeledEdit2->text())), v);
    MarkNumberField(LabeledEdit2, !good);
    HintLabel->setText(good ? QString() : NotANumberText());
  });
}

void TKvObjectDlg::Fill(const KvChartObject& object) {
  setWindowTitle(FormText(152, "Object attributes"));
  OKBtn->setText(FormText(1, "OK"));
  CancelBtn->setText(FormText(13, "Cancel"));
  nameLabel_->setText(FormText(153, "Object Name: "));
  sizeLabel_->setText(FormText(154, "Minimal Size: "));
  Label2->setText(FormText(155, "Minimal Color"));
  Label3->setText(FormText(331, "Object Style:"));
  ComboBox1->setItemText(0, FormText(332, "Static"));
  ComboBox1->setItemText(1, FormText(333, "Active"));
  commandLabel_->setText(FormText(334, "Click Command: "));
  Label1->setText(Q(DescribeChartObject(object)));
  LabeledEdit1->setText(Q(GetObjAttrName(object.attr)));
  // Kept for ReadBack, which restores it when the size field can't be read.
  oldSize_ = object.attr.minimalSize;
  LabeledEdit2->setText(Q(RealToText(object.attr.minimalSize)));
  LabeledEdit3->setText(Q(object.attr.command));
  shapeColor = object.attr.minimalColor;
  ShowColor(Shape1, shapeColor);
  // A style above 1 is shown as Active, and confirming the dialog then stores 1.
  ComboBox1->setCurrentIndex(std::clamp<int>(object.attr.style, 0, 1));
}

// Called after the dialog is accepted, and writes directly into the attributes it is given.
void TKvObjectDlg::ReadBack(ObjAttrType& attr) const {
  SetObjAttrName(attr, S(LabeledEdit1->text()));
  // Worked values: 300 is stored as 255, -4 as 0 and 13.7 as 14, while "abc" keeps the size seen
  // by Fill.
  double size = 0;
  // The size is one byte: a number beyond it is held at its ends, not wrapped.
  if (TryTextToReal(TrimText(S(LabeledEdit2->text())), size))
    attr.minimalSize = static_cast<uint8_t>(std::clamp(std::nearbyint(size), 0.0, 255.0));
  else
    attr.minimalSize = oldSize_;
  attr.minimalColor = shapeColor;
  // Cut again after the conversion, since the converted string may be longer than the 255
  // characters the field allows.
  attr.command = CutText(S(LabeledEdit3->text()), 255);
  // A combo box with no selection reports -1, which is stored as 0 instead of wrapping to 255 in
  // the byte.
  attr.style = static_cast<uint8_t>(std::max(ComboBox1->currentIndex(), 0));
}

// Uses the name as typed so far for the picker's title. The chosen colour waits in shapeColor, and
// the object receives it only through ReadBack.
void TKvObjectDlg::Shape1MouseDown() {
  int32_t c = shapeColor;
  // The picker takes no transparency; the minimal colour's own is kept out of it.
  if (!PickColor(S(LabeledEdit1->text()), shapeColor & 0xFFFFFF, c)) return;
  shapeColor = c;
  ShowColor(Shape1, shapeColor);
}

bool TKvObjectDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Shape1 && e->type() == QEvent::MouseButtonPress) {
    Shape1MouseDown();
    // Returning true ends the handling of the press here; other events go on to QDialog.
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

std::unique_ptr<TKvObjectDlg> BuildObjectDialog(const KvChartObject& object) {
  auto d = std::make_unique<TKvObjectDlg>(QApplication::activeWindow());
  d->Fill(object);
  return d;
}

bool EditObjectAttributes(KvChartObject& object) {
  auto d = BuildObjectDialog(object);
  // This form is judged by the result of exec, unlike the text and plate forms, which use their
  // `confirmed` flag.
  if (d->exec() != QDialog::Accepted) return false;
  d->ReadBack(object.attr);
  return true;
}

// ---- Vector text ----

TVTOptionsForm::TVTOptionsForm(bool withFont, QWidget* parent) : QDialog(parent), withFont_(withFont) {
  // One class serves two forms: withFont adds a row for the font file and changes the object name
  // and the text caption.
  setObjectName(withFont ? QStringLiteral("VTxtOptForm") : QStringLiteral("VTOptionsForm"));
  setWindowTitle(QStringLiteral("Text options"));
  Label1 = MakeLabel(this, "Label1", "Symbol Height");
  UpDown1 = MakeUpDown(this, "UpDown1", 1, 100);
  // A spin box holds its own line edit as a child; Edit1 points to that one, so the spin box owns
  // it.
  Edit1 = UpDown1->findChild<QLineEdit*>();
  Edit1->setObjectName(QStringLiteral("Edit1"));
  MakeTextFileRow(this, this, withFont ? "Text" : "Text File");
  Label3 = MakeLabel(this, "Label3", "Italic Angle");
  // These ranges bound what ReadBack can store, and each fits the int16_t it is cast to.
  UpDown2 = MakeUpDown(this, "UpDown2", -85, 85);
  Label4 = MakeLabel(this, "Label4", "Symbol Distance%");
  UpDown3 = MakeUpDown(this, "UpDown3", -90, 200);
  Label5 = MakeLabel(this, "Label5", "Space%");
  UpDown4 = MakeUpDown(this, "UpDown4", 0, 300);
  Label6 = MakeLabel(this, "Label6", "Row Distance%");
  UpDown5 = MakeUpDown(this, "UpDown5", -90, 500);
  Label7 = MakeLabel(this, "Label7", "Symbol Width%");
  UpDown6 = MakeUpDown(this, "UpDown6", 1, 500);
  CheckBox1 = new QCheckBox(QStringLiteral("Smooth Lines"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox2 = new QCheckBox(QStringLiteral("Fixed width"), this);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  Button1 = MakeButton(this, "Button1", "Yes");
  Button2 = MakeButton(this, "Button2", "Cancel");
  Button1->setDefault(true);

  auto* grid = new QGridLayout;
  // The row counter lets the font row push the rest down. With it the text file is row 1, the
  // numbers rows 2 to 7 and the check boxes 8 and 9; without it each sits one row higher.
  int row = 0;
  if (withFont) {
    Label8 = MakeLabel(this, "Label8", "Font:");
    Edit8 = MakeEdit(this, "Edit8", 220);
    Button5 = MakeButton(this, "Button5", "Browse");
    grid->addWidget(Label8, row, 0);
    grid->addWidget(Edit8, row, 1, 1, 2);
    grid->addWidget(Button5, row, 3);
    ++row;
    connect(Button5, &QPushButton::clicked, this, &TVTOptionsForm::BrowseFont);
  }
  PlaceTextFileRow(this, grid, row);
  ++row;
  // The order of the pairs is the order on screen, from top to bottom.
  const std::pair<QLabel*, QSpinBox*> numbers[] = {{Label1, UpDown1}, {Label3, UpDown2}, {Label4, UpDown3},
                                                   {Label5, UpDown4}, {Label6, UpDown5}, {Label7, UpDown6}};
  for (const auto& [label, box] : numbers) {
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1, Qt::AlignLeft);
    ++row;
  }
  grid->addWidget(CheckBox1, row, 0, 1, 2);
  grid->addWidget(CheckBox2, row + 1, 0, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  // The address of `confirmed` is handed over so that the Edit functions can read it after exec.
  EndWithOkCancel(this, layout, Button1, Button2, &confirmed);
}

void TVTOptionsForm::Fill() {
  setWindowTitle(FormText(192, "Text options"));
  Label1->setText(FormText(158, "Symbol Height"));
  Label2->setText(FormText(157, withFont_ ? "Text" : "Text File"));
  Button3->setText(FormText(74, "Browse"));
  Button4->setText(FormText(115, "Edit"));
  Label3->setText(FormText(188, "Italic Angle"));
  Label4->setText(FormText(189, "Symbol Distance%"));
  Label5->setText(FormText(190, "Space%"));
  Label6->setText(FormText(191, "Row Distance%"));
  Label7->setText(FormText(159, "Symbol Width%"));
  CheckBox1->setText(FormText(200, "Smooth Lines"));
  CheckBox2->setText(FormText(201, "Fixed width"));
  Button1->setText(FormText(1, "Yes"));
  Button2->setText(FormText(13, "Cancel"));
  Edit2->setText(Q(FixedText(options.textFile)));
  // A value outside the spin box range is limited here, and confirming stores the limited one: a
  // height of 150 comes back as 100, and 0 as 1.
  UpDown1->setValue(options.pixelHeight);
  UpDown2->setValue(options.italicAngle);
  UpDown3->setValue(options.glyphSpacing);
  UpDown4->setValue(options.spaceWidth);
  UpDown5->setValue(options.lineDistance);
  // The width is a double. It is clamped before the cast because converting a double too large for
  // int is undefined; the spin box then narrows it to 1 to 500. A width of 87.6 shows as 88 and is
  // stored as 88 on confirmation.
  UpDown6->setValue(static_cast<int>(std::nearbyint(std::clamp(options.width, -1e6, 1e6))));
  CheckBox1->setChecked(options.smooth != 0);
  CheckBox2->setChecked(options.fixedWidth != 0);
  // Edit8 serves as the test for the font row, since the row's widgets are created only when
  // withFont is set.
  if (Edit8) {
    // Left in English by the form once; in the configuration's language like the rest.
    Label8->setText(FormText(10, "Font:"));
    Button5->setText(FormText(74, "Browse"));
    Edit8->setText(Q(fontFile));
  }
}

void TVTOptionsForm::ReadBack() {
  // Takes the name from the field, so a name typed by hand counts as much as one set by Browse.
  SetFixedText(options.textFile, S(Edit2->text()));
  options.pixelHeight = static_cast<int16_t>(UpDown1->value());
  options.italicAngle = static_cast<int16_t>(UpDown2->value());
  options.glyphSpacing = static_cast<int16_t>(UpDown3->value());
  options.spaceWidth = static_cast<int16_t>(UpDown4->value());
  options.lineDistance = static_cast<int16_t>(UpDown5->value());
  options.width = static_cast<int16_t>(UpDown6->value());
  options.smooth = CheckBox1->isChecked() ? 1 : 0;
  options.fixedWidth = CheckBox2->isChecked() ? 1 : 0;
  // Without the font row the form's fontFile stays as it was.
  if (Edit8) fontFile = CutText(S(Edit8->text()), 255);
}

void TVTOptionsForm::BrowseFont() {
  std::string name = FixedText(options.textFile);
  if (!BrowseFile(name, MakeFileTypeFilter(14, true))) return;
  fontFile = CutText(name, 255);
  if (Edit8) {
    // Left in English by the form once; in the configuration's language like the rest.
    Label8->setText(FormText(10, "Font:"));
    Button5->setText(FormText(74, "Browse"));
    Edit8->setText(Q(fontFile));
  }
}


std::unique_ptr<TVTOptionsForm> BuildRunTextOptionsDialog(const RunTextOptions& options, const std::string* fontFile) {
  // The pointer decides the layout as well: null builds the form without a font row, otherwise the
  // string is copied in. `options` and `fontFile` must both be set before Fill reads them.
  auto d = std::make_unique<TVTOptionsForm>(fontFile != nullptr, QApplication::activeWindow());
  d->options = options;
  if (fontFile) d->fontFile = *fontFile;
  d->Fill();
  return d;
}

bool EditRunTextOptions(RunTextOptions& options) {
  auto d = BuildRunTextOptionsDialog(options, nullptr);
  d->exec();
  // Until this flag is set nothing reaches the caller, so any other way of closing the form leaves
  // the record as it was.
  if (!d->confirmed) return false;
  d->ReadBack();
  options = d->options;
  return true;
}

bool EditRunTextObjectOptions(RunTextOptions& options, std::string& fontFile) {
  auto d = BuildRunTextOptionsDialog(options, &fontFile);
  d->exec();
  if (!d->confirmed) return false;
  d->ReadBack();
  // Options and font file are handed back together, after the same confirmation.
  options = d->options;
  fontFile = d->fontFile;
  return true;
}

// ---- Plain text ----

TPlainTxtForm::TPlainTxtForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PlainTxtForm"));
  setWindowTitle(QStringLiteral("Text options"));
  Label8 = MakeLabel(this, "Label8", "Font:");
  // The label is more than display: ReadBack takes the font name from its text.
  Label9 = MakeLabel(this, "Label9");
  Label9->setMinimumWidth(ScaleSize(150));
  Button5 = MakeButton(this, "Button5", "Chane Font");
  MakeTextFileRow(this, this, "Text");
  Shape1 = MakeShape(this, "Shape1");
  Shape1->installEventFilter(this);
  Button1 = MakeButton(this, "Button1", "Yes");
  Button2 = MakeButton(this, "Button2", "Cancel");
  Button1->setDefault(true);
  auto* grid = new QGridLayout;
  grid->addWidget(Label8, 0, 0);
  grid->addWidget(Label9, 0, 1);
  grid->addWidget(Shape1, 0, 2);
  grid->addWidget(Button5, 0, 3);
  PlaceTextFileRow(this, grid, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  EndWithOkCancel(this, layout, Button1, Button2, &confirmed);
  connect(Button5, &QPushButton::clicked, this, &TPlainTxtForm::ChangeFont);
}

void TPlainTxtForm::Fill() {
  setWindowTitle(FormText(192, "Text options"));
  Label8->setText(FormText(10, "Font:"));
  Button5->setText(FormText(339, "Chane Font"));
  Label2->setText(FormText(157, "Text"));
  Button3->setText(FormText(74, "Browse"));
  Button4->setText(FormText(115, "Edit"));
  Button1->setText(FormText(1, "Yes"));
  Button2->setText(FormText(13, "Cancel"));
  Label9->setText(Q(FixedText(options.fontName)));
  Edit2->setText(Q(FixedText(options.textFile)));
  // `color` and `font` are the form's working values. Both are rebuilt from `options` at each
  // Fill, including the one that follows an edit of the text file.
  color = options.color;
  ShowColor(Shape1, color);
  font = RecordFont(FixedText(options.fontName), options.size, options.bold, options.italic);
}

void TPlainTxtForm::ReadBack() {
  SetFixedText(options.fontName, S(Label9->text()));
  SetFixedText(options.textFile, S(Edit2->text()));
  options.color = color;
  options.bold = font.bold() ? 1 : 0;
  options.italic = font.italic() ? 1 : 0;
  // Stored as a positive pixel height whatever the sign was: a record size of -16 comes back as
  // 16. A size of 0 comes back as the pixel height of the default font.
  options.size = std::abs(FontPixels(font));
}

void TPlainTxtForm::ChangeFont() { ChangeTextFont(this); }

void TPlainTxtForm::Shape1MouseDown() { PickTextColor(this); }

bool TPlainTxtForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Shape1 && e->type() == QEvent::MouseButtonPress) {
    Shape1MouseDown();
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

std::unique_ptr<TPlainTxtForm> BuildPlainTextOptionsDialog(const PlainTextOptions& options) {
  auto d = std::make_unique<TPlainTxtForm>(QApplication::activeWindow());
  // The copy has to be in place first, as Fill reads the names, colour and font from it.
  d->options = options;
  d->Fill();
  return d;
}

bool EditPlainTextOptions(PlainTextOptions& options) {
  auto d = BuildPlainTextOptionsDialog(options);
  d->exec();
  // The caller's record is assigned only past this point, after ReadBack has brought the form's
  // copy up to date.
  if (!d->confirmed) return false;
  d->ReadBack();
  options = d->options;
  return true;
}

// ---- Plates ----

TKvPlateForm::TKvPlateForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KvPlateForm"));
  setWindowTitle(QStringLiteral("Plate options"));
  GroupBox2 = new QGroupBox(QStringLiteral("Picture"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  Label1 = MakeLabel(GroupBox2, "Label1", "Pict File Name");
  Edit1 = MakeEdit(GroupBox2, "Edit1", 220);
  Button6 = MakeButton(GroupBox2, "Button6", "Browse");
  // Passing the group box to the layout's constructor installs the layout on it.
  auto* picture = new QGridLayout(GroupBox2);
  picture->addWidget(Label1, 0, 0);
  picture->addWidget(Edit1, 0, 1);
  picture->addWidget(Button6, 0, 2);

  GroupBox1 = new QGroupBox(QStringLiteral("Text"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  Label8 = MakeLabel(GroupBox1, "Label8", "Font:");
  Label9 = MakeLabel(GroupBox1, "Label9");
  Label9->setMinimumWidth(ScaleSize(150));
  Shape1 = MakeShape(GroupBox1, "Shape1");
  Shape1->installEventFilter(this);
  Button5 = MakeButton(GroupBox1, "Button5", "Chane Font");
  // The widgets belong to the group box, while the form itself receives the clicks and supplies
  // `options`.
  MakeTextFileRow(this, GroupBox1, "Text File Name");
  RadioGroup1 = new QGroupBox(QStringLiteral("Text Quality"), GroupBox1);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  auto* radios = new QVBoxLayout(RadioGroup1);
  const char* qualities[] = {"Draft", "Normal", "Smooth"};
  for (int i = 0; i < 3; ++i) {
    RadioItems[i] = new QRadioButton(QString::fromLatin1(qualities[i]), RadioGroup1);
    radios->addWidget(RadioItems[i]);
  }
  // Gives the group a starting choice. Fill changes it only for the qualities 1, 2 and 4, so for
  // another value in a new form Draft stays selected and ReadBack stores 1.
  RadioItems[0]->setChecked(true);
  LabeledEdit1 = MakeEdit(GroupBox1, "LabeledEdit1", 80);
  LabeledEdit2 = MakeEdit(GroupBox1, "LabeledEdit2", 80);
  LabeledEdit3 = MakeEdit(GroupBox1, "LabeledEdit3", 80);
  LabeledEdit4 = MakeEdit(GroupBox1, "LabeledEdit4", 80);
  const char* captions[] = {"Pixel Width : ", "Pixel Height: ", "X0 : ", "Y0 : "};
  for (int i = 0; i < 4; ++i) labels_[i] = MakeLabel(GroupBox1, "", captions[i]);
  auto* text = new QGridLayout(GroupBox1);
  text->addWidget(Label8, 0, 0);
  text->addWidget(Label9, 0, 1);
  text->addWidget(Shape1, 0, 2);
  text->addWidget(Button5, 0, 3);
  PlaceTextFileRow(this, text, 1);
  auto* numbers = new QGridLayout;
  // This order must match `captions` above, since label and field are paired by index.
  QLineEdit* edits[] = {LabeledEdit1, LabeledEdit2, LabeledEdit3, LabeledEdit4};
  for (int i = 0; i < 4; ++i) {
    numbers->addWidget(labels_[i], i, 0);
    numbers->addWidget(edits[i], i, 1, Qt::AlignLeft);
    // Each keystroke checks all four fields. Text set by the program emits no textEdited, so Fill
    // and TakePicture call CheckFields themselves.
    connect(edits[i], &QLineEdit::textEdited, this, &TKvPlateForm::CheckFields);
  }
  text->addWidget(RadioGroup1, 2, 0, 1, 2, Qt::AlignTop);
  text->addLayout(numbers, 2, 2, 1, 2);

  HintLabel = MakeHintLabel(this);
  Button1 = MakeButton(this, "Button1", "Yes");
  Button2 = MakeButton(this, "Button2", "Cancel");
  Button1->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox2);
  layout->addWidget(GroupBox1);
  layout->addWidget(HintLabel);
  EndWithOkCancel(this, layout, Button1, Button2, &confirmed);
  connect(Button5, &QPushButton::clicked, this, &TKvPlateForm::ChangeFont);
  connect(Button6, &QPushButton::clicked, this, &TKvPlateForm::Button6Click);
}

void TKvPlateForm::Fill() {
  setWindowTitle(FormText(346, "Plate options"));
  GroupBox2->setTitle(FormText(338, "Picture"));
  Label1->setText(FormText(337, "Pict File Name"));
  Button6->setText(FormText(74, "Browse"));
  GroupBox1->setTitle(FormText(157, "Text"));
  Label8->setText(FormText(10, "Font:"));
  Button5->setText(FormText(339, "Chane Font"));
  Label2->setText(FormText(157, "Text File Name"));
  Button3->setText(FormText(74, "Browse"));
  Button4->setText(FormText(115, "Edit"));
  RadioGroup1->setTitle(FormText(340, "Text Quality"));
  const char* qualities[] = {"Draft", "Normal", "Smooth"};
  // The three captions have consecutive text numbers, 341 to 343, in the order of the radio
  // buttons.
  for (int i = 0; i < 3; ++i) RadioItems[i]->setText(FormText(341 + i, qualities[i]));
  labels_[0]->setText(FormText(344, "Pixel Width : "));
  labels_[1]->setText(FormText(345, "Pixel Height: "));
  Button1->setText(FormText(1, "Yes"));
  Button2->setText(FormText(13, "Cancel"));

  Label9->setText(Q(FixedText(options.fontName)));
  Edit1->setText(Q(FixedText(options.pictureFile)));
  Edit2->setText(Q(FixedText(options.textFile)));
  color = options.color;
  ShowColor(Shape1, color);
  font = RecordFont(FixedText(options.fontName), options.fontSize, options.bold, options.italic);
  LabeledEdit1->setText(QString::number(options.pixelWidth));
  LabeledEdit2->setText(QString::number(options.pixelHeight));
  LabeledEdit3->setText(QString::number(options.x0));
  LabeledEdit4->setText(QString::number(options.y0));
  // The stored values are 1, 2 and 4, not the button indexes; ReadBack holds the reverse table,
  // and the two must be changed together.
  if (options.quality == 1) RadioItems[0]->setChecked(true);
  else if (options.quality == 2) RadioItems[1]->setChecked(true);
  else if (options.quality == 4) RadioItems[2]->setChecked(true);
  // Clears marks left from earlier input, since the fields now hold numbers written from the
  // record.
  CheckFields();
}

// Goes through all four fields without stopping at the first bad one, so each mark is current and
// the hint disappears only when every field holds a number.
void TKvPlateForm::CheckFields() {
  bool all = true;
  for (QLineEdit* e : {LabeledEdit1, LabeledEdit2, LabeledEdit3, LabeledEdit4}) {
    int32_t v = 0;
    const bool good = ReadDecimalInt(e, v);
    MarkNumberField(e, !good);
    all = all && good;
  }
  HintLabel->setText(all ? QString() : NotANumberText());
}

void TKvPlateForm::ReadBack() {
  SetFixedText(options.pictureFile, S(Edit1->text()));
  SetFixedText(options.textFile, S(Edit2->text()));
  SetFixedText(options.fontName, S(Label9->text()));
  options.color = color;
  options.bold = font.bold() ? 1 : 0;
  options.italic = font.italic() ? 1 : 0;
  options.fontSize = std::abs(FontPixels(font));
  // The result is ignored on purpose of the helper's rule: a field that can't be read leaves the
  // copy's value. With pixelWidth at 320, the text "32o" keeps 320.
  ReadDecimalInt(LabeledEdit1, options.pixelWidth);
  ReadDecimalInt(LabeledEdit2, options.pixelHeight);
  ReadDecimalInt(LabeledEdit3, options.x0);
  ReadDecimalInt(LabeledEdit4, options.y0);
  // Maps the button index to the stored value: 0 to 1, 1 to 2 and 2 to 4. With no button checked
  // the quality stays unchanged.
  const int32_t qualities[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i)
    if (RadioItems[i]->isChecked()) options.quality = qualities[i];
}

void TKvPlateForm::ChangeFont() { ChangeTextFont(this); }

void TKvPlateForm::Shape1MouseDown() { PickTextColor(this); }

void TKvPlateForm::TakePicture(const std::string& name) {
  // The typed sizes are taken in first, because both fields are rewritten from `options` below.
  // Without this, a picture whose size can't be read would replace the typed numbers with older
  // ones.
  ReadDecimalInt(LabeledEdit1, options.pixelWidth);
  ReadDecimalInt(LabeledEdit2, options.pixelHeight);
  SetFixedText(options.pictureFile, name);
  Edit1->setText(Q(name));
  // Only these two file types have their size looked up; for others the name is taken and the size
  // stays as typed.
  const int type = FileTypeOfName(name);
  if (type == 7 || type == 21) {
    // Only the size is needed; a damaged picture leaves the size as typed.
    const QSize size = QImageReader(QString::fromStdString(platform::ResolvePath(name))).size();
    // QImageReader reports an invalid size of -1 by -1 when it can't tell, and this test filters
    // that out. A 640 by 480 picture puts 640 and 480 into the fields.
    if (size.width() > 0 && size.height() > 0) {
      options.pixelWidth = size.width();
      options.pixelHeight = size.height();
    }
  }
  LabeledEdit1->setText(QString::number(options.pixelWidth));
  LabeledEdit2->setText(QString::number(options.pixelHeight));
  // The rewritten width and height lose their marks here, while a bad X0 or Y0 keeps its mark and
  // the hint.
  CheckFields();
}

void TKvPlateForm::Button6Click() {
  // Browsing starts from the picture in the form's copy. Cancelling returns before TakePicture, so
  // the name and size stay.
  std::string name = FixedText(options.pictureFile);
  if (!BrowseFile(name, "Pictures|*.BMP;*.JPG;")) return;
  TakePicture(name);
}

bool TKvPlateForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Shape1 && e->type() == QEvent::MouseButtonPress) {
    Shape1MouseDown();
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

std::unique_ptr<TKvPlateForm> BuildPlateOptionsDialog(const PlateOptions& options) {
  auto d = std::make_unique<TKvPlateForm>(QApplication::activeWindow());
  // Assigned before Fill, which loads the widgets and working values from this copy.
  d->options = options;
  d->Fill();
  return d;
}

bool EditPlateOptions(PlateOptions& options) {
  auto d = BuildPlateOptionsDialog(options);
  d->exec();
  if (!d->confirmed) return false;
  // Must run before the assignment below: typed names, numbers, the font and the quality reach
  // d->options only here.
  d->ReadBack();
  options = d->options;
  return true;
}

}  // namespace kv
