// Drawing the view: the wire, the look, the size ladder and the sample text; zoom and
// scrolling.
#include "kv/editors/fontedit/FontEditor.h"

#include <algorithm>
#include <cmath>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/editing/StatusTexts.h"
#include "kv/chart/fonts/GuideGrid.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/ChartText.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/fontedit/FontEditorParts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"

namespace kv {

using namespace fontparts;

namespace {

// A reference, so a plot bitmap that is replaced later is seen through it as well.
PlotContextRec& P = PlotContext;

}  // namespace


void ShowFontView() {
  if (FontWindow.showView) FontWindow.showView();
}

// Modes 2 and 3 have the marks of node editing; the other modes show the selected objects with
// their handles, and nothing when none is selected.
void DrawFontMarks() {
  if (!OwnSet || FontViewMode != kFontViewWire) return;
  const int32_t mode = ChartEdit.workMode;
  SetEditMarkColors(mode);
  if (mode == 2 || mode == 3) return DrawEditMarks();
  if (SelectionCount() == 0) return;
  // The wire colour is lent out for the selection and put back at once, because DrawFontWire reads
  // the same variable for the figures.
  const int32_t wire = WireframeColor;
  WireframeColor = ChartEdit.markColor;
  DrawSelectionXor();
  WireframeColor = wire;
  DrawSelectionHandles();
}

// Drawn with the exclusive-or pen, so a second call with the same rectangle takes the band off the
// view again. The plot state is saved around it and the caller's pen and colour survive.
void DrawFontRubberBand() {
  if (!FontRubberBand) return;
  PushPlotState();
  SetPlotTargetMode(0);
  SetPlotPenMode(pmXor);
  SetPlotColor(FontRubberBandColor);
  SetPlotPenWidth(1, 0);
  SetPlotLinePattern(-1, 0);
  PlotRectXY(FontRubberBand->x1, FontRubberBand->y1, FontRubberBand->x2, FontRubberBand->y2);
  PopPlotState();
}

namespace {

bool IntoBitmap() { return P.bitmap && P.bitmap->width > 0 && P.bitmap->height > 0; }

// The exclusive-or pen needs a cleared ground: drawn over the same wire it would erase it.
void DrawFontWire() {
  DrawingBreak = 0;
  PushPlotState();
  SetPlotPenMode(pmXor);
  SetPlotPenWidth(1, 0);
  SetPlotLinePattern(-1, 0);
  SetPlotColor(WireframeColor);
  ObjSetDrawWire(FontSet());
  if (EditorGrid) DrawGComp(*EditorGrid);
  PopPlotState();
}

// With a plot bitmap the wire is made there and copied to the view in one go. The marks are drawn
// after the copy, straight on the view, so the bitmap holds just the wire and the grid.
void RedrawFontWireView() {
  SetEditorViewRect();
  const bool bitmap = IntoBitmap();
  if (bitmap) SetPlotTarget(1);
  DrawFontWire();
  if (bitmap) {
    SetPlotTargetMode(0);
    BlitPlotBitmap(0, 0);
  }
  UpdateSelectionFrame();
  DrawFontMarks();
}

// A vector text in a copy of the edited font, with the sample text's options.
void InitSampleText(TRunTextObj& t, std::string_view line, std::string_view file) {
  // Lives until the end of the function, so InitRunText finds the open glyph in its slot of the
  // font; the destructor then gives the figure back to the editor.
  LentGlyph lent;
  InitRunText(t, line, ".", file);
  // Assigning the options as a whole would overwrite the file name InitRunText has just set, so
  // the name is kept aside and put back.
  const std::string textFile = FixedText(t.block.options.textFile);
  t.block.options = SampleTextOptions;
  SetFixedText(t.block.options.textFile, textFile);
}

// Where the picture is made: the plot bitmap (cleared) with the editors' own canvas,
// else the view's canvas, cleared when `clear`.
bool BeginPicture(bool clear) {
  // The result says where the picture is being made and must be handed to EndPicture, which copies
  // the bitmap to the view when there is one.
  SetEditorViewRect();
  const bool toBitmap = EditorOptions.canvasKind == 1 && IntoBitmap();
  if (toBitmap) {
    SetPlotTarget(1);
  } else {
    SetPlotTargetMode(0);
    if (clear) ClearEditorCanvas();
  }
  DrawingBreak = 0;
  SetPlotPenMode(pmCopy);
  return toBitmap;
}

void EndPicture(bool toBitmap) {
  if (toBitmap) {
    SetPlotTargetMode(0);
    BlitPlotBitmap(0, 0);
  }
  SetPlotPenMode(pmCopy);
}

void RenderFontView() {
  const bool toBitmap = BeginPicture(true);
  ObjSetRender(FontSet());
  EndPicture(toBitmap);
}

// The open glyph at every size from 5 to 90 pixels, row after row.
void DrawSizeLadder() {
  const bool toBitmap = BeginPicture(true);
  if (EditorFont && HasCurrentCode()) {
    TRunTextObj t;
    InitSampleText(t, std::string(1, char(CurrentGlyphCode)), "");
    const int32_t width = ChartPaintArea.x2 - ChartPaintArea.x1 + 1;
    const int32_t height = ChartPaintArea.y2 - ChartPaintArea.y1 + 1;
    int32_t x = 10, y = 60;
    // The ladder also ends when a new row would start below the paint area.
    for (int32_t s = 5; s <= 90 && y <= height; ++s) {
      // Heights are given in world units, so the pixels are divided by the zoom: 20 pixels at a
      // zoom of 0.5 become 40.
      SetRunTextHeight(t, RoundClampInt32(s / ViewZoom));
      MapScreenToWorldXY(x, y, t.position.x, t.position.y);
      LayoutRunText(t, 3);
      const IRectObj& b = t.outline.bounds;
      // Inverted bounds count as empty, so a glyph that draws nothing still moves the next size 10
      // pixels on.
      const int32_t w = std::max(b.x2 - b.x1, 0), h = std::max(b.y2 - b.y1, 0);
      const int32_t next = x + w + 10;
      // The next size is taken to be about as wide as this one. In an area 400 wide, x 340 and a
      // glyph 25 wide give 375 + 25 = 400, which still fits; a glyph 26 wide would reach 402, and
      // a new row starts.
      if (width < next + w) {
        x = 10;
        y += h + 35;
      } else {
        x = next;
      }
    }
    ClearRunText(t);
  }
  EndPicture(toBitmap);
}

}  // namespace

// The gate is closed for the whole drawing, so a redraw reached from a hook or from the error list
// returns at once instead of starting inside this one.
void RedrawFontEditor() {
  if (!FontRedrawGate || !OwnSet) return;
  FontRedrawGate = 0;
  FontSampleShown = 0;
  const int32_t plotColor = GetPlotColor();
  if (FontWindow.repaintRulers) FontWindow.repaintRulers(8);
  if (FontWindow.updateScrollBars) FontWindow.updateScrollBars();
  ShowFontViewStatus();
  // The wire is drawn with exclusive-or, so without a bitmap the old picture has to go first. The
  // look and the ladder do their clearing in BeginPicture.
  if (FontViewMode == kFontViewWire && !IntoBitmap()) ClearEditorCanvas();
  if (FontViewMode == kFontViewLook)
    RenderFontView();
  else if (FontViewMode == kFontViewLadder)
    DrawSizeLadder();
  else
    RedrawFontWireView();
  // The redraw has wiped the band off. It is put back while the drag lasts, since the next
  // exclusive-or drawing of it is meant to erase it.
  if (FontRubberBand && FontMouseState == 1) DrawFontRubberBand();
  if (HasPendingError()) ShowCollectedErrors();
  SetPlotColor(plotColor);
  FontRedrawGate = 1;
  RefreshFontReports();
  ShowFontView();
}

void DrawSampleText() {
  if (!OwnSet || !EditorFont) return;
  std::string file = FixedText(SampleTextOptions.textFile);
  // Without a name in the options the default file is taken, and a file not found as named is
  // looked for in the program's directory.
  if (file.empty()) file = kSampleTextFile;
  if (!platform::FileExists(file)) file = MakeProgramDirPath(file);
  // Drawn over what the view shows; releasing the button draws the view again.
  SetEditorViewRect();
  PushPlotState();
  SetPlotTargetMode(0);
  SetPlotPenMode(pmCopy);
  TRunTextObj t;
  InitSampleText(t, "", file);
  SetRunTextHeight(t, RoundClampInt32(SampleTextOptions.pixelHeight / ViewZoom));
  MapScreenToWorldXY(40, 40, t.position.x, t.position.y);
  LayoutRunText(t, 3);
  ClearRunText(t);
  PopPlotState();
  ShowFontView();
}

// The selection frame and the pivot handle are worked out for the new view before the redraw that
// shows them.
void SetFontViewOrigin(IPoint p) {
  ViewOrigin = p;
  SetEditorViewRect();
  UpdateSelectionFrame();
  UpdatePivotHandle();
  RedrawFontEditor();
}

void SetFontZoom(double z) {
  ClampViewScale(z);
  ViewZoom = z;
  SetEditorViewRect();
  UpdateSelectionFrame();
  UpdatePivotHandle();
  RedrawFontEditor();
}

void FontZoomBack() {
  if (!EditorViewHistory || EditorViewHistory->count == 0) return;
  ViewHistoryEntry e;
  PopHardStack(*EditorViewHistory, &e, true);
  // Set before the origin, so the one redraw inside SetFontViewOrigin shows both.
  ViewZoom = e.zoom;
  SetFontViewOrigin({e.originX, e.originY});
  RefreshFontReports();
}

void FontZoomToAll() {
  if (!OwnSet || OwnSet->count == 0) return;
  IRectObj b;
  double measure = 0;
  int32_t nodes = 0;
  ObjSetBounds(*OwnSet, b, measure, nodes);
  UpdateIRectSize(b);
  // Bounds without any extent give no scale. Leaving here, before the history is pushed, keeps a
  // step that changes nothing out of it.
  if (b.width <= 0 && b.height <= 0) return;
  PushEditorViewHistory();
  IPoint centre;
  GetMidPoint({b.x1, b.y1}, {b.x2, b.y2}, centre);
  const double vw = double(ScreenViewRect.Right) - ScreenViewRect.Left;
  const double vh = double(ScreenViewRect.Bottom) - ScreenViewRect.Top;
  // The smaller ratio lets both sides fit: a view of 800 x 600 over bounds of 400 x 400 gives 1.5,
  // and the margin below brings it to about 1.43. A flat figure is scaled by the side it has,
  // which avoids a division by zero.
  double z = b.width > 0 && b.height > 0 ? std::min(vw / b.width, vh / b.height)
             : b.width > 0               ? vw / b.width
                                         : vh / b.height;
  z /= 1.05;
  ClampViewScale(z);
  ViewZoom = z;
  SetFontViewOrigin(centre);
  RefreshFontReports();
}

void FontZoomImagePress(int32_t x, int32_t y, int32_t w) {
  // The image is split along its diagonal: with w of 32, a press with x + y below 30 enlarges, one
  // above 30 reduces, and one at exactly 30 does nothing.
  if (x + y < w - 2)
    SetFontZoom(ViewZoom * 1.3);
  else if (x + y > w - 2)
    SetFontZoom(ViewZoom / 1.3);
}

// Returns the position that matches the origin as set, so the scroll bar can settle on it; the
// view is drawn again only when the origin really moves.
int32_t FontScroll(bool vertical, int32_t position) {
  const int32_t v = ScrollPositionToWorld(position);
  IPoint o = ViewOrigin;
  (vertical ? o.y : o.x) = v;
  if (o.x != ViewOrigin.x || o.y != ViewOrigin.y) SetFontViewOrigin(o);
  return ScrollUnit > 0 ? RoundClampInt32(double(v) / ScrollUnit) : position;
}

}  // namespace kv
