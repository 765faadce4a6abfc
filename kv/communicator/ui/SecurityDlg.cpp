/*
 * Edits a SecurityBlock, which says whose network commands are accepted and how file transfers
 * behave, on a copy held by the form. ExecuteSecurityDialog takes the copy back only when the
 * dialog is accepted. The parts reach the copy by two paths: Add, Change and Delete alter its
 * entries at once and rebuild the list from them, while the radio buttons and check boxes are read
 * into it by ReadBack on OK. A list row and its entry in the copy share one 0-based index, and the
 * editing methods rely on that.
 */
#include "kv/communicator/ui/SecurityDlg.h"

#include <QButtonGroup>

#include <algorithm>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "kv/communicator/AccessList.h"
#include "kv/communicator/ui/WindowTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/qt/QtText.h"

namespace kv::communicator {
namespace {


QPushButton* Button(QWidget* parent, const QString& text, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  return b;
}

// Nick and key are padded to fixed widths, 12 and 11, with a space between. They line up as
// columns because the list uses a fixed-width font.
std::string ListLine(const SecUserEntry& e) {
  return PadText(e.nick, ' ', 12, kSideRight) + " " + PadText(e.key, ' ', 11, kSideRight);
}

}  // namespace

TKvNSUserDlg::TKvNSUserDlg(bool isNew, const std::string& nick, const std::string& key, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TKvNSUserDlg");
  setWindowTitle(isNew ? OwnShown("Добави нов пълномощник") : OwnShown("Промяна на пълномощник"));
  nick_ = new QLineEdit(Q(nick), this);
  nick_->setObjectName("NickEdit");
  // QLineEdit cuts text already in it to the new limit, so a longer nick passed in is shown, and
  // returned, with its first 12 characters.
  nick_->setMaxLength(12);
  key_ = new QLineEdit(Q(key), this);
  key_->setObjectName("KeyEdit");
  key_->setMaxLength(12);
  auto* ok = Button(this, OwnShown("Да"), "OkBtn");
  ok->setDefault(true);
  auto* cancel = Button(this, OwnShown("Отказ"), "CancelBtn");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* form = new QFormLayout;
  form->addRow(OwnShown("Ник : "), nick_);
  form->addRow(OwnShown("Ключ : "), key_);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addLayout(row);
}

// Blanks at the ends are dropped before the conversion, so a nick typed with a trailing space
// compares equal to the stored one. The edit's own limit of 12 is tighter than the cut at 20.
std::string TKvNSUserDlg::Nick() const { return CutText(platform::FromQString(nick_->text().trimmed()), 20); }
std::string TKvNSUserDlg::Key() const { return CutText(platform::FromQString(key_->text().trimmed()), 20); }

bool ExecuteNSUserDialog(bool isNew, std::string& nick, std::string& key) {
  TKvNSUserDlg d(isNew, nick, key);
  // On cancel the caller's nick and key stay untouched; Change depends on this to leave its entry
  // alone.
  if (d.exec() != QDialog::Accepted) return false;
  nick = d.Nick();
  key = d.Key();
  return true;
}

TKvNetSecurityForm::TKvNetSecurityForm(const SecurityBlock& block, QWidget* parent) : QDialog(parent), copy_(block) {
  setObjectName("TKvNetSecurityForm");
  setWindowTitle(OwnShown("Мерки за сигурност"));
  auto* modeBox = new QGroupBox(OwnShown("Приемай команди по мрежата (далечни команди) от:"), this);
  auto* modeLayout = new QVBoxLayout(modeBox);
  mode_ = new QButtonGroup(this);
  const QString modes[] = {OwnShown("Никой, не разрешавам команди на тази машина"),
                           OwnShown("Описаните никове с ключ по-долу"),
                           OwnShown("Всички")};
  // The button's id is the mode value itself: Fill finds the button by copy_.mode and ReadBack
  // stores the checked id, so the order of the captions fixes what 0, 1 and 2 mean.
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(modes[i], modeBox);
    r->setObjectName(QString("Mode%1").arg(i));
    mode_->addButton(r, i);
    modeLayout->addWidget(r);
  }
  auto* listBox = new QGroupBox(OwnShown("Списък на упълномощените:"), this);
  list_ = new QListWidget(listBox);
  list_->setObjectName("UserList");
  list_->setFont(QFont("Courier New"));
  add_ = Button(listBox, OwnShown("Добави"), "AddBtn");
  change_ = Button(listBox, OwnShown("Промени"), "ChangeBtn");
  delete_ = Button(listBox, OwnShown("Изтрий"), "DeleteBtn");
  auto* listButtons = new QVBoxLayout;
  listButtons->addWidget(add_);
  listButtons->addWidget(change_);
  listButtons->addWidget(delete_);
  listButtons->addStretch(1);
  auto* listLayout = new QHBoxLayout(listBox);
  listLayout->addWidget(list_, 1);
  listLayout->addLayout(listButtons);
  // The order of these captions must match the value arrays in Fill and ReadBack, since the three
  // are tied by index alone. Flag 1, for example, is allowAutoReceive in both.
  const QString flags[] = {OwnShown("Показвай командите в прозореца"),
                           OwnShown("Разреши автоматичен прием на файл"),
                           OwnShown("Показвай хода на файловия прием"),
                           OwnShown("Разреши автоматично изпращане файл"),
                           OwnShown("Показвай хода на изпращания файл"),
                           OwnShown("Докладвай трансфера в прозореца")};
  auto* all = new QVBoxLayout(this);
  all->addWidget(modeBox);
  all->addWidget(listBox, 1);
  for (int i = 0; i < 6; ++i) {
    flags_[i] = new QCheckBox(flags[i], this);
    flags_[i]->setObjectName(QString("Flag%1").arg(i));
    all->addWidget(flags_[i]);
  }
  auto* defaults = Button(this, OwnShown("Всичко по подразбиране"), "DefaultsBtn");
  auto* ok = Button(this, OwnShown("Да"), "OkBtn");
  ok->setDefault(true);
  auto* cancel = Button(this, OwnShown("Отказ"), "CancelBtn");
  auto* row = new QHBoxLayout;
  row->addWidget(defaults);
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  all->addLayout(row);

  connect(add_, &QPushButton::clicked, this, &TKvNetSecurityForm::Add);
  connect(change_, &QPushButton::clicked, this, &TKvNetSecurityForm::Change);
  connect(delete_, &QPushButton::clicked, this, &TKvNetSecurityForm::Delete);
  connect(list_, &QListWidget::currentRowChanged, this, &TKvNetSecurityForm::Refresh);
  // The defaults go into the copy only, so Cancel still drops them. The full Fill is needed here
  // because the mode and flags change as well as the list.
  connect(defaults, &QPushButton::clicked, this, [this] {
    SetDefaultSecurity(copy_);
    Fill();
  });
  // ReadBack runs before accept, so that Result already holds the mode and flags when exec returns
  // to the caller.
  connect(ok, &QPushButton::clicked, this, [this] {
    ReadBack();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  Fill();
  resize(460, 520);
}

void TKvNetSecurityForm::Fill() {
  // A stored mode outside 0..2 is brought to the nearest button, so one is checked whatever the
  // block held: 7 checks button 2, and OK would then store 2.
  if (QAbstractButton* b = mode_->button(std::clamp(copy_.mode, 0, 2))) b->setChecked(true);
  const bool values[] = {copy_.showFarCommands, copy_.allowAutoReceive, copy_.showAutoReceiveWindow,
                         copy_.allowAutoSend,   copy_.showAutoSendWindow, copy_.reportFileTransfer};
  for (int i = 0; i < 6; ++i) flags_[i]->setChecked(values[i]);
  FillList();
}

// The mode and the flags as chosen stay: only OK reads them, so refilling them from the
// copy here would undo a choice without a word.
void TKvNetSecurityForm::FillList() {
  list_->clear();
  for (int i = 0; i < copy_.count; ++i) list_->addItem(Q(ListLine(copy_.entries[static_cast<size_t>(i)])));
  // Clearing the list leaves no current row, so the buttons are set again here; Change and Delete
  // go grey until a row is picked.
  Refresh();
}

void TKvNetSecurityForm::Refresh() {
  add_->setEnabled(list_->count() < kMaxSecUsers);
  change_->setEnabled(list_->currentRow() >= 0);
  delete_->setEnabled(list_->currentRow() >= 0);
}

// FindSecUser counts from 1 and gives 0 for no match, so one is taken off: the third entry gives 2
// and a missing nick gives -1.
int TKvNetSecurityForm::Listed(const std::string& nick) const {
  const int i = FindSecUser(copy_, nick);
  return i - 1;
}

void TKvNetSecurityForm::Add() {
  std::string nick, key, reason;
  if (!ExecuteNSUserDialog(true, nick, key)) return;
  if (Listed(nick) >= 0) {
    QMessageBox::warning(this, windowTitle(),
                         OwnShown("Този ник \"") + Q(nick) + OwnShown("\" вече е записан, не може да се добави"));
    return;
  }
  if (!AddSecUser(copy_, nick, key, reason)) {
    QMessageBox::warning(this, windowTitle(), Q(reason));
    return;
  }
  // The refill drops the current row, so it is set afterwards. Doing it the other way round would
  // lose the selection.
  FillList();
  list_->setCurrentRow(copy_.count - 1);
}

void TKvNetSecurityForm::Change() {
  const int row = list_->currentRow();
  if (row < 0 || row >= copy_.count) return;
  SecUserEntry& e = copy_.entries[static_cast<size_t>(row)];
  std::string nick = e.nick, key = e.key, reason;
  if (!ExecuteNSUserDialog(false, nick, key)) return;
  // The texts are checked before the entry is touched, so a refused change leaves the old nick and
  // key in place.
  if (!CheckNickAndKey(nick, key, reason)) {
    QMessageBox::warning(this, windowTitle(), Q(reason));
    return;
  }
  const int other = Listed(nick);
  // Finding the nick in its own row is no clash: the user may have changed just the key. A match
  // in another row would give two entries with one nick.
  if (other >= 0 && other != row) {
    QMessageBox::warning(this, windowTitle(),
                         OwnShown("Този ник \"") + Q(nick) + OwnShown("\" вече е записан, не може да се добави"));
    return;
  }
  // The entry is rebuilt whole, so its third member returns to false whatever it held before the
  // change.
  e = {nick, key, false};
  FillList();
  list_->setCurrentRow(row);
}

void TKvNetSecurityForm::Delete() {
  const int row = list_->currentRow();
  if (row < 0 || row >= copy_.count) return;
  // DeleteSecUser takes a number counted from 1, like the result of FindSecUser, hence row + 1.
  DeleteSecUser(copy_, row + 1);
  FillList();
}

void TKvNetSecurityForm::ReadBack() {
  // checkedId is -1 when no button is checked; that becomes mode 0, the choice that accepts
  // commands from nobody.
  copy_.mode = std::max(mode_->checkedId(), 0);
  bool* values[] = {&copy_.showFarCommands, &copy_.allowAutoReceive, &copy_.showAutoReceiveWindow,
                    &copy_.allowAutoSend,   &copy_.showAutoSendWindow, &copy_.reportFileTransfer};
  for (int i = 0; i < 6; ++i) *values[i] = flags_[i]->isChecked();
}

bool ExecuteSecurityDialog(SecurityBlock& block) {
  TKvNetSecurityForm d(block);
  if (d.exec() != QDialog::Accepted) return false;
  block = d.Result();
  return true;
}

}  // namespace kv::communicator
