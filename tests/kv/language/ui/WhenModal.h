#pragma once
// Acts on a modal window once its loop has shown it, the way a user would after it
// appears; a window the act leaves open is closed so that a failed check never hangs.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kvtest {

// Saves a window's picture when KVSUITE_SHOTS names a folder (to look at it by eye).
inline void ShotOf(QWidget& w, const char* name) {
  const QByteArray folder = qgetenv("KVSUITE_SHOTS");
  if (!folder.isEmpty()) w.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

template <typename Window>
void WhenModal(QObject* owner, std::function<void(Window&)> act) {
  auto* timer = new QTimer(owner);
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* w = qobject_cast<Window*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(*w);
    if (w->isVisible()) w->done(0);
  });
  timer->start();
}

}  // namespace kvtest
