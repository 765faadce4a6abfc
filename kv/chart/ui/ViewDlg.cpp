/*
 * Three modal dialogs edit chart view values as numbers. For each, a Build function creates the
 * dialog and fills it from the caller's value, and an Execute function runs it and writes that
 * value back only when the dialog is accepted. The scale and reference point dialogs keep their
 * number in scroll bars for units, thousands and millions. Text fields and bars update each other
 * there, with flags that stop the updates from looping, and the result is read from the bars, not
 * from the text. The scope dialog has no bars and parses its fields again for the result.
 * Accepting the scale dialog also changes the global UnitBase.
 */
#include "kv/chart/ui/ViewDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "kv/chart/ui/ViewDialogs.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/ui/FormControls.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/ui/ConfigurationText.h"
#include "platform/qt/QtText.h"

namespace kv {
namespace {

QString ViewText(std::string_view s) { return platform::ToQString(s); }

// The clamp on the page step covers both extremes: a maximum of 2 gives 2 / 10 = 0, raised to 1,
// while 999 gives 99, cut to 10.
QScrollBar* MakeBar(QWidget* parent, const char* name, int maximum) {
  auto* s = new QScrollBar(Qt::Horizontal, parent);
  s->setObjectName(QString::fromLatin1(name));
  s->setRange(0, maximum);
  // Qt's page of 10 would throw the short millions bar to its end on a trough click.
  s->setPageStep(std::clamp(maximum / 10, 1, 10));
  s->setMinimumWidth(ScaleSize(220));
  return s;
}

// A whole number of the trimmed text, within int64.
bool ReadInteger(const QLineEdit* e, int64_t& v) {
  // std::from_chars does not accept a leading plus sign, so it is skipped by hand. A lone "+" then
  // leaves first equal to end and is refused.
  const std::string t = TrimText(platform::FromQString(e->text()));
  const char* first = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
  const char* end = t.data() + t.size();
  // The text counts as a number only if parsing stops exactly at its end, so "12a" is refused, as
  // is a value too large for int64.
  auto [p, ec] = std::from_chars(first, end, v);
  return first != end && ec == std::errc() && p == end;
}

// `v` is left alone when the text is no number.
bool ReadReal(const QLineEdit* e, double& v) {
  double r = 0;
  if (!TryTextToReal(TrimText(platform::FromQString(e->text())), r)) return false;
  v = r;
  return true;
}

// Joins the three parts into one total, always zero or positive because every bar starts at 0. A
// sign has to be kept elsewhere, as TReperDlg does with its buttons.
int32_t Join(const QScrollBar* units, const QScrollBar* thousands, const QScrollBar* millions) {
  int32_t v = 0;
  JoinLengthParts(units->value(), thousands->value(), millions->value(), v);
  return v;
}

// Takes int64 so that an oversized value is clamped before it is narrowed to int32. A scale of 0
// comes back as 1.
int32_t ClampScale(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, kScaleMin, kScaleMax)); }

std::string Length(int32_t v) {
  std::string t;
  FormatChartLength(v, t);
  return t;
}

// Values past the int32 range stop at its nearest end instead of wrapping to the other sign.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// ---- Scale ----

TScaleDlg::TScaleDlg(QWidget* parent) : QDialog(parent) {
  // The captions set here are provisional. SetLabels replaces them with the interface texts and
  // must run before the dialog is shown.
  setObjectName(QStringLiteral("ScaleDlg"));
  setWindowTitle(QStringLiteral("Scale"));
  Label1 = MakeLabel(this, "Label1");
  Label2 = MakeLabel(this, "Label2");
  Label3 = MakeLabel(this, "Label3");
  Edit1 = MakeEdit(this, "Edit1", 110);
  ScrollBar1 = MakeBar(this, "ScrollBar1", 999);
  ScrollBar2 = MakeBar(this, "ScrollBar2", 999);
  ScrollBar3 = MakeBar(this, "ScrollBar3", 2);
  Label4 = MakeLabel(this, "Label4");
  Label5 = MakeLabel(this, "Label5");
  Label6 = MakeLabel(this, "Label6");
  Label7 = MakeLabel(this, "Label7");
  Label8 = MakeLabel(this, "Label8");
  Label9 = MakeLabel(this, "Label9");
  for (QLabel* l : {Label7, Label8, Label9}) {
    l->setMinimumWidth(ScaleSize(32));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  HintLabel = MakeHintLabel(this);
  OKBtn = MakeButton(this, "OKBtn", QStringLiteral("OK"));
  CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Cancel"));
  OKBtn->setDefault(true);

  auto* grid = new QGridLayout;
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Label2, 0, 1, 1, 3);
  grid->addWidget(Label3, 1, 0);
  grid->addWidget(Edit1, 1, 1, 1, 3, Qt::AlignLeft);
  // The three arrays run in parallel, units first, then thousands and millions, the same order
  // that Join expects. One slot serves all the bars, since it reads the three of them again
  // whichever one moved.
  QScrollBar* bars[] = {ScrollBar1, ScrollBar2, ScrollBar3};
  QLabel* values[] = {Label7, Label8, Label9};
  QLabel* units[] = {Label4, Label5, Label6};
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(bars[i], 2 + i, 0, 1, 2);
    grid->addWidget(values[i], 2 + i, 2);
    grid->addWidget(units[i], 2 + i, 3);
    connect(bars[i], &QScrollBar::valueChanged, this, &TScaleDlg::ScrollBar1Change);
  }
  grid->addWidget(CheckBox1, 5, 0, 1, 4);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(HintLabel);
  EndWithOkCancel(this, layout, OKBtn, CancelBtn);
  // textEdited fires for the user's typing but not for setText, so ScrollBar1Change can write the
  // field without starting Edit1Change.
  connect(Edit1, &QLineEdit::textEdited, this, &TScaleDlg::Edit1Change);
}

// SetLengthUnitLabels comes first because the captions below are built from LengthLabels. The old
// scale is shown as given, but the bars get it clamped: an old scale of 0 shows as 0 in the text
// while the bars stand at 1, which is also what Result returns.
void TScaleDlg::SetLabels(int32_t oldScale) {
  SetLengthUnitLabels();
  const QString unit = ViewText(LengthLabels[0]);
  setWindowTitle(FormText(126, "Scale"));
  Label1->setText(FormText(27, "Old") + " (" + FormText(127, "Pixel") + ")");
  Label2->setText(QString::number(oldScale) + " " + unit);
  Label3->setText(FormText(28, "New"));
  Edit1->setText(QString::number(oldScale));
  OKBtn->setText(FormText(1, "OK"));
  CancelBtn->setText(FormText(13, "Cancel"));
  Label4->setText(unit);
  Label5->setText(ViewText(LengthLabels[2]) + " (" + unit + " x 1000)");
  Label6->setText(ViewText(LengthLabels[3]) + " (" + unit + " x 1000000)");
  const std::string micron = InterfaceText(256);
  CheckBox1->setText(micron.empty() ? ViewText("\xF0\xE5\xE6\xE8\xEC \xEC\xE8\xEA\xF0\xEE\xED\xE8 (1/1000)") : ViewText(micron));
  CheckBox1->setChecked(UnitBase == 1000);
  ShowParts(ClampScale(oldScale), true);
}

// Puts a scale that is already clamped into the bars and the value labels. `allBars` is true when
// the value comes from outside the bars, and false when the user is moving one of them.
void TScaleDlg::ShowParts(int32_t v, bool allBars) {
  int32_t units = 0, thousands = 0, millions = 0;
  SplitLengthParts(v, units, thousands, millions);
  // setValue emits valueChanged, and without this flag each bar set here would call
  // ScrollBar1Change while the others still hold old parts.
  busy_ = true;
  // During a scroll the units bar stays where the user has it, even if the clamp changed the
  // total. With the bars at 500, 0 and 2 the sum 2,000,500 is cut to 2,000,000, so the label shows
  // 0 while the bar stays at 500. Moving the millions bar back to 1 then gives 1,000,500.
  if (allBars) ScrollBar1->setValue(units);
  ScrollBar2->setValue(thousands);
  ScrollBar3->setValue(millions);
  busy_ = false;
  Label7->setText(QString::number(units));
  Label8->setText(QString::number(thousands));
  Label9->setText(QString::number(millions));
}

// Serves all three bars. The field is rewritten with the clamped total, so any earlier error mark
// and hint no longer apply and are cleared.
void TScaleDlg::ScrollBar1Change() {
  if (busy_) return;
  const int32_t v = ClampScale(Join(ScrollBar1, ScrollBar2, ScrollBar3));
  Edit1->setText(QString::number(v));
  MarkNumberField(Edit1, false);
  HintLabel->clear();
  ShowParts(v, false);
}

// Text that is no number marks the field and leaves the bars alone, so OK would still return the
// last good value. A number out of range moves the bars to the limit but the typed text stays:
// 3000000 remains in the field while the bars show 2,000,000.
void TScaleDlg::Edit1Change() {
  double r = 0;
  const bool number = ReadReal(Edit1, r);
  MarkNumberField(Edit1, !number);
  HintLabel->setText(number ? QString() : NotANumberText());
  if (!number) return;
  // The clamp to 1e12 either way comes before the cast, because converting a double beyond the
  // int64 range is undefined. ClampScale then applies the real limits.
  ShowParts(ClampScale(static_cast<int64_t>(std::nearbyint(std::clamp(r, -1e12, 1e12)))), true);
}

// The clamp is needed here again because the bars alone can stand at 0 or above the upper limit,
// as ShowParts does not correct the units bar during a scroll.
int32_t TScaleDlg::Result() const { return ClampScale(Join(ScrollBar1, ScrollBar2, ScrollBar3)); }

// The caller owns the dialog through the pointer, although the active window, if there is one, is
// its Qt parent. The dialog is filled but not yet shown.
std::unique_ptr<TScaleDlg> BuildScaleDialog(int32_t scale) {
  auto d = std::make_unique<TScaleDlg>(QApplication::activeWindow());
  d->SetLabels(scale);
  return d;
}

bool ExecuteScaleDlg(int32_t& scale) {
  auto d = BuildScaleDialog(scale);
  if (d->exec() != QDialog::Accepted) return false;
  scale = d->Result();
  // The unit base is global and changes only on OK. The labels are rebuilt right after it, so that
  // they match the new base.
  UnitBase = d->CheckBox1->isChecked() ? 1000 : 1;
  SetLengthUnitLabels();
  return true;
}

// ---- Reference point ----

TReperDlg::TReperDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ReperDlg"));
  setWindowTitle(QStringLiteral("Reper"));
  Label9 = MakeLabel(this, "Label9");
  Label10 = MakeLabel(this, "Label10");
  ScrollBar1 = MakeBar(this, "ScrollBar1", 999);
  ScrollBar2 = MakeBar(this, "ScrollBar2", 999);
  ScrollBar3 = MakeBar(this, "ScrollBar3", 500);
  ScrollBar4 = MakeBar(this, "ScrollBar4", 999);
  ScrollBar5 = MakeBar(this, "ScrollBar5", 999);
  ScrollBar6 = MakeBar(this, "ScrollBar6", 500);
  Label11 = MakeLabel(this, "Label11");
  Label12 = MakeLabel(this, "Label12");
  Label13 = MakeLabel(this, "Label13");
  Label14 = MakeLabel(this, "Label14");
  Label15 = MakeLabel(this, "Label15");
  Label16 = MakeLabel(this, "Label16");
  Button1 = MakeButton(this, "Button1", QStringLiteral("+"));
  Button2 = MakeButton(this, "Button2", QStringLiteral("+"));
  // The text of these buttons is the only place where the sign of x and y is kept, as the bars
  // hold magnitudes. Code that changes a caption other than to "+" or "-" would break Result.
  for (QPushButton* b : {Button1, Button2}) {
    b->setFixedWidth(ScaleSize(28));
    connect(b, &QPushButton::clicked, this, [this, b] { Button1Click(b); });
  }
  Edit1 = MakeEdit(this, "Edit1", 110);
  Edit2 = MakeEdit(this, "Edit2", 110);
  connect(Edit1, &QLineEdit::textEdited, this, [this] { Edit1Change(9); });
  connect(Edit2, &QLineEdit::textEdited, this, [this] { Edit1Change(10); });
  HintLabel = MakeHintLabel(this);
  OKBtn = MakeButton(this, "OKBtn", QStringLiteral("OK"));
  CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Cancel"));
  OKBtn->setDefault(true);
  for (QScrollBar* s : {ScrollBar1, ScrollBar2, ScrollBar3, ScrollBar4, ScrollBar5, ScrollBar6})
    connect(s, &QScrollBar::valueChanged, this, &TReperDlg::ScrollBar1Change);

  auto* grid = new QGridLayout;
  grid->addWidget(Label9, 0, 0, 1, 3);
  grid->addWidget(Label10, 0, 3, 1, 2);
  // The labels are numbered against the bars: Label13 belongs to the units bar of x and Label11 to
  // its millions bar. SetFieldValues repeats this table, so the two must be changed together.
  const struct {
    QPushButton* sign;
    QLineEdit* edit;
    QScrollBar* bars[3];
    QLabel* labels[3];
    const char* name;
  } axes[] = {{Button1, Edit1, {ScrollBar1, ScrollBar2, ScrollBar3}, {Label13, Label12, Label11}, "x0"},
              {Button2, Edit2, {ScrollBar4, ScrollBar5, ScrollBar6}, {Label16, Label15, Label14}, "y0"}};
  // Each axis takes four rows, one for sign and field and three for its bars, so x fills rows 1 to
  // 4 and y rows 5 to 8.
  int row = 1;
  for (const auto& a : axes) {
    grid->addWidget(new QLabel(QString::fromLatin1(a.name), this), row, 0);
    grid->addWidget(a.sign, row, 1);
    grid->addWidget(a.edit, row, 2, 1, 2, Qt::AlignLeft);
    ++row;
    for (int i = 0; i < 3; ++i, ++row) {
      grid->addWidget(a.bars[i], row, 1, 1, 3);
      a.labels[i]->setMinimumWidth(ScaleSize(32));
      a.labels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid->addWidget(a.labels[i], row, 4);
    }
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(HintLabel);
  EndWithOkCancel(this, layout, OKBtn, CancelBtn);
}

void TReperDlg::FillReperLabels(int32_t x, int32_t y) {
  setWindowTitle(FormText(125, "Reper"));
  OKBtn->setText(FormText(1, "OK"));
  CancelBtn->setText(FormText(13, "Cancel"));
  Label10->setText(ViewText(Length(x) + "/" + Length(y)));
  Label9->setText(FormText(27, "Old") + " x0/y0 =");
  Edit1->setText(QString::number(x));
  Edit2->setText(QString::number(y));
  // The signs must be on the buttons before SetFieldValues runs, since it receives magnitudes and
  // takes the signs from there. For x = -1500 it gets 1500, sets the bars to 500, 1 and 0, and
  // writes -1500 back to the field.
  Button1->setText(x < 0 ? QStringLiteral("-") : QStringLiteral("+"));
  Button2->setText(y < 0 ? QStringLiteral("-") : QStringLiteral("+"));
  // Widening to int64 before std::abs matters for the lowest int32, whose magnitude does not fit
  // in int32.
  SetFieldValues(std::abs(int64_t{x}), std::abs(int64_t{y}), 0);
}

// Brings bars, labels, fields and sign buttons in line with x and y. Which of them it writes
// depends on who is calling, as told by editRunning_ and scrollRunning_.
void TReperDlg::SetFieldValues(int64_t x, int64_t y, int source) {
  x = std::clamp<int64_t>(x, -kReperLimit, kReperLimit);
  y = std::clamp<int64_t>(y, -kReperLimit, kReperLimit);
  // The flag is saved and restored rather than cleared, because ScrollBar1Change calls this method
  // with it already set, and the test further down must see the caller's state.
  const bool scrolling = scrollRunning_;
  scrollRunning_ = true;  // the bars set below are not a user's scroll
  const struct {
    int64_t v;
    QScrollBar* bars[3];
    QLabel* labels[3];
  } axes[] = {{x, {ScrollBar1, ScrollBar2, ScrollBar3}, {Label13, Label12, Label11}},
              {y, {ScrollBar4, ScrollBar5, ScrollBar6}, {Label16, Label15, Label14}}};
  for (const auto& a : axes) {
    int32_t parts[3];
    SplitLengthParts(static_cast<int32_t>(std::abs(a.v)), parts[0], parts[1], parts[2]);
    for (int i = 0; i < 3; ++i) {
      a.bars[i]->setValue(parts[i]);
      a.labels[i]->setText(QString::number(parts[i]));
    }
  }
  scrollRunning_ = scrolling;
  // No typing is going on, so the fields are rewritten, with the sign taken from the buttons and
  // not from x and y, which are magnitudes in this case.
  if (!editRunning_) {
    const int64_t sx = Button1->text() == "-" ? -std::abs(x) : std::abs(x);
    const int64_t sy = Button2->text() == "-" ? -std::abs(y) : std::abs(y);
    if (source != 9) Edit1->setText(QString::number(sx));
    // This is the direct call from Edit1Change, where x and y carry the typed signs and the
    // buttons follow them. The call that comes next through ScrollBar1Change passes joined bar
    // values, never negative, and must skip this branch: after typing -2500 it would otherwise
    // turn the "-" back into "+".
    if (source != 10) Edit2->setText(QString::number(sy));
  } else if (!scrollRunning_) {
    Button1->setText(x < 0 ? QStringLiteral("-") : QStringLiteral("+"));
    Button2->setText(y < 0 ? QStringLiteral("-") : QStringLiteral("+"));
  }
}

// Also called by Button1Click and Edit1Change, not just by the bars. Marks and hint are cleared
// only outside of typing, when both fields have just been rewritten with valid numbers.
void TReperDlg::ScrollBar1Change() {
  if (scrollRunning_) return;
  scrollRunning_ = true;
  SetFieldValues(Join(ScrollBar1, ScrollBar2, ScrollBar3), Join(ScrollBar4, ScrollBar5, ScrollBar6), 0);
  scrollRunning_ = false;
  if (!editRunning_) {
    MarkNumberField(Edit1, false);
    MarkNumberField(Edit2, false);
    HintLabel->clear();
  }
}

// Only the sign flips. The bars stay as they are, and ScrollBar1Change rewrites both fields from
// them, so 1500 becomes -1500 and unreadable text gives way to the value of the bars.
void TReperDlg::Button1Click(QPushButton* sign) {
  sign->setText(sign->text() == "-" ? QStringLiteral("+") : QStringLiteral("-"));
  ScrollBar1Change();
}

// Both fields have to be readable before anything moves: a good x has no effect on the bars while
// y is empty.
void TReperDlg::Edit1Change(int source) {
  if (editRunning_) return;
  int64_t x = 0, y = 0;
  const bool goodX = ReadInteger(Edit1, x), goodY = ReadInteger(Edit2, y);
  MarkNumberField(Edit1, !goodX);
  MarkNumberField(Edit2, !goodY);
  HintLabel->setText(goodX && goodY ? QString() : NotANumberText());
  if (!goodX || !goodY) return;
  // While this is set SetFieldValues leaves the text of both fields alone, so the user's typing
  // and cursor are not disturbed.
  editRunning_ = true;
  SetFieldValues(x, y, source);
  ScrollBar1Change();
  editRunning_ = false;
}

// Reads bars and signs only, so with unreadable text in a field OK returns the last values that
// reached the bars.
IPoint TReperDlg::Result() const {
  const int32_t x = Join(ScrollBar1, ScrollBar2, ScrollBar3), y = Join(ScrollBar4, ScrollBar5, ScrollBar6);
  return {Button1->text() == "-" ? -x : x, Button2->text() == "-" ? -y : y};
}

std::unique_ptr<TReperDlg> BuildReperDialog(IPoint point) {
  auto d = std::make_unique<TReperDlg>(QApplication::activeWindow());
  d->FillReperLabels(point.x, point.y);
  return d;
}

bool ExecuteReperDlg(IPoint& point) {
  auto d = BuildReperDialog(point);
  if (d->exec() != QDialog::Accepted) return false;
  point = d->Result();
  return true;
}

// ---- Scope ----

TScopeDlg::TScopeDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ScopeDlg"));
  setWindowTitle(QStringLiteral("Locator"));
  Label1 = MakeLabel(this, "Label1");
  Label2 = MakeLabel(this, "Label2");
  LabeledEdit1 = MakeEdit(this, "LabeledEdit1", 110);
  LabeledEdit2 = MakeEdit(this, "LabeledEdit2", 110);
  LabeledEdit3 = MakeEdit(this, "LabeledEdit3", 110);
  LabeledEdit4 = MakeEdit(this, "LabeledEdit4", 110);
  LabeledEdit5 = MakeEdit(this, "LabeledEdit5", 110);
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  HintLabel = MakeHintLabel(this);
  Ok = MakeButton(this, "Ok", QStringLiteral("OK"));
  Cancel = MakeButton(this, "Cancel", QStringLiteral("Cancel"));
  Ok->setDefault(true);

  auto* grid = new QGridLayout;
  grid->addWidget(Label1, 0, 0, 1, 2);
  // There is one field for the width and none for the height, because Result uses the same size in
  // both directions.
  const std::pair<QString, QLineEdit*> place[] = {
      {QStringLiteral("X0:"), LabeledEdit1}, {QStringLiteral("Y0:"), LabeledEdit2}, {Said("DX:", "Ширина:"), LabeledEdit3}};
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(new QLabel(place[i].first, this), 1 + i, 0);
    grid->addWidget(place[i].second, 1 + i, 1);
  }
  grid->addWidget(Label2, 4, 0, 1, 2);
  grid->addWidget(new QLabel(Said("min:", "мин:"), this), 5, 0);
  grid->addWidget(LabeledEdit4, 5, 1);
  grid->addWidget(new QLabel(Said("max", "макс"), this), 6, 0);
  grid->addWidget(LabeledEdit5, 6, 1);
  grid->addWidget(CheckBox1, 7, 0, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(HintLabel);
  EndWithOkCancel(this, layout, Ok, Cancel);
  for (QLineEdit* e : {LabeledEdit1, LabeledEdit2, LabeledEdit3, LabeledEdit4, LabeledEdit5})
    connect(e, &QLineEdit::textEdited, this, &TScopeDlg::CheckFields);
}

void TScopeDlg::Show(const ScopeSettings& scope) {
  // Kept as the base for Result, which starts from this copy and overwrites only what the dialog
  // edits.
  shown_ = scope;
  setWindowTitle(FormText(163, "Locator"));
  Label1->setText(FormText(125, "Reper"));
  Label2->setText(FormText(126, "Scale"));
  // The sum is formed in int64 since two int32 edges can exceed int32. Edges 100 and 300 are shown
  // as centre 200 and width 200.
  LabeledEdit1->setText(QString::number((int64_t{scope.left} + scope.right) / 2));
  LabeledEdit2->setText(QString::number((int64_t{scope.top} + scope.bottom) / 2));
  LabeledEdit3->setText(QString::number(int64_t{scope.right} - scope.left));
  // The field beside "min:" carries maxZoom and the one beside "max" carries minZoom. Result reads
  // them back the same way, so the pairing must be changed in both places or in neither.
  LabeledEdit4->setText(ViewText(RealToText(scope.maxZoom)));
  LabeledEdit5->setText(ViewText(RealToText(scope.minZoom)));
  CheckBox1->setText(FormText(219, "Locator") + " " + FormText(220, "Fast"));
  CheckBox1->setChecked(scope.locatorFlag != 0);
  Ok->setText(FormText(1, "OK"));
  Cancel->setText(FormText(13, "Cancel"));
  // setText does not emit textEdited, so the marks and the hint have to be set by a direct call
  // here.
  CheckFields();
}

// Only marks the fields and sets the hint; the OK button stays enabled. Each field is read before
// it is combined into `all`, so every bad field gets its mark, not just the first.
void TScopeDlg::CheckFields() {
  bool all = true;
  int64_t i = 0;
  double r = 0;
  for (QLineEdit* e : {LabeledEdit1, LabeledEdit2, LabeledEdit3}) {
    const bool good = ReadInteger(e, i);
    MarkNumberField(e, !good);
    all = all && good;
  }
  for (QLineEdit* e : {LabeledEdit4, LabeledEdit5}) {
    const bool good = ReadReal(e, r);
    MarkNumberField(e, !good);
    all = all && good;
  }
  HintLabel->setText(all ? QString() : NotANumberText());
}

ScopeSettings TScopeDlg::Result() const {
  int64_t x0 = (int64_t{shown_.left} + shown_.right) / 2, y0 = (int64_t{shown_.top} + shown_.bottom) / 2;
  int64_t dx = int64_t{shown_.right} - shown_.left;
  ReadInteger(LabeledEdit1, x0);
  ReadInteger(LabeledEdit2, y0);
  ReadInteger(LabeledEdit3, dx);
  // Copying the shown settings first keeps any member that the dialog does not edit.
  ScopeSettings s = shown_;
  // The half is rounded, so the far edge is computed from the near one plus the full width. Centre
  // 10 and width 5 give half 2, left 8 and right 13, which would be shown again as 10 and 5.
  const int64_t half = dx / 2;
  s.left = Saturate(x0 - half);
  s.right = Saturate(int64_t{s.left} + dx);
  s.top = Saturate(y0 - half);
  // The height is taken from dx as well, so a scope that was not square becomes square on OK,
  // around its centre.
  s.bottom = Saturate(int64_t{s.top} + dx);
  s.locatorFlag = CheckBox1->isChecked() ? 1 : 0;
  // Zoom text that cannot be read leaves the value copied from shown_ in place.
  ReadReal(LabeledEdit4, s.maxZoom);
  ReadReal(LabeledEdit5, s.minZoom);
  return s;
}

std::unique_ptr<TScopeDlg> BuildScopeDialog(const ScopeSettings& scope) {
  auto d = std::make_unique<TScopeDlg>(QApplication::activeWindow());
  d->Show(scope);
  return d;
}

bool ExecuteScopeDlg(ScopeSettings& scope) {
  auto d = BuildScopeDialog(scope);
  if (d->exec() != QDialog::Accepted) return false;
  scope = d->Result();
  return true;
}

}  // namespace kv
