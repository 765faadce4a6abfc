/*
 * Turns menu words, tool buttons and keys into edits of the open glyph's figures, contours and
 * nodes. A menu text is looked up in a static table of words and actions, while a button number
 * passes through one switch for modes and a second one for commands. The routines share
 * ChartEdit's picks and its current figure, contour and node, and they change the objects of
 * FontSet(). An outline edit typically checks the picks, saves an undo step, erases the marks,
 * changes the nodes, renews the bounds, marks the font modified and shows the marks again. The
 * band routines instead take pixels from the rendered view, for the clipboard or a picture file.
 */
#include "kv/editors/fontedit/FontEditorCommands.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/AlignObjects.h"
#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/editing/NodeCommands.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartNodeCommands.h"
#include "kv/editors/chartedit/ChartObjectCommands.h"
#include "kv/editors/chartedit/EditedChart.h"
#include "kv/editors/fontedit/FontEditor.h"
#include "kv/editors/fontedit/FontEditorMouse.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/GIFBase.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Paths.h"

namespace kv {

namespace {

using FontAction = std::function<void()>;
// These numbers go to the file dialog and to FileTypeExtension alike. ExportBand tests for JPEG
// and GIF and writes a BMP for anything else.
constexpr int32_t kBitmapFileType = 7;
constexpr int32_t kJpegFileType = 21;
constexpr int32_t kGifFileType = 27;

// Gives 0 when there is no pick list at all, so callers can test the count before they reach into
// pickedNodes.
int32_t PickedFontNodeCount() { return ChartEdit.pickedNodes ? ChartEdit.pickedNodes->count : 0; }

// Erasing and showing are the same call: drawing the marks a second time takes them off. The erase
// must therefore come before picks or nodes change, while the marks still match what is on the
// screen.
void EraseFontMarks() { DrawFontMarks(); }
void ShowFontMarks() { DrawFontMarks(); }

// Makes object p of the set the whole selection; p is an object number, not a node number. The old
// picks go first so that p stands alone, and the current figure is set only when p lies in
// 1..count and has an outline. The frame and the pivot are renewed last, once the selection is
// complete.
void SelectOnlyNode(int32_t p) {
  ClearAllPicks();
  PushIArray(*Selection(), p);
  ChartEdit.currentObject = p;
  if (p >= 1 && p <= FontSet().count && FontSet().at(p).poly) ChartEdit.currentFigure = FontSet().at(p).poly.get();
  UpdateSelectionFrame();
  CentrePivot();
}

// The dialog works with the inverse of the zoom: a zoom of 0.25 is offered as 4, and an answer of
// 10 sets 0.1. The test of ViewZoom guards the division, and an answer of zero or less changes
// nothing.
void SetScale() {
  if (!FontWindow.scaleDialog || ViewZoom <= 0) return;
  int32_t n = RoundClampInt32(1.0 / ViewZoom);
  if (!FontWindow.scaleDialog(n) || n <= 0) return;
  SetFontZoom(1.0 / n);
}

// The dialog edits a copy of the origin, so cancelling leaves the view where it was.
void SetReper() {
  if (!FontWindow.reperDialog) return;
  IPoint p = ViewOrigin;
  if (FontWindow.reperDialog(p)) SetFontViewOrigin(p);
}

// Unsaved changes are asked about before the font is replaced; a refusal leaves everything as it
// is. LoadFont follows the same rule.
void NewFont() {
  if (FontMayDropChanges()) NewEditorFont(true);
}

void LoadFont() {
  if (FontMayDropChanges()) ChooseFontDocument(14, true);
}

void Exit() {
  if (FontWindow.closeWindow) FontWindow.closeWindow();
}

// Node-editing commands of subsystem 4 act on the current contour; the glyph changed.
FontAction FontNode(void (*f)()) {
  // Takes a plain function pointer, which a lambda without captures also converts to. With no
  // current contour f is not called and the font is not marked, yet ExecFontCommand still counts
  // the word as run and redraws.
  return [f] {
    if (!ChartEdit.currentContour) return;
    f();
    MarkFontModified();
  };
}

// Built on the first call and kept, so references to it stay valid. The words must be in upper
// case, because ExecFontCommand raises the menu text to upper case and compares exactly. A new
// command needs only a row here, since FontCommandWords takes its list from this table.
const std::vector<std::pair<std::string, FontAction>>& FontCommandTable() {
  static const std::vector<std::pair<std::string, FontAction>> table = {
      {"SETSCALE", SetScale},
      {"SETREPER", SetReper},
      {"SETEMPTYFILL", SetEmptyFill},
      {"SETCOLORFILL", SetColorFill},
      {"SETLINEARFILL", SetLinearFill},
      {"COPYVIEWTOCLIPBOARD", CopyBandToClipboard},
      {"EXPORTASBITMAP", [] { ExportBand(kBitmapFileType); }},
      {"EXPORTASJPG", [] { ExportBand(kJpegFileType); }},
      {"EXPORTASGIF", [] { ExportBand(kGifFileType); }},
      {"SETCOLORLINE", SetColorLine},
      {"SETEMPTYLINE", SetEmptyLine},
      {"NEW", NewFont},
      {"LOAD", LoadFont},
      {"SAVE", [] { SaveFont(); }},
      {"SAVEAS", [] { SaveFontAs(); }},
      {"IMPORT", [] { ChooseFontDocument(9, true); }},
      {"EXIT", Exit},
      {"UNDO", UndoFontEdit},
      {"REDO", RedoFontEdit},
      {"BRINGTOFRONT", BringToFront},
      {"BRINGTOBACK", BringToBack},
      {"CONVERTTOLINE", [] { ConvertPickedFontNodes(kNodeStraight); }},
      {"CONVERTTOCURVE", [] { ConvertPickedFontNodes(kNodeCurve); }},
      {"CONVERTTOSMOOTH", [] { ConvertPickedFontNodes(kNodeSmooth); }},
      {"CONVERTTOSYMMET", [] { ConvertPickedFontNodes(kNodeSymmetric); }},
      {"CONT_REPER", FontNode(SetContourStartAtNode)},
      {"CONT_CHANGEDIR", FontNode(ReverseCurrentContour)},
      {"CONT_SMOOTH", FontNode([] { SmoothCurrentContour(false, false); })},
      {"CONT_SMOOTHREP", FontNode([] { SmoothCurrentContour(true, false); })},
      {"CONT_SMOOTHRANGE", FontNode([] { SmoothCurrentContour(false, true); })},
      {"CONT_PARTTOCURVE", FontNode(FitCurveToPickedNodes)},
      {"CONT_IRONSMOOTH", FontNode(RoundCurrentContour)},
      {"CONT_REMOVECOLINEAR", FontNode(DropCurrentCollinearNodes)},
      {"CONT_CURVETOLINES", FontNode(FlattenCurrentContour)},
  };
  return table;
}

}  // namespace

const std::vector<std::string>& FontCommandWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w;
    for (const auto& [word, action] : FontCommandTable()) w.push_back(word);
    return w;
  }();
  return words;
}

// Compares the word with the whole table and does not stop at a match. Text beyond 255 characters
// is cut off before the comparison. An unknown word runs nothing and causes no redraw, but the
// reports are still refreshed.
void ExecFontCommand(std::string_view text) {
  // The whole text is the word: blanks are not trimmed.
  const std::string word = TextToUpper(text.substr(0, 255));
  bool ran = false;
  for (const auto& [w, action] : FontCommandTable()) {
    if (w != word) continue;
    action();
    ran = true;
  }
  // Reached for unknown words too. While the popup result is negative, a band still on the screen
  // is drawn once more to take it off; this has to happen before the reset, while the band still
  // exists.
  if (FontPopupResult < 0 && FontRubberBand) {
    DrawFontRubberBand();
    FontRubberBand.reset();
  }
  if (ran) RedrawFontEditor();
  RefreshFontReports();
}

// ---- The band of the rendered view ----

namespace {

// The band within the view, normalised; false when nothing of it is left.
bool BandInView(IRectObj& r) {
  // Without a canvas the answer is false, so after true the callers may use PlotContext.canvas
  // directly. The corners are inclusive, hence the limits of Width - 1 and Height - 1. On a canvas
  // 200 wide, a band from x = 50 back to x = -10 becomes 0..50, while one at -30..-5 becomes 0..-5
  // and is refused. FontRubberBand itself is not altered.
  if (!FontRubberBand || !PlotContext.canvas) return false;
  r = *FontRubberBand;
  NormalizeIRect(r);
  r.x1 = std::max(r.x1, 0);
  r.y1 = std::max(r.y1, 0);
  r.x2 = std::min(r.x2, PlotContext.canvas->Width() - 1);
  r.y2 = std::min(r.y2, PlotContext.canvas->Height() - 1);
  UpdateIRectSize(r);
  return r.x1 <= r.x2 && r.y1 <= r.y2;
}

}  // namespace

void CopyBandToClipboard() {
  IRectObj r;
  if (!BandInView(r) || !FontWindow.copyToClipboard) return;
  // The band's lines are taken off before the pixels are copied, so they do not appear in the
  // picture. The rectangle is already held in r, which lets the band be dropped afterwards.
  DrawFontRubberBand();
  FontWindow.copyToClipboard(r);
  FontRubberBand.reset();
  ShowFontView();
}

// Each return before the band is erased leaves it on the view, so a cancelled dialog or a refused
// replacement can be followed by another try.
void ExportBand(int32_t fileType) {
  IRectObj r;
  if (!BandInView(r) || !FontWindow.fileDialog) return;
  std::string name = FontWindow.fileDialog(fileType, "", true);
  if (name.empty()) return;
  name = ApplyFileExtension(name, FileTypeExtension(fileType), false);
  // Asked only after the extension has been applied, so the name tested is the name that will be
  // written.
  if (platform::FileExists(name) && FontWindow.askYesNo &&
      !FontWindow.askYesNo(GetSystemMessage(12), ReplaceFileQuestion(name)))
    return;
  // The band's own lines are not part of the picture, and it is not left drawn after.
  DrawFontRubberBand();
  FontRubberBand.reset();
  BMFast out;
  // A bitmap's width is even: an odd band is kept to its own width for the file.
  InitBMFast(out, r.width + r.width % 2, r.height, 4);
  // For a band 5 pixels wide the bitmap is 6 wide: this loop fills columns 0 to 4, and the call
  // after it keeps just those 5.
  for (int32_t y = 0; y < r.height; ++y)
    for (int32_t x = 0; x < r.width; ++x) SetBMFastPixel(out, x, y, PlotContext.canvas->Pixel(r.x1 + x, r.y1 + y));
  KeepBMFastColumns(out, r.width);
  // A failed write becomes an error text instead of leaving the routine, so the view is shown
  // again either way.
  try {
    if (fileType == kJpegFileType)
      SaveBMFastJpeg(out, name);
    else if (fileType == kGifFileType)
      SaveBMFastGif(out, name);
    else
      SaveBMFastBmp(out, name);
  } catch (const BMFastFileError& e) {
    PushErrorText(e.what());
  } catch (const GIFException& e) {
    PushErrorText(GIFReasonText(e.what()));
  }
  ShowFontView();
}

// ---- Tool commands ----

void DeleteFontSelection() {
  // Modes 1 and 3 delete whole selected figures. Mode 2, the one the New button sets, takes back
  // the end of the current outline instead: a node, then a contour, then the figure. The redraw at
  // the end runs even when nothing was deleted.
  const int32_t mode = ChartEdit.workMode;
  if ((mode == 1 || mode == 3) && SelectionCount() > 0) {
    SaveUndo();
    EraseFontMarks();
    DeleteSelectedObjects();
    ClearAllPicks();
    MarkFontModified();
  } else if (mode == 2 && ChartEdit.currentContour && ChartEdit.currentNode && ChartEdit.currentFigure) {
    EraseFontMarks();
    TContObj& c = *ChartEdit.currentContour;
    TPolyObj& f = *ChartEdit.currentFigure;
    // Drops the last node, opens the contour and makes the new last node current. With three
    // nodes, node 3 goes and node 2 becomes current. A contour down to one node is removed whole
    // if the figure has others; otherwise the figure itself goes.
    if (c.count >= 2) {
      DeleteContourNode(c, c.count);
      c.closed = 0;
      ChartEdit.currentNode = c.last;
      ChartEdit.currentNodeNumber = c.count;
      UpdatePolyBounds(f);
    } else if (f.count() >= 2) {
      // A contour number of 0 falls back to the figure's last contour. The contour pick is cleared
      // right after, because the current contour and node pointers would otherwise refer to the
      // removed contour.
      DeletePolyContour(f, ChartEdit.currentContourNumber > 0 ? ChartEdit.currentContourNumber : f.count());
      ClearContourPick();
      UpdatePolyBounds(f);
    } else {
      DeleteSelectedObjects();
      ClearAllPicks();
    }
    MarkFontModified();
    ShowFontMarks();
  }
  RedrawFontEditor();
  RefreshFontReports();
}

// Moves the contours of the second selected figure into the first and deletes the emptied second
// one. Exactly two different objects with outlines must be selected; the checks come before
// SaveUndo, so a refused call leaves no undo step.
void JoinGlyphFigures() {
  if (SelectionCount() != 2) return;
  const int32_t a = Selection()->values[1], b = Selection()->values[2];
  if (a < 1 || b < 1 || a > FontSet().count || b > FontSet().count || a == b) return;
  KvChartObject& first = FontSet().at(a);
  KvChartObject& second = FontSet().at(b);
  if (!first.poly || !second.poly) return;
  SaveUndo();
  EraseFontMarks();
  // Contours are taken from the front, which keeps their order, and ownership passes to the first
  // figure.
  while (!second.poly->contours.empty()) {
    std::unique_ptr<TContObj> c = std::move(second.poly->contours.front());
    second.poly->contours.erase(second.poly->contours.begin());
    if (!AddPolyContour(*first.poly, c)) break;
  }
  UpdatePolyBounds(*first.poly);
  ObjSetDelete(FontSet(), b);
  // Deleting b moves the objects after it down by one. With a = 5 and b = 2 the joined figure is
  // now object 4; with a = 2 and b = 5 it is still object 2.
  SelectOnlyNode(b < a ? a - 1 : a);
  MarkFontModified();
  RedrawFontEditor();
  RefreshFontReports();
}

// The marks are erased with the old picks and shown with the new ones. Only the selection changes,
// so there is no undo step and the font is not marked modified.
void SelectAllFontObjects() {
  EraseFontMarks();
  ClearAllPicks();
  for (int32_t i = 1; i <= FontSet().count; ++i) PushIArray(*Selection(), i);
  UpdateSelectionFrame();
  CentrePivot();
  ShowFontMarks();
  ShowFontView();
  RefreshFontReports();
}

// A node holds the segment that ends at its anchor, with c1 and c2 as that segment's control
// points. Only picks in the current contour are converted; those in other contours are skipped.
// The view is not redrawn here: ExecFontCommand does that after the action.
void ConvertPickedFontNodes(uint8_t kind) {
  TContObj* c = ChartEdit.currentContour;
  if (!c || PickedFontNodeCount() == 0) return;
  SaveUndo();
  EraseFontMarks();
  for (int32_t i = 1; i <= PickedFontNodeCount(); ++i) {
    const I2Pair p = ChartEdit.pickedNodes->values[size_t(i)];
    if (p.first != ChartEdit.currentContourNumber) continue;
    TNodeObj* n = GetContourNode(*c, p.second);
    if (!n) continue;
    if (kind == kNodeStraight) {
      n->flags = kNodeStraight;
      // The control points move onto the two ends of the segment, so nothing of the old curve is
      // left in them.
      n->c1 = GetSegmentStart(*c, p.second);
      n->c2 = n->anchor;
    } else if (kind == kNodeCurve) {
      // A straight segment gets control points at its thirds, which keeps its shape: from (0,0) to
      // (90,30) they are (30,10) and (60,20). A segment that is already a curve keeps its own
      // control points.
      if (n->flags & kNodeStraight) {
        const IPoint s = GetSegmentStart(*c, p.second);
        InterpolatePoint(s, n->anchor, n->c1, 1.0 / 3);
        InterpolatePoint(s, n->anchor, n->c2, 2.0 / 3);
      }
      n->flags = kNodeCurve;
    } else if (kind == kNodeSmooth) {
      // A straight node has no curve to smooth and is left as it is.
      if (n->flags & kNodeCurve) {
        n->flags = kNodeCurve | kNodeSmooth;
        KeepNodeJoin(p.second, *n, kJoinSideAfter);
      }
    } else {
      // Symmetric only between two curves: this node's and the next one's.
      TNodeObj* next = GetNextContourNode(*c, p.second);
      if ((n->flags & kNodeCurve) && next && (next->flags & kNodeCurve)) {
        n->flags = kNodeSymmetric;
        KeepNodeJoin(p.second, *n, kJoinSideAfter);
      }
    }
  }
  // The contour's bounds come before the figure's, so the figure is measured with the contour
  // already renewed.
  UpdateContourBounds(*c);
  if (ChartEdit.currentFigure) UpdatePolyBounds(*ChartEdit.currentFigure);
  MarkFontModified();
  ShowFontMarks();
}

// x and y are screen coordinates. The new node takes the current node's number and its flags: with
// node 3 current, the new one becomes node 3 and the old one node 4. Its control points lie on the
// ends of its own segment. At least one node must be picked, although the place comes from the
// current node.
void InsertNodeAtPointer(int32_t x, int32_t y) {
  TContObj* c = ChartEdit.currentContour;
  TNodeObj* cur = ChartEdit.currentNode;
  const int32_t at = ChartEdit.currentNodeNumber;
  if (!c || !cur || at <= 0 || PickedFontNodeCount() == 0) return;
  SaveUndo();
  EraseFontMarks();
  IPoint w;
  MapScreenToWorldXY(x, y, w.x, w.y);
  auto node = NewNodeAt(w, cur->flags);
  node->c1 = GetSegmentStart(*c, at);
  node->c2 = w;
  // The plain pointer is taken before InsertContourNode receives the owning one, since it is
  // needed to make the new node current.
  TNodeObj* raw = node.get();
  if (InsertContourNode(*c, at, node)) {
    ChartEdit.currentNode = raw;
    ChartEdit.currentNodeNumber = at;
    if (ChartEdit.currentFigure) UpdatePolyBounds(*ChartEdit.currentFigure);
    MarkFontModified();
  }
  ShowFontMarks();
  RedrawFontEditor();
}

namespace {

// Gives figures made by splitting or pasting the same fill and line, whatever they carried before.
// Ownership passes in and back out.
std::unique_ptr<TPolyObj> GlyphStyled(std::unique_ptr<TPolyObj> f) {
  SetSolidFill(*f, GetPlotColor());
  SetPixelLine(*f, 0, 0);
  UpdatePolyBounds(*f);
  return f;
}

void DeletePickedNodes() {
  TPolyObj* f = ChartEdit.currentFigure;
  if (!f || PickedFontNodeCount() == 0) return;
  SaveUndo();
  EraseFontMarks();
  // From the last contour and node down, so earlier positions stay valid.
  std::vector<I2Pair> picks(ChartEdit.pickedNodes->values.begin() + 1,
                            ChartEdit.pickedNodes->values.begin() + 1 + PickedFontNodeCount());
  // Picks (1,2), (2,1) and (1,4) are handled as (2,1), (1,4), (1,2).
  std::sort(picks.begin(), picks.end(),
            [](I2Pair a, I2Pair b) { return a.first != b.first ? a.first > b.first : a.second > b.second; });
  for (const I2Pair& p : picks) {
    if (p.first < 1 || p.first > f->count()) continue;
    TContObj& c = f->contour(p.first);
    if (p.second >= 1 && p.second <= c.count) DeleteContourNode(c, p.second);
  }
  // Contours are removed only in this second pass, again from the last down, because removing one
  // renumbers those after it. An empty contour goes, and so does a single node whose bounds span
  // less than 2 units both ways; a lone node with a larger extent stays.
  for (int32_t k = f->count(); k >= 1; --k) {
    TContObj& c = f->contour(k);
    UpdateContourBounds(c);
    if (c.count < 1 || (c.count == 1 && c.bounds.x2 - c.bounds.x1 < 2 && c.bounds.y2 - c.bounds.y1 < 2))
      DeletePolyContour(*f, k);
  }
  ClearContourPick();
  if (f->count() == 0) {
    // The object number is read before the picks are cleared, as it is still needed to delete the
    // figure that has no contours left.
    const int32_t p = ChartEdit.currentObject;
    ClearAllPicks();
    if (p >= 1 && p <= FontSet().count) ObjSetDelete(FontSet(), p);
  } else {
    UpdatePolyBounds(*f);
  }
  MarkFontModified();
  ShowFontMarks();
}

}  // namespace

// A case that returns has changed nothing and skips the redraw and the reports; a case that breaks
// gets both. The checks stand before SaveUndo so that a refused button leaves no empty undo step.
void FontNodeButton(int32_t button) {
  TPolyObj* f = ChartEdit.currentFigure;
  TContObj* c = ChartEdit.currentContour;
  switch (button) {
    case FBSelectAN:
      if (!c) return;
      EraseFontMarks();
      ClearI2Array(*ChartEdit.pickedNodes);
      for (int32_t i = 1; i <= c->count; ++i) PushI2Array(*ChartEdit.pickedNodes, ChartEdit.currentContourNumber, i);
      ShowFontMarks();
      break;
    case FBReverse:
      if (!c) return;
      SaveUndo();
      EraseFontMarks();
      ReverseContour(*c);
      // Reversing gives the nodes other numbers, so the old picks would point at the wrong ones.
      ClearNodePick();
      MarkFontModified();
      ShowFontMarks();
      break;
    case FBApart: {
      if (!f || f->count() < 2) return;
      SaveUndo();
      EraseFontMarks();
      // Contours come off the back until the original figure holds only its first. From contours
      // 1, 2, 3 the original keeps 1, and the new objects receive 3 and then 2.
      while (f->count() > 1) {
        std::unique_ptr<TContObj> last = std::move(f->contours.back());
        f->contours.pop_back();
        auto part = std::make_unique<TPolyObj>();
        InitPoly(*part);
        AddPolyContour(*part, last);
        auto styled = GlyphStyled(std::move(part));
        ObjSetAddPoly(FontSet(), styled);
      }
      UpdatePolyBounds(*f);
      ClearContourPick();
      MarkFontModified();
      ShowFontMarks();
      break;
    }
    case FBDelNode: DeletePickedNodes(); break;
    // Both mark the set modified when they change it.
    case FBSplitCont: SplitContourAtNode(); break;
    case FBUnsplit: ExecUnsplit(); break;
    case FBInsNode: {
      if (!c || PickedFontNodeCount() != 1) return;
      const int32_t at = ChartEdit.pickedNodes->values[1].second;
      TNodeObj* n = GetContourNode(*c, at);
      if (!n) return;
      SaveUndo();
      EraseFontMarks();
      IPoint mid;
      // The new node lies halfway along the straight line between the segment's ends, even on a
      // curve: (0,0) and (100,40) give (50,20). It takes over only whether the segment is straight
      // or curved, not a smooth or symmetric join.
      GetMidPoint(GetSegmentStart(*c, at), n->anchor, mid);
      auto node = NewNodeAt(mid, n->flags & kNodeStraight ? kNodeStraight : kNodeCurve);
      if (InsertContourNode(*c, at, node)) {
        if (f) UpdatePolyBounds(*f);
        MarkFontModified();
      }
      ClearNodePick();
      ShowFontMarks();
      break;
    }
    case FBCopyNodes: {
      if (!c || PickedFontNodeCount() < 2) return;
      NodeClipboard = std::make_unique<TPolyObj>();
      InitPoly(*NodeClipboard);
      auto copy = std::make_unique<TContObj>();
      bool started = false;
      // Walks the contour rather than the pick list, so nodes picked in the order 5, 2, 3 are
      // copied as 2, 3, 5. The first one supplies only its anchor as the start of the copy; the
      // later ones bring their node data too.
      for (int32_t i = 1; i <= c->count; ++i) {
        int32_t at = 0;
        if (!FindI2ArrayPair(*ChartEdit.pickedNodes, ChartEdit.currentContourNumber, i, at)) continue;
        const TNodeObj* n = GetContourNode(*c, i);
        if (!started) {
          InitContour(*copy, n->anchor);
          started = true;
          continue;
        }
        auto node = NewNodeAt(n->anchor, n->flags);
        CopyNodeData(*node, *n);
        AddContourNode(*copy, node);
      }
      UpdateContourBounds(*copy);
      AddPolyContour(*NodeClipboard, copy);
      UpdatePolyBounds(*NodeClipboard);
      break;
    }
    case FBPasteNodes: {
      if (!NodeClipboard) return;
      SaveUndo();
      EraseFontMarks();
      // A copy is pasted, so the clipboard can be used again. The new figure is the last object of
      // the set, and its first contour is made current so that contour commands can act on it at
      // once.
      auto copy = std::make_unique<TPolyObj>();
      InitPoly(*copy);
      CopyPoly(*copy, *NodeClipboard);
      auto styled = GlyphStyled(std::move(copy));
      if (ObjSetAddPoly(FontSet(), styled)) {
        SelectOnlyNode(FontSet().count);
        TPolyObj& added = *FontSet().at(FontSet().count).poly;
        if (added.count() > 0) {
          ChartEdit.currentContour = &added.contour(1);
          ChartEdit.currentContourNumber = 1;
        }
        MarkFontModified();
      }
      ShowFontMarks();
      break;
    }
    default: return;
  }
  RedrawFontEditor();
  RefreshFontReports();
}

// ---- Buttons, keys and closing ----

void FontButtonClick(int32_t button, bool down) {
  // Zero means no change of mode. The first switch only notes a new work or view mode for most
  // mode buttons, and it is applied once below, before the second switch runs its commands.
  int32_t work = 0, view = 0;
  switch (button) {
    // Pressed in mode 3, the button stores 3 and sets mode 4; released, it returns to 3. Mode 1 is
    // used when nothing was stored.
    case FBPlus:
      if (down) {
        FontRememberedMode = ChartEdit.workMode;
        work = 4;
      } else {
        work = FontRememberedMode > 0 ? FontRememberedMode : 1;
        FontRememberedMode = 0;
      }
      break;
    case FBGlobal: work = 1; break;
    case FBEdit: work = 3; break;
    case FBNew: work = 2; break;
    case FBMinus: FontZoomBack(); break;
    case FBLook: view = down ? kFontViewLook : kFontViewWire; break;
    case FBSkel: FontSkeleton = down ? 1 : 0; break;
    case FBFill:
    case FBLineStyle:
      // The undo step is saved before the popup opens, so it holds the figures as they were before
      // a style is chosen.
      SaveUndo();
      if (FontWindow.stylePopup) FontWindow.stylePopup(button == FBFill);
      break;
    case FBPasteCont: JoinGlyphFigures(); break;
    case FBAlign:
      ExecAlignObjects();
      MarkFontModified();
      RedrawFontEditor();
      break;
    case FBFPlus:
      // Works like FBPlus but on view modes: pressed in the look view it shows the ladder,
      // released it goes back to the look view, or to the wire view if nothing was stored.
      if (down) {
        FontRememberedMode = FontViewMode;
        view = kFontViewLadder;
      } else {
        view = FontRememberedMode > 0 ? FontRememberedMode : kFontViewWire;
        FontRememberedMode = 0;
      }
      break;
    case FBMost:
    case FBOptions:
      // The ladder, the sample text and its options take turns.
      if (down && FontViewMode == kFontViewLadder) {
        SetFontViewMode(FontRememberedMode > 0 ? FontRememberedMode : kFontViewWire);
        FontRememberedMode = 0;
      }
      break;
    case FBCurve: SetFontDrawKind(1); break;
    case FBLine: SetFontDrawKind(2); break;
    case FBRect: SetFontDrawKind(3); break;
    case FBEllipse: SetFontDrawKind(4); break;
    case FBOpen: LoadFont(); break;
    case FBSave: SaveFont(); break;
    case FBSaveAs: SaveFontAs(); break;
    default: break;
  }
  if (work) SetFontWorkMode(work);
  if (view) SetFontViewMode(view);
  // Runs after the modes are set, so the sample text and its options find the ladder view already
  // left. For FBMost the view is drawn first and the text over it; on release the redraw alone
  // removes the text.
  switch (button) {
    case FBUndo: UndoFontEdit(); break;
    case FBClear: DeleteFontSelection(); break;
    case FBSelectAG: SelectAllFontObjects(); break;
    case FBScaleAll: FontZoomToAll(); break;
    case FBInsertSym: InsertGlyph(); break;
    case FBDeleteSym: DeleteGlyph(); break;
    case FBCopySym: CopyGlyph(); break;
    case FBPasteSym: PasteGlyph(); break;
    case FBMost:
      if (down) {
        RedrawFontEditor();
        DrawSampleText();
        FontSampleShown = 1;
      } else {
        RedrawFontEditor();
      }
      break;
    case FBOptions:
      if (FontSampleShown) RedrawFontEditor();
      if (FontWindow.sampleOptions) FontWindow.sampleOptions(SampleTextOptions);
      break;
    case FBSelectAN:
    case FBReverse:
    case FBApart:
    case FBDelNode:
    case FBInsNode:
    case FBSplitCont:
    case FBUnsplit:
    case FBCopyNodes:
    case FBPasteNodes: FontNodeButton(button); break;
    default: break;
  }
  RefreshFontReports();
}

// Virtual key 45 is Insert and 46 is Delete. What Delete removes depends on the mode: the selected
// figures in mode 1, the picked nodes in mode 3, the guide in the guide modes. In mode 1 with
// nothing selected the key is reported as unused, while in mode 3 it counts as used even if no
// node is picked.
bool FontKeyDown(int32_t virtualKey, int32_t pointerX, int32_t pointerY) {
  const int32_t mode = ChartEdit.workMode;
  if (virtualKey == 46 && mode == 1 && SelectionCount() > 0) {
    DeleteFontSelection();
    return true;
  }
  if (mode == 3 && virtualKey == 45) {
    InsertNodeAtPointer(pointerX, pointerY);
    RefreshFontReports();
    return true;
  }
  if ((mode == kModeGuideX || mode == kModeGuideY) && virtualKey == 46) {
    DeleteGuide();
    return true;
  }
  if (mode == 3 && virtualKey == 46) {
    FontNodeButton(FBDelNode);
    return true;
  }
  return false;
}

bool FontCloseQuery() { return FontMayDropChanges(); }

}  // namespace kv
