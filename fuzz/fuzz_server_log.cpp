// Server log files from outside. The reader never trusts the header: the line count is
// within the file, every text fits its record; a log opened for writing never grows.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/NetworkFuzzSeeds.h"
#include "platform/Clock.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/network/protocol/LogFile.h"

namespace {

std::string gFolder;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Setup() {
  char folder[] = "/tmp/fuzz_server_log_XXXXXX";
  Check(mkdtemp(folder) != nullptr);
  gFolder = folder;
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(folder);
  std::atexit([] {
    unlink((gFolder + "/F.LOG").c_str());
    rmdir(gFolder.c_str());
  });
  return true;
}

// Builds a seed with the real log writer, so its layout is the one the reader expects. The log is
// closed before the file is read back, so that the bytes are complete.
std::string WrittenLog(int max, std::vector<std::string> lines) {
  qdw::LogFileObj log;
  qdw::LogSettings s;
  s.fileName = gFolder + "/F.LOG";
  s.maxLines = max;
  Check(qdw::OpenLogFile(log, s));
  for (const std::string& l : lines) qdw::WriteLogLine(log, l);
  qdw::CloseLogFile(log);
  std::string bytes;
  platform::ReadWholeFile(s.fileName, bytes);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Setup is called directly because the static in the test function has not run yet, and
  // WrittenLog needs the folder. The seeds cover four lines sent to a log of three, a log with no
  // lines written, and a text of 200 characters, well over the 107 a read line may have. The exit
  // call also runs the handler that removes the folder.
  if (getenv("FUZZ_WRITE_SEEDS")) {
    Setup();
    fuzzseeds::WriteSeeds({WrittenLog(3, {"SERVER_ON", "CONNECTED 127.0.0.1", "RECEIVED_TEXT A_MESSAGE Ann:hi", "x"}),
                           WrittenLog(1, {}), WrittenLog(5, {std::string(200, 'y')})});
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int32_t index = 0;
  std::vector<qdw::LogLine> lines;
  if (qdw::ReadLogBytes(bytes, index, lines)) {
    // One record is taken off for the header, and the division drops a partial record at the end:
    // a file of four whole records may give at most three lines.
    Check(!lines.empty() && lines.size() <= size / qdw::kLogRecordSize - 1);
    // The index counts from 1, so the last line's index equals the number of lines.
    Check(index >= 1 && index <= static_cast<int32_t>(lines.size()));
    for (const qdw::LogLine& l : lines) Check(l.text.size() <= 107);
  }
  const std::string name = gFolder + "/F.LOG";
  Check(platform::WriteFileReplacing(name, bytes) == 0);
  qdw::LogFileObj log;
  qdw::LogSettings s;
  s.fileName = name;
  s.rewrite = 0;
  if (qdw::OpenLogFile(log, s)) {
    Check(log.lineCount >= 1 && log.currentIndex >= 1 && log.currentIndex <= log.lineCount);
    qdw::WriteLogLine(log, "fuzz line");
    qdw::CloseLogFile(log);
    int64_t after = 0;
    platform::FileSizeOf(name, after);
    // Measured after the close, so that everything written is counted. The size must match
    // exactly: the new line has to land in a record that the file already has.
    Check(static_cast<size_t>(after) == size);
  }
  // Reached both when the open was refused and when the log was already closed above, so
  // CloseLogFile has to accept a log that is not open.
  qdw::CloseLogFile(log);
  return 0;
}
