#pragma once
// The frame-load dot under the speed slider: green while frames keep their time, red when
// they take most of it. Painted directly: a style sheet on it cost milliseconds at start.
#include <QColor>
#include <QPainter>
#include <QWidget>

namespace kv {

class LoadDot : public QWidget {
 public:
  explicit LoadDot(QWidget* parent) : QWidget(parent) { setFixedSize(12, 12); }
  void SetLoaded(bool loaded) {
    if (loaded == loaded_) return;
    loaded_ = loaded;
    update();
  }
  bool Loaded() const { return loaded_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(loaded_ ? QColor(0xcc, 0x22, 0x22) : QColor(0x22, 0xaa, 0x22));
    p.drawEllipse(rect());
  }

 private:
  bool loaded_ = false;
};

}  // namespace kv
