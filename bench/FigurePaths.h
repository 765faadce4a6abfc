#pragma once
// What the chart and font benches share for their reference: a figure as a Qt painter
// path in chart units, for QPainter to draw side by side with our own plotting.
#include <QPainterPath>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/PolyObj.h"

// `closed`: each contour ends with a closing subpath, as an outline drawn with a pen needs.
inline QPainterPath FigurePath(const kv::TPolyObj& f, bool closed) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  for (const auto& c : f.contours) {
    path.moveTo(c->start.x, c->start.y);
    for (const kv::TNodeObj* n = c->first; n; n = n->next)
      if (kv::IsLineNode(*n))
        path.lineTo(n->anchor.x, n->anchor.y);
      else
        path.cubicTo(n->c1.x, n->c1.y, n->c2.x, n->c2.y, n->anchor.x, n->anchor.y);
    if (closed) path.closeSubpath();
  }
  return path;
}
