#pragma once
// The main window's locator panel (MLocPanel): the overview box with its rubber band,
// the close button and the back button that shows how many views the history holds.
// The overview is drawn into the box's own bitmap; the paint event only shows it.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "kv/chart/view/Locator.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/IRect.h"

class QToolButton;

namespace kv {

class TLocatorBox : public QWidget {
  Q_OBJECT
 public:
  explicit TLocatorBox(QWidget* parent = nullptr);
  ~TLocatorBox() override;

  // The box as the chart layer's locator paint box.
  const LocatorBoxRef& Ref() const { return ref_; }
  BMFast& Image() { return image_; }
  const std::optional<IRectObj>& Rubber() const { return rubber_; }

  // A finished rubber band, corners in box pixels.
  std::function<void(const IRectObj& rect)> rubberDone;
  std::function<void()> resized;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void FlipRubber();
  BMFast image_;
  BMFastCanvas canvas_{image_};
  LocatorBoxRef ref_;
  std::optional<IRectObj> rubber_;
};

class TLocatorPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 150;

  explicit TLocatorPanel(QWidget* parent = nullptr);

  QToolButton* MSBLocClose;
  QToolButton* MSBLocBack;
  TLocatorBox* MLocatorBox;

  // Places the buttons and the box inside the panel's 200 x 150.
  void PlaceControls();
  // Back button: the number of views to go back to, empty and disabled without one.
  void ShowHistoryCount(int32_t count);
};

}  // namespace kv
