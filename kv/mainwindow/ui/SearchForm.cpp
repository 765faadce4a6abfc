#include "kv/mainwindow/ui/SearchForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "kv/foundation/Errors.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/mainwindow/commands/SceneSearch.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

QString SearchMessage(int n, const char* wording) {
  const std::string t = TrimText(GetSystemMessage(n));
  return t.empty() ? QString::fromUtf8(wording) : platform::ToQString(t);
}

// The check boxes: object name, caption's message and wording, the settings field.
struct CheckDef {
  const char* name;
  int message;
  const char* wording;
  uint8_t SearchSettingsRec::*field;
  int group;  // 0 where, 1 if found, 2 if more than one
};
constexpr CheckDef kChecks[] = {
    {"CheckBox1", 296, "As chart object", &SearchSettingsRec::chartObjects, 0},
    {"CheckBox2", 297, "As chart text", &SearchSettingsRec::chartTexts, 0},
    {"CheckBox3", 298, "As icon object", &SearchSettingsRec::sceneObjects, 0},
    {"CheckBox6", 329, "As icon text", &SearchSettingsRec::sceneTexts, 0},
    {"CheckBox5", 312, "Only on this screen", &SearchSettingsRec::thisScreenOnly, 0},
    {"CheckBox4", 305, "Stop on the first one and don't search for more", &SearchSettingsRec::stopAtFirst, 1},
    {"CheckBox8", 306, "Show circle movie marker", &SearchSettingsRec::circleMarker, 1},
    {"CheckBox7", 353, "Add to selected", &SearchSettingsRec::select, 1},
    {"CheckBox10", 308, "Show the report window with the results", &SearchSettingsRec::report, 2},
    {"CheckBox11", 309, "Mark every single object", &SearchSettingsRec::markAll, 2},
};
constexpr const char* kAdjustWording[] = {"Don't change", "Re-center Only", "Adjust 1:2 arround the object",
                                          "Adjust 1:10 arround the object"};

}  // namespace

TSearchForm::TSearchForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SearchForm");
  setWindowTitle(SearchMessage(4, "Search"));
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel(SearchMessage(5, "Search for"), this));
  auto* edit = new QLineEdit(this);
  edit->setObjectName("LabeledEdit1");
  edit->setMaxLength(255);
  column->addWidget(edit);
  QGroupBox* groups[3] = {new QGroupBox(SearchMessage(295, "Where to search"), this),
                          new QGroupBox(SearchMessage(299, "If any objects are found "), this),
                          new QGroupBox(SearchMessage(307, "If more than one object are found, then"), this)};
  groups[0]->setObjectName("GroupBox2");
  groups[1]->setObjectName("GroupBox1");
  groups[2]->setObjectName("GroupBox3");
  QVBoxLayout* inner[3];
  for (int g = 0; g < 3; ++g) inner[g] = new QVBoxLayout(groups[g]);
  auto* radio = new QGroupBox(SearchMessage(300, "Adjust the chart"), groups[1]);
  radio->setObjectName("RadioGroup1");
  auto* radioColumn = new QVBoxLayout(radio);
  auto* adjust = new QButtonGroup(radio);
  adjust->setObjectName("RadioGroup1Buttons");
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(SearchMessage(301 + i, kAdjustWording[i]), radio);
    b->setObjectName(QString("RadioGroup1Item%1").arg(i));
    adjust->addButton(b, i);
    radioColumn->addWidget(b);
  }
  inner[1]->addWidget(radio);
  for (const CheckDef& c : kChecks) {
    auto* box = new QCheckBox(SearchMessage(c.message, c.wording), groups[c.group]);
    box->setObjectName(c.name);
    inner[c.group]->addWidget(box);
  }
  for (QGroupBox* g : groups) column->addWidget(g);
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton(SearchMessage(1, "Ok"), this);
  ok->setObjectName("OkBtn");
  ok->setDefault(true);
  auto* cancel = new QPushButton(SearchMessage(13, "Cancel"), this);
  cancel->setObjectName("CancelBtn");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  column->addLayout(row);
}

void TSearchForm::FillSearchForm(const SearchSettingsRec& s) {
  findChild<QLineEdit*>("LabeledEdit1")->setText(platform::ToQString(s.text));
  for (const CheckDef& c : kChecks) findChild<QCheckBox*>(c.name)->setChecked(s.*c.field != 0);
  if (QAbstractButton* b = findChild<QButtonGroup*>("RadioGroup1Buttons")->button(s.adjust)) b->setChecked(true);
}

void TSearchForm::ReadSearchForm(SearchSettingsRec& s) const {
  s.text = CutText(platform::FromQString(findChild<QLineEdit*>("LabeledEdit1")->text()));
  for (const CheckDef& c : kChecks) s.*c.field = findChild<QCheckBox*>(c.name)->isChecked() ? 1 : 0;
  s.adjust = std::max(0, findChild<QButtonGroup*>("RadioGroup1Buttons")->checkedId());
}

bool ShowSearchDialog(SearchSettingsRec& s, QWidget* parent) {
  TSearchForm form(parent);
  form.FillSearchForm(s);
  if (form.exec() != QDialog::Accepted) return false;
  form.ReadSearchForm(s);
  return true;
}

}  // namespace kv
