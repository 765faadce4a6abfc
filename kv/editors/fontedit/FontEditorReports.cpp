// Modes, the buttons the state allows, and the reports of the labels and status bar.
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

// Aims node work at the one selected figure: modes 2 and 3 go on from the last node of its last
// contour. Any other mode, a selection of none or several objects, or an object without a polygon
// leaves the current object, contour and node as they were.
void EnterFontWorkModeTarget() {
  const int32_t mode = ChartEdit.workMode;
  if ((mode != 2 && mode != 3) || SelectionCount() != 1) return;
  const int32_t p = ChartEdit.selection->values[1];
  if (p < 1 || p > FontSet().count || FontSet().at(p).attr.kind != kKindPoly || !FontSet().at(p).poly) return;
  TPolyObj& f = *FontSet().at(p).poly;
  ChartEdit.currentObject = p;
  ChartEdit.currentFigure = &f;
  // A figure without contours still becomes the current one, but there is no last contour to take
  // a node from, so the contour and the node stay untouched.
  if (f.count() == 0) return;
  ChartEdit.currentContour = &f.contour(f.count());
  if (mode == 3) ChartEdit.currentContourNumber = f.count();
  ChartEdit.currentNode = ChartEdit.currentContour->last;
  ChartEdit.currentNodeNumber = ChartEdit.currentContour->count;
}

}  // namespace

// The mode is stored first because EnterFontWorkModeTarget and the redraw read it. The old contour
// pick and mouse state are dropped before the new target is set, so that a press begun in one mode
// is not carried on in another.
void SetFontWorkMode(int32_t mode) {
  ChartEdit.workMode = mode;
  FontMouseState = 0;
  ClearContourPick();
  if (FontWindow.updateCursor) FontWindow.updateCursor();
  EnterFontWorkModeTarget();
  // Each mode has marks of its own: the view is drawn again with the new ones.
  RedrawFontEditor();
  // RedrawFontEditor ends with these reports too, but it returns at once while its gate is closed
  // or there is no object set. This call refreshes the buttons even then.
  RefreshFontReports();
}

// Coming back to the wire goes through SetFontWorkMode with the unchanged mode, which resets the
// mouse state and finds the target again from the selection. The view is drawn once more
// afterwards, together with the buttons of the new view.
void SetFontViewMode(int32_t mode) {
  if (mode == FontViewMode) return;
  FontViewMode = mode;
  if (mode == kFontViewWire) SetFontWorkMode(ChartEdit.workMode);
  if (FontWindow.updateButtons) FontWindow.updateButtons();
  RedrawFontEditor();
  if (FontWindow.updateCursor) FontWindow.updateCursor();
}

// Kinds outside 1 to 4 are pulled to the nearest end: 0 becomes 1 and 9 becomes 4.
void SetFontDrawKind(int32_t kind) {
  FontDrawKind = std::clamp(kind, 1, 4);
  if (FontWindow.updateCursor) FontWindow.updateCursor();
  RefreshFontReports();
}

// ---- Buttons and reports ----

FontPanel PanelOfFontButton(int32_t b) {
  // The tests follow the order of the button numbers, so each names just the last button of its
  // panel. A button added out of that order would land on a neighbour's panel.
  if (b <= FBSaveAs) return FDpanel;
  if (b <= FBEdit) return Fcpanel;
  if (b <= FBEllipse) return FNPanel;
  if (b <= FBSelectAG) return Fopanel;
  if (b == FBLook) return Fvpanel;
  if (b <= FBScaleAll) return FLPanel;
  if (b <= FBSkel) return Ffpanel;
  if (b <= FBPasteNodes) return Fepanel;
  if (b <= FBAlign) return Fgpanel;
  return FBandPanel;
}

// Works everything out afresh from the modes, the selection, the clipboards and the undo state.
// First the modes choose the panels, then the buttons are chosen, and last the panels left without
// a chosen button are taken away again.
FontButtonStates ComputeFontButtons() {
  FontButtonStates s;
  const int32_t work = ChartEdit.workMode;
  const bool look = FontViewMode == kFontViewLook, ladder = FontViewMode == kFontViewLadder;
  const int32_t selected = SelectionCount();
  const int32_t objects = OwnSet ? OwnSet->count : 0;
  const bool history = EditorViewHistory && EditorViewHistory->count > 0;
  auto& b = s.button;
  for (bool& e : s.enabled) e = true;
  // Panels by the modes.
  auto& p = s.panel;
  p[FBandPanel] = true;
  if (!ladder) {
    p[FDpanel] = true;
    p[Fvpanel] = work != kModeGuideX && work != kModeGuideY;
    if (look) {
      p[FLPanel] = p[Ffpanel] = true;
    } else if (work == kModeGuideX || work == kModeGuideY) {
    } else {
      p[Fcpanel] = p[FLPanel] = true;
      // Work mode 4 keeps Fcpanel and FLPanel but loses these two; the three panels below belong
      // to one work mode each.
      p[Fopanel] = p[Ffpanel] = work != 4;
      p[FNPanel] = work == 2;
      p[Fepanel] = work == 3;
      p[Fgpanel] = work == 1;
    }
  }
  // These buttons are set in every mode, because the panels they sit on already decide whether
  // they appear.
  for (int32_t i = FBOpen; i <= FBEllipse; ++i) b[i] = true;
  b[FBPlus] = true;
  b[FBMinus] = history;
  b[FBScaleAll] = objects > 0;
  b[FBInsertSym] = b[FBDeleteSym] = b[FBCopySym] = b[FBPasteSym] = b[FBFPlus] = b[FBMost] = b[FBOptions] = true;
  // With an empty glyph clipboard the paste button keeps its place and is merely disabled, unlike
  // the buttons below, which come and go with the state.
  s.enabled[FBPasteSym] = GlyphClipboard != nullptr;
  if (!look && !ladder) {
    const bool undo = FontCanUndo();
    b[FBLook] = true;
    if (work == 1 || work == 2 || work == 3) {
      b[FBUndo] = undo;
      b[FBClear] = b[FBFill] = b[FBLineStyle] = selected > 0;
    }
    if (work == 1) {
      // Exactly two selected objects are needed here, while aligning takes two or more.
      b[FBPasteCont] = selected == 2;
      b[FBAlign] = selected > 1;
      b[FBSelectAG] = objects > 0;
      b[FBSkel] = true;
    }
    if (work == 3) {
      const int32_t picked = ChartEdit.pickedNodes ? ChartEdit.pickedNodes->count : 0;
      const TPolyObj* f = ChartEdit.currentFigure;
      // Inserting needs one picked node to tell the place, deleting works from one node up, and
      // copying from two up.
      b[FBInsNode] = picked == 1;
      b[FBDelNode] = picked >= 1;
      b[FBSplitCont] = CanSplitContour();
      b[FBUnsplit] = CanUnsplitContours();
      b[FBReverse] = b[FBSelectAN] = ChartEdit.currentContour != nullptr;
      b[FBApart] = f && f->count() > 1;
      b[FBPasteNodes] = NodeClipboard != nullptr;
      b[FBCopyNodes] = picked > 1;
    }
  } else if (look) {
    b[FBLook] = true;
  }
  // A panel with nothing to show goes.
  for (int32_t panel = 0; panel < kFontPanelCount; ++panel) {
    // FLPanel and FBandPanel skip this test, so they stay as the modes set them even when none of
    // their buttons is chosen.
    if (panel == FLPanel || panel == FBandPanel || !p[panel]) continue;
    bool any = false;
    for (int32_t i = 0; i < kFontButtonCount; ++i) any = any || (b[i] && PanelOfFontButton(i) == panel);
    p[panel] = any;
  }
  return s;
}

std::string FontModeText() {
  switch (ChartEdit.workMode) {
    case 1: return GetSystemMessage(HandleMode == 1 ? 114 : 113);
    case 2: {
      // The table is read with the kind less one, and the first two messages are not in rising
      // order: kind 1 gives 117 and kind 2 gives 116. The clamp keeps the index inside the table
      // whatever the variable holds.
      static const int32_t kinds[] = {117, 116, 118, 119};
      return GetSystemMessage(kinds[std::clamp(FontDrawKind, 1, 4) - 1]) + " ";
    }
    case 3: return GetSystemMessage(115);
    case kModeGuideX: return "Верикална Решетка";
    case kModeGuideY: return "Хоризонтална Решетка";
    default: return {};
  }
}

std::string FontObjectReportText() {
  switch (ChartEdit.workMode) {
    case 1: return FormatSelectionStatus() + (ChartEdit.duplicated ? "(doubled)" : "");
    case 2: return FormatPolyStatus(ChartEdit.currentObject, ChartEdit.currentContourNumber, ChartEdit.currentNodeNumber);
    case 3: {
      const int32_t picked = ChartEdit.pickedNodes ? ChartEdit.pickedNodes->count : 0;
      // With several nodes picked no single contour or node can be named, so zeros go in their
      // place and the number of picked nodes follows in brackets.
      if (picked > 1)
        return FormatNodeEditStatus(ChartEdit.currentObject, 0, 0) + "; " + GetSystemMessage(121) + " (" +
               std::to_string(picked) + ")";
      return FormatNodeEditStatus(ChartEdit.currentObject, ChartEdit.currentContourNumber, ChartEdit.currentNodeNumber);
    }
    default: return {};
  }
}

// The buttons are refreshed even without an object set; the labels and the status bar need one. A
// slot picture that has gone stale is painted here, so a run of changes costs one painting at the
// next refresh.
void RefreshFontReports() {
  if (FontWindow.updateButtons) FontWindow.updateButtons();
  if (!OwnSet) return;
  if (OpenThumbStale && FontWindow.paintGlyphSlot) {
    // Cleared before the hook runs, so a refresh reached from the painting does not paint the slot
    // again.
    OpenThumbStale = 0;
    FontWindow.paintGlyphSlot(CurrentGlyphCode);
  }
  SetLabel(kFontObjectLabel, FontObjectReportText());
  SetLabel(kFontModeLabel, FontModeText());
  const bool bulgarian = ConfigurationIsBulgarian();
  const auto say = [bulgarian](const char* english, const char* local) {
    return bulgarian ? platform::Utf8ToCp1251(local) : std::string(english);
  };
  SetStatus(2, say("m:", "п:") + std::to_string(AllocationCounter) + say(" aux:0", " доп:0"));
  SetStatus(3, IsFontModified() ? say("modified", "променен") : "");
  SetLabel(kFirstLabel, say("First:", "Първи:") + std::to_string(FirstStripCode));
  SetLabel(kCodeLabel, say("Current:", "Текущ:") + std::to_string(CurrentGlyphCode));
  // The code is shown as the one byte it stands for; with no current code in 0 to 255 the label
  // ends after the colon.
  SetLabel(kSymLabel, say("Image:", "Образ:") + (HasCurrentCode() ? std::string(1, char(CurrentGlyphCode)) : std::string()));
}

namespace {

std::string LengthText(int32_t v) {
  std::string t;
  FormatChartLength(v, t);
  return t;
}

}  // namespace

void fontparts::ShowFontViewStatus() {
  SetStatus(0, "X0:" + LengthText(ViewOrigin.x) + "/ Y0:" + LengthText(ViewOrigin.y));
  // The world length of one screen pixel, rounded: a zoom of 0.25 gives 4. A zoom of zero or less
  // shows 0 instead of being divided by.
  SetStatus(1, GetSystemMessage(127) + " " + LengthText(ViewZoom > 0 ? RoundClampInt32(1.0 / ViewZoom) : 0));
}

// The kind chooses what is reported: 2 the corner and size of the rubber band, 4 its corner and
// its shift from `start`, 5 and 6 one coordinate each, and other kinds the pointer's position.
void ReportFontPointer(int32_t x, int32_t y, int32_t kind, IPoint start) {
  IPoint w;
  MapScreenToWorldXY(x, y, w.x, w.y);
  // Turns a distance in screen pixels into world units: 50 pixels at a zoom of 0.5 give 100.
  const auto size = [](double d) { return std::to_string(RoundClampInt32(d / ViewZoom)); };
  const IRectObj* band = FontRubberBand.get();
  switch (kind) {
    case 2:
    case 4: {
      if (!band) return;
      IPoint corner;
      MapScreenToWorldXY(band->x1, band->y1, corner.x, corner.y);
      SetLabel(kFontCoordLabel, "x0:" + LengthText(corner.x) + "/ y0:" + LengthText(corner.y));
      // Both edges belong to the band, hence the added one: edges at 10 and 19 are ten pixels
      // apart, not nine.
      if (kind == 2)
        SetLabel(kFontRCoordLabel, "dx:" + size(double(band->x2) - band->x1 + 1) + "/ dy:" +
                                       size(double(band->y2) - band->y1 + 1));
      else
        SetLabel(kFontRCoordLabel, "dx:" + size(double(band->x1) - start.x) + "/ dy:" + size(double(band->y1) - start.y));
      // From here on the band's corner stands for the pointer, so the ruler marks follow the band.
      x = band->x1;
      y = band->y1;
      break;
    }
    case 5: SetLabel(kFontCoordLabel, "x:" + LengthText(w.x)); break;
    case 6: SetLabel(kFontCoordLabel, "y:" + LengthText(w.y)); break;
    default:
      SetLabel(kFontCoordLabel, "x:" + LengthText(w.x) + "/ y:" + LengthText(w.y));
      SetLabel(kFontRCoordLabel, "");
      break;
  }
  if (FontWindow.rulerCursor) FontWindow.rulerCursor(x, y);
}

}  // namespace kv
