#pragma once
// The editor's drawing surface (ebox): the current file drawn cell by cell in a
// fixed-pitch font with syntax colours, the block, the blinking caret, and mouse
// selection with automatic scrolling. It draws into its own off-screen image; the paint
// event only copies that image to the screen.
// First, before Qt defines its "slots" keyword: the engine has a field of that name (the
// window sources are compiled together with the grid's by moc).
#include "qdw/foundation/core/IArrayObj.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "qdw/tablewindow/EditorCommands.h"
#include "qdw/tablewindow/EditorHighlight.h"

namespace qdw {

class EditorView : public QWidget {
  Q_OBJECT
 public:
  explicit EditorView(EditorSession& session, QWidget* parent = nullptr);

  static constexpr int kLeftMargin = 4;
  static constexpr int kTopMargin = 4;

  // Font and keyword index from the current file's colour set and kind.
  void ApplyColourSet();
  void UpdateViewGeometry();
  void DrawEditorView();
  void DrawEditorLine(int32_t line);
  // Repaints what the last steps changed: the noted lines, or everything when the view
  // moved, the block changed or lines came or went.
  void RepaintChanges();
  void UpdateCaretPosition();
  bool HideCaret();
  void ShowCaret(bool timerWasRunning);

  int CharWidth() const { return charWidth_; }
  int LineHeight() const { return lineHeight_; }
  bool ViewReady() const { return viewReady_; }
  const QImage& Surface() const { return surface_; }
  QPoint CaretPoint() const { return {caretX_, caretY_}; }
  bool CaretShown() const { return caretShown_; }
  // (line, column) under a surface point, as the mouse picks it.
  void PointToCursor(int x, int y, int32_t& line, int32_t& column) const;
  EditorSelection& Selection() { return selection_; }
  bool AutoScrolling() const { return autoScroll_; }
  void AutoScrollStep();  // one tick of the 20 ms timer (tests call it directly)

  std::function<void()> statusChanged;  // after every caret move and drawing

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }  // TAB belongs to the text

 private:
  void DrawLineAt(int32_t line, int y, EditorLineState& state);
  void ToggleCaret();
  void TimerTick();
  void Remember();
  bool InBlock(const TCFile& f, int32_t line, int32_t column, int32_t length) const;

  EditorSession& s_;
  QImage surface_;
  QFont fonts_[3];  // normal, list 1 style, list 2 style
  EditorKeywordIndex keywords_;
  const void* keywordLists_ = nullptr;
  int charWidth_ = 8;
  int lineHeight_ = 16;
  int caretX_ = 0, caretY_ = 0, caretHeight_ = 12;
  bool caretShown_ = false;
  bool viewReady_ = false;
  QTimer timer_;
  bool autoScroll_ = false;
  bool selecting_ = false;
  bool firstAutoStep_ = false;
  QPoint autoPoint_;
  EditorSelection selection_;
  // What the surface shows, to see what a step changed.
  struct Shown {
    const TCFile* file = nullptr;
    int32_t top = -1, left = -1;
    int32_t bs = 0, bsc = 0, be = 0, bec = 0;
    bool highlighting = false;
  } shown_;
};

}  // namespace qdw
