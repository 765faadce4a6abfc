#pragma once
// Drives a modal window from inside its own loop, as a user does once it is up.
// Qt tests only: include after QApplication exists.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>

namespace testsupport {

// Runs `act` on the active modal window of type W once it is shown.
template <class W>
void WhenModal(std::function<void(W*)> act) {
  QTimer::singleShot(0, [act] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) {
      WhenModal<W>(act);
      return;
    }
    act(w);
  });
}

// Replaces a field's text by typing, as a user does.
inline void Retype(QLineEdit* e, const char* text) {
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Delete);
  QTest::keyClicks(e, QString::fromLatin1(text));
}

}  // namespace testsupport
