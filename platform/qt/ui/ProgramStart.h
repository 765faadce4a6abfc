#pragma once
// The application of a program with windows, made only where its windows can be shown.
// Qt itself ends a start on a display it cannot open with an abort and a core dump,
// after advising to reinstall.
#include <QApplication>

#include <functional>
#include <memory>

namespace platform {

// The application of both programs (and of the window tests): an exception that an event
// lets out ends that event and goes to ReportEventFailure (platform/EventFailure.h),
// rather than through Qt's frames, which would end the program. Numbers are written and
// read with a point whatever the system's locale: Qt takes the whole locale from the
// environment, and its decimal comma would reach every number the programs format.
class ProgramApplication : public QApplication {
 public:
  ProgramApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// How a start that has no display helps its user: the program as typed ("kv") and the
// arguments of a run without a window ("/PROG name").
struct DisplayHelp {
  const char* program;
  const char* windowlessRun;
};

// The application; or, when no display is named or the one named cannot be opened, a
// message on the standard error stream that names the display, says why and what to do,
// and the end of the process with exit code 1.
std::unique_ptr<QApplication> StartApplication(int& argc, char** argv, const DisplayHelp& help);

// A termination signal (SIGTERM, as a system's shutdown or `kill` sends) ends the program
// as its own Exit does, whatever its windows show: the popups and modal windows open are
// closed as Cancel (an editor's close keeps its changes aside, platform/TerminationEnd.h),
// every window opened after is answered Cancel and said on the standard error stream, and
// `asExit` runs in the event loop of the application; what still runs half a second later
// is not waited for (every event loop is left). A second signal ends the process at once;
// the temporary files it was writing go to the next writer in their folders
// (ReplaceFile.h). From the signal on, EndingOnTermination is true.
void EndOnTermination(std::function<void()> asExit);

}  // namespace platform
