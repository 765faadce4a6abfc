#pragma once
// Alt and a menu's underlined letter, pressed as a hand presses them in a window: each
// letter of a menu bar must open its own menu, no letter may reach the control that has
// the focus, and the Escape that closes the menu must give the focus back to the window.
// Qt tests only: include after QApplication exists.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <string>
#include <vector>

namespace testsupport {

// The letter after a single "&", lower-cased; none for a caption without one.
inline QChar MenuLetterOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return QChar();
}

// Alt held down, the letter, Alt let go, sent where the keyboard's keys go: the control
// with the focus (the window itself when none has it). The key is the letter's own key in
// the layout it belongs to, as Cyrillic keyboards give it.
inline void PressMenuLetter(QWidget& window, QChar letter) {
  QWidget* to = QApplication::focusWidget();
  if (!to || to->window() != &window) to = &window;
  QTest::keyPress(to, Qt::Key_Alt, Qt::AltModifier);
  QTest::sendKeyEvent(QTest::Click, to, Qt::Key(letter.toUpper().unicode()), QString(letter), Qt::AltModifier);
  QTest::keyRelease(to, Qt::Key_Alt);
}

// What the letters of `bar` did: one line for each letter that opened another menu or
// none, or whose menu's Escape left the focus anywhere but where it was.
struct MenuLetterReport {
  int opened = 0;
  std::vector<std::string> wrong;
  std::string Text() const {
    std::string all;
    for (const std::string& w : wrong) all += w + "\n";
    return all;
  }
};

inline MenuLetterReport PressEveryMenuLetter(QWidget& window, const QMenuBar& bar) {
  MenuLetterReport report;
  for (QAction* top : bar.actions()) {
    const QChar letter = MenuLetterOf(top->text());
    if (letter.isNull() || !top->menu() || !top->isVisible()) continue;
    const std::string caption = top->text().toStdString();
    QWidget* focused = QApplication::focusWidget();
    PressMenuLetter(window, letter);
    const bool popped = QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
    QWidget* shown = popped ? QApplication::activePopupWidget() : nullptr;
    if (shown != top->menu()) report.wrong.push_back(caption + ": Alt+" + QString(letter).toStdString() +
                                                     (shown ? " opened another menu" : " opened nothing"));
    else ++report.opened;
    if (!shown) continue;
    QTest::keyClick(shown, Qt::Key_Escape);
    if (!QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 2000))
      report.wrong.push_back(caption + ": Escape left the menu open");
    else if (QApplication::focusWidget() != focused)
      report.wrong.push_back(caption + ": after Escape the focus is with " +
                             (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                          : std::string("nothing")));
  }
  return report;
}

}  // namespace testsupport
