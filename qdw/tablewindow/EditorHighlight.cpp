/*
 * Gives each byte of a line attribute bits, then turns the bits into a colour and a style number
 * for a cell. The EditorKeywordIndex has to be built before lines are classified. Lines go through
 * ClassifyEditorLine from top to bottom with one EditorLineState, because a block remark runs over
 * line ends. EditorCellColourSlot wants the state as it was before the line, so the caller has to
 * copy it before classifying.
 */
#include "qdw/tablewindow/EditorHighlight.h"

#include <algorithm>

#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192; }
// What may not follow a keyword (the line is upper-cased).
bool ContinuesWord(unsigned char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 192 && c <= 223); }

}  // namespace

// Words have to be in upper case, since Match compares them byte by byte with the upper-cased
// line. They are copied, so a changed list takes effect only after another Build.
void EditorKeywordIndex::Build(const std::vector<std::string>* list1, const std::vector<std::string>* list2) {
  for (auto& v : byFirst_) v.clear();
  size_t order = 0;
  int list = 1;
  for (const auto* l : {list1, list2}) {
    if (l) {
      for (const std::string& w : *l)
        if (!w.empty()) byFirst_[static_cast<unsigned char>(w[0])].push_back({w, list, order++});
    }
    // Counted for a null list too, so the words of list2 keep number 2 when list1 is missing.
    ++list;
  }
}

size_t EditorKeywordIndex::Match(std::string_view line, size_t at, int& list) const {
  // Entries are in list order, so the first that fits is the one the lists give.
  for (const Entry& e : byFirst_[static_cast<unsigned char>(line[at])]) {
    if (line.compare(at, e.word.size(), e.word) != 0) continue;
    const size_t after = at + e.word.size();
    // Keeps IF from matching the start of IFX; the loop goes on, so a longer word can still fit.
    if (after < line.size() && ContinuesWord(static_cast<unsigned char>(line[after]))) continue;
    list = e.list;
    return e.word.size();
  }
  return 0;
}

std::vector<uint8_t> ClassifyEditorLine(std::string_view rawLine, const EditorKeywordIndex& keywords,
                                        EditorLineState& state) {
  const std::string line = UpcaseCyrText(rawLine);
  const size_t n = line.size();
  std::vector<uint8_t> bits(n, 0);
  auto byte = [&](size_t i) { return static_cast<unsigned char>(line[i]); };
  size_t p = 0;
  while (p < n) {
    const unsigned char c = byte(p);
    if (!state.inString) {
      if (c == 0) state.blockRemark = true;
      else if (c == 1) state.blockRemark = false;
      else if (c == '\'' && !state.blockRemark) state.inString = true;
    } else if (c == '\'') {
      state.inString = false;
    }
    // Byte 0 opens the remark and is marked itself. Byte 1 closes it and gets no remark bit, just
    // as a closing quote gets no string bit; EditorCellColourSlot colours such a closing byte from
    // the one before it.
    if (state.blockRemark) {
      bits[p++] |= kAttrRemark;
      continue;
    }
    if (c == ':' && p + 1 < n && byte(p + 1) == ' ') {
      for (size_t i = p; i < n; ++i) bits[i] |= kAttrRemark;
      break;
    }
    if (state.inString) {
      bits[p++] |= kAttrString;
      continue;
    }
    const bool numberMayStart =
        p == 0 || !(IsDigit(byte(p - 1)) || byte(p - 1) == '.' || byte(p - 1) == '_' || IsLetter(byte(p - 1)));
    // Marks 12 and 12.5, but not 1.2.3, where the second point stops the scan, nor 12AB, where a
    // letter follows.
    if (numberMayStart && (IsDigit(c) || c == '.')) {
      size_t q = p;
      int points = 0;
      bool digits = false, second = false;
      while (q < n && (IsDigit(byte(q)) || byte(q) == '.')) {
        if (byte(q) == '.' && ++points == 2) {
          second = true;
          break;
        }
        digits |= IsDigit(byte(q));
        ++q;
      }
      const bool followed = q < n && (byte(q) == '.' || byte(q) == '_' || IsLetter(byte(q)));
      if (digits && !second && !followed) {
        for (size_t i = p; i < q; ++i) bits[i] |= kAttrNumber;
      }
      // Scanning goes on at the byte that ended the run, so nothing inside a run that
      // proved no number is tried again as one.
      p = q;
      continue;
    }
    if (IsLetter(c) && (p == 0 || !(IsLetter(byte(p - 1)) || byte(p - 1) == '_'))) {
      int list = 0;
      const size_t len = keywords.Match(line, p, list);
      if (len > 0) {
        const uint8_t b = list == 1 ? (kAttrList1 | kAttrStyle1) : (kAttrList2 | kAttrStyle2);
        for (size_t i = p; i < p + len; ++i) bits[i] |= b;
        p += len;
        continue;
      }
    }
    ++p;
  }
  state.inString = false;
  return bits;
}

int EditorCellColourSlot(const std::vector<uint8_t>& attrs, size_t i, const EditorLineState& before) {
  const uint8_t own = i < attrs.size() ? attrs[i] : 0;
  uint8_t prev = 0;
  // One cell past the last byte still takes the colour of a string or remark that ran to the
  // line's end.
  if (i == 0) prev = (before.blockRemark ? kAttrRemark : 0) | (before.inString ? kAttrString : 0);
  else if (i - 1 < attrs.size()) prev = attrs[i - 1];
  if ((own | prev) & kAttrRemark) return 1;
  if ((own | prev) & kAttrString) return 2;
  if (own & kAttrNumber) return 3;
  if (own & kAttrList1) return 4;
  if (own & kAttrList2) return 5;
  return 0;
}

int EditorCellStyleSlot(const std::vector<uint8_t>& attrs, size_t i) {
  const uint8_t own = i < attrs.size() ? attrs[i] : 0;
  return (own & kAttrStyle1) ? 1 : (own & kAttrStyle2) ? 2 : 0;
}

}  // namespace qdw
