/*
 * Runs outside programs in two ways. ChildProcess wraps a QProcess that is killed with its owner
 * unless LetRun gives it up, while detached processes are known only by a pid and a start time and
 * are checked through /proc each time. Opening a document starts a detached desktop handler and
 * does not wait; printing runs lp and waits for its result. Failures are returned as false with a
 * text in `error`.
 */
#include "platform/process/Processes.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Cp1251.h"
#include "platform/OutsidePrograms.h"
#include "platform/Paths.h"

namespace platform {
namespace {

QStringList ToQArgs(const std::vector<std::string>& args) {
  QStringList r;
  for (const auto& a : args) r << QString::fromStdString(a);
  return r;
}

// A reason Qt or an outside program gives, in the suite's code page: Qt speaks the
// configuration's language once its translation is loaded.
std::string Cp1251Of(const QString& s) { return Utf8ToCp1251(s.toStdString()); }

// Field 22 of /proc/<pid>/stat: the process's start time since boot, 0 when it is gone.
uint64_t StartTimeOf(int64_t pid) {
  if (pid <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');  // the command name may hold blanks and brackets
  if (close == std::string::npos) return 0;
  // For "42 (a b) S 1 ..." the rest begins at S, which the loop reads as field 3.
  std::istringstream rest(all.substr(close + 1));
  std::string field;
  // After the name come state (field 3) ... start time (field 22).
  for (int i = 3; i <= 22; ++i) {
    if (!(rest >> field)) return 0;
    if (i == 3 && field == "Z") return 0;  // a zombie has ended
  }
  // The loop's last pass left field 22 here.
  return std::stoull(field);
}

}  // namespace

struct ChildProcess::Impl {
  QProcess process;
  // The one watch set by WhenFailed, kept so that it can be replaced or cut.
  QMetaObject::Connection failedWatch;
};

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workFolder, std::string& error, int startMs) {
  QProcess& p = impl_->process;
  p.setProgram(QString::fromStdString(program));
  p.setArguments(ToQArgs(args));
  // A program not told where to start starts in the working folder, never in the process's.
  p.setWorkingDirectory(QString::fromStdString(workFolder.empty() ? WorkingFolderForNames() : workFolder));
  // The child writes straight to this program's own output and error streams, so there is nothing
  // to read from `process`.
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start();
  if (!p.waitForStarted(startMs)) {
    error = "cannot start " + program + ": " + Cp1251Of(p.errorString());
    return false;
  }
  return true;
}

bool ChildProcess::WaitFinished(int ms) {
  QProcess& p = impl_->process;
  if (p.state() == QProcess::NotRunning) return true;
  // waitForFinished also returns false when the process is no longer running, so the state decides
  // in the end.
  return p.waitForFinished(ms) || p.state() == QProcess::NotRunning;
}

bool ChildProcess::Running() const { return impl_->process.state() != QProcess::NotRunning; }

int ChildProcess::ExitCode() const {
  const QProcess& p = impl_->process;
  // Means something only after the program has ended. A crash or a killing signal gives -1, as in
  // WhenFailed.
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Replaces an earlier watch. Exit code 0 is not reported, 3 is reported as 3, and a crash as -1
// whatever code came with it. The report comes from the process's finished signal, so the watch
// must be set before the program ends.
void ChildProcess::WhenFailed(std::function<void(int code)> failed) {
  QObject::disconnect(impl_->failedWatch);
  QProcess* p = &impl_->process;
  impl_->failedWatch = QObject::connect(p, &QProcess::finished, p, [failed](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit) code = -1;
    if (code != 0 && failed) failed(code);
  });
}

void ChildProcess::Kill() {
  QProcess& p = impl_->process;
  // Cut first, or the kill below would be reported to the callback as a failure.
  QObject::disconnect(impl_->failedWatch);
  if (p.state() == QProcess::NotRunning) return;
  p.kill();
  // Waits for the end so that the process object is not destroyed over a running program, but for
  // 3 seconds at most.
  p.waitForFinished(3000);
}

void ChildProcess::LetRun() {
  QObject::disconnect(impl_->failedWatch);
  if (impl_->process.state() == QProcess::NotRunning) return;
  // The process object lives until its program ends, then goes from the event loop.
  Impl* kept = impl_.release();
  // The other methods use impl_ without a check, so a fresh one takes its place and this object
  // can start another program.
  impl_ = std::make_unique<Impl>();
  // `finished` is emitted by the very object to be deleted, so the deletion is put off to the next
  // turn of the event loop. An application object must exist.
  QObject::connect(&kept->process, &QProcess::finished, QCoreApplication::instance(),
                   [kept] { QTimer::singleShot(0, QCoreApplication::instance(), [kept] { delete kept; }); });
}

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workFolder, DetachedProcess& started, std::string& error) {
  QProcess p;
  p.setProgram(QString::fromStdString(program));
  p.setArguments(ToQArgs(args));
  p.setWorkingDirectory(QString::fromStdString(workFolder.empty() ? WorkingFolderForNames() : workFolder));
  qint64 pid = 0;
  if (!p.startDetached(&pid)) {
    error = "cannot start " + program;
    return false;
  }
  started.pid = pid;
  // Stays 0 if the program has already ended, and such a record never counts as running.
  started.startTime = StartTimeOf(pid);
  return true;
}

bool IsDetachedProcessRunning(const DetachedProcess& p) {
  // A pid alone may be given to a new process. If pid 500 was recorded with start time 9000 and
  // now shows 12000, it is another program, and EndDetachedProcess leaves it alone.
  return p.pid > 0 && p.startTime != 0 && StartTimeOf(p.pid) == p.startTime;
}

void EndDetachedProcess(const DetachedProcess& p) {
  if (!IsDetachedProcessRunning(p)) return;
  ::kill(static_cast<pid_t>(p.pid), SIGTERM);
  // Allows about one second, 100 rounds of 10 ms, for an orderly end before the process is killed
  // outright.
  for (int i = 0; i < 100 && IsDetachedProcessRunning(p); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (IsDetachedProcessRunning(p)) ::kill(static_cast<pid_t>(p.pid), SIGKILL);
}

bool OpenDocument(const std::string& nativePathOrUrl, std::string& error) {
  const std::string opener = FindInSearchPath("xdg-open");
  if (opener.empty()) {
    error = "no desktop handler (xdg-open) on this system to open " + nativePathOrUrl;
    return false;
  }
  DetachedProcess d;
  // True says only that the handler was started, not that it could open the document.
  return StartDetachedProcess(opener, {nativePathOrUrl}, {}, d, error);
}

bool PrintDocument(const std::string& nativePath, std::string& error, const PrintJobOptions& options) {
  struct stat st;
  // stat follows links, so a link to a regular file will print, while folders and devices are
  // refused.
  if (::stat(nativePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "no such file to print: " + nativePath;
    return false;
  }
  const std::string lp = FindInSearchPath("lp");
  if (lp.empty()) {
    error = "printing is not available (no CUPS lp command)";
    return false;
  }
  QProcess p;
  p.setProgram(QString::fromStdString(lp));
  QStringList args;
  if (!options.queue.empty()) args << QStringLiteral("-d") << QString::fromStdString(options.queue);
  if (options.raw) args << QStringLiteral("-o") << QStringLiteral("raw");
  // Ends the options, so a path that begins with a dash is still read as a file.
  args << QStringLiteral("--") << QString::fromStdString(nativePath);
  p.setArguments(args);
  p.start();
  // Blocks the caller for up to 10 seconds to start and 30 to finish.
  if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished(1000);
    error = "printing is not available (lp did not answer)";
    return false;
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // Only the first 150 characters of what lp wrote are shown; when it wrote nothing, a fixed
    // text stands in.
    error = "cannot print: " + (why.isEmpty() ? std::string("lp failed") : Cp1251Of(why.left(150)));
    return false;
  }
  return true;
}

}  // namespace platform
