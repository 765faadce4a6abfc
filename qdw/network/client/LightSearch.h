#pragma once
// The search for chat servers in the "light" directory servers: each line "address/port"
// is asked in turn, for one name ("A," + name + ";") or for all ("B;"), and the answers
// become result lines ending in "<" + the directory line. A directory server that accepts
// and then stays silent is given up after kLightProbeTimeout.
#include <string>
#include <vector>

namespace qdw {

constexpr double kLightProbeTimeout = 10.0 / 86400.0;  // days

enum LightSearchMode : int { kSearchIdle = 0, kSearchName = 1, kSearchAll = 2 };

// The result lines that one answer gives.
void ParseLightReply(const std::string& reply, const std::string& name, const std::string& serverLine,
                     std::vector<std::string>& results);
// Asks every line in order; events are handled meanwhile. Lines without an address or with
// a port that is no number from 1 to 65535 are skipped.
std::vector<std::string> SearchLightServers(int mode, const std::vector<std::string>& serverLines,
                                            const std::string& name);

}  // namespace qdw
