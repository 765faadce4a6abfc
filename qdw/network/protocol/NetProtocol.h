#pragma once
// The line protocol between the network server and its clients: the 46 network words,
// the payload forms and the texts both sides build. Lines are cp1251 text; the CR is
// added by the sender (NetLineFramer takes lines apart again).
#include <optional>
#include <string>
#include <string_view>

namespace qdw {

enum NetWord : int {
  kNetRegisterAs = 1, kNetSendToAll, kNetUserList, kNetAMessage, kNetNewUser, kNetDisconnect,
  kNetUserExits, kNetErrorCon, kNetWelcome, kNetPing, kNetPong, kNetTryNick, kNetConnectTo,
  kNetSrvMessage, kNetSetNick, kNetServer, kNetClient, kNetPrivate, kNetFile, kNetAcceptFile,
  kNetAcceptFBusy, kNetFileReady, kNetAcceptReady, kNetFileReport, kNetCancelFileS,
  kNetCancelFileR, kNetUpdateTable, kNetReopenTable, kNetBlockFace, kNetUnblockFace, kNetSrvEcho,
  kNetFarCommand, kNetUnlock, kNetUserToUser, kNetFarRequest, kNetLock, kNetFileAuto, kNetAdmin,
  kNetViewSrvLog, kNetWaitFor, kNetReaction, kNetGetFile, kNetUserMode, kNetAcceptRdyC,
  kNetStartSend, kNetSendFast
};

constexpr int kNickLength = 11;
constexpr int kDefaultServerPort = 8202;
constexpr int kDefaultFilePort = 8203;
constexpr int kDefaultDirectoryPort = 8201;

// The built-in spelling of word n (empty outside 1..46); needs no loaded word table.
std::string NetWordText(int n);
// The fixed words a protocol line carries besides its network word, which the peers read
// back as they are: "accepts file" of ACCEPT_READY, "refused" of CANCELFILE_R, "ok" of a
// file's report, "leaves" of DISCONNECT. The client's pane shows received lines as they
// came, these words with them.
bool IsProtocolLineWord(std::string_view word);
// A peer's fixed answer or reason as this configuration says it: the access list's
// refusals, a far request's errors, a transfer's end ("refused", "time out"). They travel
// in these English words, which the peers read back; any other text comes as the peer
// wrote it and is returned unchanged.
std::string PeerTextSaid(std::string_view text);
// Loads the network word table when it is still empty, so SplitNetLine knows the words.
void EnsureNetWords();

struct NetLine {
  int word = 0;      // 0: no network word
  std::string rest;  // trimmed; the whole line for word 0
};
NetLine ParseNetLine(std::string_view line);

// Payload forms. Splitting at an absent character gives the whole text and an empty tail;
// both parts are trimmed.
struct SenderText {
  std::string sender, text;
};
SenderText SplitSenderText(std::string_view rest);
struct TargetBody {
  std::string target, body;
};
TargetBody SplitTargetBody(std::string_view text);

// word + " " + sender + ":" + target + ":" + body
std::string RelayLine(int word, std::string_view sender, std::string_view target, std::string_view body);
// word + " " + text, or the bare word for an empty text.
std::string WordLine(int word, std::string_view text);

// Words whose body is an access key (UNLOCK, LOCK, ADMIN).
bool IsKeyedWord(int word);
// A line as it may be written to a log or shown: the body of a keyed word becomes "***".
std::string MaskedLine(std::string_view line);
// The same for a line parsed already.
std::string MaskedLine(std::string_view line, const NetLine& parsed);

// "SRVECHO PRIVATE": the server's echo to the sender of a private line.
std::string SrvEchoText();

// A private text's window-mode suffix "#0", "#1" or "#2": the text without it and the
// digit; a text without one is returned whole and the mode stays as it was.
std::string ParseModeSuffix(std::string_view text, int& mode);

}  // namespace qdw
