#include "kv/language/ui/KvTextEditForm.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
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
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/language/CompileDriver.h"
#include "kv/language/FunctionList.h"
#include "kv/language/KvVarType.h"
#include "kv/language/RunEl.h"
#include "kv/language/RunMachine.h"
#include "kv/language/SystemStart.h"
#include "kv/language/TProg.h"
#include "kv/language/ui/CompForm.h"
#include "kv/language/ui/ConfigurationText.h"
#include "kv/language/ui/KvSearchText.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "platform/ScratchFolder.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"

namespace kv {

SearchRecord TKvEditForm1::Search;

namespace {

TKvEditForm1* OpenForm = nullptr;

constexpr int kErrUnknownCommand = 38;
constexpr int kErrNoFile = 40;
constexpr int kCaretInterval = 450;
constexpr int kDragInterval = 20;

QString Q(std::string_view s) { return platform::ToQString(s); }
QString Caption(std::string_view file) { return Q(platform::ShownFileName(file)); }
QColor C(int32_t c) { return platform::ColorRefToQColor(static_cast<uint32_t>(c)); }

// Editor command words.
enum Word {
  kNewText = 1, kNewMenu, kNewProg, kLoad, kClose, kSave, kSaveAs, kSaveAll, kExit, kExport, kImport,
  kSearch, kReplace, kSearchNext, kSearchAll, kWinToDos, kDosToWin, kAllToSmall, kAllToCapit, kNoTabs,
  kClipR, kRun, kProgPars, kExpress, kColourText, kColourBack, kColourBlock, kColour1, kColour2,
  kColourString, kColourNumber, kColourRemark, kFontSize, kStyle1N, kStyle1B, kStyle1I, kStyle2N,
  kStyle2B, kStyle2I, kUndo, kTransToE, kTransFromE, kCopyClip, kPasteClip, kHelp, kAbout, kCompile,
  kInspect, kRunTo, kShowStack, kStop, kStepInto, kStepOver, kMainProg
};

std::string MenuFileOfType(int32_t type) {
  const DefaultFileNameSet& d = DefaultFiles;
  switch (type) {
    case 1: return d.programEditorMenu;
    case 4: return d.menuEditorMenu;
    case 11: return d.configEditorMenu;
    case 12: return d.dialogEditorMenu;
    default: return d.textEditorMenu;
  }
}

}  // namespace

TKvEditForm1* OpenEditorForm() { return OpenForm; }

// ---- the text area ----

TKvEditBox::TKvEditBox(TKvEditForm1* form, QWidget* parent) : QWidget(parent), form_(form) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void TKvEditBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, image);
  if (!caret.isEmpty()) {
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(caret, caretColour);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  if (!tip.isEmpty()) {
    const QFontMetrics m(font());
    const QRect r(tipAt, QSize(m.horizontalAdvance(tip) + 4, m.height() + 4));
    p.fillRect(r, QColor(0, 64, 64));
    p.setPen(QColor(0, 255, 255));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.drawText(r.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, tip);
  }
}

void TKvEditBox::resizeEvent(QResizeEvent*) {
  if (image.size() != size() && width() > 0 && height() > 0) {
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
    if (!switching_ && index >= 0) SwitchEditorFile(index + 1);
  });
  ebox = new TKvEditBox(this, this);
  ebox->setCursor(Qt::IBeamCursor);
  mbox = new TKvEditBox(this, this);
  vs = new QScrollBar(Qt::Vertical, this);
  hs = new QScrollBar(Qt::Horizontal, this);
  for (QWidget* w : std::initializer_list<QWidget*>{vs, hs, ebox, mbox}) w->setFocusPolicy(Qt::NoFocus);
  hs->setRange(0, kEditorColumnMax);
  hs->setPageStep(10);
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
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
  }
  connect(okbutton, &QPushButton::clicked, this, [this] {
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
    close();
  });
  dragTimer_.setInterval(kDragInterval);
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
  return current_ >= 1 && current_ <= FileCount() ? files_[static_cast<size_t>(current_ - 1)].get() : nullptr;
}

std::vector<std::string> TKvEditForm1::OpenNames() const {
  std::vector<std::string> names;
  for (const auto& f : files_) names.push_back(f->name);
  return names;
}

int32_t TKvEditForm1::FindOpen(std::string_view name) const {
  const std::string upper = TextToUpper(TrimText(name));
  for (int32_t k = 1; k <= FileCount(); ++k)
    if (TextToUpper(File(k).name) == upper) return k;
  // The same file under another spelling (a full name, another case).
  auto native = [](std::string_view n) {
    return std::filesystem::absolute(platform::ResolvePath(TrimText(n))).lexically_normal();
  };
  const std::filesystem::path path = native(name);
  for (int32_t k = 1; k <= FileCount(); ++k)
    if (native(File(k).name) == path) return k;
  return 0;
}

void TKvEditForm1::SetFileType(TCFile& f, int32_t type) {
  f.fileType = type;
  f.mode = MakeEditorMode(type);
  const int32_t set = DrawingSetOfType(type);
  f.colourSet = set > 0 ? set : currentSet_;
}

bool TKvEditForm1::OpenTextEditor(int32_t type, std::string_view name) {
  if (!IsEditorType(type)) {
    ShowMessageWindow(InterfaceText(161), InterfaceText(161) + " /editor type");
    return false;
  }
  DropCompiled();
  editorType_ = type;
  for (auto& s : sets_) s = DefaultAttrComplect();
  currentSet_ = CurrentSetOfEditor(type);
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
  EditorState state = RestoreEditorState(editorType_, sets_[static_cast<size_t>(currentSet_ - 1)]);
  sets_[static_cast<size_t>(currentSet_ - 1)] = state.colours;
  if (state.haveBounds && state.bounds.state != 1) {
    const EditorWindowBounds& b = state.bounds;
    if (state.bounds.state == 3) setWindowState(Qt::WindowMaximized);
    else if (b.right > b.left && b.bottom > b.top) setGeometry(b.left, b.top, b.right - b.left, b.bottom - b.top);
  }
  mainProgram_ = state.mainProgram;
  ApplyColourSet();
  switching_ = true;
  for (auto& f : state.files) {
    SetFileType(*f, f->fileType);
    tc->addTab(Q(f->name));
    files_.push_back(std::move(f));
  }
  switching_ = false;
  if (files_.empty()) {
    NewEditorFile(editorType_ == 35 ? 2 : editorType_);
  } else {
    current_ = std::clamp(state.current, 1, FileCount());
  }
  setWindowTitle(Caption(!mainProgram_.empty() ? mainProgram_ : CurrentFile()->name));
  LayOut();
  ShowFile();
  if (modal_) ClearAllErrors();
  ShowEditorErrors();
  const std::string n = TrimText(name);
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

void TKvEditForm1::MeasureFont() {
  TCFile* f = CurrentFile();
  const TAttrComplect& c = sets_[static_cast<size_t>((f ? f->colourSet : currentSet_) - 1)];
  QFont font = platform::MakeFont("Courier New", c.fontSize);
  ebox->setFont(font);
  const QFontMetrics m(font);
  charWidth_ = std::max(1, m.horizontalAdvance(QLatin1Char('W')));
  lineHeight_ = std::max(1, m.boundingRect(QStringLiteral("Wy")).height());
}

void TKvEditForm1::LayOut() {
  const bool margin = editorType_ == 1 || editorType_ == 12;
  const int menuHeight = MainMenu1->sizeHint().height();
  MainMenu1->setGeometry(0, 0, width(), menuHeight);
  const int statusHeight = stb->sizeHint().height();
  stb->setGeometry(0, height() - statusHeight, width(), statusHeight);
  mbox->setVisible(margin);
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
  visibleColumns_ = std::max(1, room / charWidth_ + 1);
  visibleLines_ = std::max(1, (ebox->height() - 2 * topMargin_) / lineHeight_);
  f->bottomLine = f->topLine + visibleLines_;
  f->rightColumn = f->leftColumn + visibleColumns_;
  const QSignalBlocker b1(vs), b2(hs);
  vs->setRange(0, std::max<int32_t>(f->text.lineCount - 1, 0));
  vs->setPageStep(visibleLines_);
  vs->setValue(f->topLine);
  hs->setValue(f->leftColumn);
}

namespace {

// The colours of a character: text colour, background, and its keyword style.
struct CharLook {
  int32_t ink, paper;
  uint8_t style;
  bool operator==(const CharLook&) const = default;
};

}  // namespace

void TKvEditForm1::PaintLine(int32_t line) {
  TCFile* f = CurrentFile();
  if (!f || ebox->image.isNull()) return;
  const TAttrComplect& c = sets_[static_cast<size_t>(f->colourSet - 1)];
  CommentState state;
  ResetCommentState(state);
  if (f->colouring) state = CommentStateAt(*f, line);
  QPainter p(&ebox->image);
  const QFont base = ebox->font();
  QFont fonts[3] = {base, base, base};
  fonts[1].setBold(true);
  fonts[2].setItalic(true);
  const QFontMetrics metrics(base);
  const bool stopped = f->running && Stopped();
  const int32_t from = line < 0 ? f->topLine : line;
  const int32_t to = line < 0 ? f->topLine + visibleLines_ + 1 : line + 1;
  if (line < 0) p.fillRect(ebox->image.rect(), C(c.background));
  if (from < f->topLine) return;
  SkipTextBufLines(f->text, from);
  for (int32_t l = from; l < to; ++l) {
    const int y = (l - f->topLine) * lineHeight_ + topMargin_;
    if (y >= ebox->height() - topMargin_ / 2) break;
    const std::string text = l < f->text.lineCount ? ReadTextBufLine(f->text) : std::string();
    const std::vector<uint8_t> attr =
        f->colouring && l < f->text.lineCount ? LineAttributes(text, f->mode, state) : std::vector<uint8_t>();
    p.fillRect(QRect(0, y, ebox->width(), lineHeight_), C(c.background));
    // Background tints of debugging and of an error line.
    int32_t linePaper = c.background;
    if (stopped) {
      linePaper = l == f->debugLine ? InterpolateColor(c.background, ComposeColor(0, 0, 0, 255), 0.6)
                                    : InterpolateColor(c.background, ComposeColor(0, 255, 255, 255), 0.3);
    } else if (f->debugLine > 0) {
      const int32_t d = std::abs(l - f->debugLine);
      if (d <= 2) linePaper = InterpolateColor(c.background, ComposeColor(0, 255, 0, 0), 0.3 - 0.1 * d);
    }
    auto look = [&](int32_t col) {  // col 0-based
      const uint8_t a = col < static_cast<int32_t>(attr.size()) ? attr[static_cast<size_t>(col)] : 0;
      const uint8_t before = col > 0 && col - 1 < static_cast<int32_t>(attr.size()) ? attr[static_cast<size_t>(col - 1)] : 0;
      CharLook k{c.text, linePaper, 0};
      if ((a | before) & kAttrRemark) k.ink = c.remark;
      else if ((a | before) & kAttrString) k.ink = c.string;
      else if (a & kAttrNumber) k.ink = c.number;
      else if (a & kAttrKeyword1) k.ink = c.keyword1;
      else if (a & kAttrKeyword2) k.ink = c.keyword2;
      if (!((a | before) & (kAttrRemark | kAttrString))) {
        if (a & kAttrStyle1) k.style = c.style1;
        else if (a & kAttrStyle2) k.style = c.style2;
      }
      if (f->HasSelection()) {
        const TextPlace at{l, col};
        auto before2 = [](TextPlace x, TextPlace y) { return x.line < y.line || (x.line == y.line && x.column < y.column); };
        if (!before2(at, f->SelectionStart()) && before2(at, f->SelectionEnd())) k.paper = c.selection;
      }
      return k;
    };
    // Runs of equal looks, each character on its own grid place.
    int32_t col = f->leftColumn;
    const int32_t end = std::min(f->rightColumn, kEditorColumnMax);
    while (col < end) {
      const CharLook k = look(col);
      int32_t stop = col + 1;
      while (stop < end && look(stop) == k) ++stop;
      const int x = (col - f->leftColumn) * charWidth_ + leftMargin_;
      const QRect r(x, y, (stop - col) * charWidth_, lineHeight_);
      if (k.paper != c.background) p.fillRect(r, C(k.paper));
      if (col < static_cast<int32_t>(text.size())) {
        const int32_t n = std::min<int32_t>(stop, static_cast<int32_t>(text.size())) - col;
        p.setFont(fonts[std::min<uint8_t>(k.style, 2)]);
        p.setPen(C(k.ink));
        const QString s = Q(std::string_view(text).substr(static_cast<size_t>(col), static_cast<size_t>(n)));
        for (int i = 0; i < s.size(); ++i)
          p.drawText(x + i * charWidth_, y + metrics.ascent(), QString(s[i]));
      }
      col = stop;
    }
  }
  p.end();
  if (line < 0) PaintMargin();
  PlaceCaret();
  ebox->update();
}

void TKvEditForm1::PaintFile() {
  if (switching_ || !CurrentFile()) return;
  painted_ = true;
  RecomputeView();
  PaintLine(-1);
  UpdateStatusBar();
}

void TKvEditForm1::PaintMargin() {
  TCFile* f = CurrentFile();
  if (!f || !mbox->isVisible() || mbox->image.isNull()) return;
  QPainter p(&mbox->image);
  p.fillRect(mbox->image.rect(), palette().window());
  p.setRenderHint(QPainter::Antialiasing);
  if (f->debugMargin || f->debugLine >= 0) {
    for (int32_t l = f->topLine; l <= f->bottomLine && l < f->text.lineCount; ++l) {
      const int y = (l - f->topLine) * lineHeight_ + topMargin_ + lineHeight_ / 2;
      if (l == f->debugLine) {
        p.setBrush(Stopped() ? Qt::green : Qt::red);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(7, y), lineHeight_ / 4, lineHeight_ / 4);
        continue;
      }
      if (!f->debugMargin || !loaded_) continue;
      int32_t kind = 0;
      for (const LineTableEntry& e : loaded_->lineTable)
        if (e.line == l + 1 && e.kind >= 1 && e.kind <= 5) kind = std::max(kind, e.kind);
      if (kind == 0) continue;
      p.setBrush(kind == 5 ? QColor(0, 0, 255) : QColor(128, 128, 128));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPoint(7, y), lineHeight_ / 6, lineHeight_ / 6);
    }
  }
  p.end();
  mbox->update();
}

void TKvEditForm1::PlaceCaret() {
  TCFile* f = CurrentFile();
  if (!f) return;
  const QPoint at = PlacePixel(f->caretLine, f->caretColumn);
  const TAttrComplect& c = sets_[static_cast<size_t>(f->colourSet - 1)];
  ebox->caretColour = C(c.text);
  const bool inside = f->caretLine >= f->topLine && f->caretLine < f->bottomLine && f->caretColumn >= f->leftColumn &&
                      f->caretColumn < f->rightColumn;
  ebox->caret = inside && caretShown_ ? QRect(at.x(), at.y() + 2, 2, std::max(1, lineHeight_ - 4)) : QRect();
  ebox->update();
}

void TKvEditForm1::ScrollEditorView(int32_t top, int32_t left) {
  TCFile* f = CurrentFile();
  if (!f) return;
  top = std::clamp(top, 0, std::max<int32_t>(f->text.lineCount - 1, 0));
  left = std::clamp(left, 0, kEditorColumnMax);
  if (top == f->topLine && left == f->leftColumn) return;
  f->topLine = top;
  f->leftColumn = left;
  PaintFile();
}

void TKvEditForm1::MakeCaretVisible() {
  TCFile* f = CurrentFile();
  if (!f) return;
  RecomputeView();
  int32_t top = f->topLine, left = f->leftColumn;
  if (f->caretLine < f->topLine) top = f->caretLine;
  else if (f->caretLine >= f->bottomLine) top = f->caretLine - visibleLines_ / 2;
  if (f->caretColumn < f->leftColumn || f->caretColumn >= f->rightColumn) left = std::max(f->caretColumn - 10, 0);
  ScrollEditorView(top, left);
}

void TKvEditForm1::UpdateStatusBar() {
  TCFile* f = CurrentFile();
  if (!f) return;
  panels[0]->setText(QString("%1:%2").arg(f->caretLine + 1).arg(f->caretColumn + 1));
  panels[1]->setText(QString("%1/%2").arg(f->text.lineCount).arg(f->text.length));
  if (f->text.modified != f->modifiedMark) {
    f->modifiedMark = f->text.modified;
    DrawTab(current_);
    UpdateEditorMenus();
  }
  if (editorType_ == 1 || editorType_ == 12)
    panels[3]->setText(QString("sz:%1").arg(MemoryCounter));
}

void TKvEditForm1::DrawTab(int32_t n) {
  if (n < 1 || n > FileCount()) return;
  const TCFile& f = File(n);
  tc->setTabText(n - 1, Q(f.name));
  tc->setTabTextColor(n - 1, f.modifiedMark ? QColor(Qt::blue) : palette().color(QPalette::WindowText));
}

// ---- files ----

void TKvEditForm1::ShowFile() {
  TCFile* f = CurrentFile();
  if (!f) return;
  switching_ = true;
  tc->setCurrentIndex(current_ - 1);
  switching_ = false;
  MeasureFont();
  PaintFile();
  UpdateEditorMenus();
}

void TKvEditForm1::SwitchEditorFile(int32_t n) {
  if (n < 1 || n > FileCount()) return;
  current_ = n;
  anchor_ = {};
  ShowFile();
  if (mainProgram_.empty()) setWindowTitle(Caption(CurrentFile()->name));
}

void TKvEditForm1::NewEditorFile(int32_t type) {
  if (FileCount() >= kEditorFileCapacity) return;
  auto f = std::make_unique<TCFile>();
  f->name = MakeNonameFileName(type, OpenNames());
  SetFileType(*f, type);
  SetTextBufText(f->text, {});
  f->text.modified = 0;
  files_.push_back(std::move(f));
  switching_ = true;
  tc->addTab(Q(files_.back()->name));
  switching_ = false;
  current_ = FileCount();
  ShowFile();
}

void TKvEditForm1::OpenEditorFile(std::string_view name, bool newTab) {
  int32_t type = FileTypeOfName(name);
  if (!IsEditorType(type)) type = editorType_ == 35 ? 2 : editorType_;
  if (newTab) {
    if (const int32_t open = FindOpen(name)) {
      SwitchEditorFile(open);
      if (!AskSaveEditorFile(File(open))) return;
    } else {
      const int32_t before = FileCount();
      NewEditorFile(type);
      if (FileCount() == before) return;
    }
  }
  TCFile& f = *CurrentFile();
  lastOpened_ = TrimText(name);
  DropCompiled();
  f.ClearSelection();
  f.debugLine = -1;
  f.caretLine = f.caretColumn = 0;
  f.undo.reset();
  SetFileType(f, type);
  f.name = ShownRelativeName(name);
  LoadEditorText(f, f.name);
  f.topLine = f.leftColumn = 0;
  setWindowTitle(Caption(f.name));
  DrawTab(current_);
  ShowFile();
}

bool TKvEditForm1::AskSaveEditorFile(TCFile& f) {
  if (!f.text.modified) return true;
  PaintFile();
  bool cancelled = false;
  const bool yes = AskYesNo(InterfaceText(12), "\"" + f.name + "\" " + InterfaceText(11), cancelled);
  if (cancelled) return false;
  if (yes) {
    const int32_t keep = current_;
    for (int32_t k = 1; k <= FileCount(); ++k)
      if (&File(k) == &f) current_ = k;
    SaveEditorFile();
    current_ = keep;
  }
  return !HasPendingError();
}

bool TKvEditForm1::NeverSaved(const TCFile& f) {
  return f.name.empty() || TextToUpper(f.name).rfind("NONAME_", 0) == 0;
}

void TKvEditForm1::SaveEditorFile() {
  TCFile* f = CurrentFile();
  if (!f) return;
  if (NeverSaved(*f)) return SaveEditorFileAs();
  if (!SaveEditorText(*f, f->name)) return;
  DrawTab(current_);
  setWindowTitle(Caption(f->name));
  f->undo.reset();
  UpdateStatusBar();
  UpdateEditorMenus();
  if (!ProgramRunning && DropCacheHook) DropCacheHook();
}

void TKvEditForm1::SaveEditorFileAs() {
  TCFile* f = CurrentFile();
  if (!f) return;
  // A scratch file is offered by its name in the work folder, where a copy outlives the edit.
  const QString chosen = QFileDialog::getSaveFileName(this, Said("Save As", "Запис като"), Caption(f->name),
                                                      Q(MakeFileTypeFilter(f->fileType, true)), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
  if (chosen.isEmpty()) return;
  std::string name = platform::FromQString(chosen);
  if (SplitFileName(name).ext.empty()) name = ApplyFileExtension(name, FileTypeExtension(f->fileType), false);
  name = ShownRelativeName(name);
  const std::string old = f->name;
  f->name = name;
  // A read-only text may go under a new name.
  if (TextToUpper(old) != TextToUpper(name)) f->readOnlyReason.clear();
  SaveEditorFile();
}

void TKvEditForm1::SaveAllEditorFiles() {
  const int32_t keep = current_;
  for (int32_t k = 1; k <= FileCount() && !HasPendingError(); ++k) {
    current_ = k;
    if (File(k).text.modified) SaveEditorFile();
    File(k).modifiedMark = File(k).text.modified;
    DrawTab(k);
  }
  current_ = keep;
  ShowFile();
}

void TKvEditForm1::CloseEditorFile() {
  TCFile* f = CurrentFile();
  if (!f || FileCount() <= 1 || !AskSaveEditorFile(*f)) return;
  files_.erase(files_.begin() + (current_ - 1));
  switching_ = true;
  tc->removeTab(current_ - 1);
  switching_ = false;
  current_ = std::min(current_, FileCount());
  ShowFile();
}

void TKvEditForm1::ShowEditorErrors() {
  if (!HasPendingError()) return;
  ShowErrorListWindow(InterfaceText(161), ErrorTextStack.get());
  ClearAllErrors();
}

// ---- commands ----

void TKvEditForm1::ExecTextEditCommand(int32_t n) {
  if (n < 1 || n > static_cast<int32_t>(commands_.size())) {
    PushErrorNumberText(kErrUnknownCommand, std::to_string(n));
  } else {
    const std::string text = TextToUpper(TrimText(commands_[static_cast<size_t>(n - 1)]));
    const int32_t word = FindEditCommandWord(text);
    if (word == 0) PushErrorNumberText(kErrUnknownCommand, std::to_string(n) + "/" + text);
    else ExecEditWord(word);
  }
  if (!isVisible() && result() != 0) return;
  PlaceCaret();
  UpdateEditorMenus();
  ShowEditorErrors();
}

void TKvEditForm1::ExecEditWord(int32_t word) {
  TCFile* f = CurrentFile();
  if (!f) return;
  const bool ownType = f->fileType == editorType_;
  switch (word) {
    case kNewText: return NewEditorFile(2);
    case kNewMenu: return NewEditorFile(4);
    case kNewProg: return NewEditorFile(editorType_ == 35 ? 2 : editorType_);
    case kLoad: {
      const QString chosen = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          Q(MakeFileTypeFilter(editorType_ == 35 ? 2 : editorType_, true)),
                                                          nullptr, QFileDialog::DontUseNativeDialog);
      if (chosen.isEmpty()) return;
      std::string name = platform::FromQString(chosen);
      if (SplitFileName(name).ext.empty()) name = ApplyFileExtension(name, extension_, false);
      name = MakeWorkDirRelative(name);
      if (!platform::FileExists(name)) return PushErrorNumberText(kErrNoFile, name);
      const bool emptyNoname = FileCount() == 1 && f->text.length == 0 && TextToUpper(f->name).rfind("NONAME_1", 0) == 0;
      return OpenEditorFile(name, !emptyNoname);
    }
    case kClose: return CloseEditorFile();
    case kSave: return SaveEditorFile();
    case kSaveAs: return SaveEditorFileAs();
    case kSaveAll: return SaveAllEditorFiles();
    case kExit: close(); return;
    case kExport: {
      if (!f->HasSelection()) return;
      const QString chosen = QFileDialog::getSaveFileName(this, "Export", Q(f->name), Q(MakeFileTypeFilter(f->fileType, true)),
                                                          nullptr, QFileDialog::DontUseNativeDialog);
      if (chosen.isEmpty()) return;
      const std::string name = platform::FromQString(chosen);
      const int io = platform::WriteFileReplacing(name, SelectedText(*f));
      if (io != 0) {
        IoErrorCode = io;
        ReportIoError(name);
      }
      return;
    }
    case kImport: {
      const QString chosen = QFileDialog::getOpenFileName(this, FormText(54, "Import"), QString(), QString(), nullptr,
                                                          QFileDialog::DontUseNativeDialog);
      if (chosen.isEmpty()) return;
      TCFile in;
      LoadEditorText(in, platform::FromQString(chosen));
      TakeUndoPoint(*f, InterfaceText(16));
      PasteText(*f, in.text.block);
      return PaintFile();
    }
    case kSearch:
    case kReplace:
    case kSearchNext:
    case kSearchAll: return SearchCommand(word);
    case kWinToDos: TransformSelection(*f, 'D'); return PaintFile();
    case kDosToWin: TransformSelection(*f, 'W'); return PaintFile();
    case kAllToSmall: TransformSelection(*f, 'S'); return PaintFile();
    case kAllToCapit: TransformSelection(*f, 'C'); return PaintFile();
    case kNoTabs: TransformSelection(*f, 'N'); return PaintFile();
    case kClipR: TransformSelection(*f, 'R'); return PaintFile();
    case kTransToE: TransformSelection(*f, 'E'); return PaintFile();
    case kTransFromE: TransformSelection(*f, 'B'); return PaintFile();
    case kRun:
      if (f->running && Stopped()) return ContinueRun(false);
      return RunEditorProgram();
    case kProgPars: return ProgramParameters();
    case kExpress:
      if (ExpressionWindowHook) ExpressionWindowHook();
      return;
    case kColourText:
    case kColourBack:
    case kColourBlock:
    case kColour1:
    case kColour2:
    case kColourString:
    case kColourNumber:
    case kColourRemark:
      if (ownType) PickColour(word);
      return;
    case kFontSize:
      if (ownType) FontSizeCommand();
      return;
    case kStyle1N:
    case kStyle1B:
    case kStyle1I:
    case kStyle2N:
    case kStyle2B:
    case kStyle2I:
      if (ownType) StyleCommand(word);
      return;
    case kUndo: UndoEdit(*f); return PaintFile();
    case kCopyClip: return CopySelection();
    case kPasteClip:
      TakeUndoPoint(*f, "clipboard");
      return PasteClipboard();
    case kHelp: return Help();
    case kAbout:
      if (AboutBoxHook) AboutBoxHook("Text editor");
      return;
    case kCompile: CompileEditorProgram(); return;
    case kInspect: return Inspect();
    case kRunTo: return RunToCaret();
    case kShowStack: return ShowStack();
    case kStop:
      if (Stopped()) ContinueRun(true);
      return;
    case kStepInto:
    case kStepOver:
      if (Stopped()) Step(word == kStepInto);
      return;
    case kMainProg: return MainProgramCommand();
    default: return;
  }
}

void TKvEditForm1::UpdateEditorMenus() {
  TCFile* f = CurrentFile();
  if (!f) return;
  const bool stopped = f->running && Stopped();
  const TAttrComplect& c = sets_[static_cast<size_t>(currentSet_ - 1)];
  bool anyModified = false;
  for (const auto& file : files_) anyModified = anyModified || file->text.modified;
  const QList<QAction*> heads = MainMenu1->actions();
  const auto wordOf = [this](const QAction* a) {
    const int32_t tag = a->data().toInt();
    return tag >= 1 && tag <= static_cast<int32_t>(commands_.size())
               ? FindEditCommandWord(TextToUpper(TrimText(commands_[static_cast<size_t>(tag - 1)])))
               : 0;
  };
  const auto debugging = [](int32_t word) {
    return word == kInspect || word == kShowStack || word == kStop || word == kStepInto || word == kStepOver ||
           word == kRunTo || word == kRun;
  };
  for (QAction* a : MainMenu1->findChildren<QAction*>()) {
    const int32_t word = wordOf(a);
    if (stopped) {
      // The debugging commands stay within reach: the menu that holds them stays open too,
      // wherever the menu file puts it.
      bool holds = false;
      if (heads.contains(a) && a->menu())
        for (const QAction* item : a->menu()->actions()) holds = holds || debugging(wordOf(item));
      a->setEnabled(holds || debugging(word));
      continue;
    }
    a->setEnabled(true);
    switch (word) {
      case kStyle1N: case kStyle1B: case kStyle1I:
        a->setCheckable(true);
        a->setChecked(c.style1 == word - kStyle1N);
        break;
      case kStyle2N: case kStyle2B: case kStyle2I:
        a->setCheckable(true);
        a->setChecked(c.style2 == word - kStyle2N);
        break;
      case kClose: a->setEnabled(FileCount() > 1); break;
      case kSaveAll: a->setEnabled(anyModified); break;
      case kWinToDos: case kDosToWin: case kAllToSmall: case kAllToCapit: case kNoTabs: case kClipR: case kExport:
      case kCopyClip:
        a->setEnabled(f->HasSelection());
        break;
      case kUndo:
        a->setText(Q(InterfaceText(8) + " " + TrimText(f->undoName)));
        a->setEnabled(f->undo != nullptr);
        break;
      case kSearchNext: a->setEnabled(!Search.search.empty()); break;
      case kRun: case kProgPars:
        a->setEnabled(f->fileType == editorType_ && (editorType_ == 1 || editorType_ == 12));
        break;
      case kPasteClip: {
        const QMimeData* m = QApplication::clipboard()->mimeData();
        a->setEnabled(m && m->hasText());
        break;
      }
      case kInspect: a->setEnabled(loaded_ != nullptr); break;
      case kStop: case kShowStack: case kStepInto: case kStepOver: a->setEnabled(false); break;
      default: break;
    }
  }
  for (QAction* h : heads) {
    const QString t = h->text();
    if (t == Q(InterfaceText(9)) || t == Q(InterfaceText(10))) h->setEnabled(f->fileType == editorType_);
  }
}

void TKvEditForm1::PickColour(int32_t word) {
  TAttrComplect& c = sets_[static_cast<size_t>(currentSet_ - 1)];
  int32_t* targets[] = {&c.text, &c.background, &c.selection, &c.keyword1, &c.keyword2, &c.string, &c.number, &c.remark};
  int32_t* slot = targets[word - kColourText];
  const std::string caption = word <= kColour2 ? InterfaceText(21 + word - kColourText)
                              : word == kColourString ? "STRINGS" : word == kColourNumber ? "NUMBERS" : "REMARKS";
  int32_t chosen = 0;
  if (!PickColor(caption, *slot & 0xFFFFFF, chosen)) return;
  *slot = chosen & 0xFFFFFF;
  ApplyColourSet();
}

void TKvEditForm1::StyleCommand(int32_t word) {
  TAttrComplect& c = sets_[static_cast<size_t>(currentSet_ - 1)];
  if (word <= kStyle1I) c.style1 = static_cast<uint8_t>(word - kStyle1N);
  else c.style2 = static_cast<uint8_t>(word - kStyle2N);
  ApplyColourSet();
  UpdateEditorMenus();
}

void TKvEditForm1::FontSizeCommand() {
  TAttrComplect& c = sets_[static_cast<size_t>(currentSet_ - 1)];
  int32_t size = c.fontSize;
  if (!AskInteger("Font Size", InterfaceText(33), size, 100, 4)) return;
  c.fontSize = std::clamp(size, 4, 100);
  ApplyColourSet();
}

void TKvEditForm1::SearchCommand(int32_t word) {
  TCFile& f = *CurrentFile();
  if (word == kSearch || word == kReplace) {
    if (!SearchTextDialog(word == kReplace, Search)) return;
    Search.replaceMode = word == kReplace;
  }
  if (Search.search.empty()) return;
  MakeCaretVisible();
  RunSearch(f, Search, word == kSearchAll);
  MakeCaretVisible();
  PaintFile();
}

void TKvEditForm1::CopySelection() {
  TCFile* f = CurrentFile();
  if (!f || !f->HasSelection()) return;
  QApplication::clipboard()->setText(Q(SelectedText(*f)));
}

void TKvEditForm1::PasteClipboard() {
  TCFile* f = CurrentFile();
  if (!f) return;
  std::string text = platform::FromQString(QApplication::clipboard()->text());
  // Line ends of other programs become the text's own.
  std::string joined;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r') joined += "\r\n";
    else joined += text[i];
  }
  PasteText(*f, joined);
  MakeCaretVisible();
  PaintFile();
}

void TKvEditForm1::Help() {
  TCFile* f = CurrentFile();
  if (!f) return;
  const std::string word = TextToUpper(WordAt(LineOf(*f, f->caretLine), f->caretColumn));
  if (word.empty()) return;
  const DefaultFileNameSet& d = DefaultFiles;
  std::string file = d.mainHelp;
  std::string topic = "&" + word;
  if (editorType_ == 12) {
    file = d.dialogHelp;
  } else if (editorType_ != 1 && editorType_ != 4) {
    return;
  } else if (FindBaseCommandWord(word)) {
    file = d.tableHelp;
  } else {
    int32_t index = 0;
    if (BuiltinLookupHook) BuiltinLookupHook(word, index);
    if (index > 0) {
      file = d.expressionHelp;
      topic = word;
    } else if (platform::FileExists(ApplyFileExtension(word, "BSF", false))) {
      topic = word;
    }
  }
  StartHelpViewer(file, topic);
  if (HasPendingError()) ShowCollectedErrors();
}

void TKvEditForm1::ProgramParameters() {
  TCFile* f = CurrentFile();
  std::string text = f->parameters;
  if (AskText(InterfaceText(20), InterfaceText(20), text)) f->parameters = CutText(text, 255);
}

void TKvEditForm1::MainProgramCommand() {
  TCFile* f = CurrentFile();
  std::string text = mainProgram_.empty() ? StripFileExtension(f->name) : mainProgram_;
  if (!AskText(platform::FromQString(Said("Main Program", "Главна програма")), platform::FromQString(Said("Main Program", "Главна програма")), text)) return;
  text = TrimText(text);
  const std::string source = ApplyFileExtension(text, "KVP", false);
  if (text.empty() || platform::FileExists(source)) {
    mainProgram_ = TextToUpper(text);
    setWindowTitle(Caption(mainProgram_.empty() ? f->name : mainProgram_));
  } else {
    ShowMessageWindow("Invalid file", text + " does not exists");
  }
}

// ---- keys and the mouse ----

bool TKvEditForm1::event(QEvent* e) {
  // Tab aligns to the words above instead of moving the focus.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab && CurrentFile()) {
      AlignToWordAbove(*CurrentFile(), false);
      MakeCaretVisible();
      PaintFile();
      ShowEditorErrors();
      return true;
    }
  }
  return QDialog::event(e);
}

void TKvEditForm1::keyPressEvent(QKeyEvent* e) {
  if (!CurrentFile()) return;
  KeyDown(e);
  if (isVisible()) UpdateEditorMenus();
  ShowEditorErrors();
}

bool TKvEditForm1::eventFilter(QObject* watched, QEvent* e) {
  // A click on the status bar makes the last compile message its hint.
  if (watched == stb && e->type() == QEvent::MouseButtonPress) stb->setToolTip(Q(compileMessage_));
  return QDialog::eventFilter(watched, e);
}

void TKvEditForm1::reject() {
  // Esc while a program is stopped stops it; otherwise it closes the editor.
  if (Stopped()) return ContinueRun(true);
  close();
}

void TKvEditForm1::AfterEdit(bool wholeView, int32_t linesBefore) {
  TCFile* f = CurrentFile();
  MakeCaretVisible();
  if (wholeView || f->text.lineCount != linesBefore) PaintFile();
  else {
    PaintLine(f->caretLine);
    UpdateStatusBar();
  }
}

void TKvEditForm1::HandleCaretKey(CaretMove move, bool shift) {
  TCFile* f = CurrentFile();
  MakeCaretVisible();
  const bool hadSelection = f->HasSelection();
  const int32_t top = f->topLine;
  const int32_t left = f->leftColumn;
  MoveCaret(*f, move, shift, visibleLines_, anchor_);
  int32_t newTop = f->topLine, newLeft = left;
  f->topLine = top;
  if (move == CaretMove::PageUp || move == CaretMove::PageDown || move == CaretMove::TextStart ||
      move == CaretMove::TextEnd) {
    newTop = std::clamp(newTop, 0, std::max<int32_t>(f->text.lineCount - 1, 0));
  } else if (f->caretLine < top) {
    newTop = f->caretLine;
  } else if (f->caretLine >= top + visibleLines_) {
    newTop = f->caretLine - visibleLines_ + 1;
  }
  if (f->caretColumn >= left + visibleColumns_ - 1) newLeft = left + 10;
  if (f->caretColumn < left) newLeft = std::max(left - 10, 0);
  if (newTop != top || newLeft != left || hadSelection || f->HasSelection()) {
    f->topLine = newTop;
    f->leftColumn = std::clamp(newLeft, 0, kEditorColumnMax);
    PaintFile();
  } else {
    PlaceCaret();
    UpdateStatusBar();
  }
}

void TKvEditForm1::KeyDown(QKeyEvent* e) {
  TCFile& f = *CurrentFile();
  const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  const bool shiftOnly = m == Qt::ShiftModifier, ctrlOnly = m == Qt::ControlModifier, altOnly = m == Qt::AltModifier;
  const int32_t lines = f.text.lineCount;
  switch (e->key()) {
    case Qt::Key_Backspace:
      if (altOnly) {
        UndoEdit(f);
        return PaintFile();
      }
      MakeCaretVisible();
      TakeUndoPoint(f, "backspace");
      DeleteChar(f, true);
      return AfterEdit(false, lines);
    case Qt::Key_Return:
    case Qt::Key_Enter:
      MakeCaretVisible();
      TypeChar(f, '\r');
      return AfterEdit(true, lines);
    case Qt::Key_Escape: return reject();
    case Qt::Key_PageUp: return HandleCaretKey(ctrlOnly ? CaretMove::TextStart : CaretMove::PageUp, shiftOnly);
    case Qt::Key_PageDown: return HandleCaretKey(ctrlOnly ? CaretMove::TextEnd : CaretMove::PageDown, shiftOnly);
    case Qt::Key_End: return HandleCaretKey(CaretMove::End, shiftOnly);
    case Qt::Key_Home: return HandleCaretKey(CaretMove::Home, shiftOnly);
    case Qt::Key_Left: return HandleCaretKey(CaretMove::Left, shiftOnly);
    case Qt::Key_Right: return HandleCaretKey(CaretMove::Right, shiftOnly);
    case Qt::Key_Up: return HandleCaretKey(CaretMove::Up, shiftOnly);
    case Qt::Key_Down: return HandleCaretKey(CaretMove::Down, shiftOnly);
    case Qt::Key_Insert:
      if (ctrlOnly) return CopySelection();
      if (shiftOnly) {
        TakeUndoPoint(f, "clipboard");
        return PasteClipboard();
      }
      return;
    case Qt::Key_Delete:
      MakeCaretVisible();
      TakeUndoPoint(f, "delete");
      DeleteChar(f, false);
      return AfterEdit(false, lines);
    case Qt::Key_F1:
      if (m == Qt::NoModifier) Help();
      return;
    case Qt::Key_F3:
      if (altOnly) SwitchEditorFile(current_ % FileCount() + 1);
      return;
    case Qt::Key_F4:
      if (ctrlOnly) CloseEditorFile();
      return;
    case Qt::Key_F5:
      f.ClearSelection();
      return PaintFile();
    case Qt::Key_F7:
      f.selStartLine = f.caretLine;
      f.selStartColumn = f.caretColumn;
      return PaintFile();
    case Qt::Key_F8:
      f.selEndLine = f.caretLine;
      f.selEndColumn = f.caretColumn;
      return PaintFile();
    case Qt::Key_F10: return;
    default: break;
  }
  if (ctrlOnly) {
    switch (e->key()) {
      case Qt::Key_A: SelectToEnd(f); return PaintFile();
      case Qt::Key_M: f.colouring = !f.colouring; return PaintFile();
      case Qt::Key_U:
        TakeUndoPoint(f, "rest line");
        DeleteRestOfLine(f);
        return AfterEdit(false, lines);
      case Qt::Key_Y:
        TakeUndoPoint(f, "delete line");
        DeleteCaretLine(f);
        return AfterEdit(true, lines);
      default: return;
    }
  }
  TypeKey(e);
}

void TKvEditForm1::TypeKey(QKeyEvent* e) {
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return;
  const std::string bytes = platform::FromQString(e->text());
  if (bytes.size() != 1) return;
  const auto u = static_cast<uint8_t>(bytes[0]);
  if (!((u >= 32 && u <= 126) || u >= 192)) return;
  TCFile& f = *CurrentFile();
  const int32_t lines = f.text.lineCount;
  const bool hadSelection = f.HasSelection();
  MakeCaretVisible();
  TypeChar(f, bytes[0]);
  AfterEdit(hadSelection || bytes[0] == '{' || bytes[0] == '}', lines);
}

void TKvEditForm1::MousePress(QMouseEvent* e) {
  TCFile* f = CurrentFile();
  if (!f || !painted_ || e->button() != Qt::LeftButton) return;
  ebox->tip.clear();
  tipText_.clear();
  const TextPlace p = PointToPlace(e->position().toPoint());
  f->caretLine = p.line;
  f->caretColumn = p.column;
  f->ClearSelection();
  anchor_.anchor = p;
  anchor_.lastDrag = p;
  dragging_ = true;
  PaintFile();
}

void TKvEditForm1::MouseMove(QMouseEvent* e) {
  lastMouse_ = e->position().toPoint();
  TCFile* f = CurrentFile();
  if (!f || !dragging_) return;
  dragPoint_ = e->position().toPoint();
  const QRect r = ebox->rect();
  int direction = 0;
  if (dragPoint_.x() < r.left()) direction = 1;
  if (dragPoint_.y() < r.top()) direction = 2;
  if (dragPoint_.x() > r.right()) direction = 3;
  if (dragPoint_.y() > r.bottom()) direction = 4;
  dragDirection_ = direction;
  if (direction != 0 && !dragTimer_.isActive()) dragTimer_.start();
  if (direction == 0) dragTimer_.stop();
  const TextPlace p = PointToPlace(dragPoint_);
  if (p == anchor_.lastDrag) return;
  anchor_.lastDrag = p;
  f->SetSelection(anchor_.anchor, p);
  f->caretLine = p.line;
  f->caretColumn = p.column;
  PaintFile();
}

void TKvEditForm1::MouseRelease(QMouseEvent* e) {
  TCFile* f = CurrentFile();
  if (!f || !dragging_) return;
  dragging_ = false;
  dragTimer_.stop();
  const TextPlace p = PointToPlace(e->position().toPoint());
  f->SetSelection(anchor_.anchor, p);
  anchor_.lastDrag = p;
  f->caretLine = p.line;
  f->caretColumn = p.column;
  Timer1->setInterval(400);
  PaintFile();
}

void TKvEditForm1::Wheel(int notches) {
  TCFile* f = CurrentFile();
  if (f) ScrollEditorView(f->topLine + notches, f->leftColumn);
}

void TKvEditForm1::TimerTick() {
  if (dragTimer_.isActive()) return;
  if (QApplication::activeWindow() == this || QApplication::activeWindow() == nullptr) {
    caretShown_ = !caretShown_;
    PlaceCaret();
  }
  if (Stopped()) HoverTip();
}

void TKvEditForm1::HoverTip() {
  TCFile* f = CurrentFile();
  const QPoint at = lastMouse_;
  if (!f || !ebox->rect().contains(at)) return;
  const TextPlace p = PointToPlace(at + QPoint(0, lineHeight_ / 2));
  const std::string word = TextToUpper(WordAt(LineOf(*f, p.line), p.column));
  std::string text;
  auto value = [&word](KvVarType* table, const char* prefix, std::string& out) {
    if (word.empty() || !table || FindVarIndex(*table, word) <= 0) return false;
    TypedValue v;
    FindVarValue(table, word, v);
    out = prefix + (v.kind == kValueText ? ValueText(v) : RealToText(v.number));
    return true;
  };
  if (LocalVarTable == TopVarTable || !value(LocalVarTable, "loc ", text)) value(TopVarTable, "Global ", text);
  const QString t = Q(text);
  if (t == tipText_) return;
  tipText_ = t;
  ebox->tip = t;
  ebox->tipAt = at + QPoint(0, lineHeight_);
  ebox->update();
}

// ---- compile, run and debug ----

std::string TKvEditForm1::CompiledName() const {
  const std::string base = !mainProgram_.empty() ? mainProgram_ : StripFileExtension(CurrentFile()->name);
  return ApplyFileExtension(base, "PCC", true);
}

void TKvEditForm1::DropCompiled() {
  // The program that runs stays alive until its run is back.
  if (running_ && loaded_) retired_.push_back(std::move(loaded_));
  loaded_.reset();
  for (auto& f : files_) f->debugMargin = 0;
}

bool TKvEditForm1::CompileEditorProgram() {
  TCFile& f = *CurrentFile();
  stb->clearMessage();
  if (!AskSaveEditorFile(f)) {
    ClearAllErrors();
    SaveEditorFile();
  }
  // A new program is compiled from its file: with the naming dialog cancelled there is
  // none, and that is the user's choice, not an error.
  if (NeverSaved(f)) SaveEditorFileAs();
  if (NeverSaved(f)) return false;
  if (running_) {
    PushErrorText("Program is running, you need to stop it first");
    return false;
  }
  f.debugLine = -1;
  DropCompiled();
  f.running = 0;
  const std::string compiled = CompiledName();
  const std::string source = ApplyFileExtension(compiled, "KVP", true);
  ClearFirstCompileError();
  // The margin marks and the stops need the line table.
  CompileProgramFileWithLines(source);
  RunState.stepInto = 0;
  compileMessage_ = CompileError.flag ? CompileError.text : std::string();
  ebox->tip.clear();
  if (!CompileError.flag) {
    f.text.changeCallback = [this](int32_t) {
      if (!loaded_) return;
      DropCompiled();
      PaintMargin();
    };
    f.debugMargin = 1;
    loaded_ = std::make_unique<TProg>();
    ReadProgramFile(*loaded_, compiled);
    if (CompileError.flag) {
      compileMessage_ = CompileError.text;
      loaded_.reset();
    } else {
      panels[2]->setText(Q("Compiled " + compiled));
      PaintFile();
      return true;
    }
  }
  // Bring the error to its line, in its own file when it lies in another one.
  const std::string errorFile = MakeWorkDirRelative(FirstCompileErrorFile.empty() ? source : FirstCompileErrorFile);
  TCFile* target = ShowFileOf(errorFile);
  panels[2]->setText(Q(compileMessage_));
  stb->setToolTip(Q(compileMessage_));
  LastRunErrorFile.clear();
  LastRunErrorLine = -1;
  GoToDebugLine(*target, FirstCompileErrorLine - 1);
  PaintFile();
  PushErrorText(compileMessage_);
  ClearCompileError();
  return false;
}

TCFile* TKvEditForm1::ShowFileOf(const std::string& name) {
  if (const int32_t n = FindOpen(name)) {
    if (n != current_) SwitchEditorFile(n);
    return CurrentFile();
  }
  std::string found = MakeWorkDirRelative(name);
  if (platform::FileExists(found) || FindFileOnSearchPath(found, 1)) OpenEditorFile(found, true);
  return CurrentFile();
}

void TKvEditForm1::ShowLastRunError() {
  if (editorType_ != 1 || LastRunErrorFile.empty() || LastRunErrorLine <= 0) return;
  const int32_t n = FindOpen(LastRunErrorFile);
  if (n == 0) return;
  const std::string file = File(n).name;
  const int32_t line = LastRunErrorLine;
  LastRunErrorFile.clear();
  LastRunErrorLine = -1;
  SwitchEditorFile(n);
  GoToDebugLine(File(n), line - 1);
  PaintFile();
  ShowMessageWindow(GetErrorMessage(33) + " /" + file + "/", "/#" + std::to_string(line));
}

void TKvEditForm1::GoToDebugLine(TCFile& f, int32_t line) {
  if (line < 0) return;
  f.debugLine = line;
  RecomputeView();
  if (!(line > f.topLine && line < f.bottomLine)) f.topLine = std::max(line - visibleLines_ / 2, 0);
  f.leftColumn = 0;
  f.caretLine = line;
}

void TKvEditForm1::RunEditorProgram() {
  TCFile& f = *CurrentFile();
  if (running_) return PushErrorText("Program is already running");
  if (f.fileType == 12) {
    runDialog_ = true;
    lastOpened_ = f.name;
    close();
    return;
  }
  f.debugLine = -1;
  if (!CompileEditorProgram()) return;
  f.running = 1;
  PaintFile();
  RunState.stepInto = 0;
  runToLine_ = -1;
  int32_t kind = 0;
  std::string result;
  running_ = true;
  if (RunProgramHook) RunProgramHook(loaded_.get(), CompiledName(), f.parameters, kind, result);
  running_ = false;
  retired_.clear();
  f.running = 0;
  if (CurrentError.flag && !LastRunErrorFile.empty()) {
    TCFile* target = ShowFileOf(LastRunErrorFile);
    target->debugMargin = 1;
    GoToDebugLine(*target, LastRunErrorLine - 1);
  }
  // The editor has shown its own run's error; none is left for its next opening.
  LastRunErrorFile.clear();
  LastRunErrorLine = -1;
  ClearCompileError();
  FlushCurrentError();
  PaintFile();
  if (closeAfterRun_) {
    closeAfterRun_ = false;
    close();
  }
}

void TKvEditForm1::RunToCaret() {
  TCFile& f = *CurrentFile();
  runToLine_ = f.caretLine;
  if (f.running && Stopped() && loaded_) {
    if (SetBreakpointHook) SetBreakpointHook(stopped_ ? stopped_ : loaded_.get(), f.caretLine + 1);
  } else if (!f.debugMargin && !debugRunning_) {
    if (!CompileEditorProgram()) return;
  }
  if (debugRunning_) return ContinueRun(false);
  StartDebugRun();
}

void TKvEditForm1::StartDebugRun() {
  TCFile& f = *CurrentFile();
  if (!loaded_) return;
  debugRunning_ = true;
  RunState.stepInto = 0;
  f.running = 1;
  DebugMode = 1;
  BreakpointProgramName = loaded_->name;
  BreakpointLine = runToLine_ >= 0 ? runToLine_ + 1 : -1;
  int32_t kind = 0;
  std::string result;
  const std::string compiled = CompiledName();
  running_ = true;
  if (RunProgramHook) RunProgramHook(loaded_.get(), compiled, f.parameters, kind, result);
  running_ = false;
  retired_.clear();
  DebugMode = 0;
  BreakpointProgramName.clear();
  BreakpointLine = -1;
  for (auto& file : files_) file->running = 0;
  debugRunning_ = false;
  if (CurrentError.flag && LastRunErrorLine > 0) GoToDebugLine(*CurrentFile(), LastRunErrorLine - 1);
  LastRunErrorFile.clear();
  LastRunErrorLine = -1;
  ClearCompileError();
  FlushCurrentError();
  stopRequest_ = false;
  for (auto& file : files_) file->debugLine = -1;
  runToLine_ = -1;
  PaintFile();
  UpdateEditorMenus();
  if (closeAfterRun_) {
    closeAfterRun_ = false;
    close();
  }
}

void TKvEditForm1::ContinueRun(bool stop) {
  stopRequest_ = stop;
  continue_ = true;
  if (stepLoop_) stepLoop_->quit();
}

void TKvEditForm1::Step(bool into) {
  RunState.stepFlag = 1;
  RunState.stepInto = into ? 1 : 0;
  RunState.stepDepth = RunState.callDepth;
  ContinueRun(false);
}

void TKvEditForm1::EditorStepHandler(TProg* program, int32_t line) {
  if (!isVisible()) {
    RunState.stopFlag = 1;
    return;
  }
  TProg* previous = stopped_;
  stopped_ = program;
  const std::string source = MakeWorkDirRelative(ApplyFileExtension(
      program && !program->programName.empty() ? program->programName : CompiledName(), "KVP", true));
  TCFile& f = *ShowFileOf(source);
  f.debugMargin = 1;
  f.running = 1;
  QEventLoop loop;
  stepLoop_ = &loop;
  continue_ = false;
  UpdateEditorMenus();
  panels[2]->setText("Running..");
  GoToDebugLine(f, line - 1);
  PaintFile();
  if (!continue_) loop.exec();
  stepLoop_ = nullptr;
  f.debugLine = -1;
  LastRunErrorLine = -1;
  LastRunErrorFile.clear();
  ShowEditorErrors();
  ebox->tip.clear();
  tipText_.clear();
  if (isVisible()) PaintFile();
  panels[2]->clear();
  stopped_ = previous;
  UpdateEditorMenus();
  if (stopRequest_) RunState.stopFlag = 1;
}

void TKvEditForm1::ShowStack() {
  if (debugRunning_ && RunState.trace) ShowErrorListWindow(InterfaceText(232), RunState.trace.get());
}

void TKvEditForm1::Inspect() {
  if (loaded_) ShowProgramStructure(*loaded_);
}

// ---- closing ----

bool TKvEditForm1::CloseQuery() {
  const int32_t keep = current_;
  for (int32_t k = 1; k <= FileCount(); ++k) {
    if (!File(k).text.modified) continue;
    SwitchEditorFile(k);
    if (!AskSaveEditorFile(File(k))) return false;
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
  if (!runDialog_ && !CloseQuery()) {
    e->ignore();
    ShowEditorErrors();
    return;
  }
  Timer1->stop();
  SaveState();
  DropCompiled();
  e->accept();
  done(okResult_ ? QDialog::Accepted : QDialog::Rejected);
}

void TKvEditForm1::SaveState() {
  std::vector<TCFile*> list;
  for (auto& f : files_) list.push_back(f.get());
  EditorWindowBounds b;
  const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  b = {g.left(), g.top(), g.right() + 1, g.bottom() + 1, isMaximized() ? 3 : isMinimized() ? 1 : 2};
  StoreEditorState(editorType_, list, current_, mainProgram_, b, sets_[static_cast<size_t>(currentSet_ - 1)]);
  WriteStateFile();
}

// ---- the entries ----

namespace {

TKvEditForm1* StepTarget = nullptr;

void StepHandler(TProg* program, int32_t line) {
  if (StepTarget) StepTarget->EditorStepHandler(program, line);
  else RunState.stopFlag = 1;
}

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
  DebugStopHook = savedHook == StepHandler && !savedTarget ? nullptr : savedHook;
  PopFunctionList();
  return opened;
}

}  // namespace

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
  ok = false;
  TKvEditForm1* form = nullptr;
  RunEditor(name, type, true, form, [&](TKvEditForm1& f) { ok = f.OkResult(); });
  return ok;
}

}  // namespace kv
