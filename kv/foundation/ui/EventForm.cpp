/*
 * Shows the event monitor as a bar above six lines of text. The bar's spans are painted into an
 * off-screen image and stay there until painted over, so a repaint only copies that image. The
 * form hands out its bar and takes its texts through the monitor interface, and
 * InstallEventMonitor sets the factory that creates it.
 */
#include "kv/foundation/ui/EventForm.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "kv/foundation/ScreenMetrics.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"

namespace kv {

TEventBar::TEventBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PaintBox1"));
  setFixedSize(ScaleSize(320), ScaleSize(12));
  buffer_ = QImage(width(), height(), QImage::Format_RGB32);
  buffer_.fill(Qt::white);
}

int32_t TEventBar::BarWidth() const { return buffer_.width(); }

// The span runs from x0 up to but not including x1: 10 and 15 fill the five columns 10 to 14. Red
// is the low byte of `color`, so 0x0000FF gives pure red.
void TEventBar::FillBarSpan(int32_t x0, int32_t x1, uint32_t color) {
  QPainter p(&buffer_);
  p.fillRect(QRect(x0, 0, x1 - x0, buffer_.height()), QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  update();
}

void TEventBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, buffer_);
}

void TEventBar::resizeEvent(QResizeEvent*) {
  // The image follows the widget's size, keeping the old picture at the top left; added room is
  // white and a smaller size crops.
  if (buffer_.size() == size()) return;
  QImage grown(size(), QImage::Format_RGB32);
  grown.fill(Qt::white);
  QPainter p(&grown);
  p.drawImage(0, 0, buffer_);
  // Painting must end first, or the assignment would copy the pixels instead of sharing them.
  p.end();
  buffer_ = grown;
}

TEventForm::TEventForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("EventForm"));
  setWindowTitle(QStringLiteral("Event Indicator"));
  setFont(platform::MakeFont("Courier New", 9));
  PaintBox1 = new TEventBar(this);
  auto makeLabel = [this](const char* name, const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setObjectName(QString::fromLatin1(name));
    return label;
  };
  Label1 = makeLabel("Label1", "Event Tail state");
  Label2 = makeLabel("Label2", "event");
  Label3 = makeLabel("Label3", "kb_regs");
  Label4 = makeLabel("Label4", "Left Button Up");
  Label5 = makeLabel("Label5", "Right Button Up");
  Label6 = makeLabel("Label6", "Middle Button Up");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(ScaleSize(8), ScaleSize(8), ScaleSize(8), ScaleSize(8));
  layout->addWidget(PaintBox1);
  for (QLabel* l : {Label1, Label2, Label3, Label4, Label5, Label6}) layout->addWidget(l);
  layout->addStretch(1);
}

bool TEventForm::MonitorVisible() const { return isVisible(); }

void TEventForm::ShowEventTexts(const EventMonitorTexts& t) {
  using platform::ToQString;
  Label1->setText(ToQString(t.label1));
  Label2->setText(ToQString(t.label2));
  Label3->setText(ToQString(t.label3));
  Label4->setText(ToQString(t.label4));
  Label5->setText(ToQString(t.label5));
  Label6->setText(ToQString(t.label6));
  // Comes to the front at each new set of texts, but a hidden form stays hidden.
  raise();
}

HardTailBar* TEventForm::MonitorFillBar() { return PaintBox1; }

void InstallEventMonitor() {
  // Made without a parent, so the returned pointer alone owns the form.
  EventMonitorFactory = [] { return std::unique_ptr<EventMonitorView>(new TEventForm()); };
}

}  // namespace kv
