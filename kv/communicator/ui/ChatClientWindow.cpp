/*
 * Joins one ChatClient to a Qt window. Callbacks from the client write chat lines, refill the user
 * list and refresh the buttons, while clicks and typed lines go back to the client as calls.
 * Private windows are kept in privates_ under the upper-cased nick, and their input returns
 * through the chat window with a "/w" prefix. OpenClientWindow makes the single window and
 * CloseClientWindow stops the client, saves the settings and frees it; closing the window by hand
 * merely hides it. LayOut applies fonts and colours, RefreshState what may be pressed, and both
 * rely on settings_ and client_ being in place.
 */
#include "kv/communicator/ui/ChatClientWindow.h"

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/communicator/ChatWords.h"
#include "kv/communicator/SettingsDialogRules.h"
#include "kv/communicator/ui/CSetForm.h"
#include "kv/communicator/ui/FileDialogs.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

#include "kv/communicator/ui/WindowTexts.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/Cp1251.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/LineLog.h"
#include "kv/communicator/OwnTexts.h"

namespace kv::communicator {
namespace {


constexpr int kMaxChatLines = 1000;

}  // namespace

// The order matters: widgets first, then the client whose callbacks write into them, then the file
// form, which needs the client's transfer object. RefreshUserList and RefreshState dereference
// client_, so they run at the end, after LayOut has set the list font that the items copy.
ChatClientWindow::ChatClientWindow(ClientSettings settings, ChatClientView programs, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)) {
  setObjectName("TKvCliForm");
  startBtn_ = new QPushButton(this);
  stopBtn_ = new QPushButton(this);
  stateLabel_ = new QLabel(this);
  sBox_ = new QTextEdit(this);
  sBox_->setReadOnly(true);
  cBox_ = new QListWidget(this);
  userLabel_ = new QLabel(this);
  leftBtn_ = new QPushButton(this);
  editSend_ = new QLineEdit(this);
  sendBtn_ = new QPushButton(this);
  setBtn_ = new QPushButton(this);
  helpBtn_ = new QPushButton(this);
  helpBtn_->setObjectName("HelpBtn");
  setBtn_->setObjectName("SetBtn");
  startBtn_->setObjectName("StartBtn");
  stopBtn_->setObjectName("StopBtn");
  stateLabel_->setObjectName("StateLabel");
  sBox_->setObjectName("SBox");
  cBox_->setObjectName("CBox");
  userLabel_->setObjectName("UserLabel");
  leftBtn_->setObjectName("LeftBtn");
  editSend_->setObjectName("EditSend");
  sendBtn_->setObjectName("SendBtn");

  auto* top = new QHBoxLayout;
  top->addWidget(startBtn_);
  top->addWidget(stopBtn_);
  top->addWidget(stateLabel_, 1);
  top->addWidget(setBtn_);
  top->addWidget(helpBtn_);
  auto* listHead = new QHBoxLayout;
  listHead->addWidget(userLabel_, 1);
  listHead->addWidget(leftBtn_);
  auto* side = new QVBoxLayout;
  side->addLayout(listHead);
  side->addWidget(cBox_, 1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(sBox_, 1);
  middle->addLayout(side);
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName("ProgressBar1");
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setMaximumWidth(ScaleSize(120));
  srLabel_ = new QLabel(this);
  srLabel_->setObjectName("SRLabel");
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(editSend_, 1);
  bottom->addWidget(sendBtn_);
  bottom->addWidget(progressBar_);
  bottom->addWidget(srLabel_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(middle, 1);
  all->addLayout(bottom);

  ChatClientView view = std::move(programs);
  view.chatLine = [this](const std::string& n, const std::string& t, int c) { WriteChatLine(sBox_, n, t, c); };
  // A line from a user without a private window opens one; a window the user has closed is merely
  // hidden, so it comes back with its earlier text.
  view.privateLine = [this](const std::string& nick, const std::string& n, const std::string& t, int c) {
    WriteChatLine(ShowPrivateWindow(nick)->Box(), n, t, c);
  };
  view.usersChanged = [this] { RefreshUserList(); };
  view.stateChanged = [this] { RefreshState(); };
  // Moves the window to its new key: after "Ivan" becomes "Petar", the entry "IVAN" is gone and
  // "PETAR" holds the same window. Erasing before inserting also keeps a change of case alone
  // working, since "ivan" and "Ivan" share one key. The title must change too, because Nick()
  // reads it back.
  view.nickChanged = [this](const std::string& oldNick, const std::string& newNick) {
    auto it = privates_.find(TextToUpper(oldNick));
    if (it == privates_.end()) return;
    PrivateChatWindow* w = it->second;
    privates_.erase(it);
    w->setWindowTitle(Q(newNick));
    privates_[TextToUpper(newNick)] = w;
  };
  // The map entry goes at once, so a later line from the same nick gets a new window. The old
  // widget waits for the event loop, so that a handler of its own still on the stack can finish.
  view.userRemoved = [this](const std::string& nick) {
    auto it = privates_.find(TextToUpper(nick));
    if (it == privates_.end()) return;
    it->second->deleteLater();
    privates_.erase(it);
  };
  client_ = std::make_unique<ChatClient>(settings_, std::move(view));

  connect(startBtn_, &QPushButton::clicked, this, [this] { client_->Start(); });
  connect(stopBtn_, &QPushButton::clicked, this, [this] { client_->Stop(); });
  connect(sendBtn_, &QPushButton::clicked, this, [this] { ParseChatCommandLine(editSend_, ""); });
  // Return does not pass through the button, so its enabled state is tested here to apply the same
  // conditions: active, logged in and some text typed.
  connect(editSend_, &QLineEdit::returnPressed, this, [this] {
    if (sendBtn_->isEnabled()) ParseChatCommandLine(editSend_, "");
  });
  connect(editSend_, &QLineEdit::textChanged, this, [this] { RefreshState(); });
  connect(leftBtn_, &QPushButton::clicked, this, [this] {
    settings_.wideUserList = !settings_.wideUserList;
    SaveSettings();
    LayOut();
  });
  userMenu_ = new QMenu(this);
  openChatAct_ = userMenu_->addAction(QString());
  sendFileAct_ = userMenu_->addAction(QString());
  QMenu* rights = userMenu_->addMenu(QString());
  rightsAct_ = rights->menuAction();
  unlockAct_ = rights->addAction(QString());
  lockAct_ = rights->addAction(QString());
  // The actions above were added without text; the captions are set in one place that also serves
  // a change of language. It needs the buttons and actions to exist already.
  SayOwnTexts();
  connect(openChatAct_, &QAction::triggered, this, [this] {
    if (QListWidgetItem* i = cBox_->currentItem()) UserDoubleClicked(i);
  });
  connect(unlockAct_, &QAction::triggered, this, [this] { LockSelectedUser(false); });
  connect(lockAct_, &QAction::triggered, this, [this] { LockSelectedUser(true); });
  cBox_->setContextMenuPolicy(Qt::CustomContextMenu);
  // A right click first selects the user under the mouse, because the menu's actions work on the
  // current item. On empty space the earlier selection stays. The position is relative to the
  // viewport, hence the mapping through it.
  connect(cBox_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QListWidgetItem* i = cBox_->itemAt(at)) cBox_->setCurrentItem(i);
    PrepareUserMenu()->popup(cBox_->viewport()->mapToGlobal(at));
  });
  connect(cBox_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) { UserDoubleClicked(i); });
  connect(sendFileAct_, &QAction::triggered, this, [this] { OfferFileToSelection(); });
  connect(setBtn_, &QPushButton::clicked, this, [this] { SetBtnClick(); });
  // The help opens, or the window says why it cannot; F1 too, as in every other window.
  const auto help = [] { ShowHelpFor("", "Kv Net Client"); };
  connect(helpBtn_, &QPushButton::clicked, this, help);
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  f1->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f1, &QShortcut::activated, this, help);
  FileTransferView transfer;
  transfer.askReceive = [](const std::string& sender, const std::string& address, std::string& path, bool& side,
                           int64_t size) { return ExecuteGetFileDialog(sender, path, address, side, size); };
  fileForm_ = new TKvFileForm(client_->Transfer(), this);
  transfer.progress = [this](int percent) {
    progressBar_->setValue(percent);
    fileForm_->Progress(percent);
  };
  // Role 1 is sending and takes the setting for automatic sends; another role takes the one for
  // automatic receipts. The form decides from these whether to open itself.
  transfer.prepared = [this](int role) {
    const SecurityBlock& sec = settings_.security;
    fileForm_->Prepare(role, settings_.popupFileWindow, role == 1 ? sec.showAutoSendWindow : sec.showAutoReceiveWindow);
  };
  transfer.ended = [this] { fileForm_->hide(); };
  transfer.direction = [this](const std::string& mark) { srLabel_->setText(Q(mark)); };
  // This notice closes by itself after about three seconds, while the one for a received file
  // stays until it is closed. A hidden chat window is not brought up by either.
  transfer.sent = [this](const std::string& path) {
    ShowTempMessage(Own("Файлът е изпратен \"") + path + "\"", 3);
    if (isVisible()) activateWindow();
  };
  transfer.received = [this](const std::string& path) {
    ShowFileReceivedMessage(path);
    if (isVisible()) activateWindow();
  };
  client_->Transfer().SetView(std::move(transfer));
  LayOut();
  RefreshUserList();
  RefreshState();
  resize(ScaleSize(620), ScaleSize(420));
}

// The client goes first, so that it cannot call back into widgets that are gone. The private
// windows have no Qt parent and must be deleted here; those removed through userRemoved have
// already left the map, so none is deleted twice. ChatConnected is a global that outlives the
// window and would otherwise keep its last value.
ChatClientWindow::~ChatClientWindow() {
  client_.reset();
  ChatConnected = 0;
  for (auto& [nick, w] : privates_) delete w;
}

// Both hooks are read when OpenClientWindow creates the window, so they must be set before that
// call; a later change does not reach a window that already exists.
ChatClientView ClientProgramHooks;
std::function<void(FarRequestHost&)> ClientFarHooks;

namespace {
// A QPointer becomes null when the window is deleted, which is how OpenClientWindow knows to build
// a new one after CloseClientWindow.
QPointer<ChatClientWindow> theClientWindow;
}  // namespace

// With show false the window and its client are created but stay hidden, and the pointer is still
// returned. The defaults are filled in before the settings file is read over them; the lambda
// supplies a random number from 0 to 999.
ChatClientWindow* OpenClientWindow(bool show) {
  if (!theClientWindow) {
    ClientSettings s;
    SetDefaultClientSettings(s, [] { return static_cast<int>(QRandomGenerator::global()->bounded(1000)); });
    LoadClientSettings(s);
    theClientWindow = new ChatClientWindow(std::move(s), ClientProgramHooks);
    if (ClientFarHooks) ClientFarHooks(theClientWindow->Client().FarHost());
  }
  if (show) {
    theClientWindow->show();
    theClientWindow->raise();
  }
  return theClientWindow;
}

// The settings live inside the window, so they are saved before it is deleted. A failed save is
// told in a separate message window, since the chat box is about to disappear, and the window is
// freed all the same. The client reference is invalid after the delete.
void CloseClientWindow() {
  if (!theClientWindow) return;
  ChatClient& client = theClientWindow->Client();
  if (client.Active()) client.Stop();
  client.ClearUsers();
  std::string why;
  if (!SaveClientSettings(theClientWindow->Settings(), kClientSettingsFile, &why)) ShowMessageWindow("Kv", why);
  delete theClientWindow;
}

ChatClientWindow* ClientWindow() { return theClientWindow; }

void ChatClientWindow::SayOwnTexts() {
  startBtn_->setText(OwnShown("Старт"));
  stopBtn_->setText(OwnShown("Стоп"));
  sendBtn_->setText(OwnShown("Кажи"));
  setBtn_->setText(OwnShown("Настройки"));
  helpBtn_->setText(OwnShown("Помощ"));
  openChatAct_->setText(OwnShown("Отвори чат прозорец"));
  sendFileAct_->setText(OwnShown("Изпраща файл"));
  rightsAct_->setText(OwnShown("Пълномощия"));
  unlockAct_->setText(OwnShown("Отключи"));
  lockAct_->setText(OwnShown("Заключи"));
}

// Another configuration's language (its Qt texts are installed anew) is spoken at once.
void ChatClientWindow::changeEvent(QEvent* e) {
  // Change events can arrive before the constructor has made client_, hence the test. The client
  // renews its state text first, because RefreshState then copies it into the label.
  QWidget::changeEvent(e);
  if (e->type() != QEvent::LanguageChange || !client_) return;
  client_->SayStateAgain();
  SayOwnTexts();
  RefreshUserList();
  RefreshState();
}

// Refusing the event and hiding keeps the client running and the connection as it is;
// CloseClientWindow is what ends them.
void ChatClientWindow::closeEvent(QCloseEvent* e) {
  e->ignore();
  hide();
}

// The colour is stored with red in the lowest byte, then green, then blue. For example 0xFF8000
// gives red 0, green 128 and blue 255. The index must be valid for settings_.colours.
QColor ChatClientWindow::Colour(int index) const {
  const int32_t c = settings_.colours[static_cast<size_t>(index)].colour;
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Has to run again after a change of font size, colours or list width. The monospace hint lets Qt
// choose another fixed-width font where Courier New is not installed.
void ChatClientWindow::LayOut() {
  leftBtn_->setText(settings_.wideUserList ? ">>" : "<<");
  cBox_->setFixedWidth(ScaleSize(settings_.wideUserList ? 240 : 105));
  QFont f = font();
  f.setPointSize(settings_.fontSize);
  sBox_->setFont(f);
  editSend_->setFont(f);
  QFont mono(QStringLiteral("Courier New"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSize(settings_.fontSize);
  cBox_->setFont(mono);
  const QString style = QStringLiteral("background-color: %1; color: %2;")
                            .arg(Colour(kBackground).name(), Colour(kNormalText).name());
  sBox_->setStyleSheet(style);
  editSend_->setStyleSheet(style);
  cBox_->setStyleSheet(style);
}

// Start and Stop follow Active(), whereas typing also waits for the login, so there is a stage
// where Stop can be pressed but nothing can be sent. It runs on each edit of the input line too,
// since an empty line disables the send button.
void ChatClientWindow::RefreshState() {
  const bool active = client_->Active();
  // The main chart offers chat typing while the connection is up.
  ChatConnected = client_->Connected() ? 1 : 0;
  stateLabel_->setText(Q(client_->StateText()));
  setWindowTitle(Q(client_->Caption()));
  startBtn_->setEnabled(!active);
  stopBtn_->setEnabled(active);
  editSend_->setEnabled(active && client_->LoggedIn());
  sendBtn_->setEnabled(active && client_->LoggedIn() && !editSend_->text().isEmpty());
}

void ChatClientWindow::RefreshUserList() {
  // Refilling keeps the selected user selected.
  const std::string selected = SelectedNick();
  cBox_->clear();
  // The two lists run in parallel: lines[i] is the text shown for users[i].
  const auto& users = client_->Users();
  const auto lines = client_->UserLines();
  const std::string own = TextToUpper(settings_.nick);
  for (size_t i = 0; i < users.size(); ++i) {
    auto* item = new QListWidgetItem(Q(lines[i]), cBox_);
    // The bare nick is stored beside the displayed line, so that selection and double click need
    // not take the line apart.
    item->setData(Qt::UserRole, Q(users[i].nick));
    QFont f = cBox_->font();
    QColor colour = Colour(kNormalText);
    if (TextToUpper(users[i].nick) == own) {
      colour = Colour(kOwnText);
    } else {
      // The result counts from 1, with 0 for a user who is not listed, so 3 means entries[2]. A
      // listed user is shown in italics, and an unlocked one also in the private text colour; bold
      // depends on the user's mark alone.
      const int s = FindSecUser(settings_.security, users[i].nick);
      if (s > 0) {
        f.setItalic(true);
        if (settings_.security.entries[static_cast<size_t>(s - 1)].unlocked) colour = Colour(kPrivateText);
      }
      f.setBold(users[i].mark);
    }
    item->setFont(f);
    item->setForeground(colour);
    if (!selected.empty() && users[i].nick == selected) cBox_->setCurrentItem(item);
  }
  userLabel_->setText(OwnShown("Участници: ") + QString::number(static_cast<int>(users.size())));
}

// An empty name writes the text alone, as the error lines do; "Ivan" and "hi" become "<Ivan> hi".
void ChatClientWindow::WriteChatLine(QTextEdit* box, const std::string& name, const std::string& text, int colour) {
  const std::string line = name.empty() ? text : "<" + name + "> " + text;
  QTextCharFormat format;
  format.setForeground(Colour(colour));
  format.setFontPointSize(settings_.fontSize);
  platform::AppendLogLine(box, Q(line), format, {kMaxChatLines, kMaxChatLines / 10});
}

// The namespace qualifier is needed because the member of the same name hides the free function.
// The input is cleared only if that function returns true; otherwise the text stays for
// correction.
void ChatClientWindow::ParseChatCommandLine(QLineEdit* edit, const std::string& prefix) {
  if (communicator::ParseChatCommandLine(*client_, platform::FromQString(edit->text()), prefix)) edit->clear();
}

PrivateChatWindow* ChatClientWindow::PrivateWindow(const std::string& nick) const {
  auto it = privates_.find(TextToUpper(nick));
  return it == privates_.end() ? nullptr : it->second;
}

// New windows are placed in a cascade. The value -1 marks that none has been placed yet: with the
// chat window at (100, 200) the first goes to (120, 190) and the second to (130, 200). An existing
// window is shown where it was.
PrivateChatWindow* ChatClientWindow::ShowPrivateWindow(const std::string& nick) {
  PrivateChatWindow* w = PrivateWindow(nick);
  if (!w) {
    if (nextPrivate_.x() == -1) nextPrivate_ = QPoint(x() + 10, y() - 20);
    nextPrivate_ += QPoint(10, 10);
    w = new PrivateChatWindow(this, nick);
    w->move(nextPrivate_);
    w->resize(ScaleSize(400), ScaleSize(300));
    privates_[TextToUpper(nick)] = w;
  }
  w->show();
  return w;
}

// Also serves the menu's open action. The own nick is ignored. The popup flag changes in memory
// here and reaches the file at the next save.
void ChatClientWindow::UserDoubleClicked(QListWidgetItem* item) {
  const std::string nick = platform::FromQString(item->data(Qt::UserRole).toString());
  if (TextToUpper(nick) == TextToUpper(settings_.nick)) return;
  settings_.popupPrivateWindows = true;
  ShowPrivateWindow(nick);
}

std::string ChatClientWindow::SelectedNick() const {
  const QListWidgetItem* i = cBox_->currentItem();
  return i ? platform::FromQString(i->data(Qt::UserRole).toString()) : std::string();
}

// Enables everything for a usable selection and then narrows it down. Without one, nothing is
// enabled and the second half changes nothing.
QMenu* ChatClientWindow::PrepareUserMenu() {
  const std::string nick = SelectedNick();
  const bool any = client_->Active() && !nick.empty() && TextToUpper(nick) != TextToUpper(settings_.nick);
  for (QAction* a : {openChatAct_, rightsAct_, unlockAct_, lockAct_}) a->setEnabled(any);
  sendFileAct_->setEnabled(any);
  const SecurityBlock& sec = settings_.security;
  const int s = FindSecUser(sec, nick);
  // This branch must come first, because s == 0 would give index -1 below. Disabling rightsAct_
  // closes the whole submenu; otherwise just the one action that would change the user's present
  // state is offered.
  if (any && (sec.mode == 2 || s == 0)) {
    rightsAct_->setEnabled(false);
  } else if (any) {
    const bool unlocked = sec.entries[static_cast<size_t>(s - 1)].unlocked;
    unlockAct_->setEnabled(!unlocked);
    lockAct_->setEnabled(unlocked);
  }
  return userMenu_;
}

void ChatClientWindow::LockSelectedUser(bool lock) {
  const std::string nick = SelectedNick();
  // The selection is read anew when the action fires, so the empty and own-nick cases are tested
  // again.
  if (nick.empty() || TextToUpper(nick) == TextToUpper(settings_.nick)) return;
  const int s = FindSecUser(settings_.security, nick);
  if (s > 0 && client_->FindUser(nick) > 0) SetUserUnlocked(settings_.security, s, nick, lock, client_->FarHost());
}

void ChatClientWindow::SaveSettings() {
  std::string why;
  if (!SaveClientSettings(settings_, kClientSettingsFile, &why)) WriteChatLine(sBox_, "", why, kErrorText);
}

// The dialog edits a copy, so cancelling leaves settings_ untouched. The active flag is read once,
// so the dialog and AcceptSettingsDialog judge by the same state even if the client stops in
// between.
void ChatClientWindow::SetBtnClick() {
  ClientSettings working = settings_;
  const bool active = client_->Active();
  if (!ExecuteClientSettingsDialog(working, active)) return;
  AcceptSettingsDialog(
      settings_, std::move(working), active,
      [this](const std::string& nick) { client_->Send(OutCode::NickChange, nick); },
      [this](const std::string& line) { WriteChatLine(sBox_, "", line, kErrorText); });
  SaveSettings();
  LayOut();
  RefreshState();
}

// FindUser counts from 1 and gives 0 for no match, so 2 means Users()[1]. The path is edited in a
// local copy, and sendPath_ takes it after an accepted dialog to become the next default.
void ChatClientWindow::OfferFileToSelection() {
  const std::string nick = SelectedNick();
  const int i = client_->FindUser(nick);
  if (i == 0 || TextToUpper(nick) == TextToUpper(settings_.nick)) return;
  std::string path = sendPath_;
  bool side = false;
  // The address is copied before the dialog opens, because the user list can change while the
  // dialog runs its event loop.
  const std::string address = client_->Users()[static_cast<size_t>(i - 1)].address;
  if (!ExecuteSendFileDialog(nick, address, path, side)) return;
  sendPath_ = path;
  client_->Transfer().SendFileToUser(nick, path, '1', 1, side);
}

void PrivateChatWindow::SayOwnTexts() { send_->setText(OwnShown("Кажи")); }

void PrivateChatWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) SayOwnTexts();
}

// The window has no parent, so it stands on its own on the desktop and the owner deletes it
// through privates_. The owner must outlive it, as the send handler keeps the pointer. Font and
// colours are taken once, at creation.
PrivateChatWindow::PrivateChatWindow(ChatClientWindow* owner, const std::string& nick) : QWidget(nullptr) {
  setWindowTitle(Q(nick));
  box_ = new QTextEdit(this);
  box_->setReadOnly(true);
  edit_ = new QLineEdit(this);
  send_ = new QPushButton(this);
  SayOwnTexts();
  box_->setObjectName("PrivateBox");
  edit_->setObjectName("PrivateEdit");
  QFont mono(QStringLiteral("Courier New"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSize(owner->Settings().fontSize);
  edit_->setFont(mono);
  const QString background = QStringLiteral("background-color: %1;").arg(owner->Colour(kBackground).name());
  // The box gets a background alone, since WriteChatLine gives each line its own text colour.
  box_->setStyleSheet(background);
  edit_->setStyleSheet(background + QStringLiteral("color: %1;").arg(owner->Colour(kNormalText).name()));
  auto* row = new QHBoxLayout;
  row->addWidget(edit_, 1);
  row->addWidget(send_);
  auto* all = new QVBoxLayout(this);
  all->addWidget(box_, 1);
  all->addLayout(row);
  // The prefix is built at the moment of sending, for example "/w Ivan ", so a changed nick is
  // used from the next line on.
  auto say = [this, owner] { owner->ParseChatCommandLine(edit_, "/w " + Nick() + " "); };
  connect(send_, &QPushButton::clicked, this, say);
  connect(edit_, &QLineEdit::returnPressed, this, say);
}

// The title is the one place where the nick is kept, so adding anything to it would put a wrong
// name into the "/w" prefix.
std::string PrivateChatWindow::Nick() const { return platform::FromQString(windowTitle()); }

}  // namespace kv::communicator
