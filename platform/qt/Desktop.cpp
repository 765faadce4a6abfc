/*
 * Opens through Qt's desktop services when the application object is a QGuiApplication, and
 * through OpenDocument otherwise.
 */
#include "platform/qt/Desktop.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "platform/process/Processes.h"

namespace platform {

bool OpenWithDesktop(const std::string& nativePathOrUrl, std::string& error) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return OpenDocument(nativePathOrUrl, error);
  const QString s = QString::fromStdString(nativePathOrUrl);
  // A plain path such as /tmp/a.txt has neither mark and becomes a file URL; QUrl(s) would leave
  // it without a scheme.
  const QUrl url = s.contains(QStringLiteral("://")) || s.startsWith(QStringLiteral("mailto:"))
                       ? QUrl(s)
                       : QUrl::fromLocalFile(s);
  if (QDesktopServices::openUrl(url)) return true;
  error = "the desktop cannot open " + nativePathOrUrl;
  return false;
}

}  // namespace platform
