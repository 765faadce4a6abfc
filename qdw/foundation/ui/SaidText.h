#pragma once
// A window text of QdW's own that no caption record holds, in the interface language.
#include <QString>

#include "platform/qt/QtText.h"
#include "qdw/foundation/language/LanguageFiles.h"

namespace qdw {

// `bulgarian` is written in UTF-8.
inline QString Said(const char* english, const char* bulgarian) {
  return platform::ToQString(LanguageSays(english, bulgarian));
}

}  // namespace qdw
