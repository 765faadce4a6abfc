/*
 * Handles the mouse for the drawing tools and puts what they make into the main set. A press
 * starts or extends an object according to EditorDrawKind, moves shape it, and the release
 * finishes it or drops it when it is too small. EditorMouseState carries the phase from one event
 * to the next, while the picks in ChartEdit point at the contour, node or channel node being
 * drawn. The undo copy is taken before the set changes, so that one undo takes the step back. Run
 * texts are also built here from typed keys, by way of the temporary text file.
 */
#include "kv/editors/chartedit/DrawTools.h"

#include <cmath>
#include <numbers>
#include <string>

#include "kv/chart/contours/ContourAlgorithms.h"
#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/NodeCommands.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/ChartText.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorMouse.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/EditorToolDialogs.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Paths.h"

namespace kv {

StarSettings Star;

namespace {

// Chart points far out at the edge of the coordinate range stop there.
int32_t Sum(int32_t a, int32_t b) { return RoundClampInt32(double(a) + b); }

constexpr int32_t kNewTextPixels = 22;
constexpr int32_t kNewChanelPixels = 12;

// Where the mouse was last seen; a text begun by typing is placed there.
IPoint DrawLastMouse;
// Set while nodes are being added with the right button held; only such a line is smoothed on
// release.
bool DrawnByDragging = false;

ObjSetType& Set() { return *ChartEdit.mainSet; }
IArrayObj& Sel() { return *ChartEdit.selection; }


void UpdateButtons() {
  if (EditorWindow.updateButtons) EditorWindow.updateButtons();
}
void Modified() { Set().modified = 1; }

// The last object becomes the only selected and current one.
void SelectLast() {
  // Positions count from 1, so the set must hold at least one object by now.
  ClearAllPicks();
  PushIArray(Sel(), Set().count);
  ChartEdit.currentObject = Set().count;
  KvChartObject& o = Set().at(Set().count);
  if (o.attr.kind == kKindPoly && o.poly) ChartEdit.currentFigure = o.poly.get();
  if (o.attr.kind == kKindChanel && o.chanel) ChartEdit.currentChanel = o.chanel.get();
}

void FrameAndPivot() {
  UpdateSelectionFrame();
  CentrePivot();
}

// Each new figure is a step of its own: one undo takes it back.
void AddFigure(std::unique_ptr<TPolyObj>& figure) {
  SaveUndo();
  if (!ObjSetAddPoly(Set(), figure)) return;
  Modified();
  SelectLast();
  TPolyObj& f = *ChartEdit.currentFigure;
  if (f.count() > 0) {
    ChartEdit.currentContourNumber = 1;
    ChartEdit.currentContour = &f.contour(1);
  }
}

// Puts a straight node at a screen position and makes it the current one, so the following mouse
// moves drag it. The contour's bounds are not updated here; ContourMoved does that.
void AppendNodeAt(int32_t x, int32_t y) {
  TContObj* c = ChartEdit.currentContour;
  if (!c) return;
  auto node = NewNodeAt(ScreenToWorld(x, y), kNodeStraight);
  TNodeObj* raw = node.get();
  if (!AddContourNode(*c, node)) return;
  ChartEdit.currentNode = raw;
  ChartEdit.currentNodeNumber = c->count;
  Modified();
}

// Deletes the selected figure or channel when a click left it smaller than 2 x 2.
bool DropDegenerate() {
  KvChartObject* o = CurrentChartObject();
  if (!o) return false;
  IRectObj b;
  ChartObjectBounds(*o, b);
  NormalizeIRect(b);
  // Both sides must be under 2: bounds from (10,10) to (11,11) count as tiny, from (10,10) to
  // (13,10) not. A figure must also have no more than one node, so a line of several nodes lying
  // close together is kept. The differences are 64-bit because the coordinates may span the whole
  // int32 range.
  const bool tiny = int64_t{b.x2} - b.x1 < 2 && int64_t{b.y2} - b.y1 < 2;
  const bool oneNode = o->attr.kind == kKindPoly && ChartEdit.currentContour && ChartEdit.currentContour->count <= 1;
  if (!tiny || (o->attr.kind == kKindPoly && !oneNode)) return false;
  DeleteSelectedObjects();
  ClearAllPicks();
  EditorMouseState = kMouseIdle;
  return true;
}

// The end of the drawn contour lands on its start: the contour closes.
bool SnapToContourStart(int32_t& x, int32_t& y) {
  // `x` and `y` are screen positions and are changed to the start's when the end snaps to it.
  // Moving away again by HandleTolerance or more opens the contour. The result is true only at the
  // move that closes it, not while it stays closed.
  TContObj* c = ChartEdit.currentContour;
  TNodeObj* n = ChartEdit.currentNode;
  if (!c || !n) return false;
  const uint8_t was = c->closed;
  const IPoint s = WorldToScreen(c->start);
  const int32_t d = CalcXYDistance(x, y, s.x, s.y);
  if (d >= HandleTolerance()) {
    c->closed = 0;
  } else if (d > 0) {
    n->anchor = c->start;
    if (IsLineNode(*n)) n->c2 = c->start;
    c->closed = 1;
    x = s.x;
    y = s.y;
  }
  if (c->closed != was) DrawObjectReport();
  return c->closed && !was;
}

void ContourMoved() {
  // From the inside out: a figure's bounds rest on its contours' and the object's on the figure's,
  // so another order would use old values.
  if (ChartEdit.currentContour) UpdateContourBounds(*ChartEdit.currentContour);
  if (ChartEdit.currentFigure) UpdatePolyBounds(*ChartEdit.currentFigure);
  if (KvChartObject* o = CurrentChartObject()) UpdateChartObjectBounds(*o);
  FrameAndPivot();
}

// Tells whether a press can carry the line on; a closed contour has no free end. `anchor` gets the
// node's screen position, which the caller uses instead of the mouse's, so the new node starts on
// the old end and not beside it.
bool IsOnCurrentEndNode(int32_t x, int32_t y, IPoint& anchor) {
  TContObj* c = ChartEdit.currentContour;
  if (!c || c->closed || !ChartEdit.currentNode) return false;
  anchor = WorldToScreen(ChartEdit.currentNode->anchor);
  return CalcXYDistance(x, y, anchor.x, anchor.y) < HandleTolerance();
}

bool BeginFigureOrPick(int32_t x, int32_t y) {
  IPoint anchor;
  if (IsOnCurrentEndNode(x, y, anchor)) {
    EditorMouseState = kMouseLineEnd;
    // A segment more is a step: the undo copy is taken before it, not at a press that
    // only picks a figure, nor again at the second press of a curved node.
    SaveUndo();
    AppendNodeAt(anchor.x, anchor.y);
    return true;
  }
  int32_t at = 0;
  TPolyObj* f = HitTestPoly(x, y, 1, at);
  const int32_t hitContour = HitContourIndex;
  ClearAllPicks();
  if (!f) return false;
  PushIArray(Sel(), at);
  ChartEdit.currentObject = at;
  ChartEdit.currentFigure = f;
  // A contour number outside the figure falls back to the last contour. Its last node is picked,
  // so that a next press on that node extends the line.
  const int32_t ci = hitContour >= 1 && hitContour <= f->count() ? hitContour : f->count();
  if (ci >= 1) {
    ChartEdit.currentContourNumber = ci;
    ChartEdit.currentContour = &f->contour(ci);
    ChartEdit.currentNode = f->contour(ci).last;
    ChartEdit.currentNodeNumber = f->contour(ci).count;
  }
  FrameAndPivot();
  return true;
}

// Acts only when idle, so the second press of a curve is left to DrawToolMouseDown. Otherwise it
// extends the current line, picks the figure under the mouse, or begins a new one.
void DrawLineClick(int32_t x, int32_t y) {
  if (EditorMouseState == kMouseIdle && !BeginFigureOrPick(x, y) && !CurrentChartObject()) {
    ClearAllPicks();
    auto contour = std::make_unique<TContObj>();
    InitContour(*contour, ScreenToWorld(x, y));
    auto figure = std::make_unique<TPolyObj>();
    InitPoly(*figure);
    AddPolyContour(*figure, contour);
    AddFigure(figure);
    if (ChartEdit.currentContour) {
      EditorMouseState = kMouseLineEnd;
      // The contour's start and its first node lie on the same point until the mouse moves; a
      // click without a drag leaves them so, and DropDegenerate removes the figure.
      AppendNodeAt(x, y);
      ContourMoved();
    }
  }
}

void NewRectOrEllipse(const IRectObj& band, bool ellipse) {
  ClearAllPicks();
  auto f = ellipse ? NewEllipsePoly(band, true) : NewRectPolyFromScreen(band);
  if (f) AddFigure(f);
}

void NewStarFigureFromBand(IRectObj band) {
  NormalizeIRect(band);
  UpdateIRectSize(band);
  const IPoint a = ScreenToWorld(band.x1, band.y1), b = ScreenToWorld(band.x2, band.y2);
  Star.centreX = int32_t((int64_t{a.x} + b.x) / 2);
  Star.centreY = int32_t((int64_t{a.y} + b.y) / 2);
  // Half the shorter side, in chart units: a 200 x 120 band at zoom 0.5 gives 120. The dialog may
  // change it, and cancelling adds nothing.
  int32_t radius = RoundClampInt32(std::min(band.width, band.height) / 2.0 / ViewZoom);
  int32_t corners = Star.corners, depth = Star.depth;
  bool top = Star.topEdge;
  if (!EditorToolDialogs.polygon || !EditorToolDialogs.polygon(corners, radius, depth, top)) return;
  // Stored before building, because BuildStarContour reads the depth from Star.
  Star.corners = corners;
  Star.depth = depth;
  Star.topEdge = top;
  auto contour = std::make_unique<TContObj>();
  BuildStarContour(*contour, radius, corners, top);
  if (contour->count == 0) return;
  auto figure = std::make_unique<TPolyObj>();
  InitPoly(*figure);
  AddPolyContour(*figure, contour);
  UpdatePolyBounds(*figure);
  ClearAllPicks();
  AddFigure(figure);
}

void ChanelMouseDown(int32_t x, int32_t y);

void NewChanelAt(int32_t x, int32_t y) {
  auto o = NewChartObject(kKindChanel);
  o->chanel = std::make_unique<TChanel>();
  const IPoint p = ScreenToWorld(x, y);
  const int32_t width = RoundClampInt32(kNewChanelPixels / ViewZoom);
  InitChanel(*o->chanel, p, width);
  SaveUndo();
  o->chanel->rootNode = std::make_unique<TChanNode>();
  InitChanNode(*o->chanel->rootNode, p, width);
  o->chanel->rootNode->name = "N1";
  UpdateChanelBounds(*o->chanel);
  if (!ObjSetAddObject(Set(), o)) return;
  Modified();
}

// The new node becomes the last child of the current one, with its width, and is then current
// itself, so repeated presses grow a chain.
void AddChanNodeAt(int32_t x, int32_t y) {
  TChanel* ch = ChartEdit.currentChanel;
  TChanNode* parent = ChartEdit.currentChanNode;
  if (!ch || !parent) return;
  SaveUndo();
  auto node = std::make_unique<TChanNode>();
  InitChanNode(*node, ScreenToWorld(x, y), parent->width);
  node->name = NewChanNodeName(*ch).substr(0, kMaxChanNodeName);
  TChanNode* raw = node.get();
  if (!InsertChanNodeChild(*parent, parent->count() + 1, node)) return;
  ChartEdit.currentChanNode = raw;
  UpdateChanelBounds(*ch);
  Modified();
}

// A press on the current node adds a child there, ready to be dragged. A press on another channel
// only selects it, while one on the channel that was already current adds a child to the node hit,
// or to the root when no name matches. False means no channel was hit; the picks are then cleared
// and ChanelMouseDown starts a new one.
bool ChanelClick(int32_t x, int32_t y) {
  TChanel* ch = ChartEdit.currentChanel;
  if (ch && ChartEdit.currentChanNode) {
    const IPoint s = WorldToScreen(ChartEdit.currentChanNode->point);
    if (CalcXYDistance(x, y, s.x, s.y) < HandleTolerance()) {
      EditorMouseState = kMouseChanNode;
      AddChanNodeAt(s.x, s.y);
      return true;
    }
  }
  const int32_t previous = ChartEdit.currentObject;
  int32_t at = 0;
  KvChartObject* o = HitTestChartObjectKind(x, y, 1, at, kKindChanel);
  // Copied because the second hit test below writes HitChanNodeName again.
  const std::string hitName = HitChanNodeName;
  ClearAllPicks();
  if (!o || !o->chanel) return false;
  PushIArray(Sel(), at);
  ChartEdit.currentObject = at;
  ChartEdit.currentChanel = o->chanel.get();
  ChartEdit.currentChanNode = FindChanNodeByName(*o->chanel, hitName);
  EditorMouseState = kMouseIdle;
  int32_t again = 0;
  HitTestChartObjectKind(x, y, 2, again, kKindChanel);
  if (again == at && at == previous) {
    if (TChanNode* n = FindChanNodeByName(*o->chanel, HitChanNodeName)) ChartEdit.currentChanNode = n;
    if (!ChartEdit.currentChanNode) ChartEdit.currentChanNode = o->chanel->rootNode.get();
    AddChanNodeAt(x, y);
    EditorMouseState = kMouseChanNode;
  }
  FrameAndPivot();
  return true;
}

void ChanelMouseDown(int32_t x, int32_t y) {
  if (EditorMouseState == kMouseIdle && !ChanelClick(x, y) && !CurrentChartObject()) {
    ClearAllPicks();
    NewChanelAt(x, y);
    SelectLast();
    if (ChartEdit.currentChanel) ChartEdit.currentChanNode = ChartEdit.currentChanel->rootNode.get();
    EditorMouseState = kMouseChanNode;
    FrameAndPivot();
  }
}

void NewRunTextAt(int32_t x, int32_t y) {
  if (!EditorToolDialogs.editTextFile || !EditorToolDialogs.editTextFile(kTempTextFile)) return;
  SaveUndo();
  NewRunTextFromFile(kTempTextFile, x, y);
}

void NewPlainTextAt(int32_t x, int32_t y) {
  if (!platform::FileExists(kTempTextFile)) WriteTextToFile("write here\r\n", kTempTextFile);
  if (!EditorToolDialogs.editTextFile || !EditorToolDialogs.editTextFile(kTempTextFile)) return;
  auto o = NewChartObject(kKindPlainText);
  o->plainText = std::make_unique<TPlainText>();
  InitPlainText(*o->plainText, x, y, kTempTextFile);
  SaveUndo();
  if (!ObjSetAddObject(Set(), o)) return;
  Modified();
  SelectLast();
  FrameAndPivot();
}

void NewBitmapPlateAt(int32_t x, int32_t y) {
  if (!EditorToolDialogs.choosePicture) return;
  const std::string file = EditorToolDialogs.choosePicture("SAMPLE.BMP");
  if (file.empty()) return;
  auto o = NewChartObject(kKindPlate);
  o->plate = std::make_unique<TPlateType>();
  // Loaded before the undo copy, so a picture that fails leaves the set and the undo steps alone.
  if (!LoadPlatePicture(*o->plate, x, y, file)) return FlushCurrentError();
  SaveUndo();
  if (!ObjSetAddObject(Set(), o)) return;
  Modified();
  SelectLast();
  ChartEdit.currentFigure = &Set().at(Set().count).plate->outline;
  FrameAndPivot();
}

void FinishFreehand() {
  TContObj* c = ChartEdit.currentContour;
  if (!DrawnByDragging || !c) return;
  // The node pick is cleared first, as dropping nodes can free the one it points at. The last node
  // that remains is picked again afterwards.
  ClearNodePick();
  SmoothContourByAveraging(*c);
  DropCollinearNodes(*c);
  ChartEdit.currentNode = c->last;
  ChartEdit.currentNodeNumber = c->count;
  ContourMoved();
}

// The whole view after an edit: a new object can lie anywhere.
void Refresh() {
  RedrawChartEditor();
  RefreshEditorReports();
  UpdateButtons();
}

}  // namespace

// Lays points evenly around Star's centre; the caller must set the centre, depth and waveDivisor
// there first. No corners or no radius leaves the contour empty, which NewStarFigureFromBand tests
// by its count.
void BuildStarContour(TContObj& contour, int32_t r, int32_t corners, bool topEdge) {
  ClearContour(contour);
  if (corners < 1 || r <= 0) return;
  const double t = Star.depth, R = r;
  const int32_t k = Star.waveDivisor >= 1 ? Star.waveDivisor : 1;
  // With a depth there are two points per corner, without one a single point. Five corners and
  // depth 0 give steps of 72 degrees; with a depth, ten steps of 36. The loop runs to `m`
  // inclusive so that the last point falls on the first.
  const int32_t m = t != 0 ? 2 * corners : corners;
  const double s = 2 * std::numbers::pi / corners;
  double a = topEdge ? 0 : s / 2;
  for (int32_t i = 0; i <= m; ++i) {
    double h = 1;
    if (i % 2 == 1) {
      h = (R - t) / R;
    } else if (t != 0 && i % k != 0) {
      // Odd points sit at the full depth; even points between multiples of `k` are pulled in less.
      // With k = 4, radius 100 and depth 40, point 1 lies 60 from the centre, point 2 has wave 0.5
      // and lies about 71.7 away, and point 4 keeps the full 100. A `k` of 1 or 2 never gets here.
      const double wave = 0.5 - std::abs(k / 2.0 - double(i % k)) / k;
      h = (R - t * std::sqrt(std::max(0.0, wave))) / R;
    }
    // Taking off a quarter turn makes an `a` of 0 point toward smaller y; without `topEdge` the
    // first point lies half a corner further round.
    const double angle = a - std::numbers::pi / 2;
    const IPoint p{RoundClampInt32(Star.centreX + R * h * std::cos(angle)),
                   RoundClampInt32(Star.centreY + R * h * std::sin(angle))};
    if (i == 0) {
      InitContour(contour, p);
    } else {
      auto node = NewNodeAt(p, kNodeStraight);
      // A full contour takes no more points: the loop ends with it.
      if (!AddContourNode(contour, node)) break;
    }
    a += t != 0 ? s / 2 : s;
  }
  UpdateContourBounds(contour);
  // Tested on the rounded points, not assumed, because a full contour may have ended the loop
  // early.
  contour.closed = IsContourClosed(contour);
}

// The caller takes the undo copy. `x` and `y` are screen positions, and the text's own position
// lies 22 pixels below them.
void NewRunTextFromFile(std::string_view file, int32_t x, int32_t y) {
  ClearAllPicks();
  auto o = NewChartObject(kKindRunText);
  TRunTextObj& t = *o->runText;
  InitRunTextFromLine(t, "#F" + std::string(file));
  TrimRunTextFont(t);
  SetDefaultRunTextOptions(t.block.options);
  SetFixedText(t.block.options.textFile, file);
  if (ViewZoom > 0) SetRunTextHeight(t, RoundClampInt32(kNewTextPixels / ViewZoom));
  t.position = ScreenToWorld(x, Sum(y, kNewTextPixels));
  UpdateRunTextBounds(t);
  if (!ObjSetAddObject(Set(), o)) return;
  Modified();
  SelectLast();
  ChartEdit.currentFigure = nullptr;
  FrameAndPivot();
}

void DrawToolMouseDown(uint8_t, int32_t x, int32_t y) {
  if (!ChartEdit.mainSet || !ChartEdit.selection) return;
  DrawLastMouse = {x, y};
  DrawEditorMarks();
  switch (EditorDrawKind) {
    case 1:
      DrawLineClick(x, y);
      if (EditorMouseState == kMouseLineEnd) {
        // A curve takes two presses. The first release fixes c1, the second press fixes c2 and the
        // second release the end point, through the states kMouseCurve1, kMouseCurve2 and
        // kMouseCurve3.
        EditorMouseState = kMouseCurve1;
        if (ChartEdit.currentNode) ChartEdit.currentNode->flags = kNodeCurve;
      } else if (EditorMouseState == kMouseCurve2) {
        EditorMouseState = kMouseCurve3;
      }
      break;
    case 2: DrawLineClick(x, y); break;
    case 3:
    case 4:
    case 7:
      ClearAllPicks();
      RubberBandColor = kNewObjectBandColor;
      BeginRubberBand(x, y);
      break;
    case 5: NewRunTextAt(x, y); break;
    case 6: ChanelMouseDown(x, y); break;
    case 8: NewBitmapPlateAt(x, y); break;
    case 9: NewPlainTextAt(x, y); break;
    default: break;
  }
  if (EditorMouseState != kMouseBand) {
    RedrawChartEditor();
  } else {
    DrawEditorMarks();
  }
  RefreshEditorReports();
  UpdateButtons();
}

void DrawToolMouseMove(uint8_t, int32_t x, int32_t y) {
  DrawLastMouse = {x, y};
  ShowMouseFeedback(x, y, 1);
  const int32_t state = EditorMouseState;
  const int32_t kind = EditorDrawKind;
  TNodeObj* n = ChartEdit.currentNode;
  // Taken before the change, so the redraw below can cover the old place as well as the new.
  const IRectObj before = CurrentObjectScreenBounds();
  if (kind == 1 && state >= kMouseCurve1 && state <= kMouseCurve3 && n && ChartEdit.currentContour) {
    DrawEditorMarks();
    n->anchor = ScreenToWorld(x, y);
    if (state == kMouseCurve1) n->c1 = n->c2 = n->anchor;
    if (state == kMouseCurve2) n->c2 = n->anchor;
    if (ChartEdit.currentContour->count > 1) SnapToContourStart(x, y);
    ContourMoved();
  } else if (kind == 2 && state == kMouseLineEnd && n && ChartEdit.currentContour) {
    DrawEditorMarks();
    if (!RightButtonDown) {
      n->anchor = ScreenToWorld(x, y);
      if (ChartEdit.currentContour->count > 1) SnapToContourStart(x, y);
      n->c2 = n->anchor;
    } else {
      AppendNodeAt(x, y);
      // The first few nodes lie close to the start and would close the line at once, so snapping
      // waits for more than five. Closing makes the state idle, and later moves add nothing.
      if (ChartEdit.currentContour->count > 5 && SnapToContourStart(x, y)) EditorMouseState = kMouseIdle;
      DrawnByDragging = true;
    }
    ContourMoved();
  } else if ((kind == 3 || kind == 4 || kind == 7) && state == kMouseBand && RubberBand) {
    // Drawn at the old corner before the corner changes and at the new one after; both calls read
    // RubberBand. The set is untouched, so this branch returns before Modified.
    DrawRubberBand();
    RubberBand->x2 = x;
    RubberBand->y2 = y;
    DrawRubberBand();
    ShowMouseFeedback(x, y, 2);
    ShowEditorView();
    return;
  } else if (kind == 6 && state == kMouseChanNode && ChartEdit.currentChanNode && ChartEdit.currentChanel) {
    DrawEditorMarks();
    ChartEdit.currentChanNode->point = ScreenToWorld(x, y);
    UpdateChanelBounds(*ChartEdit.currentChanel);
    Modified();
    FrameAndPivot();
  } else {
    return;
  }
  Modified();
  // A figure being drawn changes only where it was and is; a channel's band reaches
  // beyond its points' bounds, so its view is drawn whole.
  IRectObj changed = before;
  const IRectObj after = CurrentObjectScreenBounds();
  if (after.x1 <= after.x2) {
    // With no earlier bounds the new ones serve as the base. Going from (10,10)-(50,50) to
    // (20,20)-(80,40), the area redrawn is (10,10)-(80,50).
    if (changed.x1 > changed.x2) changed = after;
    ExtendIRectToPoint(changed, {after.x1, after.y1});
    ExtendIRectToPoint(changed, {after.x2, after.y2});
  }
  if (kind == 6 || changed.x1 > changed.x2)
    RedrawChartEditor();
  else
    RedrawChartEditorArea(changed);
}

void DrawToolMouseUp(uint8_t, int32_t, int32_t) {
  const int32_t state = EditorMouseState;
  switch (EditorDrawKind) {
    case 1:
      if (state == kMouseCurve1) {
        // A press and release on one spot leaves a single tiny node, which is dropped; a real drag
        // goes on to the second handle.
        EditorMouseState = DropDegenerate() ? kMouseIdle : kMouseCurve2;
      } else if (state == kMouseCurve3) {
        EditorMouseState = kMouseIdle;
        DropDegenerate();
      }
      break;
    case 2:
      if (state == kMouseLineEnd) EditorMouseState = kMouseIdle;
      if (!DropDegenerate()) FinishFreehand();
      DrawnByDragging = false;
      break;
    case 3:
    case 4:
    case 7:
      if (state == kMouseBand && RubberBand) {
        DrawRubberBand();
        EditorMouseState = kMouseIdle;
        IRectObj band = *RubberBand;
        NormalizeIRect(band);
        UpdateIRectSize(band);
        RubberBand.reset();
        PopMouseState();
        // Set again after the pop, so the tool ends idle whatever phase was saved.
        EditorMouseState = kMouseIdle;
        // A stray click makes nothing: 2 x 2 is ignored, 3 x 2 is drawn.
        if (int64_t{band.width} * band.height > 4) {
          if (EditorDrawKind == 7)
            NewStarFigureFromBand(band);
          else
            NewRectOrEllipse(band, EditorDrawKind == 4);
          FrameAndPivot();
        }
      }
      break;
    case 6:
      if (state == kMouseChanNode) {
        EditorMouseState = kMouseIdle;
        DropDegenerate();
      }
      break;
    default: break;
  }
  Refresh();
}

void DeleteLastDrawnNode() {
  TContObj* c = ChartEdit.currentContour;
  TPolyObj* f = ChartEdit.currentFigure;
  const int32_t at = ChartEdit.currentObject;
  if (!c || !ChartEdit.currentNode || !f || !CurrentChartObject()) return;
  SaveUndo();
  DrawEditorMarks();
  // With one node left the contour goes too, and the whole object when it has no other contour.
  if (c->count < 2) {
    if (f->count() < 2) {
      ObjSetDelete(Set(), at);
      ClearAllPicks();
    } else {
      // The contour goes, and with it every pointer into it.
      DeletePolyContour(*f, ChartEdit.currentContourNumber);
      ClearContourPick();
      UpdatePolyBounds(*f);
    }
  } else {
    DropLastContourNode(*c);
    ChartEdit.currentNode = c->last;
    ChartEdit.currentNodeNumber = c->count;
    c->closed = 0;
    UpdateContourBounds(*c);
    UpdatePolyBounds(*f);
  }
  Modified();
  Refresh();
}

void TypeIntoRunText(int32_t key, uint8_t shift) {
  if (!ChartEdit.mainSet || !ChartEdit.selection) return;
  int32_t c = key;
  // Without Shift, capital codes become small letters: 65 becomes 97 and 192 becomes 224.
  if (!(shift & kShiftBit) && ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 223))) c += 32;
  const bool printable = c >= 31 && c <= 255;
  IArrayObj& sel = Sel();
  const int32_t only = sel.count == 1 ? sel.values[1] : 0;
  KvChartObject* o = only >= 1 && only <= Set().count ? &Set().at(only) : nullptr;
  if (o && o->attr.kind == kKindRunText && o->runText) {
    TRunTextObj& t = *o->runText;
    UpdateRunTextBounds(t);
    // Position and text are copied out because the object is deleted below and built anew from the
    // file.
    const IPoint position = t.position;
    ClearAllPicks();
    // The text is the buffer's lines, or its one line when it has no buffer.
    std::string text = t.buffer.block.empty() ? t.text : t.buffer.block;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t lineStart = text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1;
    const size_t lineLength = text.size() - lineStart;
    bool removed = false;
    if (printable) {
      text += char(c);
    } else if (key == 8) {
      // Key 8 takes the last character away: "AB" becomes "A", and a text of just "A" is removed
      // as an object.
      if (lineLength >= 2) text.pop_back();
      else if (lineLength == 1) removed = true;
    }
    WriteTextToFile(text + "\r\n", kTempTextFile);
    SaveUndo();
    ObjSetDelete(Set(), only);
    if (!removed) {
      // The place given here is only temporary; the old position is put back below. Adding the
      // text can fail, hence the test.
      NewRunTextFromFile(kTempTextFile, 0, 0);
      if (KvChartObject* made = CurrentChartObject(); made && made->runText) {
        made->runText->position = position;
        UpdateRunTextBounds(*made->runText);
        UpdateChartObjectBounds(*made);
        FrameAndPivot();
      }
    } else {
      ClearAllPicks();
    }
    Modified();
  } else if (sel.count == 0 && printable) {
    SaveUndo();
    WriteTextToFile(std::string(1, char(c)) + "\r\n", kTempTextFile);
    NewRunTextFromFile(kTempTextFile, DrawLastMouse.x, DrawLastMouse.y);
  } else {
    return;
  }
  Refresh();
}

}  // namespace kv
