/*
 * Feeds events into the global input queue and checks how the event window reports them. The
 * window is made through the event monitor's factory and linked to the queue, whose used and free
 * slots it draws as a coloured bar. The bar follows the queue even while the window is hidden, but
 * the event labels change only once it is visible.
 */
#include "kv/foundation/ui/EventForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>

#include "kv/foundation/EventQueues.h"

using namespace kv;

namespace {

class EventFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The installation must come first, since creation goes through the factory it provides.
    InstallEventMonitor();
    CreateEventMonitor();
    // The monitor keeps ownership; this pointer is good only until FreeEventMonitor.
    form_ = dynamic_cast<TEventForm*>(EventMonitor.get());
    ASSERT_NE(form_, nullptr);
  }
  void TearDown() override {
    FreeEventMonitor();
    EventMonitorFactory = nullptr;
    LeftButtonState = RightButtonState = MiddleButtonState = 0;
  }
  QRgb BarPixel(int x) const { return form_->PaintBox1->Buffer().pixel(x, 1); }
  TEventForm* form_ = nullptr;
};

}  // namespace

TEST_F(EventFormTest, CreatedHiddenWithTheInputQueuesBar) {
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->windowTitle(), "Event Indicator");
  EXPECT_TRUE(QFontInfo(form_->font()).fixedPitch());
  EXPECT_EQ(InputQueue->bar, form_->PaintBox1);

  const int w = form_->PaintBox1->BarWidth();
  EXPECT_EQ(BarPixel(w / 2), qRgb(80, 176, 80));
  for (int i = 0; i < 60; ++i) PutInputEvent(*InputQueue, InputEvent{512, 0, 0, i, i, 0, ""});
  // Slots 1..60 of 101 hold events: the left part of the bar is used.
  EXPECT_EQ(BarPixel(w / 4), qRgb(192, 80, 80));
  EXPECT_EQ(BarPixel(w - 1), qRgb(80, 176, 80));
  for (int i = 0; i < 60; ++i) ProcessInputEvent();
  // One more call than there are events: it finds the queue empty, and the bar is read after it.
  ProcessInputEvent();
  EXPECT_EQ(BarPixel(w / 4), qRgb(80, 176, 80));
}

TEST_F(EventFormTest, ShowsRoutedEventsOnceVisible) {
  PutInputEvent(*InputQueue, InputEvent{513, 0, 0, 0, 0, 0, ""});
  ProcessInputEvent();
  EXPECT_EQ(form_->Label2->text(), "event");  // hidden: left alone

  form_->show();
  PutInputEvent(*InputQueue, InputEvent{256, 13, 0, 0, 0, 0, ""});
  ProcessInputEvent();
  EXPECT_EQ(form_->Label1->text(), "max:100 num:0 i1:0 i2:0 empty:-1");
  EXPECT_EQ(form_->Label2->text(), "key down $0000000D $00000000");
  EXPECT_EQ(form_->Label3->text(), "");
  // The button state comes from the first event, which was routed while the window was hidden; the
  // key event did not change it.
  EXPECT_EQ(form_->Label4->text(), "Left Button DOWN");
  EXPECT_EQ(form_->Label5->text(), "Right Button Up");
}
