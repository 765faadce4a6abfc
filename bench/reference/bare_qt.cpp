// The yardstick for start-up: a bare Qt Widgets program. With "window" it shows a main
// window and ends once the window has painted itself on the screen; with "headless" it
// makes the application object and ends.
#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>
#include <cstring>

namespace {

class Window : public QMainWindow {
 protected:
  void paintEvent(QPaintEvent* e) override {
    QMainWindow::paintEvent(e);
    if (!done_) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    done_ = true;
  }

 private:
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "headless") == 0) return 0;
  Window w;
  w.resize(800, 600);
  w.show();
  return QApplication::exec();
}
