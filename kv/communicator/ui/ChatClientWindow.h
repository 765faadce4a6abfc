#pragma once
// The chat client's window: start and stop, the coloured chat box, the user list, the
// input line, and one private window per user on demand.
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "kv/communicator/ChatClient.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QPushButton;
class QProgressBar;
class QTextEdit;

namespace kv::communicator {

class PrivateChatWindow;
class TKvFileForm;

class ChatClientWindow : public QWidget {
  Q_OBJECT
 public:
  // The program hooks (event handlers, program runner) go in view; its window members
  // are the window's own.
  explicit ChatClientWindow(ClientSettings settings, ChatClientView programs = {}, QWidget* parent = nullptr);
  ~ChatClientWindow() override;

  ChatClient& Client() { return *client_; }
  ClientSettings& Settings() { return settings_; }
  // Appends one line; past 1000 lines the first 100 go first. Lines go in with the next
  // turn of the event loop, a flood of them in one batch.
  void WriteChatLine(QTextEdit* box, const std::string& name, const std::string& text, int colour);
  // Sends what the input line holds and empties it.
  void ParseChatCommandLine(QLineEdit* edit, const std::string& prefix);
  PrivateChatWindow* PrivateWindow(const std::string& nick) const;
  PrivateChatWindow* ShowPrivateWindow(const std::string& nick);
  QColor Colour(int index) const;
  // The user list's popup menu, its items enabled for the selected user.
  QMenu* PrepareUserMenu();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void RefreshUserList();
  void RefreshState();
  void LayOut();
  void UserDoubleClicked(QListWidgetItem* item);
  std::string SelectedNick() const;
  void LockSelectedUser(bool lock);
  void OfferFileToSelection();
  void SetBtnClick();
  // The window's own captions, in the configuration's language.
  void SayOwnTexts();
  // Saves the settings; a failure is said in the chat box.
  void SaveSettings();

  ClientSettings settings_;
  std::unique_ptr<ChatClient> client_;
  QPushButton *startBtn_, *stopBtn_, *leftBtn_, *sendBtn_, *setBtn_, *helpBtn_;
  QLabel *stateLabel_, *userLabel_, *srLabel_;
  QProgressBar* progressBar_;
  QTextEdit* sBox_;
  QListWidget* cBox_;
  QLineEdit* editSend_;
  QMenu* userMenu_;
  QAction *openChatAct_, *sendFileAct_, *rightsAct_, *unlockAct_, *lockAct_;
  std::map<std::string, PrivateChatWindow*> privates_;  // by upper-cased nick
  QPoint nextPrivate_{-1, -1};
  std::string sendPath_;  // the send dialog's default
  TKvFileForm* fileForm_ = nullptr;
};

// The program hooks a client window gets when it is created, and what its far requests
// may do; the main window sets both.
extern ChatClientView ClientProgramHooks;
extern std::function<void(FarRequestHost&)> ClientFarHooks;

// The one client window: created once from the defaults and the settings file, shown
// when asked.
ChatClientWindow* OpenClientWindow(bool show);
// Stops the client, empties its user list, saves its settings and frees the window.
void CloseClientWindow();
ChatClientWindow* ClientWindow();

class PrivateChatWindow : public QWidget {
  Q_OBJECT
 public:
  PrivateChatWindow(ChatClientWindow* owner, const std::string& nick);
  QTextEdit* Box() const { return box_; }
  QLineEdit* Edit() const { return edit_; }
  std::string Nick() const;
  void SayOwnTexts();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  QTextEdit* box_;
  QLineEdit* edit_;
  QPushButton* send_;
};

}  // namespace kv::communicator
