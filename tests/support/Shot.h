#pragma once
// Saves a window's picture when KVSUITE_SHOTS names a folder, to look at it by eye.
// Qt tests only.
#include <QString>
#include <QWidget>

namespace testsupport {

inline void Shot(QWidget& w, const char* name) {
  const QByteArray folder = qgetenv("KVSUITE_SHOTS");
  if (!folder.isEmpty()) w.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

}  // namespace testsupport
