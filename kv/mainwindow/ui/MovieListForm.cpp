#include "kv/mainwindow/ui/MovieListForm.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "kv/foundation/Errors.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ui/PicSelectDlg.h"
#include "kv/mainwindow/objects/MovieList.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

QString MovieMessage(int n, const char* wording) {
  const std::string t = TrimText(GetSystemMessage(n));
  return t.empty() ? QString::fromUtf8(wording) : platform::ToQString(t);
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TKvObjVPE::TKvObjVPE(bool choosing, QWidget* parent) : QDialog(parent), choosing_(choosing) {
  setObjectName("KvObjVPE");
  setWindowTitle(MovieMessage(290, "Movies"));
  auto* row = new QHBoxLayout(this);
  VPEList_ = new QListWidget(this);
  VPEList_->setObjectName("VPEList");
  VPEList_->setMinimumSize(320, 200);
  row->addWidget(VPEList_, 1);
  auto* column = new QVBoxLayout;
  AddBtn_ = Button(this, "AddBtn", MovieMessage(255, "Add"));
  EditBtn_ = Button(this, "EditBtn", MovieMessage(115, "Edit"));
  DeleteBtn_ = Button(this, "DeleteBtn", MovieMessage(173, "Delete"));
  OkBtn_ = Button(this, "OkBtn", MovieMessage(1, "Ok"));
  OkBtn_->setDefault(true);
  auto* cancel = Button(this, "CancelBtn", MovieMessage(13, "Cancel"));
  auto* help = Button(this, "HelpBtn", MovieMessage(26, "Help"));
  for (QPushButton* b : {AddBtn_, EditBtn_, DeleteBtn_}) column->addWidget(b);
  column->addStretch(1);
  column->addWidget(OkBtn_);
  column->addWidget(cancel);
  column->addWidget(help);
  row->addLayout(column);
  connect(AddBtn_, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(EditBtn_, &QPushButton::clicked, this, [this] { EditBtnClick(); });
  connect(DeleteBtn_, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
  connect(OkBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] {
    ShowHelpFor("KVSYSTEMDIALOGS.KVH", platform::FromQString(windowTitle()));
  });
  connect(VPEList_, &QListWidget::itemSelectionChanged, this, [this] { UpdatePictureListButtons(); });
}

void TKvObjVPE::FillPictureList(const std::vector<std::string>& lines) {
  VPEList_->clear();
  for (const std::string& l : lines) VPEList_->addItem(platform::ToQString(l));
  UpdatePictureListButtons();
}

std::vector<std::string> TKvObjVPE::Lines() const {
  std::vector<std::string> out;
  for (int i = 0; i < VPEList_->count(); ++i) out.push_back(platform::FromQString(VPEList_->item(i)->text()));
  return out;
}

// The last selected line; -1 when none.
int TKvObjVPE::SelectedRow() const {
  const QList<QListWidgetItem*> items = VPEList_->selectedItems();
  return items.isEmpty() ? -1 : VPEList_->row(items.last());
}

void TKvObjVPE::UpdatePictureListButtons() {
  const bool selected = SelectedRow() >= 0;
  DeleteBtn_->setEnabled(selected);
  EditBtn_->setEnabled(selected);
  OkBtn_->setEnabled(!choosing_ || selected);
}

void TKvObjVPE::AddBtnClick() {
  PicSelectRec rec;
  if (SelectPicture(rec, -2)) {
    std::vector<std::string> lines = Lines();
    if (const int32_t at = FindPictureListItem(lines, rec.name); at >= 0) delete VPEList_->takeItem(at);
    VPEList_->addItem(platform::ToQString(MovieListLine(rec.name, rec.transparentColor)));
    VPEList_->clearSelection();
    VPEList_->item(VPEList_->count() - 1)->setSelected(true);
    changed = true;
  }
  UpdatePictureListButtons();
}

void TKvObjVPE::EditBtnClick() {
  const int row = SelectedRow();
  if (row >= 0) {
    PicSelectRec rec;
    rec.name = GetNthWord(platform::FromQString(VPEList_->item(row)->text()), 1);
    if (SelectPicture(rec, -1)) {
      VPEList_->item(row)->setText(platform::ToQString(MovieListLine(rec.name, rec.transparentColor)));
      changed = true;
    }
  }
  UpdatePictureListButtons();
}

void TKvObjVPE::DeleteBtnClick() {
  const int row = SelectedRow();
  if (row >= 0) {
    delete VPEList_->takeItem(row);
    changed = true;
  }
  UpdatePictureListButtons();
}

bool ShowPictureList(TKvObjSet& set, bool& changed, std::string& chosen, QWidget* parent) {
  TKvObjVPE form(!chosen.empty(), parent);
  form.FillPictureList(MovieListLines(set));
  const bool confirmed = form.exec() == QDialog::Accepted;
  changed = form.changed;
  if (!confirmed) return false;
  RebuildMovieStack(set, form.Lines(), SceneNowMs());
  const int row = form.SelectedRow();
  chosen = row >= 0 ? form.Lines()[size_t(row)] : std::string();
  return true;
}

}  // namespace kv
