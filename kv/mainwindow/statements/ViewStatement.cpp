#include "kv/mainwindow/statements/ViewStatement.h"

#include <algorithm>

#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ValueList.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/statements/ObjectCommands.h"
#include "platform/Paths.h"

namespace kv {

std::unique_ptr<HardStack> MarkedRects;
double MarkClearTime = 0;
int32_t DefaultMarkColor = 0x0000FF;
int32_t MarkLifetime = 0;

namespace {

constexpr int32_t kMarkLifetimeMs = 2000;

void Apply(int32_t x, int32_t y, double zoom) {
  ClampViewScale(zoom);
  ViewZoom = zoom;
  if (WindowActions.moveView) WindowActions.moveView(x, y);
}

double BoxWidth() { return double(ScreenViewRect.Right) - ScreenViewRect.Left + 1; }
double BoxHeight() { return double(ScreenViewRect.Bottom) - ScreenViewRect.Top + 1; }

}  // namespace

// A new view starts without marks, so no earlier mark's lifetime holds its hover back.
void CreateMarkedRects() {
  NewHardStack(MarkedRects, kMarkedRectsCapacity, sizeof(ChartMark));
  MarkClearTime = 0;
  MarkLifetime = 0;
}

void FreeMarkedRects() { MarkedRects.reset(); }

void ClearChartMarks() {
  if (MarkedRects) ClearHardStack(*MarkedRects);
  MarkLifetime = 0;
}

bool ExpireChartMarks(double nowMs) {
  if (MarkLifetime <= 0 || nowMs - MarkClearTime < MarkLifetime) return false;
  ClearChartMarks();
  // Hover marks again once a program's marks have gone.
  MarkClearTime = 0;
  return true;
}

int32_t ChartMarkColor() {
  TypedValue v;
  if (FindGlobalValueHook) FindGlobalValueHook("MARKCOLOR", v);
  if (v.kind == kValueNone && FindVarValueHook) FindVarValueHook(nullptr, "MARKCOLOR", v);
  double n = 0;
  if (v.kind == kValueText && TryTextToReal(TrimText(ValueText(v)), n) && n >= 0 && n <= INT32_MAX &&
      n == static_cast<int32_t>(n))
    DefaultMarkColor = static_cast<int32_t>(n);
  return DefaultMarkColor;
}

void DrawChartMarks(bool intoBitmap, int32_t pass) {
  if (!MarkedRects || MarkedRects->count == 0) return;
  const ObjSetType* set = ChartEdit.mainSet;
  const int32_t colour = ChartMarkColor();
  PushPlotState();
  SetPlotPenMode(pmCopy);
  SetPlotColor(colour);
  for (int32_t i = 0; i < MarkedRects->count; ++i) {
    ChartMark mark;
    GetHardStackItem(*MarkedRects, i, &mark);
    if (mark.kind != kMarkKindChart || (intoBitmap && mark.layer == pass)) continue;
    if (!set || mark.position < 1 || mark.position > set->count) continue;
    KvChartObject& o = set->at(mark.position);
    if (o.attr.kind == kKindPoly && o.poly) {
      for (const auto& c : o.poly->contours) DrawContourInColour(*c, colour, false);
    } else if (o.attr.kind == kKindChanel && o.chanel) {
      if (auto outline = BuildChanelOutline(*o.chanel, 0))
        for (const auto& c : outline->contours) DrawContourInColour(*c, colour, false);
    } else {
      IRectObj r;
      ChartObjectScreenBounds(o, r);
      PlotIRect(r);
    }
  }
  PopPlotState();
}

bool MarkToRect(const ChartMark& mark, IRectObj& r) {
  CheckIndex(mark.position, 1, kMarkedRectsCapacity);
  if (mark.kind == kMarkKindChart) {
    const ObjSetType* set = ChartEdit.mainSet;
    if (!set || mark.position > set->count) return false;
    ChartObjectBounds(set->at(mark.position), r);
    return true;
  }
  if (mark.kind == kMarkKindScene) {
    const TKvObject* o = ObjectSet ? ObjectSet->At(mark.position) : nullptr;
    if (!o || !o->Picture) return false;
    r = o->Picture->Bounds;
    // A bitmap's bounds are in its own pixels; a chart drawing's are chart units already.
    // A scale of 0 or less says nothing about the size, so the bounds stand.
    if (o->Picture->Kind != kPictureChart && o->Picture->Scale > 0) ScaleIRect(r, 1.0 / o->Picture->Scale);
    return true;
  }
  return false;
}

void ShowMarkStars() {
  const std::string file = MakeWorkDirRelative(MakeProgramDirPath(kMarkStarFile));
  if (!platform::FileExists(file) || !MarkedRects) return;
  if (!ObjectSet) CreateObjectSet();
  const auto& names = ObjectSet->MovieNames;
  if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return TextToUpper(n) == file; }))
    LoadSetMovie(file);
  for (int32_t i = 0; i < MarkedRects->count; ++i) {
    ChartMark mark;
    GetHardStackItem(*MarkedRects, i, &mark);
    IRectObj r;
    if (!MarkToRect(mark, r)) continue;
    // Beyond the set's room the star is simply left out.
    if (ObjectSet->Count >= kMarkedRectsCapacity) break;
    auto o = std::make_unique<TKvObject>();
    InitKvObject(*o);
    IPoint c;
    GetMidPoint({r.x1, r.y1}, {r.x2, r.y2}, c);
    o->X = c.x;
    o->Y = c.y;
    if (!SetObjectPicture(*o, kPictureMovieRef, file, 0, 0)) continue;
    if (o->Picture->MovieRef) o->Picture->MovieRef->Rate = 25.0;
    SetObjectSKind(*o, 1);
    o->Life = 32.0;
    o->Temp = 1;
    InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(o));
  }
  MarkClearTime = SceneNowMs();
  MarkLifetime = kMarkLifetimeMs;
  MainRedrawFlag = 1;
}

void ExecViewStatement(std::string_view keyword, double a2, double a3, double a4, double a5) {
  const std::string word = TextToUpper(TrimText(keyword));
  int32_t x = ViewOrigin.x, y = ViewOrigin.y;
  double zoom = ViewZoom;
  if (word == "ABS") {
    x = RoundToInt32(a2);
    y = RoundToInt32(a3);
    if (a4 > 0) zoom = BoxWidth() / a4;
    if (a5 > 0) zoom = BoxHeight() / a5;
    Apply(x, y, zoom);
  } else if (word == "REL") {
    x = CheckedAdd(x, RoundToInt32(a2));
    y = CheckedAdd(y, RoundToInt32(a3));
    // A change that leaves nothing visible keeps the zoom rather than dividing by zero or
    // turning the view inside out.
    const double w = double(WorldViewRect.Right) - WorldViewRect.Left + a4;
    const double h = double(WorldViewRect.Bottom) - WorldViewRect.Top + a5;
    if (a4 != 0 && w > 0) zoom = BoxWidth() / w;
    if (a5 != 0 && h > 0) zoom = BoxHeight() / h;
    Apply(x, y, zoom);
  } else if (word == "PRINTPAGE") {
    if (a2 == 1.0) MainOptions.printPage = 1;
    if (a2 == 0.0) MainOptions.printPage = 0;
    if (a3 == 1.0) MainOptions.printSetting2 = 1;
    if (a3 == 0.0) MainOptions.printSetting2 = 0;
  } else if (word == "BACKGROUND") {
    BackgroundColor = RoundToInt32(a2);
    // The ground of the texts made before the chart is drawn again.
    ChartBackColor = BackgroundColor;
  } else if (word == "SCALE") {
    if (a2 > 0) Apply(x, y, 1.0 / a2);
  } else if (word == "MARKONE") {
    if (!MarkedRects) CreateMarkedRects();
    ClearHardStack(*MarkedRects);
    // A still scene is not drawn again by itself: the new mark (or its removal) would
    // wait for something else to move.
    MainRedrawFlag = 1;
    if (RoundToInt32(a2) == 1) {
      const int32_t n = RoundToInt32(a3);
      CheckIndex(n, 1, kMarkedRectsCapacity);
      const ChartMark mark{kMarkKindChart, n, 0};
      PushHardStack(*MarkedRects, &mark);
      MarkClearTime = SceneNowMs();
      MarkLifetime = kMarkLifetimeMs;
    }
  } else if (word == "MOVEALL") {
    const int32_t dx = RoundToInt32(a2), dy = RoundToInt32(a3);
    if (ObjSetType* set = ChartEdit.mainSet)
      for (int32_t i = 1; i <= set->count; ++i) MoveChartObject(set->at(i), dx, dy);
  } else if (word == "MMSCALE") {
    if (a2 > 0) MinZoom = std::max(1.0 / a2, WorldHalfExtent > 0 ? 250.0 / WorldHalfExtent : 0.0);
    if (a3 > 0) MaxZoom = std::min(1.0 / a3, 1.0);
  } else if (!word.empty()) {
    // An empty one is a library's number read as a text: passed over, as before.
    SayUnknownWord("VIEW", word);
  }
}

}  // namespace kv
