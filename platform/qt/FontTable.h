#pragma once
// Windows font names the programs and their files use, mapped to installed free fonts.
#include <QFont>
#include <QStringList>
#include <string_view>

namespace platform {

// Families to try, best first, for a Windows font name; unknown names are tried as given
// before the default sans family.
QStringList FontFamiliesFor(std::string_view windowsName);
// True when the family is the name itself or one the name maps to.
bool IsFamilyFor(std::string_view windowsName, const QString& family);
QFont MakeFont(std::string_view windowsName, int pointSize, bool bold = false, bool italic = false);

}  // namespace platform
