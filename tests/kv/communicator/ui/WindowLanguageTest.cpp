// The communicator's windows speak Bulgarian in both configurations, as it always has:
// every caption, button, box and menu item of each, built in the English and in the
// Bulgarian configuration. The UDP messages window alone follows the configuration.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kv/communicator/ClientSettings.h"
#include "kv/communicator/ui/CSetForm.h"
#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/communicator/ui/FileDialogs.h"
#include "kv/communicator/ui/SSFindForm.h"
#include "kv/communicator/ui/SecurityDlg.h"
#include "kv/communicator/ui/UDPForm.h"
#include "kv/foundation/InterfaceTexts.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/QtLanguage.h"
#include "tests/support/LatinWords.h"

namespace kv::communicator {
namespace {

// The words a window shows of its own (what a peer or a file brings is Latin here).
std::vector<QString> OwnTexts(QWidget& w) {
  std::vector<QString> texts = {w.windowTitle()};
  for (auto* b : w.findChildren<QAbstractButton*>()) texts.push_back(b->text());
  for (auto* l : w.findChildren<QLabel*>()) texts.push_back(l->text());
  for (auto* g : w.findChildren<QGroupBox*>()) texts.push_back(g->title());
  for (auto* a : w.findChildren<QAction*>()) texts.push_back(a->text());
  for (auto* l : w.findChildren<QListWidget*>())
    for (int i = 0; i < l->count(); ++i) texts.push_back(l->item(i)->text());
  return texts;
}

bool HasCyrillic(const QString& s) {
  for (QChar c : s)
    if (c.script() == QChar::Script_Cyrillic) return true;
  return false;
}

bool HasLetters(const QString& s) {
  for (QChar c : s)
    if (c.isLetter()) return true;
  return false;
}

// Bulgarian, and no English word beside it ("(far commands)"), but for the given names.
bool SaidInBulgarian(const QString& s, std::vector<std::string> names) {
  if (HasLetters(s) && !HasCyrillic(s) && std::find(names.begin(), names.end(), s.toStdString()) == names.end())
    return false;
  return testsupport::ForeignWords(platform::FromQString(s), [&](std::string_view w) {
           return std::find(names.begin(), names.end(), std::string(w)) != names.end();
         }).empty();
}

TEST(CommunicatorWindows, EveryWindowSpeaksBulgarianInBothConfigurations) {
  ClientSettings settings;
  SetDefaultClientSettings(settings, [] { return 1; });
  settings.nick = "ann";
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> windows = {
      {"chat window and its user menu", [&] { return std::make_unique<ChatClientWindow>(settings); }},
      {"settings", [&] { return std::make_unique<TCSetForm>(settings, false); }},
      {"security", [&] { return std::make_unique<TKvNetSecurityForm>(settings.security); }},
      {"trusted nick", [] { return std::make_unique<TKvNSUserDlg>(true, "bob", "k1"); }},
      {"send a file", [] { return std::make_unique<TKvSendFileForm>("bob", "10.0.0.2", "a.txt", false); }},
      {"a file offered",
       [] { return std::make_unique<TKvOkToGetFileForm>("bob", "10.0.0.2", "a.txt", false, 10); }},
      {"server finder", [] { return std::make_unique<TSSForm>("main", ""); }},
      {"file received",
       [] {
         auto m = std::make_unique<TSMessageForm>();
         m->ShowReceived("a.txt");
         return std::unique_ptr<QWidget>(std::move(m));
       }},
  };
  for (const char* menu : {"KvMain.mnu", "KvMainBG.mnu"}) {
    SetConfigurationMainMenu(menu);
    for (const auto& [name, make] : windows) {
      SCOPED_TRACE(std::string(name) + " under " + menu);
      std::unique_ptr<QWidget> w = make();
      if (const char* grab = getenv("GRAB_FOLDER"))
        w->grab().save(QString::fromLatin1(grab) + "/kv-" + QString::fromUtf8(name).replace(' ', '-') + "-" +
                       QString::fromLatin1(menu) + ".png");
      for (const QString& t : OwnTexts(*w)) EXPECT_TRUE(SaidInBulgarian(t, {"ann", "bob"})) << t.toStdString();
    }
  }
  SetConfigurationMainMenu("");
}

// The windows that live on once opened keep their language when another configuration is
// opened: the file-received box and the transfer window Bulgarian, the NET window that of
// the configuration opened after it.
TEST(CommunicatorWindows, WindowsThatStayOpenFollowAnotherConfigurationsLanguage) {
  SetConfigurationMainMenu("KvMain.mnu");
  platform::ApplyQtLanguage(false);
  ShowFileReceivedMessage("a.txt");
  UdpMessaging& udp = Udp();
  InstallUdpWindow(udp);
  udp.SetLocalAddress("127.0.0.1");
  udp.OpenUdp("0");
  ASSERT_NE(UdpWindow(), nullptr);
  ClientSettings settings;
  SetDefaultClientSettings(settings, [] { return 1; });
  settings.nick = "ann";
  ChatClientWindow chat(settings);
  auto* transfer = chat.findChild<QWidget*>("TKvFileForm");
  ASSERT_NE(transfer, nullptr);
  const std::vector<std::pair<const char*, QWidget*>> windows = {
      {"file received", MessageForm()}, {"NET", UdpWindow()}, {"transfer", transfer}};
  for (const char* menu : {"KvMainBG.mnu", "KvMain.mnu"}) {
    SetConfigurationMainMenu(menu);
    const bool bulgarian = ConfigurationIsBulgarian();
    platform::ApplyQtLanguage(bulgarian);
    // The change reaches the windows as an event, as it does from the program's own loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    for (const auto& [name, w] : windows) {
      SCOPED_TRACE(std::string(name) + " after " + menu);
      if (const char* grab = getenv("GRAB_FOLDER"))
        w->grab().save(QString::fromLatin1(grab) + "/kv-after-" + QString::fromUtf8(name).replace(' ', '-') + "-" +
                       QString::fromLatin1(menu) + ".png");
      std::vector<QString> texts = OwnTexts(*w);
      // The state of the NET window is built from its parts.
      if (w == UdpWindow()) texts.push_back(w->findChild<QLabel*>("StateLabel")->text());
      for (const QString& t : texts) {
        if (bulgarian || w != UdpWindow())
          EXPECT_TRUE(SaidInBulgarian(t, {"a.txt"})) << t.toStdString();
        else
          EXPECT_FALSE(HasCyrillic(t)) << t.toStdString();
      }
    }
  }
  udp.CloseUdp();
  MessageForm()->close();
  SetConfigurationMainMenu("");
}

}  // namespace
}  // namespace kv::communicator
