#pragma once
// A window text the program itself holds in both languages (where the interface-text
// file has no record for it), in the language of the configuration.
#include <QString>

#include <string>

namespace kv {

// SystemStart.h: whether the configuration is Bulgarian. Declared again here because that
// header's globals clash with the foundation's button set, which windows include.
bool ConfigurationIsBulgarian();
// SystemStart.h, for the same reason: the "...BG" form of a file in a Bulgarian
// configuration when it ships, else the file as named.
std::string ConfigurationLanguageFile(const std::string& file);

// Qt's own dialogs (files, printing, colours) speak the configuration's language where
// Qt has it; called again after each configuration change.
void ApplyQtLanguage();

inline QString Said(const char* english, const char* bulgarian) {
  return QString::fromUtf8(ConfigurationIsBulgarian() ? bulgarian : english);
}

}  // namespace kv
