/*
 * Packs each link into a fixed byte record and keeps the records on a HardStack that Init creates
 * and Done deletes. The accessors translate between the record's bytes and strings or integers, so
 * searches compare decoded fields and not raw bytes. Both searches run from the highest index
 * down, which lets a later link override an earlier one. Without a stack, the count is 0, pushes
 * and deletes do nothing and lookups find nothing.
 */
#include "qdw/foundation/core/NomencStackObj.h"

#include <algorithm>
#include <cstring>

#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {
namespace {

// Each text takes a length byte and 150 characters: the name fills bytes 0 to 150, the file 151 to
// 301. Bytes 302 and 303 stay unused, and the three integers end the record at 316.
constexpr size_t kNameAt = 0, kFileAt = 151, kColumnAt = 304, kFirstAt = 308, kLastAt = 312;
constexpr size_t kShortRoom = 150;

std::string GetShort(const NomencLink& l, size_t at) {
  // A length byte above 150 counts as 150, so the read can't run on into the next field.
  const size_t n = std::min<size_t>(l.bytes[at], kShortRoom);
  return std::string(reinterpret_cast<const char*>(l.bytes.data() + at + 1), n);
}

void PutShort(NomencLink& l, size_t at, std::string_view s) {
  // A shorter text leaves the old characters behind it in place; only the length byte tells where
  // the text ends.
  const size_t n = std::min(s.size(), kShortRoom);
  l.bytes[at] = static_cast<unsigned char>(n);
  std::memcpy(l.bytes.data() + at + 1, s.data(), n);
}

int32_t GetInt(const NomencLink& l, size_t at) {
  uint32_t v = 0;
  // The lowest byte is stored first, whatever the machine's own order: bytes 44, 1, 0, 0 give 1 *
  // 256 + 44 = 300.
  for (int i = 3; i >= 0; --i) v = (v << 8) | l.bytes[at + static_cast<size_t>(i)];
  return static_cast<int32_t>(v);
}

void PutInt(NomencLink& l, size_t at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) l.bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

bool SameLink(const NomencLink& a, const NomencLink& b) {
  // The list is a file, named in any case.
  return UpcaseCyrText(a.Name()) == UpcaseCyrText(b.Name()) && a.TableFile() == b.TableFile() &&
         a.Column() == b.Column() && a.FirstRow() == b.FirstRow() && a.LastRow() == b.LastRow();
}

}  // namespace

std::string NomencLink::Name() const { return GetShort(*this, kNameAt); }
std::string NomencLink::TableFile() const { return GetShort(*this, kFileAt); }
int32_t NomencLink::Column() const { return GetInt(*this, kColumnAt); }
int32_t NomencLink::FirstRow() const { return GetInt(*this, kFirstAt); }
int32_t NomencLink::LastRow() const { return GetInt(*this, kLastAt); }
void NomencLink::SetName(std::string_view name) { PutShort(*this, kNameAt, name); }
void NomencLink::SetTableFile(std::string_view file) { PutShort(*this, kFileAt, file); }
void NomencLink::SetColumn(int32_t c) { PutInt(*this, kColumnAt, c); }
void NomencLink::SetFirstRow(int32_t r) { PutInt(*this, kFirstAt, r); }
void NomencLink::SetLastRow(int32_t r) { PutInt(*this, kLastAt, r); }

void NomencStackInit(NomencStackObj& s) {
  if (s.links) NomencStackDone(s);
  s.links = new HardStack;
  HardStackInit(*s.links, 256, kNomencLinkSize);
}

void NomencStackDone(NomencStackObj& s) {
  if (!s.links) return;
  HardStackDone(*s.links);
  delete s.links;
  s.links = nullptr;
}

int NomencStackCount(const NomencStackObj& s) { return s.links ? s.links->count : 0; }

NomencLink NomencStackAt(const NomencStackObj& s, int i) {
  NomencLink l;
  // Without a stack the caller gets an all-zero record: empty texts, column 0, rows 0.
  if (s.links) HardStackGet(*s.links, i, l.bytes.data());
  return l;
}

void NomencStackPush(NomencStackObj& s, const NomencLink& link) {
  if (s.links) HardStackPush(*s.links, link.bytes.data());
}

void NomencStackDelete(NomencStackObj& s, int i) {
  if (s.links && i >= 0 && i < s.links->count) HardStackDelete(*s.links, i);
}

void NomencStackFind(const NomencStackObj& s, int32_t row, int32_t column, std::string_view tableFile,
                     int& index, NomencLink& link) {
  index = -1;
  const std::string file = UpcaseCyrText(tableFile);
  for (int i = NomencStackCount(s) - 1; i >= 0; --i) {
    const NomencLink l = NomencStackAt(s, i);
    if (l.Column() != column) continue;
    // Both ends belong to the range: a link for rows 5 to 9 covers row 9 but not row 10. With a
    // first row of 0 the last row is not looked at.
    if (l.FirstRow() != 0 && (row < l.FirstRow() || row > l.LastRow())) continue;
    if (l.TableFile() != file) continue;
    index = i;
    // The link is written only on a match; otherwise the caller's record keeps its old contents
    // and index stays -1.
    link = l;
    return;
  }
}

bool NomencStackFindExact(const NomencStackObj& s, const NomencLink& link, NomencLink& found, int& index) {
  index = -1;
  for (int i = NomencStackCount(s) - 1; i >= 0; --i) {
    const NomencLink l = NomencStackAt(s, i);
    if (SameLink(l, link)) {
      found = l;
      index = i;
      return true;
    }
  }
  return false;
}

bool NomencStackHasLink(const NomencStackObj& s, const NomencLink& link) {
  NomencLink found;
  int index;
  return NomencStackFindExact(s, link, found, index);
}

}  // namespace qdw
