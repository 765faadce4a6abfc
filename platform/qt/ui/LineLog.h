#pragma once
// Read-only log windows that take a flood of lines: lines wait for the next turn of the
// event loop (at most a fiftieth of a second after the last batch when they trickle) and
// go in together, in one edit, trimmed by the window's rule worked out on counts, so a
// flood is laid out, scrolled and painted once per batch, not once per line. The window
// ends as if the lines had been added one by one.
#include <QFont>
#include <QString>
#include <QTextCharFormat>
#include <QTextEdit>

namespace platform {

// Before a line goes into a window holding more than `limit` lines, its first `cut` lines
// go (never its last one).
struct LogTrimRule {
  int limit;
  int cut;
};

void AppendLogLine(QTextEdit* window, QString text, const QTextCharFormat& format, LogTrimRule rule);
// The window's own font, set with the next batch only when it differs: a new font lays
// the whole window out again.
void SetLogWindowFont(QTextEdit* window, const QFont& font);
// Puts the waiting lines in now (for whoever reads the window's text at once).
void FlushLogLines(QTextEdit* window);
// Empties the window, waiting lines included.
void ClearLogLines(QTextEdit* window);

}  // namespace platform
