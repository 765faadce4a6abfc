/*
 * Holds the defaults, message lists, display texts and waiting that the network server and client
 * share. NetworkDefaults resets both sides, and the colour set functions convert between the set
 * in memory and its fixed byte layout. Messages are pushed onto a list, if one is attached, and
 * FlushMessages later empties it into a callback. ErrorsAside and WaitMilliseconds work on global
 * state: the first saves and restores the error state around a scope, the second polls the run
 * error and the abort flag between events.
 */
#include "qdw/network/protocol/NetDefaults.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/MachineHooks.h"

namespace qdw {

ClientDefaultSettings ClientDefaults;
double PingInterval = 0.0005;
int32_t PingTolerance = 5;
int32_t MaxOutputLines = 1000;
bool ShowServerOnControl = true;
HardStack* ServerMessages = nullptr;
HardStack* ClientMessages = nullptr;
// The person's stop (Cancel, Escape or closing the report window) ends every wait.
const volatile int32_t* WaitAbortFlag = &AbortFlag;

void ServerDefaultsReset(int32_t programFontSize);  // server/ServerState.cpp
void ClientSettingsReset(int32_t programFontSize);  // client/ClientSettings.cpp

namespace {

constexpr uint32_t kDefaultColours[kNetColourCount] = {Rgb(0, 0, 0),       Rgb(255, 255, 255), Rgb(166, 202, 240),
                                                       Rgb(255, 0, 0),     Rgb(0, 255, 0),     Rgb(255, 255, 0)};

// Shortest text that reads back as the same double, like the general number format.
std::string GeneralNumber(double x) {
  // The shortest form of a double takes at most 24 characters, so the conversion cannot run out of
  // room.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

}  // namespace

void ResetColourSet(NetColourSet& set) {
  const std::vector<std::string> names = ReadTableRowTexts(MessageTableFile(), 50, 129, kNetColourCount);
  for (int i = 0; i < kNetColourCount; ++i) {
    set[static_cast<size_t>(i)].name = names[static_cast<size_t>(i)];
    set[static_cast<size_t>(i)].colour = kDefaultColours[i];
  }
}

uint32_t ColourOfName(const NetColourSet& set, std::string_view name) {
  for (int i = kNetColourCount - 1; i >= 0; --i)
    if (set[static_cast<size_t>(i)].name == name) return set[static_cast<size_t>(i)].colour;
  return 0;
}

// Each entry has its name length at 0, the name from 1 and the colour at 256, lowest byte first.
// Entry 2 starts at 520, and its default colour is stored at 776 as A6 CA F0 00. Longer names are
// cut to 255 bytes, which keeps them clear of the colour.
std::string ColourSetBytes(const NetColourSet& set) {
  std::string out(kNetColourCount * kNetColourEntryBytes, '\0');
  for (int i = 0; i < kNetColourCount; ++i) {
    char* p = out.data() + i * kNetColourEntryBytes;
    const std::string& name = set[static_cast<size_t>(i)].name;
    const size_t n = std::min<size_t>(name.size(), 255);
    p[0] = static_cast<char>(n);
    std::memcpy(p + 1, name.data(), n);
    const uint32_t c = set[static_cast<size_t>(i)].colour;
    for (int b = 0; b < 4; ++b) p[256 + b] = static_cast<char>((c >> (8 * b)) & 0xFF);
  }
  return out;
}

// Needs all 1560 bytes. A length byte is at most 255, so a name never reaches into its colour.
void ColourSetFromBytes(NetColourSet& set, const unsigned char* bytes) {
  for (int i = 0; i < kNetColourCount; ++i) {
    const unsigned char* p = bytes + i * kNetColourEntryBytes;
    set[static_cast<size_t>(i)].name.assign(reinterpret_cast<const char*>(p + 1), p[0]);
    uint32_t c = 0;
    for (int b = 0; b < 4; ++b) c |= static_cast<uint32_t>(p[256 + b]) << (8 * b);
    set[static_cast<size_t>(i)].colour = c;
  }
}

void ClientDefaultsReset(int32_t programFontSize) {
  // The assignment replaces the whole record, so the colours and the font size must be set after
  // it.
  ClientDefaults = ClientDefaultSettings{};
  ResetColourSet(ClientDefaults.colours);
  ClientDefaults.fontSize = programFontSize;
}

void NetworkDefaults(int32_t programFontSize) {
  ServerDefaultsReset(programFontSize);
  // The client's settings in use start from its defaults too, not only the record of them.
  ClientSettingsReset(programFontSize);
}

void PushServerMessage(std::string_view text) {
  if (ServerMessages) HardStackPushText(*ServerMessages, text);
}

void PushClientMessage(std::string_view text) {
  if (ClientMessages) HardStackPushText(*ClientMessages, text);
}

void FlushMessages(HardStack* list, const std::function<void(const std::string&)>& show) {
  if (!list) return;
  while (list->count > 0) {
    // The text is read before the pop removes it, and shown after, so the list is already
    // consistent if show pushes a new message; the loop then takes that one too.
    std::string text = HardStackTextAt(*list, list->count - 1);
    std::string item(static_cast<size_t>(list->itemSize), '\0');
    HardStackPop(*list, item.data());
    show(text);
  }
}

std::string SecondsText(double days) {
  // A day has 8,640,000 hundredths of a second: 0.00001 day is 86.4 of them, rounded to 86, and
  // gives "0.86 s".
  const double hundredths = std::nearbyint(days * 8640000.0);
  return GeneralNumber(hundredths / 100.0) + " s";
}

std::string TransferRateText(double bytes, double days) {
  if (days == 0) return {};
  // Rounded to whole bytes per second first, so at most three decimals remain: 1,500,000 bytes in
  // 0.0001 day (8.64 s) give 173611 and "173.611 kb/s".
  const double perSecond = std::nearbyint(bytes / (days * 86400.0));
  return GeneralNumber(perSecond / 1000.0) + " kb/s";
}

std::string TransferSummaryText(double bytes, double days, const std::string& unit) {
  return GeneralNumber(bytes) + " " + unit + " / " + SecondsText(days) + " = " + TransferRateText(bytes, days);
}

std::string PingTimeText(double days) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", days * 100000.0);
  std::string s = buf;
  // Zeros go only when there is a decimal point, and the point goes last: 50.000 becomes 50 and
  // 1.250 becomes 1.25.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s + " sec.";
}

std::string AddressToDottedText(uint32_t address) {
  return std::to_string(address & 0xFF) + "." + std::to_string((address >> 8) & 0xFF) + "." +
         std::to_string((address >> 16) & 0xFF) + "." + std::to_string(address >> 24);
}

// Copies everything before clearing, so the steps inside the scope start without a pending error.
ErrorsAside::ErrorsAside() {
  for (int i = 0; i < ErrorCount(); ++i) errors_.push_back(ErrorTextAt(i));
  pending_ = PendingErrorText;
  io_ = RecordedIoError;
  ClearErrorState();
}

ErrorsAside::~ErrorsAside() {
  ClearErrorState();
  for (const std::string& e : errors_) ReportErrorText(e);
  // Restored after the errors are posted again, so the saved values stand whatever that posting
  // did to them.
  PendingErrorText = pending_;
  RecordedIoError = io_;
}

void WaitMilliseconds(int64_t n) {
  // Also keeps the target above 0 for the division in the progress below.
  if (n <= 0) return;
  const double target = static_cast<double>(n) / 86400000.0;
  const double start = platform::DateTimeNow();
  // Wake at least every 20 ms to look at the clock, the run error and the abort flag,
  // without spinning the processor between events.
  QTimer wake;
  wake.start(20);
  for (double elapsed = 0; elapsed < target;) {
    if (IsRunErrorSet() || (WaitAbortFlag && *WaitAbortFlag != 0)) break;
    if (QCoreApplication::instance())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    elapsed = platform::DateTimeNow() - start;
    // Capped at the target, so a late wake reports 100 and no more: 250 of 1000 ms is 25.
    ReportWindowProgressMain(static_cast<int>(std::nearbyint(std::min(elapsed, target) * 100.0 / target)));
  }
}

}  // namespace qdw
