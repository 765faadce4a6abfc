/*
 * Runs a modal glyph-editing window whose widgets hold no editing state of their own. Mouse, key,
 * button and menu input goes to the Font* functions, and these reach back into the window through
 * FontWindow, whose hooks are filled at the end of the constructor and reset in the destructor.
 * Both sides share globals such as FontRedrawGate, FirstStripCode, StripSlotCount and ChartEdit.
 * RunFontEditor fixes the order: the editor is initialised before the window exists, the layout is
 * done before a font is created or loaded, and the redraw gate stays at 0 until there is something
 * complete to draw.
 */
#include "kv/editors/ui/VFMain.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>

#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/chart/ui/GradientDialogs.h"
#include "kv/chart/ui/OptionDialogs.h"
#include "kv/chart/ui/ViewDialogs.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/fontedit/FontEditorCommands.h"
#include "kv/editors/fontedit/FontEditorMouse.h"
#include "kv/editors/ui/VEForm.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

// Set at the end of the constructor and cleared by the destructor. RunFontEditor reads it to
// refuse a second window.
TVFMain* OpenFontForm = nullptr;

// Shift alone is reported; Ctrl and Alt do not change the result.
uint8_t FontShiftOf(Qt::KeyboardModifiers m) { return (m & Qt::ShiftModifier) ? 1 : 0; }

// One table serves three places: BuildToolPanels creates the buttons from it, ArrangeToolPanels
// places them, and UpdateFontButtons walks it to enable them. A new button therefore needs its row
// here as well as its id.
const PanelButtonDef<FontButton> kFontButtons[] = {
    {FBOpen, "SBOpen", "O", 74, "Browse", false},
    {FBSave, "SBSave", "S", 75, "Save", false},
    {FBSaveAs, "SBSaveAs", "A", 76, "Save as", false},
    {FBGlobal, "SBGlobal", "G", 145, "Select objects", true},
    {FBNew, "SBNew", "N", 146, "Create objects", true},
    {FBEdit, "SBEdit", "E", 147, "Edit nodes", true},
    {FBCurve, "SBCurve", "~", 132, "Curved figure", true},
    {FBLine, "SBLine", "\\", 131, "Straight figure", true},
    {FBRect, "SBRect", "[]", 133, "Rectangle", true},
    {FBEllipse, "SBEllipse", "()", 134, "Ellipse", true},
    {FBUndo, "SBUndo", "U", 8, "Undo", false},
    {FBClear, "SBClear", "X", 166, "Delete", false},
    {FBSelectAG, "SBSelectAG", "*", 164, "Select all objects", false},
    {FBLook, "SBLook", "R", 128, "Rendered look", true},
    {FBPlus, "SBPlus", "+", 148, "Zoom to frame", true},
    {FBMinus, "SBMinus", "-", 149, "Zoom back", false},
    {FBScaleAll, "SBScaleAll", "#", 165, "Zoom to everything", false},
    {FBFill, "SBFill", "F", 150, "Fill style", false},
    {FBLineStyle, "SBLineStyle", "L", 151, "Line style", false},
    {FBSkel, "SBSkel", "K", 0, "", true},
    {FBInsNode, "SBInsNode", "i", 136, "Insert node", false},
    {FBDelNode, "SBDelNode", "d", 137, "Delete node", false},
    {FBApart, "SBApart", "a", 138, "Apart", false},
    {FBSplitCont, "SBSplitCont", "s", 139, "Split", false},
    {FBUnsplit, "SBUnsplit", "j", 140, "Join", false},
    {FBReverse, "SBReverse", "r", 141, "Reverse", false},
    {FBSelectAN, "SBSelectAN", "n", 142, "Select all nodes", false},
    {FBCopyNodes, "SBCopyNodes", "c", 143, "Copy nodes", false},
    {FBPasteNodes, "SBPasteNodes", "v", 144, "Paste nodes", false},
    {FBPasteCont, "SBPasteCont", "J", 130, "Join figures", false},
    {FBAlign, "SBAlign", "=", 175, "Align", false},
    {FBInsertSym, "SBInsertSym", "+", 193, "Insert glyph", false},
    {FBDeleteSym, "SBDeleteSym", "-", 194, "Delete glyph", false},
    {FBCopySym, "SBCopySym", "C", 195, "Copy glyph", false},
    {FBPasteSym, "SBPasteSym", "P", 196, "Paste glyph", false},
    // Cyrillic letters, which look as the Latin ones do: the same picture in both languages.
    {FBFPlus, "SBFPlus", "Аа", 197, "Ladder of sizes", true},
    {FBMost, "SBMost", "T", 198, "Sample text", true},
    {FBOptions, "SBOptions", "o", 199, "Sample text options", true},
};

const char* const kFontPanelNames[kFontPanelCount] = {"Dpanel", "cpanel", "NPanel", "opanel", "vpanel",
                                                  "LPanel", "fpanel", "epanel", "gpanel", "BandPanel"};

constexpr int kStripHeight = 46;

}  // namespace

// ---- The view ----

TFontViewBox::TFontViewBox(QWidget* parent) : TEditorImageBox(parent) {}

// The position is stored before the editor acts, because keyPressEvent later uses it as the place
// where a key applies. Errors raised by the click are shown only after the handler has returned.
void TFontViewBox::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  pointer = at;
  if (e->button() == Qt::LeftButton) FontMouseDown(FontShiftOf(e->modifiers()), at.x(), at.y());
  if (e->button() == Qt::RightButton) FontRightMouseDown(at.x(), at.y());
  if (HasPendingError()) ShowCollectedErrors();
}

// No error dialog is opened from here, so an error raised during a drag waits for a later handler
// that checks, such as the release.
void TFontViewBox::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  pointer = at;
  FontMouseMove(FontShiftOf(e->modifiers()), at.x(), at.y());
}

void TFontViewBox::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton) FontMouseUp(FontShiftOf(e->modifiers()), at.x(), at.y());
  if (e->button() == Qt::RightButton) FontRightMouseUp(at.x(), at.y());
  if (HasPendingError()) ShowCollectedErrors();
}

// ---- The glyph strip ----

TGlyphStripBox::TGlyphStripBox(QWidget* parent) : QWidget(parent) { setObjectName("fbox"); }

// Rebuilds the whole cached picture at the widget's present size. The lower bound of 1 matters
// because a QImage with a zero side is null and cannot be painted on.
void TGlyphStripBox::Repaint() {
  image = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
  image.fill(palette().color(QPalette::Window));
  QPainter p(&image);
  // Codes end at 255 even when there is room for more: with FirstStripCode 250 and 20 slots, only
  // 250 to 255 are drawn and the rest keeps the window colour.
  for (int32_t code = FirstStripCode; code <= std::min(FirstStripCode + StripSlotCount - 1, 255); ++code)
    DrawSlot(p, code);
  update();
}

// Does nothing before the first Repaint, when there is no picture yet, or for a code outside the
// visible range. Otherwise it redraws one slot in the cache and asks Qt to refresh just that part
// of the widget.
void TGlyphStripBox::RepaintSlot(int32_t code) {
  if (image.isNull() || code < FirstStripCode || code > std::min(FirstStripCode + StripSlotCount - 1, 255)) return;
  QPainter p(&image);
  DrawSlot(p, code);
  const IRectObj r = GlyphSlotRect(code);
  update(r.x1, 0, kGlyphSlotWidth, image.height());
}

// The thumbnail is drawn into an image of its own and then copied, so it cannot spill into the
// neighbouring slots.
void TGlyphStripBox::DrawSlot(QPainter& p, int32_t code) {
  const IRectObj r = GlyphSlotRect(code);
  const int h = image.height();
  QImage slot(kGlyphSlotWidth, h, QImage::Format_RGB32);
  // The colour keeps red in the lowest byte, then green, then blue: 0x0000FF gives QColor(255, 0,
  // 0).
  slot.fill(QColor(ChartBackColor & 0xFF, (ChartBackColor >> 8) & 0xFF, (ChartBackColor >> 16) & 0xFF));
  {
    // The inner scope ends the canvas before its image is copied into the strip.
    ImageCanvas canvas(slot);
    DrawGlyphThumb(code, canvas, slot.width(), slot.height());
  }
  p.drawImage(r.x1, 0, slot);
  // The current glyph's frame in the current-mark colour, the others in the mark colour.
  p.setPen(code == CurrentGlyphCode ? QColor(224, 224, 0) : QColor(255, 255, 255));
  // A one-pixel outline drawn by drawRect covers one pixel more than the given width and height,
  // hence the -1 on both to stay inside the slot.
  p.drawRect(r.x1, 0, kGlyphSlotWidth - 1, h - 1);
}

// Only copies the cached picture, so a change of glyph, colour or current code shows after Repaint
// or RepaintSlot and not through update() alone.
void TGlyphStripBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, image);
}

void TGlyphStripBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  StripMouseDown(e->position().toPoint().x());
  if (HasPendingError()) ShowCollectedErrors();
}

// ---- The window ----

TVFMain::TVFMain(QWidget* parent) : EditorFrame(parent, FontCloseQuery) {
  setObjectName("VFMain");
  setWindowTitle("Kv VFont editor");
  // The view is created inside a callback, so BuildFrame decides at which point of its own
  // construction cbox comes into being.
  BuildFrame([this] { cbox = new TFontViewBox(this); });
  panels[0]->setMinimumWidth(150);
  panels[1]->setMinimumWidth(80);
  // Wide enough for the word "modified" in the window's font, plus 8 pixels.
  panels[3]->setMinimumWidth(fontMetrics().horizontalAdvance("modified") + 8);
  FirstLabel = NewFrameLabel("FirstLabel");
  CodeLabel = NewFrameLabel("CodeLabel");
  SymLabel = NewFrameLabel("SymLabel");
  BuildZoomImage();
  plmiimage->setToolTip(FormText(126, "Zoom"));
  ReperBtn = NewFrameToolButton(this, "ReperBtn", "R");
  ReperBtn->setToolTip(FormText(135, "Reference point"));
  fbox = new TGlyphStripBox(this);
  // Makes one strip button. It takes no focus, so a click does not draw the keyboard away from the
  // window, and its height of 46 / 2 - 1 = 22 lets two stand one above the other beside the strip.
  const auto nav = [this](const char* name, const char* text, int32_t step) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(24, kStripHeight / 2 - 1);
    connect(b, &QPushButton::clicked, this, [step] { StripStep(step); });
    return b;
  };
  LB1 = nav("LB1", "<", -1);
  RB1 = nav("RB1", ">", 1);
  LB2 = nav("LB2", "<<", -2);
  RB2 = nav("RB2", ">>", 2);
  BuildToolPanels<FontButton>(this, kFontButtons, kFontPanelNames, toolPanels, buttons, FBandPanel, PanelOfFontButton,
                               [this](FontButton id, QToolButton* b, bool checked) {
                                 // A button that cannot be checked passes false, whatever the
                                 // signal says.
                                 FontButtonClick(id, b->isCheckable() ? checked : false);
                                 // The options button acts once and comes up again.
                                 if (id == FBOptions) b->setChecked(false);
                                 // Qt has already toggled a checkable button by now, so its look
                                 // is set again from the editor's real state, which may have
                                 // refused the change.
                                 UpdateFontButtons();
                                 if (HasPendingError()) ShowCollectedErrors();
                               });

  ConnectScrollBars(FontScroll);
  connect(ReperBtn, &QToolButton::clicked, this, [this] {
    ShowPopup(ConfigurationLanguageFile(ProgramDir + "/VFONTOPTIONS.MNU"), mapToGlobal(QPoint(ReperBtn->x() + ReperBtn->width() + 1, ReperBtn->y())),
              "comenu");
  });

  LoadFrameMenu(
      MenuFileOr(DefaultFiles.fontEditorMenu, "KvFontEditor.mnu"), [](const std::string& t) { ExecFontCommand(t); },
      [] { FontPopupResult = 0; });
  // The window is still hidden, so Qt delivers the resize event only when it is shown.
  resize(900, 640);
  OpenFontForm = this;
  // Comes after all widgets are made, because the hooks use cbox, fbox, the labels and the
  // buttons.
  FillHooks();
}

// The hooks hold this window's pointer, so both sets are replaced with empty ones before its
// widgets go; a later call through an old hook would reach a destroyed object.
TVFMain::~TVFMain() {
  FontWindow = FontEditorWindowHooks{};
  EditorWindow = ChartEditorWindowHooks{};
  if (OpenFontForm == this) OpenFontForm = nullptr;
}

void TVFMain::FillHooks() {
  FontEditorWindowHooks& h = FontWindow;
  FillFrameHooks(h, cbox, true);
  h.updateButtons = [this] { UpdateFontButtons(); };
  h.setLabel = [this](int32_t label, std::string_view text) {
    // The order is the contract with the editor: number 0 is CoordLabel and 6 is SymLabel. Other
    // numbers are ignored.
    QLabel* const labels[] = {CoordLabel, rcoordlabel, ModeLabel, ObjectLabel, FirstLabel, CodeLabel, SymLabel};
    if (label >= 0 && label < 7) labels[label]->setText(platform::ToQString(text));
  };
  h.setCaption = [this](std::string_view caption) { setWindowTitle(platform::ToQString(caption)); };
  h.updateCursor = [this] { UpdateFontCursor(); };
  h.paintStrip = [this] { fbox->Repaint(); };
  h.paintGlyphSlot = [this](int32_t code) { fbox->RepaintSlot(code); };
  h.regionPopup = [this](int32_t x, int32_t y) {
    // Preset to -1, so closing the popup without a choice returns -1 unless a command run from it
    // changed the value.
    FontPopupResult = -1;
    ShowPopup(MenuFileOr(DefaultFiles.chartViewPopup, "KvWChartView.mnu"), cbox->mapToGlobal(QPoint(x, y)), "fpmenu",
              [](int32_t chosen) {
                // Tag 1 is returned as 1, a larger tag such as 5 becomes -1, and tag 0 leaves the
                // result as it stands.
                if (chosen) FontPopupResult = chosen > 1 ? -1 : chosen;
              });
    return FontPopupResult;
  };
  h.nodePopup = [this](int32_t x, int32_t y) {
    ShowPopup(MenuFileOr(DefaultFiles.nodeEditPopup, "KvNodeEdit.mnu"), cbox->mapToGlobal(QPoint(x, y)), "fpmenu");
  };
  h.stylePopup = [this](bool fill) {
    const std::string& named = fill ? DefaultFiles.fillStylePopup : DefaultFiles.lineStylePopup;
    const std::string file = MenuFileOr(named, fill ? "KvWFillStyle.mnu" : "KvWLineStyle.mnu");
    const QWidget* anchor = buttons[FBLineStyle];
    // Both popups are placed from the line style button: the fill popup opens at its left edge,
    // the line popup just past its right edge.
    ShowPopup(file, anchor->mapToGlobal(QPoint(fill ? 1 : anchor->width() + 1, 0)), "fpmenu");
  };
  h.copyToClipboard = [this](const IRectObj& r) {
    QGuiApplication::clipboard()->setImage(cbox->image.copy(r.x1, r.y1, r.width, r.height));
  };
  h.sampleOptions = [](RunTextOptions& options) { return EditRunTextOptions(options); };
  h.closeWindow = [this] { close(); };
  // The chart editor's style commands run here too, with the same dialogs.
  ChartEditorWindowHooks& c = EditorWindow;
  // Only these two hooks of the chart editor are set here, while the destructor resets the whole
  // set.
  c.pickColor = [](std::string_view caption, int32_t& color) { return PickColorWithAlpha(caption, color); };
  c.gradientDialog = [](GradientRec& rec) { return ExecuteLinearDlg(rec); };
}

// Picked entries run through ExecFontCommand, the same route as the main menu, so a command
// behaves alike from either place.
void TVFMain::ShowPopup(const std::string& file, QPoint globalAt, const char* name,
                        const std::function<void(int32_t tag)>& shown) {
  RunFilePopup(file, 'F', globalAt, name, [](const std::string& t) { ExecFontCommand(t); }, shown);
}

// Takes one snapshot of the button states and applies it to enabling, placing and showing, then
// sets the check marks from the editor's globals. It reads cbox's position, so the layout must
// have placed the view first.
void TVFMain::UpdateFontButtons() {
  const FontButtonStates s = ComputeFontButtons();
  ShowHistory(FontCanUndo(), FontCanRedo());
  for (const auto& d : kFontButtons) buttons[size_t(d.id)]->setEnabled(s.enabled[d.id]);
  ArrangeToolPanels<FontButton>(
      kFontButtons, toolPanels, buttons, FBandPanel, PanelOfFontButton, [&s](FontButton id) { return s.button[id]; },
      [&s](int32_t p) { return s.panel[p]; });
  // The panels close up in a column left of the view.
  const FontPanel column[] = {FDpanel, Fcpanel, FNPanel, Fepanel, Fgpanel, Fopanel, FLPanel, Ffpanel, Fvpanel};
  int top = cbox->y();
  for (FontPanel p : column) {
    QFrame* f = toolPanels[size_t(p)];
    f->move(2, top);
    // A hidden panel is moved but takes no room. isHidden() is used since isVisible() would be
    // false for every panel until the window itself is shown. The bottom() of a QRect is its last
    // row, so +3 leaves a gap of 2 pixels.
    if (!f->isHidden()) top = f->geometry().bottom() + 3;
  }
  // At most one of the four mode buttons is checked; a mode outside 1 to 4 clears them all.
  const int32_t work = ChartEdit.workMode;
  buttons[FBGlobal]->setChecked(work == 1);
  buttons[FBNew]->setChecked(work == 2);
  buttons[FBEdit]->setChecked(work == 3);
  buttons[FBPlus]->setChecked(work == 4);
  buttons[FBLook]->setChecked(FontViewMode == kFontViewLook);
  buttons[FBFPlus]->setChecked(FontViewMode == kFontViewLadder);
  buttons[FBMost]->setChecked(FontSampleShown != 0);
  buttons[FBSkel]->setChecked(FontSkeleton != 0);
  // Relies on the four figure ids following one another from FBCurve: kind 3 checks FBCurve + 2,
  // the rectangle. Kind 0 leaves all four up.
  for (int32_t k = 1; k <= 4; ++k) buttons[size_t(FBCurve + k - 1)]->setChecked(FontDrawKind == k);
}

// Slot 0 stands for Qt's plain cross, used for every mode without a cursor of its own. In mode 2
// the cursor follows the kind of figure being drawn.
void TVFMain::UpdateFontCursor() {
  int32_t slot = 0;
  switch (ChartEdit.workMode) {
    case 2: {
      static const int32_t kinds[] = {0, 16, 3, 6, 4};
      // The clamp keeps the index inside the table; kind 2, for example, gives slot 3.
      slot = kinds[std::clamp(FontDrawKind, 0, 4)];
      break;
    }
    case 3: slot = 17; break;
    case 4: slot = 18; break;
    default: break;
  }
  cbox->setCursor(slot == 0 ? QCursor(Qt::CrossCursor) : ScreenCursor(slot));
}

void TVFMain::FitViewToBox() {
  // The rectangle ends at the last pixel, not at the size: an image of 640 by 400 gives 0, 0, 639,
  // 399.
  FitViewImage(*cbox, [this] { SetChartViewRect({0, 0, cbox->image.width() - 1, cbox->image.height() - 1}); });
  UpdateSelectionFrame();
}

// The layout goes first, because the image is fitted to the box that it sizes.
void TVFMain::AttachView() {
  LayoutFontEditor();
  FitViewToBox();
}

// Places everything by hand: labels and ruler from the top down, then status bar, strip, glyph
// buttons and horizontal scroll bar from the bottom up. The view gets what remains between them.
// Many positions are read back from widgets already placed, so the order of the statements
// matters.
void TVFMain::LayoutFontEditor() {
  const int top = MainMenu1->sizeHint().height();
  MainMenu1->setGeometry(0, 0, width(), top);
  const int labelH = fontMetrics().height() + 2;
  const int left = 2 + kPanelWidth + 2;
  CoordLabel->setGeometry(left, top, 220, labelH);
  rcoordlabel->setGeometry(left, top + labelH, 220, labelH);
  ModeLabel->setGeometry(CoordLabel->geometry().right() + 2, top, 150, labelH);
  ObjectLabel->setGeometry(ModeLabel->geometry().right() + 2, top, 350, labelH);
  const int rulerT = 20;
  const int hgTop = rcoordlabel->geometry().bottom() + 1;
  const int stbH = stb->sizeHint().height();
  stb->setGeometry(0, height() - stbH, width(), stbH);
  const int sbH = hs->sizeHint().height(), sbW = vs->sizeHint().width();
  const int cleft = left + rulerT;
  const int vsLeft = width() - sbW - 10;
  // The floor of 10 pixels keeps the width positive in a very narrow window; the height below has
  // the same floor.
  const int cwidth = std::max(vsLeft - cleft - 2, 10);
  hgbox->setGeometry(cleft, hgTop, cwidth, rulerT);
  plmiimage->setGeometry(hgbox->geometry().right() + 1, hgTop, 18, 18);
  const int ctop = hgTop + rulerT;
  // The strip under the view, its buttons at both ends and the glyph buttons above it.
  const int stripTop = stb->y() - kStripHeight;
  LB1->move(cleft - LB1->width() - 1, stripTop);
  LB2->move(LB1->x(), LB1->geometry().bottom() + 2);
  RB1->move(cleft + cwidth, stripTop);
  RB2->move(RB1->x(), RB1->geometry().bottom() + 2);
  fbox->setGeometry(LB1->geometry().right() + 1, stripTop, RB1->x() - LB1->geometry().right() - 1, kStripHeight);
  GlyphSlotHeight = kStripHeight;
  // Counts whole slots only, and at least one. With 40-pixel slots, a strip 790 wide holds 19 and
  // leaves 30 pixels empty. Repaint and RepaintSlot take their range from this number.
  StripSlotCount = std::max(fbox->width() / kGlyphSlotWidth, 1);
  QFrame* band = toolPanels[FBandPanel];
  band->move(fbox->x(), stripTop - band->height() - 1);
  // Small type, so that "Current:255" fits beside the strip's buttons.
  QFont small = font();
  small.setPixelSize(10);
  const int lineH = QFontMetrics(small).height();
  for (QLabel* l : {FirstLabel, CodeLabel, SymLabel}) l->setFont(small);
  FirstLabel->setGeometry(2, stripTop - 10, LB1->x() - 3, lineH);
  CodeLabel->setGeometry(2, FirstLabel->geometry().bottom() + 1, LB1->x() - 3, lineH);
  SymLabel->setGeometry(2, CodeLabel->geometry().bottom() + 1, LB1->x() - 3, lineH);
  // Depends on the band of glyph buttons having been placed above the strip.
  const int hsTop = band->y() - sbH - 2;
  const int cheight = std::max(hsTop - ctop - 2, 10);
  cbox->setGeometry(cleft, ctop, cwidth, cheight);
  vgbox->setGeometry(left, ctop, rulerT, cheight);
  vs->setGeometry(vsLeft, ctop, sbW, cheight);
  hs->setGeometry(cleft, hsTop, cwidth, sbH);
  ReperBtn->move(cleft - ReperBtn->width() - 1, ctop - ReperBtn->height() - 1);
  // Comes last because the panel column starts at the view's new top edge.
  UpdateFontButtons();
}

// The gate is closed while sizes and image disagree, then opened for one full redraw. When the
// window is closing, the gate stays at 0 and neither view nor strip is drawn again. The strip is
// repainted because its slot count may have changed.
void TVFMain::resizeEvent(QResizeEvent*) {
  FontRedrawGate = 0;
  LayoutFontEditor();
  if (closing_) return;
  FitViewToBox();
  FontRedrawGate = 1;
  RedrawFontEditor();
  fbox->Repaint();
}

// A press on the zoom image is consumed here and goes to FontZoomImagePress; other events take the
// dialog's usual way.
bool TVFMain::eventFilter(QObject* watched, QEvent* e) {
  if (ZoomImagePressed(watched, e, FontZoomImagePress)) return true;
  return QDialog::eventFilter(watched, e);
}

void TVFMain::keyPressEvent(QKeyEvent* e) {
  PassKeyToEditor(e, [this](int32_t vk) { return FontKeyDown(vk, cbox->pointer.x(), cbox->pointer.y()); });
}

TVFMain* OpenFontEditorForm() { return OpenFontForm; }

void RunFontEditor(std::string_view fileName) {
  // A second call while a window is open returns at once and does not open the file.
  if (OpenFontForm) return;
  // The font editor keeps no chart, so a caller's view shows in its selection.
  const ScratchChartView view(ChartEdit.selection == nullptr);
  // The chart editor's redraw gate is closed for the whole session and gets its old value back
  // only after the form is destroyed, whether it was open or closed before.
  const uint8_t chartGate = EditorRedrawGate;
  EditorRedrawGate = 0;
  {
    InitFontEditor();
    TVFMain form;
    // Closed before the layout, so nothing is drawn while the font is still being created and
    // loaded.
    FontRedrawGate = 0;
    form.AttachView();
    CreateEditorFont();
    SetFontWorkMode(1);
    // The new font comes before any file is opened, so it is what remains when no name is given or
    // the file does not exist.
    NewEditorFont(false);
    std::string file = TrimText(fileName);
    if (!file.empty()) {
      file = ApplyFileExtension(file, "KvV", false);
      // Tested after the extension has been applied, so the name checked is the name opened.
      if (platform::FileExists(file)) OpenFontDocument(file, 14);
    }
    if (HasPendingError()) ShowCollectedErrors();
    SetFontEditorCaption(FontDocumentFile);
    FontRedrawGate = 1;
    RedrawFontEditor();
    form.fbox->Repaint();
    form.exec();
    // Teardown runs with the gate closed and with the form still alive, so hooks called by
    // DoneFontEditor still reach an existing window.
    FontRedrawGate = 0;
    ResetFontMouse();
    DoneFontEditor();
  }
  EditorRedrawGate = chartGate;
}

}  // namespace kv
