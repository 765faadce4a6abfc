/*
 * Puts a window around the pixel editor's engine, whose state lives in globals such as PixEd,
 * PixelTool and the two colours. Mouse events, buttons and menu words call the engine; it answers
 * through the PixelEditorWindow hooks, which repaint the picture and strip, refresh the labels and
 * open dialogs. RunPixelEditor keeps the order: build the form, give the engine the view's size,
 * start it, run the dialog, then end the engine while the form still exists. The first show lays
 * out the controls and queues the loading of the file.
 */
#include "kv/editors/ui/PEditForm.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/editors/pixeledit/PixelEditor.h"
#include "kv/editors/ui/EditorFrame.h"
#include "kv/editors/ui/PixelEditorDialogs.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/FileFilters.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/foundation/ui/WindowUtilities.h"
#include "kv/graphics/ui/BMFastQt.h"
#include "kv/graphics/ui/MovieForm.h"
#include "kv/graphics/ui/PicSelectDlg.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/ui/ConfigurationText.h"
#include "platform/Paths.h"
#include "platform/ScratchFolder.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

// The one open window: the constructor sets it, the destructor clears it, and RunPixelEditor
// refuses to start while it is set.
TPEditForm* OpenForm = nullptr;

constexpr int kButton = 26;
constexpr int kColumn = 180;  // the controls column at the right

// Each paint of the editor's picture uses its own view settings; the shared ones of
// other picture views come back afterwards.
class EditorView {
 public:
  EditorView() {
    GetPicViewSettings(outer_);
    SetPicViewSettings(PixEd.view);
  }
  ~EditorView() {
    // What the wrapped calls changed in the shared settings is saved to PixEd.view before the
    // outer settings return. Swapping these two calls would store another view's settings as the
    // editor's.
    GetPicViewSettings(PixEd.view);
    SetPicViewSettings(outer_);
  }
  // A copy would run the destructor's exchange a second time, and save the outer settings into
  // PixEd.view.
  EditorView(const EditorView&) = delete;
  EditorView& operator=(const EditorView&) = delete;

 private:
  PicViewSettings outer_;
};

struct ToolDef {
  int32_t tool;
  int button;  // SB number; 0 for the trace and effects buttons
  // Number of the interface text; 0 means there is none and `own` is shown as it stands.
  int text;
  const char* own;
  const char* cursor;
};

// The pen has to stay the first row, because ToolOf returns that row for a number it does not
// find.
const ToolDef kTools[] = {
    {kPixelPen, 1, 36, "Pen", "Cursor_Pen.cur"},
    {kPixelLine, 2, 37, "Line", "Cursor_Line.cur"},
    {kPixelEllipse, 3, 38, "Ellipse", "Cursor_Elli.cur"},
    {kPixelFilledEllipse, 4, 39, "Filled ellipse", "Cursor_Fill_Elli.cur"},
    {kPixelRect, 5, 40, "Rectangle", "Cursor_Rect.cur"},
    {kPixelFilledRect, 6, 41, "Filled rectangle", "Cursor_Fill_Rect.cur"},
    {kPixelPipette, 7, 42, "Pipette", "Cursor_Pipe.cur"},
    {kPixelFlood, 8, 43, "Flood fill", "Cursor_Flood.cur"},
    {kPixelBlock, 10, 44, "Block", "Cursor_Set_Block.cur"},
    {kPixelGridMarks, 13, 55, "Grid marks", "Cursor_Set_Grid.cur"},
    {kPixelRows, 11, 56, "Rows", "Cursor_Rows.cur"},
    {kPixelColumns, 12, 57, "Columns", "Cursor_Cols.cur"},
    {kPixelText, 9, 58, "Text", "Cursor_Text.cur"},
    {kPixelTrace, 0, 102, "Trace", "Cursor_Pipe.cur"},
    {kPixelEffects, 0, 0, "Effects", "Cursor_Pen.cur"},
};

// The tool group's buttons that are no tool of their own.
enum GroupButton : int32_t { kDotButton = -1, kUndoButton = -2, kClearButton = -3, kAllButton = -4 };

// The tool group in its order: a tool's button carries the tool's number.
const PanelButtonDef<int32_t> kGroupButtons[] = {
    {kPixelPen, "SB1", "P", 36, "Pen", true},
    {kPixelLine, "SB2", "/", 37, "Line", true},
    {kPixelEllipse, "SB3", "O", 38, "Ellipse", true},
    {kPixelFilledEllipse, "SB4", "\u25CF", 39, "Filled ellipse", true},
    {kPixelRect, "SB5", "\u25A1", 40, "Rectangle", true},
    {kPixelFilledRect, "SB6", "\u25A0", 41, "Filled rectangle", true},
    {kPixelPipette, "SB7", "i", 42, "Pipette", true},
    {kPixelFlood, "SB8", "F", 43, "Flood fill", true},
    {kPixelBlock, "SB10", "B", 80, "Block", true},
    {kPixelGridMarks, "SB13", "#", 83, "Grid marks", true},
    {kPixelRows, "SB11", "=", 81, "Rows", true},
    {kPixelColumns, "SB12", "||", 82, "Columns", true},
    {kPixelText, "SB9", "T", 58, "Text", true},
    {kPixelTrace, "SBTrace", "~", 102, "Trace", true},
    {kPixelEffects, "SBEffects", "*", 0, "Effects", true},
    {kDotButton, "SBDot", ".", 172, "Dots", true},
    {kUndoButton, "SBUndo", "\u21B6", 8, "Undo", false},
    {kClearButton, "SBClear", "C", 78, "Clear", false},
    {kAllButton, "SBAll", "", 79, "Whole picture", false},
};

// Six squares of 26 from x 4 end at 160, inside the 180-pixel column; the 18 pixels above them
// leave room for the group box's title.
constexpr PanelGrid kToolGrid{kButton, 6, 4, 18};

// The file panel's buttons run their command words.
const PanelButtonDef<const char*> kFileButtons[] = {
    {"LOAD", "SBLoad", "O", 74, "Open", false},
    {"SAVE", "SBSave", "S", 75, "Save", false},
    {"SAVEAS", "SBSaveAs", "S+", 76, "Save as", false},
    {"NEWPICTURE", "SBNew", "N", 77, "New", false},
};

constexpr PanelGrid kFileGrid{kButton, 4, 0, 0};

const ToolDef& ToolOf(int32_t tool) {
  for (const ToolDef& d : kTools)
    if (d.tool == tool) return d;
  return kTools[0];
}

// Dots is not a tool number but the pen with PixelDotMode on, so its name is chosen before the
// table is read.
QString ToolText(int32_t tool) {
  if (tool == kPixelPen && PixelDotMode) return FormText(172, "Dots");
  const ToolDef& d = ToolOf(tool);
  return d.text ? FormText(d.text, d.own) : QString::fromLatin1(d.own);
}

// A cursor file beside the program, else `fallback`.
QCursor ProgramCursor(const char* file, Qt::CursorShape fallback) {
  QCursor c;
  if (ReadCursorFile(platform::ResolvePath(ProgramDir + "/" + file), c)) return c;
  return QCursor(fallback);
}

QCursor ToolCursor(int32_t tool) { return ProgramCursor(ToolOf(tool).cursor, Qt::CrossCursor); }

template <class B>
B* Make(QWidget* parent, const char* name, const QString& text) {
  auto* b = new B(parent);
  b->setObjectName(name);
  b->setText(text);
  // Buttons refuse the keyboard focus, so clicking one leaves it where it was. Labels made here
  // have no such base class and skip this.
  if constexpr (std::is_base_of_v<QAbstractButton, B>) b->setFocusPolicy(Qt::NoFocus);
  return b;
}

bool ClipboardHasBitmap() { return !QGuiApplication::clipboard()->image().isNull(); }

bool ClipboardBitmapToBMFast(BMFast& out) {
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) return false;
  // The width is rounded up to an even number: 7 becomes 8, while 8 stays 8. With an odd width the
  // last column lies outside the clipboard's image.
  InitBMFast(out, image.width() + image.width() % 2, image.height(), 4);
  PasteBMFastFromClipboard(out, 0, 0);
  return true;
}

// Button numbers as the engine takes them: 1 left, 2 right, 3 for whatever else was pressed.
int ButtonOf(Qt::MouseButton b) { return b == Qt::LeftButton ? 1 : b == Qt::RightButton ? 2 : 3; }

}  // namespace

// The menu bar has to exist before the menu is loaded, and the controls before the hooks that
// touch them, hence BuildControls first. A missing menu file is reported, but the window still
// opens without its menu.
TPEditForm::TPEditForm(QWidget* parent) : EditorFrame(parent, AskSavePixelChanges) {
  setObjectName("PEditForm");
  BuildControls();
  const std::string menuFile = MenuFileOr(DefaultFiles.pixelEditorMenu, "KvPixelEditor.mnu");
  if (platform::FileExists(menuFile)) {
    LoadFrameMenu(menuFile, [](const std::string& t) { ExecPixelEditorWord(t); });
  } else {
    PushErrorText(ConfigurationSays("cannot find file \"", "файлът не е намерен \"") + menuFile + "\"");
  }
  if (HasPendingError()) ShowCollectedErrors();
  OpenForm = this;
  FillHooks();
  resize(760, 560);
}

TPEditForm::~TPEditForm() {
  // The hooks hold this form's pointer; emptying them keeps later engine calls from reaching a
  // destroyed window.
  PixelEditorWindow = PixelEditorWindowHooks{};
  PixelTextApplyAction = nullptr;
  if (OpenForm == this) OpenForm = nullptr;
}

// Creates the controls and connects them to the engine. Only the insides of the small panels are
// placed here; SetSizes places the panels themselves and the rest once the window's size is known.
void TPEditForm::BuildControls() {
  BuildFrameMenuBar();
  pbox = new TPaintBox(this);
  pbox->setObjectName("pbox");
  // Without tracking, Qt reports moves only while a button is down, and PixelMouseMove would miss
  // the plain hovering.
  pbox->setMouseTracking(true);
  pbox->installEventFilter(this);
  vbox = new TPaintBox(this);
  vbox->setObjectName("vbox");
  vbox->installEventFilter(this);
  vsb = new QScrollBar(Qt::Vertical, this);
  vsb->setObjectName("vsb");
  hsb = new QScrollBar(Qt::Horizontal, this);
  hsb->setObjectName("hsb");
  // actionTriggered comes from the user's actions and not from setValue, so bars set while
  // repainting do not scroll the view again. At this moment sliderPosition already holds the new
  // place, while value still has the old one.
  connect(vsb, &QScrollBar::actionTriggered, this, [this](int action) {
    if (action == QAbstractSlider::SliderToMinimum || action == QAbstractSlider::SliderToMaximum) return;
    ScrollPixelView(true, vsb->sliderPosition());
  });
  connect(hsb, &QScrollBar::actionTriggered, this, [this](int action) {
    if (action == QAbstractSlider::SliderToMinimum || action == QAbstractSlider::SliderToMaximum) return;
    ScrollPixelView(false, hsb->sliderPosition());
  });
  BuildStatusBar("panel", 3);
  const int widths[4] = {70, 100, 180, 90};
  for (size_t i = 0; i < 4; ++i) panels[i]->setMinimumWidth(widths[i]);

  BtnVL1 = Make<QPushButton>(this, "BtnVL1", "<");
  BtnVL2 = Make<QPushButton>(this, "BtnVL2", "<<");
  BtnVR1 = Make<QPushButton>(this, "BtnVR1", ">");
  BtnVR2 = Make<QPushButton>(this, "BtnVR2", ">>");
  connect(BtnVL1, &QPushButton::clicked, this, [] { ScrollPixelStrip(-1); });
  connect(BtnVL2, &QPushButton::clicked, this, [] { ScrollPixelStrip(-2); });
  connect(BtnVR1, &QPushButton::clicked, this, [] { ScrollPixelStrip(1); });
  connect(BtnVR2, &QPushButton::clicked, this, [] { ScrollPixelStrip(2); });
  SBAdd = Make<QToolButton>(this, "SBAdd", "+");
  SBIns = Make<QToolButton>(this, "SBIns", Said("Ins", "Вм"));
  SBDel = Make<QToolButton>(this, "SBDel", Said("Del", "Изт"));
  SBCopy = Make<QToolButton>(this, "SBCopy", Said("Cp", "Коп"));
  SBDown = Make<QToolButton>(this, "SBDown", "\u2193");
  SBMovie = Make<QToolButton>(this, "SBMovie", "\u25B6");
  SBSpeaker = Make<QToolButton>(this, "SBSpeaker", "\u266A");
  connect(SBAdd, &QToolButton::clicked, this, [] { AddPixelFrame(); });
  connect(SBIns, &QToolButton::clicked, this, [] { InsertPixelFrame(); });
  connect(SBDel, &QToolButton::clicked, this, [] { DeletePixelFrame(); });
  connect(SBCopy, &QToolButton::clicked, this, [this] {
    // The question cursor stays on the strip until the next left click there, where eventFilter
    // passes the click on and removes the cursor.
    SetStripCopyMode();
    vbox->setCursor(ProgramCursor("Cursor_Que.cur", Qt::WhatsThisCursor));
  });
  connect(SBDown, &QToolButton::clicked, this, [] { StoreCurrentFrame(); });
  connect(SBMovie, &QToolButton::clicked, this, [] { ExecPixelEditorWord("MOVIE"); });
  connect(SBSpeaker, &QToolButton::clicked, this, [] { PixelSoundLink(); });

  FilePanel = new QWidget(this);
  FilePanel->setObjectName("FilePanel");
  // Must keep the order of kFileButtons: the loop below stores the button of row n through pointer
  // n.
  QToolButton** const fileButtons[] = {&SBLoad, &SBSave, &SBSaveAs, &SBNew};
  int32_t n = 0;
  for (const PanelButtonDef<const char*>& d : kFileButtons) {
    *fileButtons[n] = AddPanelButton(this, FilePanel, d, n, kFileGrid,
                                     [](const char* word, QToolButton*, bool) { ExecPixelEditorWord(word); });
    ++n;
  }
  FileLabel = Make<QLabel>(FilePanel, "FileLabel", "");
  FileLabel->setGeometry(0, kButton + 2, kColumn, 18);
  FileLabel->installEventFilter(this);
  FilePanel->resize(kColumn, kButton + 22);

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  n = 0;
  for (const PanelButtonDef<int32_t>& d : kGroupButtons) {
    // One handler serves the whole group. Undo, clear and whole picture return early because they
    // choose no tool; the dot button picks the pen with dots on, and the others pass their own
    // tool number.
    QToolButton* b = AddPanelButton(this, GroupBox1, d, n++, kToolGrid, [this](int32_t id, QToolButton*, bool) {
      switch (id) {
        case kUndoButton: PixelUndo(); return;
        case kClearButton: PixelClear(); return;
        case kAllButton: PixelAll(); return;
        case kDotButton: SelectPixelTool(kPixelPen, true); break;
        default: SelectPixelTool(id, false); break;
      }
      // A click has already flipped the button's checked state, so clicking the current tool would
      // leave it up. SetLabels sets the states again from PixelTool.
      SetLabels();
    });
    switch (d.id) {
      case kDotButton: SBDot = b; break;
      case kUndoButton: SBUndo = b; break;
      case kClearButton: SBClear = b; break;
      case kAllButton: SBAll = b; break;
      case kPixelTrace: SBTrace = b; break;
      case kPixelEffects: SBEffects = b; break;
      // The slot is the SB number and not the place in the table: the block tool goes to SB[10].
      // Trace and effects, whose number is 0, are caught above.
      default: SB[size_t(ToolOf(d.id).button)] = b; break;
    }
  }
  SBAll->setText(Said("All", "Вс"));
  SBUndo->setEnabled(false);
  // Rounds the rows up: 19 buttons at six to a row give (19 + 5) / 6 = 4 rows, so the height is 18
  // + 4 * 26 + 4 = 126.
  GroupBox1->resize(kColumn, kToolGrid.top + ((n + kToolGrid.perRow - 1) / kToolGrid.perRow) * kButton + 4);

  Panel2 = new QWidget(this);
  Panel2->setObjectName("Panel2");
  LCButton = Make<QPushButton>(Panel2, "LCButton", "L");
  RCButton = Make<QPushButton>(Panel2, "RCButton", "R");
  LCLabel = Make<QLabel>(Panel2, "LCLabel", "");
  RCLabel = Make<QLabel>(Panel2, "RCLabel", "");
  LCButton->setGeometry(0, 0, kButton, kButton);
  LCLabel->setGeometry(kButton + 2, 0, 60, kButton);
  RCButton->setGeometry(92, 0, kButton, kButton);
  RCLabel->setGeometry(92 + kButton + 2, 0, 60, kButton);
  for (QLabel* l : {LCLabel, RCLabel}) {
    // Without this a label does not paint its Window colour, and ShowColorLabel's palette would
    // not show.
    l->setAutoFillBackground(true);
    l->setAlignment(Qt::AlignCenter);
  }
  Panel2->resize(kColumn, kButton);
  connect(LCButton, &QPushButton::clicked, this, [this] { LCButtonClick(false); });
  connect(RCButton, &QPushButton::clicked, this, [this] { LCButtonClick(true); });

  PlusBtn = Make<QPushButton>(this, "PlusBtn", "+");
  MinusBtn = Make<QPushButton>(this, "MinusBtn", "-");
  ZeroBtn = Make<QPushButton>(this, "ZeroBtn", "0");
  S1Btn = Make<QPushButton>(this, "S1Btn", "1");
  connect(PlusBtn, &QPushButton::clicked, this, [] { SetPixelZoom(PixEd.pic.zoom + 1); });
  connect(MinusBtn, &QPushButton::clicked, this, [] { SetPixelZoom(PixEd.pic.zoom - 1); });
  connect(ZeroBtn, &QPushButton::clicked, this, [] {
    // The origin goes back to the top left first, so the zoom call already works from there.
    PixEd.pic.firstRow = PixEd.pic.firstColumn = 0;
    SetPixelZoom(1);
  });
  connect(S1Btn, &QPushButton::clicked, this, [] { SetPixelZoom(1); });
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName("TrackBar1");
  TrackBar1->setRange(1, kPixelMaxZoom);
  connect(TrackBar1, &QSlider::valueChanged, this, [](int v) {
    // Dragging the slider sets the zoom, while a value that equals the current zoom is dropped
    // instead of setting it again.
    if (v != PixEd.pic.zoom) SetPixelZoom(v);
  });
  ScaleLabel = Make<QLabel>(this, "ScaleLabel", "");

  ModalPanel = new QWidget(this);
  ModalPanel->setObjectName("ModalPanel");
  OkSBtn = Make<QPushButton>(ModalPanel, "OkSBtn", "Ok");
  CancelSBtn = Make<QPushButton>(ModalPanel, "CancelSBtn", "Cancel");
  OkSBtn->setGeometry(0, 0, 80, 28);
  CancelSBtn->setGeometry(90, 0, 80, 28);
  ModalPanel->resize(kColumn, 28);
  connect(OkSBtn, &QPushButton::clicked, this, [] { OkModalPixelEditor(); });
  connect(CancelSBtn, &QPushButton::clicked, this, [] { CancelModalPixelEditor(); });
}

// Gives the engine its way back to the window. Most lambdas hold `this`, which is why the
// destructor has to empty the whole set; the calls that ask the user something report a cancel
// through their return value.
void TPEditForm::FillHooks() {
  PixelEditorWindowHooks& h = PixelEditorWindow;
  h.repaint = [this] { RepaintPicture(); };
  h.repaintStrip = [this] { RepaintStrip(); };
  h.clearRest = [this] { ClearRestBox(); };
  h.setStatus = [this](int32_t panel, std::string_view text) { SetStatusPanel(panel, text); };
  h.labels = [this] { SetLabels(); };
  h.layout = [this] {
    // The strip is bound to its paint box before sizing, because SetSizes ends in a repaint and
    // RepaintStrip does nothing for a collection without a paint box.
    BindStrip();
    SetSizes();
  };
  h.undoButton = [this](bool enabled) {
    SBUndo->setEnabled(enabled);
    // The engine tells only whether undo is possible; redo is asked for here, so both menu items
    // change together.
    ShowHistory(enabled, PixelCanRedo());
  };
  h.message = [](std::string_view text) {
    ShowMessageWindow(ConfigurationSays("Pixel Editor", "Редактор на пиксели"), text);
  };
  h.askYesNoCancel = EditorYesNoCancel;
  h.fileDialog = [this](std::string_view filter, std::string_view proposed, bool save) {
    return RunEditorFileDialog(this, save ? FormText(76, "Save as") : FormText(74, "Open"), QtFileFilter(filter),
                               proposed, save);
  };
  h.chooseBlockOperation = [] { return ChooseBlockOperation(); };
  h.askNewCollection = [](int32_t& width, int32_t& height, int32_t& depth, std::string& name) {
    bool ok = false;
    AskNewCollection(width, height, depth, ok, name);
    return ok;
  };
  h.askSoundFile = [](std::string& file) {
    // ChooseFileToOpen reports a cancel through a flag, but this hook has just a string to return,
    // so an empty name stands for no choice.
    SoundBrowseHook = [](const std::string& mask) {
      std::string name = mask;
      bool chosen = false;
      int32_t code = 0;
      ChooseFileToOpen(name, chosen, code);
      return chosen ? name : std::string();
    };
    return AskSoundFile(file);
  };
  h.askText = [](std::string_view caption, std::string_view prompt, std::string& text) {
    return AskText(caption, prompt, text);
  };
  h.selectPicture = [](std::string& file, bool& oneFrame, int32_t& frame, int32_t& transparent) {
    PicSelectRec rec;
    // After a cancel the caller's variables are left untouched.
    if (!SelectPicture(rec, 0)) return false;
    file = rec.name;
    oneFrame = rec.firstFrameOnly != 0;
    frame = rec.frame;
    // -1 says that no colour is transparent; otherwise the chosen colour is passed.
    transparent = rec.transparent ? rec.transparentColor : -1;
    return true;
  };
  // The movie starts from its first frame, whichever frame the editor has marked.
  h.showMovie = [](PixCollObj& coll) { ShowMovieWindow(10, 10, 1, coll, 0); };
  h.close = [this] { close(); };
  h.textTool = [this](int32_t x, int32_t y) { DrawText(x, y); };
  h.clipboardHasBitmap = [] { return ClipboardHasBitmap(); };
  h.copyToClipboard = [](const BMFast& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    CopyBMFastToClipboard(b, x1, y1, x2, y2);
  };
  h.pasteFromClipboard = [](BMFast& b, int32_t x, int32_t y) { PasteBMFastFromClipboard(b, x, y); };
  h.clipboardBitmap = [](BMFast& out) { return ClipboardBitmapToBMFast(out); };
  h.processEvents = [this](bool wait) {
    // With `wait` the call sleeps until an event arrives, so an engine loop can idle without using
    // the processor.
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    // False once the window may close or is hidden, which tells a waiting loop to stop.
    return !closing_ && isVisible();
  };
  h.help = [] { ShowHelpFor("", ""); };
  h.about = [] {
    if (AboutBoxHook) AboutBoxHook("Pixel Editor");
  };
}

// Ties the current collection to the strip's box and its four scroll buttons. It has to run again
// when the collection changes, which the layout hook does.
void TPEditForm::BindStrip() {
  if (!PixEd.coll) return;
  EditorView view;
  QAbstractButton* buttons[4] = {BtnVL1, BtnVL2, BtnVR1, BtnVR2};
  AttachPicCollectionStrip(*PixEd.coll, buttons, vbox, kPixelStripCell);
}

void TPEditForm::RepaintStrip() {
  if (!PixEd.coll || !PixEd.coll->paintBox) return;
  EditorView view;
  PaintPicCollectionStrip(*PixEd.coll);
  // With a single frame there is nothing to play or to copy from, and the last frame is not to be
  // deleted, so these buttons need at least two.
  const bool several = PixEd.coll->frameCount > 1;
  SBMovie->setEnabled(several);
  SBDel->setEnabled(several);
  SBCopy->setEnabled(several);
}

// Draws in the order picture, uncovered margins, scroll bars, strip. The drawing goes into the
// box's own canvas; update() then asks Qt to show it.
void TPEditForm::RepaintPicture() {
  if (!PixEd.pic.picture) return;
  {
    EditorView view;
    // An image takes one active painter at a time, so this one has to end with its block before
    // ClearRestBox opens another on the same canvas.
    QPainter p(&pbox->Canvas());
    PaintPicType(PixEd.pic, p, false);
  }
  ClearRestBox();
  {
    // This view ends before RepaintStrip opens its own. Were they nested, the outer destructor
    // would write its older settings over those the inner one had just saved.
    EditorView view;
    SetPicScrollBars(PixEd.pic, 8, vsb, hsb);
  }
  pbox->update();
  RepaintStrip();
}

// Fills the canvas to the right of and below the picture with the window's colour, wiping what a
// larger picture or zoom left there.
void TPEditForm::ClearRestBox() {
  const BMFast* b = PixEd.pic.picture.get();
  if (!b) return;
  const int64_t z = PixEd.pic.zoom;
  // Where the picture ends in the box: width 100, first column 90 and zoom 8 give (100 - 90) * 8 =
  // 80, so filling starts at x 80. A picture scrolled out of view gives 0 and the whole width is
  // filled. The product is 64-bit so that a large picture cannot overflow it.
  const int64_t right = std::max<int64_t>(0, (int64_t{PixEd.coll ? PixEd.coll->width : b->width} - PixEd.pic.firstColumn) * z);
  const int64_t bottom = std::max<int64_t>(0, (int64_t{b->height} - PixEd.pic.firstRow) * z);
  QImage& c = pbox->Canvas();
  QPainter p(&c);
  const QColor back = pbox->palette().color(QPalette::Window);
  // The casts to int lie behind the comparison, so the value is known to be smaller than the
  // canvas.
  if (right < c.width()) p.fillRect(QRect(int(right), 0, c.width() - int(right), c.height()), back);
  if (bottom < c.height()) p.fillRect(QRect(0, int(bottom), c.width(), c.height() - int(bottom)), back);
  pbox->update();
}

void TPEditForm::ShowColorLabel(QLabel* label, int32_t color) {
  label->setText(platform::ToQString(PixelColorLabelText(color)));
  QPalette pal = label->palette();
  pal.setColor(QPalette::Window, platform::ColorRefToQColor(static_cast<uint32_t>(color)));
  // The text colour is worked out from the background, so the label's text stands out on dark and
  // light colours alike.
  pal.setColor(QPalette::WindowText, platform::ColorRefToQColor(static_cast<uint32_t>(ContrastTextColor(color))));
  label->setPalette(pal);
}

// Copies the tool, colours, zoom, file name and modal state from the globals into the controls.
// Code that changes one of these calls it afterwards; nothing here keeps a second copy.
void TPEditForm::SetLabels() {
  const PixCollObj* c = PixEd.coll.get();
  FileLabel->setText(c ? platform::ToQString(c->name) : FormText(28, "noname"));
  GroupBox1->setTitle(ToolText(PixelTool));
  for (const ToolDef& d : kTools) {
    // Button number 0 is shared by two tools, so trace is told apart by its tool number and
    // effects is what remains.
    QToolButton* b = d.button ? SB[size_t(d.button)] : d.tool == kPixelTrace ? SBTrace : SBEffects;
    // With dots on, the pen's button stays up and the Dots button is down instead, so one button
    // shows the current choice.
    if (b) b->setChecked(d.tool == PixelTool && !(d.tool == kPixelPen && PixelDotMode));
  }
  SBDot->setChecked(PixelTool == kPixelPen && PixelDotMode);
  pbox->setCursor(ToolCursor(PixelTool));
  ShowColorLabel(LCLabel, PixelLeftColor);
  ShowColorLabel(RCLabel, PixelRightColor);
  TrackBar1->setMaximum(kPixelMaxZoom);
  {
    // Blocked, because setValue would emit valueChanged and go back into the zoom handler.
    const QSignalBlocker block(TrackBar1);
    TrackBar1->setValue(PixEd.pic.zoom);
  }
  setWindowTitle(c ? platform::ToQString(platform::ShownFileName(ShownRelativeName(c->fileName))) : QString());
  ScaleLabel->setText(QString::number(PixEd.pic.zoom) + ":1");
  if (PixEd.modal) {
    OkSBtn->setText(FormText(1, "Ok"));
    CancelSBtn->setText(FormText(13, "Cancel"));
  }
  ModalPanel->setVisible(PixEd.modal);
  RefreshPixelStatus();
}

// The file panel's and the tool group's buttons carry theirs from the start.
void TPEditForm::SetHints() {
  const struct {
    QWidget* w;
    int n;
    const char* own;
  } hints[] = {{LCButton, 34, "Left colour"}, {RCButton, 35, "Right colour"}, {PlusBtn, 84, "Zoom in"},
               {MinusBtn, 85, "Zoom out"}, {ZeroBtn, 86, "Top left, 1:1"}, {S1Btn, 87, "1:1"},
               {SBAdd, 88, "Add a frame"}, {SBIns, 89, "Insert a frame"}, {SBDel, 90, "Delete the frame"},
               {SBCopy, 91, "Copy a frame here"}, {SBDown, 92, "Store the picture in the frame"},
               {FileLabel, 93, "Collection name"}, {TrackBar1, 94, "Zoom"}, {SBMovie, 167, "Movie"}};
  for (const auto& h : hints)
    if (h.w) h.w->setToolTip(FormText(h.n, h.own));
  // This tool has no interface text number, so its hint comes in the two languages directly.
  SBEffects->setToolTip(Said("Effects", "Ефекти"));
}

// Places the controls by hand: the right column downwards from the menu, the strip upwards from
// the status bar, and the picture in what remains. The steps build on each other's running x, y
// and stripY, so their order matters. It ends with a full repaint.
void TPEditForm::SetSizes() {
  const int w = width(), h = height();
  const int menuH = MainMenu1->sizeHint().height();
  MainMenu1->setGeometry(0, 0, w, menuH);
  const int statusH = stb->sizeHint().height();
  stb->setGeometry(0, h - statusH, w, statusH);
  // Left edge of the controls column: a window 760 wide gives 760 - 8 - 180 = 572.
  const int columnX = w - 8 - kColumn;
  int y = menuH + 4;
  FilePanel->move(columnX, y);
  y += FilePanel->height() + 4;
  GroupBox1->move(columnX, y);
  y += GroupBox1->height() + 4;
  Panel2->move(columnX, y);
  y += Panel2->height() + 4;
  int x = columnX;
  for (QPushButton* b : {PlusBtn, MinusBtn, ZeroBtn, S1Btn}) {
    b->setGeometry(x, y, 32, kButton);
    x += 34;
  }
  y += kButton + 4;
  TrackBar1->setGeometry(columnX, y, kColumn - 50, 22);
  ScaleLabel->setGeometry(columnX + kColumn - 46, y, 46, 22);
  y += 26;
  ModalPanel->move(columnX, y);
  ModalPanel->setVisible(PixEd.modal);

  // The strip gets about half the window, less one cell, and at least one cell. If a cell were 40
  // pixels, a window 800 wide would give 800 / 80 = 10, less one, so 9 cells.
  const int cells = std::max(1, int(std::lround(double(w) / (2 * kPixelStripCell))) - 1);
  PicStripCellCount = cells;
  const int stripY = h - statusH - kPixelStripCell - 4;
  const int stripW = cells * kPixelStripCell;
  const int side = 2 * 30;
  BtnVL2->setGeometry(4, stripY, 28, kPixelStripCell);
  BtnVL1->setGeometry(32, stripY, 28, kPixelStripCell);
  // The strip may not push the buttons after it into the controls column. With the column at 572,
  // at most 572 - 60 - 8 - 60 - 182 = 262 pixels are left, and the last of the seven buttons then
  // ends exactly at 572.
  vbox->setGeometry(4 + side, stripY, std::min(stripW, columnX - side - 8 - side - 7 * kButton), kPixelStripCell);
  // QRect's right() is the last pixel inside the rectangle, so one more is the first free one.
  const int afterStrip = vbox->geometry().right() + 1;
  BtnVR1->setGeometry(afterStrip, stripY, 28, kPixelStripCell);
  BtnVR2->setGeometry(afterStrip + 28, stripY, 28, kPixelStripCell);
  x = afterStrip + side + 4;
  for (QToolButton* b : {SBAdd, SBIns, SBDel, SBCopy, SBDown, SBMovie, SBSpeaker}) {
    b->setGeometry(x, stripY + (kPixelStripCell - kButton) / 2, kButton, kButton);
    x += kButton;
  }
  const int sbW = vsb->sizeHint().width();
  const int viewBottom = stripY - 4 - hsb->sizeHint().height();
  vsb->setGeometry(columnX - 4 - sbW, menuH, sbW, viewBottom - menuH);
  hsb->setGeometry(0, viewBottom, columnX - 4 - sbW, hsb->sizeHint().height());
  pbox->setGeometry(0, menuH, columnX - 4 - sbW, viewBottom - menuH);
  // Written while no EditorView is alive, since its destructor would replace these values with the
  // shared settings. The one opened below then picks up the new sizes.
  PixEd.view.viewWidth = pbox->width();
  PixEd.view.viewHeight = pbox->height();
  PixEd.view.stripCellCount = cells;
  if (PixEd.coll) {
    EditorView view;
    PixEd.coll->paintBoxWidth = vbox->width();
    PixEd.coll->paintBoxHeight = vbox->height();
    LayoutPicCollectionStrip(*PixEd.coll);
  }
  SetHints();
  RepaintPicture();
}

// Serves both colour buttons; `right` picks the global that is read and changed.
void TPEditForm::LCButtonClick(bool right) {
  int32_t& color = right ? PixelRightColor : PixelLeftColor;
  int32_t chosen = color;
  const QString caption = right ? FormText(35, "Right colour") : FormText(34, "Left colour");
  // The dialog writes to `chosen`, so a cancel leaves the drawing colour as it was.
  if (!PickColor(platform::FromQString(caption), color, chosen)) return;
  // Keeps the 24 colour bits and drops the high byte: 0x01FF8040 becomes 0xFF8040.
  color = chosen & 0xFFFFFF;
  SetLabels();
}

void TPEditForm::FileLabelClick() { EditPixelCollectionName(); }

// Asks for a text and draws it with its top left corner at (x, y) in the left colour. The drawing
// is done on a QImage, and the changed pixels are then carried back into the editor's bitmap.
// While the dialog runs, the same lambda is set as PixelTextApplyAction, so the text can be
// applied before the dialog closes.
void TPEditForm::DrawText(int32_t x, int32_t y) {
  QFont font = pbox->font();
  const int32_t background = PixelRightColor;
  const auto apply = [x, y](const std::string& text, const QFont& f) {
    // Looked up on each run, not captured, so the lambda holds no pointer to a picture that has
    // since been replaced.
    BMFast* b = PixEd.pic.picture.get();
    if (!b) return;
    // Has to come before the picture is read: a second run then starts without the text of the
    // first and does not draw over it.
    RestorePixelWorkingCopy();
    QImage image = MakeBMFastPicture(*b);
    {
      // The painter ends with this block, before the rows are read back below.
      QPainter p(&image);
      // Pixels are edited one by one: the text is drawn without blending into them.
      QFont crisp = f;
      crisp.setStyleStrategy(QFont::NoAntialias);
      p.setRenderHint(QPainter::TextAntialiasing, false);
      p.setFont(crisp);
      p.setPen(platform::ColorRefToQColor(static_cast<uint32_t>(PixelLeftColor)));
      p.setBrush(Qt::NoBrush);
      p.drawText(QRect(x, y, image.width(), image.height()), Qt::AlignLeft | Qt::AlignTop, platform::ToQString(text));
    }
    // Only the colour comes back; a pixel's high byte stays as it was.
    for (int32_t j = 0; j < b->height; ++j) {
      // Reading a row as QRgb relies on MakeBMFastPicture giving an image of 32 bits a pixel.
      const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(j));
      for (int32_t i = 0; i < b->width && i < image.width(); ++i) {
        const int32_t old = PeekBMFastPixel(*b, i, j);
        // Qt keeps red in the higher bits, the bitmap in the lowest byte: red 0x12, green 0x34 and
        // blue 0x56 become 0x563412.
        const int32_t c = qRed(row[i]) | (qGreen(row[i]) << 8) | (qBlue(row[i]) << 16);
        if ((old & 0xFFFFFF) != c) PokeBMFastPixel(*b, i, j, (old & int32_t(0xFF000000)) | c);
      }
    }
    RepaintPixelPicture();
  };
  PixelTextApplyAction = apply;
  std::string text;
  if (AskPixelText(text, font, background)) apply(text, font);
  // Taken back once the dialog is gone, as the lambda belongs to this one position.
  PixelTextApplyAction = nullptr;
}

void TPEditForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Laid out here because the final size is known by now; the labels follow, since they read the
  // engine's state.
  SetSizes();
  SetLabels();
  // A window that is hidden and shown again is laid out anew, but does not load its file a second
  // time.
  if (loaded_) return;
  loaded_ = true;
  // The file is loaded once the window is up, so its messages have a window to sit on.
  QTimer::singleShot(0, this, [this] {
    const std::string file = PixEd.fileToLoad;
    // The name is taken out before loading, so the request is used once. A blank name loads
    // nothing and leaves the picture as it is.
    PixEd.fileToLoad.clear();
    if (!TrimText(file).empty()) LoadPixelPicture(file);
    if (HasPendingError()) ShowCollectedErrors();
    SetLabels();
    RepaintPicture();
  });
}

void TPEditForm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  SetSizes();
}

// Turns mouse events on the picture, the strip and the file label into engine calls, in the
// watched widget's own coordinates. Returning true ends the event here; what is not handled goes
// to the base class.
bool TPEditForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == pbox) {
    const auto type = e->type();
    // Other event types leave before the cast below, which is valid for mouse events only.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
      return QDialog::eventFilter(watched, e);
    const auto* m = static_cast<QMouseEvent*>(e);
    switch (type) {
      case QEvent::MouseButtonPress:
        PixelMouseDown(int32_t(m->position().x()), int32_t(m->position().y()), ButtonOf(m->button()));
        return true;
      case QEvent::MouseMove:
        PixelMouseMove(int32_t(m->position().x()), int32_t(m->position().y()));
        return true;
      case QEvent::MouseButtonRelease:
        PixelMouseUp(int32_t(m->position().x()), int32_t(m->position().y()));
        return true;
      default:
        break;
    }
  } else if (watched == vbox && e->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() == Qt::LeftButton) {
      PixelStripClick(int32_t(m->position().x()));
      // Ends the question cursor that the copy button put on the strip; without a pending copy
      // this changes nothing.
      vbox->unsetCursor();
    }
    // Presses of the other buttons on the strip are swallowed without effect.
    return true;
  } else if (watched == FileLabel && e->type() == QEvent::MouseButtonPress) {
    FileLabelClick();
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

// Runs the editor until its window closes and returns the engine's okResult; false also when an
// editor is already open, in which case nothing is started.
bool RunPixelEditor(std::string_view fileName, bool modal) {
  if (OpenForm) return false;
  InstallCursorFiles();
  bool ok = false;
  {
    TPEditForm form;
    // A first size for the engine to start with; SetSizes puts in the laid-out one when the window
    // shows.
    PixEd.view.viewWidth = form.pbox->width();
    PixEd.view.viewHeight = form.pbox->height();
    // Comes after the form is built, so the hooks are in place when the engine starts.
    InitPixelEditor(fileName, modal);
    form.SetLabels();
    form.exec();
    // Read before the engine is shut down. DonePixelEditor runs inside the block, while the form
    // and its hooks are still alive.
    ok = PixEd.okResult;
    DonePixelEditor();
  }
  return ok;
}

// Null while no editor window exists.
TPEditForm* OpenPixelEditorForm() { return OpenForm; }

}  // namespace kv
