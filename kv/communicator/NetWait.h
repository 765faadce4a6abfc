#pragma once
// The one wait of the communicator's words (a login, a user, a file asked for): the event
// loop runs, so sockets, transfers and windows go on, until what is awaited is there, its
// time is over on the suite's clock, or the person stops the program that waits (the run
// monitor's Cancel, Escape), which ends it at once.
#include <cstdint>
#include <functional>

namespace kv::communicator {

enum class NetWaitEnd { Done, TimeUp, Stopped };

// `stop` empty: the person's stop and Kv's closing end the wait.
NetWaitEnd WaitForNet(const std::function<bool()>& done, int64_t timeoutMs, const std::function<bool()>& stop = {});

}  // namespace kv::communicator
