#include "platform/TerminationEnd.h"

#include <utility>

namespace platform {

namespace {

bool ending = false;

}  // namespace

void EndAsTerminated(const std::function<void()>& end) {
  const bool was = std::exchange(ending, true);
  end();
  ending = was;
}

bool EndingOnTermination() { return ending; }

}  // namespace platform
