#include "platform/qt/ui/ProgramStart.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/EventFailure.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminationEnd.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/UnseenQuestions.h"

namespace platform {

ProgramApplication::ProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {
  std::setlocale(LC_NUMERIC, "C");
}

bool ProgramApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ReportEventFailure(e);
  }
  return false;
}

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A word the shell takes as it stands.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-=") ==
                           std::string::npos)
    return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The hints name commands that work in the folder the user is in: the script that
// started the program, or the program in its own folder, where it finds its data.
void SayHowToStart(const DisplayHelp& help, const std::string& why) {
  const std::string script = Environment("SUITE_RUN_SCRIPT");
  const std::string program = help.program;
  std::string prefix, command;
  if (!script.empty()) {
    command = ShellWord(script) + (program == "kv" ? "" : " " + program);
  } else {
    const std::string folder = ExecutableFolder();
    if (!folder.empty() && folder != CurrentFolder()) prefix = "cd " + ShellWord(folder) + " && ";
    command = "./" + program;
  }
  std::fprintf(stderr,
               "%s: %s\n"
               "    Start it on a running display (from another computer: ssh -X), under a virtual one:  "
               "%sxvfb-run -a %s\n"
               "    or, for a program without a window:  %sQT_QPA_PLATFORM=offscreen %s %s\n",
               help.program, why.c_str(), prefix.c_str(), command.c_str(), prefix.c_str(), command.c_str(),
               help.windowlessRun);
  std::fflush(stderr);
}

bool ConnectsTo(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() + 1 >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  ::close(fd);
  return connected;
}

// Why an X display could not be opened. A display of this computer is asked again
// through its socket: whether a server is there at all tells the two usual causes apart.
std::string WhyNotOpened(const std::string& display) {
  const size_t colon = display.rfind(':');
  const std::string host = colon == std::string::npos ? std::string() : display.substr(0, colon);
  std::string number = colon == std::string::npos ? std::string() : display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  const bool local = host.empty() || host == "unix";
  if (!local || number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
    return "no display server answers there, or it did not let this program in";
  const std::string socket = "/tmp/.X11-unix/X" + number;
  if (ConnectsTo(socket, true) || ConnectsTo(socket, false))
    return "its display server did not let this program in (see xauth and XAUTHORITY)";
  return "no display server runs there (a virtual screen that has ended, or a name left from another session)";
}

const DisplayHelp* startHelp = nullptr;
std::vector<QString>* heldMessages = nullptr;

// Qt's messages while the application is made wait, so that a start that fails says one
// thing; a start that does not fail passes them on as they came.
void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    heldMessages->push_back(qFormatLogMessage(type, context, message));
    return;
  }
  const std::string chosen = Environment("QT_QPA_PLATFORM");
  const std::string display = Environment("DISPLAY");
  std::string why;
  if ((chosen.empty() || chosen == "xcb") && !display.empty()) {
    why = "cannot open the display \"" + display + "\" that DISPLAY names: " + WhyNotOpened(display) + ".";
  } else {
    why = chosen.empty() ? "cannot open a display" : "cannot start on \"" + chosen + "\", which QT_QPA_PLATFORM names";
    why += heldMessages->empty() ? "." : ": " + heldMessages->front().toStdString();
  }
  SayHowToStart(*startHelp, why);
  std::_Exit(1);
}

}  // namespace

std::unique_ptr<QApplication> StartApplication(int& argc, char** argv, const DisplayHelp& help) {
  if (Environment("QT_QPA_PLATFORM").empty() && Environment("DISPLAY").empty() &&
      Environment("WAYLAND_DISPLAY").empty()) {
    SayHowToStart(help, "no display: nothing names a screen to show the windows on.");
    std::_Exit(1);
  }
  std::vector<QString> held;
  startHelp = &help;
  heldMessages = &held;
  const QtMessageHandler earlier = qInstallMessageHandler(HoldStartMessage);
  std::unique_ptr<QApplication> app = std::make_unique<ProgramApplication>(argc, argv);
  qInstallMessageHandler(earlier);
  heldMessages = nullptr;
  for (const QString& line : held) std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
  return app;
}

namespace {

int terminationPipe[2] = {-1, -1};
std::atomic<int> terminations{0};

void OnTerminationSignal(int) {
  const int saved = errno;
  // A wait for another program (its hold on a table) gives up, so that the end comes.
  StopWaits();
  if (terminations.fetch_add(1) > 0) {
    // The first asked for an orderly end that has not come: this one does not wait. Only
    // what is safe in a signal handler: the end, the temporaries left to the next writer.
    ::signal(SIGTERM, SIG_DFL);
    ::raise(SIGTERM);
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(terminationPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void EndOnTermination(std::function<void()> asExit) {
  if (terminationPipe[0] < 0 && ::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [asExit = std::move(asExit)] {
    char bytes[16];
    while (::read(terminationPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (EndingOnTermination()) return;
    EndingForGood();
    // Nobody may be there: every window that waits for a person, open now or opened by
    // the end itself, is answered Cancel and said on the standard error stream.
    AnswerQuestionsAsCancel(
        [](const QString& asked) { return ToQString(EndedFromOutside() + TerminationAnsweredCancel()) + asked; });
    CloseWaitingWindows();
    asExit();
    // What still holds the end up (a wait of its own) is not waited for.
    QTimer::singleShot(500, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  });
  struct sigaction action{};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace platform
