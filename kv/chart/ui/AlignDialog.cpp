/*
 * Offers three groups of radio buttons in a modal dialog and turns the checked ones into
 * zero-based numbers for the align command. The widgets are made with built-in English captions,
 * which FillAlignDialog then replaces wherever a system message has text. RunAlignDialog builds a
 * fresh dialog for each call and writes its three results only after Ok, so a cancelled dialog
 * leaves the caller's values as they were. InstallChartDialogs puts it, with the integer question,
 * into the hooks through which they are called.
 */
#include "kv/chart/ui/AlignDialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>

#include "kv/chart/editing/AlignObjects.h"
#include "kv/chart/editing/NodeCommands.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

// The position in `items` becomes both the button id and the suffix of the object name, such as
// RadioGroup2_1 for the second item. The list must not be empty, because the first button is
// checked without a test.
QGroupBox* MakeGroup(QWidget* parent, const char* name, const char* caption, std::initializer_list<const char*> items) {
  auto* g = new QGroupBox(QString::fromUtf8(caption), parent);
  g->setObjectName(name);
  auto* layout = new QVBoxLayout(g);
  auto* buttons = new QButtonGroup(g);
  int id = 0;
  for (const char* item : items) {
    auto* b = new QRadioButton(QString::fromUtf8(item), g);
    b->setObjectName(QString("%1_%2").arg(name).arg(id));
    buttons->addButton(b, id++);
    layout->addWidget(b);
  }
  buttons->button(0)->setChecked(true);
  return g;
}

// Children are found in the order they were made, so the index agrees with ItemIndex. An index out
// of range gives null, which SetItemIndex ignores; SetText does not test for it.
QRadioButton* Item(const QGroupBox* group, int32_t index) {
  const auto buttons = group->findChildren<QRadioButton*>();
  return index >= 0 && index < buttons.size() ? buttons[index] : nullptr;
}

// System message n, or the text the control already has when the message is missing.
void SetText(QAbstractButton* b, int32_t n) {
  const std::string t = TrimText(GetSystemMessage(n));
  if (!t.empty()) b->setText(platform::ToQString(t));
}

// With `window` false only a group box takes the text; a missing message keeps the present title.
void SetTitle(QWidget* w, int32_t n, bool window) {
  const std::string t = TrimText(GetSystemMessage(n));
  if (t.empty()) return;
  if (window)
    w->setWindowTitle(platform::ToQString(t));
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    g->setTitle(platform::ToQString(t));
}

}  // namespace

TAllignDlg::TAllignDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("AllignDlg");
  setWindowTitle("AllignDlg");
  Label1 = new QLabel("Allign Objects", this);
  Label1->setObjectName("Label1");
  RadioGroup1 = MakeGroup(this, "RadioGroup1", "VH Allign", {"Horrizontally", "Vertically"});
  RadioGroup2 = MakeGroup(this, "RadioGroup2", "Allign by", {"Left", "Center", "Right"});
  RadioGroup3 = MakeGroup(this, "RadioGroup3", "Egualize by", {"None", "Center", "Distance", "Left Side", "Right Side"});
  Button1 = new QPushButton("Ok", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  auto* groups = new QHBoxLayout;
  groups->addWidget(RadioGroup1);
  groups->addWidget(RadioGroup2);
  groups->addWidget(RadioGroup3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addLayout(groups);
  layout->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &TAllignDlg::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TAllignDlg::Button2Click);
  // A change of choice toggles two buttons, one off and one on; acting on the one switched on
  // updates the captions once. The connection is made after MakeGroup checked the first item, so
  // building the dialog triggers nothing.
  for (QRadioButton* b : RadioGroup1->findChildren<QRadioButton*>())
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on) RadioGroup1Click();
    });
}

int32_t TAllignDlg::ItemIndex(const QGroupBox* group) {
  const auto buttons = group->findChildren<QRadioButton*>();
  for (int i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked()) return i;
  return -1;
}

void TAllignDlg::SetItemIndex(QGroupBox* group, int32_t index) {
  if (QRadioButton* b = Item(group, index)) b->setChecked(true);
}

void TAllignDlg::Button1Click() {
  // Set here alone, so closing the window or pressing Escape counts as Cancel for RunAlignDialog.
  ok = true;
  accept();
}

void TAllignDlg::Button2Click() { reject(); }

void TAllignDlg::RadioGroup1Click() { UpdateAlignByLabels(*this); }

void UpdateAlignByLabels(TAllignDlg& d) {
  // Item 0 of the first group takes messages 181 and 182 for the outer buttons, item 1 takes 183
  // and 184. The middle button keeps one caption for both directions.
  const bool row = TAllignDlg::ItemIndex(d.RadioGroup1) == 0;
  SetText(Item(d.RadioGroup2, 0), row ? 181 : 183);
  SetText(Item(d.RadioGroup2, 2), row ? 182 : 184);
}

void FillAlignDialog(TAllignDlg& d, std::string_view prompt) {
  SetTitle(&d, 175, true);
  d.Label1->setText(platform::ToQString(prompt));
  SetTitle(d.RadioGroup1, 177, false);
  SetText(Item(d.RadioGroup1, 0), 178);
  SetText(Item(d.RadioGroup1, 1), 179);
  SetTitle(d.RadioGroup2, 185, false);
  SetText(Item(d.RadioGroup2, 1), 180);
  SetTitle(d.RadioGroup3, 347, false);
  // In button order, which is not the order of the message numbers: button 1 gets 351 and button 2
  // gets 349.
  const int32_t spreads[] = {348, 351, 349, 352, 350};
  for (int32_t i = 0; i < 5; ++i) SetText(Item(d.RadioGroup3, i), spreads[i]);
  SetText(d.Button1, 1);
  SetText(d.Button2, 13);
  // The outer captions of RadioGroup2 are not set above, since they depend on the direction
  // checked at this moment.
  UpdateAlignByLabels(d);
}

std::unique_ptr<TAllignDlg> BuildAlignDialog(std::string_view prompt) {
  auto d = std::make_unique<TAllignDlg>();
  FillAlignDialog(*d, prompt);
  return d;
}

bool RunAlignDialog(std::string_view prompt, int32_t& direction, int32_t& edge, int32_t& spreading) {
  auto d = BuildAlignDialog(prompt);
  d->exec();
  if (!d->ok) return false;
  direction = TAllignDlg::ItemIndex(d->RadioGroup1);
  edge = TAllignDlg::ItemIndex(d->RadioGroup2);
  spreading = TAllignDlg::ItemIndex(d->RadioGroup3);
  return true;
}

void InstallChartDialogs() {
  RunAlignDialogHook = RunAlignDialog;
  AskChartInteger = AskInteger;
}

}  // namespace kv
