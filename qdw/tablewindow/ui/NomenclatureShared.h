#pragma once
// What the nomenclature viewer's three source files share: its panes, captions and
// colours, and the notice other instances get of an edit.
// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/tablewindow/ui/NomenclatureViewer.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "platform/qt/QtText.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/network/instances/InstanceRegistry.h"
#include "qdw/tablewindow/ui/GridColours.h"

namespace qdw {

// One of the three panes; it paints through the viewer and hands the cell pane's mouse on.
class NomencPane : public QWidget {
 public:
  NomencPane(TRunNomencDlg* dlg, TRunNomencDlg::PaneKind kind) : QWidget(dlg), dlg_(dlg), kind_(kind) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    dlg_->PaintPane(kind_, p);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (kind_ == TRunNomencDlg::kScreenBox && e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier)
      dlg_->ScreenBoxMouseDown(e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (kind_ == TRunNomencDlg::kScreenBox) dlg_->ScreenBoxMouseMove(e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (kind_ == TRunNomencDlg::kScreenBox) dlg_->ScreenBoxMouseUp(e->position().toPoint().x(), e->position().toPoint().y());
  }

 private:
  TRunNomencDlg* dlg_;
  TRunNomencDlg::PaneKind kind_;
};

namespace nomenc {

inline QString Caption(int n) { return platform::ToQString(CaptionText(n)); }
inline QColor C(grid::Slot s) { return grid::ToQColor(grid::Colour(s)); }

// Other instances showing the nomenclature learn of an edit as they would of a grid edit.
inline void AnnounceNomencChange(int32_t kind, const BaseFileObj& table) {
  if (table.open && InstanceLinkMode != 0) NotifyTableChanged(kind, table.dataFileName);
}

}  // namespace nomenc
}  // namespace qdw
