#pragma once
// A run without a screen has nobody to answer a question, a menu, a file chooser or a
// box that waits for OK. Each one is answered as Cancel the moment it opens, and what it
// asked goes to the standard error stream, so a script always ends.
#include <QString>

#include <functional>

namespace platform {

// The line written for a window nobody can answer; `asked` is its title and text. The
// program gives it in its own language.
using UnansweredText = std::function<QString(const QString& asked)>;

// From now on every modal window and popup menu of the application is closed as Cancel
// as soon as it is shown; the programs call it for a run without a screen.
void AnswerQuestionsAsCancel(UnansweredText text);
// Closes the popup menus and modal windows open now, the innermost first, as Cancel; one
// that refuses is hidden, which ends its wait all the same.
void CloseWaitingWindows();
// Back to waiting for a person (tests).
void StopAnsweringQuestions();

}  // namespace platform
