/*
 * Edits the access list and the related client options in a modal dialog, with a second modal
 * dialog for a single user. Fill copies the global settings into the widgets, the handlers change
 * nothing but widgets, and Apply copies them back once OK has closed the dialog, so Cancel leaves
 * the globals as they were. While the dialog is open the users exist solely as text lines in the
 * list box: FormatAccessLine writes a line and ParseAccessLine reads it when it is edited or
 * applied. Fill has to run before the dialog is shown, because the constructor sets captions and
 * layout but no values.
 */
#include "qdw/network/ui/SecurityDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/protocol/NetProtocol.h"
#include "qdw/network/ui/DialogTexts.h"
#include "qdw/network/ui/NetOutput.h"

namespace qdw {

// AddUser and EditUser call through this pointer without a null test, so it must hold a function
// at all times.
bool (*UserEntryDialog)(bool isNew, std::string& name, std::string& key, int32_t& level,
                        QWidget* parent) = &RunUserEntryDialog;

namespace {

QString SecurityText(const std::string& s) { return platform::ToQString(s); }
std::string SecurityString(const QString& s) { return platform::FromQString(s); }

// The buttons are added by role instead of as standard buttons, so their captions come from the
// caption table while the box still emits accepted and rejected. The dialog owns the box; the
// caller just places it in a layout.
QDialogButtonBox* OkCancel(QDialog* d) {
  auto* box = new QDialogButtonBox(d);
  box->addButton(CaptionQ(197, "OK"), QDialogButtonBox::AcceptRole);
  box->addButton(CaptionQ(199, "Cancel"), QDialogButtonBox::RejectRole);
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return box;
}

}  // namespace

TNSUserDlg::TNSUserDlg(bool isNew, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TNSUserDlg"));
  setWindowTitle(MessageQ(isNew ? 168 : 167));
  NameEdit = new QLineEdit(this);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  KeyEdit = new QLineEdit(this);
  KeyEdit->setObjectName(QStringLiteral("KeyEdit"));
  for (QLineEdit* e : {NameEdit, KeyEdit}) {
    // Counts characters of the edit's text; setText cuts a longer value to this length as well.
    e->setMaxLength(12);
    e->setFont(NetFixedFont(10));
  }
  RightsEdit = new QSpinBox(this);
  RightsEdit->setObjectName(QStringLiteral("RightsEdit"));
  RightsEdit->setRange(1, 2);
  // Stepping up from 2 gives 1 and stepping down from 1 gives 2.
  RightsEdit->setWrapping(true);
  LevelLabel = new QLabel(this);
  auto* form = new QFormLayout;
  form->addRow(MessageQ(170), NameEdit);
  form->addRow(MessageQ(171), KeyEdit);
  form->addRow(MessageQ(172), RightsEdit);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addWidget(LevelLabel);
  all->addWidget(OkCancel(this));
  // Keeps the text under the form in step with the level. setRange above has already moved the
  // spin box from its initial 0 to 1 without this handler, which is why the label gets its first
  // text separately below.
  QObject::connect(RightsEdit, &QSpinBox::valueChanged, this,
                   [this](int v) { LevelLabel->setText(MessageQ(v == 2 ? 174 : 173)); });
  LevelLabel->setText(MessageQ(173));
}

// A level other than 2 is shown as 1, so 0 or 3 both come back from ReadBack as 1 after OK.
void TNSUserDlg::Fill(const std::string& name, const std::string& key, int32_t level) {
  NameEdit->setText(SecurityText(name));
  KeyEdit->setText(SecurityText(key));
  RightsEdit->setValue(level == 2 ? 2 : 1);
  LevelLabel->setText(MessageQ(RightsEdit->value() == 2 ? 174 : 173));
}

void TNSUserDlg::ReadBack(std::string& name, std::string& key, int32_t& level) const {
  // This cut counts bytes of the converted string, whereas the edit's own limit counts characters.
  name = SecurityString(NameEdit->text()).substr(0, 30);
  key = SecurityString(KeyEdit->text()).substr(0, 30);
  level = RightsEdit->value();
}

// The values serve as input and output: they fill the dialog, and they are overwritten on OK
// alone. After Cancel the caller still holds what it passed in.
bool RunUserEntryDialog(bool isNew, std::string& name, std::string& key, int32_t& level, QWidget* parent) {
  TNSUserDlg d(isNew, parent);
  d.Fill(name, key, level);
  if (d.exec() != QDialog::Accepted) return false;
  d.ReadBack(name, key, level);
  return true;
}

TSecDlg::TSecDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TSecDlg"));
  setWindowTitle(MessageQ(157));
  auto* accept = new QGroupBox(MessageQ(158), this);
  auto* acceptLayout = new QVBoxLayout(accept);
  for (int i = 0; i < 4; ++i) {
    // The button's index is the accept mode itself, with captions from messages 159 to 162.
    // Sharing one parent makes the four buttons exclude each other.
    RadioGroup1[static_cast<size_t>(i)] = new QRadioButton(MessageQ(159 + i), accept);
    acceptLayout->addWidget(RadioGroup1[static_cast<size_t>(i)]);
  }
  auto* users = new QGroupBox(MessageQ(163), this);
  auto* usersLayout = new QVBoxLayout(users);
  usersLayout->addWidget(new QLabel(MessageQ(164), users));
  ListBox1 = new QListWidget(users);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  // Rows are kept in text order, so a row number says nothing about the position in AccessList.
  // Apply walks the rows and therefore adds the entries in this sorted order.
  ListBox1->setSortingEnabled(true);
  ListBox1->setFont(NetFixedFont(10));
  usersLayout->addWidget(ListBox1);
  EditButton = new QPushButton(MessageQ(167), users);
  AddButton = new QPushButton(MessageQ(168), users);
  RemoveButton = new QPushButton(MessageQ(169), users);
  auto* userButtons = new QHBoxLayout;
  for (QPushButton* b : {EditButton, AddButton, RemoveButton}) userButtons->addWidget(b);
  usersLayout->addLayout(userButtons);
  auto box = [this](int n) { return new QCheckBox(MessageQ(n), this); };
  AllowKeyChange = box(165);
  AllowLevel2 = box(166);
  DisplayFar = box(178);
  AutoReceiving = box(183);
  LaunchOnSend = box(184);
  LaunchOnReceive = box(185);
  auto* service = new QGroupBox(MessageQ(179), this);
  auto* serviceLayout = new QVBoxLayout(service);
  AllowUpdate = new QCheckBox(MessageQ(180), service);
  AcceptBlock = new QCheckBox(MessageQ(181), service);
  ShowService = new QCheckBox(MessageQ(182), service);
  for (QCheckBox* b : {AllowUpdate, AcceptBlock, ShowService}) serviceLayout->addWidget(b);
  DefaultButton = new QPushButton(CaptionQ(230, "All by default"), this);
  HelpButton = new QPushButton(CaptionQ(108, "Help"), this);
  auto* options = new QVBoxLayout;
  options->addWidget(accept);
  for (QCheckBox* b : {AllowKeyChange, AllowLevel2, DisplayFar, AutoReceiving, LaunchOnSend, LaunchOnReceive})
    options->addWidget(b);
  options->addWidget(service);
  options->addStretch();
  auto* columns = new QHBoxLayout;
  columns->addLayout(options);
  columns->addWidget(users, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(DefaultButton);
  bottom->addWidget(HelpButton);
  bottom->addStretch();
  bottom->addWidget(OkCancel(this));
  auto* all = new QVBoxLayout(this);
  all->addLayout(columns, 1);
  all->addLayout(bottom);
  QObject::connect(AddButton, &QPushButton::clicked, this, [this] { AddUser(); });
  QObject::connect(EditButton, &QPushButton::clicked, this, [this] { EditUser(); });
  QObject::connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveUser(); });
  QObject::connect(DefaultButton, &QPushButton::clicked, this, [this] { AllByDefault(); });
  // Needs no state of the dialog. The topic is word 76 of table 1, a blank and the far command
  // word, looked up in the help file that matches the interface language.
  QObject::connect(HelpButton, &QPushButton::clicked, this, [] {
    std::string word;
    GetTableWord(1, 76, word);
    ShowHelpTopic(InProgramFolder(InterfaceLanguage == 1 ? "QdWCommands1E.txt" : "QdWCommands1L.txt"),
                  word + " " + NetWordText(kNetFarCommand));
  });
}

void TSecDlg::Fill() {
  // The mode indexes an array of four buttons, so a stored value outside 0 to 3 is brought to the
  // nearest end: 7 checks button 3.
  const int32_t mode = std::clamp<int32_t>(AccessList.acceptMode, 0, 3);
  RadioGroup1[static_cast<size_t>(mode)]->setChecked(true);
  ListBox1->clear();
  // Slots of the entry array from count onwards are not in use and get no line.
  for (int i = 0; i < AccessList.count; ++i)
    ListBox1->addItem(SecurityText(FormatAccessLine(AccessList.entries[static_cast<size_t>(i)])));
  AllowKeyChange->setChecked(AccessList.allowKeyChange);
  AllowLevel2->setChecked(AccessList.allowLevel2);
  AutoReceiving->setChecked(AccessList.autoFileReceiving);
  DisplayFar->setChecked(DisplayFarCommands);
  LaunchOnSend->setChecked(ShowAutoSend);
  LaunchOnReceive->setChecked(ShowAutoReceive);
  AllowUpdate->setChecked(AllowUpdateMessages);
  AcceptBlock->setChecked(AcceptBlockControl);
  ShowService->setChecked(DisplayUpdateMessages);
}

void TSecDlg::Apply() const {
  // With no button checked the stored mode stays as it is; after Fill one of them is checked.
  for (int i = 0; i < 4; ++i)
    if (RadioGroup1[static_cast<size_t>(i)]->isChecked()) AccessList.acceptMode = i;
  AccessList.allowKeyChange = AllowKeyChange->isChecked();
  AccessList.allowLevel2 = AllowLevel2->isChecked();
  AccessList.autoFileReceiving = AutoReceiving->isChecked();
  DisplayFarCommands = DisplayFar->isChecked();
  ShowAutoSend = LaunchOnSend->isChecked();
  ShowAutoReceive = LaunchOnReceive->isChecked();
  AllowUpdateMessages = AllowUpdate->isChecked();
  AcceptBlockControl = AcceptBlock->isChecked();
  DisplayUpdateMessages = ShowService->isChecked();
  // Rebuilt from the lines: every entry starts locked again.
  for (AccessEntry& e : AccessList.entries) e = AccessEntry{};
  // The list is emptied before the rows are added back, so a user removed in the dialog does not
  // survive.
  AccessList.count = 0;
  for (int i = 0; i < ListBox1->count(); ++i) {
    // The row's text is the only source here: what an entry held beyond its line is not carried
    // over.
    const AccessEntry e = ParseAccessLine(SecurityString(ListBox1->item(i)->text()));
    AddAccessEntry(e.name, e.key, e.level);
  }
}

// Sets the widgets only, so the defaults count once OK is pressed and Cancel still drops them. The
// user list is left alone.
void TSecDlg::AllByDefault() {
  RadioGroup1[0]->setChecked(true);
  DisplayFar->setChecked(true);
  AllowLevel2->setChecked(false);
  AllowKeyChange->setChecked(true);
  AllowUpdate->setChecked(false);
  AcceptBlock->setChecked(false);
  ShowService->setChecked(true);
  AutoReceiving->setChecked(false);
  LaunchOnSend->setChecked(true);
  LaunchOnReceive->setChecked(true);
}

// A new entry starts with empty texts and level 1. The tests run in order: after Cancel nothing is
// validated, and an entry that fails validation adds no line.
void TSecDlg::AddUser() {
  std::string name, key;
  int32_t level = 1;
  if (!UserEntryDialog(true, name, key, level, this) || !ValidateUserEntry(name, key, level)) return;
  ListBox1->addItem(SecurityText(FormatAccessLine(AccessEntry{name, key, level, false})));
}

// Works on the current row and does nothing without one. The line is parsed, edited and written
// back to the same item; Cancel or a failed validation leaves the old text. As the list is sorted,
// the new text can move the row.
void TSecDlg::EditUser() {
  QListWidgetItem* item = ListBox1->currentItem();
  if (!item) return;
  AccessEntry e = ParseAccessLine(SecurityString(item->text()));
  if (!UserEntryDialog(false, e.name, e.key, e.level, this) || !ValidateUserEntry(e.name, e.key, e.level)) return;
  item->setText(SecurityText(FormatAccessLine(e)));
}

// Deleting a QListWidgetItem also takes it out of its list. Without a current row the pointer is
// null and the delete has no effect.
void TSecDlg::RemoveUser() { delete ListBox1->currentItem(); }

// The dialog lives on the stack for one run, so Apply has to read the widgets before this function
// returns.
void RunSecurityDialog(QWidget* parent) {
  TSecDlg d(parent);
  d.Fill();
  if (d.exec() == QDialog::Accepted) d.Apply();
}

}  // namespace qdw
