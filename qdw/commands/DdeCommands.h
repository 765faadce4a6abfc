#pragma once
// The DDE and network commands: the DDE mode and the requests a DDE client runs, the
// instance registry and messages between running instances, and the command-line face
// of the network client and server.
#include <cstdint>
#include <string>
#include <vector>

namespace qdw {

extern std::string PendingCommandLine;  // run by the table window at its next refresh
// The texts other instances may ask this one to run, newest last (at most 200).
struct InstanceCommandText {
  int32_t number = 0;
  std::string text;
};
extern std::vector<InstanceCommandText> InstanceCommandTexts;
constexpr size_t kInstanceCommandTextCap = 200;
std::string FindStoredCommandText(int32_t number);  // the newest of that number; "" for none

extern std::string NetReactionText;
extern int32_t NetReactionNumber;
// The network client's limits for file transfers and for far replies, in days.
extern double NetFileTimeLimit, NetCommandTimeLimit;
constexpr double kDefaultNetTimeLimit = 0.002;

// "@name" is the text of the string variable of that name (the name itself when none).
std::string ExpandVariableArg(const std::string& text);

// What the instance link and the DDE server below the table window do for command 75;
// the table window fills them.
struct InstanceLinkHooks {
  void (*ItemChanged)() = nullptr;
  void (*Join)() = nullptr;
  void (*Leave)() = nullptr;
  void (*ReleaseLock)() = nullptr;
  void (*EnsureQueue)() = nullptr;
  void (*Announce)() = nullptr;
  bool (*Post)(int32_t target, int32_t kind, int32_t w, int32_t l) = nullptr;
  int32_t (*OwnId)() = nullptr;
  int32_t (*SenderId)() = nullptr;  // of the kind-5 message being handled, else 0
};
InstanceLinkHooks& InstanceLink();

void CommandDde(const std::string& args);
void CommandNet(const std::string& args);

}  // namespace qdw
