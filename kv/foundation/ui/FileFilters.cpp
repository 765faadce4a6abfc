/*
 * Rewrites a bar-separated filter as Qt's list, taking the parts in pairs of description and
 * patterns.
 */
#include "kv/foundation/ui/FileFilters.h"

#include <QStringList>

#include "platform/qt/QtText.h"

namespace kv {

QString QtFileFilter(std::string_view filter) {
  const QStringList parts = platform::ToQString(filter).split('|');
  QStringList out;
  // A last description with no patterns part is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      if (p == QLatin1String("*.*")) {
        patterns << QStringLiteral("*");
        continue;
      }
      patterns << p;
      // "*.Txt" gives "*.Txt *.TXT *.txt", while "*.TXT" gains only "*.txt".
      if (p.toUpper() != p) patterns << p.toUpper();
      if (p.toLower() != p) patterns << p.toLower();
    }
    QString desc = parts[i];
    const int open = desc.indexOf('(');
    // The old bracketed patterns give way to the new ones.
    if (open > 0) desc = desc.left(open).trimmed();
    out << desc + " (" + patterns.join(' ') + ")";
  }
  return out.join(";;");
}

}  // namespace kv
