// The text editor's drawing: lines with their colours and marks, the margin, the caret
// and the status bar.
#include "kv/language/ui/KvTextEditForm.h"

#include <QLabel>
#include <QPainter>
#include <QTabBar>

#include "kv/foundation/KvMemory.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/programs/TProg.h"
#include "platform/ScratchFolder.h"
#include "kv/language/ui/KvTextEditShared.h"

namespace kv {

using namespace textedit;

namespace {

// The colours of a character: text colour, background, and its keyword style.
struct CharLook {
  int32_t ink, paper;
  // Index into PaintLine's fonts: 0 plain, 1 bold, 2 italic.
  uint8_t style;
  bool operator==(const CharLook&) const = default;
};

}  // namespace

// A negative line repaints the whole view and the margin; any other value redraws just that line.
// Everything goes into ebox->image, and the closing update() asks Qt to show it.
void TKvEditForm1::PaintLine(int32_t line) {
  TCFile* f = CurrentFile();
  if (!f || ebox->image.isNull()) return;
  const TAttrComplect& c = sets_[static_cast<size_t>(f->colourSet - 1)];
  CommentState state;
  ResetCommentState(state);
  if (f->colouring) state = CommentStateAt(*f, line);
  QPainter p(&ebox->image);
  const QFont base = ebox->font();
  QFont fonts[3] = {base, base, base};
  fonts[1].setBold(true);
  fonts[2].setItalic(true);
  const QFontMetrics metrics(base);
  const bool stopped = f->running && Stopped();
  const int32_t from = line < 0 ? f->topLine : line;
  const int32_t to = line < 0 ? f->topLine + visibleLines_ + 1 : line + 1;
  if (line < 0) p.fillRect(ebox->image.rect(), C(c.background));
  if (from < f->topLine) return;
  // ReadTextBufLine takes no line number, so the buffer is placed at the first line here and the
  // loop then reads exactly one line per pass, in order.
  SkipTextBufLines(f->text, from);
  for (int32_t l = from; l < to; ++l) {
    const int y = (l - f->topLine) * lineHeight_ + topMargin_;
    if (y >= ebox->height() - topMargin_ / 2) break;
    // Past the end of the text the line is empty but still painted, which clears what stood there
    // before.
    const std::string text = l < f->text.lineCount ? ReadTextBufLine(f->text) : std::string();
    const std::vector<uint8_t> attr =
        f->colouring && l < f->text.lineCount ? LineAttributes(text, f->mode, state) : std::vector<uint8_t>();
    p.fillRect(QRect(0, y, ebox->width(), lineHeight_), C(c.background));
    // Background tints of debugging and of an error line.
    int32_t linePaper = c.background;
    if (stopped) {
      linePaper = l == f->debugLine ? InterpolateColor(c.background, ComposeColor(0, 0, 0, 255), 0.6)
                                    : InterpolateColor(c.background, ComposeColor(0, 255, 255, 255), 0.3);
    } else if (f->debugLine > 0) {
      // The tint fades with distance from the debug line: weight 0.3 on it, 0.2 one line away, 0.1
      // two lines away, then none.
      const int32_t d = std::abs(l - f->debugLine);
      if (d <= 2) linePaper = InterpolateColor(c.background, ComposeColor(0, 255, 0, 0), 0.3 - 0.1 * d);
    }
    // The mark of the character before counts as well, so a remark or string colour reaches one
    // column further: marks on columns 4 to 8 also colour column 9. Columns past the attributes
    // count as unmarked.
    auto look = [&](int32_t col) {  // col 0-based
      const uint8_t a = col < static_cast<int32_t>(attr.size()) ? attr[static_cast<size_t>(col)] : 0;
      const uint8_t before = col > 0 && col - 1 < static_cast<int32_t>(attr.size()) ? attr[static_cast<size_t>(col - 1)] : 0;
      CharLook k{c.text, linePaper, 0};
      if ((a | before) & kAttrRemark) k.ink = c.remark;
      else if ((a | before) & kAttrString) k.ink = c.string;
      else if (a & kAttrNumber) k.ink = c.number;
      else if (a & kAttrKeyword1) k.ink = c.keyword1;
      else if (a & kAttrKeyword2) k.ink = c.keyword2;
      if (!((a | before) & (kAttrRemark | kAttrString))) {
        if (a & kAttrStyle1) k.style = c.style1;
        else if (a & kAttrStyle2) k.style = c.style2;
      }
      if (f->HasSelection()) {
        const TextPlace at{l, col};
        auto before2 = [](TextPlace x, TextPlace y) { return x.line < y.line || (x.line == y.line && x.column < y.column); };
        if (!before2(at, f->SelectionStart()) && before2(at, f->SelectionEnd())) k.paper = c.selection;
      }
      return k;
    };
    // Runs of equal looks, each character on its own grid place.
    int32_t col = f->leftColumn;
    const int32_t end = std::min(f->rightColumn, kEditorColumnMax);
    while (col < end) {
      const CharLook k = look(col);
      int32_t stop = col + 1;
      while (stop < end && look(stop) == k) ++stop;
      const int x = (col - f->leftColumn) * charWidth_ + leftMargin_;
      const QRect r(x, y, (stop - col) * charWidth_, lineHeight_);
      // The whole line already has the plain background, so only a differing one is filled.
      if (k.paper != c.background) p.fillRect(r, C(k.paper));
      if (col < static_cast<int32_t>(text.size())) {
        // A run may go on past the text, where only its background shows: col 8, stop 20 and a
        // text of 10 characters leave 2 to draw.
        const int32_t n = std::min<int32_t>(stop, static_cast<int32_t>(text.size())) - col;
        p.setFont(fonts[std::min<uint8_t>(k.style, 2)]);
        p.setPen(C(k.ink));
        const QString s = Q(std::string_view(text).substr(static_cast<size_t>(col), static_cast<size_t>(n)));
        // Drawn one by one, so that the wider or narrower glyphs of bold and italic can't push
        // later characters off the columns.
        for (int i = 0; i < s.size(); ++i)
          p.drawText(x + i * charWidth_, y + metrics.ascent(), QString(s[i]));
      }
      col = stop;
    }
  }
  p.end();
  if (line < 0) PaintMargin();
  PlaceCaret();
  ebox->update();
}

void TKvEditForm1::PaintFile() {
  if (switching_ || !CurrentFile()) return;
  painted_ = true;
  RecomputeView();
  PaintLine(-1);
  UpdateStatusBar();
}

void TKvEditForm1::PaintMargin() {
  TCFile* f = CurrentFile();
  if (!f || !mbox->isVisible() || mbox->image.isNull()) return;
  QPainter p(&mbox->image);
  p.fillRect(mbox->image.rect(), palette().window());
  p.setRenderHint(QPainter::Antialiasing);
  if (f->debugMargin || f->debugLine >= 0) {
    for (int32_t l = f->topLine; l <= f->bottomLine && l < f->text.lineCount; ++l) {
      const int y = (l - f->topLine) * lineHeight_ + topMargin_ + lineHeight_ / 2;
      if (l == f->debugLine) {
        p.setBrush(Stopped() ? Qt::green : Qt::red);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(7, y), lineHeight_ / 4, lineHeight_ / 4);
        continue;
      }
      if (!f->debugMargin || !loaded_) continue;
      // Lines count from 0 here but from 1 in the line table. Kind 0 gets no dot.
      const int32_t kind = LineTableKindOf(*loaded_, l + 1);
      if (kind == 0) continue;
      p.setBrush(kind == 5 ? QColor(0, 0, 255) : QColor(128, 128, 128));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPoint(7, y), lineHeight_ / 6, lineHeight_ / 6);
    }
  }
  p.end();
  mbox->update();
}

void TKvEditForm1::PlaceCaret() {
  TCFile* f = CurrentFile();
  if (!f) return;
  const QPoint at = PlacePixel(f->caretLine, f->caretColumn);
  const TAttrComplect& c = sets_[static_cast<size_t>(f->colourSet - 1)];
  ebox->caretColour = C(c.text);
  const bool inside = f->caretLine >= f->topLine && f->caretLine < f->bottomLine && f->caretColumn >= f->leftColumn &&
                      f->caretColumn < f->rightColumn;
  // An empty rectangle stands for no caret, both out of view and while caretShown_ is off.
  ebox->caret = inside && caretShown_ ? QRect(at.x(), at.y() + 2, 2, std::max(1, lineHeight_ - 4)) : QRect();
  ebox->update();
}

void TKvEditForm1::ScrollEditorView(int32_t top, int32_t left) {
  TCFile* f = CurrentFile();
  if (!f) return;
  // The inner max keeps the upper bound at 0 for an empty text; std::clamp needs a bound not below
  // the lower one.
  top = std::clamp(top, 0, std::max<int32_t>(f->text.lineCount - 1, 0));
  left = std::clamp(left, 0, kEditorColumnMax);
  // An unchanged position paints nothing, so a caller that changed the text has to repaint it
  // itself.
  if (top == f->topLine && left == f->leftColumn) return;
  f->topLine = top;
  f->leftColumn = left;
  PaintFile();
}

void TKvEditForm1::MakeCaretVisible() {
  TCFile* f = CurrentFile();
  if (!f) return;
  RecomputeView();
  int32_t top = f->topLine, left = f->leftColumn;
  if (f->caretLine < f->topLine) top = f->caretLine;
  else if (f->caretLine >= f->bottomLine) top = f->caretLine - visibleLines_ / 2;
  // Leaves ten columns before the caret: column 95 gives left 85, column 6 gives 0.
  if (f->caretColumn < f->leftColumn || f->caretColumn >= f->rightColumn) left = std::max(f->caretColumn - 10, 0);
  ScrollEditorView(top, left);
}

void TKvEditForm1::UpdateStatusBar() {
  TCFile* f = CurrentFile();
  if (!f) return;
  panels[0]->setText(QString("%1:%2").arg(f->caretLine + 1).arg(f->caretColumn + 1));
  panels[1]->setText(QString("%1/%2").arg(f->text.lineCount).arg(f->text.length));
  // The tab and menus are refreshed only when the modified state flips. The mark is stored first
  // because DrawTab picks the tab's colour from it.
  if (f->text.modified != f->modifiedMark) {
    f->modifiedMark = f->text.modified;
    DrawTab(current_);
    UpdateEditorMenus();
  }
  if (editorType_ == 1 || editorType_ == 12)
    panels[3]->setText(Said("sz:", "разм:") + QString::number(MemoryCounter));
}

// Files count from 1 and tabs from 0; a number out of range is ignored.
void TKvEditForm1::DrawTab(int32_t n) {
  if (n < 1 || n > FileCount()) return;
  const TCFile& f = File(n);
  tc->setTabText(n - 1, Q(NonameShown(f.name)));
  tc->setTabTextColor(n - 1, f.modifiedMark ? QColor(Qt::blue) : palette().color(QPalette::WindowText));
}

}  // namespace kv
