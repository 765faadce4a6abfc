#pragma once
// The numbered interface texts (records 1..379 of the system message file), loaded at
// start-up and read everywhere a window or message shows one, empty until loaded; and
// the configuration's language, which the texts of our own follow.
#include <string>
#include <string_view>

namespace kv {

constexpr int kInterfaceTextCount = 379;

// Text n, or the empty text for a number outside 1..379 or before loading.
std::string InterfaceText(int n);
// Stores text n (cut to 255 characters); numbers outside 1..379 are ignored.
void SetInterfaceText(int n, std::string_view text);
void ClearInterfaceTexts();

// The configuration's language, which the texts of our own follow: that of the main menu
// it names ("...BG.mnu" is Bulgarian). Set as each configuration is read.
void SetConfigurationMainMenu(std::string_view menu);
bool ConfigurationIsBulgarian();
// QdW, which shares Kv's cabinets, about box and small dialogs, tells their texts its own
// interface language here; null gives the decision back to the configuration.
using LanguageQuery = bool (*)();
void SetSharedLanguageQuery(LanguageQuery bulgarian);
// A text the program holds in both languages (no interface-text record has it), in the
// configuration's language and the system's code; `bulgarian` is written in UTF-8.
std::string ConfigurationSays(const char* english, const char* bulgarian);
// The question an editor asks on closing when it edits a part of something else (a scene
// object's picture, drawing or text): `what` says what changed; Yes keeps the changes.
std::string ModalChangesQuestion(const std::string& what);

}  // namespace kv
