#pragma once
// Tables: a record file NAME.BSF of fixed-width blank-padded records (record 0 is a header,
// rows are records 1..n) and its column format NAME.FMT; the process-wide current table
// and the stack of the tables that were current before it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RecordFile.h"
#include "platform/TableFiles.h"
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/foundation/core/StatusObjects.h"

namespace qdw {

constexpr int32_t kMaxColumns = 180;
constexpr int32_t kMaxRecordSize = 2000;
constexpr int32_t kMaxColumnWidth = 250;
constexpr int32_t kMaxProtectedRects = 40;
constexpr int32_t kMaxTableName = 150;
constexpr int32_t kMaxFormatValue = 10;
constexpr int32_t kRecordBufferSize = kMaxRecordSize + 1;
constexpr int32_t kTableStackSize = 100;
// A write refused because another program moved the table's columns since it was read.
constexpr int kErrTableChanged = 263;

struct ColumnEntry {
  uint16_t width = 0;
  uint16_t offset = 0;
};

// Stored as left, top, right, bottom; the "k" line lists top, left, bottom, right.
struct ProtectedRect {
  int32_t firstColumn = 0;
  int32_t firstRow = 0;
  int32_t lastColumn = 0;
  int32_t lastRow = 0;
};

struct BaseFormatObj {
  std::string name;  // at most 150
  int32_t recordSize = 0;
  int32_t columnCount = 0;
  std::array<char, kMaxRecordSize> titleRecord{};  // each title centred at its column
  HardStack* rects = nullptr;                      // ProtectedRect items
  std::array<ColumnEntry, kMaxColumns + 1> columns{};
  std::string value;  // at most 10
  // Titles given in the file (empty: the default title), so that writing the format
  // and editing its columns keep them.
  std::array<std::string, kMaxColumns + 1> titles{};
};

struct TFileBufObj;

// A run of the table's records read with one transfer, so reading cell after cell costs
// a copy, not a system call. Any open, close, write or truncation of a record file in
// the process, any change of the file by another program (its change mark), and the
// start of each command given from outside, drop it.
struct RecordReadCache {
  std::vector<char> bytes;
  uint64_t stamp = 0, mark = 0;
  int32_t first = 0, count = 0, recordSize = 0;
};

struct BaseFileObj {
  std::string dataFileName;
  platform::RecordFile file;
  BaseFormatObj* format = nullptr;
  std::array<char, kRecordBufferSize> workRecord{};
  std::array<char, kRecordBufferSize> heldRecord{};
  TFileBufObj* rowBuffer = nullptr;
  int32_t rowCount = 0;
  qdFileStatusObj* status = nullptr;
  int32_t heldRow = 0;
  // The held record's columns the program changed, which alone go back to the file; and
  // the layout they were read in (layoutTurn grows when another program moves columns).
  std::array<uint8_t, kMaxColumns + 1> heldChanged{};
  uint32_t heldLayout = 0, layoutTurn = 0;
  uint8_t open = 0;
  RecordReadCache readCache;
  // What stood under its names when it last looked (FollowTableFiles), and how many times
  // it followed what another program did (a view compares it with what it showed).
  platform::TableFilesSeen seen;
  uint32_t followTurn = 0;

  BaseFileObj() = default;
  ~BaseFileObj();
  BaseFileObj(const BaseFileObj&) = delete;
  BaseFileObj& operator=(const BaseFileObj&) = delete;
};

// The default title of column n: "1A".."26Z", then the number alone.
std::string DefaultColumnTitle(int32_t n);

// Formats.
void ReadFormatFile(BaseFormatObj& f, std::string_view fileName);
// The same rules on bytes already in memory; fileName only names the format in errors.
void ReadFormatText(BaseFormatObj& f, std::string_view text, std::string_view fileName);
bool WriteFormatFile(const BaseFormatObj& f, std::string_view fileName);  // false: error posted
std::string FormatFileText(const BaseFormatObj& f);
void BuildFormatFromWidths(BaseFormatObj& f, const IArrayObj& widths, std::string_view tableName);
void FreeFormatRects(BaseFormatObj& f);
void CopyFormat(BaseFormatObj& target, const BaseFormatObj& source);
void AddProtectedRect(BaseFormatObj& f, const ProtectedRect& r);
bool IsCellProtected(const BaseFormatObj& f, int32_t row, int32_t column);
// The column edits refuse what would break the limits (errors 15, 16, 17, 18, 30, 42),
// drop the protected rectangles and move the titles with their columns.
void InsertFormatColumn(BaseFormatObj& f, int32_t index, int32_t width);
void DeleteFormatColumns(BaseFormatObj& f, int32_t first, int32_t last);
void SplitFormatColumn(BaseFormatObj& f, int32_t index, int32_t width, std::string_view fileName);
void MergeFormatColumns(BaseFormatObj& f, int32_t index, std::string_view fileName);
bool SameTableFormat(const BaseFormatObj& a, const BaseFormatObj& b);
int32_t ProtectedRectCount(const BaseFormatObj& f);
ProtectedRect ProtectedRectAt(const BaseFormatObj& f, int i);  // 0 the oldest

// Another program (Kv, another QdW, this one's grid or programs through another table
// object) may write the table's rows, add or cut rows, or put new files under its names.
// Every road that reads or writes a table looks first whether its change marks moved
// (platform/TableFiles.h: loads from memory) and only then at the files.
inline bool TableFilesMoved(const BaseFileObj& t) { return t.open && platform::TableFilesMoved(t.seen, t.file); }
// The table as its files are now: rows counted again; a new data file or format under its
// names read again into the same format and status objects (what points at them stays
// valid), at the same place in its rows. False when the cells no longer lie where they
// lay (columns inserted, deleted, split or joined) or the files no longer open (the
// error posted; the table's reads and writes then fail with their I/O errors).
bool FollowTableFiles(BaseFileObj& t);
inline void SeeTableFiles(BaseFileObj& t) {
  if (TableFilesMoved(t)) FollowTableFiles(t);
}
// Before a write: false with error 263 posted when the cells no longer lie where they
// lay, for what was meant for one cell may now land in another; nothing is written.
// Rows another program added, cut or moved are followed.
bool TableStillOurs(BaseFileObj& t);
// Keeps every other writer out of the table while an operation reads what it writes back
// (a sort, a block read and written again, a table rebuilt from its rows, rows added after
// the last one): the operation writes into the file as it read it. Looks at the files once
// no one can change them. False, with the error posted (another program holds the table
// too long: the file and the reason; its columns moved: 263), when it must not go on.
class TableWriteHold {
 public:
  explicit TableWriteHold(BaseFileObj& t);
  ~TableWriteHold() { Release(); }
  TableWriteHold(const TableWriteHold&) = delete;
  TableWriteHold& operator=(const TableWriteHold&) = delete;
  explicit operator bool() const { return held_; }
  void Release();

 private:
  BaseFileObj& table_;
  bool held_ = false;
};

// A read of many rows (a total, a search, a copy, an export, a screen of the grid) sees the
// table at one moment: another program's operation on it (a sort, rows inserted) waits
// until the read ends, and one done before is followed first. False, with the read error
// posted, when another program holds the table too long.
bool HoldTableReads(BaseFileObj& t, platform::TableReadHold& hold);

// Tables.
// A table opened to be worked on has a record cut short at its end made whole, and the
// user is told; one opened only to be read is never written.
void OpenTableFile(BaseFileObj& t, std::string_view fileName,
                   platform::TableOpening opening = platform::TableOpening::ToWork);
void CloseTableFile(BaseFileObj& t);
void CreateTableFile(BaseFileObj& t, std::string_view fileName, std::string_view tableName, const IArrayObj& widths);
void RewriteTableEmpty(BaseFileObj& t);
void ReopenRecordFile(BaseFileObj& t);
// False (and error 34 or 26 posted) when the transfer failed.
bool ReadTableRecord(BaseFileObj& t, int32_t n, char* buffer);
// Drops every table's cached records: what other programs wrote is read afresh.
void DropRecordReadCaches();
bool WriteTableRecord(BaseFileObj& t, int32_t n, const char* buffer);
std::string GetRecordField(const BaseFileObj& t, const char* record, int32_t column);
void PutRecordField(const BaseFileObj& t, char* record, int32_t column, std::string_view text);
std::string GetColumnAsLongText(const std::array<ColumnEntry, kMaxColumns + 1>& columns, const char* record,
                                int32_t column);
std::string GetTableCell(BaseFileObj& t, int32_t row, int32_t column);
// The cell as GetTableCell reads it, in place in the read cache: a loop over cells makes
// no text. False leaves the reading, and any error, to GetTableCell; the view lasts until
// the next read or change of a table.
bool CachedTableCell(BaseFileObj& t, int32_t row, int32_t column, std::string_view& cell);
// Writes the cell's own bytes and nothing else of its record: what another program wrote
// into the record's other cells stays. False with the error posted.
bool PutTableCell(BaseFileObj& t, int32_t row, int32_t column, std::string_view text);
// The cell's bytes as they stand in `record` (a record buffer of the table) into the file.
bool WriteTableCellOf(BaseFileObj& t, int32_t row, int32_t column, const char* record);
// `n` bytes at `offset` of the row, inside the record: the rest of it stays as it is.
bool WriteTableBytes(BaseFileObj& t, int32_t row, int32_t offset, const char* bytes, size_t n);

bool IsCellInTable(const BaseFileObj& t, int32_t row, int32_t column);
bool IsBlockInTable(const BaseFileObj& t, int32_t r1, int32_t c1, int32_t r2, int32_t c2);
bool IsBlockSet(const BaseFileObj& t);
bool IsRowRangeValid(const BaseFileObj& t, int32_t a, int32_t b);
bool IsColumnRangeValid(const BaseFormatObj& f, int32_t a, int32_t b);
void ClampCellToTable(const BaseFileObj& t, int32_t& row, int32_t& column);
void ClampBlockToTable(BaseFileObj& t);
void ClampFileStatus(BaseFileObj& t);

// The current table and the tables that were current before it (newest on top).
extern BaseFileObj* CurrentTable;
extern HardStack* TableStack;  // items are BaseFileObj pointers

void PushCurrentTable(std::string_view fileName);
void PopCurrentTable();
void ReopenCurrentTable(std::string_view fileName);
void StartTableEngine();
void StopTableEngine();
int32_t TableStackDepth();

}  // namespace qdw
