/*
 * Turns a cp1251 Windows font name into Qt font families by way of one fixed table. Building a
 * font and testing a family both trim the name and share the same lookup. So the families MakeFont
 * takes from the table also pass IsFamilyFor.
 */
#include "platform/qt/FontTable.h"

#include <optional>

#include "platform/qt/QtText.h"

namespace platform {
namespace {

struct FontMap {
  const char* windowsName;
  const char* families;  // ';'-separated
};

// Names here must be upper case: the lookup upper-cases the name it is given, then compares
// exactly, so "Arial" finds ARIAL.
constexpr FontMap kFonts[] = {
    {"MS SANS SERIF", "DejaVu Sans;Liberation Sans"},
    {"MS SHELL DLG", "DejaVu Sans;Liberation Sans"},
    {"SMALL FONTS", "DejaVu Sans;Liberation Sans"},
    {"ARIAL", "Liberation Sans;DejaVu Sans"},
    {"TAHOMA", "DejaVu Sans;Liberation Sans"},
    {"VERDANA", "DejaVu Sans;Liberation Sans"},
    {"COURIER NEW", "Liberation Mono;DejaVu Sans Mono"},
    {"COURIER", "Liberation Mono;DejaVu Sans Mono"},
    {"FIXEDSYS", "DejaVu Sans Mono;Liberation Mono"},
    {"TIMES NEW ROMAN", "Liberation Serif;DejaVu Serif"},
};

// The table's families for a trimmed Windows font name; none when the table lacks it.
std::optional<QStringList> MappedFamilies(const QString& name) {
  const QString key = name.toUpper();
  for (const auto& f : kFonts)
    if (key == QLatin1String(f.windowsName)) return QString::fromLatin1(f.families).split(u';');
  return std::nullopt;
}

}  // namespace

QStringList FontFamiliesFor(std::string_view windowsName) {
  const QString name = ToQString(windowsName).trimmed();
  if (auto mapped = MappedFamilies(name)) return *mapped;
  QStringList out;
  // A blank name adds nothing, so the list then starts with DejaVu Sans.
  if (!name.isEmpty()) out << name;
  out << QStringLiteral("DejaVu Sans") << QStringLiteral("Liberation Sans");
  return out;
}

bool IsFamilyFor(std::string_view windowsName, const QString& family) {
  const QString name = ToQString(windowsName).trimmed();
  if (family.compare(name, Qt::CaseInsensitive) == 0) return true;
  const auto mapped = MappedFamilies(name);
  // For a name outside the table only the name itself matches; the default sans families do not
  // count.
  return mapped && mapped->contains(family, Qt::CaseInsensitive);
}

QFont MakeFont(std::string_view windowsName, int pointSize, bool bold, bool italic) {
  QFont f;
  f.setFamilies(FontFamiliesFor(windowsName));
  // Zero or a negative size leaves Qt's default size in place.
  if (pointSize > 0) f.setPointSize(pointSize);
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}

}  // namespace platform
