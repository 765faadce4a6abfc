#include "platform/qt/ui/LineLog.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

namespace platform {
namespace {

// Past this many waiting lines a batch goes in at once: a single turn of a flood never
// holds more than that in memory.
constexpr size_t kMostWaitingLogLines = 20000;
// Lines that come one by one, a thousand a second, go in at most this often (ms): each
// batch is laid out and painted again, and a person reads no faster.
constexpr qint64 kLogBatchPace = 20;
const char* const kLogBatchName = "platformLogLineBatch";

// The lines waiting for one window; a child of the window, so it goes with it.
class LogLineBatch : public QObject {
 public:
  explicit LogLineBatch(QTextEdit* window) : QObject(window), window_(window) {
    setObjectName(QLatin1String(kLogBatchName));
    // The window is read-only: an undo history would only keep every line ever shown.
    window->document()->setUndoRedoEnabled(false);
  }

  ~LogLineBatch() override {
    if (lastBatch_ == this) lastBatch_ = nullptr;
  }

  static LogLineBatch* Of(QTextEdit* window, bool create) {
    // Lines come in floods to one window: the last one found is found again at once.
    if (lastBatch_ && lastBatch_->window_ == window) return lastBatch_;
    auto* b = static_cast<LogLineBatch*>(
        window->findChild<QObject*>(QLatin1String(kLogBatchName), Qt::FindDirectChildrenOnly));
    if (!b && create) b = new LogLineBatch(window);
    if (b) lastBatch_ = b;
    return b;
  }

  void Add(QString text, const QTextCharFormat& format, LogTrimRule rule) {
    lines_.push_back({std::move(text), format, rule});
    if (lines_.size() >= kMostWaitingLogLines) {
      Flush();
      return;
    }
    if (posted_) return;
    posted_ = true;
    const qint64 since = sinceFlush_.isValid() ? sinceFlush_.elapsed() : kLogBatchPace;
    if (since >= kLogBatchPace)
      QMetaObject::invokeMethod(this, [this] { Flush(); }, Qt::QueuedConnection);
    else
      QTimer::singleShot(int(kLogBatchPace - since), this, [this] { Flush(); });
  }

  void SetFont(const QFont& font) { font_ = font; }
  void Drop() { lines_.clear(); }
  void Flush();

 private:
  struct Line {
    QString text;
    QTextCharFormat format;
    LogTrimRule rule;
  };

  // A plain pointer, cleared by the batch as it goes: nothing for the exit to destroy, so
  // windows closed by exit handlers still find their batches.
  static inline LogLineBatch* lastBatch_ = nullptr;
  QTextEdit* window_;
  std::vector<Line> lines_, batch_;
  std::optional<QFont> font_;
  QElapsedTimer sinceFlush_;
  int followedTo_ = -1;
  bool posted_ = false;
};

void LogLineBatch::Flush() {
  posted_ = false;
  if (lines_.empty()) return;
  sinceFlush_.start();
  // Both lists keep their room from batch to batch: a flood fills them again at once.
  std::vector<Line>& batch = batch_;
  batch.swap(lines_);
  lines_.clear();
  QTextDocument* doc = window_->document();

  // The trimming rule, followed line by line on counts alone: how many old blocks go and
  // which new lines stay. `blocks` is what blockCount() would say after each line.
  const bool wasEmpty = doc->isEmpty();
  const int64_t oldBlocks = wasEmpty ? 0 : doc->blockCount();
  int64_t blocks = wasEmpty ? 1 : oldBlocks, oldLeft = oldBlocks, oldCut = 0;
  bool empty = wasEmpty;
  std::vector<size_t> made;  // the lines that made (or filled) a block, oldest first
  size_t firstKept = 0;
  for (size_t i = 0; i < batch.size(); ++i) {
    const Line& l = batch[i];
    if (blocks > l.rule.limit) {
      // The cut stops at the last block, as a cursor moved past it does.
      const int64_t cut = std::clamp<int64_t>(l.rule.cut, 0, blocks - 1);
      const int64_t fromOld = std::min(cut, oldLeft);
      blocks -= cut;
      oldLeft -= fromOld;
      oldCut += fromOld;
      firstKept += size_t(cut - fromOld);
    }
    if (!empty) {
      ++blocks;
      made.push_back(i);
    } else if (!l.text.isEmpty()) {  // an empty line into an empty window leaves it empty
      empty = false;
      made.push_back(i);
    }
  }

  if (font_ && window_->font() != *font_) window_->setFont(*font_);
  // The view follows the new lines while it is where the last batch left it or at the
  // end; a person who scrolled back keeps the lines in view.
  QScrollBar* bar = window_->verticalScrollBar();
  const bool follow = bar->value() == followedTo_ || bar->value() >= bar->maximum();
  QTextCursor top;
  int topY = 0;
  if (!follow) {
    top = window_->cursorForPosition(QPoint(0, 0));
    topY = window_->cursorRect(top).top();
  }
  QTextCursor c(doc);
  c.beginEditBlock();
  if (oldCut > 0) {
    c.movePosition(QTextCursor::Start);
    if (oldCut >= oldBlocks)
      c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    else
      c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(oldCut));
    c.removeSelectedText();
  }
  c.movePosition(QTextCursor::End);
  for (size_t k = firstKept; k < made.size(); ++k) {
    const Line& l = batch[made[k]];
    if (k != firstKept || !doc->isEmpty()) c.insertBlock();
    c.insertText(l.text, l.format);
  }
  c.endEditBlock();
  batch.clear();
  if (follow) {
    window_->setTextCursor(c);
    window_->ensureCursorVisible();
    followedTo_ = bar->value();
  } else {
    bar->setValue(bar->value() + window_->cursorRect(top).top() - topY);  // trimmed lines above
    followedTo_ = -1;
  }
}

}  // namespace

void AppendLogLine(QTextEdit* window, QString text, const QTextCharFormat& format, LogTrimRule rule) {
  if (window) LogLineBatch::Of(window, true)->Add(std::move(text), format, rule);
}

void SetLogWindowFont(QTextEdit* window, const QFont& font) {
  if (window) LogLineBatch::Of(window, true)->SetFont(font);
}

void FlushLogLines(QTextEdit* window) {
  if (!window) return;
  if (LogLineBatch* b = LogLineBatch::Of(window, false)) b->Flush();
}

void ClearLogLines(QTextEdit* window) {
  if (!window) return;
  if (LogLineBatch* b = LogLineBatch::Of(window, false)) b->Drop();
  window->clear();
}

}  // namespace platform
