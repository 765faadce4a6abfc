/*
 * Shows one private conversation and passes what the user types to the network client. The client
 * reaches the window through the ChatWindowView methods, and the window keeps a reference to its
 * PrivateChat, which must outlive it. InstallChatWindows supplies the maker of these windows.
 * Closing only hides a window until LetChatWindowsClose has been called.
 */
#include "qdw/network/ui/ChatForm.h"

#include <QCloseEvent>
#include <QMenu>

#include "platform/qt/QtText.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/network/ui/DialogTexts.h"
#include "qdw/network/ui/NetOutput.h"

namespace qdw {

TChatForm::TChatForm(PrivateChat& chat, QWidget* parent) : QWidget(parent, Qt::Window), chat_(chat) {
  setObjectName(QStringLiteral("TChatForm"));
  resize(368, 269);
  RichEdit1 = new QTextEdit(this);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setReadOnly(true);
  RichEdit1->setGeometry(4, 4, 355, 208);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(4, 215, 289, 24);
  Button1 = new QPushButton(MessageQ(97), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(296, 215, 64, 24);
  Button1->setDefault(true);
  const QFont f = NetFixedFont(ClientFontSize);
  RichEdit1->setFont(f);
  Edit1->setFont(f);
  QPalette p = RichEdit1->palette();
  p.setColor(QPalette::Base, NetColour(ClientColours[kColourBackground].colour));
  RichEdit1->setPalette(p);
  // The custom policy replaces the editor's own menu with one that only copies.
  RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(RichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(MessageQ(218), RichEdit1, &QTextEdit::copy);
    menu.exec(RichEdit1->mapToGlobal(at));
  });
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Enter sends through this signal; a default button answers Enter only in a dialog, and this is
  // a plain window.
  QObject::connect(Edit1, &QLineEdit::returnPressed, this, [this] { Button1Click(); });
  SetTitle(chat.nick);
}

void TChatForm::AddLine(const std::string& from, const std::string& text, uint32_t colour) {
  ShowNetOutput(RichEdit1, from, text, colour, ClientFontSize);
}

void TChatForm::SetShown(bool shown) { setVisible(shown); }

void TChatForm::SetTitle(const std::string& title) { setWindowTitle(platform::ToQString(title)); }

void TChatForm::BringToFront() {
  raise();
  activateWindow();
}

void TChatForm::Button1Click() {
  const std::string typed = platform::FromQString(Edit1->text());
  if (typed.empty() || !Client()) return;
  // The button stays off while the line is sent, so a second click cannot send it twice.
  Button1->setEnabled(false);
  Client()->SendPrivateText(chat_, typed);
  Edit1->clear();
  Button1->setEnabled(true);
}

namespace {
// One flag for all chat windows; nothing here sets it back.
bool chatWindowsMayClose = false;
}

void LetChatWindowsClose() { chatWindowsMayClose = true; }

void TChatForm::closeEvent(QCloseEvent* e) {
  // Recorded on both roads, so the conversation knows that the user put the window away.
  chat_.wantedVisible = false;
  if (chatWindowsMayClose) return e->accept();
  hide();
  e->ignore();
}

void InstallChatWindows() {
  MakeChatWindowView = [](PrivateChat& chat) -> std::unique_ptr<ChatWindowView> {
    return std::make_unique<TChatForm>(chat);
  };
}

}  // namespace qdw
