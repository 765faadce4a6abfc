#pragma once
// Texts of the network windows by number, with the English word when a table is missing.
#include <QString>

namespace qdw {

QString MessageQ(int n);
QString CaptionQ(int n, const char* fallback);

}  // namespace qdw
