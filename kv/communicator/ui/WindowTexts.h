#pragma once
// The communicator windows' texts: their own wording is Bulgarian in both configurations
// (OwnShown, OwnTexts.h says why), the UDP window's follows the configuration (Said), what
// peers and files bring is cp1251.
#include <QString>

#include <string_view>

#include "kv/foundation/ui/FormTexts.h"
#include "platform/qt/QtText.h"

namespace kv::communicator {

inline QString Q(std::string_view cp1251) { return platform::ToQString(cp1251); }
// `bulgarian` (UTF-8) as a caption, label or button shows it.
inline QString OwnShown(const char* bulgarian) { return QString::fromUtf8(bulgarian); }

}  // namespace kv::communicator
