#pragma once
// Acts on a modal window once its loop has shown it, the way a user would after it
// appears; a window the act leaves open is closed so that a failed check never hangs.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

namespace kvtest {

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
