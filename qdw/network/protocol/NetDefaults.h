#pragma once
// What the network server and client share: their default settings and colour sets, the
// message lists, the texts for times, sizes, rates and pings, and a wait that keeps the
// program responsive.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qdw/foundation/core/HardStack.h"

namespace qdw {

// Colour roles of the output windows.
enum NetColourRole : int {
  kColourBackground = 0,
  kColourInput = 1,  // input text and other users' messages
  kColourSystem = 2,
  kColourPrivate = 3,  // private messages, relayed requests, warnings, error lists
  kColourPing = 4,
  kColourOwn = 5,
};

constexpr int kNetColourCount = 6;
constexpr int kNetColourEntryBytes = 260;  // 256-byte counted name + 32-bit colour

struct NetColourEntry {
  std::string name;     // message 129 + entry
  uint32_t colour = 0;  // red in the low byte, then green, then blue
};
using NetColourSet = std::array<NetColourEntry, kNetColourCount>;

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// The defaults, names read from messages 129 to 134.
void ResetColourSet(NetColourSet& set);
// The colour of the entry named `name` (the last one wins), black when none is.
uint32_t ColourOfName(const NetColourSet& set, std::string_view name);
// 6 x 260 bytes, as the state files hold the set.
std::string ColourSetBytes(const NetColourSet& set);
void ColourSetFromBytes(NetColourSet& set, const unsigned char* bytes);

// The client's side of the defaults; the client extends its own settings from these.
struct ClientDefaultSettings {
  NetColourSet colours;
  std::string nick = "Guest";
  int32_t serverPort = 8202;
  std::string serverHost;
  std::string serverAddress = "127.0.0.1";
  int32_t filePort = 8203;
  bool connected = false, fileConnected = false, fileListening = false;
  int32_t fontSize = 10;
};
extern ClientDefaultSettings ClientDefaults;

// Shared values with a fixed start that the defaults do not reset.
extern double PingInterval;       // days; 0.0005 = 43.2 s
extern int32_t PingTolerance;     // pings: a client silent for this many intervals goes
extern int32_t MaxOutputLines;    // of an output window
extern bool ShowServerOnControl;  // the server command shows the window
constexpr uint32_t kIndicatorColour1 = Rgb(128, 170, 128);
constexpr uint32_t kIndicatorColour2 = Rgb(128, 204, 128);

// Both sides' defaults; the font size is the program's font size setting.
void ClientDefaultsReset(int32_t programFontSize = 10);
void NetworkDefaults(int32_t programFontSize = 10);

// Message lists: 100 texts of 256 bytes; a text pushed onto a full list is dropped.
constexpr int kMessageListSize = 100;
extern HardStack* ServerMessages;
extern HardStack* ClientMessages;
void PushServerMessage(std::string_view text);
void PushClientMessage(std::string_view text);
// Pops every text, newest first, and hands each to `show`.
void FlushMessages(HardStack* list, const std::function<void(const std::string&)>& show);

// "0.5 s": days rounded to hundredths of a second.
std::string SecondsText(double days);
// Bytes per second / 1000 + " kb/s"; empty for a duration of 0.
std::string TransferRateText(double bytes, double days);
// `unit` is the word for bytes in the interface language (message 125).
std::string TransferSummaryText(double bytes, double days, const std::string& unit = "bytes");
// Days in units of 1/100,000 day (0.864 s), three decimals at most, + " sec.".
std::string PingTimeText(double days);
// A 32-bit address, lowest byte first.
std::string AddressToDottedText(uint32_t address);

// Errors posted meanwhile are dropped and those pending before come back when the object
// ends, for steps whose failures are not reported (reading state files, loading words).
class ErrorsAside {
 public:
  ErrorsAside();
  ~ErrorsAside();
  ErrorsAside(const ErrorsAside&) = delete;
  ErrorsAside& operator=(const ErrorsAside&) = delete;

 private:
  std::vector<std::string> errors_;
  std::string pending_;
  int io_ = 0;
};

// Waits n milliseconds of the platform clock while events are handled; stops early on a
// run error or when the abort flag (the command machine's: the person stopped the command)
// is not 0.
extern const volatile int32_t* WaitAbortFlag;
void WaitMilliseconds(int64_t n);

}  // namespace qdw
