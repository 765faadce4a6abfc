#include "qdw/tablewindow/ui/FixedToolbar.h"

#include <QAction>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"

namespace qdw {

namespace {

struct Place {
  int index;
  int32_t tag;
  int caption, second;  // the hint: caption, or caption + " " + second
  // Drawn as the button's 12 x 12 picture (UTF-8): letters stand for the words of the
  // tip, so each language has its own.
  const char* english;
  const char* bulgarian;
};

constexpr Place kPlaces[] = {
    {0, 102, 29, 0, "Op", "От"},     {1, 103, 283, 0, "Rc", "Пс"},   {2, 108, 237, 0, "Pr", "Пч"},
    {4, 201, 37, 0, "+", "+"},       {5, 203, 39, 0, "i", "в"},      {6, 204, 40, 0, "x", "x"},
    {8, 301, 48, 0, "[", "["},       {9, 302, 49, 0, "]", "]"},      {10, 304, 51, 0, "c", "и"},
    {12, 401, 53, 0, "S", "С"},      {13, 402, 54, 0, "T", "К"},     {14, 408, 60, 0, "#", "#"},
    {15, 411, 64, 0, ".0", ".0"},    {16, 412, 65, 62, "1.", "1."},  {17, 1431, 52, 85, "f", "ф"},
    {19, 700, 127, 0, "Pg", "Пр"},   {20, 702, 235, 0, "Mn", "Мн"},  {21, 703, 236, 0, "Tx", "Тк"},
    {23, 501, 257, 0, "?", "?"},     {24, 505, 259, 0, "Go", "Ид"},  {26, 601, 104, 0, ">_", ">_"},
    {27, 602, 105, 0, "=", "="},     {28, 607, 253, 0, "N", "Н"},    {29, 603, 106, 0, "Sl", "Из"},
    {30, 608, 292, 0, "+=", "+="},   {32, 901, 330, 0, "Sv", "Ср"},  {33, 902, 331, 0, "Cl", "Кл"},
    {35, 802, 108, 306, "H", "П"}};

std::string Plain(int n) {
  std::string s = TrimBlanks(CaptionText(n));
  s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
  return s;
}

// The bar ships no pictures of its own: each button shows a small drawn sign. It is drawn
// when the button first paints, so building the window (and a run without a screen,
// which never paints it) does not load and render the font.
class GlyphIconEngine : public QIconEngine {
 public:
  explicit GlyphIconEngine(QString glyph) : glyph_(std::move(glyph)) {}
  QIconEngine* clone() const override { return new GlyphIconEngine(*this); }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Drawn().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Drawn().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Drawn().pixmap(size, scale, mode, state);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
  }

 private:
  // The greyed and other modes come from Qt's own pixmap icon over the drawn sign.
  const QIcon& Drawn() {
    if (drawn_.isNull()) {
      QPixmap p(12, 12);
      p.fill(Qt::transparent);
      QPainter painter(&p);
      QFont f = platform::MakeFont("Small fonts", 7, true, false);
      f.setPixelSize(glyph_.size() > 1 ? 8 : 11);
      painter.setFont(f);
      painter.setPen(QColor(0, 0, 128));
      painter.drawText(QRect(0, 0, 12, 12), Qt::AlignCenter, glyph_);
      painter.end();
      drawn_ = QIcon(p);
    }
    return drawn_;
  }
  QString glyph_;
  QIcon drawn_;
};

QIcon GlyphIcon(const char* glyph) { return QIcon(new GlyphIconEngine(QString::fromUtf8(glyph))); }

}  // namespace

FixedToolbar::FixedToolbar(QWidget* parent) : QToolBar(parent) {
  setObjectName("ToolBar1");
  setMovable(false);
  setIconSize(QSize(12, 12));
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setFixedHeight(20);
  enabled_.fill(true);
  // The hints and signs come with the language's texts, when the table window opens
  // (SetupFixedButtons).
}

std::vector<QWidget*> FixedToolbar::MadeButtons() const {
  if (!made_) return {};
  return std::vector<QWidget*>(buttons_.begin(), buttons_.end());
}

void FixedToolbar::setVisible(bool visible) {
  if (visible) MakeButtons();
  QToolBar::setVisible(visible);
}

void FixedToolbar::MakeButtons() {
  if (made_) return;
  made_ = true;
  // Made last, the buttons end the focus chain, where they began it when made with the
  // window: the chain is a ring, so Tab still visits them in the same order.
  for (int i = 0; i < kButtons; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString("ToolButton%1").arg(i + 101));
    b->setFixedSize(17, 16);
    b->setAutoRaise(true);
    b->setEnabled(enabled_[static_cast<size_t>(i)]);
    places_[static_cast<size_t>(i)] = addWidget(b);
    buttons_[static_cast<size_t>(i)] = b;
    connect(b, &QToolButton::clicked, this, [this, i] {
      const int32_t tag = tags_[static_cast<size_t>(i)];
      if (tag != 0 && runItem) runItem(tag);
    });
  }
  if (setUp_) ShowPlaces();
  if (madeButtons) madeButtons();
}

void FixedToolbar::SetupFixedButtons() {
  for (int i = 0; i < kButtons; ++i) {
    tags_[static_cast<size_t>(i)] = 0;
    hints_[static_cast<size_t>(i)].clear();
    glyphs_[static_cast<size_t>(i)] = nullptr;
  }
  for (const Place& p : kPlaces) {
    const auto i = static_cast<size_t>(p.index);
    tags_[i] = p.tag;
    hints_[i] = p.second ? Plain(p.caption) + " " + Plain(p.second) : Plain(p.caption);
    glyphs_[i] = InterfaceLanguage == 2 ? p.bulgarian : p.english;
  }
  setUp_ = true;
  if (made_) ShowPlaces();
}

void FixedToolbar::ShowPlaces() {
  // Each place is set once, to its last state: every change of a place's visibility lays
  // the whole bar out again.
  for (size_t i = 0; i < kButtons; ++i) {
    QToolButton* b = buttons_[i];
    // Not shown beside the picture; it names the sign for a reader of the screen.
    b->setText(glyphs_[i] ? QString::fromUtf8(glyphs_[i]) : QString());
    b->setToolTip(platform::ToQString(hints_[i]));
    // A place without an item is a gap between the groups.
    places_[i]->setVisible(tags_[i] != 0);
    if (glyphs_[i]) b->setIcon(GlyphIcon(glyphs_[i]));
  }
  // The gaps show as separators.
  for (QAction* a : actions())
    if (a->isSeparator()) removeAction(a);
  for (size_t i = kButtons - 1; i > 0; --i)
    if (tags_[i] == 0 && tags_[i - 1] != 0) insertSeparator(places_[i]);
}

void FixedToolbar::EnableFixedButton(int32_t tag, bool enabled) {
  for (size_t i = 0; i < kButtons; ++i) {
    if (tag == 0 || tags_[i] != tag) continue;
    enabled_[i] = enabled;
    if (made_) buttons_[i]->setEnabled(enabled);
  }
}

QToolButton* FixedToolbar::ButtonByTag(int32_t tag) {
  MakeButtons();
  for (size_t i = 0; i < kButtons; ++i)
    if (tag != 0 && tags_[i] == tag) return buttons_[i];
  return nullptr;
}

}  // namespace qdw
