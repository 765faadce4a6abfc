// The Kv program: the application, the main window (which starts the run-time and, with
// "/PROG", runs the program once the window is idle) and the message loop. Without a
// display it says how to run one.
#include "kv/mainwindow/ui/MainWindow.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "kv/foundation/ui/ErrorForm.h"
#include "kv/language/system/SystemStart.h"
#include "platform/RecordFile.h"
#include "platform/qt/QtText.h"

int main(int argc, char** argv) {
  platform::FailWritesPastFileSizeLimit();
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool chosen = platform && *platform;
  if (!chosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "kv: no display. Run it under a virtual one:  xvfb-run -a ./kv\n"
                 "    or, for a program without a window:    QT_QPA_PLATFORM=offscreen ./kv /PROG name\n");
    return 1;
  }
  // Held by pointer: a headless run leaves it to the system at the end.
  auto app = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName("Kv");
  // The about boxes show it as the build.
  QApplication::setApplicationVersion(QStringLiteral(SUITE_VERSION));
  // Without a screen the error windows go to the standard error stream.
  const bool headless = QGuiApplication::platformName() == "offscreen";
  if (!headless) kv::InstallErrorWindows();
  else kv::TForm1::endsWithStartProgram = true;
  kv::ExecutablePath = platform::FromQString(QCoreApplication::applicationFilePath());
  kv::CommandLineArguments.clear();
  for (int i = 1; i < argc; ++i) kv::CommandLineArguments.emplace_back(platform::FromQString(QString::fromLocal8Bit(argv[i])));
  kv::TForm1::endProcess = [](int code) { std::_Exit(code); };
  int code = 0;
  {
    kv::TForm1 form;
    if (kv::TForm1::endsWithStartProgram) form.ShowUnseen();
    else if (kv::MainWindowState == 2) form.showMaximized();
    else if (kv::MainWindowState == 1) form.showMinimized();
    else form.show();
    code = QApplication::exec();
  }
  // The window has saved and closed its files. On a screen the application still hands
  // what it put on the clipboard to the desktop; the rest, freed piece by piece at exit,
  // the system takes back at once.
  if (!headless) app.reset();
  std::fflush(nullptr);
  std::_Exit(code);
}
