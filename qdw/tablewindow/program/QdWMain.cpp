// The QdW program: the application, the main window (which starts the machine on its
// first resize) and the message loop. Without a display it says how to run one.
#include "qdw/tablewindow/ui/MainWindow.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ConsoleText.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/ProgramStart.h"
#include "platform/qt/ui/UnseenQuestions.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/ui/ErrorWindow.h"
#include "qdw/network/ui/ChatForm.h"
#include "qdw/tablewindow/ui/DdeServerBinding.h"
#include "qdw/tablewindow/ui/DrawnArrowStyle.h"

int main(int argc, char** argv) {
  platform::FailWritesPastFileSizeLimit();
  // Held by pointer: a run without a screen leaves it to the system at the end.
  std::unique_ptr<QApplication> app = platform::StartApplication(argc, argv, {"qdw", "/PROG name.prg"});
  QApplication::setApplicationName("QdW");
  qdw::UseDrawnOverflowArrows();
  // The about boxes show it as the build.
  QApplication::setApplicationVersion(QStringLiteral(SUITE_VERSION));
  // Without a screen the error list goes to the standard error stream.
  const bool headless = QGuiApplication::platformName() == "offscreen";
  if (!headless) qdw::InstallErrorListWindows();
  if (headless) {
    platform::AnswerQuestionsAsCancel([](const QString& asked) {
      return platform::ToQString(qdw::LanguageSays("qdw: nobody can answer without a screen; answered Cancel: ",
                                                   "qdw: без екран никой не може да отговори; отговорено с Отказ: ")) +
             asked;
    });
  }
  // The program's names are cp1251 like every name it builds; the system's arguments are
  // not, and are converted here once.
  std::vector<std::string> args;
  args.push_back(platform::FromQString(QCoreApplication::applicationFilePath()));
  for (int i = 1; i < argc; ++i) args.push_back(platform::FromQString(QString::fromLocal8Bit(argv[i])));
  auto form = std::make_unique<qdw::TForm4>(args);
  form->endProcess = [](int c) { std::_Exit(c); };
  form->closed = [] {
    qdw::LetChatWindowsClose();
    QCoreApplication::quit();
  };
  qdw::BindDdeServer(*form);
  qdw::QuitOnTermination(*form);
  // Without a screen nobody sees the window: it is laid out as if shown, never painted.
  if (headless) {
    form->withoutScreen = true;
    form->setAttribute(Qt::WA_DontShowOnScreen);
    form->setUpdatesEnabled(false);
  }
  form->show();
  if (!form->Started()) form->resize(form->size() + QSize(1, 1));
  int code = QApplication::exec();
  if (code == 0) code = form->headlessExitCode;
  qdw::UnbindDdeServer();
  form->EndDatabaseManager();
  if (!form->stateNotSaved.empty()) {
    platform::WriteErrorLine(form->stateNotSaved);
    // A run without a screen is judged by its exit code alone.
    if (headless && code == 0) code = 1;
  }
  // The state is saved and the files and sockets are closed. On a screen the windows and
  // the application still go, so the clipboard is handed to the desktop; the rest, freed
  // piece by piece at exit, the system takes back at once.
  if (!headless) {
    form.reset();
    app.reset();
  }
  platform::RemoveLiveTemporaries();
  std::fflush(nullptr);
  std::_Exit(code);
}
