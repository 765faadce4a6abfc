/*
 * Holds the numbered interface texts in one program-wide table and chooses between the English and
 * Bulgarian wording of the program's own texts. A registered query settles the language. Without
 * one, the main menu's file name does, so that name has to be set before a text is asked for.
 */
#include "kv/foundation/InterfaceTexts.h"

#include <array>

#include "kv/foundation/TextRoutines.h"
#include "platform/Cp1251.h"

namespace kv {
namespace {
// Slot 0 stays unused, so text n sits at index n.
std::array<std::string, kInterfaceTextCount + 1> gTexts;
// The main menu as the configuration names it, found or not.
std::string gConfigMainMenu;
LanguageQuery gSharedLanguage = nullptr;
}  // namespace

std::string InterfaceText(int n) {
  if (n < 1 || n > kInterfaceTextCount) return {};
  return gTexts[static_cast<size_t>(n)];
}

void SetInterfaceText(int n, std::string_view text) {
  if (n < 1 || n > kInterfaceTextCount) return;
  gTexts[static_cast<size_t>(n)] = CutText(text);
}

void ClearInterfaceTexts() {
  for (auto& t : gTexts) t.clear();
}

void SetConfigurationMainMenu(std::string_view menu) { gConfigMainMenu = menu; }

void SetSharedLanguageQuery(LanguageQuery bulgarian) { gSharedLanguage = bulgarian; }

bool ConfigurationIsBulgarian() {
  if (gSharedLanguage) return gSharedLanguage();
  std::string main = TextToUpper(gConfigMainMenu);
  const size_t dot = main.rfind('.');
  // Only a dot with no slash after it starts an extension: "menu/mainbg.mnu" becomes
  // "MENU/MAINBG", which ends in BG.
  if (dot != std::string::npos && main.find_first_of("/\\", dot) == std::string::npos) main.resize(dot);
  return main.size() >= 2 && main.compare(main.size() - 2, 2, "BG") == 0;
}

std::string ConfigurationSays(const char* english, const char* bulgarian) {
  return ConfigurationIsBulgarian() ? platform::Utf8ToCp1251(bulgarian) : std::string(english);
}

std::string ModalChangesQuestion(const std::string& what) {
  return what + " " + ConfigurationSays("Keep the changes?", "Да се запазят ли промените?");
}

}  // namespace kv
