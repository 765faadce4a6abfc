// The grid scrolls on its own while a block is dragged past an edge of a pane.
#include "qdw/tablewindow/ui/GridView.h"

#include <QTimer>

namespace qdw {

void GridView::StartDragScroll() {
  if (!dragTimer_) {
    dragTimer_ = new QTimer(this);
    dragTimer_->setObjectName("dragTimer");
    dragTimer_->setInterval(50);
    connect(dragTimer_, &QTimer::timeout, this, &GridView::DragScrollTick);
  }
  dragTimer_->start();
}

void GridView::StopDragScroll() {
  if (dragTimer_) dragTimer_->stop();
}

void GridView::DragScrollTick() {
  if (!open_ || dragKind_ == 0) {
    StopDragScroll();
    return;
  }
  QWidget* pane = PaneWidget(dragPane_);
  const QPoint at = pane->mapFromGlobal(dragPointer_);
  qdFileStatusObj& st = Status();
  int32_t top = st.topRow, left = st.leftColumn;
  if (dragKind_ != 3) left += at.x() >= pane->width() ? 1 : at.x() < 0 ? -1 : 0;
  if (dragKind_ != 2) top += at.y() >= pane->height() ? 1 : at.y() < 0 ? -1 : 0;
  top = std::clamp(top, 1, std::max(1, table_.rowCount));
  left = std::clamp(left, 1, std::max(1, table_.format->columnCount));
  if (top == st.topRow && left == st.leftColumn) return;  // the mouse handler keeps the block
  SetGridTopLeft(top, left);
  // The cell under the pointer, held inside the pane, after the scroll.
  int32_t r = 0, c = 0;
  GridHitTest(std::clamp(at.x(), 0, pane->width() - 1), std::clamp(at.y(), 0, pane->height() - 1), dragPane_, r, c);
  ClampCellToTable(table_, r, c);
  r = std::max(r, 1);
  c = std::max(c, 1);
  dragRow_ = dragKind_ == 2 ? downRow_ : r;
  dragColumn_ = dragKind_ == 3 ? downColumn_ : c;
  st.blockFirstRow = std::min(downRow_, dragRow_);
  st.blockLastRow = std::max(downRow_, dragRow_);
  st.blockFirstColumn = std::min(downColumn_, dragColumn_);
  st.blockLastColumn = std::max(downColumn_, dragColumn_);
  if (dragKind_ == 2) st.blockFirstRow = 1, st.blockLastRow = table_.rowCount;
  if (dragKind_ == 3) st.blockFirstColumn = 1, st.blockLastColumn = table_.format->columnCount;
  RedrawGrid();
}

}  // namespace qdw
