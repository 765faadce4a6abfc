/*
 * Opens, reads, writes, reshapes and closes tables, each a file of fixed-size records with a
 * format file that gives the column widths, titles and protected rectangles. Opening reads the
 * format first, because the record size needed to open the records comes from it. Row reads try a
 * cached run of records before the file; writes go to the file and, when another program has
 * replaced it, load the new files and try again. Failures are posted to the shared error stack,
 * and opening tests that stack, so it needs a clean error state beforehand. One table is current,
 * and those suspended by a push wait, still open, on a stack until popped.
 */
#include "qdw/foundation/tables/BaseFileObj.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "platform/SystemReasons.h"
#include "platform/TableFiles.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/foundation/core/SmallTextBufObj.h"
#include "qdw/foundation/tables/TFileBufObj.h"
#include "qdw/foundation/tables/TableReplace.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"

namespace qdw {

// Owned here: PopCurrentTable and a failed push delete the object, so a pointer to it must not be
// kept across those calls. Null when no table is open.
BaseFileObj* CurrentTable = nullptr;
// Holds pointers to the suspended tables, not the tables themselves. Made by the first push or by
// StartTableEngine and freed by StopTableEngine.
HardStack* TableStack = nullptr;

namespace {

// Any stack the format already has is freed first, so f.rects must be null or point to a stack
// this format owns; a pointer shared with another format would be freed under it.
void NewRectStack(BaseFormatObj& f) {
  FreeFormatRects(f);
  f.rects = new HardStack;
  HardStackInit(*f.rects, kMaxProtectedRects, static_cast<int32_t>(sizeof(ProtectedRect)));
}

// Leaves f.rects alone; both callers follow with NewRectStack to get an empty stack as well.
void ClearFormat(BaseFormatObj& f) {
  f.name.clear();
  f.value.clear();
  f.recordSize = 0;
  f.columnCount = 0;
  f.columns.fill(ColumnEntry{});
  for (auto& t : f.titles) t.clear();
  f.titleRecord.fill(' ');
}

// Column numbers run from 1, so entry 0 of the titles is not a column. An empty title stands for
// the default one.
std::string ColumnTitle(const BaseFormatObj& f, int32_t n) {
  return f.titles[static_cast<size_t>(n)].empty() ? DefaultColumnTitle(n) : f.titles[static_cast<size_t>(n)];
}

// Blanks over the whole record, then each column's title centred in its width.
void RebuildTitleRecord(BaseFormatObj& f) {
  f.titleRecord.fill(' ');
  for (int32_t n = 1; n <= f.columnCount; ++n) {
    const ColumnEntry& c = f.columns[static_cast<size_t>(n)];
    const std::string t = CenterTextInWidth(ColumnTitle(f, n), c.width);
    // A title that would run past the end of the title record is left out whole, so the copy stays
    // inside the buffer.
    if (c.offset + t.size() <= f.titleRecord.size()) std::memcpy(f.titleRecord.data() + c.offset, t.data(), t.size());
  }
}

// Offsets from the widths; the entry after the last column closes the table.
void RecomputeOffsets(BaseFormatObj& f) {
  // Widths 5, 10 and 3 give offsets 0, 5 and 15, a record size of 18, and a closing entry 4 of
  // width 0 at offset 18. With kMaxColumns columns there is no slot for the closing entry and it
  // is not written.
  int32_t size = 0;
  f.columns[0] = ColumnEntry{};
  for (int32_t n = 1; n <= f.columnCount; ++n) {
    f.columns[static_cast<size_t>(n)].offset = static_cast<uint16_t>(size);
    size += f.columns[static_cast<size_t>(n)].width;
  }
  f.recordSize = size;
  if (f.columnCount < kMaxColumns) f.columns[static_cast<size_t>(f.columnCount) + 1] = ColumnEntry{0, static_cast<uint16_t>(size)};
}

// Digits before a wrong character count; nothing read counts 0.
int32_t LenientInteger(std::string_view text) {
  int32_t v = 0;
  ReadIntegerText(text, v);
  return v;
}

// Applies one line to the format. Width lines append columns, so their order in the file is the
// column numbering. An error is only posted here; ReadFormatText sees it before the next line and
// parses no more.
void ParseFormatLine(BaseFormatObj& f, const std::string& line, const std::string& fmtName) {
  const platform::FormatLine l = platform::ReadFormatLine(line);
  switch (l.kind) {
    case platform::FormatLine::Kind::Width: {
      int32_t width = 0;
      // Limits are checked here so that no file can take the column table or the title
      // record past their ends.
      if (!ReadIntegerText(l.widthWord, width) || width > kMaxColumnWidth ||
          !platform::FormatColumnFits(f.columnCount, f.recordSize, width)) {
        ReportErrorWithText(2, fmtName);
        return;
      }
      const int32_t n = ++f.columnCount;
      // The new column starts where the record ended so far: after widths 5 and 10 the third
      // column gets offset 15, and only then does the record size grow.
      f.columns[static_cast<size_t>(n)] = ColumnEntry{static_cast<uint16_t>(width), static_cast<uint16_t>(f.recordSize)};
      f.recordSize += width;
      f.titles[static_cast<size_t>(n)] = l.text;
      // The title record is filled as the columns arrive, so no rebuild is needed after the last
      // line.
      const std::string t = CenterTextInWidth(ColumnTitle(f, n), width);
      std::memcpy(f.titleRecord.data() + f.columns[static_cast<size_t>(n)].offset, t.data(), t.size());
      return;
    }
    case platform::FormatLine::Kind::Key: {
      if (l.keyEmpty) return;
      ProtectedRect r;
      r.firstRow = LenientInteger(l.keyParts[0]);
      r.firstColumn = LenientInteger(l.keyParts[1]);
      r.lastRow = LenientInteger(l.keyParts[2]);
      r.lastColumn = LenientInteger(l.keyParts[3]);
      AddProtectedRect(f, r);
      return;
    }
    // Cut, then trimmed again, so the text reads back the same after a rewrite.
    case platform::FormatLine::Kind::Name: f.name = TrimBlanksSide(l.text.substr(0, kMaxTableName), 2); return;
    case platform::FormatLine::Kind::Value: f.value = TrimBlanksSide(l.text.substr(0, kMaxFormatValue), 2); return;
    case platform::FormatLine::Kind::Bad: ReportErrorWithText(2, fmtName); return;
  }
}

// Frees what the table owns besides its file and row buffer. The rectangles go first because they
// are reached only through the format. Both pointers are set to null, so closing a table and then
// destroying it frees nothing twice.
void FreeFileParts(BaseFileObj& t) {
  if (t.format) {
    FreeFormatRects(*t.format);
    delete t.format;
    t.format = nullptr;
  }
  delete t.status;
  t.status = nullptr;
}

// Checks count, each width and their sum before BuildFormatFromWidths narrows the widths to 16
// bits and lays out offsets.
bool ValidWidths(const IArrayObj& widths) {
  if (widths.count < 1 || widths.count > kMaxColumns || !widths.slots) return false;
  int32_t size = 0;
  for (int32_t i = 0; i < widths.count; ++i) {
    if (widths.slots[i] < 1 || widths.slots[i] > kMaxColumnWidth) return false;
    size += widths.slots[i];
  }
  return size <= kMaxRecordSize;
}

// Needs t.format already read, since the records can be opened only with its record size.
bool OpenRecordFile(BaseFileObj& t) {
  return platform::OpenTableRecords(t.file, t.dataFileName, t.format->recordSize, t.rowCount);
}

// The records that did not open, with the system's reason when it gave one (a table whose
// operation over several files cannot be put back yet says so, and the note in the way).
void ReportRecordsNotOpened(const BaseFileObj& t) {
  const int io = t.file.IoResult();
  const int err = platform::IoResultErrno(io);
  // A file that is simply not there is reported by name alone; other system errors add their
  // reason in brackets.
  ReportErrorWithText(31, err != 0 && err != ENOENT ? t.dataFileName + " (" + platform::IoResultReason(io) + ")"
                                                     : t.dataFileName);
}

// A record cut short is made whole by blanks (platform/TableFiles.h) and the user is
// told once, as the table opens.
void KeepPartialRecord(BaseFileObj& t) {
  const platform::LastRecord last = platform::CompleteLastRecord(t.file, t.rowCount);
  if (last == platform::LastRecord::Whole) return;
  // Read only, nothing can be appended: the whole rows are read and the rest is named.
  std::string text = ReadMessageText(34) + " " + t.dataFileName;
  if (last == platform::LastRecord::Completed)
    text = ReadMessageText(221) + " " + t.dataFileName + " (" + std::to_string(t.rowCount) + ")";
  // The hook needs somewhere to put an answer, but nothing depends on it: the box only informs.
  int32_t answer = 0;
  if (Hooks().AskUser) Hooks().AskUser(ShownFileName(t.dataFileName), text, 3, answer);
}

// Takes the pointer by reference and sets it to null, so CurrentTable does not go on pointing at a
// deleted table. An open table is closed first, which lets a failed close be reported under its
// name.
void DeleteTable(BaseFileObj*& t) {
  if (!t) return;
  if (t->open) CloseTableFile(*t);
  delete t;
  t = nullptr;
}

}  // namespace

// The row buffer is closed first, while the format and status of its table still exist.
BaseFileObj::~BaseFileObj() {
  if (rowBuffer) CloseRowBuffer(*this);
  FreeFileParts(*this);
}

// Column 1 gives "1A", 26 gives "26Z", and from 27 on the number stands alone, as the letters have
// run out.
std::string DefaultColumnTitle(int32_t n) {
  std::string t = std::to_string(n);
  if (n >= 1 && n <= 26) t += static_cast<char>(64 + n);
  return t;
}

// ---- formats ----

void ReadFormatText(BaseFormatObj& f, std::string_view text, std::string_view fileName) {
  // Adds to what the format already holds, so the caller clears it first. Once an error is pending
  // no further line is parsed; if one was pending before the call, none is.
  const std::string fmtName(fileName);
  platform::ForEachFormatLine(text, [&](std::string_view line) {
    if (IsErrorPending()) return false;
    ParseFormatLine(f, std::string(line), fmtName);
    return true;
  });
}

// Replaces the whole format with the one in the FMT file belonging to fileName, whatever extension
// that name has. On an error the rectangles are freed but columns parsed so far may remain, so a
// caller must test IsErrorPending before using the format.
void ReadFormatFile(BaseFormatObj& f, std::string_view fileName) {
  ClearFormat(f);
  NewRectStack(f);
  const std::string fmtName = SetFileExtension(fileName, "FMT", true);
  if (!IsFilePresent(fmtName)) {
    ReportErrorWithText(1, fmtName);
  } else {
    std::string bytes;
    // One byte more than the limit is asked for: a file of exactly the limit is accepted, while
    // one extra byte proves it too long without reading the rest.
    const int io = platform::ReadWholeFile(fmtName, bytes, static_cast<size_t>(kSmallTextBufLimit) + 1);
    if (io != 0) {
      // The reason first: reading the message is a system call of its own.
      const std::string reason = platform::IoResultReason(io);
      ReportErrorWithText(34, platform::OnDiskName(fmtName) + " (" + reason + ")");
    } else if (bytes.size() > static_cast<size_t>(kSmallTextBufLimit)) {
      ReportErrorWithText(71, fmtName);
    } else if (!IsErrorPending()) {
      ReadFormatText(f, bytes, fmtName);
      // A file without a usable width line leaves the record size at 0, which no table can have.
      // The count is tested so that this message is not added to a more exact one from the parser.
      if (ErrorCount() == 0 && f.recordSize == 0) ReportErrorWithText(2, fmtName);
    }
  }
  if (IsErrorPending()) FreeFormatRects(f);
}

// The counterpart of ReadFormatText: widths in column order, then the rectangles, then name and
// value. The width lines carry no offsets, as reading works them out again from the order.
std::string FormatFileText(const BaseFormatObj& f) {
  std::string out;
  for (int32_t n = 1; n <= f.columnCount; ++n) {
    // Titles go back into the file; a default title stays implicit so it follows the
    // column's number.
    const std::string& title = f.titles[static_cast<size_t>(n)];
    out += platform::WidthLineText(f.columns[static_cast<size_t>(n)].width,
                                   title == DefaultColumnTitle(n) ? std::string() : title, 0);
  }
  for (int i = 0; i < ProtectedRectCount(f); ++i) {
    const ProtectedRect r = ProtectedRectAt(f, i);
    out += platform::KeyLineText(r.firstRow, r.firstColumn, r.lastRow, r.lastColumn);
  }
  if (!f.name.empty()) out += platform::NameLineText(f.name);
  if (!f.value.empty()) out += "W" + f.value + "\r\n";
  return out;
}

// The text goes through a replacement that takes effect at Commit. A failure at any of the three
// steps is posted here, so callers need only look at the result.
bool WriteFormatFile(const BaseFormatObj& f, std::string_view fileName) {
  const std::string fmtName = MakeFmtName(fileName);
  platform::ReplaceFile out;
  out.AsTableRewrite();
  if (!out.Begin(fmtName) || !out.Write(FormatFileText(f)) || !out.Commit()) {
    // Taken before Abort, so that the clean-up cannot change the reason reported.
    const int io = out.IoResult();
    out.Abort();
    ReportErrorText(WriteErrorText(fmtName, io));
    return false;
  }
  return true;
}

// Refused widths leave columnCount at 0 with error 2 posted, which is how CreateTableFile
// recognises them. The rectangle stack exists in either case and the caller has to free it.
void BuildFormatFromWidths(BaseFormatObj& f, const IArrayObj& widths, std::string_view tableName) {
  ClearFormat(f);
  NewRectStack(f);
  f.name = std::string(tableName.substr(0, kMaxTableName));
  if (!ValidWidths(widths)) {
    ReportErrorWithText(2, tableName);
    return;
  }
  f.columnCount = widths.count;
  // The widths are counted from 0 and the columns from 1, so slot 0 becomes column 1.
  for (int32_t n = 1; n <= f.columnCount; ++n) f.columns[static_cast<size_t>(n)].width = static_cast<uint16_t>(widths.slots[n - 1]);
  RecomputeOffsets(f);
  RebuildTitleRecord(f);
}

// Sets the pointer to null, so a second call does nothing and AddProtectedRect can make a new
// stack later.
void FreeFormatRects(BaseFormatObj& f) {
  if (!f.rects) return;
  HardStackDone(*f.rects);
  delete f.rects;
  f.rects = nullptr;
}

// The target gets an empty rectangle stack of its own instead of the source's pointer, so freeing
// one format cannot pull the stack from under the other. Copying a format onto itself returns
// early, as it would otherwise lose its rectangles.
void CopyFormat(BaseFormatObj& target, const BaseFormatObj& source) {
  if (&target == &source) return;
  target.recordSize = source.recordSize;
  target.columns = source.columns;
  target.columnCount = source.columnCount;
  target.name = source.name;
  target.titleRecord = source.titleRecord;
  target.titles = source.titles;
  NewRectStack(target);
}

// Makes the stack when there is none, as in a format whose rectangles were freed.
void AddProtectedRect(BaseFormatObj& f, const ProtectedRect& r) {
  if (!f.rects) NewRectStack(f);
  HardStackPush(*f.rects, &r);  // a 41st rectangle is ignored
}

int32_t ProtectedRectCount(const BaseFormatObj& f) { return f.rects ? f.rects->count : 0; }

// Counts from 0, unlike rows and columns. Without a stack the result is a default rectangle, so
// callers stay below ProtectedRectCount.
ProtectedRect ProtectedRectAt(const BaseFormatObj& f, int i) {
  ProtectedRect r;
  if (f.rects) HardStackGet(*f.rects, i, &r);
  return r;
}

// Both ends of a rectangle belong to it: rows 2 to 4 and columns 1 to 3 protect cell (4, 3) but
// not (5, 3). One match is enough, so overlapping rectangles do no harm.
bool IsCellProtected(const BaseFormatObj& f, int32_t row, int32_t column) {
  for (int i = ProtectedRectCount(f) - 1; i >= 0; --i) {
    const ProtectedRect r = ProtectedRectAt(f, i);
    if (r.firstColumn <= column && column <= r.lastColumn && r.firstRow <= row && row <= r.lastRow) return true;
  }
  return false;
}

// Column edits drop the protected rectangles; the titles move with their columns.
void InsertFormatColumn(BaseFormatObj& f, int32_t index, int32_t width) {
  // The limits are all tested before the first change, so a refused insertion leaves the format as
  // it was. Only the format in memory changes; writing the file and moving the record data are
  // left to the caller.
  if (f.columnCount >= kMaxColumns) return ReportErrorNumber(15);
  if (f.recordSize + width > kMaxRecordSize) return ReportErrorWithText(16, std::to_string(f.recordSize + width));
  if (width < 1 || width > kMaxColumnWidth) return ReportErrorWithText(17, std::to_string(width));
  // One past the last column is allowed and appends.
  if (index < 1 || index > f.columnCount + 1) return ReportErrorWithText(30, std::to_string(index));
  if (f.rects) HardStackClear(*f.rects);
  // Runs from the last column down so that no entry is overwritten before it has moved: with 3
  // columns and index 2, column 3 goes to 4, then 2 to 3.
  for (int32_t n = f.columnCount; n >= index; --n) {
    f.columns[static_cast<size_t>(n) + 1] = f.columns[static_cast<size_t>(n)];
    f.titles[static_cast<size_t>(n) + 1] = std::move(f.titles[static_cast<size_t>(n)]);
  }
  f.columns[static_cast<size_t>(index)].width = static_cast<uint16_t>(width);
  // The old title was moved away, which leaves the string's content unspecified; clearing it gives
  // the new column its default title.
  f.titles[static_cast<size_t>(index)].clear();
  ++f.columnCount;
  RecomputeOffsets(f);
  RebuildTitleRecord(f);
}

// Removes columns first to last, both included, from the format in memory only. The range is
// checked before anything changes.
void DeleteFormatColumns(BaseFormatObj& f, int32_t first, int32_t last) {
  if (first < 1 || last < first || last > f.columnCount)
    return ReportErrorWithText(30, std::to_string(first) + " " + std::to_string(last));
  // A table keeps at least one column: removing 1 to 3 out of 3 is refused.
  if (last - first + 1 >= f.columnCount) return ReportErrorNumber(18);
  if (f.rects) HardStackClear(*f.rects);
  const int32_t removed = last - first + 1;
  // Columns behind the gap move left. Deleting 2 to 3 out of 5 moves column 4 to 2 and 5 to 3, and
  // the loop after this one clears the leftover entries 4 and 5.
  for (int32_t n = last + 1; n <= f.columnCount; ++n) {
    f.columns[static_cast<size_t>(n - removed)] = f.columns[static_cast<size_t>(n)];
    f.titles[static_cast<size_t>(n - removed)] = std::move(f.titles[static_cast<size_t>(n)]);
  }
  for (int32_t n = f.columnCount - removed + 1; n <= f.columnCount; ++n) {
    f.columns[static_cast<size_t>(n)] = ColumnEntry{};
    f.titles[static_cast<size_t>(n)].clear();
  }
  f.columnCount -= removed;
  RecomputeOffsets(f);
  RebuildTitleRecord(f);
}

namespace {

// The columns of a format edited in a copy: the copy is written to the table's format
// file and becomes the format only once written, so a failed write leaves the format in
// memory what its file still says. The edit drops the protected rectangles.
template <class Edit>
void EditFormatColumns(BaseFormatObj& f, std::string_view fileName, Edit edit) {
  BaseFormatObj g = f;
  // The copy took over the pointer, not the stack. With null here the two formats share nothing,
  // and the file text is written without rectangle lines.
  g.rects = nullptr;
  edit(g);
  RecomputeOffsets(g);
  RebuildTitleRecord(g);
  if (!WriteFormatFile(g, fileName)) return;
  // The table's own stack is put back after the assignment, which would otherwise overwrite its
  // only pointer with null, and is then emptied to match the file just written.
  HardStack* rects = f.rects;
  f = std::move(g);
  f.rects = rects;
  if (rects) HardStackClear(*rects);
}

}  // namespace

// The width must be smaller than the column's, so that both parts keep at least one character.
// Splitting a column of 10 at 4 gives 4 and 6; the left part keeps the title and the right one
// gets its default. The record size stays the same, so the records themselves need no rewriting.
void SplitFormatColumn(BaseFormatObj& f, int32_t index, int32_t width, std::string_view fileName) {
  if (index < 1 || index > f.columnCount || f.columnCount >= kMaxColumns || width < 1 ||
      width >= f.columns[static_cast<size_t>(index)].width)
    return ReportErrorWithText(42, std::to_string(width));
  EditFormatColumns(f, fileName, [&](BaseFormatObj& g) {
    const int32_t rest = g.columns[static_cast<size_t>(index)].width - width;
    // Opens a slot behind the split column, again from the last column down; the column itself
    // stays in place.
    for (int32_t n = g.columnCount; n > index; --n) {
      g.columns[static_cast<size_t>(n) + 1] = g.columns[static_cast<size_t>(n)];
      g.titles[static_cast<size_t>(n) + 1] = std::move(g.titles[static_cast<size_t>(n)]);
    }
    g.columns[static_cast<size_t>(index)].width = static_cast<uint16_t>(width);
    g.columns[static_cast<size_t>(index) + 1].width = static_cast<uint16_t>(rest);
    g.titles[static_cast<size_t>(index) + 1].clear();
    ++g.columnCount;
  });
}

// Joins a column with its right neighbour, so the last column cannot be the index. Widths 4 and 6
// become 10 under the left title, and the right title is dropped. As with a split, the record size
// does not change and the data stays where it is.
void MergeFormatColumns(BaseFormatObj& f, int32_t index, std::string_view fileName) {
  if (index < 1 || index >= f.columnCount ||
      f.columns[static_cast<size_t>(index)].width + f.columns[static_cast<size_t>(index) + 1].width > kMaxColumnWidth)
    return ReportErrorWithText(42, std::to_string(index));
  EditFormatColumns(f, fileName, [&](BaseFormatObj& g) {
    g.columns[static_cast<size_t>(index)].width =
        static_cast<uint16_t>(g.columns[static_cast<size_t>(index)].width + g.columns[static_cast<size_t>(index) + 1].width);
    // Closes the slot of the absorbed column from left to right, which leaves a spare last entry
    // to clear.
    for (int32_t n = index + 1; n < g.columnCount; ++n) {
      g.columns[static_cast<size_t>(n)] = g.columns[static_cast<size_t>(n) + 1];
      g.titles[static_cast<size_t>(n)] = std::move(g.titles[static_cast<size_t>(n) + 1]);
    }
    g.columns[static_cast<size_t>(g.columnCount)] = ColumnEntry{};
    g.titles[static_cast<size_t>(g.columnCount)].clear();
    --g.columnCount;
  });
}

// Only the widths count: titles, names and rectangles may differ. Equal widths in the same order
// also give equal offsets.
bool SameTableFormat(const BaseFormatObj& a, const BaseFormatObj& b) {
  if (a.columnCount != b.columnCount) return false;
  for (int32_t n = 1; n <= a.columnCount; ++n)
    if (a.columns[static_cast<size_t>(n)].width != b.columns[static_cast<size_t>(n)].width) return false;
  return true;
}

// ---- tables ----

void OpenTableFile(BaseFileObj& t, std::string_view fileName, platform::TableOpening opening) {
  // The file of a table still open is closed before its name and format are replaced. From here
  // the table counts as open only once the format and the records have both been read.
  if (t.open) CloseTableFile(t);
  if (!IsFilePresent(fileName)) {
    ReportErrorWithText(1, fileName);
    return;
  }
  const std::string fmtName = SetFileExtension(fileName, "FMT", true);
  t.dataFileName = SetFileExtension(fileName, "BSF", false);
  // A name such as A.FMT would make one file serve as both data and format, so it is refused.
  if (IsSameFileName(t.dataFileName, fmtName)) {
    ReportErrorWithText(3, fileName);
    return;
  }
  FreeFileParts(t);
  t.format = new BaseFormatObj;
  t.status = new qdFileStatusObj;
  FileStatusInit(*t.status);
  ReadFormatFile(*t.format, fmtName);
  // An error left from before the call ends the opening here too, because ReadFormatFile parses
  // nothing while one is pending.
  if (IsErrorPending()) {
    FreeFileParts(t);
    return;
  }
  if (!OpenRecordFile(t)) {
    ReportRecordsNotOpened(t);
    FreeFileParts(t);
    t.rowCount = 0;
    return;
  }
  // Completing a cut record changes the file, so it is done only for a table opened to be worked
  // on.
  if (opening == platform::TableOpening::ToWork) KeepPartialRecord(t);
  t.heldRow = 0;
  std::memset(t.heldRecord.data(), ' ', static_cast<size_t>(t.format->recordSize));
  t.open = 1;
  // Noted last, with both files read; FollowTableFiles and the holds compare the files on disk
  // with this.
  platform::NoteTableFiles(t.seen, t.file, fmtName);
}

namespace {

// Tells whether a cell's bytes lie at the same place in both formats, so that a position worked
// out with the old one still holds.
bool SameLayout(const BaseFormatObj& a, const BaseFormatObj& b) {
  if (a.recordSize != b.recordSize || a.columnCount != b.columnCount) return false;
  for (int32_t n = 1; n <= a.columnCount; ++n)
    if (a.columns[static_cast<size_t>(n)].width != b.columns[static_cast<size_t>(n)].width) return false;
  return true;
}

void CountRowsAgain(BaseFileObj& t) {
  // Cut below its header (by a program outside the suite): no row is left to show or write.
  const int64_t records = t.file.Size();
  // Record 0 stands ahead of the rows, so 101 records mean 100 rows. A negative size means it
  // could not be found out, and the old count is kept.
  if (records >= 0) t.rowCount = static_cast<int32_t>(std::clamp<int64_t>(records - 1, 0, INT32_MAX - 1));
  ClampFileStatus(t);
}

}  // namespace

// Brings the table up to date with its files on disk. True means that cells still lie where they
// lay. False means either a posted failure or new files with another layout; the latter are
// loaded, but nothing is posted, so the caller has to tell the two apart as TableStillOurs does.
bool FollowTableFiles(BaseFileObj& t) {
  if (!t.open || !t.format) return false;
  ++t.followTurn;
  // An empty run makes the next cached read a miss, so rows from before the change are not
  // returned.
  t.readCache.count = 0;
  if (platform::LookAtTableFiles(t.seen, t.file) == platform::TableLook::InPlace) {
    CountRowsAgain(t);
    return true;
  }
  // New files under the names: read into the objects the table already has.
  const std::string fmtName = SetFileExtension(t.dataFileName, "FMT", true);
  // Read into a separate object, so that a format file that cannot be read leaves the table's
  // present format whole.
  BaseFormatObj fresh;
  ReadFormatFile(fresh, fmtName);
  if (IsErrorPending()) {
    FreeFormatRects(fresh);
    if (t.file.IsOpen()) t.file.Close();
    return false;
  }
  // Compared now, because the old format is overwritten just below. Its rectangles are freed
  // before that, as the assignment replaces the pointer to them with the new stack, which the
  // table owns from then on.
  const bool same = SameLayout(*t.format, fresh);
  FreeFormatRects(*t.format);
  *t.format = std::move(fresh);
  if (t.file.IsOpen()) t.file.Close();
  if (!OpenRecordFile(t)) {
    t.rowCount = 0;
    ReportRecordsNotOpened(t);
    return false;
  }
  if (!same) ++t.layoutTurn;
  platform::NoteTableFiles(t.seen, t.file, fmtName);
  ClampFileStatus(t);
  return same;
}

// To be asked before bytes worked out with the present format are written. False means they must
// not be written, and an error is then pending.
bool TableStillOurs(BaseFileObj& t) {
  if (!TableFilesMoved(t)) return true;
  const int pending = ErrorCount();
  if (FollowTableFiles(t)) return true;
  // A failed follow has posted its own message; only a changed layout comes back silently, and the
  // unchanged count shows that.
  if (ErrorCount() == pending) ReportErrorWithText(kErrTableChanged, ShownFileName(t.dataFileName));
  return false;
}

// Takes the write hold and checks, through the callback, that the files are still the ones the
// format describes. A result of 0 means held, a positive one is an I/O code, and a negative one a
// refusal, which gets a message only if the callback posted none.
TableWriteHold::TableWriteHold(BaseFileObj& t) : table_(t) {
  const int pending = ErrorCount();
  const int held = platform::HoldTableWrites(t.file, t.seen, [&] { return TableStillOurs(t); });
  held_ = held == 0;
  if (held > 0) ReportErrorText(WriteErrorText(t.dataFileName, held));
  if (held < 0 && ErrorCount() == pending) ReportErrorWithText(kErrTableChanged, ShownFileName(t.dataFileName));
}

// Clears the flag, so a second release does nothing and a hold that was never taken releases
// nothing.
void TableWriteHold::Release() {
  if (held_) table_.file.ReleaseWrites();
  held_ = false;
}

bool HoldTableReads(BaseFileObj& t, platform::TableReadHold& hold) {
  if (!t.open) return true;
  // The result of the follow is ignored: a reader can go on with a changed layout, since the new
  // format is already loaded. A closed table has nothing to hold and counts as success.
  const int io = hold.Take(t.file, t.seen, [&] { FollowTableFiles(t); });
  if (io > 0) ReportErrorText(ReadErrorText(t.dataFileName, io));
  return io == 0;
}

// The name stays in the object after closing, and the failure message needs it. The table counts
// as closed even when closing the file failed.
void CloseTableFile(BaseFileObj& t) {
  FreeFileParts(t);
  const bool failed = t.file.IsOpen() && !t.file.Close();
  if (failed) ReportErrorWithText(4, t.dataFileName);
  t.open = 0;
}

// Builds the two files but does not open them; the table object receives only the file name.
void CreateTableFile(BaseFileObj& t, std::string_view fileName, std::string_view tableName, const IArrayObj& widths) {
  BaseFormatObj f;
  BuildFormatFromWidths(f, widths, tableName);
  if (f.columnCount == 0) {
    FreeFormatRects(f);
    return;  // refused widths were reported; nothing is written
  }
  t.dataFileName = AddBsfExtension(fileName);
  // Over an existing table both files are replaced together or not at all.
  TableRebuild out;
  // Each step runs only if the one before succeeded, so nothing is committed after a failure. The
  // two blank records are record 0 and one empty row.
  const bool ok = out.Begin(t.dataFileName, f.recordSize, &f) && out.WriteBlank(2) && out.Commit();
  FreeFormatRects(f);
  // Refused for a table in use, the file named is the one another program holds.
  const bool held = platform::IoResultErrno(out.IoResult()) == platform::kErrOpenElsewhere;
  if (!ok) ReportErrorText(WriteErrorText(held ? out.FailedFile() : t.dataFileName, out.IoResult()));
}

void RewriteTableEmpty(BaseFileObj& t) {
  if (!t.format) return;
  if (t.format->rects) HardStackClear(*t.format->rects);
  WriteFormatFile(*t.format, t.dataFileName);
  const auto size = static_cast<uint32_t>(t.format->recordSize);
  t.file.Open(t.dataFileName, platform::RecordFile::Mode::Create, size);
  t.open = 1;
  // Errors on the record file are left in RecordedIoError for the caller and are not posted here.
  RecordedIoError = t.file.TakeIoResult();
  if (RecordedIoError == 0) t.file.ShowOpen();
  std::memset(t.workRecord.data(), ' ', size);
  if (RecordedIoError == 0) {
    // Record 0 and the first row are written blank, stopping at the first error so that its code
    // is the one kept.
    for (int n = 0; n < 2 && RecordedIoError == 0; ++n) {
      t.file.Seek(n);
      t.file.Write(t.workRecord.data(), 1);
      RecordedIoError = t.file.TakeIoResult();
    }
  }
}

// Opens the records again with the record size in memory. Format, status and row count stay as
// they are, so this suits a file whose layout has not changed.
void ReopenRecordFile(BaseFileObj& t) {
  if (!t.format) return;
  if (t.file.IsOpen()) t.file.Close();
  const auto size = static_cast<uint32_t>(t.format->recordSize);
  if (!t.file.Open(t.dataFileName, platform::RecordFile::Mode::ReadWriteOrRead, size))
    ReportErrorWithText(4, t.dataFileName);
  else {
    t.file.ShareWrites();
    t.file.ShowOpen();
  }
}

namespace {

// Both limits apply: records of 100 bytes are read 256 at a time, while records of 2000 bytes come
// 131 at a time, as 262144 / 2000 rounds down to 131.
constexpr int32_t kCacheRecords = 256;
constexpr int32_t kCacheBytes = 256 << 10;

// Record n in the cache, reading the aligned run around it on a miss; null leaves the
// reading, and any error, to the plain road. The reading place is left where a plain
// read of the record leaves it.
const char* CachedRecord(BaseFileObj& t, int32_t n) {
  RecordReadCache& c = t.readCache;
  const int32_t size = t.format->recordSize;
  // Record 0 is not cached, and a file opened with another record size than the format's would be
  // cut up wrongly.
  if (n < 1 || size < 1 || t.file.RecordSize() != static_cast<uint32_t>(size)) return nullptr;
  // The change count is shared by all record files, so a change noted for one of them makes the
  // cached runs of every table stale.
  if (c.stamp != platform::RecordFile::ChangeCount() || c.mark != t.file.MarkNow() || c.recordSize != size ||
      n < c.first || n >= c.first + c.count) {
    const int32_t span = std::clamp(kCacheBytes / size, 1, kCacheRecords);
    // Emptied before the read, so that a failed one leaves no run that looks valid.
    c.count = 0;
    // Runs start at 1, 1 + span and so on, which lets neighbouring rows share one read. With a
    // span of 256, row 300 gives 300 - 299 % 256 = 257, so rows 257 to 512 are read.
    c.first = n - (n - 1) % span;
    c.recordSize = size;
    c.bytes.resize(static_cast<size_t>(span) * static_cast<size_t>(size));
    size_t done = 0;
    if (!t.file.Seek(c.first) || !t.file.ReadSome(c.bytes.data(), static_cast<size_t>(span), done)) {
      // The code is taken off the file, so the plain read that follows starts clean and reports
      // its own failure.
      t.file.TakeIoResult();
      return nullptr;
    }
    c.count = static_cast<int32_t>(done);
    c.stamp = platform::RecordFile::ChangeCount();
    c.mark = t.file.MarkNow();
    // Near the end of the file the run is shorter than asked, and the row may lie behind it.
    if (n >= c.first + c.count) return nullptr;
  }
  if (!t.file.Seek(static_cast<int64_t>(n) + 1)) return nullptr;
  // Points into the cache itself, so it holds only until the next miss on this table refills the
  // buffer.
  return c.bytes.data() + static_cast<size_t>(n - c.first) * static_cast<size_t>(size);
}

bool ReadCachedRecord(BaseFileObj& t, int32_t n, char* buffer) {
  const char* record = CachedRecord(t, n);
  if (!record) return false;
  std::memcpy(buffer, record, static_cast<size_t>(t.format->recordSize));
  return true;
}

}  // namespace

// Touches no cache directly: the noted change no longer matches the stamps, so each table reads
// its run again at the next use.
void DropRecordReadCaches() { platform::RecordFile::NoteChange(); }

// Tries the cache, then a plain read, and posts an error only when both fail. The buffer must have
// room for a whole record. Record 0 can be read as well, but always by the plain read.
bool ReadTableRecord(BaseFileObj& t, int32_t n, char* buffer) {
  if (t.format && ReadCachedRecord(t, n, buffer)) return true;
  if (t.format && t.file.Seek(n) && t.file.Read(buffer, 1)) return true;
  // Said with the table and why: a row it does not have as out of range, a row it had
  // and no longer has as cut away.
  const int io = t.file.TakeIoResult();
  if (t.format && (n < 0 || n > t.rowCount))
    ReportErrorWithText(51, std::to_string(n) + " (" + platform::OnDiskName(t.dataFileName) + ")");
  else
    ReportErrorText(ReadErrorText(t.dataFileName, t.format ? platform::ResultOfRowRead(io != 0 ? io : platform::kIoReadError)
                                                           : platform::kIoFileNotOpen));
  return false;
}

bool WriteTableRecord(BaseFileObj& t, int32_t n, const char* buffer) {
  // One write of the whole record: another instance writing the same table never sees
  // half of it.
  // A write that waited for another program's hold may find its file replaced (rows
  // inserted or deleted): the table follows, and the record goes into the new file.
  platform::ReplacedTries tries;
  for (;;) {
    if (t.format && t.file.Seek(n) && t.file.Write(buffer, 1)) return true;
    // Only a replaced file is worth another try; other errors leave the loop at once, and the
    // counter ends it when the file keeps being replaced.
    if (!t.format || t.file.IoResult() != platform::kIoFileReplaced || !tries.Again()) break;
    t.file.TakeIoResult();
    // Columns moved: what was meant for one cell would land in another.
    if (!TableStillOurs(t)) return false;
  }
  ReportErrorText(WriteErrorText(t.dataFileName, t.file.TakeIoResult()));
  return false;
}

// The text has the column's full width, padding blanks included. A column out of range gives an
// empty text without an error.
std::string GetRecordField(const BaseFileObj& t, const char* record, int32_t column) {
  if (!t.format || column < 1 || column > t.format->columnCount) return {};
  const ColumnEntry& c = t.format->columns[static_cast<size_t>(column)];
  return std::string(record + c.offset, c.width);
}

// In a column of width 4, "abcdef" is stored as "abcd" and "ab" is filled up with two blanks, so
// nothing of an earlier longer text remains. Other columns of the record are not touched.
void PutRecordField(const BaseFileObj& t, char* record, int32_t column, std::string_view text) {
  if (!t.format || column < 1 || column > t.format->columnCount) return;
  const ColumnEntry& c = t.format->columns[static_cast<size_t>(column)];
  const size_t n = std::min<size_t>(text.size(), c.width);
  std::memcpy(record + c.offset, text.data(), n);
  std::memset(record + c.offset + n, ' ', c.width - n);
}

std::string GetColumnAsLongText(const std::array<ColumnEntry, kMaxColumns + 1>& columns, const char* record,
                                int32_t column) {
  if (column < 1 || column > kMaxColumns) return {};
  const ColumnEntry& c = columns[static_cast<size_t>(column)];
  // There is no format here to give the real record size, so the entry is held against the largest
  // possible one.
  if (c.offset + c.width > kMaxRecordSize) return {};
  return std::string(record + c.offset, c.width);
}

// An unreadable row gives an empty text with an error posted; a column out of range gives one
// without.
std::string GetTableCell(BaseFileObj& t, int32_t row, int32_t column) {
  char record[kRecordBufferSize];
  if (!ReadTableRecord(t, row, record)) return {};
  return GetRecordField(t, record, column);
}

// Avoids copying: the view points into the cache, so it must be used or copied before the next
// read of this table. False posts nothing and leaves the cell untouched.
bool CachedTableCell(BaseFileObj& t, int32_t row, int32_t column, std::string_view& cell) {
  if (!t.format || column < 1 || column > t.format->columnCount) return false;
  const char* record = CachedRecord(t, row);
  if (!record) return false;
  const ColumnEntry& c = t.format->columns[static_cast<size_t>(column)];
  cell = std::string_view(record + c.offset, c.width);
  return true;
}

bool WriteTableCellOf(BaseFileObj& t, int32_t row, int32_t column, const char* record) {
  if (!t.format || column < 1 || column > t.format->columnCount) {
    ReportErrorNumber(34);
    return false;
  }
  const ColumnEntry& c = t.format->columns[static_cast<size_t>(column)];
  // Only this column's bytes are written, so changes another program has made to other cells of
  // the row survive.
  return WriteTableBytes(t, row, c.offset, record + c.offset, c.width);
}

bool WriteTableBytes(BaseFileObj& t, int32_t row, int32_t offset, const char* bytes, size_t n) {
  // Rows start at 1, which keeps record 0 out of reach. The bytes must end inside the record: 3
  // bytes at offset 8 do not fit a record of 10.
  if (!t.format || row < 1 || offset < 0 || static_cast<size_t>(offset) + n > static_cast<size_t>(t.format->recordSize)) {
    ReportErrorNumber(34);
    return false;
  }
  if (t.file.WritePartInside(row, static_cast<uint32_t>(offset), bytes, n)) return true;
  // A write that waited for another program's hold may find its file replaced (rows
  // inserted or deleted): the table follows its files, and the bytes go into the new one
  // when its cells lie where they lay, however often the other program does it again.
  platform::ReplacedTries tries;
  while (t.file.IoResult() == platform::kIoFileReplaced && tries.Again()) {
    t.file.TakeIoResult();
    if (!TableStillOurs(t)) return false;
    if (static_cast<size_t>(offset) + n > static_cast<size_t>(t.format->recordSize)) break;
    if (t.file.WritePartInside(row, static_cast<uint32_t>(offset), bytes, n)) return true;
  }
  // A row another program cut away is a row that is not there, as for a read.
  const int io = t.file.TakeIoResult();
  if (io == platform::kIoReadError)
    ReportErrorNumber(34);
  else
    ReportErrorText(WriteErrorText(t.dataFileName, io));
  return false;
}

bool PutTableCell(BaseFileObj& t, int32_t row, int32_t column, std::string_view text) {
  // Asked before the text is laid out, because offset and width come from a format that this call
  // may replace.
  if (!TableStillOurs(t)) return false;
  char record[kRecordBufferSize];
  // Only the column's own bytes of the buffer are filled, and only those are written afterwards.
  // For a column out of range nothing is filled, and the next call posts error 34.
  PutRecordField(t, record, column, text);
  return WriteTableCellOf(t, row, column, record);
}

bool IsCellInTable(const BaseFileObj& t, int32_t row, int32_t column) {
  return t.format && row >= 1 && row <= t.rowCount && column >= 1 && column <= t.format->columnCount;
}

// With both corners inside and in order, the whole block lies inside.
bool IsBlockInTable(const BaseFileObj& t, int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  return IsCellInTable(t, r1, c1) && IsCellInTable(t, r2, c2) && r1 <= r2 && c1 <= c2;
}

// Tells only that a block is marked, not that it lies inside the table; IsBlockInTable answers
// that.
bool IsBlockSet(const BaseFileObj& t) {
  if (!t.status) return false;
  const qdFileStatusObj& s = *t.status;
  return s.blockFirstRow >= 1 && s.blockFirstColumn >= 1 && s.blockLastRow >= s.blockFirstRow &&
         s.blockLastColumn >= s.blockFirstColumn;
}

bool IsRowRangeValid(const BaseFileObj& t, int32_t a, int32_t b) { return 1 <= a && a <= b && b <= t.rowCount; }

bool IsColumnRangeValid(const BaseFormatObj& f, int32_t a, int32_t b) { return 1 <= a && a <= b && b <= f.columnCount; }

void ClampCellToTable(const BaseFileObj& t, int32_t& row, int32_t& column) {
  const int32_t columns = t.format ? t.format->columnCount : 0;
  if (column > columns) column = columns;
  if (row > t.rowCount) row = t.rowCount;
  // The lower limit comes last and wins: in a table without rows, row 5 becomes 0 and then 1. The
  // result is therefore at least 1, but IsCellInTable can still refuse it.
  if (row <= 0) row = 1;
  if (column <= 0) column = 1;
}

void ClampBlockToTable(BaseFileObj& t) {
  if (!t.status || !t.format) return;
  qdFileStatusObj& s = *t.status;
  if (!(s.blockFirstRow <= s.blockLastRow && s.blockFirstColumn <= s.blockLastColumn && s.blockFirstRow > 0 &&
        s.blockFirstColumn > 0))
    return;
  // Only the far ends are pulled in. A block of rows 8 to 12 in a table cut to 5 rows becomes 8 to
  // 5, which IsBlockSet no longer takes for a block.
  if (s.blockLastColumn > t.format->columnCount) s.blockLastColumn = t.format->columnCount;
  if (s.blockLastRow > t.rowCount) s.blockLastRow = t.rowCount;
}

// Needed after the row count or the columns may have shrunk, so that the view, the current cell
// and the block do not point past the table.
void ClampFileStatus(BaseFileObj& t) {
  if (!t.status) return;
  ClampCellToTable(t, t.status->topRow, t.status->leftColumn);
  ClampCellToTable(t, t.status->currentRow, t.status->currentColumn);
  ClampBlockToTable(t);
}

// ---- current table ----

int32_t TableStackDepth() { return TableStack ? TableStack->count : 0; }

// Suspends the current table and opens another in its place. If the opening fails, the table that
// was current becomes current again and the error stays pending.
void PushCurrentTable(std::string_view fileName) {
  if (!TableStack) {
    TableStack = new HardStack;
    HardStackInit(*TableStack, kTableStackSize, static_cast<int32_t>(sizeof(BaseFileObj*)));
  }
  // A push beyond the stack would leave the current table open and out of reach.
  if (CurrentTable && HardStackIsFull(*TableStack)) {
    ReportErrorWithText(35, fileName);
    return;
  }
  BaseFileObj* previous = CurrentTable;
  if (previous) HardStackPush(*TableStack, &previous);
  CurrentTable = new BaseFileObj;
  OpenTableFile(*CurrentTable, fileName);
  // An error pending from before the call undoes the push as well.
  if (IsErrorPending()) {
    DeleteTable(CurrentTable);
    if (previous) {
      // The pointer popped is the one pushed above; it is taken off only to restore the stack's
      // depth.
      BaseFileObj* back = nullptr;
      HardStackPop(*TableStack, &back);
    }
    CurrentTable = previous;
  }
}

void PopCurrentTable() {
  // The name is copied before the table is deleted, as it is compared below.
  const std::string closed = CurrentTable ? CurrentTable->dataFileName : std::string();
  DeleteTable(CurrentTable);
  // With nothing on the stack the current table stays null.
  if (TableStack && !HardStackIsEmpty(*TableStack)) HardStackPop(*TableStack, &CurrentTable);
  // The table current again may be the file just closed, grown or cut through it.
  BaseFileObj* t = CurrentTable;
  if (t && t->open && !closed.empty() && IsSameFileName(closed, t->dataFileName)) {
    // Each table object keeps its own row count, so rows added or removed through the closed one
    // have to be counted again here.
    const int64_t records = t->file.Size();
    if (records >= 1) t->rowCount = static_cast<int32_t>(records - 1);
  }
}

// Opens another file in the same object, so the tables on the stack and pointers to the current
// one stay valid. If that fails, the old file is opened again.
void ReopenCurrentTable(std::string_view fileName) {
  if (!CurrentTable) return PushCurrentTable(fileName);
  BaseFileObj& t = *CurrentTable;
  // A copy, because OpenTableFile overwrites the name in the object.
  const std::string old = t.dataFileName;
  if (t.rowBuffer) CloseRowBuffer(t);
  CloseTableFile(t);
  OpenTableFile(t, fileName);
  if (!IsErrorPending()) return;
  if (!ErrorStack) return;
  HardStack saved;
  // The errors are set aside because opening the old file needs a clean error state. They are put
  // back afterwards and those of the second opening dropped, so the user reads why the requested
  // file failed.
  HardStackCopy(saved, *ErrorStack);
  const std::string savedPending = PendingErrorText;
  ClearErrorState();
  OpenTableFile(t, old);
  const bool recovered = t.open && !IsErrorPending();
  ClearErrorState();
  HardStackCopy(*ErrorStack, saved);
  HardStackDone(saved);
  PendingErrorText = savedPending;
  // Neither file opens: a closed table must not stay current.
  if (!recovered) PopCurrentTable();
}

// Makes the blank table current, from the configured path or else from the program folder. If it
// is missing, an error is posted and no table is made current.
void StartTableEngine() {
  if (!TableStack) {
    TableStack = new HardStack;
    HardStackInit(*TableStack, kTableStackSize, static_cast<int32_t>(sizeof(BaseFileObj*)));
  }
  const std::string start =
      SystemPaths().blankTable.empty() ? InProgramFolder("QdWBLANK.BSF") : SystemPaths().blankTable;
  if (IsFilePresent(start))
    PushCurrentTable(start);
  else
    ReportErrorText("\"" + start + LanguageSays("\" not found - cannot continue", "\" не е намерен - работата не може да продължи"));
}

void StopTableEngine() {
  // The first pop runs even when no table is current, since the stack may still hold some; the
  // loop then goes on until none is left.
  PopCurrentTable();
  // The tables below the current one are closed too, so no file stays open.
  while (CurrentTable) PopCurrentTable();
  // Freed last, because each pop takes the next table from it.
  if (TableStack) {
    HardStackDone(*TableStack);
    delete TableStack;
    TableStack = nullptr;
  }
}

}  // namespace qdw
