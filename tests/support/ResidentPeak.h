#pragma once
// The most memory a stretch of a test kept resident beyond what the process held when it
// began: a memory bound on a whole user action, window and all, as the system counts it.
// The kernel's high-water mark is reset at the start (clear_refs), so what earlier tests
// of the process held does not count. Under AddressSanitizer freed blocks wait in its
// quarantine and stay resident, so whatever the action makes counts, freed or not.
#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

class ResidentPeak {
 public:
  ResidentPeak() {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.close();
    available_ = static_cast<bool>(reset);
    start_ = StatusKb("VmRSS:");
  }
  bool Available() const { return available_ && start_ > 0; }
  // Bytes above the start at the highest point so far.
  int64_t Growth() const { return (StatusKb("VmHWM:") - start_) * 1024; }

 private:
  static int64_t StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
    return 0;
  }
  bool available_ = false;
  int64_t start_ = 0;
};

}  // namespace testsupport
