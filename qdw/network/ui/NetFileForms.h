#pragma once
// The two small windows of a file transfer, thin views over the client's transfer state:
// TNetFileForm shows an offered file and lets the user take or refuse it, then the
// receive; TFileSenderForm shows a send and cancels it.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "qdw/network/client/NetClient.h"

namespace qdw {

// The two-letter codes of the window's send and receive labels for a transfer state.
QString SendStateCode(int32_t state);
QString ReceiveStateCode(int32_t state);

class TNetFileForm : public QDialog {
 public:
  explicit TNetFileForm(NetClient& client, QWidget* parent = nullptr);
  void Update();  // from the transfer state
  void OKBtnClick();
  void CancelBtnClick();

  QLabel *Label1, *Label2, *Label3;
  QPushButton *OKBtn, *CancelBtn;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  NetClient& client_;
};

class TFileSenderForm : public QDialog {
 public:
  explicit TFileSenderForm(NetClient& client, QWidget* parent = nullptr);
  void Update();
  void Button1Click();  // Cancel

  QLabel *Label1, *Label3;
  QPushButton* Button1;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  NetClient& client_;
};

}  // namespace qdw
