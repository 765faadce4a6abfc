#pragma once
// A window text the program itself holds in both languages (where the interface-text
// file has no record for it), in the language of the configuration: Said, from the
// foundation's form texts.
#include <QString>

#include <string>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/ui/FormTexts.h"

namespace kv {

// SystemStart.h, declared again here because that header's globals clash with the
// foundation's button set, which windows include: the "...BG" form of a file in a
// Bulgarian configuration when it ships, else the file as named.
std::string ConfigurationLanguageFile(const std::string& file);

// Qt's own dialogs (files, printing, colours) speak the configuration's language where
// Qt has it; called again after each configuration change.
void ApplyQtLanguage();

}  // namespace kv
