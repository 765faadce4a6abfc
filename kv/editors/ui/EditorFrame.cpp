/*
 * Provides what the editor windows share: the image the chart is drawn into, the rulers, tool
 * buttons, menus, scroll bars, status panels, file dialogs and the closing question. An editor
 * derives its window from EditorFrame, calls BuildFrame, and then loads its menu and connects its
 * scroll bars, since both need the widgets made there. User actions pass through RunEditorCommand,
 * which turns a failure into a collected error that the surrounding handler shows. Drawing goes
 * through the global PlotContext and ChartPaintArea, which FitViewImage ties to one view at a
 * time.
 */
#include "kv/editors/ui/EditorFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>

#include "kv/chart/view/ChartView.h"
#include "kv/chart/ui/ChartTextQt.h"
#include "kv/chart/ui/AlignDialog.h"
#include "kv/chart/ui/ViewDialogs.h"
#include "kv/foundation/CheckedCommand.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ui/BMFastQt.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Paths.h"
#include "platform/ScratchFolder.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/SaveFileDialog.h"

namespace kv {

namespace {
constexpr int kButtonSize = 20;
}  // namespace

// ---- The view ----

TEditorImageBox::TEditorImageBox(QWidget* parent) : QWidget(parent) {
  setObjectName("cbox");
  // Move events are needed without a pressed button too. The view takes no focus, so keys stay
  // with the window.
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::CrossCursor);
  // One pixel is enough for the canvas to have a valid image before FitViewImage gives the view
  // its real size.
  image = QImage(1, 1, QImage::Format_RGB32);
  image.fill(Qt::black);
  canvas = std::make_unique<ImageCanvas>(image);
}

// Only copies the finished image. Drawing on the canvas changes the image but not the screen until
// the widget is updated.
void TEditorImageBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, image);
}

// Call this whenever the view changes size. The order matters: the canvas is built on the image,
// so it goes before the image is replaced and is made anew afterwards. The old picture is lost,
// and the chart must be drawn again.
void FitViewImage(TEditorImageBox& box, const std::function<void()>& setViewRect) {
  box.canvas.reset();
  // A view not yet laid out may have width or height 0, which would give a null image that can't
  // be painted on; 1 is the least.
  box.image = QImage(std::max(box.width(), 1), std::max(box.height(), 1), QImage::Format_RGB32);
  box.image.fill(Qt::black);
  box.canvas = std::make_unique<ImageCanvas>(box.image);
  // A plain pointer to a canvas the box owns. It must be set again on each call, because the
  // previous canvas has just been deleted.
  PlotContext.canvas = box.canvas.get();
  // The corners are inclusive pixels: a view of 800 by 600 gives 0, 0, 799, 599.
  InitIRect(ChartPaintArea, 0, 0, box.image.width() - 1, box.image.height() - 1);
  // The callback runs once the paint area is known and before ScreenClipRect is used to size the
  // plot bitmap, so it is the place to set the view's rectangles.
  setViewRect();
  if (!PlotContext.bitmap) PlotContext.bitmap = std::make_unique<BMFast>();
  ResizePlotBitmap(ScreenClipRect);
}

// ---- Rulers ----

TRulerBox::TRulerBox(bool vertical, QWidget* parent) : QWidget(parent), vertical_(vertical) {
  setObjectName(vertical ? "vgbox" : "hgbox");
}

void TRulerBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawRuler(p, width(), height(), vertical_, false);
  // The mark is a pixel position along the ruler; a negative one draws no line.
  if (mark >= 0) {
    p.setPen(Qt::red);
    if (vertical_)
      p.drawLine(0, mark, width(), mark);
    else
      p.drawLine(mark, 0, mark, height());
  }
}

// ---- The frame ----

QToolButton* NewFrameToolButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setFixedSize(kButtonSize, kButtonSize);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

void PlacePanelButton(QToolButton* b, int32_t n, const PanelGrid& grid) {
  // n counts from 0 and fills the rows from the left. With 3 per row, button 4 lands in column 1
  // of row 1, one size right of and below the grid's corner. perRow must not be 0.
  b->move(grid.left + (n % grid.perRow) * grid.size, grid.top + (n / grid.perRow) * grid.size);
}

// Buttons are 20 pixels, with 2 more for the panel. Five buttons in one row need 102 by 22;
// otherwise they stand three to a row, (5 + 2) / 3 = 2 rows, 42 high at the fixed width. No
// buttons give a height of 2, or 22 with atLeastOneRow.
void FitToolPanel(QFrame* panel, int32_t buttons, bool oneRow, bool atLeastOneRow) {
  if (oneRow) {
    panel->resize(2 + buttons * kButtonSize, kButtonSize + 2);
    return;
  }
  const int32_t rows = (buttons + 2) / 3;
  panel->resize(kPanelWidth, 2 + (atLeastOneRow ? std::max(rows, 1) : rows) * kButtonSize);
}

QToolButton* NewPanelButton(QWidget* panel, const char* name, const char* glyph, int hint, const char* fallback,
                            bool toggle, int size) {
  auto* b = new QToolButton(panel);
  b->setObjectName(name);
  b->setText(QString::fromUtf8(glyph));
  // A hint number of 0 means no tooltip.
  if (hint) b->setToolTip(FormText(hint, fallback));
  b->setFixedSize(size, size);
  b->setCheckable(toggle);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Sets up a chart view on a one-pixel image when the caller needs one. The text painter and the
// dialogs are installed in either case.
ScratchChartView::ScratchChartView(bool needed) {
  if (needed) {
    image_ = QImage(1, 1, QImage::Format_RGB32);
    canvas_ = std::make_unique<ImageCanvas>(image_);
    IRectObj box;
    InitIRect(box, 0, 0, 0, 0);
    InitChartView(box, canvas_.get());
  }
  InstallChartTextPainter();
  InstallChartDialogs();
}

ScratchChartView::~ScratchChartView() {
  // canvas_ also records whether the constructor opened a chart view, so a view opened elsewhere
  // stays open. Members are destroyed after this body, so the canvas still exists during
  // DoneChartView.
  if (canvas_) DoneChartView();
}

// mayClose is called without a null test, so each editor has to supply it.
EditorFrame::EditorFrame(QWidget* parent, bool (*mayClose)()) : QDialog(parent), mayClose_(mayClose) {
  setWindowFlag(Qt::WindowMinimizeButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
}

EditorFrame::~EditorFrame() {
  ClearMainMenu(menu_);
  if (store_) FreeHardStack(store_);
}

// MainMenu1 must exist, so BuildFrameMenuBar or BuildFrame comes first. Menu items carry a tag,
// and the command text for it stays in store_, which has to live as long as the menu bar can be
// used.
void EditorFrame::LoadFrameMenu(const std::string& file, std::function<void(const std::string&)> exec,
                                std::function<void()> beforeItem) {
  ReadMenuFile(menu_, store_, file);
  BuildMenuBar(*MainMenu1, menu_, [this, exec = std::move(exec), beforeItem = std::move(beforeItem)](int32_t tag) {
    RunEditorCommand([&] {
      // Runs inside the same RunEditorCommand as the item, so a failure here is collected and
      // reported like one of the command itself.
      if (beforeItem) beforeItem();
      CallMenuItemCommand(store_, tag, exec);
    });
    if (HasPendingError()) ShowCollectedErrors();
  });
}

// Asks mayClose_ until it agrees once, then remembers that in closing_. QDialog's closeEvent calls
// reject on a visible dialog, so a single close comes through here twice, and without the flag the
// user would be asked twice.
bool EditorFrame::LetClose() {
  if (!closing_ && !mayClose_()) {
    if (HasPendingError()) ShowCollectedErrors();
    return false;
  }
  closing_ = true;
  return true;
}

void EditorFrame::closeEvent(QCloseEvent* e) {
  if (!LetClose()) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void EditorFrame::reject() {
  if (LetClose()) QDialog::reject();
}

void EditorFrame::ShowHistory(bool undo, bool redo) {
  if (!MainMenu1 || !store_) return;
  for (QAction* a : MainMenu1->findChildren<QAction*>()) {
    // Tags count from 1 and the stored texts from 0: tag 3 reads text 2. Actions without data,
    // such as submenu titles, give 0 and are skipped.
    const int32_t tag = a->data().toInt();
    if (tag < 1 || tag > store_->count) continue;
    const std::string word = TextToUpper(TrimText(HardStackText(*store_, tag - 1)));
    // The whole command must match after trimming and upper-casing, so "Undo" is found but "Undo
    // all" is not.
    if (word == "UNDO") a->setEnabled(undo);
    else if (word == "REDO") a->setEnabled(redo);
  }
}

// Builds a menu from the file, shows it and runs the chosen command. The store is local and is
// freed on both ways out. Returns the chosen tag, even if its command failed, and 0 if the menu
// was dismissed or couldn't be read.
int32_t EditorFrame::RunFilePopup(const std::string& file, char kind, QPoint globalAt, const char* name,
                                  const std::function<void(const std::string&)>& exec,
                                  const std::function<void(int32_t tag)>& shown) {
  MenuTree tree;
  MenuCommandStore store;
  ReadPopupMenuFile(file, tree, store, kind);
  if (HasPendingError()) {
    if (store) FreeHardStack(store);
    ShowCollectedErrors();
    return 0;
  }
  QMenu menu(this);
  menu.setObjectName(name);
  int32_t chosen = 0;
  // The handler only notes the tag. The command runs after exec has returned, when the menu has
  // closed and shown has been called, with 0 if nothing was chosen.
  BuildPopupMenu(menu, tree, [&chosen](int32_t tag) { chosen = tag; });
  menu.exec(globalAt);
  if (shown) shown(chosen);
  if (chosen) RunEditorCommand([&] { CallMenuItemCommand(store, chosen, exec); });
  if (store) FreeHardStack(store);
  if (HasPendingError()) ShowCollectedErrors();
  return chosen;
}

void EditorFrame::BuildFrameMenuBar() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
}

void EditorFrame::BuildStatusBar(const char* panelName, int32_t stretched) {
  stb = new QStatusBar(this);
  stb->setObjectName("stb");
  stb->setSizeGripEnabled(false);
  for (size_t i = 0; i < panels.size(); ++i) {
    panels[i] = new QLabel(stb);
    panels[i]->setObjectName(QString("%1%2").arg(panelName).arg(i));
    // The panel with the index stretched takes the spare width; an index outside the panels
    // stretches none.
    stb->addWidget(panels[i], int32_t(i) == stretched ? 1 : 0);
  }
}

// Widgets made later lie above their earlier siblings, so the labels come after the view that
// makeView creates. Nothing is positioned here.
void EditorFrame::BuildFrame(const std::function<void()>& makeView) {
  QDialog* form = this;
  BuildFrameMenuBar();
  makeView();
  hgbox = new TRulerBox(false, form);
  vgbox = new TRulerBox(true, form);
  hs = new QScrollBar(Qt::Horizontal, form);
  hs->setObjectName("hs");
  vs = new QScrollBar(Qt::Vertical, form);
  vs->setObjectName("vs");
  BuildStatusBar("stbPanel", 2);
  CoordLabel = NewFrameLabel("CoordLabel");
  rcoordlabel = NewFrameLabel("rcoordlabel");
  ModeLabel = NewFrameLabel("ModeLabel");
  ObjectLabel = NewFrameLabel("ObjectLabel");
}

QLabel* EditorFrame::NewFrameLabel(const char* name) {
  auto* l = new QLabel(this);
  l->setObjectName(name);
  return l;
}

void EditorFrame::BuildZoomImage() {
  plmiimage = NewFrameLabel("plmiimage");
  plmiimage->setText("±");
  plmiimage->setAlignment(Qt::AlignCenter);
  plmiimage->setFrameShape(QFrame::Box);
  plmiimage->installEventFilter(this);
}

void EditorFrame::ConnectScrollBars(std::function<int32_t(bool vertical, int32_t position)> scroll) {
  for (QScrollBar* bar : {hs, vs}) {
    // At this signal sliderPosition already holds the requested place while value is still the old
    // one. The callback returns the position actually reached, and the bar is set to that.
    // scrolling_ ignores signals that arrive while a scroll is being handled.
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar, scroll](int) {
      if (scrolling_) return;
      scrolling_ = true;
      int32_t at = bar->sliderPosition();
      if (!RunEditorCommand([&] { at = scroll(bar == vs, at); })) ShowCollectedErrors();
      bar->setValue(at);
      scrolling_ = false;
    });
  }
}

void EditorFrame::UpdateFrameScrollBars() {
  scrolling_ = true;
  for (QScrollBar* bar : {hs, vs}) {
    const ScrollBarValues v = ViewScrollBarValues(bar == vs);
    // The range goes first, since setValue clamps to the range in force and would cut a new
    // position to the old limits.
    bar->setRange(v.minimum, v.maximum);
    bar->setPageStep(std::max(v.largeChange, 1));
    bar->setSingleStep(std::max(v.smallChange, 1));
    bar->setValue(v.position);
  }
  scrolling_ = false;
}

// For use in the window's event filter. A false result lets the event go on; a press on the image
// is consumed even if its command fails.
bool EditorFrame::ZoomImagePressed(QObject* watched, QEvent* e, void (*press)(int32_t x, int32_t y, int32_t width)) {
  if (watched != plmiimage || e->type() != QEvent::MouseButtonPress) return false;
  const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
  if (!RunEditorCommand([&] { press(at.x(), at.y(), plmiimage->width()); })) ShowCollectedErrors();
  return true;
}

void EditorFrame::MarkRulers(int32_t x, int32_t y) {
  hgbox->mark = x;
  vgbox->mark = y;
  hgbox->update();
  vgbox->update();
}

// Kind 6 repaints the horizontal ruler, 5 the vertical one and 8 both; other kinds do nothing.
void EditorFrame::RepaintRulers(int32_t kind) {
  if (kind == 6 || kind == 8) hgbox->update();
  if (kind == 5 || kind == 8) vgbox->update();
}

void EditorFrame::SetStatusPanel(int32_t panel, std::string_view text) {
  if (panel >= 0 && panel < int32_t(panels.size())) panels[size_t(panel)]->setText(platform::ToQString(text));
}

void EditorFrame::PassKeyToEditor(QKeyEvent* e, const std::function<bool(int32_t vk)>& editorKey) {
  const int32_t vk = VirtualKeyOf(e->key());
  bool taken = false;
  // A failed command counts as taken. An Escape whose handler failed therefore shows the error and
  // leaves the window open. Keys without a virtual key code skip the editor.
  if (!RunEditorCommand([&] { taken = vk && editorKey(vk); }) || taken) {
    if (HasPendingError()) ShowCollectedErrors();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(e);
}

// Collects the error text but doesn't show it; the caller decides when to call
// ShowCollectedErrors.
bool RunEditorCommand(const std::function<void()>& command) {
  std::string why;
  if (RunChecked(command, why)) return true;
  PushErrorText(why);
  return false;
}

int32_t EditorYesNoCancel(std::string_view caption, std::string_view text) {
  bool cancelled = false;
  const bool yes = AskYesNo(caption, text, cancelled);
  // Cancel is tested before the answer: -1 for cancel, 1 for yes, 0 for no.
  return cancelled ? -1 : yes ? 1 : 0;
}

bool EditorFrame::AnswerYesNo(std::string_view caption, std::string_view text) {
  bool cancelled = false;
  return AskYesNo(caption, text, cancelled) && !cancelled;
}

std::string EditorFrame::ChooseEditorFile(QWidget* parent, int32_t type, std::string_view proposed, bool save,
                                          bool upperCaseFilter) {
  // Fonts are spelt as the shipped font is, and as the font editor names them: the save
  // dialog adds the first extension to a name typed without one.
  const std::string ext = type == FileTypeOfExtension("KVV") ? std::string("KvV") : FileTypeExtension(type);
  // The extension is offered in its own spelling and in lower case, and in upper case where that
  // differs: KvV gives "*.KvV *.kvv *.KVV".
  QString patterns = "*." + platform::ToQString(ext) + " *." + platform::ToQString(TextToLower(ext));
  if (upperCaseFilter || ext != TextToUpper(ext)) patterns += " *." + platform::ToQString(TextToUpper(ext));
  const QString filter = platform::ToQString(FileTypeDescription(type)) + " (" + patterns + ")";
  return RunEditorFileDialog(parent, save ? FormText(76, "Save as") : FormText(74, "Browse"), filter, proposed, save);
}

std::string MenuFileOr(const std::string& named, const char* shipped) {
  // An empty name falls back to the shipped file in the program folder.
  return named.empty() ? ProgramDir + "/" + shipped : named;
}

std::string RunEditorFileDialog(QWidget* parent, const QString& title, const QString& filter,
                                std::string_view proposed, bool save) {
  QFileDialog d(parent, title, QString::fromStdString(platform::ResolvePath(WorkDir)), filter);
  d.setObjectName(save ? "SaveDialog1" : "OpenDialog1");
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The editors ask their own question before replacing a file.
  d.setOption(QFileDialog::DontConfirmOverwrite);
  if (save) platform::AddFilterExtension(d);
  // A scratch file is offered by its name in the work folder: a copy saved inside the
  // scratch folder would go with it.
  if (!proposed.empty()) d.selectFile(platform::ToQString(platform::ShownFileName(proposed)));
  // An empty string stands for cancel, so callers must test for it before using the name.
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::string();
  return platform::FromQString(d.selectedFiles().front());
}

bool EditorFrame::AskViewScale(int32_t& scale) { return ExecuteScaleDlg(scale); }

bool EditorFrame::AskReferencePoint(IPoint& point) { return ExecuteReperDlg(point); }

}  // namespace kv
