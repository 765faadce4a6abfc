/*
 * Shows the state of the server and passes button clicks on to it. The server side reaches the
 * window in two ways: through the ServerView methods for lines, users and times, and through the
 * hooks that InstallServerWindow fills in to create, show and destroy it. UpdateServerForm derives
 * the enabled buttons, labels and title from the server and the lists, and runs after changes to
 * either. Clients count from 1 and list rows from 0, so client i stands in row i - 1 of ListBox1,
 * with its connected time in the same row of ListBox2.
 */
#include "qdw/network/ui/NetServerForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/Clock.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/ui/SaidText.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/network/server/NetServer.h"
#include "qdw/network/server/ServerState.h"
#include "qdw/network/ui/DialogTexts.h"
#include "qdw/network/ui/NetOutput.h"
#include "qdw/network/ui/ServerSettingsDialog.h"

namespace qdw {

namespace {

// Set by the create hook and cleared by the destroy hook, not by the form itself. While it is null
// the other hooks do nothing, except that a message box opens without a parent.
TNetServerForm* serverForm = nullptr;

ServerCore* Core() { return Server() ? &Server()->core : nullptr; }

QPushButton* Button(QWidget* parent, const char* name) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  return b;
}

QLabel* Label(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  return l;
}

}  // namespace

TNetServerForm::TNetServerForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TNetServerForm");
  Button1 = Button(this, "Button1");
  Button2 = Button(this, "Button2");
  Button3 = Button(this, "Button3");
  Button4 = Button(this, "Button4");
  Button5 = Button(this, "Button5");
  Button6 = Button(this, "Button6");
  Button7 = Button(this, "Button7");
  Label1 = Label(this, "Label1");
  Label2 = Label(this, "Label2");
  Label3 = Label(this, "Label3");
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox2 = new QListWidget(this);
  ListBox2->setObjectName("ListBox2");
  ListBox2->setSelectionMode(QAbstractItemView::NoSelection);
  ListBox2->setMaximumWidth(70);
  RichEdit1 = new QTextEdit(this);
  RichEdit1->setObjectName("RichEdit1");
  RichEdit1->setReadOnly(true);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  PaintBox1 = new QFrame(this);
  PaintBox1->setObjectName("PaintBox1");
  PaintBox1->setFixedSize(16, 16);
  PaintBox1->setFrameShape(QFrame::Box);

  auto* copy = new QAction(this);
  copy->setObjectName("CopyAction");
  copy->setText(Said("Copy", "Копирай"));
  RichEdit1->setContextMenuPolicy(Qt::ActionsContextMenu);
  RichEdit1->addAction(copy);
  connect(copy, &QAction::triggered, this, [this] { RichEdit1->copy(); });

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Button1, Button2, Button4, Button5, Button6, Button7}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(PaintBox1);
  auto* labels = new QHBoxLayout;
  labels->addWidget(Label1, 1);
  labels->addWidget(Label2);
  labels->addWidget(Label3);
  auto* lists = new QHBoxLayout;
  auto* users = new QHBoxLayout;
  users->setSpacing(0);
  users->addWidget(ListBox1);
  users->addWidget(ListBox2);
  auto* userBox = new QWidget(this);
  userBox->setLayout(users);
  userBox->setMaximumWidth(220);
  lists->addWidget(userBox);
  lists->addWidget(RichEdit1, 1);
  auto* input = new QHBoxLayout;
  input->addWidget(Edit1, 1);
  input->addWidget(Button3);
  auto* v = new QVBoxLayout(this);
  v->addLayout(buttons);
  v->addLayout(labels);
  v->addLayout(lists, 1);
  v->addLayout(input);
  resize(640, 360);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  connect(Edit1, &QLineEdit::returnPressed, this, [this] { Button3Click(); });
  // Button5 is enabled by the selection, so each change of it must rerun the update.
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { UpdateServerForm(); });
  // The captions need the finished layout, since SetServerCaptions widens the window from its size
  // hint.
  SetServerCaptions();
  ApplyServerColours();
  Edit1->setFont(NetFixedFont(ServerSettings.fontSize));
  SetIndicatorColour(PaintBox1, kIndicatorColour1);
}

void TNetServerForm::Show(const std::string& sender, const std::string& text, int colourRole) {
  // A role outside the colour table is moved to its nearest end, -1 to 0 for example, so the index
  // stays inside the array.
  const int role = std::clamp(colourRole, 0, kNetColourCount - 1);
  ShowNetOutput(RichEdit1, sender, text, ServerSettings.colours[static_cast<size_t>(role)].colour, ServerSettings.fontSize);
}

void TNetServerForm::UsersChanged() {
  ServerCore* core = Core();
  const int n = core ? core->Count() : 0;
  // Rebuilt only where it differs, so a selection survives other clients' changes.
  while (ListBox1->count() > n) delete ListBox1->takeItem(ListBox1->count() - 1);
  for (int i = 1; i <= n; ++i) {
    const QString nick = platform::ToQString(core->Client(i).nick);
    if (i <= ListBox1->count()) {
      if (ListBox1->item(i - 1)->text() != nick) ListBox1->item(i - 1)->setText(nick);
    } else {
      ListBox1->addItem(nick);
    }
  }
  Label3->setText(MessageQ(105) + ":" + QString::number(n));
  RefreshConnectedTimes();
  UpdateServerForm();
}

void TNetServerForm::Indicator(uint32_t colour) { SetIndicatorColour(PaintBox1, colour); }

void TNetServerForm::SetServerCaptions() {
  Button1->setText(MessageQ(94));
  Button2->setText(MessageQ(95));
  Button4->setText(MessageQ(96));
  Button3->setText(MessageQ(97));
  Button5->setText(MessageQ(98));
  Button6->setText(MessageQ(99));
  Button7->setText(MessageQ(195));
  // Longer captions of another language widen the window rather than being cut.
  for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5, Button6, Button7})
    b->setMinimumWidth(b->sizeHint().width());
  // Activating the layout makes it take in the new minimum widths before its hint is read. The
  // window only grows: at a width of 640 a hint of 700 gives 700, and a hint of 500 leaves 640.
  if (layout()) {
    layout()->activate();
    resize(std::max(width(), layout()->sizeHint().width()), height());
  }
  RichEdit1->setFont(NetFixedFont(ServerSettings.fontSize));
}

void TNetServerForm::ApplyServerColours() {
  const QColor back = NetColour(ServerSettings.colours[kColourBackground].colour);
  const QColor text = NetColour(ServerSettings.colours[kColourInput].colour);
  for (QWidget* w : std::initializer_list<QWidget*>{ListBox1, ListBox2, RichEdit1, Edit1}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, back);
    // RichEdit1 is left out because each of its lines carries its own colour in its format.
    if (w == Edit1 || w == ListBox1 || w == ListBox2) p.setColor(QPalette::Text, text);
    w->setPalette(p);
  }
}

void TNetServerForm::UpdateServerForm() {
  NetServer* s = Server();
  const bool listening = s && s->listening;
  const bool active = s && s->host.IsListening();
  const int users = s ? s->core.Count() : 0;
  // Button4 needs both the server's flag and the host to be off, while Button1 and Button2 go by
  // the host alone, so just one of those two is enabled at a time.
  Button4->setEnabled(!listening && !active);
  Button1->setEnabled(!active);
  Button2->setEnabled(active);
  Button3->setEnabled(users > 0);
  Button5->setEnabled(!ListBox1->selectedItems().isEmpty());
  Button6->setEnabled(ListBox1->count() > 0);
  Button7->setEnabled(ServerSettings.log.active);
  Label1->setText(QStringLiteral("*"));
  Label2->clear();
  Label3->clear();
  if (!listening) {
    setWindowTitle(MessageQ(107));
    return;
  }
  QString state = MessageQ(103);
  // The entry number is shown from 1: current 0 with a countdown of 5 adds "1+5" when registered
  // and "1.5" when not. A current below 0 means no entry, so nothing is added.
  if (ServerSettings.signIn && s->directory.current >= 0) {
    const DirectoryEntry& e = s->directory.entries[static_cast<size_t>(s->directory.current)];
    state += QString::number(s->directory.current + 1) + (e.registered ? "+" : ".") + QString::number(e.countdown);
  }
  Label1->setText(state);
  Label2->setText(MessageQ(104) + ":" + QString::number(s->host.Port()));
  Label3->setText(MessageQ(105) + ":" + QString::number(users));
  setWindowTitle(MessageQ(106) + ": " + platform::ToQString(s->hostName) + "(" + platform::ToQString(s->ipText) + ")");
}

void TNetServerForm::RefreshConnectedTimes() {
  ServerCore* core = Core();
  ListBox2->clear();
  const double now = platform::DateTimeNow();
  for (int i = 0; i < ListBox1->count(); ++i) {
    // A row without a client, as when the server is gone, gets an empty time, so that both lists
    // keep the same number of rows.
    if (!core || i + 1 > core->Count()) {
      ListBox2->addItem(QString());
      continue;
    }
    // Only the time of day of the difference counts: it wraps after 24 hours.
    const int64_t ms = MillisecondsOfDay(now - core->Client(i + 1).connectTime);
    ListBox2->addItem(QString::fromLatin1(SecondsToClockText(ms / 1000).substr(0, 5).c_str()));
  }
}

void TNetServerForm::ClearOutput() {
  ClearNetOutput(RichEdit1);
  ListBox1->clear();
  ListBox2->clear();
}

void TNetServerForm::Button1Click() { StartListening(); }

void TNetServerForm::Button2Click() { StopListening(); }

void TNetServerForm::Button3Click() {
  // Enter in Edit1 arrives here even while Button3 is disabled, so the server is asked again; when
  // it is not listening the typed text stays.
  if (!IsServerListening()) return;
  SendServerText(platform::FromQString(Edit1->text()));
  Edit1->clear();
}

void TNetServerForm::Button4Click() {
  NetServer* s = Server();
  if (!s || s->host.IsListening()) return;
  std::string portText = std::to_string(ServerSettings.port);
  // The dialog edits the interval times 100000, and the division below turns it back: a text of 30
  // gives 0.0003.
  std::string pingText = NumberToText(PingInterval * 100000.0);
  bool showPings = ServerSettings.showPings;
  const std::string logBefore = LogSettingsBytes(ServerSettings.log);
  if (RunServerSettingsDialog(portText, pingText, showPings, this)) {
    ServerSettings.showPings = showPings;
    // The core holds its own copies of these two, so a change in ServerSettings alone would not
    // reach it.
    s->core.showPings = showPings;
    s->core.welcomeText = WelcomeTextOf(ServerSettings.welcomeText);
  }
  // Also after Cancel, from the texts as they are.
  int32_t port = 0;
  ReadIntegerText(TrimBlanks(portText), port);
  // A number outside 0 to 65535, such as 70000, is dropped and the old port stays.
  if (port >= 0 && port <= 65535) ServerSettings.port = port;
  double ping = 0;
  if (ReadRealText(TrimBlanks(pingText), ping) && ping >= 0) PingInterval = ping / 100000.0;
  UpdateServerForm();
  ApplyServerColours();
  // Reopening with rewrite on empties the log: only new log settings may do that.
  if (LogSettingsBytes(ServerSettings.log) != logBefore) ReopenServerLog();
  Edit1->setFont(NetFixedFont(ServerSettings.fontSize));
  RichEdit1->setFont(NetFixedFont(ServerSettings.fontSize));
}

void TNetServerForm::Button5Click() {
  ServerCore* core = Core();
  if (!core) return;
  // Goes from the last row up, because removing a client can shorten the list during the loop, and
  // the rows still to visit then keep their places. The bound is tested again in case more than
  // one row went. The client is looked up by nick, and 0 means there is none by that name any
  // more.
  for (int i = ListBox1->count() - 1; i >= 0; --i) {
    if (i >= ListBox1->count() || !ListBox1->item(i)->isSelected()) continue;
    const int32_t k = core->FindClientByNick(platform::FromQString(ListBox1->item(i)->text()));
    if (k != 0) core->RemoveClient(k, ClosedConnectionReason(), true);
  }
  UpdateServerForm();
}

void TNetServerForm::Button6Click() {
  ServerCore* core = Core();
  if (!core) return;
  // The checks stay off while the clients are removed and must be switched on again on every way
  // out, so a return added between the two calls would leave them off.
  core->SetPingChecks(false);
  core->RemoveAllClients(ClosedConnectionReason());
  core->SetPingChecks(true);
  UpdateServerForm();
}

void TNetServerForm::Button7Click() {
  Button7->setEnabled(false);
  ViewServerLogFile();
  Button7->setEnabled(true);
}

void InstallServerWindow() {
  ServerWindowHooks& h = ServerWindow();
  h.create = []() -> ServerView* {
    // A second create returns the window already there. It has no parent, so the destroy hook is
    // what deletes it.
    if (!serverForm) serverForm = new TNetServerForm;
    return serverForm;
  };
  h.destroy = [] {
    delete serverForm;
    // Without the reset the other hooks would use a deleted window.
    serverForm = nullptr;
  };
  h.show = [] {
    if (serverForm) {
      serverForm->UpdateServerForm();
      serverForm->show();
    }
  };
  h.hide = [] {
    if (serverForm) serverForm->hide();
  };
  h.update = [] {
    if (serverForm) serverForm->UpdateServerForm();
  };
  h.directoryState = [](const std::string& text) {
    if (!serverForm) return;
    serverForm->Label1->setText(MessageQ(103) + platform::ToQString(text));
    // repaint() draws at once, without waiting for the event loop, so the text shows even while
    // the caller keeps the thread busy.
    serverForm->Label1->repaint();
  };
  h.clearOutput = [] {
    if (serverForm) serverForm->ClearOutput();
  };
  h.message = [](const std::string& text) {
    QMessageBox::information(serverForm, MessageQ(106), platform::ToQString(text));
  };
}

TNetServerForm* ServerForm() { return serverForm; }

}  // namespace qdw
