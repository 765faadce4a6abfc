/*
 * Formats text lines for the output windows and hands them to the platform's line log, which
 * queues, trims and clears them; the blinking indicator box is coloured here too. LookOf keeps the
 * font and format of the last line in one shared struct, so what its returned reference shows
 * holds good only until the next call with another look.
 */
#include "qdw/network/ui/NetOutput.h"

#include "platform/qt/ColorRef.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/LineLog.h"
#include "qdw/network/protocol/NetDefaults.h"

namespace qdw {
namespace {

// Lines come in floods of one colour and size: their font and format are made once.
struct NetLineLook {
  bool made = false;
  uint32_t colour = 0;
  int size = 0;
  QFont font;
  QTextCharFormat format;
};

const NetLineLook& LookOf(uint32_t colour, int size) {
  // Never destroyed: windows closed by exit handlers still show their last lines.
  static NetLineLook& look = *new NetLineLook;
  // The font depends on the size alone, so a change of colour rebuilds the format but keeps the
  // font.
  if (!look.made || size != look.size) look.font = NetFixedFont(size);
  if (!look.made || size != look.size || colour != look.colour) {
    look.format = QTextCharFormat();
    look.format.setForeground(NetColour(colour));
    look.format.setFont(look.font);
    look.made = true;
    look.colour = colour;
    look.size = size;
  }
  return look;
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
  const NetLineLook& look = LookOf(colour, fontSize);
  platform::SetLogWindowFont(window, look.font);
  platform::AppendLogLine(window, platform::ToQString(line), look.format,
                          {int(MaxOutputLines), int(MaxOutputLines / 10 + 1)});
}

void FlushNetOutput(QTextEdit* window) { platform::FlushLogLines(window); }

void ClearNetOutput(QTextEdit* window) { platform::ClearLogLines(window); }

void SetIndicatorColour(QWidget* box, uint32_t colour) {
  if (!box) return;
  const QColor now = box->palette().color(QPalette::Window);
  QColor next = NetColour(colour);
  // A box showing neither blink colour goes to the first one.
  if (colour == 0) next = now == NetColour(kIndicatorColour1) ? NetColour(kIndicatorColour2) : NetColour(kIndicatorColour1);
  // An equal colour is not enough to stop here: until autoFillBackground is on, Qt does not fill
  // the box with the palette colour, so the first call must go through.
  if (next == now && box->autoFillBackground()) return;
  QPalette p = box->palette();
  p.setColor(QPalette::Window, next);
  box->setPalette(p);
  box->setAutoFillBackground(true);
  box->update();
}

}  // namespace qdw
