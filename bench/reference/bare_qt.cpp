// The yardstick for start-up: a bare Qt Widgets program. With "window" it shows a main
// window of 800x600 and ends once the window has painted itself on the screen; with
// "maximised" the window takes the whole screen, as qdw starts; with "headless" it
// makes the application object and ends.
#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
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
  if (argc > 1 && std::strcmp(argv[1], "maximised") == 0) {
    // Without a window manager maximising is only a wish: take the free area as the programs do.
    w.setGeometry(w.screen()->availableGeometry());
    w.showMaximized();
  } else {
    w.resize(800, 600);
    w.show();
  }
  return QApplication::exec();
}
