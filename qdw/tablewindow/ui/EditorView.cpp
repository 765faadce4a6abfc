/*
 * Draws the session's current file into an off-screen image, which paintEvent merely copies to the
 * screen. Input handlers change the file's cursor, block or scroll position and then call
 * RepaintChanges, which compares the file with what was last drawn and redraws the whole view or
 * just the changed lines. The caret is XORed into the same image, so drawing is bracketed by
 * HideCaret and ShowCaret. One timer serves both the caret's blinking and the scrolling while a
 * selection is dragged outside the widget.
 */
#include "qdw/tablewindow/ui/EditorView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "platform/Cp1251.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ColorRef.h"

namespace qdw {

namespace {

QColor Colour(uint32_t bgr) { return platform::ColorRefToQColor(bgr); }

// The cursor may stand on this column, but drawing ends one cell before it.
constexpr int32_t kLastColumn = 255;

}  // namespace

EditorView::EditorView(EditorSession& session, QWidget* parent) : QWidget(parent), s_(session) {
  setObjectName("ebox");
  setFocusPolicy(Qt::StrongFocus);
  // The image covers the whole widget, so Qt need not erase the background before a paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::IBeamCursor);
  timer_.setInterval(450);
  connect(&timer_, &QTimer::timeout, this, &EditorView::TimerTick);
}

void EditorView::ApplyColourSet() {
  TCFile* f = s_.Current();
  const TAttrComplect& c = f && f->colours ? *f->colours : s_.ColourSetOfKind(s_.editorKind);
  const int size = std::clamp(c.fontSize, 6, 20);
  fonts_[0] = platform::MakeFont("Courier New", size);
  fonts_[0].setFixedPitch(true);
  fonts_[0].setStyleStrategy(QFont::NoFontMerging);
  // Every cell is one "W" wide; a letter spacing takes up the fraction a font's advance
  // may have, so a run of text lands on the cell grid.
  const QFontMetricsF m(fonts_[0]);
  charWidth_ = std::max(1, static_cast<int>(std::lround(m.horizontalAdvance('W'))));
  lineHeight_ = std::max(6, static_cast<int>(std::ceil(m.height())));
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      fonts_[i] = fonts_[0];
      const uint8_t style = i == 1 ? c.style1 : c.style2;
      fonts_[i].setBold(style == 1);
      fonts_[i].setItalic(style == 2);
    }
    const QFontMetricsF fm(fonts_[i]);
    // Set for each font separately, as bold or italic may have another advance: with a cell of 8
    // and an advance of 8.4 the spacing is -0.4.
    fonts_[i].setLetterSpacing(QFont::AbsoluteSpacing, charWidth_ - fm.horizontalAdvance('W'));
  }
  if (f && keywordLists_ != f->keywords1) {
    keywords_.Build(f->keywords1, f->keywords2);
    keywordLists_ = f->keywords1;
  }
}

void EditorView::UpdateViewGeometry() {
  // The added one covers a column cut off at the right edge: 804 usable pixels at 8 a cell give
  // 101 columns. Rows count whole lines only, and at least one.
  s_.visibleColumns = 1 + std::max(0, (width() - 2 * kLeftMargin) / charWidth_);
  s_.visibleRows = std::max(1, (height() - 2 * kTopMargin) / lineHeight_);
  if (TCFile* f = s_.Current()) UpdateFileGeometry(s_, *f);
}

void EditorView::resizeEvent(QResizeEvent*) {
  // A new image has undefined pixels, so the full redraw below must follow. The minimum size keeps
  // it from being null.
  surface_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  UpdateViewGeometry();
  if (s_.Current()) DrawEditorView();
}

void EditorView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.drawImage(e->rect().topLeft(), surface_, e->rect());
}

bool EditorView::InBlock(const TCFile& f, int32_t line, int32_t column, int32_t length) const {
  if (!HasBlock(f) || line < f.blockStartLine || line > f.blockEndLine) return false;
  if (f.blockStartLine == f.blockEndLine) return column >= f.blockStartColumn && column < f.blockEndColumn;
  if (column >= length) return false;
  if (line == f.blockStartLine) return column >= f.blockStartColumn;
  if (line == f.blockEndLine) return column < f.blockEndColumn;
  return true;
}

void EditorView::DrawLineAt(int32_t line, int y, EditorLineState& state) {
  TCFile* f = s_.Current();
  if (!f || surface_.isNull()) return;
  const TAttrComplect& c = *f->colours;
  const std::string text = EditBufLine(f->text, line);
  // Classifying the line advances the state, while the cell colours need the state as it was at
  // the line's start, hence the copy.
  const EditorLineState before = state;
  std::vector<uint8_t> attrs;
  if (f->highlighting) attrs = ClassifyEditorLine(text, keywords_, state);
  // Indexed by the result of EditorCellColourSlot, so the order here must match its slot numbers.
  const QColor slotColour[6] = {Colour(c.c2), Colour(c.c6), Colour(c.c7), Colour(c.c8), Colour(c.c3), Colour(c.c4)};
  const QColor back = Colour(c.c1), block = Colour(c.c5);
  QPainter p(&surface_);
  // Keeps glyphs that reach beyond their line from marking the neighbouring rows, which may not be
  // redrawn.
  p.setClipRect(0, y, width(), lineHeight_);
  p.fillRect(0, y, width(), lineHeight_, back);
  const int32_t length = static_cast<int32_t>(text.size());
  const int32_t first = f->leftColumn;
  const int32_t last = std::min(f->rightColumn, kLastColumn - 1);
  const int ascent = QFontMetrics(fonts_[0]).ascent();
  // Cells of one colour, style and background are drawn as one run.
  int32_t col = first;
  while (col <= last) {
    auto cellOf = [&](int32_t k, int& colour, int& style, bool& inBlock) {
      colour = f->highlighting ? EditorCellColourSlot(attrs, static_cast<size_t>(k), before) : 0;
      style = f->highlighting ? EditorCellStyleSlot(attrs, static_cast<size_t>(k)) : 0;
      inBlock = InBlock(*f, line, k, length);
    };
    int colour = 0, style = 0;
    bool inBlock = false;
    cellOf(col, colour, style, inBlock);
    int32_t end = col + 1;
    while (end <= last) {
      int c2 = 0, s2 = 0;
      bool b2 = false;
      cellOf(end, c2, s2, b2);
      if (c2 != colour || s2 != style || b2 != inBlock) break;
      ++end;
    }
    const int x = (col - first) * charWidth_ + kLeftMargin;
    if (inBlock) p.fillRect(x, y, (end - col) * charWidth_, lineHeight_, block);
    if (col < length) {
      // A run can extend past the text, as blank cells share its attributes: with 5 characters and
      // a run of 0 to 80, only 5 are drawn. Columns index bytes of the text.
      const int32_t upto = std::min(end, length);
      p.setFont(fonts_[style]);
      p.setPen(slotColour[colour]);
      p.drawText(x, y + ascent, platform::ToQString(std::string_view(text).substr(static_cast<size_t>(col),
                                                                                     static_cast<size_t>(upto - col))));
    }
    col = end;
  }
}

void EditorView::Remember() {
  const TCFile* f = s_.Current();
  shown_.file = f;
  if (!f) return;
  shown_.top = f->topLine;
  shown_.left = f->leftColumn;
  shown_.bs = f->blockStartLine, shown_.bsc = f->blockStartColumn;
  shown_.be = f->blockEndLine, shown_.bec = f->blockEndColumn;
  shown_.highlighting = f->highlighting;
}

void EditorView::DrawEditorView() {
  TCFile* f = s_.Current();
  if (!f || surface_.isNull()) return;
  // Mouse presses and moves are ignored until the drawing is finished.
  viewReady_ = false;
  const bool t = HideCaret();
  UpdateViewGeometry();
  {
    // The scope ends this painter before DrawLineAt opens its own, since an image allows one
    // active painter at a time.
    QPainter p(&surface_);
    p.fillRect(surface_.rect(), Colour(f->colours->c1));
  }
  EditorLineState state;
  int32_t line = f->topLine;
  for (int y = kTopMargin; y <= height() - kTopMargin / 2; y += lineHeight_, ++line) {
    DrawLineAt(line, y, state);
    // A string does not continue on the next line; the rest of the state carries over.
    state.inString = false;
  }
  EditBufResetChangedLines(f->text);
  // Taken after the geometry update, so that the next RepaintChanges compares with the values
  // really drawn.
  Remember();
  viewReady_ = true;
  update();
  UpdateCaretPosition();
  ShowCaret(t);
}

void EditorView::DrawEditorLine(int32_t line) {
  TCFile* f = s_.Current();
  if (!f || line < f->topLine || line > f->bottomLine) return;
  const bool t = HideCaret();
  EditorLineState state;
  const int y = (line - f->topLine) * lineHeight_ + kTopMargin;
  DrawLineAt(line, y, state);
  update(0, y, width(), lineHeight_);
  ShowCaret(t);
}

void EditorView::RepaintChanges() {
  TCFile* f = s_.Current();
  if (!f) return;
  UpdateFileGeometry(s_, *f);
  const bool moved = shown_.file != f || shown_.top != f->topLine || shown_.left != f->leftColumn ||
                     shown_.highlighting != f->highlighting;
  const bool blockChanged = shown_.bs != f->blockStartLine || shown_.bsc != f->blockStartColumn ||
                            shown_.be != f->blockEndLine || shown_.bec != f->blockEndColumn;
  // A block change matters only if a block exists now or a non-empty one was on screen. An empty
  // block that merely follows the cursor does not force a full redraw.
  if (moved || f->text.linesShifted || (blockChanged && (HasBlock(*f) || shown_.bs != shown_.be || shown_.bsc != shown_.bec))) {
    DrawEditorView();
    return;
  }
  // A negative firstChanged means that no line is marked as changed.
  if (f->text.firstChanged >= 0) {
    const bool t = HideCaret();
    for (int32_t l = f->text.firstChanged; l <= f->text.lastChanged; ++l) DrawEditorLine(l);
    EditBufResetChangedLines(f->text);
    ShowCaret(t);
  }
  UpdateCaretPosition();
}

void EditorView::UpdateCaretPosition() {
  // The caret must be erased at its old place before the coordinates change, because the XOR
  // restores pixels only over the same rectangle.
  const bool t = HideCaret();
  if (TCFile* f = s_.Current()) {
    caretX_ = (f->cursorColumn - f->leftColumn) * charWidth_ + kLeftMargin;
    caretY_ = (f->cursorLine - f->topLine) * lineHeight_ + kTopMargin + 2;
    caretHeight_ = lineHeight_ - 4;
  }
  ShowCaret(t);
  if (statusChanged) statusChanged();
}

void EditorView::ToggleCaret() {
  TCFile* f = s_.Current();
  if (!f || surface_.isNull()) return;
  // Left of or above the text area nothing is painted, but the flag still flips so that hiding and
  // showing stay paired.
  if (caretX_ < kLeftMargin - 1 || caretY_ < kTopMargin) {
    caretShown_ = !caretShown_;
    return;
  }
  QPainter p(&surface_);
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.fillRect(caretX_, caretY_, 2, caretHeight_, Colour(f->colours->c2));
  caretShown_ = !caretShown_;
  update(caretX_, caretY_, 2, caretHeight_);
}

// Returns whether the blink timer was stopped here; callers hand that to ShowCaret to restart it.
// During auto-scroll the timer is left running, since it drives the scrolling. In nested calls the
// inner one gets false, so only the outermost restarts the timer.
bool EditorView::HideCaret() {
  const bool running = timer_.isActive() && !autoScroll_;
  if (running) timer_.stop();
  if (caretShown_) ToggleCaret();
  return running;
}

void EditorView::ShowCaret(bool timerWasRunning) {
  if (timerWasRunning) timer_.start();
  if (!caretShown_) ToggleCaret();
}

void EditorView::TimerTick() {
  if (autoScroll_) {
    AutoScrollStep();
    return;
  }
  // The caret blinks only in the active window, except on Qt's offscreen platform, where it blinks
  // regardless.
  if (QApplication::activeWindow() == window() || QGuiApplication::platformName() == "offscreen") ToggleCaret();
}

// Rounds to the nearest cell boundary: 13 pixels into the text at 8 a cell gives column 2. Callers
// take half a line height off y, so that rounding yields the line under the pointer: 20 pixels
// down at 16 a line becomes 12/16, hence the second row.
void EditorView::PointToCursor(int x, int y, int32_t& line, int32_t& column) const {
  const TCFile* f = s_.Current();
  if (!f) return;
  line = static_cast<int32_t>(std::lround(static_cast<double>(y - kTopMargin) / lineHeight_ + f->topLine));
  column = static_cast<int32_t>(std::lround(static_cast<double>(x - kLeftMargin) / charWidth_ + f->leftColumn));
  line = std::min({line, f->bottomLine, std::max(f->text.lineCount - 1, 0)});
  column = std::max(std::min(column, f->rightColumn), f->leftColumn);
  line = std::max(line, f->topLine);
  column = std::clamp(column, 0, kLastColumn);
}

void EditorView::mousePressEvent(QMouseEvent* e) {
  TCFile* f = s_.Current();
  if (!f || !viewReady_ || e->button() != Qt::LeftButton) return;
  selecting_ = true;
  // The result is dropped on purpose: the blink timer stays stopped after the press, and the
  // release starts it again.
  HideCaret();
  PointToCursor(e->pos().x(), e->pos().y() - lineHeight_ / 2, f->cursorLine, f->cursorColumn);
  ClearEditorBlock(*f);
  selection_.anchorLine = selection_.movingLine = f->cursorLine;
  selection_.anchorColumn = selection_.movingColumn = f->cursorColumn;
  autoScroll_ = false;
  RepaintChanges();
  UpdateCaretPosition();
}

void EditorView::mouseMoveEvent(QMouseEvent* e) {
  TCFile* f = s_.Current();
  if (!f || !viewReady_ || !selecting_) return;
  const QPoint pt = e->pos();
  const bool inside = rect().contains(pt);
  if (!inside) {
    autoPoint_ = pt;
    if (!autoScroll_) {
      autoScroll_ = true;
      firstAutoStep_ = true;
      // Switches the timer from blinking to scroll steps every 20 ms, which go on while the
      // pointer rests outside.
      timer_.start(20);
    }
    return;
  }
  if (autoScroll_) {
    autoScroll_ = false;
    timer_.setInterval(400);
  }
  int32_t line = 0, column = 0;
  PointToCursor(pt.x(), pt.y() - lineHeight_ / 2, line, column);
  if (line == selection_.movingLine && column == selection_.movingColumn) return;
  selection_.movingLine = line;
  selection_.movingColumn = column;
  f->cursorLine = line;
  f->cursorColumn = column;
  SetBlockFromSelection(*f, selection_);
  RepaintChanges();
}

void EditorView::AutoScrollStep() {
  TCFile* f = s_.Current();
  if (!f) return;
  const QPoint pt = autoPoint_;
  int32_t top = f->topLine, left = f->leftColumn;
  if (pt.x() < 0) left = f->leftColumn - 1;
  if (pt.y() < 0) top = f->topLine - 1;
  if (pt.x() > width()) left = f->leftColumn + 1;
  if (pt.y() > height()) top = f->topLine + 1;
  ScrollEditorView(s_, *f, top, left);
  int32_t line = 0, column = 0;
  // Runs after the scroll, so the point, clamped to the widget, maps to a cell at the newly
  // exposed edge and the selection grows with each step.
  PointToCursor(std::clamp(pt.x(), 0, width()), std::clamp(pt.y(), 0, height()) - lineHeight_ / 2, line, column);
  selection_.movingLine = line;
  selection_.movingColumn = column;
  f->cursorLine = line;
  f->cursorColumn = column;
  SetBlockFromSelection(*f, selection_);
  firstAutoStep_ = false;
  RepaintChanges();
}

void EditorView::mouseReleaseEvent(QMouseEvent* e) {
  TCFile* f = s_.Current();
  if (!f || !selecting_ || e->button() != Qt::LeftButton) return;
  selecting_ = false;
  if (autoScroll_) SetBlockFromSelection(*f, selection_);
  autoScroll_ = false;
  // Stopped before the repaint, so the caret calls inside it do not restart the timer;
  // ShowCaret(true) does so at the blink interval.
  timer_.stop();
  timer_.setInterval(400);
  RepaintChanges();
  ShowCaret(true);
}

void EditorView::wheelEvent(QWheelEvent* e) {
  TCFile* f = s_.Current();
  if (!f) return;
  // Qt reports 120 for one notch of a common wheel, so 240 scrolls two lines up. The cursor stays
  // where it is in the file.
  const int steps = e->angleDelta().y() / 120;
  if (steps == 0) return;
  ScrollEditorView(s_, *f, f->topLine - steps, f->leftColumn);
  RepaintChanges();
}

}  // namespace qdw
