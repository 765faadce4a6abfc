/*
 * Shows the UDP traffic kept by UdpMessaging and lets the user send a line by hand. Data flows one
 * way: the model calls its changed hook, Refresh compares the model's counters with those already
 * shown and brings the text box, state, port and visibility up to date. User actions go to
 * UdpMessaging rather than to the widgets. InstallUdpWindow sets the hooks that create, refresh
 * and free the single window.
 */
#include "kv/communicator/ui/UDPForm.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "kv/foundation/ui/FormTexts.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/LineLog.h"

#include <algorithm>

namespace kv::communicator {
namespace {

QPointer<TUDPForm> theWindow;

}  // namespace

TUDPForm::TUDPForm(UdpMessaging& udp, QWidget* parent) : QWidget(parent), udp_(udp) {
  setObjectName("TUDPForm");
  box_ = new QTextEdit(this);
  box_->setReadOnly(true);
  box_->setObjectName("Memo1");
  address_ = new QLineEdit("*", this);
  address_->setObjectName("AddressEdit");
  port_ = new QLineEdit(this);
  port_->setObjectName("PortEdit");
  input_ = new QLineEdit(this);
  input_->setObjectName("InputEdit");
  send_ = new QPushButton(this);
  send_->setObjectName("SendBtn");
  send_->setDefault(true);
  exit_ = new QPushButton(this);
  exit_->setObjectName("ExitBtn");
  state_ = new QLabel(this);
  state_->setObjectName("StateLabel");
  addressLabel_ = new QLabel(this);
  portLabel_ = new QLabel(this);
  // The captions are set here, once all the labels and buttons they go into exist.
  SayOwnTexts();

  auto* fields = new QGridLayout;
  fields->addWidget(addressLabel_, 0, 0);
  fields->addWidget(address_, 0, 1);
  fields->addWidget(portLabel_, 0, 2);
  fields->addWidget(port_, 0, 3);
  auto* line = new QHBoxLayout;
  line->addWidget(input_, 1);
  line->addWidget(send_);
  line->addWidget(exit_);
  // The box keeps 10 from the right edge and 10 above the input line as the window resizes.
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(10, 10, 10, 10);
  all->setSpacing(10);
  all->addWidget(state_);
  all->addLayout(fields);
  all->addWidget(box_, 1);
  all->addLayout(line);
  resize(420, 320);

  connect(send_, &QPushButton::clicked, this, &TUDPForm::SendClicked);
  connect(input_, &QLineEdit::returnPressed, this, &TUDPForm::SendClicked);
  connect(exit_, &QPushButton::clicked, this, [this] { udp_.HideUdpWindow(); });
  Refresh();
}

void TUDPForm::Refresh() {
  const auto& model = udp_.Window();
  // A clear is noticed by its counter, since new lines may have followed it and an empty list
  // would not show. The box is emptied before those lines are appended.
  if (model.clears != shownClears_) {
    platform::ClearLogLines(box_);
    shownClears_ = model.clears;
  }
  // Traffic comes a line at a time and in floods: the new lines go in with the next turn
  // of the event loop, trimmed by the model's own rule.
  const size_t fresh = static_cast<size_t>(std::min<uint64_t>(model.added - shownAdded_, model.lines.size()));
  for (size_t i = model.lines.size() - fresh; i < model.lines.size(); ++i)
    platform::AppendLogLine(box_, platform::ToQString(model.lines[i]), {},
                            {int(kUdpBoxLines) - 1, int(kUdpBoxLinesDropped)});
  // Remembering the total, not the list's length, keeps the count right when the model drops old
  // lines. With 100 shown, 105 added and 3 lines kept, the smaller of 5 and 3 is appended. The
  // total must never fall, as the subtraction is unsigned.
  shownAdded_ = model.added;
  state_->setText(platform::ToQString(model.stateText));
  // A port being typed is not overwritten by traffic that happens to refresh the window.
  if (!port_->hasFocus()) port_->setText(QString::number(model.portField));
  if (model.visible && !isVisible()) show();
  if (!model.visible && isVisible()) hide();
}

void TUDPForm::SayOwnTexts() {
  setWindowTitle(Said("NET", "МРЕЖА"));
  send_->setText(Said("Send", "Изпрати"));
  exit_->setText(Said("Exit", "Изход"));
  addressLabel_->setText(Said("SendTo IP Address:", "Изпрати до IP адрес:"));
  portLabel_->setText(Said("Use Port:", "Порт:"));
}

// Another configuration's language (its Qt texts are installed anew) is spoken at once.
void TUDPForm::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::LanguageChange) return;
  SayOwnTexts();
  udp_.SayStateAgain();
  state_->setText(platform::ToQString(udp_.Window().stateText));
}

void TUDPForm::closeEvent(QCloseEvent* e) {
  // Qt's own close is refused and the request goes through UdpMessaging, as with the exit button,
  // so that the model's visible flag and the window stay in step.
  e->ignore();
  udp_.HideUdpWindow();
}

void TUDPForm::SendClicked() {
  // The line is cleared only when it was sent; after a failure the user can correct the address or
  // port and try again.
  if (udp_.SendByHand(platform::FromQString(address_->text()), platform::FromQString(port_->text()),
                      platform::FromQString(input_->text())))
    input_->clear();
}

void InstallUdpWindow(UdpMessaging& udp) {
  // The create hook keeps a reference to udp, so the object must outlive these hooks.
  auto& model = udp.Window();
  model.create = [&udp] {
    if (!theWindow) theWindow = new TUDPForm(udp);
  };
  model.destroy = [] {
    // Deletion waits for the event loop, since the window may be in the middle of one of its own
    // events. The pointer is cleared at once, so changed no longer reaches the old window and
    // create can make a new one.
    if (theWindow) theWindow->deleteLater();
    theWindow = nullptr;
  };
  model.changed = [] {
    if (theWindow) theWindow->Refresh();
  };
}

TUDPForm* UdpWindow() { return theWindow; }

}  // namespace kv::communicator
