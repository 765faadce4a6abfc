/*
 * Builds the wire text of phrases and says received text in a reader's language, both through
 * patterns cut at their slots. Building joins a pattern's pieces with the given parts. Saying
 * tries each phrase's wire pattern in turn and puts the captured parts into the English or
 * Bulgarian form. Slots pair up by position, so a translation must keep the slot order of the wire
 * form.
 */
#include "platform/PeerPhrases.h"

#include <vector>

#include "platform/Cp1251.h"

namespace platform {
namespace {

bool IsSlot(char c) { return c == '%' || c == '$'; }

// The literal pieces between the slots of `form` and the slots' kinds.
struct Pattern {
  std::vector<std::string> pieces;  // one more than slots
  std::string slots;
};

Pattern Split(const char* utf8) {
  Pattern p;
  const std::string form = Utf8ToCp1251(utf8);
  std::string piece;
  for (char c : form) {
    if (IsSlot(c)) {
      p.pieces.push_back(std::move(piece));
      piece.clear();
      p.slots += c;
    } else {
      piece += c;
    }
  }
  p.pieces.push_back(std::move(piece));
  return p;
}

// The slots' contents when `text` is the pattern with something in each slot.
bool Match(const Pattern& p, std::string_view text, std::vector<std::string_view>& parts) {
  parts.clear();
  const std::string& first = p.pieces.front();
  if (text.substr(0, first.size()) != first) return false;
  if (p.slots.empty()) return text.size() == first.size();
  const std::string& last = p.pieces.back();
  // The size test keeps the first and last pieces from sharing bytes of a short text.
  if (text.size() < first.size() + last.size() || text.substr(text.size() - last.size()) != last) return false;
  std::string_view rest = text.substr(first.size(), text.size() - first.size() - last.size());
  // Each middle piece is taken where it first occurs, so an earlier slot holds as little as it
  // can: "% of %" splits "1 of 2 of 3" into "1" and "2 of 3".
  for (size_t i = 1; i + 1 < p.pieces.size(); ++i) {
    const size_t at = rest.find(p.pieces[i]);
    if (at == std::string_view::npos) return false;
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + p.pieces[i].size());
  }
  parts.push_back(rest);
  return true;
}

std::string Said(std::string_view text, std::span<const PeerPhrase> phrases, bool bulgarian, int depth) {
  std::vector<std::string_view> parts;
  for (const PeerPhrase& phrase : phrases) {
    if (!Match(Split(phrase.wire), text, parts)) continue;
    const Pattern said = Split(bulgarian ? phrase.bulgarian : phrase.english);
    std::string out = said.pieces.front();
    for (size_t i = 0; i < said.slots.size() && i < parts.size(); ++i) {
      // The slot's kind comes from the translated form, not the wire one. At depth 2 a "$" part is
      // kept as it came, which bounds the recursion.
      out += said.slots[i] == '$' && depth < 2 ? Said(parts[i], phrases, bulgarian, depth + 1) : std::string(parts[i]);
      out += said.pieces[i + 1];
    }
    return out;
  }
  return std::string(text);
}

}  // namespace

std::string PeerWire(const PeerPhrase& phrase, std::initializer_list<std::string_view> parts) {
  const Pattern p = Split(phrase.wire);
  std::string out = p.pieces.front();
  auto part = parts.begin();
  for (size_t i = 0; i < p.slots.size(); ++i) {
    // A slot without a part stays empty, and parts beyond the last slot are ignored.
    if (part != parts.end()) out += *part++;
    out += p.pieces[i + 1];
  }
  return out;
}

bool IsPeerPhrase(std::string_view text, const PeerPhrase& phrase) {
  std::vector<std::string_view> parts;
  return Match(Split(phrase.wire), text, parts);
}

std::string PeerTextSaid(std::string_view text, std::span<const PeerPhrase> phrases, bool bulgarian) {
  return Said(text, phrases, bulgarian, 0);
}

}  // namespace platform
