/*
 * Builds the options forms of the main window and the chart editor and the regular polygon form,
 * and moves values between them and the caller's records. A constructor makes and lays out the
 * controls, mostly with empty captions; the matching Build function then writes the captions and
 * the current values, and the Execute function runs the form modally and reads the controls back
 * after OK. Cancel leaves the caller's values as they were. The polygon form also works on the
 * globals PolygonMemory, Pyramid, PyramidMode and ChartUnitName, so PyramidMode and the pyramid's
 * values must be set before it is built.
 */
#include "kv/editors/ui/EditorDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

#include "kv/foundation/Checked.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "platform/qt/QtText.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/language/ui/ConfigurationText.h"

namespace kv {

// Lives as long as the program. ExecuteConfirmPolyDlg stores into it only after OK and only
// outside pyramid mode, so a pyramid run doesn't disturb the remembered star and centre.
PolygonDialogMemory PolygonMemory;
bool PyramidMode = false;
PyramidValues Pyramid;
// Ends the caption of the step field in pyramid mode, which reads "Step in mm" with this starting
// value.
std::string ChartUnitName = "mm";

namespace {

// The box is a child of parent, and Qt deletes it with the form. The pointers the forms keep are
// therefore plain references and must not be deleted.
QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, QLayout* into) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  into->addWidget(c);
  return c;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, QLayout* into) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  into->addWidget(b);
  return b;
}

// Fills g but leaves g.box out of any outer layout, so the caller has to add it. The two buttons
// share g.box as parent, which is what makes Qt treat them as exclusive: checking one clears the
// other. Neither is checked at first, and ItemIndex gives -1 until SetItemIndex or the user
// chooses.
void MakeRadioGroup(RadioGroup& g, QWidget* parent, const char* name, const QString& caption, const QString& a,
                    const QString& b) {
  g.box = new QGroupBox(caption, parent);
  g.box->setObjectName(name);
  auto* l = new QVBoxLayout(g.box);
  g.items[0] = new QRadioButton(a, g.box);
  g.items[1] = new QRadioButton(b, g.box);
  g.items[0]->setObjectName(QString(name) + "Item0");
  g.items[1]->setObjectName(QString(name) + "Item1");
  l->addWidget(g.items[0]);
  l->addWidget(g.items[1]);
}

// The returned row has no parent yet; the caller's addLayout takes it over. The buttons belong to
// the dialog from the start. Return presses OK by default, and both buttons only end exec with a
// result: copying values back is left to the Execute functions.
QHBoxLayout* OkCancelRow(QDialog* d, QPushButton*& ok, QPushButton*& cancel, const char* okName,
                         const char* cancelName) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  ok = Button(d, okName, FormText(1, "OK"), row);
  cancel = Button(d, cancelName, FormText(13, "Cancel"), row);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
  return row;
}

// A word that is not a number reads as 0.
double RealOf(const QLineEdit* e) {
  const std::string t = platform::FromQString(e->text().trimmed());
  if (t.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // The whole text must be a number: "12.5" gives 12.5, while "12 mm" stops at the space and gives
  // 0. The finite test turns "inf", "nan" and an overflowing "1e999" into 0 too, so the callers
  // round an ordinary number.
  return end && *end == '\0' && std::isfinite(v) ? v : 0;
}

// The pyramid's values are doubles but the form shows whole numbers: a centre of 12.4 appears as
// 12, and 12 is what OK reads back.
QString Number(double v) { return QString::number(RoundClampInt32(v)); }

}  // namespace

// Gives -1 when neither button is checked or the group was not filled by MakeRadioGroup. The
// Execute functions turn that into 0 before storing it.
int RadioGroup::ItemIndex() const {
  if (items[0] && items[0]->isChecked()) return 0;
  if (items[1] && items[1]->isChecked()) return 1;
  return -1;
}

// An index other than 0 or 1 is ignored rather than clamped, so the earlier choice stays. On a new
// group this means no choice: a record holding 5 shows two empty buttons, and OK without a click
// stores 0.
void RadioGroup::SetItemIndex(int i) {
  if (i >= 0 && i < 2 && items[i]) items[i]->setChecked(true);
}

// ---- Main options ----

TMainOptionsFormDlg::TMainOptionsFormDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TMainOptionsFormDlg");
  auto* top = new QVBoxLayout(this);
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  auto* g1 = new QVBoxLayout(GroupBox1);
  // The captions stay empty here and in the boxes below; BuildMainOptionsDlg writes them, so a
  // form made by the constructor alone shows blank boxes.
  CHBGridsVisible = Check(GroupBox1, "CHBGridsVisible", "", g1);
  CHBScrollVisible = Check(GroupBox1, "CHBScrollVisible", "", g1);
  CHBStatusVisible = Check(GroupBox1, "CHBStatusVisible", "", g1);
  GroupBox2 = new QGroupBox(this);
  GroupBox2->setObjectName("GroupBox2");
  auto* g2 = new QVBoxLayout(GroupBox2);
  CHBRunChartExternal = Check(GroupBox2, "CHBRunChartExternal", "", g2);
  CHBRunTextExternal = Check(GroupBox2, "CHBRunTextExternal", "", g2);
  CHBRunVPEExternal = Check(GroupBox2, "CHBRunVPEExternal", "", g2);
  CHBRunVFEExternal = Check(GroupBox2, "CHBRunVFEExternal", "", g2);
  GroupBox3 = new QGroupBox(this);
  GroupBox3->setObjectName("GroupBox3");
  auto* g3 = new QVBoxLayout(GroupBox3);
  CHBMarkMouseObjects = Check(GroupBox3, "CHBMarkMouseObjects", "", g3);
  CHBShowRealXY = Check(GroupBox3, "CHBShowRealXY", "", g3);
  GroupBox4 = new QGroupBox(this);
  GroupBox4->setObjectName("GroupBox4");
  auto* g4 = new QVBoxLayout(GroupBox4);
  CHBShowPrintPage = Check(GroupBox4, "CHBShowPrintPage", "", g4);
  MakeRadioGroup(RadioGroup1, GroupBox4, "RadioGroup1", "", "", "");
  g4->addWidget(RadioGroup1.box);
  auto* row = new QHBoxLayout;
  row->addWidget(GroupBox1);
  row->addWidget(GroupBox2);
  top->addLayout(row);
  auto* row2 = new QHBoxLayout;
  row2->addWidget(GroupBox3);
  row2->addWidget(GroupBox4);
  top->addLayout(row2);
  top->addLayout(OkCancelRow(this, Button1, Button2, "Button1", "Button2"));
}

// Reads the record only. The form is returned unshown, and later changes to o don't reach it.
std::unique_ptr<TMainOptionsFormDlg> BuildMainOptionsDlg(const MainOptionsType& o) {
  auto d = std::make_unique<TMainOptionsFormDlg>();
  d->setWindowTitle(FormText(236, "Options"));
  d->GroupBox1->setTitle(FormText(237, "Main window"));
  d->GroupBox2->setTitle(FormText(238, "Outside editors"));
  d->CHBGridsVisible->setText(FormText(239, "Rulers"));
  d->CHBScrollVisible->setText(FormText(240, "Scroll bars"));
  d->CHBStatusVisible->setText(FormText(241, "Status bar"));
  d->CHBRunChartExternal->setText(FormText(242, "Chart editor"));
  d->CHBRunTextExternal->setText(FormText(243, "Text editor"));
  d->CHBRunVPEExternal->setText(FormText(244, "Pixel editor"));
  d->CHBRunVFEExternal->setText(FormText(245, "Font editor"));
  d->GroupBox3->setTitle(FormText(311, "Mouse"));
  d->CHBMarkMouseObjects->setText(FormText(294, "Mark objects"));
  d->CHBShowRealXY->setText(FormText(310, "Real coordinates"));
  d->Button1->setText(FormText(1, "OK"));
  d->Button2->setText(FormText(13, "Cancel"));
  d->GroupBox4->setTitle(FormText(217, "Print"));
  d->CHBShowPrintPage->setText(FormText(223, "Show the print page"));
  d->RadioGroup1.box->setTitle(FormText(224, "Orientation"));
  d->RadioGroup1.items[0]->setText(FormText(225, "Portrait"));
  d->RadioGroup1.items[1]->setText(FormText(226, "Landscape"));
  d->CHBGridsVisible->setChecked(o.viewFlags[0]);
  d->CHBScrollVisible->setChecked(o.viewFlags[1]);
  // The third box belongs to entry 3, not 2. Entry 2 has no control here, and
  // ExecuteMainOptionsDlg keeps it as it was. The indices here and there must stay paired.
  d->CHBStatusVisible->setChecked(o.viewFlags[3]);
  d->CHBRunVPEExternal->setChecked(o.outsidePixelEditor);
  d->CHBRunTextExternal->setChecked(o.outsideTextEditor);
  d->CHBRunChartExternal->setChecked(o.outsideChartEditor);
  d->CHBRunVFEExternal->setChecked(o.outsideFontEditor);
  d->CHBMarkMouseObjects->setChecked(o.objectMarking);
  d->CHBShowRealXY->setChecked(o.realCoordinates);
  d->CHBShowPrintPage->setChecked(o.printPage);
  d->RadioGroup1.SetItemIndex(o.printSetting2);
  return d;
}

bool ExecuteMainOptionsDlg(MainOptionsType& o) {
  auto d = BuildMainOptionsDlg(o);
  // Every way out other than OK returns before the first assignment, so o is either updated from
  // all the controls or not at all.
  if (d->exec() != QDialog::Accepted) return false;
  o.viewFlags[0] = d->CHBGridsVisible->isChecked();
  o.viewFlags[1] = d->CHBScrollVisible->isChecked();
  o.viewFlags[3] = d->CHBStatusVisible->isChecked();
  o.outsidePixelEditor = d->CHBRunVPEExternal->isChecked();
  o.outsideTextEditor = d->CHBRunTextExternal->isChecked();
  o.outsideChartEditor = d->CHBRunChartExternal->isChecked();
  o.outsideFontEditor = d->CHBRunVFEExternal->isChecked();
  o.objectMarking = d->CHBMarkMouseObjects->isChecked();
  o.realCoordinates = d->CHBShowRealXY->isChecked();
  o.printPage = d->CHBShowPrintPage->isChecked();
  // With no orientation chosen ItemIndex is -1, and the record gets 0, the first button.
  o.printSetting2 = std::max(d->RadioGroup1.ItemIndex(), 0);
  return true;
}

// ---- Editor options ----

TVEOptionsFormDlg::TVEOptionsFormDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TVEOptionsFormDlg");
  auto* top = new QVBoxLayout(this);
  MakeRadioGroup(RadioGroup1, this, "RadioGroup1", "", "", "");
  top->addWidget(RadioGroup1.box);
  CheckBox1 = Check(this, "CheckBox1", "", top->layout());
  CheckBox2 = Check(this, "CheckBox2", "", top->layout());
  MakeRadioGroup(RadioGroup2, this, "RadioGroup2", "", "", "");
  top->addWidget(RadioGroup2.box);
  CheckBox3 = Check(this, "CheckBox3", Said("Channel axes only", "Само осите на каналите"), top->layout());
  top->addLayout(OkCancelRow(this, Button1, Button2, "Button1", "Button2"));
  // Switching the choice makes both buttons emit toggled, one with false and one with true. Only
  // the true one is handled, so a switch runs RadioGroup1Click once. It also fires when code sets
  // the choice, not just on a user's click.
  for (QRadioButton* r : RadioGroup1.items)
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) RadioGroup1Click();
    });
}

// Choosing item 1 ticks the box as well as enabling it; the user may untick it afterwards.
// Choosing item 0 clears and disables it, so a disabled box doesn't carry a tick over from the
// other canvas.
void TVEOptionsFormDlg::RadioGroup1Click() {
  const bool own = RadioGroup1.ItemIndex() == 1;
  CheckBox1->setChecked(own);
  CheckBox1->setEnabled(own);
}

std::unique_ptr<TVEOptionsFormDlg> BuildVEOptionsDlg(const VEOptions& o) {
  auto d = std::make_unique<TVEOptionsFormDlg>();
  d->setWindowTitle(FormText(218, "Editor options"));
  d->Button1->setText(FormText(1, "OK"));
  d->Button2->setText(FormText(13, "Cancel"));
  d->RadioGroup1.box->setTitle(FormText(219, "Canvas"));
  d->RadioGroup1.items[0]->setText(FormText(220, "System canvas"));
  d->RadioGroup1.items[1]->setText(FormText(221, "Own canvas"));
  d->CheckBox1->setText(FormText(222, "Smooth lines"));
  d->CheckBox2->setText(FormText(223, "Show the print page"));
  d->RadioGroup2.box->setTitle(FormText(224, "Orientation"));
  d->RadioGroup2.items[0]->setText(FormText(225, "Portrait"));
  d->RadioGroup2.items[1]->setText(FormText(226, "Landscape"));
  // The record's values win over what the canvas choice implies while it is shown.
  d->RadioGroup1.SetItemIndex(o.canvasKind);
  // This has to follow SetItemIndex. With canvasKind 1 and smoothLines false, selecting item 1
  // ticks the box through RadioGroup1Click, and this line clears it again.
  d->CheckBox1->setChecked(o.smoothLines);
  // Set directly because a canvasKind other than 0 or 1 checks no button and sends no signal; the
  // box is then disabled.
  d->CheckBox1->setEnabled(o.canvasKind == 1);
  d->CheckBox2->setChecked(o.showPrintPage);
  d->RadioGroup2.SetItemIndex(o.orientation);
  d->CheckBox3->setChecked(o.channelAxesOnly);
  return d;
}

bool ExecuteVEOptionsDlg(VEOptions& o) {
  auto d = BuildVEOptionsDlg(o);
  if (d->exec() != QDialog::Accepted) return false;
  // No choice, -1, is stored as 0, which is also the value of the system canvas.
  o.canvasKind = std::max(d->RadioGroup1.ItemIndex(), 0);
  o.smoothLines = d->CheckBox1->isChecked();
  o.showPrintPage = d->CheckBox2->isChecked();
  o.orientation = std::max(d->RadioGroup2.ItemIndex(), 0);
  o.channelAxesOnly = d->CheckBox3->isChecked();
  return true;
}

// ---- Polygon ----

TConfirmPolyDlg::TConfirmPolyDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TConfirmPolyDlg");
  auto* top = new QVBoxLayout(this);
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  auto* g1 = new QGridLayout(GroupBox1);
  const auto edit = [](QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
  };
  const auto label = [](QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
  };
  Label1 = label(GroupBox1, "Label1");
  Edit1 = edit(GroupBox1, "Edit1");
  UpDown1 = new TUpDown(GroupBox1);
  UpDown1->setObjectName("UpDown1");
  // A polygon needs at least 3 corners. The bounds are held by the up-down and not by the edit
  // field, so the corner count is taken from UpDown1.
  UpDown1->SetRange(3, 1000);
  // setText doesn't emit textEdited, which comes from user typing only, so this connection and the
  // next can't set each other off.
  connect(UpDown1, &TUpDown::Clicked, this, [this](int p) { Edit1->setText(QString::number(p)); });
  // A typed count moves the up-down, which keeps it within its range.
  connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& t) {
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    // Text that is no whole number, such as an empty field while the user retypes it, leaves the
    // last position in force.
    if (ok) UpDown1->SetPosition(v);
  });
  Label2 = label(GroupBox1, "Label2");
  Edit2 = edit(GroupBox1, "Edit2");
  Edit4 = edit(GroupBox1, "Edit4");
  Edit5 = edit(GroupBox1, "Edit5");
  CheckBox1 = new QCheckBox(GroupBox1);
  CheckBox1->setObjectName("CheckBox1");
  g1->addWidget(Label1, 0, 0);
  g1->addWidget(Edit1, 0, 1);
  g1->addWidget(UpDown1, 0, 2);
  g1->addWidget(Label2, 1, 0);
  g1->addWidget(Edit2, 1, 1);
  g1->addWidget(new QLabel("x / y", GroupBox1), 2, 0);
  g1->addWidget(Edit4, 2, 1);
  g1->addWidget(Edit5, 2, 2);
  g1->addWidget(CheckBox1, 3, 0, 1, 3);
  GroupBox2 = new QGroupBox(this);
  GroupBox2->setObjectName("GroupBox2");
  auto* g2 = new QGridLayout(GroupBox2);
  Label3 = label(GroupBox2, "Label3");
  Edit3 = edit(GroupBox2, "Edit3");
  Label6 = label(GroupBox2, "Label6");
  Edit6 = edit(GroupBox2, "Edit6");
  g2->addWidget(Label3, 0, 0);
  g2->addWidget(Edit3, 0, 1);
  g2->addWidget(Label6, 1, 0);
  g2->addWidget(Edit6, 1, 1);
  top->addWidget(GroupBox1);
  top->addWidget(GroupBox2);
  top->addLayout(OkCancelRow(this, OKBtn, CancelBtn, "OKBtn", "CancelBtn"));
}

// Fills the form for a polygon first and then, in pyramid mode, overwrites the captions and fields
// whose meaning differs. The corner count and the edge tick come from the arguments in both modes.
std::unique_ptr<TConfirmPolyDlg> BuildConfirmPolyDlg(int32_t corners, int32_t size, bool edge) {
  auto d = std::make_unique<TConfirmPolyDlg>();
  d->setWindowTitle(FormText(227, "Polygon"));
  d->CheckBox1->setText(FormText(230, "Upper Edge"));
  d->Label1->setText(FormText(228, "Corners"));
  d->Label2->setText(Said("Radius", "Радиус"));
  d->CheckBox1->setText(Said("Upper Edge", "Горен ръб"));
  d->CheckBox1->setChecked(edge);
  d->OKBtn->setText(FormText(1, "OK"));
  d->CancelBtn->setText(FormText(13, "Cancel"));
  d->UpDown1->SetPosition(corners);
  // Reads the position back instead of showing the argument, so the field and the up-down agree
  // from the start: corners of 2 appears as 3, the lower bound.
  d->Edit1->setText(QString::number(d->UpDown1->Position()));
  d->Edit2->setText(QString::number(size));
  d->Edit3->setText(QString::number(PolygonMemory.starDepth));
  d->Edit4->setText(QString::number(PolygonMemory.centreX));
  d->Edit5->setText(QString::number(PolygonMemory.centreY));
  d->Edit6->setText(QString::number(PolygonMemory.starPeriod));
  d->GroupBox1->setTitle(Said("Convex part", "Изпъкнала част"));
  d->setWindowTitle(Said("Regular polygon", "Правилен многоъгълник"));
  d->GroupBox2->setTitle(Said("Star mode", "Звезда"));
  d->Label3->setText(Said("Star depth", "Дълбочина на звездата"));
  d->Label6->setText(Said("Star period", "Период на звездата"));
  // From here the size argument and the PolygonMemory values written above are replaced. Edit3 now
  // holds the step instead of the star depth, and Edit6 the top Z instead of the star period;
  // ExecuteConfirmPolyDlg has to read them by the same mode.
  if (PyramidMode) {
    d->GroupBox1->setTitle(Said("Base", "Основа"));
    d->setWindowTitle(Said("Regular pyramid (G-Code utils)", "Правилна пирамида (G-код)"));
    d->GroupBox2->setTitle(Said("for G-code creating", "за създаване на G-код"));
    d->Edit2->setText(Number(Pyramid.baseSize));
    d->Edit4->setText(Number(Pyramid.centreX));
    d->Edit5->setText(Number(Pyramid.centreY));
    d->Label3->setText(Said("Step in ", "Стъпка в ") + platform::ToQString(ChartUnitName));
    d->Edit3->setText(Number(Pyramid.step));
    d->Label6->setText(Said("Pyramid Top-Z", "Връх на пирамидата Z"));
    d->Edit6->setText(Number(Pyramid.topZ));
    d->CheckBox1->setText(Said("Down Edge", "Долен ръб"));
  }
  return d;
}

// The references are input and output. In pyramid mode size returns the base size and depth the
// step, and these two go to the caller only; the centre and the top Z go to Pyramid.
bool ExecuteConfirmPolyDlg(int32_t& corners, int32_t& size, int32_t& depth, bool& edge) {
  auto d = BuildConfirmPolyDlg(corners, size, edge);
  // The caller's depth takes precedence over the remembered one. In pyramid mode Edit3 already
  // shows the step, which this would overwrite.
  if (!PyramidMode) d->Edit3->setText(QString::number(depth));
  if (d->exec() != QDialog::Accepted) return false;
  // Taken from the up-down, so a typed 2 that is still visible in Edit1 yields 3.
  corners = d->UpDown1->Position();
  size = RoundClampInt32(RealOf(d->Edit2));
  depth = RoundClampInt32(RealOf(d->Edit3));
  edge = d->CheckBox1->isChecked();
  // One field with two meanings: the pyramid's top Z, where zero and negative values are kept, or
  // the star period, which gets a lower bound below.
  const int32_t p = RoundClampInt32(RealOf(d->Edit6));
  if (PyramidMode) {
    Pyramid.centreX = RoundClampInt32(RealOf(d->Edit4));
    Pyramid.centreY = RoundClampInt32(RealOf(d->Edit5));
    Pyramid.topZ = p;
  } else {
    PolygonMemory.starDepth = depth;
    // A period of 0 or 1, a negative one or a word that reads as 0 is remembered as 2.
    PolygonMemory.starPeriod = std::max(p, 2);
    PolygonMemory.centreX = RoundClampInt32(RealOf(d->Edit4));
    PolygonMemory.centreY = RoundClampInt32(RealOf(d->Edit5));
  }
  return true;
}

}  // namespace kv
