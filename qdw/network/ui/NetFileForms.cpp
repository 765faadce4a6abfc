#include "qdw/network/ui/NetFileForms.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"

namespace qdw {

QString SendStateCode(int32_t state) {
  switch (state) {
    case 0:
    case 4:
    case 7:
    case 8:
    case 10: return QString();
    case 1:
    case 3: return QStringLiteral("req");
    case 2: return QStringLiteral("acc");
    case 5: return QStringLiteral("sn");
    case 6: return QStringLiteral("st");
    case 9: return QStringLiteral("c");
    case 11: return QStringLiteral("snd");
    default: return QString::number(state);
  }
}

QString ReceiveStateCode(int32_t state) {
  switch (state) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 11: return QString();
    case 4: return QStringLiteral("rtr");
    case 7: return QStringLiteral("rcv");
    case 8: return QStringLiteral("rcd");
    case 9: return QStringLiteral("x");
    case 10: return QStringLiteral("c");
    default: return QString::number(state);
  }
}

namespace {

QString Q(const std::string& s) { return platform::ToQString(s); }

}  // namespace

TNetFileForm::TNetFileForm(NetClient& client, QWidget* parent) : QDialog(parent), client_(client) {
  Label1 = new QLabel(this);
  Label2 = new QLabel(this);
  Label3 = new QLabel(this);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* all = new QVBoxLayout(this);
  for (QLabel* l : {Label1, Label2, Label3}) all->addWidget(l);
  all->addLayout(buttons);
  QObject::connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  QObject::connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  Update();
}

void TNetFileForm::Update() {
  const TransferControl& t = client_.transfer;
  setWindowTitle(Q("File from " + t.ReceiveSender));
  Label1->setText(Q(t.ReceiveSender + " (" + t.ReceivePeerAddress + ") offers a file:"));
  Label2->setText(Q(t.ReceiveName + " (" + std::to_string(t.ReceiveTotal) + " bytes)"));
  Label3->setText(Q(t.ReceivePath));
  OKBtn->setVisible(t.TransferState == 3);
  CancelBtn->setText(t.TransferState == 0 ? QStringLiteral("Close") : QStringLiteral("Cancel"));
}

void TNetFileForm::OKBtnClick() {
  if (client_.transfer.TransferState == 3) client_.transfer.Accept();
  Update();
}

void TNetFileForm::CancelBtnClick() { close(); }

void TNetFileForm::closeEvent(QCloseEvent* e) {
  // Closing the window gives up the offer or the receive it shows.
  if (client_.transfer.TransferState >= 3 && client_.transfer.TransferState <= 7) client_.transfer.Refuse();
  e->accept();
}

TFileSenderForm::TFileSenderForm(NetClient& client, QWidget* parent) : QDialog(parent), client_(client) {
  Label1 = new QLabel(this);
  Label3 = new QLabel(this);
  Button1 = new QPushButton(QStringLiteral("Cancel"), this);
  auto* all = new QVBoxLayout(this);
  all->addWidget(Label1);
  all->addWidget(Label3);
  all->addWidget(Button1);
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  Update();
}

void TFileSenderForm::Update() {
  const TransferControl& t = client_.transfer;
  setWindowTitle(Q("Send file to " + t.SendTarget));
  Label1->setText(Q(t.SendPath + " (" + std::to_string(t.SendSize) + ")"));
  const int32_t s = t.TransferState;
  Label3->setText(s == 1 ? QStringLiteral("waiting for an answer")
                  : s == 5 || s == 11 ? QStringLiteral("sending")
                  : s == 0 ? QStringLiteral("done")
                           : QString::number(s));
}

void TFileSenderForm::Button1Click() { close(); }

void TFileSenderForm::closeEvent(QCloseEvent* e) {
  const int32_t s = client_.transfer.TransferState;
  if (s == 1 || s == 5 || s == 11) client_.transfer.EndFileSend();
  e->accept();
}

}  // namespace qdw
