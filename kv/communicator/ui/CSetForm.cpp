/*
 * Shows the caller's settings record in a modal dialog and writes the edits back to it. Fill
 * copies the record into the widgets, at the end of construction and again after a reset to
 * defaults; ReadBack copies the widgets into the record on OK. Colours, defaults and a found
 * server address go into the record at once, so Cancel does not take them back. The caller should
 * therefore pass a working copy and use it only when the dialog was accepted.
 */
#include "kv/communicator/ui/CSetForm.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "kv/communicator/SettingsDialogRules.h"
#include "kv/communicator/ui/SSFindForm.h"
#include "kv/communicator/ui/SecurityDlg.h"
#include "kv/communicator/ui/WindowTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/qt/QtText.h"

namespace kv::communicator {
namespace {

// Spaces at the ends are dropped, so an edit holding only blanks reads as empty.
std::string B(const QString& s) { return platform::FromQString(s.trimmed()); }

// Red is the low byte, then green, then blue: 0xFF8000 is red 0, green 128, blue 255.
QColor Colour(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QIcon Swatch(int32_t c) {
  QPixmap p(16, 16);
  p.fill(Colour(c));
  return QIcon(p);
}

}  // namespace

// The record is edited in place, so it must outlive the dialog.
TCSetForm::TCSetForm(ClientSettings& working, bool active, QWidget* parent) : QDialog(parent), working_(working) {
  setObjectName("TCSetForm");
  setWindowTitle(OwnShown("Настройки"));
  nick_ = new QLineEdit(this);
  nick_->setObjectName("NickEdit");
  nick_->setMaxLength(11);
  address_ = new QLineEdit(this);
  address_->setObjectName("AddressEdit");
  chatPort_ = new QLineEdit(this);
  chatPort_->setObjectName("PortEdit");
  filePort_ = new QLineEdit(this);
  filePort_->setObjectName("FilePortEdit");
  packet_ = new QLineEdit(this);
  packet_->setObjectName("PacketEdit");
  fontSize_ = new QSpinBox(this);
  fontSize_->setObjectName("FontSizeEdit");
  fontSize_->setRange(6, 72);
  colours_ = new QListWidget(this);
  colours_->setObjectName("ColourList");
  popupChat_ = new QCheckBox(OwnShown("Отваряй прозорец за чат"), this);
  popupChat_->setObjectName("PopupChatBox");
  popupFile_ = new QCheckBox(OwnShown("Отваряй файлов прозорец"), this);
  popupFile_->setObjectName("PopupFileBox");
  auto* security = new QPushButton(OwnShown("Мерки за сигурност"), this);
  security->setObjectName("SecurityBtn");
  signal_ = new QLineEdit(this);
  signal_->setObjectName("SignalEdit");
  serverName_ = new QLineEdit(this);
  serverName_->setObjectName("ServerNameEdit");
  auto* findOne = new QPushButton(OwnShown("Намери го!"), this);
  findOne->setObjectName("FindOneBtn");
  auto* findAll = new QPushButton(OwnShown("Донеси всички"), this);
  findAll->setObjectName("FindAllBtn");
  auto* defaults = new QPushButton(OwnShown("Всичко по подразбиране"), this);
  defaults->setObjectName("DefaultsBtn");
  auto* ok = new QPushButton(OwnShown("Да"), this);
  ok->setObjectName("OkBtn");
  ok->setDefault(true);
  auto* cancel = new QPushButton(OwnShown("Отказ"), this);
  cancel->setObjectName("CancelBtn");
  // While active, what the connection was made with cannot be edited or looked up anew. The nick
  // stays open, since AcceptSettingsDialog turns a new one into a request to the server. The casts
  // give the braced list one element type.
  for (QWidget* w : {static_cast<QWidget*>(address_), static_cast<QWidget*>(chatPort_),
                     static_cast<QWidget*>(filePort_), static_cast<QWidget*>(packet_), static_cast<QWidget*>(findOne),
                     static_cast<QWidget*>(findAll)})
    w->setEnabled(!active);

  auto* form = new QFormLayout;
  form->addRow(OwnShown("Ник : "), nick_);
  form->addRow(OwnShown("Свържи се с IP адрес : "), address_);
  form->addRow(OwnShown("Порт :"), chatPort_);
  form->addRow(OwnShown("Файлов порт : "), filePort_);
  form->addRow(OwnShown("Размер на пакета : "), packet_);
  form->addRow(OwnShown("Размер на шрифта : "), fontSize_);
  form->addRow(OwnShown("Цветове : "), colours_);
  form->addRow(popupChat_);
  form->addRow(popupFile_);
  form->addRow(security);
  form->addRow(OwnShown("Питай сигнален сървър:"), signal_);
  form->addRow(OwnShown("И търси сървър с име:"), serverName_);
  auto* find = new QHBoxLayout;
  find->addWidget(findOne);
  find->addWidget(findAll);
  form->addRow(find);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(defaults);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addLayout(buttons);

  // Typed text reaches the record only here; Cancel goes straight to reject and leaves it in the
  // widgets.
  connect(ok, &QPushButton::clicked, this, [this] {
    ReadBack();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Fill has to follow the reset: otherwise the edits would keep the old values, and ReadBack
  // would put them back over the defaults on OK.
  connect(defaults, &QPushButton::clicked, this, [this] {
    SetDefaultClientSettings(working_, [] { return 0; });
    Fill();
  });
  connect(colours_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // The row serves as the index into the colour array, which holds because Fill adds the items
    // in array order.
    const int i = colours_->row(item);
    ChatColour& c = working_.colours[static_cast<size_t>(i)];
    const QColor chosen = QColorDialog::getColor(Colour(c.colour), this);
    // Leaving the colour dialog without a choice returns an invalid colour; the record and the
    // icon then stay as they are.
    if (!chosen.isValid()) return;
    // Packs the bytes the way Colour unpacks them: red 0, green 128, blue 255 give 0 + 32768 +
    // 16711680 = 16744448, which is 0xFF8000.
    c.colour = chosen.red() + 256 * chosen.green() + 65536 * chosen.blue();
    item->setIcon(Swatch(c.colour));
  });
  connect(security, &QPushButton::clicked, this, [this] { ExecuteSecurityDialog(working_.security); });
  connect(findOne, &QPushButton::clicked, this, [this] { FindServer(false); });
  connect(findAll, &QPushButton::clicked, this, [this] { FindServer(true); });
  // Comes last because Fill writes to widgets that must exist by now.
  Fill();
}

void TCSetForm::Fill() {
  nick_->setText(Q(working_.nick));
  address_->setText(Q(working_.serverAddress));
  chatPort_->setText(QString::number(working_.chatPort));
  filePort_->setText(QString::number(working_.filePort));
  packet_->setText(QString::number(working_.packetSize));
  fontSize_->setValue(working_.fontSize);
  // Fill can run more than once; without clearing, a reset to defaults would append six more rows,
  // and their numbers would no longer index the colour array.
  colours_->clear();
  for (int i = 0; i < 6; ++i)
    colours_->addItem(new QListWidgetItem(Swatch(working_.colours[static_cast<size_t>(i)].colour), Q(ChatColourRole(i))));
  colours_->setCurrentRow(2);
  popupChat_->setChecked(working_.popupPrivateWindows);
  popupFile_->setChecked(working_.popupFileWindow);
  signal_->setText(Q(working_.signalServer));
  serverName_->setText(Q(working_.serverName));
}

// An empty name stands for all servers, as in SignalQuestion. The edits are read directly because
// the record does not hold newly typed text until OK.
void TCSetForm::FindServer(bool all) {
  std::string chosen;
  if (!AskSignalServer(all ? std::string() : B(serverName_->text()), B(signal_->text()), chosen)) return;
  // A listed entry is "<field>:<address>[:...]"; a named server's answer is the address.
  const std::string address = all ? SplitTextAtChar(SplitTextAtChar(chosen, ':').tail, ':').head : chosen;
  // For a listed "a:b:c" the first split leaves "b:c" and the second takes "b". When nothing is
  // left, the address already entered stays.
  if (address.empty()) return;
  // The edit is updated along with the record, since ReadBack copies the edit over the record on
  // OK and would otherwise bring the former address back.
  working_.serverAddress = CutText(address, 20);
  address_->setText(Q(working_.serverAddress));
}

// Each number falls back on what the record holds now: with 512 there, a packet edit of "12x", "0"
// or nothing leaves 512. After a reset the fallback is the default value. Colours are not read
// here, as the double click has already stored them.
void TCSetForm::ReadBack() {
  working_.chatPort = DialogNumberOr(B(chatPort_->text()), working_.chatPort);
  working_.filePort = DialogNumberOr(B(filePort_->text()), working_.filePort);
  working_.packetSize = DialogNumberOr(B(packet_->text()), working_.packetSize);
  working_.fontSize = fontSize_->value();
  working_.nick = B(nick_->text());
  working_.serverAddress = B(address_->text());
  working_.signalServer = B(signal_->text());
  working_.serverName = B(serverName_->text());
  working_.popupPrivateWindows = popupChat_->isChecked();
  working_.popupFileWindow = popupFile_->isChecked();
}

// Blocks until the dialog closes. False means the person did not confirm, not that the record is
// unchanged.
bool ExecuteClientSettingsDialog(ClientSettings& working, bool active) {
  TCSetForm form(working, active);
  return form.exec() == QDialog::Accepted;
}

}  // namespace kv::communicator
