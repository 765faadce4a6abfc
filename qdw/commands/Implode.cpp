/*
 * Packs the current table into a code table whose cells hold dictionary positions, and unpacks
 * such a table again. One implosion at a time lives in `Open`, and the verbs share it. Packing
 * runs ImplodeInit, ImplodeColumn for the columns to be coded, pass 1 to collect the dictionaries
 * and fix the code sizes, then pass 2 to replace values by positions. Unpacking runs ImplodeOpen,
 * which makes the code table current and loads the checked description with its dictionaries, then
 * ImplodeRead, which turns positions back into text. ImplodeClose ends either path. Failures are
 * left in the run error, which the long loops test so as to stop early.
 */
#include "qdw/commands/Implode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qdw/foundation/language/LanguageFiles.h"
#include "kv/foundation/archives/Bags.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/ArchiveBags.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/commands/TableRebuild.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

namespace {

// Stands in for an I/O code in run error 34 when a file could be read but its content is wrong.
constexpr int kDamaged = platform::kIoReadError;
constexpr size_t kFlushSize = 1 << 20;
// ImplodeOpen reads with a limit one byte higher, so a file that is too long shows by its size.
constexpr size_t kMaxIfmBytes = 1 << 20;

// The distinct right-trimmed values of a column, ascending (byte order, a shorter text
// before a longer one that begins with it), at most `capacity` of them.
struct Dictionary {
  // Add keeps these sorted and distinct, which Find's binary search relies on. ReadDictionaryTable
  // appends in row order instead, since unpacking looks keys up by position alone.
  std::vector<std::string> keys;
  size_t capacity = SIZE_MAX;

  // Position (from 1) of the key, or 0 when it is not held.
  uint32_t Find(std::string_view key) const {
    // lower_bound gives the first key not less than the one sought, so equality still has to be
    // tested. With keys "A" and "C", "C" gives 2, while "B" lands on "C", differs and gives 0.
    auto it = std::lower_bound(keys.begin(), keys.end(), key,
                               [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
    return it != keys.end() && *it == key ? static_cast<uint32_t>(it - keys.begin()) + 1 : 0;
  }
  // False when the key is missing and there is no room for it.
  bool Add(std::string_view key) {
    auto it = std::lower_bound(keys.begin(), keys.end(), key,
                               [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
    // Tested before the capacity, so a full dictionary still accepts a value it already holds.
    if (it != keys.end() && *it == key) return true;
    if (keys.size() >= capacity) return false;
    // An insertion moves every later key up by one. Positions are therefore final only when the
    // whole table has been added, which is why coding is a separate pass.
    keys.insert(it, std::string(key));
    return true;
  }
};

// `width` is the size of the cell's text and `codeSize` the bytes it takes in a code row; for a
// plain column the two are equal.
struct ImpColumn {
  int32_t type = kImpPlain;
  int32_t width = 0;
  int32_t codeSize = 0;
  // For a shared type, the negative distance to the column that owns the dictionary: -2 in column
  // 5 means column 3. ImplodeColumn stores 0 for the other types.
  int32_t offset = 0;
  std::string name;
  std::shared_ptr<Dictionary> dict;  // owned by types 1, 10, 11, shared by 2 and 12
};

struct Implosion {
  std::vector<ImpColumn> columns;  // 1-based
  std::string tableName = "nonamed";
  std::string ifmName, impName, bagName;
  // Sets the room of the in-memory dictionaries, so rows added to the table after INIT can make
  // one run full.
  int32_t rowsAtInit = 0;
  bool bagMode = false;
  bool exploding = false;
  // Bytes in one code row, summed by Analyze or ParseIfm. It is 0 until then, and Write refuses to
  // start on 0.
  int32_t total = 0;
  // The tables this implosion made: WRITE may replace them, and CLOSE deletes them when
  // the implosion never got as far as its description (a pack left half made).
  std::vector<std::string> owned;
  // In a bag: the dictionaries' members, written with the code as one bag.
  std::vector<std::pair<std::string, std::string>> bagEntries;
  bool written = false;  // the description is out: the pack is whole and stays
  // Element 0 is a placeholder that lets column numbers serve as indexes, hence the minus one.
  int32_t Count() const { return static_cast<int32_t>(columns.size()) - 1; }
};

// Null when no implosion is in progress. ImplodeInit and ImplodeOpen refuse to start while it is
// set, and assign it as their last step, so a failed start leaves nothing to close.
std::unique_ptr<Implosion> Open;

bool OwnsDictionary(int32_t type) { return type == kImpDict || type == kImpMemory || type == kImpMemoryWide; }

// The result points into the caller's buffer and is valid only as long as that is. An all-blank
// cell gives an empty view.
std::string_view RightTrimmed(const char* p, size_t n) {
  while (n > 0 && p[n - 1] == ' ') --n;
  return {p, n};
}

// Low byte first whatever the machine's own order: 258 becomes 02 01 00 00. Going through unsigned
// keeps the shifts well defined for negative values such as a shared column's offset.
void PutInt32(std::string& s, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(u >> (8 * i)));
}

// The length goes into a single byte, so a longer text is cut to 255 bytes to keep length and
// content in step.
void PutShort(std::string& s, std::string_view text) {
  text = text.substr(0, 255);
  s.push_back(static_cast<char>(text.size()));
  s.append(text);
}

// The layout is the column count, then for each column six integers and its name, then the bag
// flag and the table name. ParseIfm reads the fields in this same order, so a change here needs
// the same change there.
std::string IfmImage(const Implosion& imp) {
  std::string s;
  PutInt32(s, imp.Count());
  for (int32_t i = 1; i <= imp.Count(); ++i) {
    const ImpColumn& c = imp.columns[static_cast<size_t>(i)];
    for (int32_t v : {c.type, c.width, c.codeSize, 0, 0, c.offset}) PutInt32(s, v);
    PutShort(s, c.name);
  }
  s.push_back(imp.bagMode ? 1 : 0);
  PutShort(s, imp.tableName);
  return s;
}

// Reads an image into `imp`; false when any field is out of its range or the image
// ends early or runs on.
bool ParseIfm(std::string_view b, Implosion& imp) {
  // A false result can leave `imp` half filled, so callers parse into a fresh Implosion and drop
  // it on failure. `pos` never passes the end of the image, which keeps the unsigned subtractions
  // below from wrapping.
  size_t pos = 0;
  auto int32 = [&](int32_t& v) {
    if (b.size() - pos < 4) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t{static_cast<unsigned char>(b[pos + static_cast<size_t>(i)])} << (8 * i);
    v = static_cast<int32_t>(u);
    pos += 4;
    return true;
  };
  auto text = [&](std::string& t) {
    if (pos >= b.size()) return false;
    const size_t n = static_cast<unsigned char>(b[pos++]);
    if (b.size() - pos < n) return false;
    t.assign(b.substr(pos, n));
    pos += n;
    return true;
  };
  int32_t n = 0;
  // The count is checked before it sizes the vector, so a damaged image cannot ask for a huge
  // allocation.
  if (!int32(n) || n < 1 || n > kImpMaxColumns) return false;
  imp.columns.assign(static_cast<size_t>(n) + 1, ImpColumn{});
  for (int32_t i = 1; i <= n; ++i) {
    ImpColumn& c = imp.columns[static_cast<size_t>(i)];
    int32_t reserved = 0;
    if (!int32(c.type) || !int32(c.width) || !int32(c.codeSize) || !int32(reserved) || !int32(reserved) ||
        !int32(c.offset) || !text(c.name))
      return false;
    const bool known = c.type == kImpPlain || c.type == kImpDict || c.type == kImpDictShared ||
                       c.type == kImpMemory || c.type == kImpMemoryWide || c.type == kImpMemoryShared;
    // ImplodeRead copies `width` bytes out of a plain cell that is `codeSize` bytes long, so the
    // two must agree.
    if (!known || c.width < 1 || c.width > kMaxColumnWidth || c.codeSize < 1 || c.codeSize > kMaxColumnWidth ||
        (c.type == kImpPlain && c.codeSize != c.width))
      return false;
    // In column 3 the offsets -1 and -2 are accepted and lead to columns 2 and 1; -3 would reach
    // the placeholder at 0 and is refused. Since the owner lies earlier, its type has already been
    // read and checked.
    if (c.type == kImpDictShared || c.type == kImpMemoryShared) {
      // The owner must come first and be of the matching kind.
      if (c.offset >= 0 || c.offset < 1 - i) return false;
      const int32_t owner = imp.columns[static_cast<size_t>(i + c.offset)].type;
      if (owner != (c.type == kImpDictShared ? kImpDict : kImpMemoryWide)) return false;
    }
    imp.total += c.codeSize;
  }
  // At least the bag flag must still follow the columns.
  if (imp.total > kMaxRecordSize || pos >= b.size()) return false;
  const unsigned char bag = static_cast<unsigned char>(b[pos++]);
  if (bag > 1 || !text(imp.tableName) || imp.tableName.empty() || pos != b.size()) return false;
  imp.bagMode = bag == 1;
  return true;
}

// The bytes of a table file: a blank header record and the records given.
std::string TableImage(size_t width, const std::vector<std::string>& keys) {
  // Record 0 is the header, so key number n sits in record n and a code is also a row number.
  // Width 3 with "A" and "BC" gives three blanks, "A  " and "BC ".
  std::string s((keys.size() + 1) * width, ' ');
  for (size_t i = 0; i < keys.size(); ++i) std::memcpy(&s[(i + 1) * width], keys[i].data(), std::min(width, keys[i].size()));
  return s;
}

// A table IMPLODE makes, written beside its files and put in their place only when whole:
// a failed write leaves whatever had the name before. False with the run error set.
bool BeginTable(TableRebuild& out, const std::string& name, const std::vector<int32_t>& widths) {
  IArrayObj list;
  IArrayObjInit(list, kMaxColumns + 1);
  for (int32_t w : widths)
    if (!IArrayObjPush(list, w)) break;
  BaseFormatObj format;
  BuildFormatFromWidths(format, list, "");
  IArrayObjDone(list);
  MoveErrorsToRunError(name);
  const std::string data = AddBsfExtension(name);
  // Nothing returns between building the format and freeing it, so its rects are released whether
  // or not Begin was reached or succeeded.
  const bool ok = !IsRunErrorSet() && format.columnCount > 0 && out.Begin(data, format.recordSize, &format);
  FreeFormatRects(format);
  // The table is named, as a table made by CREATE is, whichever of its files failed.
  if (!ok && !IsRunErrorSet()) SetRunWriteError(data, out.IoResult() != 0 ? out.IoResult() : platform::kIoDiskFull);
  return ok;
}

bool CommitTable(TableRebuild& out) {
  if (out.Commit()) return true;
  // Run error 8 is the fallback when the rebuild has no write error to report and no run error is
  // set, so that a failed commit does not pass in silence.
  if (!SetRebuildWriteError(out) && !IsRunErrorSet()) SetRunErrorNumber(8);
  return false;
}

// A one-column table holding the keys in rows 1..k (row 1 blank when there is none).
void WriteDictionaryTable(const std::string& name, int32_t width, const std::vector<std::string>& keys) {
  TableRebuild out;
  if (!BeginTable(out, name, {width})) return;
  std::string image = TableImage(static_cast<size_t>(width), keys);
  // There are no keys only when the packed table has no rows, as even a blank cell adds the empty
  // key.
  if (keys.empty()) image.append(static_cast<size_t>(width), ' ');
  // The count passed to Write includes the header record at the front of the image.
  if (out.Write(image.data(), static_cast<int32_t>(image.size() / static_cast<size_t>(width)))) CommitTable(out);
  else SetRebuildWriteError(out);
}

bool ReadDictionaryTable(const std::string& name, Dictionary& d) {
  BaseFileObj t;
  OpenTableFile(t, name, platform::TableOpening::ToRead);
  if (IsErrorPending() || !t.open) {
    MoveErrorsToRunError(name);
    return false;
  }
  const size_t size = static_cast<size_t>(t.format->recordSize);
  BlockWalk walk(t, 1, t.rowCount);
  // Rows are appended as they come, without sorting or dropping duplicates, because a code is the
  // row's number. Reordering them here would give cells the wrong text.
  while (walk.Next())
    for (int32_t i = 0; i < walk.Count(); ++i) d.keys.emplace_back(RightTrimmed(walk.Record(i), size));
  const bool ok = !walk.Failed();
  // The outcome of the walk is already kept in `ok`; a failure is reported through run error 34
  // rather than left as a recorded I/O error.
  RecordedIoError = 0;
  CloseTableFile(t);
  if (!ok) SetRunErrorWithText(34, std::to_string(kDamaged) + " " + name);
  return ok;
}

// 254 keys fit one byte and 255 already take two; 65534 take two and 65535 more. From there on the
// column's width counts: with 70,000 keys a column 20 wide keeps 20 bytes, while one 2 wide that
// shares a wider column's dictionary gets 3.
int32_t CodeSizeFor(size_t count, int32_t width) {
  if (count < 255) return 1;
  if (count < 65535) return 2;
  // A position must fit its bytes even where the column is narrow.
  const int32_t needed = count < (1u << 24) ? 3 : 4;
  return std::max(width, needed);
}

// Low byte first, with at most four code bytes and blanks after them. Position 300 in two bytes is
// 2C 01; in six bytes it is 2C 01 00 00 and two blanks.
void PutCode(char* p, int32_t size, uint32_t code) {
  std::memset(p, ' ', static_cast<size_t>(size));
  for (int32_t i = 0; i < size && i < 4; ++i) p[i] = static_cast<char>(code >> (8 * i));
}

// The reverse of PutCode, which ignores the blanks after the fourth byte. Without the step through
// unsigned char, bytes from 80 up could be sign-extended and spoil the higher bits.
uint32_t GetCode(const char* p, int32_t size) {
  uint32_t code = 0;
  for (int32_t i = 0; i < size && i < 4; ++i) code |= uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return code;
}

// A dictionary is the table named by its column's name.
std::string DictionaryFile(const ImpColumn& c) { return AddBsfExtension(c.name); }

bool RequireOpen(const std::string& text) {
  if (Open) return true;
  SetRunError(text);
  return false;
}

bool IsOwned(const Implosion& imp, const std::string& name) {
  for (const std::string& o : imp.owned)
    if (IsSameFileName(o, name)) return true;
  return false;
}

// In the working folder or below it, never the folder itself.
bool IsInWorkingFolder(const std::string& name) {
  // Both names are made full and upper case before comparing, so relative paths and letter case do
  // not matter. The added backslash keeps C:\WORK2\A from passing as a file in C:\WORK.
  const std::string folder = UpcaseCyrText(ExpandFileName(WorkingFolder())) + "\\";
  const std::string full = UpcaseCyrText(ExpandFileName(name));
  return full.compare(0, folder.size(), folder) == 0 && full.size() > folder.size();
}

// The one check of every file IMPLODE writes or deletes: inside the working folder and
// never the open table; a new table must not take the name of one that exists (its
// records or its format) unless this implosion made it. Run error 81 or 85 + the name.
bool MayUseFile(const Implosion& imp, const std::string& name, bool newTable) {
  // `newTable` is true for the code table and the dictionaries of a pack. It is false for files
  // that may be replaced (the bag, the description, the table READ restores) and for dictionaries
  // that are merely read.
  if (!IsInWorkingFolder(name) || (CurrentTable && IsSameFileName(CurrentTable->dataFileName, name))) {
    SetRunErrorWithText(81, name);
    return false;
  }
  if (newTable && !IsOwned(imp, name) && (IsFilePresent(name) || IsFilePresent(MakeFmtName(name)))) {
    SetRunErrorWithText(85, name);
    return false;
  }
  return true;
}

// Called after MayUseFile has agreed and before the file is written. A table that fails halfway is
// then already listed for CLOSE, and a repeated pass may replace its own earlier result.
void Own(Implosion& imp, const std::string& name) {
  if (!IsOwned(imp, name)) imp.owned.push_back(name);
}

void Analyze(Implosion& imp, BaseFileObj& t) {
  // Ascending order matters: an owner's dictionary must exist before a later column shares it.
  // Each pass 1 starts with new dictionaries, so values from an earlier pass do not linger.
  for (int32_t i = 1; i <= imp.Count(); ++i) {
    ImpColumn& c = imp.columns[static_cast<size_t>(i)];
    c.dict.reset();
    if (OwnsDictionary(c.type) && !c.name.empty()) {
      c.dict = std::make_shared<Dictionary>();
      // A column cannot have more distinct values than rows, so the row count is room enough while
      // the table does not grow.
      if (c.type == kImpMemory) c.dict->capacity = static_cast<size_t>(std::max(imp.rowsAtInit, 1));
      // An "M1" dictionary also takes the values of the columns that share it. Two columns of 100
      // rows can bring 200 distinct values, hence the doubling.
      if (c.type == kImpMemoryWide) c.dict->capacity = 2 * static_cast<size_t>(std::max(imp.rowsAtInit, 1));
    } else if (!OwnsDictionary(c.type) && c.type != kImpPlain && !c.name.empty()) {
      // The pointer is shared, so both columns add to one dictionary and get positions from the
      // same list. If the owner has none, the pointer is null and this column becomes plain as
      // well.
      c.dict = imp.columns[static_cast<size_t>(i + c.offset)].dict;
    }
    // A dictionary column without a name takes part in nothing: it keeps its text.
    if (!c.dict) c.type = kImpPlain;
  }
  // Every name is checked before anything is written; two columns may not share a table.
  std::vector<std::string> dictionaries;
  for (int32_t i = 1; i <= imp.Count(); ++i) {
    const ImpColumn& c = imp.columns[static_cast<size_t>(i)];
    // In bag mode an in-memory dictionary becomes a member of the bag and not a file, so its name
    // cannot clash with one on disk.
    if (!OwnsDictionary(c.type) || (imp.bagMode && c.type != kImpDict)) continue;
    const std::string file = DictionaryFile(c);
    for (const std::string& d : dictionaries)
      if (IsSameFileName(d, file)) return SetRunErrorWithText(85, file);
    if (!MayUseFile(imp, file, true)) return;
    dictionaries.push_back(file);
  }
  if (imp.bagMode && !MayUseFile(imp, imp.bagName, false)) return;
  imp.bagEntries.clear();
  if (IsRunErrorSet()) return;
  BlockWalk walk(t, 1, t.rowCount);
  while (!IsRunErrorSet() && walk.Next())
    for (int32_t r = 0; r < walk.Count() && !IsRunErrorSet(); ++r) {
      const char* rec = walk.Record(r);
      for (int32_t i = 1; i <= imp.Count(); ++i) {
        ImpColumn& c = imp.columns[static_cast<size_t>(i)];
        // The break leaves the column loop alone; the row and block loops end because they test
        // the run error.
        if (c.dict && !c.dict->Add(RightTrimView(RecordFieldView(t, rec, i)))) {
          SetRunErrorWithText(70, c.name + ", dictionary full");
          break;
        }
      }
    }
  if (walk.Failed() && !IsRunErrorSet()) SetRunErrorNumber(8);
  // After a failed walk the loop below does not run and the total stays 0, so a following WRITE is
  // refused.
  imp.total = 0;
  for (int32_t i = 1; !IsRunErrorSet() && i <= imp.Count(); ++i) {
    ImpColumn& c = imp.columns[static_cast<size_t>(i)];
    // Sizes are chosen after the whole walk, when a shared dictionary holds the values of all its
    // columns.
    c.codeSize = c.dict ? CodeSizeFor(c.dict->keys.size(), c.width) : c.width;
    if (OwnsDictionary(c.type)) {
      if (imp.bagMode && c.type != kImpDict) {
        // Two members are kept for the bag: a format text with the single width, and the table
        // image. Write adds them to the bag together with the code.
        imp.bagEntries.emplace_back(MakeFmtName(DictionaryFile(c)), std::to_string(c.width) + "\r\n");
        imp.bagEntries.emplace_back(DictionaryFile(c), TableImage(static_cast<size_t>(c.width), c.dict->keys));
      } else {
        Own(imp, DictionaryFile(c));
        WriteDictionaryTable(DictionaryFile(c), c.width, c.dict->keys);
      }
    }
    imp.total += c.codeSize;
  }
  if (imp.total > kMaxRecordSize && !IsRunErrorSet()) SetRunErrorWithText(70, imp.impName);
}

void Write(Implosion& imp, BaseFileObj& t) {
  // Still 0 when pass 1 has not been run.
  if (imp.total <= 0) return SetRunError(LanguageSays("No column to pack", "Няма колона за свиване"));
  const size_t total = static_cast<size_t>(imp.total);
  std::vector<int32_t> sizes;
  for (int32_t i = 1; i <= imp.Count(); ++i) sizes.push_back(imp.columns[static_cast<size_t>(i)].codeSize);
  const std::string fmtName = MakeFmtName(imp.impName);
  TableRebuild out;
  const std::string ifmName = SetFileExtension(imp.impName, "IFM", true);
  if (!imp.bagMode && !MayUseFile(imp, imp.impName, true)) return;
  if (!MayUseFile(imp, ifmName, false)) return;
  if (!imp.bagMode) {
    Own(imp, imp.impName);
    if (!BeginTable(out, imp.impName, sizes)) return;
  }
  std::string code(total, ' ');  // record 0 is blank
  // A bag needs the whole code table in memory. Otherwise a block is sent out once it reaches
  // kFlushSize, and since that is tested after a row is added, it can exceed the size by up to one
  // row.
  code.reserve(imp.bagMode ? (static_cast<size_t>(t.rowCount) + 1) * total : kFlushSize + total);
  std::vector<size_t> offsets;
  size_t at = 0;
  for (int32_t s : sizes) {
    // Start of each column in a code row: sizes 1, 2 and 10 give 0, 1 and 3.
    offsets.push_back(at);
    at += static_cast<size_t>(s);
  }
  int io = 0;
  BlockWalk walk(t, 1, t.rowCount);
  while (io == 0 && !IsRunErrorSet() && walk.Next())
    for (int32_t r = 0; r < walk.Count() && !IsRunErrorSet(); ++r) {
      const char* rec = walk.Record(r);
      const size_t start = code.size();
      code.resize(start + total, ' ');
      for (int32_t i = 1; i <= imp.Count(); ++i) {
        const ImpColumn& c = imp.columns[static_cast<size_t>(i)];
        // Taken after the resize, which may have moved the buffer.
        char* p = &code[start + offsets[static_cast<size_t>(i - 1)]];
        if (!c.dict) {
          std::memcpy(p, rec + t.format->columns[static_cast<size_t>(i)].offset, static_cast<size_t>(c.width));
          continue;
        }
        const std::string_view value = RightTrimView(RecordFieldView(t, rec, i));
        const uint32_t position = c.dict->Find(value);
        // Pass 1 put every value of the table in the dictionary, so a missing one means that the
        // table changed between the passes. The message shows the value and its column.
        if (position == 0) {
          SetRunErrorWithText(70, "\"" + std::string(value) + "\"-" + c.name);
          break;
        }
        PutCode(p, c.codeSize, position);
      }
      // The test comes after a complete row, so a block holds whole records and the division below
      // is exact.
      if (!imp.bagMode && code.size() >= kFlushSize) {
        if (!out.Write(code.data(), static_cast<int32_t>(code.size() / total))) io = out.IoResult();
        code.clear();
      }
    }
  if (walk.Failed() && !IsRunErrorSet()) SetRunErrorNumber(8);
  if (!imp.bagMode) {
    // Sends the rows left after the last full block; for a table without rows that is just the
    // blank header record.
    if (io == 0 && !code.empty() && !out.Write(code.data(), static_cast<int32_t>(code.size() / total))) io = out.IoResult();
    if (io != 0) SetRebuildWriteError(out);
    if (IsRunErrorSet() || !CommitTable(out)) return;
  }
  if (IsRunErrorSet()) return;
  imp.ifmName = ifmName;
  if (imp.bagMode) {
    std::string fmt;
    for (int32_t s : sizes) fmt += std::to_string(s) + "\r\n";
    // A copy, so the collected members are still there if WRITE is run again without a new pass 1.
    std::vector<std::pair<std::string, std::string>> entries = imp.bagEntries;
    entries.emplace_back(fmtName, fmt);
    entries.emplace_back(imp.impName, std::move(code));
    entries.emplace_back(imp.ifmName, IfmImage(imp));
    WriteBag(imp.bagName, entries);
  } else {
    // The description goes out last, after the code table has been committed, so a failure before
    // this point does not leave a new description without its table.
    io = platform::WriteFileReplacing(imp.ifmName, IfmImage(imp));
    if (io != 0) SetRunWriteError(imp.ifmName, io);
  }
  // From here on CLOSE keeps the files. If the description could not be written, the tables stay
  // listed as leftovers to delete.
  imp.written = !IsRunErrorSet();
}

void DeleteFileIfPresent(const std::string& name) {
  if (!name.empty() && IsFilePresent(name)) RemoveFile(name);
}

}  // namespace

bool IsImplosionOpen() { return Open != nullptr; }

int32_t ParseIfmImage(std::string_view bytes) {
  Implosion imp;
  return ParseIfm(bytes, imp) ? imp.Count() : -1;
}

void ImplodeInit(std::string_view name, bool bagMode) {
  if (Open) return SetRunError(LanguageSays("Implosion needs close", "свиването трябва първо да се затвори"));
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  auto imp = std::make_unique<Implosion>();
  // Each column starts as plain with its code as wide as its text, so a column that ImplodeColumn
  // is not called for is copied unchanged.
  imp->columns.assign(static_cast<size_t>(t->format->columnCount) + 1, ImpColumn{});
  for (int32_t i = 1; i <= imp->Count(); ++i) {
    ImpColumn& c = imp->columns[static_cast<size_t>(i)];
    c.width = c.codeSize = t->format->columns[static_cast<size_t>(i)].width;
  }
  imp->rowsAtInit = t->rowCount;
  imp->tableName = t->dataFileName;
  // Without a name, the pack takes that of the table and differs from it by extension.
  const std::string base = name.empty() ? t->dataFileName : std::string(name);
  imp->impName = SetFileExtension(base, "IMP", true);
  imp->bagName = SetFileExtension(base, "BAG", true);
  imp->ifmName = SetFileExtension(imp->impName, "IFM", true);
  imp->bagMode = bagMode;
  Open = std::move(imp);
}

void ImplodeColumn(int32_t index, std::string_view name, int32_t offset, std::string_view typeWord) {
  const std::string word(typeWord.substr(0, 12));
  int32_t type = -1;
  if (word.empty()) type = kImpPlain;
  else if (word == "D") type = kImpDict;
  else if (word == "D2") type = kImpDictShared;
  else if (word == "M") type = kImpMemory;
  else if (word == "M1") type = kImpMemoryWide;
  else if (word == "M2") type = kImpMemoryShared;
  if (type < 0) return SetRunErrorWithText(70, word);
  const bool shared = type == kImpDictShared || type == kImpMemoryShared;
  BaseFileObj* t = CurrentTable;
  // Added in 64 bits, as the sum of two arbitrary 32-bit arguments could overflow; it is narrowed
  // only after the range check.
  const int64_t owner = int64_t{index} + offset;
  if (shared) {
    if (!t || owner < 1 || owner > INT32_MAX || !IsCellInTable(*t, 1, static_cast<int32_t>(owner)))
      return SetRunErrorWithText(70, word);
    if (!RequireOpen(LanguageSays("No table is open for packing", "Няма отворена таблица за свиване"))) return;
    // The owner must be an earlier column, so its dictionary is ready before this one.
    const int32_t need = type == kImpDictShared ? kImpDict : kImpMemoryWide;
    if (offset >= 0 || owner > Open->Count() || Open->columns[static_cast<size_t>(owner)].type != need)
      return SetRunErrorWithText(70, word);
  }
  if (!RequireOpen(LanguageSays("No table is open for packing", "Няма отворена таблица за свиване"))) return;
  if (index < 1 || index > Open->Count()) return SetRunErrorWithText(70, Open->ifmName);
  ImpColumn& c = Open->columns[static_cast<size_t>(index)];
  // A name of "." keeps the one set before. The cut at 255 matches the single length byte in the
  // description, so the stored name is the one the dictionary file was made under.
  if (name != ".") c.name = std::string(name.substr(0, 255));
  c.type = type;
  c.offset = shared ? offset : 0;
  c.codeSize = c.width;
  c.dict.reset();
  if (Open->bagMode && (type == kImpDict || type == kImpDictShared)) SetRunError(ReadMessageText(70) + LanguageSays(", must be in memory", ", трябва да е в паметта"));
}

void ImplodePass(int pass) {
  if (!RequireOpen(LanguageSays("No table is open for packing", "Няма отворена таблица за свиване"))) return;
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  // This compares the number of columns, not the table's name. The column loops of both passes
  // index the table's format by the implosion's column numbers and so depend on it.
  if (Open->exploding || t->format->columnCount != Open->Count())
    return SetRunError(LanguageSays("The current table is not the one being packed", "Текущата таблица не е тази, която се свива"));
  if (pass == 1) Analyze(*Open, *t);
  if (pass == 2) Write(*Open, *t);
}

void ImplodeOpen(std::string_view name) {
  if (Open) return SetRunError(LanguageSays("Implosion needs close", "свиването трябва първо да се затвори"));
  const std::string impName = SetFileExtension(name, "IMP", true);
  if (!IsFilePresent(impName)) return SetRunErrorWithText(31, impName);
  // CLOSE deletes the code table it opens.
  if (!IsInWorkingFolder(impName)) return SetRunErrorWithText(81, impName);
  // From here on the code table is current, even if a later check fails and no implosion is
  // opened.
  ReopenCurrentTable(impName);
  if (IsErrorPending() || !CurrentTable || !IsSameFileName(CurrentTable->dataFileName, impName)) {
    // The details of the failed opening are dropped in favour of run error 31 with the file's
    // name.
    ClearErrorState();
    return SetRunErrorWithText(31, impName);
  }
  auto imp = std::make_unique<Implosion>();
  imp->ifmName = SetFileExtension(impName, "IFM", true);
  std::string bytes;
  const int io = platform::ReadWholeFile(imp->ifmName, bytes, kMaxIfmBytes + 1);
  if (io != 0 || bytes.size() > kMaxIfmBytes || !ParseIfm(bytes, *imp))
    return SetRunErrorWithText(34, std::to_string(io != 0 ? io : kDamaged) + " " + imp->ifmName);
  // The code table must be the one the description tells of.
  if (CurrentTable->format->columnCount != imp->Count())
    return SetRunErrorWithText(34, std::to_string(kDamaged) + " " + imp->ifmName);
  // The description comes from outside: the table it names is replaced by READ and the
  // dictionaries are deleted by CLOSE, so none may leave the working folder.
  if (!MayUseFile(*imp, AddBsfExtension(imp->tableName), false)) return;
  for (int32_t i = 1; i <= imp->Count(); ++i) {
    ImpColumn& c = imp->columns[static_cast<size_t>(i)];
    // ImplodeRead takes `codeSize` bytes from this column's offset, so a different width would
    // read into the neighbouring cell or past the row.
    if (CurrentTable->format->columns[static_cast<size_t>(i)].width != c.codeSize)
      return SetRunErrorWithText(34, std::to_string(kDamaged) + " " + imp->ifmName);
    if (OwnsDictionary(c.type)) {
      if (c.name.empty() || !IsFilePresent(DictionaryFile(c))) return SetRunErrorWithText(1, c.name);
      if (!MayUseFile(*imp, DictionaryFile(c), false)) return;
      // READ would otherwise replace one of the pack's own dictionaries with the unpacked table.
      if (IsSameFileName(DictionaryFile(c), AddBsfExtension(imp->tableName)))
        return SetRunErrorWithText(81, DictionaryFile(c));
      c.dict = std::make_shared<Dictionary>();
      if (!ReadDictionaryTable(DictionaryFile(c), *c.dict)) return;
    } else if (c.type != kImpPlain) {
      // ParseIfm has made sure that the owner is an earlier column, so its dictionary is already
      // loaded.
      c.dict = imp->columns[static_cast<size_t>(i + c.offset)].dict;
    }
  }
  imp->impName = std::string(name);
  imp->exploding = true;
  Open = std::move(imp);
}

void ImplodeRead() {
  if (!Open || !Open->exploding) return SetRunError(LanguageSays("No packed table is open for unpacking", "Няма отворена свита таблица за разгъване"));
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  Implosion& imp = *Open;
  const std::string output = AddBsfExtension(imp.tableName);
  if (!MayUseFile(imp, output, false)) return;
  IArrayObj widths;
  IArrayObjInit(widths, kMaxColumns + 1);
  size_t size = 0;
  for (int32_t i = 1; i <= imp.Count(); ++i) {
    IArrayObjPush(widths, imp.columns[static_cast<size_t>(i)].width);
    // ParseIfm accepts at least one column and no width below 1, so the row size is not zero when
    // the rows are counted by division below.
    size += static_cast<size_t>(imp.columns[static_cast<size_t>(i)].width);
  }
  // The table it replaces keeps its name line.
  std::string tableName;
  if (IsFilePresent(MakeFmtName(output)) && !IsErrorPending()) {
    BaseFormatObj old;
    ReadFormatFile(old, output);
    if (!IsErrorPending()) tableName = old.name;
    FreeFormatRects(old);
    ClearErrorState();
  }
  BaseFormatObj format;
  BuildFormatFromWidths(format, widths, tableName);
  IArrayObjDone(widths);
  // Exploded beside the table, which is replaced only when the new one is whole.
  TableRebuild out;
  // The blank record is the header that comes before row 1 in a table file.
  bool ok = !IsErrorPending() && out.Begin(output, static_cast<int32_t>(size), &format) && out.WriteBlank(1);
  FreeFormatRects(format);
  std::string rows;
  BlockWalk walk(*t, 1, t->rowCount);
  while (ok && !IsRunErrorSet() && walk.Next()) {
    rows.clear();
    for (int32_t r = 0; r < walk.Count() && !IsRunErrorSet(); ++r) {
      const char* rec = walk.Record(r);
      const size_t start = rows.size();
      rows.resize(start + size, ' ');
      size_t at = start;
      for (int32_t i = 1; i <= imp.Count(); ++i) {
        const ImpColumn& c = imp.columns[static_cast<size_t>(i)];
        const char* cell = rec + t->format->columns[static_cast<size_t>(i)].offset;
        if (!c.dict) {
          std::memcpy(&rows[at], cell, static_cast<size_t>(c.width));
        } else {
          const uint32_t code = GetCode(cell, c.codeSize);
          // Positions count from 1, so 0 is as wrong as one past the last key; either means
          // damaged data and stops the unpacking before anything is committed.
          if (code < 1 || code > c.dict->keys.size()) {
            SetRunErrorWithText(34, std::to_string(kDamaged) + " " + t->dataFileName);
            break;
          }
          const std::string& v = c.dict->keys[code - 1];
          // The key is stored without its trailing blanks; the rest of the cell is blank from the
          // resize. The limit matters for a shared dictionary, which may hold values from a wider
          // column.
          std::memcpy(&rows[at], v.data(), std::min(v.size(), static_cast<size_t>(c.width)));
        }
        at += static_cast<size_t>(c.width);
      }
    }
    if (!IsRunErrorSet()) ok = out.Write(rows.data(), static_cast<int32_t>(rows.size() / size));
  }
  if (walk.Failed() && !IsRunErrorSet()) SetRunErrorNumber(8);
  RecordedIoError = 0;
  // Returning without a commit leaves the table that was to be replaced as it is.
  if (IsRunErrorSet()) return;
  if (!ok || !out.Commit()) {
    if (!SetRebuildWriteError(out)) MoveErrorsToRunError(output);
    ClearErrorState();
    if (!IsRunErrorSet()) SetRunErrorNumber(8);
    return;
  }
  // The restored table becomes the current one, while the implosion stays open until CLOSE.
  ReopenCurrentTable(output);
  MoveErrorsToRunError(output);
}

// A finished pack and the files an explosion read stay: they are all a person has of a
// table deleted after packing it. Only the pieces of a pack that never got written go.
void ImplodeClose() {
  if (!Open) return;
  // Moved out first, so that no implosion is open any more whichever way the rest goes.
  std::unique_ptr<Implosion> imp = std::move(Open);
  if (imp->exploding || imp->written) return;
  for (const std::string& name : imp->owned) {
    if (!IsFilePresent(name) || (CurrentTable && IsSameFileName(CurrentTable->dataFileName, name))) continue;
    DeleteFileIfPresent(name);
    // A format file that also belongs to a table of the same name stays.
    std::string base, extension;
    SplitNameExtension(name, base, extension);
    // A dictionary that carries the default table extension takes its format file with it. For
    // NAME.IMP the format goes only if no table NAME with the default extension is present.
    if (IsSameFileName(AddBsfExtension(base), name) || !IsFilePresent(AddBsfExtension(base)))
      DeleteFileIfPresent(MakeFmtName(name));
  }
  MoveErrorsToRunError("");
}

}  // namespace qdw
