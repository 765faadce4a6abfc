#pragma once
// TPaintBox: a plain drawing area. Drawing goes into its own off-screen canvas, whenever
// it happens; the paint event only copies the canvas to the screen.
#include <QImage>
#include <QWidget>

namespace kv {

class TPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPaintBox(QWidget* parent = nullptr);

  QImage& Canvas();  // kept at the box's size
  Qt::BrushStyle brushStyle = Qt::SolidPattern;
  QColor brushColor = Qt::white;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QImage canvas_;
};

}  // namespace kv
