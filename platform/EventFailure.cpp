/*
 * The exception's text goes to stderr only while EventFailed is empty, as calling an empty
 * std::function would throw.
 */
#include "platform/EventFailure.h"

#include <cstdio>

namespace platform {

std::function<void(const std::exception&)> EventFailed;

void ReportEventFailure(const std::exception& e) {
  if (EventFailed) return EventFailed(e);
  std::fprintf(stderr, "%s\n", e.what());
  std::fflush(stderr);
}

}  // namespace platform
