#pragma once
// Starting outside programs, waiting for them and handing documents to the desktop.
// Paths and arguments are native (UTF-8); the callers convert their cp1251 texts.
// Errors come back as short cp1251-safe (ASCII) texts for the programs' messages.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A started program that the caller waits for or ends.
class ChildProcess {
 public:
  ChildProcess();
  ~ChildProcess();  // a process still running is killed
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts and waits until the program runs (at most `startMs`).
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::string& workFolder, std::string& error, int startMs = 10000);
  bool WaitFinished(int ms);  // true once it has ended
  bool Running() const;
  int ExitCode() const;  // valid once ended; -1 when it crashed
  // Called from the event loop when the program ends on its own with a code other than
  // 0 (-1 for a crash); never for an end that Kill brings about.
  void WhenFailed(std::function<void(int code)> failed);
  void Kill();
  // Stops watching: a program still running goes on on its own (a wait the person
  // stopped), and this object is free again.
  void LetRun();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A program left to run on its own. The start time tells a later call whether the pid
// still belongs to the same process, so a reused pid is never ended by mistake.
struct DetachedProcess {
  int64_t pid = 0;
  uint64_t startTime = 0;
};

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workFolder, DetachedProcess& started, std::string& error);
bool IsDetachedProcessRunning(const DetachedProcess& p);
// Asks it to end (SIGTERM) and gives it a moment; kills it when it will not go.
void EndDetachedProcess(const DetachedProcess& p);

// Opens a file, folder or address with the desktop's handler (xdg-open).
bool OpenDocument(const std::string& nativePathOrUrl, std::string& error);
// Prints a file through CUPS (`lp`), waiting for lp to accept or refuse it: on the
// named queue (the default one when empty); `raw` passes the bytes to the printer
// unfiltered, control codes and all.
struct PrintJobOptions {
  std::string queue;
  bool raw = false;
};
bool PrintDocument(const std::string& nativePath, std::string& error, const PrintJobOptions& options = {});

}  // namespace platform
