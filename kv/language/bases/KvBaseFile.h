#pragma once
// Bases: NAME.BSF of fixed-width, blank-padded text records (record 0 a header, rows 1..n)
// and the column format NAME.FMT beside it; the objects of an open base, record and cell
// access, the block buffer of passes over many rows, the stack of current bases and the
// cells of any base named by its file. The file layout is shared with QdW's tables
// (platform/TableFiles.h).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/OpenBaseFiles.h"  // the open bases: the current one, the table stack, grids
#include "platform/Clock.h"
#include "platform/RecordFile.h"
#include "platform/TableFiles.h"

namespace kv {

struct HardStack;
struct IArrayObj;
struct TGridRect;

constexpr int32_t kBaseMaxColumns = platform::kTableMaxColumns;
constexpr int32_t kBaseMaxRecordLength = platform::kTableMaxRecordSize;
constexpr int32_t kBaseRecordBufferSize = kBaseMaxRecordLength + 1;
constexpr int32_t kBaseNameMax = 80;
constexpr int32_t kKeyRectCapacity = 40;
constexpr int32_t kFileBufSize = 65000;
constexpr int32_t kTableStackCapacity = 100;
constexpr int32_t kErrNoBase = 76;
constexpr int32_t kErrCellRange = 122;
constexpr int32_t kErrNumberTooWide = 160;
constexpr int32_t kErrFieldsCut = 264;
constexpr int32_t kErrBaseChanged = 161;
constexpr int32_t kErrPartialRecord = 162;
constexpr int32_t kErrMarkedCellRead = 163;

struct BaseColumn {
  uint16_t width = 0;
  uint16_t offset = 0;
  bool operator==(const BaseColumn&) const = default;
};

struct BaseFormatObj {
  std::string name;  // at most 80
  int32_t recordLength = 0;
  int32_t columnCount = 0;
  std::array<char, kBaseMaxRecordLength> titleLine{};  // titles centred at the column offsets
  std::unique_ptr<HardStack> keyRects;                 // TGridRect records, 40 at most
  std::array<BaseColumn, kBaseMaxColumns + 1> columns{};

  BaseFormatObj();
  ~BaseFormatObj();
};

struct kvFileStatusObj {
  int32_t firstShownRow = 1;
  int32_t firstShownColumn = 1;
  int32_t currentRow = 1;
  int32_t currentColumn = 1;
  int32_t blockFirstRow = 0;
  int32_t blockLastRow = 0;
  int32_t blockFirstColumn = 0;
  int32_t blockLastColumn = 0;
  int32_t lockedRow = 0;
  int32_t lockedColumn = 0;
};
using StatusRecord = std::array<int32_t, 10>;
void SetStatusRecord(kvFileStatusObj& status, const StatusRecord& record);
StatusRecord GetStatusRecord(const kvFileStatusObj& status);
bool IsStatusBlockSet(const kvFileStatusObj& status);

struct TFileBufObj : platform::RecordBlockWalk {
  std::vector<char> storage;
  TFileBufObj() { bufferSize = kFileBufSize; }
  ~TFileBufObj();
};

struct BaseFileObj {
  std::string dataFileName;  // upper-case, with extension
  platform::RecordFile file;
  std::unique_ptr<BaseFormatObj> format;
  std::array<char, kBaseRecordBufferSize> record{};
  std::unique_ptr<TFileBufObj> blockBuffer;
  int32_t rowCount = 0;
  std::unique_ptr<kvFileStatusObj> status;
  uint8_t open = 0;
  platform::TableOpening opening = platform::TableOpening::ToWork;
  // What stood under its names when it last looked (FollowBaseFiles), and how many times
  // it followed what another program did (a view compares it with what it showed).
  platform::TableFilesSeen seen;
  uint32_t followTurn = 0;
  // Kept open for a running program that names it (KeepNamedBases): no file command is
  // refused for it, the command closes it instead.
  bool kept = false;

  BaseFileObj();
  ~BaseFileObj();
  BaseFileObj(const BaseFileObj&) = delete;
  BaseFileObj& operator=(const BaseFileObj&) = delete;
};

// ---- formats ----
void ParseBaseFormat(BaseFormatObj& format, std::string_view name);
// The same rules on a format text already in memory; `fmtName` names it in errors.
void ParseBaseFormatText(BaseFormatObj& format, std::string_view text, std::string_view fmtName);
std::string BaseFormatText(const BaseFormatObj& format);
void WriteBaseFormat(const BaseFormatObj& format, std::string_view baseName);
void BuildBaseFormat(BaseFormatObj& format, const IArrayObj& widths, std::string_view name);
void CopyBaseFormat(BaseFormatObj& target, const BaseFormatObj& source);
void InsertFormatColumn(BaseFormatObj& format, int32_t index, int32_t width);
void DeleteFormatColumns(BaseFormatObj& format, int32_t first, int32_t last);
void SplitFormatColumn(BaseFormatObj& format, int32_t column, int32_t width, std::string_view baseName);
void JoinFormatColumns(BaseFormatObj& format, int32_t column, std::string_view baseName);
void AddKeyRect(BaseFormatObj& format, const TGridRect& rect);
bool IsInKeyRect(const BaseFormatObj& format, int32_t row, int32_t column);
int32_t KeyRectCount(const BaseFormatObj& format);
TGridRect KeyRectAt(const BaseFormatObj& format, int32_t i);  // 0 the oldest
void FreeKeyRects(BaseFormatObj& format);
bool IsFormatColumnRange(const BaseFormatObj& format, int32_t first, int32_t last);
// The column's title as it stands in the title line (centred, not trimmed).
std::string ColumnTitle(const BaseFormatObj& format, int32_t column);

// ---- one base ----
// A base a program names to read: in the working folder, where programs make their bases,
// else beside the program that asks. `file` becomes the one found; false (and `file`
// unchanged) when neither holds it.
bool FindBaseFile(std::string& file);
// A base opened to be worked on has a record cut short at its end made whole, and the
// person is told (error 162); one opened only to be read is never written.
void OpenBase(BaseFileObj& base, std::string_view name,
              platform::TableOpening opening = platform::TableOpening::ToWork);
void CloseBase(BaseFileObj& base);
void CreateBase(BaseFileObj& base, std::string_view name, std::string_view formatName, const IArrayObj& widths);
bool ReadBaseRecord(BaseFileObj& base, int32_t row, char* buffer);
bool WriteBaseRecord(BaseFileObj& base, int32_t row, const char* buffer);
// Error 42 (34): the file that could not be written (read), as the disk has it, and the
// system's reason for the I/O result, in the configuration's language.
void SetBaseWriteError(std::string_view file, int io);
void SetBaseReadError(std::string_view file, int io);
std::string GetRecordCell(const BaseFileObj& base, const char* record, int32_t column);
// What a value written into a cell is. A number is never cut into another: its leading
// blanks and then decimals give way, and when its whole part does not fit the cell is
// filled with "*" and noted. A text is cut to the column, whatever its characters
// ('0888123456' into five places is 08881). A cell's text whose kind nobody knows (a
// block copied, a text file's field, a cell typed) is a number when it is written as one
// (no leading zero, no plus), else a text.
enum class CellKind : uint8_t { kAsItReads, kNumber, kText };
// The text cut or padded to the column's width as its kind asks, `row` naming the cell;
// true when a text was cut.
bool SetRecordCell(const BaseFileObj& base, char* record, int32_t column, std::string_view text, int32_t row,
                   CellKind kind = CellKind::kAsItReads);
// False when `text` is a number whose whole part the column cannot hold (it would be
// marked "*"): a value a person types is refused then, the cell keeping what it had.
// Error "Fields cut to the width of their column: N" for a block copied or imported whose
// texts did not all fit, unless an error is pending.
void SayCutFields(int64_t count);
bool NumberFitsColumn(const BaseFileObj& base, int32_t column, std::string_view text);
// The error said when a person's number does not fit: the cell, the number, the
// column's width and the value the cell keeps.
void SayNumberRefused(const BaseFileObj& base, int32_t row, int32_t column, std::string_view number,
                      std::string_view kept);
// Error 160 for the cells marked "*" since the last call, naming the first cell and its
// number: every operation that writes cells calls it when done. False when none was.
bool SayMarkedNumbers();
// Cells marked so far in the process: compared before and after a write, it tells whether
// the write marked one.
int64_t MarkedNumberCount();
// "NAME.BSF(row, column)", the cell of a base as errors name it.
std::string BaseCellName(std::string_view dataFile, int32_t row, int32_t column);
// A cell of "*" only (blanks around it): a number that did not fit its column.
bool IsMarkedNumberCell(std::string_view cell);
// Such a cell read as a number: nothing may be worked out from it, so error 163 names it,
// with `more` other such cells counted after the name. An error already pending stays.
void SayMarkedCellRead(std::string_view dataFile, int32_t row, int32_t column, int64_t more = 0);

// Another program (QdW, another Kv, a grid of this one) may write the base's rows, add or
// cut rows, or put new files under its names (QdW's INSCOL, a copy). Every road that
// reads or writes a base looks first whether its files' change marks moved
// (platform/RecordFile.h: a load from memory), and only then at the files themselves.
inline bool BaseFilesMoved(const BaseFileObj& base) { return platform::TableFilesMoved(base.seen, base.file); }
// The base as its files are now: the rows counted again, and when a new data file or
// format stands under its names, opened again on them at the same place in its rows.
// False when the cells no longer lie where they lay (columns inserted, deleted, split or
// joined), or when the files no longer open (their error set).
bool FollowBaseFiles(BaseFileObj& base);
inline void SeeBaseFiles(BaseFileObj& base) {
  if (BaseFilesMoved(base)) FollowBaseFiles(base);
}
// Before a write: false with error 161 when the cells no longer lie where they lay, for
// what was meant for one cell may now land in another; the base then shows its files as
// they are and nothing is written. Rows another program added, cut or moved are followed.
bool BaseStillOurs(BaseFileObj& base);
// Keeps every other writer out of the base while an operation reads what it writes back
// (a block read and written again, rows moved, rows added after the last one): the
// operation then writes into the file as it read it. Looks at the files once no one can
// change them. False, with error 42 and the reason (another program holds the base too
// long) or error 161 (its cells moved), when the operation must not go on.
class BaseWriteHold {
 public:
  explicit BaseWriteHold(BaseFileObj& base);
  ~BaseWriteHold();
  BaseWriteHold(const BaseWriteHold&) = delete;
  BaseWriteHold& operator=(const BaseWriteHold&) = delete;
  explicit operator bool() const { return held_; }
  // Ends it early, before the base is closed or freed.
  void Release();

 private:
  BaseFileObj& base_;
  bool held_ = false;
};
// A read of many rows (a block pass that only reads, an export, a copy, a screen of a grid)
// sees the base at one moment: another program's operation on it (a sort, rows inserted)
// waits until the read ends, and one done before is followed first. False, with error 34
// and the reason, when another program holds the base too long.
bool HoldBaseReads(BaseFileObj& base, platform::TableReadHold& hold);
// Closed and opened again on whatever its files now hold, at the same place in its rows;
// the opening's error stays when none was pending before.
void ReopenBase(BaseFileObj& base);
std::string ReadBaseCell(BaseFileObj& base, int32_t row, int32_t column);
// The cell's bytes into `cell` (kBaseRecordBufferSize), `width` of them; false with error 34.
bool ReadBaseCellInto(BaseFileObj& base, int32_t row, int32_t column, char* cell, int32_t& width);
void WriteBaseCell(BaseFileObj& base, int32_t row, int32_t column, std::string_view text,
                   CellKind kind = CellKind::kAsItReads);
// The cell of CurrentBase; false with error 76 (no base), 122 (no such cell) or the write's own.
bool WriteCurrentBaseCell(int32_t row, int32_t column, std::string_view text, CellKind kind);
bool IsBaseCell(const BaseFileObj& base, int32_t row, int32_t column);
bool IsBaseBlock(const BaseFileObj& base, int32_t row1, int32_t column1, int32_t row2, int32_t column2);
void ClampBaseStatus(BaseFileObj& base);
int32_t BaseColumnCount(const BaseFileObj& base);
int32_t BaseRecordLength(const BaseFileObj& base);

// ---- the block buffer ----
void InitFileBuf(TFileBufObj& buf, int32_t recordSize, int32_t firstRow, int32_t count, uint8_t direction);
void ReadFileBufBlock(TFileBufObj& buf, platform::RecordFile& file);   // result to IoErrorCode
void WriteFileBufBlock(TFileBufObj& buf, platform::RecordFile& file);  // result to IoErrorCode
char* FileBufRecord(TFileBufObj& buf, int32_t i);
int32_t FileBufBlockSize(const TFileBufObj& buf, int32_t n);
void DoneFileBuf(TFileBufObj& buf);
void StartBasePass(BaseFileObj& base, int32_t firstRow, int32_t count, uint8_t direction = 1);
void EndBasePass(BaseFileObj& base);

// ---- the current base ----
extern BaseFileObj* CurrentBase;
extern std::unique_ptr<HardStack> TableStack;  // BaseFileObj pointers, newest on top
extern std::string StartTableName;             // set by the system start
void PushCurrentBase(std::string_view name);
void PopCurrentBase();
void ReopenCurrentBase(std::string_view name);
void OpenStartTable();
void CloseStartTable();

// ---- cells of any base by name ----
// While a program runs, the bases it names are kept open (as many as a fifth of the
// process's file limit allows, at least kKeptBaseCount; past that the one used longest ago
// closed first), known by their files' identity and looked at before each access as the
// current base is: a base another program changed in place is followed, a write into one
// whose columns another program moved is refused once (error 161), one replaced, renamed or
// deleted (by any program) is opened again by its name, in the same order of folders as at
// its first access (a base of the name made in the working folder since is the one then),
// and one a file command of this program deletes, replaces or moves is closed first. Such a
// base holds its table no longer than an access: another program may delete, rename or
// replace it meanwhile. Off closes them all, as the program ends.
constexpr size_t kKeptBaseCount = 16;
void KeepNamedBases(bool on);
std::string GetExEl(std::string_view name, int32_t row, int32_t column);
// The file of a base a statement names in its code (SETCELL NB(...), quoted in SETCELL
// @'NB'(...)): the quotes, the blanks around it and the extension as the commands take them.
std::string BaseFileNamedInCode(std::string_view name, bool quoted);
void PutExEl(std::string_view name, int32_t row, int32_t column, std::string_view text, CellKind kind);
// The cell of the current base for text expressions (TextExpression.h); false when there
// is no current base or the cell lies outside it. Reads leave no error behind but error
// 163 for a cell of "*", which the calculator would take for a number.
bool CurrentBaseCell(int32_t row, int32_t column, std::string& text);
// Column 1 of every row, row 1 newest; null (and ok false) when it cannot be read.
std::unique_ptr<HardStack> ReadBaseColumnList(std::string_view name, bool& ok);

}  // namespace kv
