/*
 * Runs an editor window with its files in tabs, from building the widgets to storing its state on
 * closing. The entry functions at the end create the form on the stack, point the debug stop hook
 * at it, fill it through OpenTextEditor, run it with exec() and read its results before it is
 * destroyed. The painted boxes hold no text: they show an image the form draws into and pass mouse
 * events back to it. File numbers count from 1, with 0 for none, while tabs count from 0. Layout
 * and font measures come before the view is computed, since lines and columns are converted to
 * pixels with them.
 */
#include "kv/foundation/KeptChanges.h"
#include "kv/language/ui/KvTextEditForm.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <algorithm>
#include <filesystem>

#include "kv/foundation/Colors.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/ui/CompForm.h"
#include "kv/language/ui/KvSearchText.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "platform/ScratchFolder.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "kv/language/ui/KvTextEditShared.h"

namespace kv {

using namespace textedit;

// Static, so the search settings outlive the window that filled them.
SearchRecord TKvEditForm1::Search;

namespace textedit {

// Set by the form's constructor; the destructor clears it only when it still points to that form.
TKvEditForm1* OpenForm = nullptr;

}  // namespace textedit

TKvEditForm1* OpenEditorForm() { return OpenForm; }

// ---- the text area ----

TKvEditBox::TKvEditBox(TKvEditForm1* form, QWidget* parent) : QWidget(parent), form_(form) {
  // The image covers the whole box, so Qt need not erase the background before each paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves must arrive with no button pressed too, because the hover tip needs the last mouse
  // position.
  setMouseTracking(true);
}

// The caret and the tip are laid over the image and never drawn into it, so a blink or a new tip
// needs just an update of the box, not a new drawing of the text.
void TKvEditBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, image);
  if (!caret.isEmpty()) {
    // Exclusive-or keeps the character under the caret readable. The normal mode must come back
    // afterwards, or the tip would be mixed with the text too.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(caret, caretColour);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  if (!tip.isEmpty()) {
    const QFontMetrics m(font());
    // Two pixels are left free on each side: a tip 50 wide and 16 high gets a box of 54 by 20.
    const QRect r(tipAt, QSize(m.horizontalAdvance(tip) + 4, m.height() + 4));
    p.fillRect(r, QColor(0, 64, 64));
    p.setPen(QColor(0, 255, 255));
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, hence the
    // shrinking by one.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.drawText(r.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, tip);
  }
}

void TKvEditBox::resizeEvent(QResizeEvent*) {
  // A box with no width or height keeps its old image, since an empty QImage cannot be painted on.
  if (image.size() != size() && width() > 0 && height() > 0) {
    // A new QImage holds undefined pixels until it is filled.
    image = QImage(size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    // A hidden box gets its size only when shown, after the text was drawn: draw it again.
    form_->PaintFile();
  }
}

void TKvEditBox::mousePressEvent(QMouseEvent* e) { form_->MousePress(e); }
void TKvEditBox::mouseMoveEvent(QMouseEvent* e) { form_->MouseMove(e); }
void TKvEditBox::mouseReleaseEvent(QMouseEvent* e) { form_->MouseRelease(e); }
void TKvEditBox::wheelEvent(QWheelEvent* e) {
  // Qt reports 120 units for one notch, and the division drops anything smaller. Turning the wheel
  // away from the user is positive but must lower the top line, so 240 becomes Wheel(-2), two
  // lines up.
  const int notches = e->angleDelta().y() / 120;
  if (notches != 0) form_->Wheel(-notches);
}

// ---- the form ----

TKvEditForm1::TKvEditForm1(bool modal, QWidget* parent) : QDialog(parent), modal_(modal) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  resize(720, 520);
  MainMenu1 = new QMenuBar(this);
  stb = new QStatusBar(this);
  stb->setSizeGripEnabled(true);
  // The clicks on the status bar reach the form through eventFilter.
  stb->installEventFilter(this);
  const int widths[4] = {70, 90, 220, 180};
  for (size_t i = 0; i < panels.size(); ++i) {
    panels[i] = new QLabel(stb);
    panels[i]->setMinimumWidth(widths[i]);
    stb->addWidget(panels[i], i == 2 ? 1 : 0);
  }
  Timer1 = new QTimer(this);
  Timer1->setInterval(kCaretInterval);
  connect(Timer1, &QTimer::timeout, this, &TKvEditForm1::TimerTick);
  tc = new QTabBar(this);
  tc->setFocusPolicy(Qt::NoFocus);
  tc->setExpanding(false);
  connect(tc, &QTabBar::currentChanged, this, [this](int index) {
    // The tab bar also sends this signal when code adds tabs; switching_ holds it back while
    // files_ and the tabs are out of step.
    if (!switching_ && index >= 0) SwitchEditorFile(index + 1);
  });
  ebox = new TKvEditBox(this, this);
  ebox->setCursor(Qt::IBeamCursor);
  mbox = new TKvEditBox(this, this);
  vs = new QScrollBar(Qt::Vertical, this);
  hs = new QScrollBar(Qt::Horizontal, this);
  for (QWidget* w : std::initializer_list<QWidget*>{vs, hs, ebox, mbox}) w->setFocusPolicy(Qt::NoFocus);
  // The column range is the same for all files and is set once; the line range depends on the file
  // and is set in RecomputeView.
  hs->setRange(0, kEditorColumnMax);
  hs->setPageStep(10);
  // Qt sends actionTriggered when the slider position has moved but the value has not. Single
  // steps are therefore counted from the file's own top line, and pages and drags read
  // sliderPosition().
  connect(vs, &QScrollBar::actionTriggered, this, [this](int action) {
    TCFile* f = CurrentFile();
    if (!f) return;
    if (action == QAbstractSlider::SliderSingleStepAdd) return ScrollEditorView(f->topLine + 1, f->leftColumn);
    if (action == QAbstractSlider::SliderSingleStepSub) return ScrollEditorView(f->topLine - 1, f->leftColumn);
    if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub ||
        action == QAbstractSlider::SliderMove)
      ScrollEditorView(vs->sliderPosition(), f->leftColumn);
  });
  connect(hs, &QScrollBar::actionTriggered, this, [this](int action) {
    TCFile* f = CurrentFile();
    if (f && action != QAbstractSlider::SliderNoAction) ScrollEditorView(f->topLine, hs->sliderPosition());
  });
  okbutton = new QPushButton(this);
  cancelbutton = new QPushButton(this);
  for (QPushButton* b : {okbutton, cancelbutton}) {
    // The buttons are neither default nor focusable, so Enter stays a line break in the text and
    // the form keeps the keys.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
  }
  connect(okbutton, &QPushButton::clicked, this, [this] {
    // Set before close(), because closeEvent turns it into the dialog's result. A failed save
    // takes it back and leaves the window open.
    okResult_ = true;
    SaveEditorFile();
    if (HasPendingError()) {
      okResult_ = false;
      return ShowEditorErrors();
    }
    close();
  });
  connect(cancelbutton, &QPushButton::clicked, this, [this] {
    okResult_ = false;
    // Holds for this one close(), where CloseQuery then asks nothing. It is reset because the
    // close can be refused while a program runs, and a later close must ask again.
    dropChanges_ = true;
    close();
    dropChanges_ = false;
  });
  dragTimer_.setInterval(kDragInterval);
  // While the mouse rests outside the box no move events come, so each tick scrolls one step and
  // carries the selection along. PointToPlace limits the outside point to the shown lines and
  // columns, so the selection ends at the edge of the view.
  connect(&dragTimer_, &QTimer::timeout, this, [this] {
    TCFile* f = CurrentFile();
    if (!f || !dragging_) return;
    int32_t top = f->topLine, left = f->leftColumn;
    if (dragDirection_ == 1) --left;
    if (dragDirection_ == 2) --top;
    if (dragDirection_ == 3) ++left;
    if (dragDirection_ == 4) ++top;
    ScrollEditorView(top, left);
    const TextPlace p = PointToPlace(dragPoint_);
    f->SetSelection(anchor_.anchor, p);
    anchor_.lastDrag = p;
    f->caretLine = p.line;
    f->caretColumn = p.column;
    PaintFile();
  });
  setFocusPolicy(Qt::StrongFocus);
  OpenForm = this;
}

TKvEditForm1::~TKvEditForm1() {
  if (OpenForm == this) OpenForm = nullptr;
}

TCFile* TKvEditForm1::CurrentFile() const {
  // Null when current_ is 0 or beyond the list; the callers rely on this test instead of checking
  // the number themselves.
  return current_ >= 1 && current_ <= FileCount() ? files_[static_cast<size_t>(current_ - 1)].get() : nullptr;
}

std::vector<std::string> TKvEditForm1::OpenNames() const {
  std::vector<std::string> names;
  for (const auto& f : files_) names.push_back(f->name);
  return names;
}

// Returns the file's number, or 0 when it is not open, so the result also serves as a yes or no.
// The plain comparison of names goes first, and paths are resolved only when it finds nothing.
int32_t TKvEditForm1::FindOpen(std::string_view name) const {
  const std::string upper = TextToUpper(TrimText(name));
  for (int32_t k = 1; k <= FileCount(); ++k)
    if (TextToUpper(File(k).name) == upper) return k;
  // The same file under another spelling (a full name, another case).
  auto native = [](std::string_view n) {
    // Works on the spelling of the path alone, so the file need not exist: "a/../b.txt" and
    // "b.txt" come out equal.
    return std::filesystem::absolute(platform::ResolvePath(TrimText(n))).lexically_normal();
  };
  const std::filesystem::path path = native(name);
  for (int32_t k = 1; k <= FileCount(); ++k)
    if (native(File(k).name) == path) return k;
  return 0;
}

// A type without a drawing set of its own takes the window's current set, so colourSet can be used
// as an index less one.
void TKvEditForm1::SetFileType(TCFile& f, int32_t type) {
  f.fileType = type;
  f.mode = MakeEditorMode(type);
  const int32_t set = DrawingSetOfType(type);
  f.colourSet = set > 0 ? set : currentSet_;
}

// The order matters: the stored files are restored before the asked one is looked up, so a file
// already among them is switched to and not opened twice.
bool TKvEditForm1::OpenTextEditor(int32_t type, std::string_view name) {
  if (!IsEditorType(type)) {
    ShowMessageWindow(InterfaceText(161), InterfaceText(161) + " /editor type");
    return false;
  }
  DropCompiled();
  editorType_ = type;
  for (auto& s : sets_) s = DefaultAttrComplect();
  currentSet_ = CurrentSetOfEditor(type);
  // Type 35 borrows from type 2: its extension here, and the type of the new file below when
  // nothing was restored.
  extension_ = FileTypeExtension(type == 35 ? 2 : type);
  files_.clear();
  current_ = 0;
  const std::string menuFile = MenuFileOfType(type);
  if (platform::FileExists(menuFile)) {
    ReadMenuFile(menu_, store_, menuFile);
    commands_.clear();
    if (store_)
      for (int32_t k = 0; k < store_->count; ++k) commands_.push_back(HardStackText(*store_, k));
    BuildMenuBar(*MainMenu1, menu_, [this](int32_t tag) { ExecTextEditCommand(tag); });
  }
  okbutton->setText(Q(InterfaceText(1)));
  cancelbutton->setText(Q(InterfaceText(13)));

  ReadStateFile();
  // Sets are numbered from 1, so set 1 is element 0. The restored colours replace the defaults of
  // the current set only.
  EditorState state = RestoreEditorState(editorType_, sets_[static_cast<size_t>(currentSet_ - 1)]);
  sets_[static_cast<size_t>(currentSet_ - 1)] = state.colours;
  // The states are those SaveState writes: 1 minimised, 2 normal, 3 maximised. A window closed
  // while minimised opens at its default size.
  if (state.haveBounds && state.bounds.state != 1) {
    const EditorWindowBounds& b = state.bounds;
    if (state.bounds.state == 3) setWindowState(Qt::WindowMaximized);
    else if (b.right > b.left && b.bottom > b.top) setGeometry(b.left, b.top, b.right - b.left, b.bottom - b.top);
  }
  mainProgram_ = state.mainProgram;
  ApplyColourSet();
  // The first addTab makes the tab bar report a current tab before the file is in files_, so
  // switching is held back until both lists match.
  switching_ = true;
  for (auto& f : state.files) {
    SetFileType(*f, f->fileType);
    tc->addTab(Q(NonameShown(f->name)));
    files_.push_back(std::move(f));
  }
  switching_ = false;
  if (files_.empty()) {
    NewEditorFile(editorType_ == 35 ? 2 : editorType_);
  } else {
    // The stored number may not fit the files that came back: 5 with three files becomes 3, and 0
    // becomes 1.
    current_ = std::clamp(state.current, 1, FileCount());
  }
  setWindowTitle(Caption(!mainProgram_.empty() ? mainProgram_ : CurrentFile()->name));
  LayOut();
  ShowFile();
  // A modal edit drops the errors gathered up to here, so what is shown afterwards comes from
  // opening its own file.
  if (modal_) ClearAllErrors();
  ShowEditorErrors();
  const std::string n = TrimText(name);
  // A modal edit opens the name even when no such file exists; otherwise a missing file is passed
  // over silently.
  if (!n.empty() && !FindOpen(n) && (modal_ || platform::FileExists(n))) {
    OpenEditorFile(n, false);
    ShowEditorErrors();
  } else if (!n.empty() && FindOpen(n)) {
    SwitchEditorFile(FindOpen(n));
  }
  ShowLastRunError();
  Timer1->start();
  return true;
}

void TKvEditForm1::ApplyColourSet() {
  MeasureFont();
  if (CurrentFile()) PaintFile();
}

// Takes the font size from the current file's colour set, or from the window's set while no file
// is open. One width serves for all characters because the font is fixed-pitch. Both measures are
// at least 1, since the view arithmetic divides by them.
void TKvEditForm1::MeasureFont() {
  TCFile* f = CurrentFile();
  const TAttrComplect& c = sets_[static_cast<size_t>((f ? f->colourSet : currentSet_) - 1)];
  QFont font = platform::MakeFont("Courier New", c.fontSize);
  ebox->setFont(font);
  const QFontMetrics m(font);
  charWidth_ = std::max(1, m.horizontalAdvance(QLatin1Char('W')));
  // "Wy" has a tall letter and one that reaches below the line, so both fit in the height.
  lineHeight_ = std::max(1, m.boundingRect(QStringLiteral("Wy")).height());
}

// The menu and status bar take the top and bottom, the modal buttons a strip above the status bar,
// and the text what is left. The lower limits keep all sizes positive in a very small window.
void TKvEditForm1::LayOut() {
  const bool margin = editorType_ == 1 || editorType_ == 12;
  const int menuHeight = MainMenu1->sizeHint().height();
  MainMenu1->setGeometry(0, 0, width(), menuHeight);
  const int statusHeight = stb->sizeHint().height();
  stb->setGeometry(0, height() - statusHeight, width(), statusHeight);
  mbox->setVisible(margin);
  // The margin box stands at 2 and is 15 wide, with a gap of 3, so the rest starts at 20.
  const int left = margin ? 2 + 15 + 3 : 0;
  const int tabWidth = std::max(60, width() - left - 5);
  int bottom = height() - statusHeight;
  okbutton->setVisible(modal_);
  cancelbutton->setVisible(modal_);
  if (modal_) {
    okbutton->setGeometry(left, bottom - 27, 75, 25);
    cancelbutton->setGeometry(left + 77, bottom - 27, 75, 25);
    bottom -= 28;
  }
  const int tabTop = menuHeight + 2;
  const int tabHeight = tc->sizeHint().height();
  tc->setGeometry(left, tabTop, tabWidth, tabHeight);
  const int top = tabTop + tabHeight + 2;
  const int barWidth = vs->sizeHint().width();
  // With bottom 500, top 60 and a scroll bar 16 high, the text gets 500 - 1 - 60 - 16 - 4 = 419
  // pixels. The bar then starts at 482 and ends at 498, still above the bottom.
  const int textHeight = std::max(20, bottom - 1 - top - hs->sizeHint().height() - topMargin_);
  const int textWidth = std::max(40, tabWidth - barWidth - 5 - leftMargin_ / 2);
  ebox->setGeometry(left, top, textWidth, textHeight);
  vs->setGeometry(left + tabWidth - barWidth, top, barWidth, textHeight);
  hs->setGeometry(left, top + textHeight + topMargin_ / 2 + 1, textWidth, hs->sizeHint().height());
  mbox->setGeometry(2, top, 15, textHeight);
  if (CurrentFile()) PaintFile();
}

void TKvEditForm1::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  LayOut();
}

QPoint TKvEditForm1::PlacePixel(int32_t line, int32_t column) const {
  const TCFile* f = CurrentFile();
  if (!f) return {};
  return {(column - f->leftColumn) * charWidth_ + leftMargin_, (line - f->topLine) * lineHeight_ + topMargin_};
}

TextPlace TKvEditForm1::PointToPlace(QPoint p) const {
  TCFile* f = CurrentFile();
  if (!f) return {};
  const double y = p.y() - lineHeight_ / 2;
  int32_t line = static_cast<int32_t>(std::nearbyint((y - topMargin_) / lineHeight_ + f->topLine));
  int32_t column = static_cast<int32_t>(std::nearbyint(static_cast<double>(p.x() - leftMargin_) / charWidth_ + f->leftColumn));
  line = std::clamp(line, f->topLine, f->bottomLine);
  line = std::clamp(line, 0, std::max<int32_t>(f->text.lineCount - 1, 0));
  column = std::clamp(column, f->leftColumn, f->rightColumn);
  return {line, std::clamp(column, 0, kEditorColumnMax)};
}

void TKvEditForm1::RecomputeView() {
  TCFile* f = CurrentFile();
  if (!f) return;
  const QFontMetrics m(ebox->font());
  const int room = ebox->width() - 2 * leftMargin_;
  // The extra one counts the partly visible column: a room of 640 with width 8 gives 81. Lines are
  // counted only when they fit whole.
  visibleColumns_ = std::max(1, room / charWidth_ + 1);
  visibleLines_ = std::max(1, (ebox->height() - 2 * topMargin_) / lineHeight_);
  f->bottomLine = f->topLine + visibleLines_;
  f->rightColumn = f->leftColumn + visibleColumns_;
  const QSignalBlocker b1(vs), b2(hs);
  // The range goes before the value, or Qt would cut the value to the old file's range.
  vs->setRange(0, std::max<int32_t>(f->text.lineCount - 1, 0));
  vs->setPageStep(visibleLines_);
  vs->setValue(f->topLine);
  hs->setValue(f->leftColumn);
}

// ---- closing ----

bool TKvEditForm1::CloseQuery() {
  // True lets the window close. False keeps it open, after Cancel or a failed save.
  if (modal_ && dropChanges_) return true;
  const int32_t keep = current_;
  for (int32_t k = 1; k <= FileCount(); ++k) {
    if (!File(k).text.modified) continue;
    if (EndingUnasked()) {
      TCFile& f = File(k);
      // With nobody to ask, the changes are written to a copy through the callback, and closing
      // goes on.
      KeepChangesAside(f.name, "", [&f](const std::string& copy) { return SaveEditorText(f, copy); });
      continue;
    }
    // Shows the file the question is about. When the answer stops the closing, that file stays
    // current, and files asked about earlier keep their saves.
    SwitchEditorFile(k);
    bool declined = false;
    if (!AskSaveEditorFile(File(k), &declined)) return false;
    // A modal edit saved by Yes on the way out holds the change: its caller takes it as
    // after OK.
    if (modal_ && !declined) okResult_ = true;
  }
  // The state keeps the file that was current.
  SwitchEditorFile(keep);
  return true;
}

void TKvEditForm1::closeEvent(QCloseEvent* e) {
  if (running_) {
    // The run ends first; the window closes when the run is back.
    if (Stopped()) ContinueRun(true);
    else RunState.stopFlag = 1;
    closeAfterRun_ = true;
    e->ignore();
    return;
  }
  // When the caller is to run the file after the window closes, nothing is asked here.
  if (!runDialog_ && !CloseQuery()) {
    e->ignore();
    ShowEditorErrors();
    return;
  }
  Timer1->stop();
  // Must run while the files and the window's geometry still exist.
  SaveState();
  DropCompiled();
  e->accept();
  // Ends exec() in RunEditor; the results are then read from the form's fields.
  done(okResult_ ? QDialog::Accepted : QDialog::Rejected);
}

void TKvEditForm1::SaveState() {
  std::vector<TCFile*> list;
  for (auto& f : files_) list.push_back(f.get());
  EditorWindowBounds b;
  // A maximised window stores the bounds it returns to, not those of the full screen.
  const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  // QRect's right and bottom are the last pixels inside, so one is added: left 100 and width 720
  // give right() 819, stored as 820, and opening gets 820 - 100 = 720 again.
  b = {g.left(), g.top(), g.right() + 1, g.bottom() + 1, isMaximized() ? 3 : isMinimized() ? 1 : 2};
  StoreEditorState(editorType_, list, current_, mainProgram_, b, sets_[static_cast<size_t>(currentSet_ - 1)]);
  WriteStateFile();
}

// ---- the entries ----

namespace {

// StepHandler is a plain function with no form of its own, so it finds the editor here.
TKvEditForm1* StepTarget = nullptr;

// With no editor to answer the stop, the run is told to end.
void StepHandler(TProg* program, int32_t line) {
  if (StepTarget) StepTarget->EditorStepHandler(program, line);
  else RunState.stopFlag = 1;
}

// Saves the step target, the hook and the function list and puts them back afterwards, so one
// editor can open on top of another. The callback runs while the form is still alive, and not at
// all when opening failed.
bool RunEditor(std::string_view name, int32_t type, bool modal, TKvEditForm1*& out,
               const std::function<void(TKvEditForm1&)>& after) {
  const DebugStopProc savedHook = DebugStopHook;
  TKvEditForm1* savedTarget = StepTarget;
  PushFunctionList();
  bool opened = false;
  {
    TKvEditForm1 form(modal);
    out = &form;
    StepTarget = &form;
    DebugStopHook = StepHandler;
    opened = form.OpenTextEditor(type, name);
    if (opened) {
      if (!modal) form.setWindowFlag(Qt::WindowMinimizeButtonHint, false);
      form.exec();
      after(form);
    }
    out = nullptr;
  }
  // The closed editor no longer answers the run machine's stops.
  StepTarget = savedTarget;
  // StepHandler without a target behind it would end each run that stops, so no hook is put back
  // in that case.
  DebugStopHook = savedHook == StepHandler && !savedTarget ? nullptr : savedHook;
  PopFunctionList();
  return opened;
}

}  // namespace

// When the editor type is refused, runDialog is false and the name and parameters stay as given.
// The name also stays when no file was opened.
bool RunTextEditor(std::string& name, int32_t type, bool& runDialog, std::string& parameters) {
  runDialog = false;
  TKvEditForm1* form = nullptr;
  return RunEditor(name, type, false, form, [&](TKvEditForm1& f) {
    name = f.LastOpenedName().empty() ? name : f.LastOpenedName();
    runDialog = f.RunDialogRequested();
    if (f.CurrentFile()) parameters = f.CurrentFile()->parameters;
  });
}

bool EditTextFileModal(std::string_view name, int32_t type, bool& ok) {
  // Stays false when the editor could not open, so a refused type looks like Cancel to the caller.
  ok = false;
  TKvEditForm1* form = nullptr;
  RunEditor(name, type, true, form, [&](TKvEditForm1& f) { ok = f.OkResult(); });
  return ok;
}

}  // namespace kv
