#include "qdw/network/ui/NetOutput.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/qt/ColorRef.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "qdw/network/protocol/NetDefaults.h"

namespace qdw {
namespace {

// Past this many waiting lines a batch goes in at once: a single turn of a flood never
// holds more than that in memory.
constexpr size_t kMostWaitingLines = 20000;
// Lines that come one by one, a thousand a second, go in at most this often (ms): each
// batch is laid out and painted again, and a person reads no faster.
constexpr qint64 kBatchPace = 20;
const char* const kBatchName = "qdwNetOutputBatch";

// The lines waiting for one output window; a child of the window, so it goes with it.
class NetOutputBatch : public QObject {
 public:
  explicit NetOutputBatch(QTextEdit* window) : QObject(window), window_(window) {
    setObjectName(QLatin1String(kBatchName));
    // The window is read-only: an undo history would only keep every line ever shown.
    window->document()->setUndoRedoEnabled(false);
  }

  static NetOutputBatch* Of(QTextEdit* window, bool create) {
    // Lines come in floods to one window: the last one found is found again at once.
    static QPointer<QTextEdit> lastWindow;
    static NetOutputBatch* lastBatch = nullptr;
    if (window == lastWindow) return lastBatch;
    auto* b = static_cast<NetOutputBatch*>(
        window->findChild<QObject*>(QLatin1String(kBatchName), Qt::FindDirectChildrenOnly));
    if (!b && create) b = new NetOutputBatch(window);
    if (b) {
      lastWindow = window;
      lastBatch = b;
    }
    return b;
  }

  void Add(QString text, uint32_t colour, int fontSize, int32_t limit) {
    lines_.push_back({std::move(text), colour, fontSize, limit});
    if (lines_.size() >= kMostWaitingLines) {
      Flush();
      return;
    }
    if (posted_) return;
    posted_ = true;
    const qint64 since = sinceFlush_.isValid() ? sinceFlush_.elapsed() : kBatchPace;
    if (since >= kBatchPace)
      QMetaObject::invokeMethod(this, [this] { Flush(); }, Qt::QueuedConnection);
    else
      QTimer::singleShot(int(kBatchPace - since), this, [this] { Flush(); });
  }

  void Drop() { lines_.clear(); }

  void Flush();

 private:
  struct Line {
    QString text;
    uint32_t colour;
    int fontSize;
    int32_t limit;
  };

  const QFont& FontOf(int size) {
    if (size != fontSize_ || !hasFont_) {
      font_ = NetFixedFont(size);
      fontSize_ = size;
      hasFont_ = true;
    }
    return font_;
  }

  QTextEdit* window_;
  std::vector<Line> lines_, batch_;
  QElapsedTimer sinceFlush_;
  int followedTo_ = -1;
  bool posted_ = false, hasFont_ = false;
  int fontSize_ = 0;
  QFont font_;
};

void NetOutputBatch::Flush() {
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
    if (blocks > l.limit) {
      // The cut stops at the last block, as a cursor moved past it does.
      const int64_t cut = std::clamp<int64_t>(l.limit / 10 + 1, 0, blocks - 1);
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

  const QFont& font = FontOf(batch.back().fontSize);
  if (window_->font() != font) window_->setFont(font);  // a new font lays out everything again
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
  QTextCharFormat format;
  bool hasFormat = false;
  uint32_t formatColour = 0;
  int formatSize = 0;
  for (size_t k = firstKept; k < made.size(); ++k) {
    const Line& l = batch[made[k]];
    if (!hasFormat || l.colour != formatColour || l.fontSize != formatSize) {
      format = QTextCharFormat();
      format.setForeground(NetColour(l.colour));
      format.setFont(FontOf(l.fontSize));
      hasFormat = true;
      formatColour = l.colour;
      formatSize = l.fontSize;
    }
    if (k != firstKept || !doc->isEmpty()) c.insertBlock();
    c.insertText(l.text, format);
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

QColor NetColour(uint32_t c) { return platform::ColorRefToQColor(c); }

QFont NetFixedFont(int size) {
  QFont f = platform::MakeFont("Courier New", size);
  f.setFixedPitch(true);
  return f;
}

void ShowNetOutput(QTextEdit* window, const std::string& sender, const std::string& text, uint32_t colour,
                   int fontSize) {
  if (!window) return;
  const std::string line = sender.empty() ? text : "<" + sender + "> " + text;
  NetOutputBatch::Of(window, true)->Add(platform::ToQString(line), colour, fontSize, MaxOutputLines);
}

void FlushNetOutput(QTextEdit* window) {
  if (!window) return;
  if (NetOutputBatch* b = NetOutputBatch::Of(window, false)) b->Flush();
}

void ClearNetOutput(QTextEdit* window) {
  if (!window) return;
  if (NetOutputBatch* b = NetOutputBatch::Of(window, false)) b->Drop();
  window->clear();
}

void SetIndicatorColour(QWidget* box, uint32_t colour) {
  if (!box) return;
  const QColor now = box->palette().color(QPalette::Window);
  QColor next = NetColour(colour);
  if (colour == 0) next = now == NetColour(kIndicatorColour1) ? NetColour(kIndicatorColour2) : NetColour(kIndicatorColour1);
  if (next == now && box->autoFillBackground()) return;
  QPalette p = box->palette();
  p.setColor(QPalette::Window, next);
  box->setPalette(p);
  box->setAutoFillBackground(true);
  box->update();
}

}  // namespace qdw
