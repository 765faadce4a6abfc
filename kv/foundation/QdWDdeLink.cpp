/*
 * Sends command lines to QdW over a local link and brings back its answers. SendDdeRequest opens
 * the link, pokes the command and, for kinds 5 and 6, frames it with DDE(3) and DDE(4) through
 * RequestQdW. It leaves the link open, so closing is up to the caller. QdWDdeOpen is shared by all
 * links and holds the outcome of the latest open or close.
 */
#include "kv/foundation/QdWDdeLink.h"

#include "kv/foundation/FileTypes.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/OutsidePrograms.h"
#include "platform/link/LinkFrames.h"
#include "platform/link/LocalLink.h"

namespace kv {

uint8_t QdWDdeOpen = 0;
int32_t QdWDdeOpenAttempts = 0;

namespace {

constexpr const char* kService = "QdW";
constexpr const char* kTopic = "QdWDDECONV";
constexpr const char* kItem = "QdWDDEServer";

// The unsigned casts keep cp1251 letters, which may be negative as plain char, from being trimmed
// as blanks.
std::string TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

// Pokes `text`; the answer carries the item's new value (what an advise link brought).
bool Poke(QdWDdeLink& link, const std::string& text, int32_t timeoutMs = 60000) {
  std::string value;
  const bool poked = link.conversation->Poke(kItem, text, &value, timeoutMs);
  if (!poked) return false;
  link.itemText = value;
  return true;
}

}  // namespace

QdWDdeLink::QdWDdeLink() : conversation(std::make_unique<platform::LinkClient>()) {}
QdWDdeLink::~QdWDdeLink() = default;

void InitQdWDdeLink(QdWDdeLink& link) {
  if (!link.conversation) link.conversation = std::make_unique<platform::LinkClient>();
}

bool OpenQdWDdeLink(QdWDdeLink& link) {
  InitQdWDdeLink(link);
  ++QdWDdeOpenAttempts;
  link.itemText.clear();
  std::string program = link.program;
  if (program.empty()) {
    const platform::OutsideProgram p = platform::FindOutsideProgram("QdW.EXE", ProgramDir);
    if (p.available) program = p.program;
  }
  QdWDdeOpen = link.conversation->Open(platform::LocalLinkName(kService), kTopic, program) ? 1 : 0;
  return QdWDdeOpen != 0;
}

void CloseQdWDdeLink(QdWDdeLink& link) {
  QdWDdeOpen = 0;
  if (link.conversation) link.conversation->Close();
  link.itemText.clear();
}

// True only for an empty or "OK" reply. False with an empty `error` means that QdW answered
// something else, which is then in `reply`.
bool RequestQdW(const std::string& command, QdWDdeLink& link, std::string& reply, std::string& error) {
  reply.clear();
  error.clear();
  if (!QdWDdeOpen || !link.conversation || !link.conversation->IsOpen()) {
    error = "DDE is not open";
    return false;
  }
  if (!Poke(link, command)) {
    error = "cannot send command " + command;
    return false;
  }
  std::string data;
  if (!link.conversation->Request(kItem, data)) {
    error = "cannot turn on fast mode";
    return false;
  }
  reply = TrimDdeReply(data);
  // QdW answers "OK" for a line that ran and said nothing else.
  return reply.empty() || reply == "OK";
}

void SendDdeRequest(QdWDdeLink& link, int32_t kind, const std::string& text, std::string& reply, std::string& error,
                    int32_t replyMs) {
  reply.clear();
  error.clear();
  const bool wrapped = kind == 5 || kind == 6;
  // Kind 5 with the text abc is sent as dde (5,'abc'); other kinds send the text unchanged.
  const std::string command = wrapped ? "dde (" + std::to_string(kind) + ",'" + text + "')" : text;
  if (!OpenQdWDdeLink(link)) {
    error = "could not establish connection";
    if (!link.conversation->Error().empty()) error += " (" + link.conversation->Error() + ")";
    return;
  }
  if (wrapped && !RequestQdW("DDE(3)", link, reply, error)) return;
  // Transactions are answered in order; Poke waits for the one before it.
  link.answer.clear();
  // `replyMs` limits this poke alone; the framing commands keep the default of 60000 ms.
  if (!Poke(link, command, replyMs))
    error = "could not poke data";
  else
    link.answer = link.itemText;
  if (wrapped) {
    std::string ignored;
    std::string err2;
    // Sent even when the poke failed, so that a DDE(3) that went through is followed by its
    // DDE(4). The poke's error takes precedence over this one's.
    RequestQdW("DDE(4)", link, ignored, err2);
    if (error.empty()) error = err2;
  }
}

std::string TrimDdeReply(std::string_view text) {
  // The item's lines end in CR LF: the first trim keeps them for the cut to remove.
  std::string t = TrimText(text);
  // "OK" with CR LF has 4 characters and is cut to 2.
  if (t.size() > 1) t.resize(t.size() - 2);
  return TrimBlanks(t);
}

}  // namespace kv
