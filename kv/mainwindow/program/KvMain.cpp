// The Kv program: the application, the main window (which starts the run-time and, with
// "/PROG", runs the program once the window is idle) and the message loop. Without a
// display it says how to run one; without a screen it runs only a /PROG program.
#include "kv/mainwindow/ui/MainWindow.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "kv/foundation/ui/ErrorForm.h"
#include "kv/language/system/SystemStart.h"
#include "platform/ConsoleText.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/ProgramStart.h"
#include "platform/qt/ui/UnseenQuestions.h"
#include "kv/foundation/InterfaceTexts.h"

int main(int argc, char** argv) {
  platform::FailWritesPastFileSizeLimit();
  // Held by pointer: a headless run leaves it to the system at the end.
  std::unique_ptr<QApplication> app = platform::StartApplication(argc, argv, {"kv", "/PROG name"});
  QApplication::setApplicationName("Kv");
  // The about boxes show it as the build.
  QApplication::setApplicationVersion(QStringLiteral(SUITE_VERSION));
  // Without a screen the error windows go to the standard error stream.
  const bool headless = QGuiApplication::platformName() == "offscreen";
  if (!headless) kv::InstallErrorWindows();
  else kv::TForm1::endsWithStartProgram = true;
  if (headless) {
    platform::AnswerQuestionsAsCancel([](const QString& asked) {
      return platform::ToQString(kv::ConfigurationSays("kv: nobody can answer without a screen; answered Cancel: ",
                                                       "kv: без екран никой не може да отговори; отговорено с Отказ: ")) +
             asked;
    });
  }
  kv::ExecutablePath = platform::FromQString(QCoreApplication::applicationFilePath());
  kv::CommandLineArguments.clear();
  for (int i = 1; i < argc; ++i) kv::CommandLineArguments.emplace_back(platform::FromQString(QString::fromLocal8Bit(argv[i])));
  kv::TForm1::endProcess = [](int code) { std::_Exit(code); };
  int code = 0;
  {
    kv::TForm1 form;
    kv::CloseOnTermination(form);
    if (kv::TForm1::endsWithStartProgram && !kv::StartProgramGiven) {
      // Nobody could use the window, and no program would ever end the run.
      platform::WriteErrorLine(kv::ConfigurationSays(
          "kv: without a screen kv runs the program named with /PROG and ends with it; none was named, so kv ends.\n"
          "    For example:  QT_QPA_PLATFORM=offscreen ./kv /PROG name",
          "kv: без екран kv изпълнява програмата, посочена с /PROG, и завършва с нея; не е посочена програма, затова "
          "kv завършва.\n    Например:  QT_QPA_PLATFORM=offscreen ./kv /PROG име"));
      code = 1;
    } else {
      if (kv::TForm1::endsWithStartProgram) form.ShowUnseen();
      else if (kv::MainWindowState == 2) form.showMaximized();
      else if (kv::MainWindowState == 1) form.showMinimized();
      else form.show();
      // The menu's keys (F5) work from the start, before the window was ever clicked.
      if (!kv::TForm1::endsWithStartProgram) {
        form.activateWindow();
        form.setFocus();
      }
      code = QApplication::exec();
    }
  }
  // The window has saved and closed its files. On a screen the application still hands
  // what it put on the clipboard to the desktop; the rest, freed piece by piece at exit,
  // the system takes back at once.
  if (!headless) app.reset();
  platform::RemoveLiveTemporaries();
  std::fflush(nullptr);
  std::_Exit(code);
}
