// The client's list of connected users: one entry per nick, with its address.
#include "qdw/network/client/NetClient.h"

#include <algorithm>

#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/client/ClientShared.h"

namespace qdw {

// An entry is the nick filled up with blanks to 15 characters and then the address, so "Ann" is
// followed by 12 blanks. The same pair told twice changes nothing and leaves the view alone;
// upper_bound keeps the list sorted.
void NetClient::AddUser(const std::string& nick, const std::string& address) {
  const std::string entry = PadWithBlanks(nick, kUserNickWidth) + address;
  if (std::find(users_.begin(), users_.end(), entry) != users_.end()) return;
  users_.insert(std::upper_bound(users_.begin(), users_.end(), entry), entry);
  if (view) view->UsersChanged();
}

// Compares the nick exactly, case included, unlike IsOnServer. Gives the index from 0, or -1 with
// the address emptied.
int NetClient::FindUser(const std::string& nick, std::string& address) const {
  for (int i = static_cast<int>(users_.size()) - 1; i >= 0; --i) {
    std::string n, a;
    SplitLongAtChar(users_[static_cast<size_t>(i)], ' ', n, a);
    if (n == nick) {
      address = a;
      return i;
    }
  }
  address.clear();
  return -1;
}

bool NetClient::IsOnServer(const std::string& nick) const {
  for (const std::string& entry : users_) {
    std::string n, a;
    SplitLongAtChar(entry, ' ', n, a);
    if (clientdetail::SameNickIgnoringCase(n, nick)) return true;
  }
  return false;
}

void NetClient::RemoveUser(const std::string& nick) {
  // FindAccessEntry counts from 1 and gives 0 for none. The unlocking ends with the nick, so
  // whoever takes it next does not inherit it.
  if (const int a = FindAccessEntry(nick)) AccessList.entries[static_cast<size_t>(a - 1)].unlocked = false;
  // An offer to or from someone who has gone waits for nobody: it would keep this client
  // busy for every later one.
  if (transfer.TransferState != 0 &&
      clientdetail::SameNickIgnoringCase(nick, fileReceiving_ ? transfer.ReceiveSender : transfer.SendTarget)) {
    transfer.PeerLeft();
    if (view) view->TransferChanged();
  }
  std::string address;
  const int i = FindUser(nick, address);
  if (i >= 0) users_.erase(users_.begin() + i);
  // The conversation stays in the list, locked, with the notice as its last line.
  if (const int c = chats.Find(nick)) {
    chats.ShowText(c, "LEAVES (system message)", 0);
    chats.At(c).locked = true;
  }
  if (view) view->UsersChanged();
}

void NetClient::RenameUser(const std::string& oldNick, const std::string& newNick) {
  if (const int a = FindAccessEntry(oldNick)) AccessList.entries[static_cast<size_t>(a - 1)].unlocked = false;
  std::string address;
  const int i = FindUser(oldNick, address);
  if (i >= 0) {
    // The list is sorted by text that begins with the nick, so the entry is taken out and inserted
    // anew with its old address.
    users_.erase(users_.begin() + i);
    const std::string entry = PadWithBlanks(newNick, kUserNickWidth) + address;
    users_.insert(std::upper_bound(users_.begin(), users_.end(), entry), entry);
  }
  // Must look for the old nick, since the chat takes the new one only below.
  if (const int c = chats.Find(oldNick)) {
    chats.ShowText(c, "RENAMES to \"" + newNick + "\"", 0);
    PrivateChat& chat = chats.At(c);
    chat.nick = TrimBlanks(newNick);
    chat.locked = true;
    if (chat.view) chat.view->SetTitle(chat.nick);
  }
  if (view) view->UsersChanged();
}

}  // namespace qdw
