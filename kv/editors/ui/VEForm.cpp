/*
 * Builds the chart editor's window and joins it to the headless editor in both directions. Mouse,
 * keys, buttons and menu items go out as calls such as EditorMouseDown and ExecChartEditorCommand;
 * label texts, cursors, dialogs and popups come back through the global EditorWindow and
 * EditorToolDialogs tables, which FillHooks fills and the destructor empties. RunChartEditor is
 * the way in: it initialises the editor state, builds the form, attaches the view, loads the chart
 * and then runs the dialog. Layout and loading run with EditorRedrawGate at 0, and it goes to 1
 * when they are done. The locator has an image of its own, handed to the shared locator code as a
 * LocatorBoxRef.
 */
#include "kv/editors/ui/VEForm.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <QWindow>
#include <vector>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/chart/ui/CollectionBrowser.h"
#include "kv/chart/ui/GradientDialogs.h"
#include "kv/chart/ui/LineAttrDialogs.h"
#include "kv/chart/ui/OptionDialogs.h"
#include "kv/chart/ui/ViewDialogs.h"
#include "kv/editors/chartedit/ChartDocument.h"
#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/chartedit/ChartEditorMouse.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/ChartObjectCommands.h"
#include "kv/editors/chartedit/DrawTools.h"
#include "kv/editors/chartedit/EditorToolDialogs.h"
#include "kv/editors/ui/ChartPrintDialogs.h"
#include "kv/editors/ui/EditorDialogs.h"
#include "kv/editors/ui/ExchangeWindows.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/AboutBox.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/foundation/ui/WindowUtilities.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/graphics/ui/ImageCanvas.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/ui/KvExprWindow.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "kv/foundation/ui/FormTexts.h"

namespace kv {

namespace {

// The one open window, not owned. The constructor sets it, the destructor clears it, and
// RunChartEditor returns at once while it is set.
TVEForm* OpenChartEditForm = nullptr;

// Alt and the other modifiers are dropped; Shift with Ctrl gives kShiftBit | kCtrlBit.
uint8_t ShiftOf(Qt::KeyboardModifiers m) {
  return uint8_t(((m & Qt::ShiftModifier) ? kShiftBit : 0) | ((m & Qt::ControlModifier) ? kCtrlBit : 0));
}

// One callback for the main menu and the popups, so a menu item takes the same path whichever menu
// it came from.
void RunChartCommand(const std::string& text) { ExecChartEditorCommand(text); }

// The popups take the right button's press; its release is not seen.
void PopupShown(int32_t) { RightButtonDown = 0; }

// The buttons in panel order.
const PanelButtonDef<EditorButton> kButtons[] = {
    {SBOpen, "SBOpen", "O", 74, "Browse", false},
    {SBSave, "SBSave", "S", 75, "Save", false},
    {SBPrint, "SBPrint", "P", 217, "Print", false},
    {SBGlobal, "SBGlobal", "G", 145, "Select objects", true},
    {SBNew, "SBNew", "N", 146, "Create objects", true},
    {SBEdit, "SBEdit", "E", 147, "Edit nodes", true},
    {SBEnvLine, "SBEnvLine", "/", 202, "Envelope", true},
    {SBEnvCurv, "SBEnvCurv", "(", 203, "Curved envelope", true},
    {SBToCont, "SBToCont", "C", 216, "To figures", false},
    {SBCurve, "SBCurve", "~", 132, "Curved figure", true},
    {SBLine, "SBLine", "\\", 131, "Straight figure", true},
    {SBRect, "SBRect", "[]", 133, "Rectangle", true},
    {SBEllipse, "SBEllipse", "()", 134, "Ellipse", true},
    {SBText, "SBText", "T", 204, "Text", true},
    {SBChanel, "SBChanel", "=", 205, "Channel", true},
    {SBPoly, "SBPoly", "*", 227, "Polygon", true},
    {SBBmp, "SBBmp", "B", 335, "Plate", true},
    {SBPtxt, "SBPtxt", "t", 336, "Plain text", true},
    {SBUndo, "SBUndo", "U", 8, "Undo", false},
    {SBClear, "SBClear", "X", 166, "Delete", false},
    {SBSelectAG, "SBSelectAG", "A", 164, "Select all objects", false},
    {SBPlus, "SBPlus", "+", 148, "Zoom to frame", true},
    {SBMinus, "SBMinus", "-", 149, "Zoom back", false},
    {SBScaleAll, "SBScaleAll", "#", 165, "Zoom to whole chart", false},
    {SBFill, "SBFill", "F", 150, "Fill style", false},
    {SBLineStyle, "SBLineStyle", "L", 151, "Line style", false},
    {SBPipet, "SBPipet", "p", 171, "Color pipette", true},
    {SBLook, "SBLook", "R", 128, "Rendered look", true},
    {SBViewRegion, "SBViewRegion", "r", 129, "View region", true},
    {SBVColl, "SBVColl", "K", 265, "Collection", false},
    {SBInsNode, "SBInsNode", "i", 136, "Insert node", false},
    {SBDelNode, "SBDelNode", "d", 137, "Delete node", false},
    {SBApart, "SBApart", "a", 138, "Apart", false},
    {SBSplitCont, "SBSplitCont", "s", 139, "Split", false},
    {SBUnsplit, "SBUnsplit", "j", 140, "Join", false},
    {SBReverse, "SBReverse", "v", 141, "Reverse", false},
    {SBSelectAN, "SBSelectAN", "n", 142, "Select all nodes", false},
    {SBCopyNodes, "SBCopyNodes", "c", 143, "Copy nodes", false},
    {SBPasteNodes, "SBPasteNodes", "v", 144, "Paste nodes", false},
    {SBPasteCont, "SBPasteCont", "J", 130, "Join figures", false},
    {SBAlign, "SBAlign", "=", 175, "Align", false},
    {SBShirt, "SBShirt", "Y", 176, "Style copy", true},
};

// LayoutToolPanels indexes the panels by EditorPanel, so keep the names in that order. The array
// has a fixed size: with one name too few it would still compile and end in a null pointer.
const char* const kPanelNames[kEditorPanelCount] = {"Dpanel", "cpanel", "NPanel", "opanel", "LPanel",
                                                    "fpanel", "vpanel", "epanel", "gpanel"};

}  // namespace

// ---- The view box ----

TEditorViewBox::TEditorViewBox(TVEForm* form, QWidget* parent) : TEditorImageBox(parent), form_(form) {}

// Positions are pixels of the box itself, not chart units. Buttons other than left and right are
// ignored.
void TEditorViewBox::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton) EditorMouseDown(ShiftOf(e->modifiers()), at.x(), at.y());
  if (e->button() == Qt::RightButton) EditorRightMouseDown(at.x(), at.y());
}

void TEditorViewBox::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  EditorMouseMove(ShiftOf(e->modifiers()), at.x(), at.y());
}

void TEditorViewBox::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton) EditorMouseUp(ShiftOf(e->modifiers()), at.x(), at.y());
  if (e->button() == Qt::RightButton) EditorRightMouseUp(at.x(), at.y());
  // Errors collected on the way are shown only after the editor has finished with the release, so
  // no message window opens in the middle of it.
  if (HasPendingError()) ShowCollectedErrors();
}

// ---- The locator box ----

TEditorLocatorBox::TEditorLocatorBox(QWidget* parent) : QWidget(parent) {
  // Fit runs already here, so image, canvas and ref are usable before the layout gives the box its
  // real size.
  setObjectName("LocatorBox");
  Fit();
}

// Replaces image, canvas and ref together, since canvas draws into image and ref holds the raw
// canvas pointer with the image's size. The ref object itself stays in place, so a pointer to it
// remains good and leads to the new canvas.
void TEditorLocatorBox::Fit() {
  // The old canvas goes first, while the image it was built on still exists.
  canvas.reset();
  // At least 1 by 1, because a QImage of zero width or height is null and cannot be painted on.
  image = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
  image.fill(Qt::black);
  canvas = std::make_unique<ImageCanvas>(image);
  ref = {canvas.get(), image.width(), image.height()};
}

// The layout resizes this box without calling Fit, so the size is compared at each paint. After a
// change the locator's cache is made anew and the locator enabled again before anything is drawn.
void TEditorLocatorBox::Paint() {
  if (image.width() != width() || image.height() != height()) {
    Fit();
    FreeLocatorCache();
    CreateLocatorCache();
    EnableLocator();
  }
  PaintLocator();
  // PaintLocator changes only the image; this brings it to the screen through paintEvent.
  update();
}

void TEditorLocatorBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, image);
}

// Draws with XOR, so a second call with the same corners restores the pixels: green 0x00 becomes
// 0xFF, then 0x00 again. A caller must therefore erase the old frame before it changes or frees
// drag. normalized() allows dragging up or to the left.
void TEditorLocatorBox::DrawDragFrame() {
  if (!drag) return;
  QPainter p(&image);
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setPen(QColor(0x00, 0xFF, 0x00));
  p.drawRect(QRect(QPoint(drag->x1, drag->y1), QPoint(drag->x2, drag->y2)).normalized());
  update();
}

// Both corners start at the pressed point. A non-null drag is what tells the move and release
// handlers that a frame is being pulled.
void TEditorLocatorBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint at = e->position().toPoint();
  drag = std::make_unique<IRectObj>();
  InitIRect(*drag, at.x(), at.y(), at.x(), at.y());
  DrawDragFrame();
}

void TEditorLocatorBox::mouseMoveEvent(QMouseEvent* e) {
  if (!drag) return;
  DrawDragFrame();
  const QPoint at = e->position().toPoint();
  // The moving corner stays inside the box when the pointer leaves it: in a box 194 pixels wide, x
  // = 250 becomes 193.
  drag->x2 = std::clamp(at.x(), 0, width() - 1);
  drag->y2 = std::clamp(at.y(), 0, height() - 1);
  DrawDragFrame();
}

// The frame is erased, copied and freed before the zoom, so a repaint caused by LocatorZoomTo
// finds no drag in progress. A click without a move passes a frame whose corners are equal.
void TEditorLocatorBox::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !drag) return;
  DrawDragFrame();
  const IRectObj frame = *drag;
  drag.reset();
  LocatorZoomTo(frame);
}

// ---- The window ----

TVEForm::TVEForm(QWidget* parent) : EditorFrame(parent, EditorCloseQuery) {
  // Child widgets come first, then the connections, and FillHooks last, because the hooks use the
  // view box, the labels, the progress bar and the panels. Positions are not set here; AttachView
  // and resizeEvent do that.
  setObjectName("TVEForm");
  setWindowTitle(platform::ToQString(EditorCaptionFor("")));
  BuildFrame([this] { cbox = new TEditorViewBox(this, this); });
  repbox = new QWidget(this);
  repbox->setObjectName("repbox");
  repbox->setAutoFillBackground(true);
  BuildZoomImage();
  const auto tool = [this](QWidget* parent, const char* name, const QString& caption) {
    return NewFrameToolButton(parent ? parent : this, name, caption);
  };
  ReperBtn = tool(nullptr, "ReperBtn", "R");
  ReperBtn->setToolTip(FormText(135, "Reference point"));
  ResetBtn = tool(nullptr, "ResetBtn", "0");
  ResetBtn->setToolTip(FormText(330, "Home view"));
  ScaleBtn = tool(nullptr, "ScaleBtn", "L");
  ScaleBtn->setToolTip(FormText(163, "Scope"));
  ScaleBtn->setCheckable(true);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->hide();
  LocPanel = new QFrame(this);
  LocPanel->setObjectName("LocPanel");
  LocPanel->setFrameShape(QFrame::Panel);
  LocPanel->setAutoFillBackground(true);
  LocPanel->resize(200, 150);
  LocatorBox = new TEditorLocatorBox(LocPanel);
  SBLocClose = tool(LocPanel, "SBLocClose", "x");
  SBLocBack = tool(LocPanel, "SBLocBack", "");
  LocPanel->hide();
  ModalPanel = new QFrame(this);
  ModalPanel->setObjectName("ModalPanel");
  SBModalOk = new QToolButton(ModalPanel);
  SBModalOk->setObjectName("SBModalOk");
  SBModalCancel = new QToolButton(ModalPanel);
  SBModalCancel->setObjectName("SBModalCancel");
  ModalPanel->hide();
  BuildToolPanels<EditorButton>(this, kButtons, kPanelNames, toolPanels, buttons, -1, PanelOfButton,
                                 [](EditorButton id, QToolButton* b, bool checked) {
                                   // A button that cannot stay down is reported as false, so only
                                   // the checkable ones carry a state to the editor.
                                   EditorButtonClick(id, b->isCheckable() ? checked : false);
                                   // Buttons that act once do not stay down.
                                   if (id == SBToCont || id == SBVColl) b->setChecked(false);
                                 });

  ConnectScrollBars([](bool vertical, int32_t position) { return EditorScroll(vertical, 5, position); });
  connect(ReperBtn, &QToolButton::clicked, this, [this] { ShowChartOptionsMenu(); });
  connect(ResetBtn, &QToolButton::clicked, this, [] {
    // A home zoom of 0 or less keeps the present zoom; the home origin is set either way.
    ViewZoom = HomeView.zoom > 0 ? HomeView.zoom : ViewZoom;
    SetEditorViewOrigin({HomeView.originX, HomeView.originY});
  });
  connect(ScaleBtn, &QToolButton::toggled, this, [this](bool down) { ShowLocator(down); });
  // Closing goes through the Scope button: unchecking it fires toggled, which runs
  // ShowLocator(false), so button and panel stay in step.
  connect(SBLocClose, &QToolButton::clicked, this, [this] { ScaleBtn->setChecked(false); });
  connect(SBLocBack, &QToolButton::clicked, this, [] { EditorZoomBack(true); });
  connect(SBModalOk, &QToolButton::clicked, this, [] { EndModalEdit(true); });
  connect(SBModalCancel, &QToolButton::clicked, this, [] { EndModalEdit(false); });

  LoadFrameMenu(MenuFileOr(DefaultFiles.chartEditorMenu, "KvChartEditor.mnu"), RunChartCommand,
                [] { PopupResult = 0; });
  resize(900, 640);
  OpenChartEditForm = this;
  FillHooks();
}

// Many hooks capture this window, so both tables are emptied before it goes; a hook left behind
// would call into a destroyed object.
TVEForm::~TVEForm() {
  EditorWindow = ChartEditorWindowHooks{};
  EditorToolDialogs = EditorToolDialogsRec{};
  if (OpenChartEditForm == this) OpenChartEditForm = nullptr;
}

// h and d refer to the global tables, so each assignment takes effect at once. The hooks that
// capture `this` are valid only as long as the window lives.
void TVEForm::FillHooks() {
  ChartEditorWindowHooks& h = EditorWindow;
  InstallExchangeHooks();
  FillFrameHooks(h, cbox, false);
  h.updateButtons = [this] { UpdateEditorButtons(); };
  h.setLabel = [this](int32_t label, std::string_view text) {
    // An id other than the three tested here ends up in ObjectLabel; there is no error for an
    // unknown one.
    QLabel* l = label == kCoordLabel ? CoordLabel : label == kRCoordLabel ? rcoordlabel
                                                  : label == kModeLabel   ? ModeLabel
                                                                          : ObjectLabel;
    l->setText(platform::ToQString(text));
  };
  h.setCaption = [this](std::string_view caption) {
    // The window system adds the application's name to a title that does not end with
    // it: the name goes first, so the title shows the chart alone.
    const QString title = platform::ToQString(caption);
    QApplication::setApplicationDisplayName(title);
    setWindowTitle(title);
    // A title the widget already had is not passed on again; the window's own is.
    if (QWindow* w = windowHandle()) w->setTitle(title);
  };
  h.updateCursor = [this] { UpdateEditorCursor(); };
  // Colours repbox with the fill of the selected object, but only when exactly one is selected.
  // The selection counts from 1, so values[1] is its first entry, and that index is checked
  // against mainSet before at() uses it. In all other cases the box takes the window's own colour
  // and blends in.
  h.showSample = [this](bool shown) {
    QPalette pal = repbox->palette();
    QColor c = palette().color(QPalette::Window);
    const IArrayObj* sel = ChartEdit.selection.get();
    if (shown && sel && sel->count == 1 && ChartEdit.mainSet && sel->values[1] >= 1 &&
        sel->values[1] <= ChartEdit.mainSet->count) {
      int32_t rgb = 0;
      // Red is in the low byte: 0x0080FF gives red 255, green 128, blue 0. If the call returns
      // false, c keeps the window colour.
      if (GetChartObjectFillColor(ChartEdit.mainSet->at(sel->values[1]), rgb))
        c = QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    }
    pal.setColor(QPalette::Window, c);
    repbox->setPalette(pal);
  };
  // The fraction runs from 0 to 1: 0.256 is shown as 26. QProgressBar ignores values outside its
  // range of 0 to 100.
  h.progress = [this](double fraction, bool visible) {
    ProgressBar1->setVisible(visible);
    ProgressBar1->setValue(int(std::lround(fraction * 100)));
  };
  h.askText = [](std::string_view caption, std::string_view prompt, std::string& text) {
    return AskText(caption, prompt, text);
  };
  h.message = [](std::string_view text) { ShowMessageWindow(EditorCaptionFor(""), text); };
  h.showExpression = [](std::string_view text) {
    // ShowExpressionWindow takes no text, so the text travels in this global and must be set
    // before the call.
    ExpressionStartText = std::string(text);
    ShowExpressionWindow();
  };
  h.optionsDialog = [](VEOptions& options) { return ExecuteVEOptionsDlg(options); };
  h.pickColor = [](std::string_view caption, int32_t& color) { return PickColorWithAlpha(caption, color); };
  h.gradientDialog = [](GradientRec& rec) { return ExecuteLinearDlg(rec); };
  h.lineDialog = [](StyledLineRec& rec) { return RunLineAttrDialog(rec); };
  h.chanelLineDialog = [](ChanelLineRec& rec) { return RunChanelAttrDialog(rec); };
  h.stylePopup = [this](bool fill) { ShowStyleMenu(fill); };
  h.scopeDialog = [](ScopeSettings& scope) { return ExecuteScopeDlg(scope); };
  h.objectDialog = [](KvChartObject& object) { return EditObjectAttributes(object); };
  h.viewPopup = [this](int32_t x, int32_t y) { return ShowViewPopup(x, y); };
  h.nodePopup = [this](bool channel, int32_t x, int32_t y) {
    const std::string& named = channel ? DefaultFiles.channelNodePopup : DefaultFiles.nodeEditPopup;
    const std::string file = MenuFileOr(named, channel ? "KvChanNode.mnu" : "KvNodeEdit.mnu");
    RunFilePopup(file, 'N', cbox->mapToGlobal(QPoint(x, y)), "fpmenu", RunChartCommand, PopupShown);
  };
  // done() ends form.exec() in RunChartEditor, which then closes the editor down. closing_ is set
  // first, so whatever done() triggers already sees it.
  h.closeWindow = [this] {
    closing_ = true;
    done(QDialog::Accepted);
  };
  h.about = [] {
    ShowAboutBoxFor(ConfigurationSays("Velka Vector Editor", "Велка Векторен редактор"), "",
                    ConfigurationSays("Caption: VVE", "Caption: ВВР"));
  };
  h.layout = [this] { LayoutChartEditor(); };
  h.printPreview = [] { RunChartEditorPrintPreview(); };
  InstallChartImageDialogs();
  h.updateLocator = [this] {
    if (!LocPanel->isVisible()) return;
    // The gate is put back to the value it had, not to 1, so a call made while it is 0 leaves it
    // at 0. The button update afterwards also refreshes the view count on SBLocBack.
    const uint8_t gate = EditorRedrawGate;
    EditorRedrawGate = 0;
    LocatorBox->Paint();
    ProgressBar1->hide();
    EditorRedrawGate = gate;
    UpdateEditorButtons();
  };
  EditorToolDialogsRec& d = EditorToolDialogs;
  d.editTextFile = [](std::string_view file) {
    bool ok = false;
    EditTextFileModal(file, 2, ok);
    return ok;
  };
  d.polygon = [](int32_t& corners, int32_t& radius, int32_t& depth, bool& top) {
    if (!ExecuteConfirmPolyDlg(corners, radius, depth, top)) return false;
    // Taken over only after the dialog was accepted; a cancelled one returns above and leaves Star
    // as it was.
    Star.waveDivisor = PolygonMemory.starPeriod;
    return true;
  };
  // An empty result means cancelled. `chosen` decides, not the name, because the name starts out
  // as the proposed one.
  d.choosePicture = [](std::string_view proposed) {
    std::string name(proposed);
    bool chosen = false;
    int32_t code = 0;
    ChooseFileToOpen(name, chosen, code);
    return chosen ? name : std::string();
  };
  d.runTextOptions = [](RunTextOptions& options, std::string& font) { return EditRunTextObjectOptions(options, font); };
  d.plainTextOptions = [](PlainTextOptions& options) { return EditPlainTextOptions(options); };
  d.plateOptions = [](PlateOptions& options) { return EditPlateOptions(options); };
  d.browseCollection = [](std::string& file) {
    bool chosen = false;
    int32_t index = 0;
    BrowseChartCollection(chosen, file, index);
    return chosen;
  };
}

// Returns what the popup left in PopupResult, which starts at -1. A chosen value of 1 gives 1, a
// value of 3 gives -1, and 0 leaves PopupResult untouched. The point is in the drawing box's
// pixels and is turned into screen coordinates for the popup.
int32_t TVEForm::ShowViewPopup(int32_t x, int32_t y) {
  PopupResult = -1;
  RunFilePopup(MenuFileOr(DefaultFiles.chartViewPopup, "KvWChartView.mnu"), 'V', cbox->mapToGlobal(QPoint(x, y)),
               "fpmenu", RunChartCommand, [](int32_t chosen) {
                 PopupShown(chosen);
                 if (chosen) PopupResult = chosen > 1 ? -1 : chosen;
               });
  return PopupResult;
}

// The order counts when showing. The panel must be visible first, since the updateLocator hook
// does nothing while it is hidden; Fit then makes the image that SetLocatorBox hands over, and the
// cache is built for that box before the locator is enabled.
void TVEForm::ShowLocator(bool shown) {
  if (!shown) {
    DisableLocator();
    LocPanel->hide();
    return;
  }
  LocPanel->show();
  LocPanel->raise();
  LocatorBox->Fit();
  SetLocatorBox(&LocatorBox->ref);
  FreeLocatorCache();
  CreateLocatorCache();
  EnableLocator();
  if (EditorWindow.updateLocator) EditorWindow.updateLocator();
}

void TVEForm::ShowStyleMenu(bool fill) {
  const std::string& named = fill ? DefaultFiles.fillStylePopup : DefaultFiles.lineStylePopup;
  const std::string file = MenuFileOr(named, fill ? "KvWFillStyle.mnu" : "KvWLineStyle.mnu");
  // Both menus hang on the line style button: the fill menu opens 1 pixel in from its left edge,
  // the line menu just past its right edge, at offset 25 for a button 24 wide.
  const QWidget* anchor = buttons[SBLineStyle];
  const QPoint at = anchor->mapTo(this, QPoint(fill ? 1 : anchor->width() + 1, 0));
  RunFilePopup(file, 'S', mapToGlobal(at), "fpmenu", RunChartCommand, PopupShown);
}

void TVEForm::ShowChartOptionsMenu() {
  RunFilePopup(ConfigurationLanguageFile(ProgramDir + "/CHARTOPTIONS.MNU"), 'C',
               mapToGlobal(QPoint(ReperBtn->x() + ReperBtn->width() + 1, ReperBtn->y())), "comenu", RunChartCommand,
               PopupShown);
}

// The states are computed once and used for all buttons and panels. LayoutToolPanels comes after
// ArrangeToolPanels because it closes up the column by which panels are hidden.
void TVEForm::UpdateEditorButtons() {
  const EditorButtonStates s = ComputeEditorButtons();
  ShowHistory(ChartEdit.undoFlag, ChartEdit.redoFlag);
  ArrangeToolPanels<EditorButton>(
      kButtons, toolPanels, buttons, -1, PanelOfButton, [&s](EditorButton id) { return s.button[id]; },
      [&s](int32_t p) { return s.panel[p]; });
  LayoutToolPanels();
  // The mode buttons show which mode is on.
  const int32_t work = ChartEdit.workMode;
  buttons[SBGlobal]->setChecked(work == kModeGlobal);
  buttons[SBNew]->setChecked(work == kModeNew);
  buttons[SBEdit]->setChecked(work == kModeEdit);
  buttons[SBEnvLine]->setChecked(work == kModeEnvLine);
  buttons[SBEnvCurv]->setChecked(work == kModeEnvCurve);
  buttons[SBPlus]->setChecked(work == kModeZoomFrame);
  buttons[SBViewRegion]->setChecked(work == kModeRegion);
  buttons[SBShirt]->setChecked(work == kModeStyleCopy);
  buttons[SBLook]->setChecked(EditorViewMode == 2);
  buttons[SBPipet]->setChecked(EditorViewMode == 3);
  // Relies on the nine drawing tools being consecutive in EditorButton: kind 1 is SBCurve, kind 9
  // is SBCurve + 8. An enumerator inserted between them would mark the wrong button. Kind 0 leaves
  // all nine up.
  for (int32_t k = 1; k <= 9; ++k) buttons[size_t(SBCurve + k - 1)]->setChecked(EditorDrawKind == k);
  // Shows how many earlier views can be stepped back to. The history may be null or empty; then
  // the button has no text and is disabled.
  SBLocBack->setText(EditorViewHistory && EditorViewHistory->count > 0 ? QString::number(EditorViewHistory->count)
                                                                       : QString());
  SBLocBack->setEnabled(EditorViewHistory && EditorViewHistory->count > 0);
}

// Slot 0 stands for the plain cross; other slots are screen cursors. In creation mode the drawing
// kind picks the slot, clamped so that a kind outside 0 to 9 cannot read past the table.
void TVEForm::UpdateEditorCursor() {
  int32_t slot = 0;
  switch (ChartEdit.workMode) {
    case kModeNew: {
      static const int32_t kinds[] = {0, 16, 3, 6, 4, 14, 21, 22, 7, 14};
      slot = kinds[std::clamp(EditorDrawKind, 0, 9)];
      break;
    }
    case kModeEdit: slot = 17; break;
    case kModeZoomFrame:
    case kModeRegion: slot = 18; break;
    case kModeStyleCopy:
    case kModeSilhouette: slot = 20; break;
    default: break;
  }
  // Tested after the switch, so the colour pipette wins over the cursor of any work mode.
  if (EditorViewMode == 3) slot = 20;
  cbox->setCursor(slot == 0 ? QCursor(Qt::CrossCursor) : ScreenCursor(slot));
}

void TVEForm::FitViewToBox() { FitViewImage(*cbox, [] { SetEditorViewRect(); }); }

// The layout must come first, because the view is fitted to the box that it sizes.
void TVEForm::AttachView() {
  LayoutChartEditor();
  FitViewToBox();
}

// Places the children by hand, without a Qt layout, so the order matters: many steps read a
// geometry set just before. The top lines and the status bar take their heights first, and the
// drawing box gets what is left between them, the rulers and the scroll bars.
void TVEForm::LayoutChartEditor() {
  const int top = MainMenu1->sizeHint().height();
  MainMenu1->setGeometry(0, 0, width(), top);
  const int labelH = fontMetrics().height() + 2;
  CoordLabel->setGeometry(2, top, 220, labelH);
  rcoordlabel->setGeometry(2, top + labelH, 220, labelH);
  // QRect::right() is the last pixel inside, x + width - 1. CoordLabel covers 2 to 221, so
  // ModeLabel starts at 223 and one pixel stays free.
  ModeLabel->setGeometry(CoordLabel->geometry().right() + 2, top, 150, labelH);
  ObjectLabel->setGeometry(ModeLabel->geometry().right() + 2, top, 350, labelH);
  repbox->setGeometry(ObjectLabel->geometry().right() + 5, top, 20, 21);
  const int rulerT = 18;
  const int left = 2 + kPanelWidth + 2;
  // The rulers start below whichever reaches lower, the sample box or the second label line, so a
  // large font does not run into them.
  const int hgTop = std::max(repbox->geometry().bottom() + 1, rcoordlabel->geometry().bottom() + 1);
  const int stbH = stb->sizeHint().height();
  stb->setGeometry(0, height() - stbH, width(), stbH);
  const int sbH = hs->sizeHint().height(), sbW = vs->sizeHint().width();
  vgbox->setGeometry(left, hgTop + rulerT, rulerT, 1);
  const int cleft = left + rulerT;
  const int vsLeft = width() - sbW - 10;
  // In a very small window the box keeps 10 pixels instead of getting a negative width; the height
  // below is held the same way.
  const int cwidth = std::max(vsLeft - cleft - 2, 10);
  hgbox->setGeometry(cleft, hgTop, cwidth, rulerT);
  plmiimage->setGeometry(hgbox->geometry().right() + 1, hgTop, 18, 18);
  const int ctop = hgTop + rulerT;
  const int hsTop = stb->y() - sbH;
  const int cheight = std::max(hsTop - ctop - 2, 10);
  cbox->setGeometry(cleft, ctop, cwidth, cheight);
  vgbox->setGeometry(left, ctop, rulerT, cheight);
  vs->setGeometry(vsLeft, ctop, sbW, cheight);
  hs->setGeometry(cleft, hsTop, cwidth, sbH);
  ScaleBtn->move(hs->geometry().right() + 1, hsTop - 1);
  ReperBtn->move(cleft - ReperBtn->width() - 1, ctop - ReperBtn->height() - 1);
  ResetBtn->move(ReperBtn->x(), hsTop - 1);
  ResetBtn->setVisible(hs->isVisible());
  LayoutToolPanels();
  ProgressBar1->setGeometry(2, hsTop, std::max(hs->x() - 4, 10), sbH);
  // The locator keeps its distance from the view's lower-right corner.
  LocPanel->move(cbox->geometry().right() - locatorFromCorner_.x(), cbox->geometry().bottom() - locatorFromCorner_.y());
  SBLocClose->move(LocPanel->width() - SBLocClose->width() - 3, 2);
  SBLocBack->move(SBLocClose->x() - SBLocBack->width() - 2, 2);
  LocatorBox->setGeometry(3, SBLocClose->geometry().bottom() + 1, LocPanel->width() - 6,
                          LocPanel->height() - SBLocClose->geometry().bottom() - 4);
  // The Ok/Cancel panel shows only while EditorModalFlag is set. It lies over the top line at the
  // right, hence the raise().
  ModalPanel->setVisible(EditorModalFlag);
  if (EditorModalFlag) {
    SBModalOk->setText(FormText(1, "Ok"));
    SBModalCancel->setText(FormText(13, "Cancel"));
    SBModalOk->setGeometry(2, 2, 60, 22);
    SBModalCancel->setGeometry(64, 2, 60, 22);
    ModalPanel->setGeometry(width() - 130, top, 128, 26);
    ModalPanel->raise();
  }
}

// The tool panels: a column at the left of the rulers, the shown ones closed up.
void TVEForm::LayoutToolPanels() {
  // Node, new-object and group panels share one place; only one of them shows at a time.
  const std::vector<std::vector<EditorPanel>> column = {
      {Dpanel}, {cpanel}, {NPanel, epanel, gpanel}, {opanel}, {LPanel}, {fpanel}, {vpanel}};
  // Each slot starts where the one above ended: a shown panel at 80 with height 60 ends at 139, so
  // the next slot starts at 142. A slot whose panels are all hidden takes no room.
  int top = cbox->y();
  for (const auto& slot : column) {
    int bottom = top;
    for (EditorPanel p : slot) {
      QFrame* f = toolPanels[size_t(p)];
      f->move(2, top);
      // isHidden() asks about the panel's own flag; isVisible() would be false for all of them
      // until the window itself is shown. Hidden panels are moved too, so they are in place when
      // they appear.
      if (!f->isHidden()) bottom = std::max(bottom, f->geometry().bottom() + 3);
    }
    top = bottom;
  }
}

// The layout, view, scope and selection frame are brought up to date with the gate at 0, and the
// chart is redrawn once at the end with the gate at 1.
void TVEForm::resizeEvent(QResizeEvent*) {
  EditorRedrawGate = 0;
  LayoutChartEditor();
  FitViewToBox();
  ApplyEditorScope(EditorScope);
  UpdateSelectionFrame();
  EditorRedrawGate = 1;
  SetEditorCaption(ShownRelativeName(CurrentEditorFile));
  RedrawChartEditor();
}

bool TVEForm::eventFilter(QObject* watched, QEvent* e) {
  if (ZoomImagePressed(watched, e, ZoomImagePress)) return true;
  return QDialog::eventFilter(watched, e);
}

void TVEForm::keyPressEvent(QKeyEvent* e) {
  // The key event carries no position; Insert needs the pointer's, in the drawing box.
  const QPoint pointer = cbox->mapFromGlobal(QCursor::pos());
  // The pointer may be outside the drawing box, so these coordinates can be negative or larger
  // than the box.
  PassKeyToEditor(e, [&](int32_t vk) { return EditorKeyDown(vk, ShiftOf(e->modifiers()), pointer.x(), pointer.y()); });
}

TVEForm* OpenChartEditorForm() { return OpenChartEditForm; }

std::string RunChartEditor(std::string_view fileName) {
  if (OpenChartEditForm) return {};
  // Declared outside the block below, so it outlives both the form and DoneChartEditor.
  const ScratchChartView view(ChartEdit.mainSet == nullptr);
  // The caller's locator comes back after the editor, which shows one of its own.
  const LocatorBoxRef* callerBox = Locator.box;
  const uint8_t callerPainting = Locator.paintingEnabled;
  // The editor names the application after its chart while it is open; the caller's
  // windows get their own name back.
  const QString callerTitle = QApplication::applicationDisplayName();
  std::string ended;
  {
    // The form must live between InitChartEditor and DoneChartEditor, since its layout, resizing
    // and buttons read the editor's state.
    InitChartEditor();
    TVEForm form;
    EditorRedrawGate = 0;
    form.AttachView();
    SetWorkMode(kModeGlobal);
    // The empty document comes first, so a blank name or a file that does not exist simply leaves
    // an empty chart open.
    NewChartDocument(false);
    const std::string file = ChartFileNameOf(fileName);
    if (!TrimText(fileName).empty() && platform::FileExists(file)) LoadChartIntoEditor(file);
    if (HasPendingError()) ShowCollectedErrors();
    SetEditorCaption(ShownRelativeName(CurrentEditorFile));
    EditorRedrawGate = 1;
    form.exec();
    // Copied while the editor's state still stands, before DoneChartEditor.
    ended = CurrentEditorFile;
    FreeLocatorCache();
    // The editor's own locator box is destroyed with the form, so the shared locator must point
    // back to the caller's before the block ends. Its cache was built for the editor's box and is
    // freed first.
    SetLocatorBox(callerBox);
    Locator.paintingEnabled = callerPainting;
    MarkLocatorStale();
    ClearAllPicks();
    EditorRedrawGate = 0;
    // Runs while the form still exists, so the window hooks can still be called during the
    // shutdown; the form's destructor empties them right after.
    DoneChartEditor();
  }
  QApplication::setApplicationDisplayName(callerTitle);
  return ended;
}

}  // namespace kv
