// The communicator's windows speak the configuration's language: every caption, button,
// box and menu item of each, built in the English and in the Bulgarian configuration.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>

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
#include "kv/foundation/InterfaceTexts.h"

namespace kv::communicator {
namespace {

// The words a window shows of its own (what a peer or a file brings is Latin here).
std::vector<QString> OwnTexts(QWidget& w) {
  std::vector<QString> texts = {w.windowTitle()};
  for (auto* b : w.findChildren<QAbstractButton*>()) texts.push_back(b->text());
  for (auto* l : w.findChildren<QLabel*>()) texts.push_back(l->text());
  for (auto* g : w.findChildren<QGroupBox*>()) texts.push_back(g->title());
  for (auto* a : w.findChildren<QAction*>()) texts.push_back(a->text());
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

TEST(CommunicatorWindows, EveryWindowSpeaksTheConfigurationsLanguage) {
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
    const bool bulgarian = ConfigurationIsBulgarian();
    for (const auto& [name, make] : windows) {
      SCOPED_TRACE(std::string(name) + " under " + menu);
      std::unique_ptr<QWidget> w = make();
      for (const QString& t : OwnTexts(*w)) {
        if (bulgarian)
          EXPECT_TRUE(!HasLetters(t) || HasCyrillic(t) || t == "ann" || t == "bob") << t.toStdString();
        else
          EXPECT_FALSE(HasCyrillic(t)) << t.toStdString();
      }
    }
  }
  SetConfigurationMainMenu("");
}

}  // namespace
}  // namespace kv::communicator
