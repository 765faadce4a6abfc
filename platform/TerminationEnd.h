#pragma once
// The end a termination signal asks for (SIGTERM, as a system's shutdown or `kill` sends):
// nobody may be at the screen to answer a question, and the end must not wait for one.
// Every window that holds changes keeps them through KeepChangesAside, so what each
// program says about them is one sentence in one place.
#include <functional>
#include <string>

namespace platform {

// Runs `end` as such an end: while it runs, EndingOnTermination is true.
void EndAsTerminated(const std::function<void()>& end);
// From now on the process ends that way (the signal came): true for good.
void EndingForGood();
bool EndingOnTermination();

// "kv: ended from outside; " in the program's language (platform/ProgramVoice.h).
std::string EndedFromOutside();
// "answered Cancel: ", what is said of a window nobody was there to answer.
std::string TerminationAnsweredCancel();

// Writes the changes of `document` with `write` into a copy beside it, never over it nor
// over another file, and says on the standard error stream where they are, or why they
// could not be kept (`write` names the reason). Writers replace by rename, so a copy that
// failed is not there. False when no copy holds the changes.
bool KeepChangesAside(const std::string& document,
                      const std::function<bool(const std::string& copy, std::string& why)>& write);

}  // namespace platform
