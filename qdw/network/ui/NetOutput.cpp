#include "qdw/network/ui/NetOutput.h"

#include <QTextBlock>
#include <QTextCursor>

#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "qdw/network/protocol/NetDefaults.h"
#include "platform/qt/ColorRef.h"

namespace qdw {

QColor NetColour(uint32_t c) { return platform::ColorRefToQColor(c); }

QFont NetFixedFont(int size) {
  QFont f = platform::MakeFont("Courier New", size);
  f.setFixedPitch(true);
  return f;
}

void ShowNetOutput(QTextEdit* window, const std::string& sender, const std::string& text, uint32_t colour,
                   int fontSize) {
  if (!window) return;
  QTextDocument* doc = window->document();
  if (doc->blockCount() > MaxOutputLines) {
    QTextCursor cut(doc);
    cut.movePosition(QTextCursor::Start);
    cut.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, MaxOutputLines / 10 + 1);
    cut.removeSelectedText();
  }
  const QFont font = NetFixedFont(fontSize);
  window->setFont(font);
  QTextCharFormat format;
  format.setForeground(NetColour(colour));
  format.setFont(font);
  QTextCursor c(doc);
  c.movePosition(QTextCursor::End);
  if (!doc->isEmpty()) c.insertBlock();
  const std::string line = sender.empty() ? text : "<" + sender + "> " + text;
  c.insertText(platform::ToQString(line), format);
  window->setTextCursor(c);
  window->ensureCursorVisible();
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
