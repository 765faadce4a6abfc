#pragma once
// A text that crosses the wire keeps the one form its protocol gives it, whoever sends it
// and whatever language the sender's person reads, so that every peer and program reads
// back the same words; each reader says it in its own language when it shows it. A phrase
// may hold slots: "%" for a name or a number the sender put in, kept as it came, and "$"
// for another phrase, said in turn.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct PeerPhrase {
  const char* wire;  // UTF-8, as every literal here; the wire holds Windows-1251
  const char* english;
  const char* bulgarian;
};

// The wire form of `phrase` (Windows-1251), its slots filled by `parts` in order.
std::string PeerWire(const PeerPhrase& phrase, std::initializer_list<std::string_view> parts = {});

// Whether `text` is `phrase` in its wire form, whatever its slots hold.
bool IsPeerPhrase(std::string_view text, const PeerPhrase& phrase);

// `text` as it came from a peer, said in the reader's language through the first of
// `phrases` whose wire form it matches whole; a text no phrase matches stays as it came.
std::string PeerTextSaid(std::string_view text, std::span<const PeerPhrase> phrases, bool bulgarian);

}  // namespace platform
