#pragma once
// TEventForm: the event monitor. It shows the input queue's filling as a bar, its status,
// the last routed event and the mouse-button states. It is created hidden at start-up;
// showing it is the main window's business.
#include <QImage>
#include <QWidget>

#include "kv/foundation/EventQueues.h"

class QLabel;

namespace kv {

// The input queue's fill bar: spans are drawn into an off-screen image that the paint
// event copies to the screen.
class TEventBar : public QWidget, public HardTailBar {
  Q_OBJECT
 public:
  explicit TEventBar(QWidget* parent = nullptr);
  int32_t BarWidth() const override;
  void FillBarSpan(int32_t x0, int32_t x1, uint32_t color) override;
  const QImage& Buffer() const { return buffer_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage buffer_;
};

class TEventForm : public QWidget, public EventMonitorView {
  Q_OBJECT
 public:
  explicit TEventForm(QWidget* parent = nullptr);

  bool MonitorVisible() const override;
  void ShowEventTexts(const EventMonitorTexts& texts) override;
  HardTailBar* MonitorFillBar() override;

  TEventBar* PaintBox1;
  QLabel* Label1;  // "Event Tail state"
  QLabel* Label2;  // "event"
  QLabel* Label3;  // "kb_regs"
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
};

// Makes CreateEventMonitor create TEventForm.
void InstallEventMonitor();

}  // namespace kv
