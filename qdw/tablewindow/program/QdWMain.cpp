// The QdW program: the application, the main window (which starts the machine on its
// first resize) and the message loop. Without a display it says how to run one.
#include "qdw/tablewindow/ui/MainWindow.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qdw/foundation/ui/ErrorWindow.h"
#include "qdw/network/ui/ChatForm.h"
#include "qdw/tablewindow/ui/DdeServerBinding.h"
#include "qdw/tablewindow/ui/DrawnArrowStyle.h"

int main(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool chosen = platform && *platform;
  if (!chosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "qdw: no display. Run it under a virtual one:  xvfb-run -a ./qdw\n"
                 "     or, for a program without a window:     QT_QPA_PLATFORM=offscreen ./qdw /PROG name.prg\n");
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("QdW");
  qdw::UseDrawnOverflowArrows();
  // The about boxes show it as the build.
  QApplication::setApplicationVersion(QStringLiteral(SUITE_VERSION));
  // Without a screen the error list goes to the standard error stream.
  if (QGuiApplication::platformName() != "offscreen") qdw::InstallErrorListWindows();
  std::vector<std::string> args;
  args.push_back(QCoreApplication::applicationFilePath().toStdString());
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  int code = 0;
  {
    qdw::TForm4 form(args);
    form.endProcess = [](int c) { std::_Exit(c); };
    form.closed = [] {
      qdw::LetChatWindowsClose();
      QCoreApplication::quit();
    };
    qdw::BindDdeServer(form);
    // Without a screen nobody sees the window: it is laid out as if shown, never painted.
    if (QGuiApplication::platformName() == "offscreen") {
      form.setAttribute(Qt::WA_DontShowOnScreen);
      form.setUpdatesEnabled(false);
    }
    form.show();
    if (!form.Started()) form.resize(form.size() + QSize(1, 1));
    code = QApplication::exec();
    if (code == 0) code = form.headlessExitCode;
    qdw::UnbindDdeServer();
  }
  return code;
}
