#pragma once
// The private conversations of the network client, one per partner, at most 100. The
// list and each conversation live here; a window (ui/ChatForm) shows one when the client
// window's library is linked in, and without one the conversation runs the same.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qdw {

constexpr int kMaxChatWindows = 100;

class PrivateChat;

// What a chat window does for its conversation.
class ChatWindowView {
 public:
  virtual ~ChatWindowView() = default;
  virtual void AddLine(const std::string& from, const std::string& text, uint32_t colour) = 0;
  virtual void SetShown(bool shown) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void BringToFront() = 0;
  virtual void KeepInFront() {}  // above other windows, leaving the focus where it is
};

class PrivateChat {
 public:
  std::string nick;
  bool locked = true;  // no unlock answer from the partner yet
  bool wantedVisible = false;
  std::vector<std::string> transcript;  // "<from> text" lines, as shown
  std::unique_ptr<ChatWindowView> view;

  void AddLine(const std::string& from, const std::string& text, uint32_t colour);
  void ApplyVisibility();
};

// Filled by the client window's library: makes the window of a new conversation.
extern std::unique_ptr<ChatWindowView> (*MakeChatWindowView)(PrivateChat& chat);

class ChatList {
 public:
  int Count() const { return static_cast<int>(chats_.size()); }
  PrivateChat& At(int index) { return *chats_[static_cast<size_t>(index - 1)]; }  // 1..Count
  // Null with 100 windows.
  PrivateChat* Open(std::string_view nick, int code);
  // 1-based, matched after upper-casing; 0 when none.
  int Find(std::string_view nick) const;
  void Close(int index);
  void CloseAll();
  // Lets go of the windows without freeing them, for the end of the program (see
  // LeaveNetClientAtExit).
  void LeaveWindows();
  // Every visible window above the other windows, without taking the focus.
  void KeepVisibleInFront();
  void ShowText(int index, std::string_view text, int code);
  // The received private text (opening a window with that code when none exists); 0 when
  // the list is full.
  int Receive(std::string_view nick, std::string_view text, int code);

 private:
  std::vector<std::unique_ptr<PrivateChat>> chats_;
};

// The line a chat window sends for `typed` text: "PRIVATE own:partner:text", cut to 255,
// with "#1" appended unless it ends with a window code; and what its own side shows.
std::string PrivateLineFor(std::string_view ownNick, std::string_view partner, std::string_view typed,
                           std::string& shown);

}  // namespace qdw
