#pragma once
// The end a termination signal asks for (SIGTERM, as a system's shutdown or `kill` sends):
// nobody may be at the screen to answer a question, and the end must not wait for one.
#include <functional>

namespace platform {

// Runs `end` as such an end: while it runs, EndingOnTermination is true.
void EndAsTerminated(const std::function<void()>& end);
bool EndingOnTermination();

}  // namespace platform
