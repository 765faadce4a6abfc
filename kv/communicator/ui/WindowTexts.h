#pragma once
// The communicator windows' texts: their own wording is written in UTF-8, what peers and
// files bring is cp1251.
#include <QString>

#include <string_view>

#include "platform/qt/QtText.h"

namespace kv::communicator {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }
inline QString Q(std::string_view cp1251) { return platform::ToQString(cp1251); }

}  // namespace kv::communicator
