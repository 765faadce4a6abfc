/*
 * Fetches window texts by number as QString; a caption whose table entry is empty gives way to the
 * caller's Latin-1 fallback.
 */
#include "qdw/network/ui/DialogTexts.h"

#include "platform/qt/QtText.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/LanguageFiles.h"

namespace qdw {

QString MessageQ(int n) { return platform::ToQString(ReadMessageText(n)); }

QString CaptionQ(int n, const char* fallback) {
  const std::string& t = CaptionText(n);
  return t.empty() ? QString::fromLatin1(fallback) : platform::ToQString(t);
}

}  // namespace qdw
