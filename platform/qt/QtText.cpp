/*
 * Converts texts one unit at a time, so both directions keep the length.
 */
#include "platform/qt/QtText.h"

#include "platform/Cp1251.h"

namespace platform {

QString ToQString(std::string_view cp1251) {
  QString out;
  out.reserve(static_cast<qsizetype>(cp1251.size()));
  // Without the unsigned cast, bytes from 0x80 up could arrive negative.
  for (char c : cp1251) out.append(QChar(static_cast<char16_t>(Cp1251ToUnicode(static_cast<unsigned char>(c)))));
  return out;
}

std::string FromQString(const QString& s) {
  std::string out;
  out.reserve(static_cast<size_t>(s.size()));
  // A surrogate pair counts as two units and gives two bytes.
  for (QChar ch : s) {
    const int c = UnicodeToCp1251(ch.unicode());
    out.push_back(c < 0 ? '?' : static_cast<char>(c));
  }
  return out;
}

}  // namespace platform
