#pragma once
// The only road between the suite's cp1251 texts and Qt's QString.
#include <QString>
#include <string>
#include <string_view>

namespace platform {

QString ToQString(std::string_view cp1251);
// Characters the code page lacks become '?'.
std::string FromQString(const QString& s);

}  // namespace platform
