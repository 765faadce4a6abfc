#include "kv/mainwindow/ui/AllignDlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

namespace {

struct GroupDef {
  const char* name;
  const char* caption;
  const char* items[5];
};
// The items' order is the meaning of their indices to the aligning.
constexpr GroupDef kGroups[] = {
    {"VHAllign", "VH Allign", {"Horizontal line", "Vertical line", "Neither", nullptr}},
    {"AllignBy", "Allign by", {"Top / left", "Middle", "Bottom / right", nullptr}},
    {"EgualizeBy", "Egualize by", {"Not spread", "Spacing", "Spacing", "Spacing", "Equal gaps"}},
};

}  // namespace

TAllignDlg::TAllignDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("AllignDlg");
  setWindowTitle("Allign Selected");
  auto* column = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  for (int g = 0; g < 3; ++g) {
    auto* box = new QGroupBox(kGroups[g].caption, this);
    box->setObjectName(kGroups[g].name);
    auto* items = new QVBoxLayout(box);
    groups_[g] = new QButtonGroup(box);
    for (int i = 0; i < 5 && kGroups[g].items[i]; ++i) {
      auto* b = new QRadioButton(kGroups[g].items[i], box);
      groups_[g]->addButton(b, i);
      items->addWidget(b);
      b->setChecked(i == 0);
    }
    row->addWidget(box);
  }
  column->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("OkBtn");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
}

bool RunAllignDlg(QWidget* parent, int32_t& direction, int32_t& edge, int32_t& spreading) {
  TAllignDlg dlg(parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  direction = dlg.Group(0)->checkedId();
  edge = dlg.Group(1)->checkedId();
  spreading = dlg.Group(2)->checkedId();
  return true;
}

}  // namespace kv
