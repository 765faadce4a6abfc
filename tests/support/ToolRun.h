#pragma once
// Runs an outside tool through the shell and keeps what it printed: tests check our files
// with the tools that read them elsewhere (lha, ffmpeg, ImageMagick, tidy, pdftotext).
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

struct ToolRun {
  std::string out;
  int status = -1;  // as pclose gives it; -1 when the shell could not start
};

inline ToolRun RunTool(const std::string& command) {
  ToolRun r;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  r.status = ::pclose(p);
  return r;
}

inline std::string ToolOutput(const std::string& command) { return RunTool(command).out; }

}  // namespace testsupport
