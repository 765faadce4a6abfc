/*
 * Keeps the private conversations and routes text into them. A received text finds its
 * conversation by nick or opens one, then sets the wanted visibility, goes into the transcript and
 * on to the window if there is one. Indexes are 1-based, with 0 for none, and closing a
 * conversation shifts the later ones down.
 */
#include "qdw/network/client/PrivateChats.h"

#include <algorithm>

#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/network/protocol/NetDefaults.h"
#include "qdw/network/protocol/NetProtocol.h"

namespace qdw {

std::unique_ptr<ChatWindowView> (*MakeChatWindowView)(PrivateChat& chat) = nullptr;

// With MaxOutputLines at 500, a transcript of 501 lines loses its oldest 51 before the new one is
// added, leaving 451.
void PrivateChat::AddLine(const std::string& from, const std::string& text, uint32_t colour) {
  // Kept as the window keeps its lines: a flood never piles up here.
  if (transcript.size() > size_t(std::max(MaxOutputLines, 1)))
    transcript.erase(transcript.begin(), transcript.begin() + std::min<size_t>(transcript.size() - 1, size_t(MaxOutputLines / 10 + 1)));
  transcript.push_back(from.empty() ? text : "<" + from + "> " + text);
  if (view) view->AddLine(from, text, colour);
}

void PrivateChat::ApplyVisibility() {
  if (view) view->SetShown(wantedVisible);
}

PrivateChat* ChatList::Open(std::string_view nick, int code) {
  if (Count() >= kMaxChatWindows) return nullptr;
  auto chat = std::make_unique<PrivateChat>();
  chat->nick = std::string(nick);
  chat->wantedVisible = code == 1;
  // The window may keep this reference: the list moves only the owning pointers, so the
  // conversation's address holds until it is closed.
  if (MakeChatWindowView) chat->view = MakeChatWindowView(*chat);
  chats_.push_back(std::move(chat));
  PrivateChat& c = *chats_.back();
  if (c.wantedVisible) c.ApplyVisibility();
  return &c;
}

int ChatList::Find(std::string_view nick) const {
  const std::string key = UpcaseCyrText(nick);
  // Open does not check for duplicates; of equal nicks the newest is found.
  for (int i = Count(); i >= 1; --i)
    if (UpcaseCyrText(chats_[static_cast<size_t>(i - 1)]->nick) == key) return i;
  return 0;
}

void ChatList::Close(int index) {
  if (index >= 1 && index <= Count()) chats_.erase(chats_.begin() + (index - 1));
}

void ChatList::CloseAll() {
  while (!chats_.empty()) chats_.pop_back();
}

void ChatList::LeaveWindows() {
  for (const auto& c : chats_) (void)c->view.release();
}

void ChatList::KeepVisibleInFront() {
  for (const auto& c : chats_)
    if (c->wantedVisible && c->view) c->view->KeepInFront();
}

void ChatList::ShowText(int index, std::string_view text, int code) {
  if (index < 1 || index > Count()) return;
  PrivateChat& c = At(index);
  if (code == 1) c.wantedVisible = true;
  // Any other code leaves the visibility as it was.
  if (code == 2) c.wantedVisible = false;
  c.AddLine(c.nick, std::string(text), Rgb(255, 255, 255));
  c.ApplyVisibility();
}

int ChatList::Receive(std::string_view nick, std::string_view text, int code) {
  int i = Find(nick);
  if (i == 0) {
    if (!Open(nick, code)) return 0;
    // Open appends, so the new conversation is the last.
    i = Count();
  }
  ShowText(i, text, code);
  return i;
}

std::string PrivateLineFor(std::string_view ownNick, std::string_view partner, std::string_view typed,
                           std::string& shown) {
  int code = 0;
  shown = ParseModeSuffix(typed, code);
  std::string line = ShortText(RelayLine(kNetPrivate, ownNick, partner, typed));
  const size_t n = line.size();
  // Tested after the cut, since a typed code may be cut off. A full 255-character line without one
  // keeps 253 and gets "#1"; "hi#2" stays as typed.
  if (!(n >= 2 && line[n - 2] == '#' && line[n - 1] >= '0' && line[n - 1] <= '2'))
    line = line.substr(0, std::min<size_t>(n, kMaxText - 2)) + "#1";
  return line;
}

}  // namespace qdw
