/*
 * Works out what the mouse means on the main chart without drawing a cursor or handling messages.
 * HoverMark turns a point into a mark and a caption, and the command and report functions start
 * from a mark, reading the first entry of MarkedRects. Marks carry a position rather than a
 * pointer, so each use looks the object up again in ObjectSet or ChartEdit.mainSet and accepts
 * that it may be gone. Commands are not run here: RunObjectCommand queues them or leaves an error
 * pending.
 */
#include "kv/mainwindow/mouse/ChartMouse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/chart/objects/RunText.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/statements/ObjectCommands.h"
#include "kv/mainwindow/statements/ViewStatement.h"
#include "platform/DecimalText.h"

namespace kv {

namespace {
constexpr int32_t kErrUnknownCommand = 38;
}

int32_t MouseTool = kToolSelect;
int32_t DragState = kDragNone;
uint8_t MouseHeld = 0;
uint8_t MouseMoveRunning = 0;

void SelectionBounds(IRectObj& rect) {
  InitIRect(rect, 0, 0, 1, 1);
  bool first = true;
  // Positions without an object or a picture are skipped. If none is left, the starting 0, 0, 1, 1
  // shrinks below to corners 0, 0, 0, 0.
  for (int32_t p : SelectedObjects) {
    const TKvObject* o = ObjectSet ? ObjectSet->At(p) : nullptr;
    if (!o || !o->Picture) continue;
    const IRectObj& h = o->Picture->HitRect;
    if (first) {
      rect = h;
      first = false;
    } else {
      ExtendIRectToPoint(rect, {h.x1, h.y1});
      ExtendIRectToPoint(rect, {h.x2, h.y2});
    }
  }
  rect.x2 -= 1;
  rect.y2 -= 1;
  UpdateIRectSize(rect);
}

namespace {

KvChartObject* MarkedChartObject() {
  if (!MarkedRects || MarkedRects->count == 0) return nullptr;
  ChartMark mark;
  GetHardStackItem(*MarkedRects, 0, &mark);
  const ObjSetType* set = ChartEdit.mainSet;
  // The mark may be older than the set, so its position is checked against the present count;
  // positions start at 1.
  if (mark.kind != kMarkKindChart || !set || mark.position < 1 || mark.position > set->count) return nullptr;
  return &set->at(mark.position);
}

}  // namespace

std::string MarkedChartCommand() {
  // Exactly one mark is wanted here, while MarkedChartObject is content with the first of several.
  if (!MarkedRects || MarkedRects->count != 1) return {};
  const KvChartObject* o = MarkedChartObject();
  return o ? o->attr.command : std::string();
}

void RunObjectCommand(int32_t position, int32_t kind, int32_t boxLeft, int32_t boxTop, IPoint click) {
  std::string command, name;
  IPoint screen = click;
  if (kind == kMarkKindChart) {
    const KvChartObject* o = MarkedChartObject();
    if (!o) return;
    command = o->attr.command;
    name = GetObjAttrName(o->attr);
  } else if (position > 0) {
    const TKvObject* o = ObjectSet ? ObjectSet->At(position) : nullptr;
    if (!o || o->CommandLine.empty()) return;
    command = o->CommandLine;
    name = PressedObject.title;
    // A scene object's command opens at the object's own place, so the click point is replaced by
    // its mapped position.
    MapWorldToScreen({o->X, o->Y}, screen);
  }
  if (command.empty()) return;
  const TextSplit split = SplitTextCommandWord(command);
  int table = 0, index = 0;
  if (!ClassifyCommandWord(split.head, table, index)) {
    PushErrorNumberText(kErrUnknownCommand, command + " - " + name);
  } else if (table != kGlobalWords) {
    PushErrorText(ConfigurationSays("global command expected \"", "очаква се глобална команда \"") + split.head + "\" - " + name);
  } else {
    // The point is moved from the chart box to the window and 30 pixels off the object: with the
    // box at 100 and the object at 50, the command gets 180.
    QueueGlobalCommand(boxLeft + screen.x + 30, boxTop + screen.y + 30, index, split.tail);
  }
}

IRectObj ZoomTargetRect(const IRectObj& band, int32_t viewWidth, int32_t viewHeight) {
  IRectObj r = band;
  NormalizeIRect(r);
  UpdateIRectSize(r);
  // Under 2 pixels both ways counts as a click. In a 1000 by 500 view a click at (300, 200) gives
  // w 200 and h 100, so the corners are (200, 150) and (400, 250). A band that is thin one way
  // only is kept as drawn.
  if (r.x2 - r.x1 < 2 && r.y2 - r.y1 < 2) {
    IPoint c;
    GetMidPoint({r.x1, r.y1}, {r.x2, r.y2}, c);
    const int32_t w = viewWidth / 5, h = viewHeight / 5;
    const int32_t x1 = c.x - w / 2, y1 = c.y - h / 2;
    InitIRect(r, x1, y1, x1 + w, y1 + h);
  }
  return r;
}

void DrawUnitReport(const TKvObject& o, BMFast& target) {
  if (!UnitReport.flag || o.Team != UnitReport.team) return;
  constexpr int32_t kBarWidth = 160, kBarHeight = 15;
  int32_t sx = 0, sy = 0;
  MapWorldToScreenXY(UnitReport.x, UnitReport.y, sx, sy);
  const int32_t h = RoundClampInt32(o.Health), f = RoundClampInt32(o.FullHealth);
  // Rows count from the bottom of the bitmap.
  const int32_t bottom = target.height - sy - kBarHeight, top = target.height - sy;
  FillBMFastRect(target, sx, bottom, sx + kBarWidth, top, 0);
  // No full health to measure by, or more than full: the bar stays within its frame.
  const int32_t filled = f > 0 ? std::clamp(RoundClampInt32(double(h) * kBarWidth / f), 0, kBarWidth) : 0;
  if (filled > 0) FillBMFastRect(target, sx, bottom, sx + filled, top, 0x8080D0);
  if (!SceneFontTextHook) return;
  const std::string damage = platform::FixedDecimalText(std::isfinite(o.Damage) ? o.Damage : 0.0, 3, 2);
  int32_t w = 0, th = 0;
  SceneFontTextHook(&target, sx, sy, o.Ident + " dam:" + damage, SceneFont{"Arial", kBarHeight, false, false}, 0xC0C0C0,
                    w, th);
}

const TKvObject* ReportedUnit() {
  if (!UnitReport.flag || !ObjectSet || !MarkedRects || MarkedRects->count == 0) return nullptr;
  ChartMark mark;
  GetHardStackItem(*MarkedRects, 0, &mark);
  return mark.kind == kMarkKindScene ? ObjectSet->At(mark.position) : nullptr;
}

void HoverMark(int32_t x, int32_t y, ChartMark& mark, std::string& caption) {
  mark = ChartMark{};
  caption.clear();
  std::string title;
  // Scene objects are tried first, so one lying over a chart object takes the mark.
  if (const int32_t n = HitTestObjects(x, y, "", title)) {
    mark = ChartMark{kMarkKindScene, n, 0};
    caption = "o:" + std::to_string(n) + " " + title;
    return;
  }
  const ObjSetType* set = ChartEdit.mainSet;
  if (!set) return;
  const int32_t m = HitTestChartObject(x, y, kProbeInside);
  if (m < 1 || m > set->count) return;
  const KvChartObject& o = set->at(m);
  // Only style 1 can be marked; other chart objects leave the mark and the caption empty.
  if (o.attr.style != 1) return;
  mark = ChartMark{kMarkKindChart, m, 0};
  caption = "c:" + std::to_string(m) + " " + DescribeChartObject(o) + " ";
  if (o.attr.kind == kKindRunText && o.runText) {
    const TextSplit lines = SplitTextAtChar(o.runText->text, '\n');
    caption += " " + TrimText(lines.head);
    // The dots tell that more text follows the first line; trailing blank lines do not count.
    if (!TrimText(lines.tail).empty()) caption += "..";
  }
  if (!o.attr.command.empty()) caption += " " + o.attr.command;
}

}  // namespace kv
