#pragma once
// The two small windows of a file transfer, thin views over the client's transfer state:
// TNetFileForm shows an offered file and lets the user take it (where it should land) or
// refuse it, then the receive with its progress, and opens the file received;
// TFileSenderForm shows a send with its progress and cancels it.
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <functional>

#include "qdw/network/client/NetClient.h"

namespace qdw {

// The two-letter codes of the window's send and receive labels for a transfer state.
QString SendStateCode(int32_t state);
QString ReceiveStateCode(int32_t state);

// A bar showing `done` of `total` bytes in the colour of its direction; sizes beyond an
// int are shown in thousandths.
void SetBarBytes(QProgressBar* bar, int64_t done, int64_t total, bool receiving);
// Between transfers a bar shows how full one of the client's queues is.
void SetBarIdle(QProgressBar* bar, int count, int capacity);

// "Received: 10 of 40 bytes 12.5 kb/s" (message 124 or 152).
std::string TransferProgressText(const TransferControl& t, bool receiving);

class TNetFileForm : public QDialog {
 public:
  explicit TNetFileForm(NetClient& client, QWidget* parent = nullptr);
  void Update();    // from the transfer state
  void Progress();  // the bytes received so far
  void OKBtnClick();
  void CancelBtnClick();
  void Button1Click();  // Save As
  void OpenBtnClick();
  // The path chosen in Save As; a file that exists keeps its content, and the received one
  // gets a name of its own beside it.
  void ChooseReceivePath(const std::string& path);

  // Hands the received file to the desktop (tests replace it).
  static std::function<bool(const std::string& path, std::string& error)> openFile;

  QLabel *Label1, *Label2, *Label3, *Label4;
  QProgressBar* ProgressBar1;
  QPushButton *Button1, *OKBtn, *CancelBtn, *OpenBtn;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;  // Escape closes, and so cancels, as every other road does

 private:
  NetClient& client_;
};

class TFileSenderForm : public QDialog {
 public:
  explicit TFileSenderForm(NetClient& client, QWidget* parent = nullptr);
  void Update();
  void Progress();  // the bytes the receiver confirmed so far
  void Button1Click();  // Cancel

  QLabel *Label1, *Label2, *Label3;
  QProgressBar* ProgressBar1;
  QPushButton* Button1;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  NetClient& client_;
};

}  // namespace qdw
