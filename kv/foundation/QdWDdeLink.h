#pragma once
// The DDE client to the database manager QdW: single command lines poked into QdW's
// command item, the two wrapped kinds bracketed by "DDE(3)" and "DDE(4)". A link that
// finds no QdW running starts it from the program folder and tries again.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class LinkClient;
}

namespace kv {

// The main window's conversation and item.
struct QdWDdeLink {
  QdWDdeLink();
  ~QdWDdeLink();
  std::unique_ptr<platform::LinkClient> conversation;
  std::string itemText;  // the item's value, as the newest answer delivered it
  std::string answer;    // the item's value after the command itself
  std::string program;   // what starts QdW when it is not running ("" finds it in ProgramDir)
};

extern uint8_t QdWDdeOpen;
extern int32_t QdWDdeOpenAttempts;

void InitQdWDdeLink(QdWDdeLink& link);
bool OpenQdWDdeLink(QdWDdeLink& link);
void CloseQdWDdeLink(QdWDdeLink& link);
// True when the reply is empty or "OK" (a line that ran and said nothing else).
bool RequestQdW(const std::string& command, QdWDdeLink& link, std::string& reply, std::string& error);
// `replyMs`: how long the command's own answer is waited for.
void SendDdeRequest(QdWDdeLink& link, int32_t kind, const std::string& text, std::string& reply, std::string& error,
                    int32_t replyMs = 60000);
std::string TrimDdeReply(std::string_view text);

}  // namespace kv
