#pragma once
// The file transfer's dialogs: choosing a file to offer, accepting an offered one, and the
// small window that reports a finished transfer.
#include <QDialog>

#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kv::communicator {

class TKvSendFileForm : public QDialog {
  Q_OBJECT
 public:
  TKvSendFileForm(const std::string& nick, const std::string& address, const std::string& path, bool side,
                  QWidget* parent = nullptr);
  std::string Path() const;
  bool Side() const;

 private:
  QLineEdit* path_;
  QCheckBox* side_;
};

class TKvOkToGetFileForm : public QDialog {
  Q_OBJECT
 public:
  TKvOkToGetFileForm(const std::string& sender, const std::string& address, const std::string& savePath, bool side,
                     int64_t size, QWidget* parent = nullptr);
  std::string SavePath() const;
  bool Side() const;

 private:
  QLineEdit* path_;
  QCheckBox* side_;
};

// True on "Да"; path and side take the dialog's values then.
bool ExecuteSendFileDialog(const std::string& nick, const std::string& address, std::string& path, bool& side);
bool ExecuteGetFileDialog(const std::string& sender, std::string& savePath, const std::string& address, bool& side,
                          int64_t size);

class FileTransfer;

// The transfer window: who, what and how far, and Cancel.
class TKvFileForm : public QWidget {
  Q_OBJECT
 public:
  explicit TKvFileForm(FileTransfer& transfer, QWidget* parent = nullptr);
  // Fills the window for a transfer of the role; shows it when the settings ask for it.
  void Prepare(int role, bool popup, bool showAuto);
  void Progress(int percent);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  // The captions and what is sent to whom, in the configuration's language.
  void SayOwnTexts();
  FileTransfer& transfer_;
  int role_ = 0;
  qint64 startMs_ = 0;
  QLabel *what_, *peer_, *size_, *state_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

class TSMessageForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSMessageForm(QWidget* parent = nullptr);
  void ShowTemp(const std::string& text, int seconds);
  void ShowReceived(const std::string& path);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  // The captions, and the text of a received file, in the configuration's language.
  void SayOwnTexts();
  QLabel* text_;
  QPushButton *ok_, *open_;
  QTimer* timer_;
  std::string path_;
  qint64 shownAt_ = 0;
  int seconds_ = 0;
  bool received_ = false;
};

void ShowTempMessage(const std::string& text, int seconds);
void ShowFileReceivedMessage(const std::string& path);
TSMessageForm* MessageForm();

}  // namespace kv::communicator
