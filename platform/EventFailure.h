#pragma once
// What a program does with an exception that one of its window events let out. The event
// loop ends that event there, since Qt cannot carry an exception through its own frames,
// and hands the exception on: to the program's own report, set as it starts, or else to
// the standard error stream. The program goes on with its next event.
#include <exception>
#include <functional>

namespace platform {

extern std::function<void(const std::exception&)> EventFailed;
void ReportEventFailure(const std::exception& e);

}  // namespace platform
