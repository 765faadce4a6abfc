#pragma once
// The vector-font editor without its window: one font, one glyph open at a time as
// object 1 of the editor's own object set, where the chart-edit tools work on it; the
// glyph strip that picks the glyph; the glyph buttons; font files; modes, reports and
// the redraw. While a glyph is open the set owns its outline and the font's slot is
// empty, so the slot never refers to an outline an edit has freed; storing the glyph
// gives the outline back to the slot.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ChartView.h"
#include "kv/graphics/IRect.h"
#include "kv/graphics/LineFillStyle.h"

namespace kv {

class TCanvas;
class TPolyObj;
struct ObjSetType;
struct TGComp;
struct TKvStream;

// Work modes beside those of the chart editor: a vertical or a horizontal guide dragged.
constexpr int32_t kModeGuideX = 17;
constexpr int32_t kModeGuideY = 18;
// View modes.
constexpr int32_t kFontViewWire = 1;
constexpr int32_t kFontViewLook = 2;
constexpr int32_t kFontViewLadder = 5;

constexpr int32_t kGlyphSlotWidth = 40;
constexpr int32_t kNewFontCode = 48;

extern int32_t FontDrawKind;  // 1 curve, 2 straight, 3 rectangle, 4 ellipse
extern int32_t FontViewMode;
extern int32_t FontMouseState;
extern int32_t FontDraggedHandle;
extern std::unique_ptr<IRectObj> FontRubberBand;
extern int32_t FontRubberBandColor;
extern uint8_t FontRedrawGate;
extern uint8_t FontSkeleton;  // new guides are glyph guides
extern int32_t FontPopupResult;
extern int32_t CurrentGlyphCode;
extern int32_t FirstStripCode;
extern int32_t StripSlotCount;
extern int32_t GlyphSlotHeight;
extern std::unique_ptr<TKvStream> GlyphClipboard;
extern std::unique_ptr<TPolyObj> NodeClipboard;
extern std::string FontDocumentFile;
extern int32_t FontRememberedMode;  // the mode a toggle button interrupted
// The sample text's options; its file ("fontsample.txt") holds the lines shown.
extern RunTextOptions SampleTextOptions;
extern uint8_t FontSampleShown;

// What the window does for the headless editor; every slot may be empty.
struct FontEditorWindowHooks {
  std::function<void()> showView;
  std::function<void()> updateButtons;
  std::function<void(int32_t kind)> repaintRulers;  // 5 vertical, 6 horizontal, 8 both
  std::function<void()> updateScrollBars;
  std::function<void(int32_t label, std::string_view text)> setLabel;  // FontLabel
  std::function<void(int32_t panel, std::string_view text)> setStatus;
  std::function<void(std::string_view caption)> setCaption;
  std::function<void()> updateCursor;
  std::function<void()> paintStrip;
  std::function<void(int32_t code)> paintGlyphSlot;  // one slot of the strip, anew
  std::function<void(int32_t x, int32_t y)> rulerCursor;
  // Yes/No/Cancel: 1, 0, -1.
  std::function<int32_t(std::string_view caption, std::string_view text)> askYesNoCancel;
  std::function<bool(std::string_view caption, std::string_view text)> askYesNo;
  // The chosen name, or empty when cancelled.
  std::function<std::string(int32_t fileType, std::string_view proposed, bool save)> fileDialog;
  std::function<bool(int32_t& scale)> scaleDialog;
  std::function<bool(IPoint& point)> reperDialog;
  std::function<int32_t(int32_t x, int32_t y)> regionPopup;  // the popup's result
  std::function<void(int32_t x, int32_t y)> nodePopup;
  std::function<void(bool fill)> stylePopup;
  // The view's pixels in the screen rectangle to the clipboard as a bitmap.
  std::function<void(const IRectObj& rect)> copyToClipboard;
  std::function<bool(RunTextOptions& options)> sampleOptions;
  std::function<void()> closeWindow;
};
extern FontEditorWindowHooks FontWindow;

enum FontLabel : int32_t {
  kFontCoordLabel, kFontRCoordLabel, kFontModeLabel, kFontObjectLabel, kFirstLabel, kCodeLabel, kSymLabel
};

// The editor's start and end, around the window; the view found at the start comes back.
void InitFontEditor();
void DoneFontEditor();
ObjSetType& FontSet();

void CreateEditorFont();
void FreeEditorFont();
void NewEditorFont(bool redraw);
void ResetFontView();

void EmptyGlyphSet();
void StoreGlyph(int32_t code);
void LoadGlyph(int32_t code);
void SelectGlyph(int32_t code);

void InsertGlyph();
void DeleteGlyph();
void CopyGlyph();
void PasteGlyph();
// One step back; the redo puts it forward again until the next edit.
void UndoFontEdit();
void RedoFontEdit();
// Whether Undo and Redo have a step, of the open glyph or of the font's glyphs.
bool FontCanUndo();
bool FontCanRedo();
// Another font is open: no step of the last one comes back.
void ForgetFontSteps();

IRectObj GlyphSlotRect(int32_t code);
// Draws the glyph of `code` into a slot-sized canvas (the strip's thumbnail).
void DrawGlyphThumb(int32_t code, TCanvas& canvas, int32_t width, int32_t height);
void StripMouseDown(int32_t x);
// -1 "<", +1 ">", -2 "<<", +2 ">>".
void StripStep(int32_t step);
void PaintGlyphStrip();

// File type 14 a vector font, 9 a chart whose first figure becomes the open glyph.
bool OpenFontDocument(const std::string& fileName, int32_t fileType);
void ChooseFontDocument(int32_t fileType, bool redraw);
// False, with a message, when the file could not be written; the font stays modified.
bool WriteFontFile(const std::string& fileName);
bool SaveFont();
bool SaveFontAs();
// Unsaved changes are asked about first: true when they may be dropped now.
bool FontMayDropChanges();
bool IsFontModified();
void MarkFontModified();

void SetFontWorkMode(int32_t mode);
void SetFontViewMode(int32_t mode);
void SetFontDrawKind(int32_t kind);
void SetFontEditorCaption(std::string_view text);

// The tool buttons: which are shown, from the modes and the selection.
enum FontButton : int32_t {
  FBOpen, FBSave, FBSaveAs,
  FBGlobal, FBNew, FBEdit,
  FBCurve, FBLine, FBRect, FBEllipse,
  FBUndo, FBClear, FBSelectAG,
  FBLook,
  FBPlus, FBMinus, FBScaleAll,
  FBFill, FBLineStyle, FBSkel,
  FBInsNode, FBDelNode, FBApart, FBSplitCont, FBUnsplit, FBReverse, FBSelectAN, FBCopyNodes, FBPasteNodes,
  FBPasteCont, FBAlign,
  FBInsertSym, FBDeleteSym, FBCopySym, FBPasteSym, FBFPlus, FBMost, FBOptions,
  kFontButtonCount
};
enum FontPanel : int32_t {
  FDpanel, Fcpanel, FNPanel, Fopanel, Fvpanel, FLPanel, Ffpanel, Fepanel, Fgpanel, FBandPanel, kFontPanelCount
};
FontPanel PanelOfFontButton(int32_t button);
struct FontButtonStates {
  bool button[kFontButtonCount] = {};
  bool enabled[kFontButtonCount] = {};
  bool panel[kFontPanelCount] = {};
};
FontButtonStates ComputeFontButtons();

std::string FontModeText();
std::string FontObjectReportText();
void RefreshFontReports();
// Kinds: 1 the pointer, 2 the band's corner and size, 4 the band moved from `start`
// (screen), 5 and 6 one coordinate of a dragged guide.
void ReportFontPointer(int32_t x, int32_t y, int32_t kind, IPoint start = {});

// The one entry that draws the view again; nothing while the gate is shut.
void RedrawFontEditor();
// The lines of the sample text in the edited font, over the view.
void DrawSampleText();
void DrawFontMarks();
void DrawFontRubberBand();
void ShowFontView();
void SetFontZoom(double z);
void SetFontViewOrigin(IPoint p);
void FontZoomBack();
void FontZoomToAll();
void FontZoomImagePress(int32_t x, int32_t y, int32_t w);
int32_t FontScroll(bool vertical, int32_t position);

}  // namespace kv
