#pragma once
// Alt and Escape as the programs' users know them from the system they come from, for
// every window of both programs at once (the application delivers every key through here):
// - Alt with a letter is a command key: a menu's underlined letter opens its menu, and a
//   letter that nothing takes goes nowhere. Qt gives such a key its text, and its text
//   fields would type it into the cell or the field that has the focus.
// - The Escape that closes a menu of a menu bar gives the keys back to the window at
//   once, so the next Escape does what it did before the menu opened (closes the editor,
//   takes back what was typed into a cell). Qt would keep the keys with the menu bar.
#include <QEvent>
#include <QObject>

#include <functional>

namespace platform {

// Whether `event` is one of those: a key pressed or a focus lost.
inline bool IsMenuKeyEvent(const QEvent& event) {
  return event.type() == QEvent::KeyPress || event.type() == QEvent::FocusOut;
}

// Delivers such an event to `receiver` through `deliver` (the application's own
// delivery), as described above; returns what `deliver` returned.
bool DeliverWithMenuKeys(QObject* receiver, QEvent* event, const std::function<bool(QObject*, QEvent*)>& deliver);

}  // namespace platform
