#include "qdw/foundation/lzh/Lzh.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace qdw {

namespace {

constexpr int kRing = 4096;                        // N: size of the ring of recent bytes
constexpr int kLookAhead = 60;                     // F: longest match
constexpr int kThreshold = 2;                      // longer matches than this are sent as matches
constexpr int kSymbols = 256 - kThreshold + kLookAhead;  // 314: bytes and match lengths
constexpr int kNodes = kSymbols * 2 - 1;           // 627
constexpr int kRoot = kNodes - 1;
constexpr uint32_t kMaxFreq = 0x8000;
constexpr int kNil = kRing;                        // "no node" in the search trees
constexpr int kStart = kRing - kLookAhead;         // first ring position that gets data
constexpr size_t kChunk = 1 << 16;

// The fixed prefix code for the upper six bits of a match distance: lengths 3 to 8
// assigned canonically.
struct PositionCode {
  uint8_t len[64];
  uint8_t code[64];
  uint8_t decodeValue[256];  // by the next 8 bits of the stream
  uint8_t decodeLen[256];
  PositionCode() {
    auto lengthOf = [](int v) { return v < 1 ? 3 : v < 4 ? 4 : v < 12 ? 5 : v < 24 ? 6 : v < 48 ? 7 : 8; };
    int code = 0, prevLen = 3;
    for (int v = 0; v < 64; ++v) {
      const int l = lengthOf(v);
      code <<= (l - prevLen);
      prevLen = l;
      len[v] = static_cast<uint8_t>(l);
      this->code[v] = static_cast<uint8_t>(code);
      const int first = code << (8 - l);
      for (int k = 0; k < (1 << (8 - l)); ++k) {
        decodeValue[first + k] = static_cast<uint8_t>(v);
        decodeLen[first + k] = static_cast<uint8_t>(l);
      }
      ++code;
    }
  }
};
const PositionCode kPosition;

// Adaptive Huffman tree over the 314 symbols; nodes are kept ordered by frequency,
// siblings side by side with the first child at an even position.
struct HuffTree {
  // 16 bits are enough (frequencies stop at kMaxFreq) and keep the encoder's tables
  // together in the first-level cache.
  uint16_t freq[kNodes + 1];
  int16_t parent[kNodes + kSymbols];  // leaves are kNodes + symbol
  int16_t child[kNodes];              // first child; the second is child + 1

  void Start() {
    for (int i = 0; i < kSymbols; ++i) {
      freq[i] = 1;
      child[i] = i + kNodes;
      parent[i + kNodes] = i;
    }
    for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
      freq[j] = freq[i] + freq[i + 1];
      child[j] = i;
      parent[i] = parent[i + 1] = j;
    }
    freq[kNodes] = 0xFFFF;  // sentinel that stops the search for a swap partner
    parent[kRoot] = 0;
  }

  // Rebuild from the leaves with halved frequencies, keeping the order.
  void Rebuild() {
    int j = 0;
    for (int i = 0; i < kNodes; ++i) {
      if (child[i] >= kNodes) {
        freq[j] = (freq[i] + 1) / 2;
        child[j] = child[i];
        ++j;
      }
    }
    for (int i = 0, k = kSymbols; k < kNodes; i += 2, ++k) {
      const uint32_t f = freq[i] + freq[i + 1];
      int at = k - 1;
      while (f < freq[at]) --at;
      ++at;
      std::memmove(&freq[at + 1], &freq[at], sizeof(freq[0]) * static_cast<size_t>(k - at));
      std::memmove(&child[at + 1], &child[at], sizeof(child[0]) * static_cast<size_t>(k - at));
      freq[at] = f;
      child[at] = i;
    }
    for (int i = 0; i < kNodes; ++i) {
      const int k = child[i];
      if (k >= kNodes) parent[k] = i;
      else parent[k] = parent[k + 1] = i;
    }
  }

  void Update(int symbol) {
    if (freq[kRoot] == kMaxFreq) Rebuild();
    int c = parent[symbol + kNodes];
    do {
      const uint32_t k = ++freq[c];
      int l = c + 1;
      if (k > freq[l]) {
        while (k > freq[++l]) {
        }
        --l;
        freq[c] = freq[l];
        freq[l] = k;
        const int i = child[c];
        parent[i] = l;
        if (i < kNodes) parent[i + 1] = l;
        const int j = child[l];
        child[l] = i;
        parent[j] = c;
        if (j < kNodes) parent[j + 1] = c;
        child[c] = j;
        c = l;
      }
      c = parent[c];
    } while (c != 0);
  }
};

template <class T, class... Args>
std::unique_ptr<T> Allocate(Args&... args) {
  std::unique_ptr<T> p(new (std::nothrow) T(args...));
  if (!p) throw ElzhException(kLzhNoMemory);
  return p;
}

class BitWriter {
 public:
  explicit BitWriter(LzhByteWriter& out) : out_(out) {}
  // len <= 32, code < 2^len; most significant bit first.
  void Put(uint32_t code, int len) {
    acc_ = (acc_ << len) | code;
    bits_ += len;
    while (bits_ >= 8) {
      bits_ -= 8;
      buf_[n_++] = static_cast<unsigned char>(acc_ >> bits_);
      if (n_ == kChunk) Flush();
    }
  }
  // The last byte is filled up with 0 bits.
  void Finish() {
    if (bits_ > 0) {
      buf_[n_++] = static_cast<unsigned char>(acc_ << (8 - bits_));
      bits_ = 0;
    }
    Flush();
  }

 private:
  void Flush() {
    if (n_) out_.Write(buf_, n_);
    n_ = 0;
  }
  LzhByteWriter& out_;
  uint64_t acc_ = 0;
  int bits_ = 0;
  size_t n_ = 0;
  unsigned char buf_[kChunk];
};

class ByteReaderBuffer {
 public:
  explicit ByteReaderBuffer(LzhByteReader& in) : in_(in) {}
  int Get() {
    if (pos_ == end_) {
      if (eof_) return -1;
      end_ = in_.Read(buf_, kChunk);
      pos_ = 0;
      if (end_ == 0) {
        eof_ = true;
        return -1;
      }
    }
    return buf_[pos_++];
  }

 private:
  LzhByteReader& in_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  unsigned char buf_[kChunk];
};

inline uint64_t Load8(const unsigned char* at) {
  uint64_t w;
  std::memcpy(&w, at, 8);
  return w;
}
// Where two different eight-byte words loaded from memory first differ, in bytes.
inline unsigned FirstDifference(uint64_t x, uint64_t y) {
  if constexpr (std::endian::native == std::endian::little) return static_cast<unsigned>(__builtin_ctzll(x ^ y)) >> 3;
  else return static_cast<unsigned>(__builtin_clzll(x ^ y)) >> 3;
}
// Whether the bytes of x order after those of y.
inline bool OrdersAfter(uint64_t x, uint64_t y) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(x) > __builtin_bswap64(y);
  else return x > y;
}

// The match search keeps one binary search tree of ring positions per first byte,
// ordered by the 60 bytes from each position, as LZHUF does. Which matches it finds
// depends on the shape of these trees, so the archive stays the same only as long as
// they are built and pruned exactly the same way; the speed comes from how they are
// walked.
struct Encoder {
  // The ring, its first 59 bytes repeated after its end so a key never wraps, and
  // slack for the compare's over-read.
  unsigned char text[kRing + kLookAhead - 1 + 8] = {};
  uint16_t kid[kRing + 257][2];  // [0] smaller, [1] larger; 256 more: the roots, one per first byte
  uint16_t up[kRing + 1];
  int matchPosition = 0;
  int matchLength = 0;
  HuffTree tree;

  void InitTrees() {
    for (int i = kRing + 1; i <= kRing + 256; ++i) kid[i][1] = kNil;
    for (int i = 0; i < kRing; ++i) up[i] = kNil;
  }

  // Inserts position r and finds the longest match for it among the positions on its
  // path; of equally long matches the nearest wins.
  void InsertNode(int r) {
    const unsigned char* key = &text[r];
    int p = kRing + 1 + key[0];
    kid[r][0] = kid[r][1] = kNil;
    // Length and nearness in one number, so the best match is a maximum: the low bits
    // grow as the distance back shrinks.
    unsigned best = 0;
    // Every node below the path so far lies between the nearest smaller and the
    // nearest larger node passed, so it shares with the key at least the shorter of
    // their common prefixes: the compare starts there.
    unsigned lower = 1, upper = 1, start = 1;
    unsigned side = 1;
    int next = kid[p][1];
    // The walk is one chain of dependent loads; both children are read before the
    // compare decides between them, and the order of the first differing bytes comes
    // from the same eight-byte words that found them.
    while (next != kNil) {
      p = next;
      const unsigned char* node = &text[p];
      const int smaller = kid[p][0], larger = kid[p][1];
      // The bound from one step back is weaker, but waiting for the last compare to
      // finish would cost more than the bytes it saves.
      unsigned i = start;
      start = std::min(lower, upper);
      uint64_t x = Load8(key + i), y = Load8(node + i);
      while (x == y) {
        i += 8;
        if (i >= kLookAhead) return ReplaceNode(p, r);
        x = Load8(key + i);
        y = Load8(node + i);
      }
      i += FirstDifference(x, y);
      if (i >= kLookAhead) return ReplaceNode(p, r);  // differs only past the key
      best = std::max(best, i << 12 | static_cast<unsigned>((p - r) & (kRing - 1)));
      side = OrdersAfter(x, y);
      next = side ? larger : smaller;
      lower = side ? i : lower;
      upper = side ? upper : i;
    }
    kid[p][side] = r;
    up[r] = p;
    matchLength = best >> 12 > kThreshold ? static_cast<int>(best >> 12) : 0;
    matchPosition = kRing - 1 - static_cast<int>(best & (kRing - 1));
  }

  // A full-length match at p: r takes p's place in the tree.
  void ReplaceNode(int p, int r) {
    matchLength = kLookAhead;
    matchPosition = ((r - p) & (kRing - 1)) - 1;
    const int parent = up[p];
    up[r] = parent;
    kid[r][0] = kid[p][0];
    kid[r][1] = kid[p][1];
    up[kid[p][0]] = r;
    up[kid[p][1]] = r;
    kid[parent][kid[parent][1] == p] = r;
    up[p] = kNil;
  }

  void DeleteNode(int p) {
    if (up[p] == kNil) return;
    int q;
    if (kid[p][1] == kNil) {
      q = kid[p][0];
    } else if (kid[p][0] == kNil) {
      q = kid[p][1];
    } else {
      q = kid[p][0];
      if (kid[q][1] != kNil) {
        do {
          q = kid[q][1];
        } while (kid[q][1] != kNil);
        kid[up[q]][1] = kid[q][0];
        up[kid[q][0]] = up[q];
        kid[q][0] = kid[p][0];
        up[kid[p][0]] = q;
      }
      kid[q][1] = kid[p][1];
      up[kid[p][1]] = q;
    }
    const int parent = up[p];
    up[q] = parent;
    kid[parent][kid[parent][1] == p] = q;
    up[p] = kNil;
  }

  void EncodeSymbol(BitWriter& bits, int symbol) {
    uint64_t code = 0;
    int len = 0;
    int k = tree.parent[symbol + kNodes];
    do {
      if (len >= 64) throw ElzhException(kLzhDamaged);  // cannot happen with the frequency cap
      code |= static_cast<uint64_t>(k & 1) << len;
      ++len;
      k = tree.parent[k];
    } while (k != kRoot);
    if (len > 32) {
      bits.Put(static_cast<uint32_t>(code >> 32), len - 32);
      bits.Put(static_cast<uint32_t>(code), 32);
    } else {
      bits.Put(static_cast<uint32_t>(code), len);
    }
    tree.Update(symbol);
  }

  void EncodePosition(BitWriter& bits, int distance) {
    const int hi = distance >> 6;
    bits.Put(kPosition.code[hi], kPosition.len[hi]);
    bits.Put(static_cast<uint32_t>(distance & 63), 6);
  }
};

struct Decoder {
  unsigned char ring[kRing];
  HuffTree tree;
};

class BitReader {
 public:
  explicit BitReader(LzhByteReader& in) : in_(in) {}

  int Bit() {
    if (avail_ == 0) Refill();
    const int b = static_cast<int>(acc_ >> 63);
    acc_ <<= 1;
    --avail_;
    return b;
  }
  // The distance of a match: 3 to 8 bits of prefix code, then 6 plain bits.
  int Position() {
    if (avail_ < 14) Refill();
    const unsigned top = static_cast<unsigned>(acc_ >> 56);
    const int len = kPosition.decodeLen[top];
    acc_ <<= len;
    const int low = static_cast<int>(acc_ >> 58);
    acc_ <<= 6;
    avail_ -= len + 6;
    return (kPosition.decodeValue[top] << 6) | low;
  }
  // True once bits beyond the end of the input were taken.
  bool Overrun() const { return avail_ < pad_; }

 private:
  void Refill() {
    while (avail_ <= 56) {
      if (pos_ == end_ && !eof_) {
        end_ = in_.Read(buf_, kChunk);
        pos_ = 0;
        eof_ = end_ == 0;
      }
      if (pos_ == end_) {
        pad_ += 8;  // zero bits stand in for the missing input
      } else {
        acc_ |= static_cast<uint64_t>(buf_[pos_++]) << (56 - avail_);
      }
      avail_ += 8;
    }
  }

  LzhByteReader& in_;
  uint64_t acc_ = 0;  // next bits, most significant first
  int avail_ = 0;
  int pad_ = 0;       // zero bits at the tail of acc_ that came from no input
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  unsigned char buf_[kChunk];
};

class MemoryReader : public LzhByteReader {
 public:
  explicit MemoryReader(std::string_view data) : data_(data) {}
  size_t Read(unsigned char* buf, size_t max) override {
    const size_t n = std::min(max, data_.size());
    std::memcpy(buf, data_.data(), n);
    data_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view data_;
};

class StringWriter : public LzhByteWriter {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void Write(const unsigned char* buf, size_t n) override { out_.append(reinterpret_cast<const char*>(buf), n); }

 private:
  std::string& out_;
};

}  // namespace

uint64_t LzhEncode(LzhByteReader& source, LzhByteWriter& sink) {
  auto enc = Allocate<Encoder>();
  auto bits = Allocate<BitWriter>(sink);
  auto in = Allocate<ByteReaderBuffer>(source);
  Encoder& e = *enc;
  e.tree.Start();
  e.InitTrees();
  std::memset(e.text, ' ', kStart);
  int s = 0, r = kStart;
  int len = 0;
  for (int c; len < kLookAhead && (c = in->Get()) >= 0; ++len) e.text[r + len] = static_cast<unsigned char>(c);
  uint64_t total = static_cast<uint64_t>(len);
  for (int i = 1; i <= kLookAhead; ++i) e.InsertNode(r - i);
  e.InsertNode(r);
  while (len > 0) {
    if (e.matchLength > len) e.matchLength = len;
    if (e.matchLength <= kThreshold) {
      e.matchLength = 1;
      e.EncodeSymbol(*bits, e.text[r]);
    } else {
      e.EncodeSymbol(*bits, 255 - kThreshold + e.matchLength);
      e.EncodePosition(*bits, e.matchPosition);
    }
    const int last = e.matchLength;
    int i = 0;
    for (int c; i < last && (c = in->Get()) >= 0; ++i) {
      e.DeleteNode(s);
      e.text[s] = static_cast<unsigned char>(c);
      // The copy of the ring's start after its end lets a 60-byte compare run on.
      if (s < kLookAhead - 1) e.text[s + kRing] = static_cast<unsigned char>(c);
      s = (s + 1) & (kRing - 1);
      r = (r + 1) & (kRing - 1);
      e.InsertNode(r);
    }
    total += static_cast<uint64_t>(i);
    for (; i < last; ++i) {
      e.DeleteNode(s);
      s = (s + 1) & (kRing - 1);
      r = (r + 1) & (kRing - 1);
      if (--len) e.InsertNode(r);
    }
  }
  bits->Finish();
  return total;
}

void LzhDecode(uint32_t size, LzhByteReader& source, LzhByteWriter& sink) {
  auto dec = Allocate<Decoder>();
  auto in = Allocate<BitReader>(source);
  auto out = std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[kChunk]);
  if (!out) throw ElzhException(kLzhNoMemory);
  Decoder& d = *dec;
  HuffTree& tree = d.tree;
  tree.Start();
  std::memset(d.ring, ' ', kStart);
  std::memset(d.ring + kStart, 0, kRing - kStart);
  int r = kStart;
  size_t n = 0;
  uint32_t count = 0;
  while (count < size) {
    int c = tree.child[kRoot];
    while (c < kNodes) c = tree.child[c + in->Bit()];
    c -= kNodes;
    if (in->Overrun()) throw ElzhException(kLzhDamaged);
    tree.Update(c);
    if (c < 256) {
      out[n++] = static_cast<unsigned char>(c);
      d.ring[r] = static_cast<unsigned char>(c);
      r = (r + 1) & (kRing - 1);
      ++count;
    } else {
      const uint32_t len = static_cast<uint32_t>(c - 255 + kThreshold);
      const int distance = in->Position();
      // A valid stream never runs past its size: the coder limits every match.
      if (in->Overrun() || len > size - count) throw ElzhException(kLzhDamaged);
      int from = (r - distance - 1) & (kRing - 1);
      for (uint32_t k = 0; k < len; ++k) {
        const unsigned char b = d.ring[from];
        from = (from + 1) & (kRing - 1);
        out[n++] = b;
        d.ring[r] = b;
        r = (r + 1) & (kRing - 1);
      }
      count += len;
    }
    if (n > kChunk - kLookAhead) {
      sink.Write(out.get(), n);
      n = 0;
    }
  }
  if (n) sink.Write(out.get(), n);
}

std::string LzhEncodeBytes(std::string_view data) {
  std::string out;
  MemoryReader in(data);
  StringWriter w(out);
  LzhEncode(in, w);
  return out;
}

std::string LzhDecodeBytes(std::string_view stream, uint32_t size) {
  std::string out;
  MemoryReader in(stream);
  StringWriter w(out);
  LzhDecode(size, in, w);
  return out;
}

}  // namespace qdw
