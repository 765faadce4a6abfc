#pragma once
// The communicator windows' texts: their own wording follows the configuration's language
// (Said, both languages written here), what peers and files bring is cp1251.
#include <QString>

#include <string_view>

#include "kv/foundation/ui/FormTexts.h"
#include "platform/qt/QtText.h"

namespace kv::communicator {

inline QString Q(std::string_view cp1251) { return platform::ToQString(cp1251); }

}  // namespace kv::communicator
