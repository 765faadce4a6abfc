/*
 * An event filter on the whole application notices modal windows and menus as they show, writes
 * what they asked to standard error and queues their dismissal. One filter at most is installed at
 * a time, held in `closer`. CloseWaitingWindows works without it, on windows already open.
 */
#include "platform/qt/ui/UnseenQuestions.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace platform {

namespace {

// What the window asked: its title and, for a box, its text.
QString AskedText(QWidget* w) {
  QString asked = w->windowTitle();
  if (auto* box = qobject_cast<QMessageBox*>(w)) {
    const QString text = box->text();
    if (!text.isEmpty()) asked = asked.isEmpty() ? text : asked + ": " + text;
  }
  if (asked.isEmpty()) {
    // A form without a title: its first label says what it wants.
    if (const QLabel* label = w->findChild<QLabel*>(); label && !label->text().isEmpty()) asked = label->text();
  }
  // Line breaks become spaces, so title "Save" and text "Replace\nit?" give "Save: Replace it?".
  return asked.simplified();
}

class QuestionCloser : public QObject {
 public:
  explicit QuestionCloser(UnansweredText text) : text_(std::move(text)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow()) return false;
    auto* menu = qobject_cast<QMenu*>(w);
    // Menus are let through whatever their modality.
    if (!menu && w->windowModality() == Qt::NonModal) return false;
    // Without a text function, or with an empty line from it, nothing is written but the window is
    // still closed.
    const QString line = text_ ? text_(AskedText(w)) : QString();
    if (!line.isEmpty()) {
      std::fprintf(stderr, "%s\n", line.toUtf8().constData());
      std::fflush(stderr);
    }
    // Closed from the loop the window waits in, once it has started.
    QPointer<QWidget> window(w);
    // With w as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, w, [window] {
      if (!window) return;
      if (auto* dialog = qobject_cast<QDialog*>(window.data())) dialog->reject();
      else window->close();
    });
    return false;
  }

 private:
  UnansweredText text_;
};

// Turns null when the application deletes its child, so a later stop does nothing.
QPointer<QuestionCloser> closer;

}  // namespace

void AnswerQuestionsAsCancel(UnansweredText text) {
  StopAnsweringQuestions();
  closer = new QuestionCloser(std::move(text));
  closer->setParent(qApp);
  qApp->installEventFilter(closer);
}

void CloseWaitingWindows() {
  // Closing one window can uncover another, so each pass asks again; the bound ends the loop even
  // if new ones keep opening.
  for (int guard = 0; guard < 256; ++guard) {
    QWidget* w = QApplication::activePopupWidget();
    if (!w) w = QApplication::activeModalWidget();
    if (!w) return;
    QPointer<QWidget> window(w);
    if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
    else w->close();
    // Closing may already have deleted the window, hence the guarded pointer.
    if (window && window->isVisible()) window->hide();
  }
}

void StopAnsweringQuestions() {
  if (!closer) return;
  qApp->removeEventFilter(closer);
  delete closer.data();
}

}  // namespace platform
