/*
 * Draws the network client's main window and turns its buttons, user list and input line into
 * calls on a NetClient, which reports back through the ClientView overrides. RefreshClientControls
 * derives button states, labels and title from the client's flags, so the handlers that start or
 * stop the connection end with it. User rows carry the nick as item data, which SelectedUser reads
 * back when a file is to be sent. Transfer state changes open and close the two file windows,
 * while byte reports are paced by a timer. InstallClientWindow must run before the window can be
 * created through the hooks.
 */
#include "qdw/network/ui/NetClientForm.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>

#include "platform/qt/Desktop.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/ui/SaidText.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/ui/ChatForm.h"
#include "qdw/network/ui/ClientSettingsDialog.h"
#include "qdw/network/ui/DialogTexts.h"
#include "qdw/network/ui/NetFileForms.h"
#include "qdw/network/ui/NetOutput.h"

namespace qdw {

namespace {

// The one client window, shared by the hooks below. It is null before the create hook runs and
// again after destroy.
TNetClientForm* form = nullptr;

QString NormalTitle() { return MessageQ(121) + QStringLiteral(" (") + MessageQ(114) + QStringLiteral(")"); }

}  // namespace

// Keeps a reference to the client, which must therefore outlive the window. The widgets are made
// first, then laid out, then connected; the first refresh comes last because it touches nearly all
// of them.
TNetClientForm::TNetClientForm(NetClient& client, QWidget* parent) : QWidget(parent, Qt::Window), client_(client) {
  setObjectName(QStringLiteral("TNetClientForm"));
  resize(600, 400);
  // Single shot: each held-back report starts the timer anew, and it stays quiet when no transfer
  // runs.
  progressPace_.setSingleShot(true);
  progressPace_.setInterval(100);
  connect(&progressPace_, &QTimer::timeout, this, [this] { ShowTransferProgress(); });
  auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  Button1 = static_cast<QPushButton*>(named(new QPushButton(MessageQ(116), this), "Button1"));
  Button2 = static_cast<QPushButton*>(named(new QPushButton(MessageQ(117), this), "Button2"));
  Button3 = static_cast<QPushButton*>(named(new QPushButton(MessageQ(97), this), "Button3"));
  Button4 = static_cast<QPushButton*>(named(new QPushButton(MessageQ(118), this), "Button4"));
  Button5 = static_cast<QPushButton*>(named(new QPushButton(MessageQ(119), this), "Button5"));
  Button5->setEnabled(false);
  Label5 = static_cast<QLabel*>(named(new QLabel(this), "Label5"));
  Label8 = static_cast<QLabel*>(named(new QLabel(this), "Label8"));
  LabelFSend = static_cast<QLabel*>(named(new QLabel(this), "LabelFSend"));
  LabelFRecv = static_cast<QLabel*>(named(new QLabel(this), "LabelFRecv"));
  PaintBox1 = static_cast<QFrame*>(named(new QFrame(this), "PaintBox1"));
  PaintBox1->setFixedSize(16, 16);
  PaintBox1->setAutoFillBackground(true);
  ListBox1 = static_cast<QListWidget*>(named(new QListWidget(this), "ListBox1"));
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  RichEdit1 = static_cast<QTextEdit*>(named(new QTextEdit(this), "RichEdit1"));
  RichEdit1->setReadOnly(true);
  RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
  Edit1 = static_cast<QLineEdit*>(named(new QLineEdit(this), "Edit1"));
  ProgressBar1 = static_cast<QProgressBar*>(named(new QProgressBar(this), "ProgressBar1"));
  ProgressBar2 = static_cast<QProgressBar*>(named(new QProgressBar(this), "ProgressBar2"));
  for (QProgressBar* b : {ProgressBar1, ProgressBar2}) {
    b->setTextVisible(false);
    b->setMaximumHeight(8);
    // QProgressBar has no clicked signal, so presses are caught in eventFilter.
    b->installEventFilter(this);
  }
  Copy1 = new QAction(MessageQ(218), this);
  GotoURL1 = new QAction(MessageQ(219), this);

  auto* buttons = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2), static_cast<QWidget*>(Button4),
                     static_cast<QWidget*>(PaintBox1), static_cast<QWidget*>(Label5)})
    buttons->addWidget(w);
  buttons->addStretch();
  buttons->addWidget(Label8);
  auto* input = new QHBoxLayout;
  input->addWidget(Edit1, 1);
  input->addWidget(Button3);
  input->addWidget(Button5);
  auto* left = new QVBoxLayout;
  left->addWidget(RichEdit1, 1);
  left->addLayout(input);
  left->addWidget(ProgressBar1);
  left->addWidget(ProgressBar2);
  auto* middle = new QHBoxLayout;
  middle->addLayout(left, 1);
  middle->addWidget(ListBox1);
  auto* all = new QVBoxLayout(this);
  all->addLayout(buttons);
  all->addLayout(middle, 1);
  auto* files = new QHBoxLayout;
  files->addWidget(LabelFSend);
  files->addWidget(LabelFRecv);
  files->addStretch();
  all->addLayout(files);

  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  QObject::connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  QObject::connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  QObject::connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  QObject::connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  QObject::connect(Edit1, &QLineEdit::returnPressed, this, [this] { Button3Click(); });
  QObject::connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
  QObject::connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { RefreshClientControls(); });
  QObject::connect(Copy1, &QAction::triggered, this, [this] { RichEdit1->copy(); });
  QObject::connect(GotoURL1, &QAction::triggered, this, [this] { GotoURL1Click(); });
  QObject::connect(RichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The selection is taken before the menu opens, and GotoURL1Click later works on this copy.
    // Surrounding blanks are trimmed, so a selection of blanks alone leaves the entry disabled.
    selectedText_ = platform::FromQString(RichEdit1->textCursor().selectedText().trimmed());
    GotoURL1->setEnabled(!selectedText_.empty());
    QMenu menu(this);
    menu.addAction(Copy1);
    menu.addAction(GotoURL1);
    menu.exec(RichEdit1->mapToGlobal(at));
  });
  ApplyClientColours();
  // Also fills the user list through UsersChanged, so ListBox1 and Label8 must exist by now.
  ApplyClientLayout();
  setWindowTitle(NormalTitle());
  ShowIdleBars();
  RefreshClientControls();
}

// While no transfer runs, the bars show queue filling instead of bytes; ProgressBar1 shows the
// received lines still waiting.
void TNetClientForm::ShowIdleBars() {
  SetBarIdle(ProgressBar1, static_cast<int>(client_.ReceivedLinesWaiting()), kInQueueSize);
  // Reports of the file connection are taken as they come: that queue never fills.
  SetBarIdle(ProgressBar2, 0, kInQueueSize);
}

// Sets the palettes only. The user rows have their own foreground colours, which change when
// UsersChanged rebuilds them, so after a colour change ApplyClientLayout has to follow, as in
// Button4Click.
void TNetClientForm::ApplyClientColours() {
  const QColor back = NetColour(ClientColours[kColourBackground].colour);
  const QColor text = NetColour(ClientColours[kColourInput].colour);
  for (QWidget* w : {static_cast<QWidget*>(RichEdit1), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(ListBox1)}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, back);
    p.setColor(QPalette::Text, text);
    w->setPalette(p);
  }
}

void TNetClientForm::ApplyClientLayout() {
  const QFont f = NetFixedFont(ClientFontSize);
  RichEdit1->setFont(f);
  Edit1->setFont(f);
  ListBox1->setFont(f);
  const QFontMetrics m(f);
  // The list is sized from sample texts: twelve digits, and a full address when addresses are
  // shown. With a font 8 pixels a character, that is 96 + 16 + 8 = 120 pixels without addresses,
  // and 17 characters or 136 pixels more with them.
  int width = m.horizontalAdvance(QStringLiteral("123456789012")) + 16;
  if (ShowUserAddresses) width += m.horizontalAdvance(QStringLiteral(" 255.255.255.255M"));
  ListBox1->setFixedWidth(width + 8);
  // Rows copy the list's font when they are built for users in the access list, so the rows are
  // made again after a font change.
  UsersChanged();
}

void TNetClientForm::ClearChat() { ClearNetOutput(RichEdit1); }

void TNetClientForm::ShowLine(const std::string& from, const std::string& text, uint32_t colour) {
  // The output limit is a global that ShowNetOutput takes no parameter for; the chat's own limit
  // is put in for this one call and the former value restored afterwards.
  const int32_t keep = MaxOutputLines;
  MaxOutputLines = MaxChatLines;
  ShowNetOutput(RichEdit1, from, text, colour, ClientFontSize);
  MaxOutputLines = keep;
}

// Rebuilds the whole list from the client's entries, each a nick and an address parted by a space.
// Rebuilding drops the selection.
void TNetClientForm::UsersChanged() {
  ListBox1->clear();
  for (const std::string& entry : client_.Users()) {
    std::string nick, address;
    SplitLongAtChar(entry, ' ', nick, address);
    auto* item = new QListWidgetItem(platform::ToQString(ShowUserAddresses ? entry : nick), ListBox1);
    // The nick is stored apart from the visible text, which may include the address; SelectedUser
    // and ListBox1DblClick look users up by it.
    item->setData(Qt::UserRole, platform::ToQString(nick));
    uint32_t colour = ClientColours[nick == client_.CurrentNick ? kColourOwn : kColourInput].colour;
    // Users with an access entry are italic. Permitted commands give the private colour, even over
    // the own-nick colour, and an open chat that is not locked makes the row bold.
    if (FindAccessEntry(nick) != 0) {
      QFont f = ListBox1->font();
      f.setItalic(true);
      if (CheckCommandAccess(nick).ok) colour = ClientColours[kColourPrivate].colour;
      const int c = client_.chats.Find(nick);
      f.setBold(c != 0 && !client_.chats.At(c).locked);
      item->setFont(f);
    }
    item->setForeground(NetColour(colour));
  }
  Label8->setText(MessageQ(105) + QStringLiteral(":") + QString::number(client_.Users().size()));
}

// Tells three stages apart: an active socket allows only Stop, a connection alone still keeps Send
// off, and registration enables it. Between connection and registration neither branch below runs,
// so Label5 and the window title keep their former text.
void TNetClientForm::RefreshClientControls() {
  const bool on = client_.ClientConnected;
  Button1->setEnabled(!on && !client_.SocketActive());
  Button4->setEnabled(!on && !client_.SocketActive());
  Button2->setEnabled(client_.SocketActive());
  Button3->setEnabled(on && client_.ClientRegistered);
  std::string nick, address;
  // A file can be offered only while no transfer runs and a listed user is selected, which is why
  // a selection change also triggers this refresh.
  Button5->setEnabled(on && client_.ClientRegistered && client_.transfer.TransferState == 0 &&
                      SelectedUser(nick, address));
  LabelFSend->setText(SendStateCode(client_.transfer.TransferState));
  LabelFRecv->setText(ReceiveStateCode(client_.transfer.TransferState));
  if (on && client_.ClientRegistered) {
    Label5->setText(MessageQ(120) + QStringLiteral(" ") + platform::ToQString(ServerHostName) + QStringLiteral(" ") +
                    platform::ToQString(ServerAddress));
    setWindowTitle(platform::ToQString(client_.CurrentNick));
  } else if (!on) {
    Label5->setText(MessageQ(115) + QStringLiteral(":") + platform::ToQString(ConfiguredNick));
    setWindowTitle(NormalTitle());
  }
  Label8->setText(MessageQ(105) + QStringLiteral(":") + QString::number(client_.Users().size()));
}

void TNetClientForm::Indicator(uint32_t colour) { SetIndicatorColour(PaintBox1, colour); }

void TNetClientForm::Beep() { QApplication::beep(); }

// An empty title ends the alert: the refresh puts back the title that fits the connection state.
void TNetClientForm::SetAlertTitle(const std::string& title) {
  if (title.empty())
    RefreshClientControls();
  else
    setWindowTitle(platform::ToQString(title));
}

void TNetClientForm::Button1Click() {
  client_.Start();
  RefreshClientControls();
}

void TNetClientForm::Button2Click() {
  client_.Stop();
  RefreshClientControls();
}

// Return in Edit1 comes here even when Button3 is disabled, so the connection is checked again.
void TNetClientForm::Button3Click() {
  if (!client_.ClientConnected) return;
  const std::string text = platform::FromQString(Edit1->text());
  if (text.empty()) return;
  // Button and input are off while SendInput runs, which keeps a second click or Return out.
  // RefreshClientControls then decides whether the button comes back.
  Button3->setEnabled(false);
  Edit1->setEnabled(false);
  client_.SendInput(text);
  Edit1->clear();
  Edit1->setEnabled(true);
  RefreshClientControls();
  // Disabling the field took the keyboard focus away; it is given back so that the user can type
  // on.
  Edit1->setFocus();
}

// Settings can be changed only while the socket is inactive. The ports travel through the dialog
// as text, and one that does not read as a number leaves the former port in place.
void TNetClientForm::Button4Click() {
  if (client_.SocketActive()) return;
  std::string port = std::to_string(ClientPort), filePort = std::to_string(FilePort);
  bool save = ClientAutoSave;
  if (RunClientSettingsDialog(ServerHostName, ServerAddress, port, save, ConfiguredNick, filePort, this)) {
    ClientAutoSave = save;
    client_.CurrentNick = ConfiguredNick;
    int32_t n = 0;
    if (ReadIntegerText(port, n)) ClientPort = n;
    if (ReadIntegerText(filePort, n)) FilePort = n;
  }
  // Done after Cancel as well as after OK.
  ApplyClientColours();
  ApplyClientLayout();
  RefreshClientControls();
}

// Several rows can be selected; the scan runs from the bottom, so with rows 1 and 3 selected, row
// 3 is taken. The address comes from the client's current list, and the result is false when the
// nick is no longer found there.
bool TNetClientForm::SelectedUser(std::string& nick, std::string& address) const {
  for (int i = ListBox1->count() - 1; i >= 0; --i) {
    if (!ListBox1->item(i)->isSelected()) continue;
    nick = platform::FromQString(ListBox1->item(i)->data(Qt::UserRole).toString());
    return client_.FindUser(nick, address) >= 0;
  }
  return false;
}

void TNetClientForm::Button5Click() {
  std::string nick, address;
  if (!client_.SocketActive() || !SelectedUser(nick, address)) return;
  // The nick and address found above serve the dialog title only; SendFileTo reads the selection
  // again once a path is chosen.
  const QString path = QFileDialog::getOpenFileName(
      this, platform::ToQString(LanguageSays("Send File to: ", "Изпращане на файл на: ") + nick + " (" + address + ")"), QString(), QString(), nullptr,
      QFileDialog::DontUseNativeDialog);
  if (!path.isEmpty()) SendFileTo(platform::FromQString(path));
}

// Without a selected user it returns false silently; the message appears only when the client
// refuses the offer.
bool TNetClientForm::SendFileTo(const std::string& path) {
  std::string nick, address;
  if (!SelectedUser(nick, address)) return false;
  if (!client_.OfferFile(nick, address, path, kNormalSend)) {
    QMessageBox::information(this, Said("Cannot send file", "Файлът не може да се изпрати"),
                             platform::ToQString(LanguageSays("Error getting File size \"", "Размерът на файла не може да се прочете \"") + path + "\""));
    return false;
  }
  return true;
}

bool TNetClientForm::FileOffered() {
  // Made at the first need and then reused, hidden in between. As a child of this window it is
  // deleted along with it.
  if (!fileForm) fileForm = new TNetFileForm(client_, this);
  fileForm->Update();
  fileForm->show();
  return true;
}

void TNetClientForm::TransferChanged() {
  const TransferControl& t = client_.transfer;
  progressShown_ = false;  // a new transfer or state shows its first report at once
  // A report held back from the previous state must not be drawn after the change.
  progressPace_.stop();
  // A program's send and an automatic receive show their window only when the access
  // list's settings ask for it; the user's own send always does.
  if (t.TransferState == 1 && (t.TransferMode == kNormalSend || ShowAutoSend)) {
    if (!senderForm) senderForm = new TFileSenderForm(client_, this);
    if (!senderForm->isVisible()) senderForm->show();
  }
  if (t.TransferState == 4 && (t.TransferMode == kAutoReceive || t.TransferMode == kFastReceive) && ShowAutoReceive) {
    if (!fileForm) fileForm = new TNetFileForm(client_, this);
    if (!fileForm->isVisible()) fileForm->show();
  }
  // Comes after the windows may have been shown, since only visible ones are updated; a window
  // opened just now thus gets its contents here.
  if (fileForm && fileForm->isVisible()) fileForm->Update();
  if (senderForm && senderForm->isVisible()) senderForm->Update();
  if (t.TransferState == 0) {
    // An automatic transfer's window goes when it is done; a fast one's in any case.
    if (fileForm && ((t.EndState == 8 && t.EndMode == kAutoReceive) || t.EndMode == kFastReceive))
      fileForm->hide();
    if (senderForm && ((t.EndState == 6 && t.EndMode == kAutoSend) || t.EndMode == kFastSend)) senderForm->hide();
    ShowIdleBars();
  }
  RefreshClientControls();
}

// Reports come once a portion, thousands of times a second on a fast link; repainting the
// bars and texts for each took most of a transfer's time. They are shown ten times a
// second, and the first and the last at once.
constexpr double kProgressPace = 0.1 / 86400;  // days

// Shows a report at once if it is the first, the last, or at least 100 ms after the one before;
// otherwise the timer takes over. With reports at 0, 30 and 60 ms, the first is drawn, the second
// starts the timer and the third changes nothing; if no more come, the timer draws the newest
// count at about 130 ms. A report at 110 ms would be drawn directly and stop the timer.
void TNetClientForm::TransferProgress() {
  const TransferControl& t = client_.transfer;
  const int64_t total = t.TransferState == 7 ? t.ReceiveTotal : t.SendSize;
  if (progressShown_ && t.DoneBytes < total && t.Now() - progressShownAt_ < kProgressPace) {
    if (!progressPace_.isActive()) progressPace_.start();
    return;
  }
  ShowTransferProgress();
}

// Reached from TransferProgress and from the timer. It reads the transfer's current counts rather
// than those of the report that started the timer, so a late drawing is still up to date.
void TNetClientForm::ShowTransferProgress() {
  progressPace_.stop();
  const TransferControl& t = client_.transfer;
  progressShown_ = true;
  progressShownAt_ = t.Now();
  // State 7 counts against ReceiveTotal on ProgressBar2, states 5 and 11 against SendSize on
  // ProgressBar1. In other states only the two labels change.
  if (t.TransferState == 7) {
    SetBarBytes(ProgressBar2, t.DoneBytes, t.ReceiveTotal, true);
    if (fileForm && fileForm->isVisible()) fileForm->Progress();
  } else if (t.TransferState == 5 || t.TransferState == 11) {
    SetBarBytes(ProgressBar1, t.DoneBytes, t.SendSize, false);
    if (senderForm && senderForm->isVisible()) senderForm->Progress();
  }
  LabelFSend->setText(SendStateCode(t.TransferState));
  LabelFRecv->setText(ReceiveStateCode(t.TransferState));
}

void TNetClientForm::ProgressBarPressed() {
  QDialog* w = senderForm && senderForm->isVisible()            ? static_cast<QDialog*>(senderForm)
               : fileForm && fileForm->isVisible()              ? static_cast<QDialog*>(fileForm)
                                                                 : nullptr;
  if (!w) return;
  w->raise();
  w->activateWindow();
}

bool TNetClientForm::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress && (watched == ProgressBar1 || watched == ProgressBar2))
    ProgressBarPressed();
  // The press is not swallowed; the bar still receives it.
  return QWidget::eventFilter(watched, e);
}

void TNetClientForm::ListBox1DblClick() {
  QListWidgetItem* item = ListBox1->currentItem();
  if (!item) return;
  const std::string nick = platform::FromQString(item->data(Qt::UserRole).toString());
  // Chats are numbered from 1, and 0 means none is found. A chat just opened is taken to be the
  // last, hence Count as its number.
  int i = client_.chats.Find(nick);
  if (i == 0) {
    if (!client_.chats.Open(nick, 1)) return;
    i = client_.chats.Count();
  }
  PrivateChat& c = client_.chats.At(i);
  // The wish is recorded first, then ApplyVisibility acts on it; the view may still be null
  // afterwards.
  c.wantedVisible = true;
  c.ApplyVisibility();
  if (c.view) c.view->BringToFront();
}

void TNetClientForm::GotoURL1Click() {
  if (selectedText_.empty()) return;
  // The address goes to the desktop as one argument, never through a shell line.
  std::string error;
  // A failure is reported as a line in the chat itself.
  if (!platform::OpenWithDesktop(selectedText_, error)) ShowLine("error", error, ClientColours[kColourPrivate].colour);
}

void TNetClientForm::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }

// Fills the hooks with functions that work on the shared form pointer. A repeated create returns
// the existing window, and show and hide do nothing when there is none.
void InstallClientWindow() {
  InstallChatWindows();
  ClientWindowHooks& h = ClientWindow();
  h.create = [](NetClient& client) -> ClientView* {
    if (!form) form = new TNetClientForm(client);
    return form;
  };
  h.destroy = [] {
    delete form;
    // Cleared so that a later create makes a new window and ClientForm does not give out a deleted
    // one.
    form = nullptr;
  };
  h.show = [] {
    if (!form) return;
    // Font size and address display are applied afresh at each showing, before the window appears.
    form->ApplyClientLayout();
    form->show();
    form->RefreshClientControls();
  };
  h.hide = [] {
    if (form) form->hide();
  };
}

TNetClientForm* ClientForm() { return form; }

}  // namespace qdw
