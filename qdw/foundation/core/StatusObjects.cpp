/*
 * Resets, copies and compares the two status records and turns them into text and back. Writing
 * appends to the text the caller passes, each number with a blank before it, so several records
 * can follow one another in one string. Reading takes the words off in the same order, so writer
 * and reader must change together.
 */
#include "qdw/foundation/core/StatusObjects.h"

#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"

namespace qdw {

void TableStatusInit(qdTableStatusObj& s) { s = qdTableStatusObj{}; }

void TableStatusCopy(qdTableStatusObj& target, const qdTableStatusObj& source) { target = source; }

// The font size is not compared, so two statuses that differ only there count as equal.
bool TableStatusSwitchesDiffer(const qdTableStatusObj& a, const qdTableStatusObj& b) {
  for (int i = 0; i < 9; ++i)
    if (a.switches[i] != b.switches[i]) return true;
  return false;
}

void TableStatusToText(const qdTableStatusObj& s, std::string& text) {
  std::string add = " " + std::to_string(s.fontSize);
  for (uint8_t sw : s.switches) add += sw ? " 1" : " 0";
  // The cut applies to the old text and the addition together, so a long text can lose its last
  // numbers.
  text = ShortText(text + add);
}

void TableStatusFromText(qdTableStatusObj& s, const std::string& text) {
  std::string word, rest = text;
  // The same string may be both source and remainder, because the split works on its own copy.
  SplitFirstWord(rest, word, rest);
  int32_t size = 0;
  ReadIntegerText(word, size);
  s.fontSize = size;
  for (uint8_t& sw : s.switches) {
    SplitFirstWord(rest, word, rest);
    double v = 0;
    // A missing or unreadable word leaves the switch as it was; 0.5 sets it and -1 clears it.
    if (ReadRealText(word, v)) sw = v > 0 ? 1 : 0;
  }
  // An unreadable size was taken as 0 and so ends up as 6.
  if (s.fontSize > 36) s.fontSize = 36;
  if (s.fontSize < 6) s.fontSize = 6;
}

void FileStatusInit(qdFileStatusObj& s) { s = qdFileStatusObj{}; }

void FileStatusCopy(qdFileStatusObj& target, const qdFileStatusObj& source) { target = source; }

bool FileStatusLockDiffers(const qdFileStatusObj& a, const qdFileStatusObj& b) {
  return a.lockedRow != b.lockedRow || a.lockedColumn != b.lockedColumn;
}

void FileStatusToText(const qdFileStatusObj& s, std::string& text) {
  std::string add;
  for (int32_t v : {s.topRow, s.leftColumn, s.currentRow, s.currentColumn, s.blockFirstRow, s.blockFirstColumn,
                    s.blockLastRow, s.blockLastColumn, s.lockedRow, s.lockedColumn})
    add += " " + std::to_string(v);
  text = ShortText(text + add);
}

void FileStatusFromText(qdFileStatusObj& s, std::string& text) {
  // This is the order of the text, not of the struct, which declares blockLastRow before
  // blockFirstColumn.
  int32_t* fields[10] = {&s.topRow,        &s.leftColumn,       &s.currentRow,   &s.currentColumn,
                         &s.blockFirstRow, &s.blockFirstColumn, &s.blockLastRow, &s.blockLastColumn,
                         &s.lockedRow,     &s.lockedColumn};
  std::string word;
  for (int32_t* f : fields) {
    SplitFirstWord(text, word, text);
    int32_t v = 0;
    ReadIntegerText(word, v);
    *f = v;
  }
}

}  // namespace qdw
