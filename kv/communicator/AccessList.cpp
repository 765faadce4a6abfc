#include "kv/communicator/AccessList.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "kv/communicator/PeerNotices.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"

namespace kv::communicator {

namespace {

namespace fs = std::filesystem;


constexpr int kFarColour = kPrivateText;

}  // namespace

bool CheckNick(std::string_view nick, std::string& reason) {
  const std::string low = TextToLower(nick);
  reason.clear();
  if (low.empty())
    reason = ConfigurationSays("Empty nick", "Празен ник");
  else if (low[0] < 'a' || low[0] > 'z')
    reason = ConfigurationSays("Invalid first character", "Невалиден първи символ") + " " + low;
  else if (!std::all_of(low.begin(), low.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
    reason = ConfigurationSays("Invalid nick", "Невалиден ник") + " " + low;
  else if (low == "server")
    reason = ConfigurationSays("You cannot use this nick", "Не може да използувате този ник");
  return reason.empty();
}

bool CheckNickAndKey(std::string_view nick, std::string_view key, std::string& reason) {
  if (!CheckNick(CutText(nick, kNickMax), reason)) return false;
  if (!CheckNick(CutText(key, kNickMax), reason)) {
    reason = ConfigurationSays("Invalid key", "Невалиден ключ");
    return false;
  }
  reason.clear();
  return true;
}

int FindSecUser(const SecurityBlock& block, std::string_view nick) {
  const std::string wanted = TextToUpper(CutText(nick, kNickMax));
  for (int i = std::min(block.count, kMaxSecUsers); i >= 1; --i)
    if (TextToUpper(block.entries[i - 1].nick) == wanted) return i;
  return 0;
}

namespace {

bool MayListed(const SecurityBlock& block, std::string_view nick, std::string& reason, bool file) {
  // The reasons go to the peer as they are: in the protocol's words (PeerNotices.h).
  reason = notice::Wire(notice::kByDefault);
  switch (block.mode) {
    case 0:
      reason = notice::Wire(notice::kForNobody);
      return false;
    case 2:
      reason.clear();
      return true;
    case 1: {
      if (file && !block.allowAutoReceive) {
        reason = notice::Wire(notice::kNoAutoReceive);
        return false;
      }
      const int i = FindSecUser(block, nick);
      if (i > 0 && block.entries[i - 1].unlocked) {
        reason.clear();
        return true;
      }
      reason = notice::Wire((i > 0 || file) ? notice::kLocked : notice::kNotInList);
      return false;
    }
    default:
      return false;
  }
}

}  // namespace

bool MayRunFarCommand(const SecurityBlock& block, std::string_view nick, std::string& reason) {
  return MayListed(block, nick, reason, false);
}

bool MayReceiveFile(const SecurityBlock& block, std::string_view nick, std::string& reason) {
  return MayListed(block, nick, reason, true);
}

void LockAllSecUsers(SecurityBlock& block) {
  for (SecUserEntry& e : block.entries) e.unlocked = false;
}

bool AddSecUser(SecurityBlock& block, std::string_view nick, std::string_view key, std::string& reason) {
  if (!CheckNickAndKey(nick, key, reason)) return false;
  if (const int i = FindSecUser(block, nick)) DeleteSecUser(block, i);
  if (block.count >= kMaxSecUsers) return false;
  block.entries[block.count] = {CutText(nick, kNickMax), CutText(key, kNickMax), false};
  ++block.count;
  return true;
}

void DeleteSecUser(SecurityBlock& block, int index) {
  if (index < 1 || index > block.count) return;
  for (int i = index; i < block.count; ++i) block.entries[i - 1] = block.entries[i];
  block.entries[block.count - 1] = {};
  --block.count;
}

std::string ResolveSharedFile(std::string_view shareFolder, std::string_view name) {
  if (shareFolder.empty() || name.empty()) return {};
  // Windows forms of absolute or climbing names are refused as well as Linux ones.
  if (name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos) return {};
  const fs::path rel(name);
  if (rel.is_absolute()) return {};
  for (const fs::path& part : rel)
    if (part == "..") return {};
  std::error_code ec;
  const fs::path root = fs::canonical(fs::path(shareFolder), ec);
  if (ec) return {};
  const fs::path target = fs::canonical(root / rel, ec);
  if (ec || !fs::is_regular_file(target, ec)) return {};
  const auto [rootEnd, _] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  if (rootEnd != root.end()) return {};
  return target.string();
}

bool LooksLikeProgram(const std::string& nativePath) {
  struct stat st {};
  if (::stat(nativePath.c_str(), &st) != 0) return true;
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
  const std::string ext = TextToLower(fs::path(nativePath).extension().string());
  for (const char* e : {".desktop", ".sh", ".exe", ".com", ".bat", ".cmd", ".py", ".pl", ".jar", ".appimage", ".run",
                        ".bin", ".pcc", ".kvp"})
    if (ext == e) return true;
  return false;
}

bool FarGlobalCommandRefused(int number) {
  // 8 runs a program, 12 compiles, 13 a command line, 17 launches an outside program,
  // 18 talks to QdW, 19 starts it; 0 is no command at all.
  for (int n : {0, 8, 12, 13, 17, 18, 19})
    if (number == n) return true;
  return false;
}

void SetUserUnlocked(SecurityBlock& block, int index, std::string_view nick, bool lock, FarRequestHost& host) {
  if (index < 1 || index > block.count) return;
  block.entries[index - 1].unlocked = !lock;
  if (host.userListChanged) host.userListChanged(index);
  if (lock)
    host.send(OutCode::Locked, AddressedPayload(nick, notice::Wire(notice::kLockedDone)));
  else
    host.send(OutCode::Unlocked, AddressedPayload(nick, notice::Wire(notice::kUnlockedDone)));
  if (block.showFarCommands) host.chatLine(std::string(nick), lock ? ConfigurationSays("Locked", "Заключен") : ConfigurationSays("Unlocked", "Отключен"), kFarColour);
}

bool HandleLockRequest(SecurityBlock& block, std::string_view requester, std::string_view key, bool lock,
                       FarRequestHost& host) {
  const int b = FindSecUser(block, requester);
  if (!host.isOnline(requester) || b == 0) return false;
  if (block.entries[b - 1].key != key) {
    host.send(OutCode::Notice, AddressedPayload(requester, notice::Wire(notice::kNotTheSame)));
    return false;
  }
  SetUserUnlocked(block, b, requester, lock, host);
  return true;
}

bool HandleLockRequestMessage(SecurityBlock& block, int32_t code, std::string_view payload, FarRequestHost& host) {
  const PeerPayload p = SplitPeerPayload(payload);
  const bool lock = code == static_cast<int32_t>(InCode::LockRequest);
  const bool granted = HandleLockRequest(block, p.nick, p.rest, lock, host);
  host.chatLine(p.nick,
                (lock ? ConfigurationSays("Tries to lock", "Опитва да заключи") : ConfigurationSays("Tries to unlock", "Опитва да отключи")) + "/" + (granted ? ConfigurationSays("confirmed", "потвърдено") : ConfigurationSays("refused", "отказано")),
                kFarColour);
  return granted;
}

void HandleRemoteCommand(SecurityBlock& block, std::string_view shareFolder, int32_t code, std::string_view payload,
                         FarRequestHost& host) {
  const TextSplit outer = SplitTextAtChar(payload, ':');
  const PeerPayload p = SplitPeerPayload(payload);
  const std::string& arg = p.rest;
  std::string answer;
  bool allowed = false;
  if (!host.isOnline(p.nick))
    answer = notice::Wire(notice::kNotHere);
  else
    allowed = MayRunFarCommand(block, p.nick, answer);
  std::string what;
  switch (static_cast<InCode>(code)) {
    case InCode::FarOpen: {
      what = ConfigurationSays(" open", " отваряне");
      if (!allowed) break;
      const std::string file = ResolveSharedFile(shareFolder, arg);
      if (file.empty()) {
        answer = notice::Wire(notice::kFileNotFound, {arg});
      } else if (LooksLikeProgram(file)) {
        answer = notice::Wire(notice::kNotPossible);
        allowed = false;
      } else {
        host.openDocument(file);
        answer = "ok";
      }
      break;
    }
    case InCode::FarGetFile: {
      what = ConfigurationSays(" get file", " вземане на файл");
      if (!allowed) break;
      const std::string file = ResolveSharedFile(shareFolder, arg);
      if (file.empty())
        answer = notice::Wire(notice::kFileNotFound, {arg});
      else
        host.offerFile(p.nick, file);
      break;
    }
    case InCode::FarDirectory:
      what = ConfigurationSays(" dir", " съдържание на папка");
      if (allowed) answer = notice::Wire(notice::kNotPossible);
      break;
    case InCode::FarCommand: {
      what = ConfigurationSays(" far cmd", " команда");
      if (!allowed) break;
      const TextSplit first = SplitTextAtChar(arg, ' ');
      int n = 0;
      std::string command = arg;
      if (!first.head.empty() && std::all_of(first.head.begin(), first.head.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        n = first.head.size() > 9 ? -1 : std::stoi(first.head);
        command = first.tail;
      }
      if (n != 0 && n != 1) break;
      if (FarGlobalCommandRefused(host.globalNumber(command))) {
        answer = notice::Wire(notice::kNotPossible);
        allowed = false;
        break;
      }
      if (n == 0)
        host.queueGlobal(command);
      else
        host.runGlobalNow(command);
      break;
    }
    default:
      return;
  }
  if (!answer.empty()) host.send(OutCode::Notice, AddressedPayload(p.nick, answer));
  if (block.showFarCommands) {
    // The server's "from" heads the name as the transfer lines say it.
    const TextSplit head = SplitTextFirstWord(outer.head);
    const std::string from = head.head == "from" ? ConfigurationSays("from", "от") + " " + head.tail : outer.head;
    host.chatLine(from + ConfigurationSays(" remote", " отдалечено") + what,
                  arg + "/" + (allowed ? ConfigurationSays("confirmed", "потвърдено") : ConfigurationSays("refused", "отказано")), kFarColour);
  }
}

}  // namespace kv::communicator
