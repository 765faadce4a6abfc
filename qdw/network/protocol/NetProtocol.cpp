/*
 * Takes the network's text lines apart and builds them, with command words looked up by number in
 * word table 4. An incoming line goes through ParseNetLine, which yields the word's number and the
 * rest; SplitSenderText and SplitTargetBody then divide that rest at colons. RelayLine and
 * WordLine build lines the other way. MaskedLine gives a form of a line without its key, and
 * PeerTextSaid handles the fixed texts that peers send. Lookups first make sure the words are
 * loaded.
 */
#include "qdw/network/protocol/NetProtocol.h"

#include "platform/PeerPhrases.h"

#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/network/protocol/NetDefaults.h"

namespace qdw {

// Matches the whole word exactly, in lower case.
bool IsProtocolLineWord(std::string_view word) {
  for (const char* w : {"accepts", "file", "refused", "ok", "leaves"})
    if (word == w) return true;
  return false;
}

std::string PeerTextSaid(std::string_view text) {
  // The lines' texts keep their English form on the wire, from a server or a peer in
  // either language; "%" stands for a name or a number.
  static constexpr platform::PeerPhrase kTexts[] = {
      {"you need to unlock your access", "you need to unlock your access", "трябва да отключите достъпа си"},
      {"nobody can send commands/files here", "nobody can send commands/files here",
       "никой не може да праща команди и файлове тук"},
      {"not in list", "not in list", "не е в списъка"},
      {"only second level are allowed", "only second level are allowed", "разрешено е само на второ ниво"},
      {"disabled auto receive", "disabled auto receive", "автоматичното приемане е изключено"},
      {"no shared files", "no shared files", "няма споделени файлове"},
      {"refused", "refused", "отказан"},
      {"time out", "time out", "изтече времето"},
      {"invalid file name %", "invalid file name %", "невалидно име на файл %"},
      {"File chanel busy %", "File chanel busy %", "файловият канал е зает %"},
      {"User File Receiver is busy", "User File Receiver is busy", "Приемникът на файлове на потребителя е зает"},
      {"cannot start receiver on file port %: %", "cannot start receiver on file port %: %",
       "приемането не може да започне на файловия порт %: %"},
      {"cannot start receiver", "cannot start receiver", "приемането не може да започне"},
      {"you are unknown user, try to register (%)", "you are unknown user, try to register (%)",
       "непознат потребител, регистрирайте се (%)"},
      {"you are already registered as %", "you are already registered as %", "вече сте регистриран като %"},
      {"this nick(%) is not allowed, please try another", "this nick(%) is not allowed, please try another",
       "името (%) не е разрешено, опитайте друго"},
      {"this nick(%) already exists, please try another", "this nick(%) already exists, please try another",
       "името (%) вече е заето, опитайте друго"},
      {"the server is full (% users), try later", "the server is full (% users), try later",
       "сървърът е пълен (% потребители), опитайте по-късно"},
  };
  return platform::PeerTextSaid(text, kTexts, InterfaceLanguage == 2);
}

std::string NetWordText(int n) {
  EnsureNetWords();
  std::string w;
  GetTableWord(4, n, w);
  return w;
}

void EnsureNetWords() {
  std::string first;
  // One word that is present stands for the whole table, so later calls cost a single lookup. It
  // is read directly because NetWordText calls this function and would recurse.
  GetTableWord(4, kNetRegisterAs, first);
  if (!first.empty()) return;
  // The words are built in, but the loader stops while an error waits.
  ErrorsAside aside;
  LoadWordTables();
}

NetLine ParseNetLine(std::string_view line) {
  // The words must be loaded before the line is split, or its first word could not be recognised.
  EnsureNetWords();
  NetLine r;
  r.word = SplitNetLine(line, r.rest);
  return r;
}

SenderText SplitSenderText(std::string_view rest) {
  SenderText r;
  SplitLongAtChar(rest, ':', r.sender, r.text);
  return r;
}

TargetBody SplitTargetBody(std::string_view text) {
  TargetBody r;
  SplitLongAtChar(text, ':', r.target, r.body);
  return r;
}

// Sender "ann", target "bob" and body "hi" give the word followed by " ann:bob:hi". Both colons
// are written even for empty parts ("ann::hi"), so the positions keep their meaning.
std::string RelayLine(int word, std::string_view sender, std::string_view target, std::string_view body) {
  std::string s = NetWordText(word);
  s += ' ';
  s += sender;
  s += ':';
  s += target;
  s += ':';
  s += body;
  return s;
}

std::string WordLine(int word, std::string_view text) {
  std::string s = NetWordText(word);
  // An empty text adds no blank, so the line is the bare word.
  if (!text.empty()) {
    s += ' ';
    s += text;
  }
  return s;
}

// The words whose lines carry a key; MaskedLine leaves all others unchanged.
bool IsKeyedWord(int word) { return word == kNetUnlock || word == kNetLock || word == kNetAdmin; }

std::string MaskedLine(std::string_view line) { return MaskedLine(line, ParseNetLine(line)); }

// Expects l to be the parsed form of the same line. "ann:bob:key" becomes "ann:bob:***", "ann:key"
// becomes "ann:***" and "key" becomes "***". The word is written anew from the table, not copied
// from the line.
std::string MaskedLine(std::string_view line, const NetLine& l) {
  if (!IsKeyedWord(l.word)) return std::string(line);
  // Only a sender and a target before the key are kept: a line that leaves either out
  // must not show its key in their place.
  const size_t first = l.rest.find(':');
  // The second search is skipped when there is no first colon, because npos + 1 wraps to 0 and
  // would search from the start.
  const size_t second = first == std::string::npos ? first : l.rest.find(':', first + 1);
  std::string kept;
  if (second != std::string::npos)
    kept = l.rest.substr(0, second + 1);
  else if (first != std::string::npos)
    kept = l.rest.substr(0, first + 1);
  return WordLine(l.word, kept + "***");
}

std::string SrvEchoText() { return WordLine(kNetSrvEcho, NetWordText(kNetPrivate)); }

// "text#2" gives "text" and mode 2. With any other ending, such as "#7", the text comes back whole
// and mode is left alone, so the caller sets its default beforehand.
std::string ParseModeSuffix(std::string_view text, int& mode) {
  const size_t n = text.size();
  if (n >= 2 && text[n - 2] == '#' && text[n - 1] >= '0' && text[n - 1] <= '2') {
    mode = text[n - 1] - '0';
    return std::string(text.substr(0, n - 2));
  }
  return std::string(text);
}

}  // namespace qdw
