/*
 * Serves the numbered language functions that work on the current data base, such as cells, sizes,
 * blocks and row or column changes, and a few that read the chart view or mix a colour. Handlers
 * take arguments by one-based position and write into the result they are given; on failure they
 * set the shared current error and leave that result as it came. InstallBaseBuiltins has to run
 * before a program calls them, because the general road finds them only through the built-in
 * function table. The two Call functions are shorter roads to the same cell helpers, without a
 * line of run elements.
 */
#include "kv/language/builtins/BaseBuiltins.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/bases/KvBlockPro.h"
#include "kv/language/builtins/BuiltinFunctions.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"

namespace kv {

namespace {

constexpr int32_t kErrRow = 72;
constexpr int32_t kErrColumn = 73;
constexpr int32_t kNCell = 42;
constexpr int32_t kExNCell = 44;

using Args = RunElLine;
using Result = RunElType;

// Gate for the handlers that need an open base: on null the error is already set, so the caller
// only has to return. After a non-null answer CurrentBase may be read directly.
BaseFileObj* Base() {
  if (CurrentBase && CurrentBase->open) return CurrentBase;
  SetCurrentErrorNumber(kErrNoBase);
  return nullptr;
}

// Only trailing blanks go: "  ab  " becomes "  ab", so the indent inside a cell is kept.
std::string TrimRightText(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The cell's number, 0 for a blank cell or a text; a cell of "*" is error 163.
double CellValue(std::string_view cell, std::string_view dataFile, int32_t row, int32_t column) {
  double v = 0;
  if (TryTextToReal(cell, v)) return v;
  if (IsMarkedNumberCell(cell)) SayMarkedCellRead(dataFile, row, column);
  return 0.0;
}

// The cell of the current base into `cell` (kBaseRecordBufferSize); false with error 72 or 73
// outside it, 76 with no base, 34 when the file holds it no more. Inlined into the cell
// loop's fast road.
[[gnu::always_inline]] inline bool CurrentCellAt(int32_t row, int32_t column, char* cell, int32_t& width) {
  width = 0;
  BaseFileObj* b = Base();
  if (!b) return false;
  // Rows and columns count from 1. The row is tested first, so a place outside both ways is
  // reported as a row error.
  if (row < 1 || row > b->rowCount) {
    SetCurrentErrorNumberText(kErrRow, std::to_string(row));
    return false;
  }
  if (column < 1 || column > BaseColumnCount(*b)) {
    SetCurrentErrorNumberText(kErrColumn, std::to_string(column));
    return false;
  }
  const bool read = ReadBaseCellInto(*b, row, column, cell, width);
  // The flag is tested after the errors are collected, so a failure found there also refuses the
  // cell. An error still pending from earlier does the same, even when the read itself succeeds.
  CollectErrors(b->dataFileName);
  return read && !CurrentError.flag;
}

// Copies exactly `width` bytes out of the stack buffer, so no terminating zero is relied on. On
// failure `text` is left as it was.
bool CurrentCellAt(int32_t row, int32_t column, std::string& text) {
  char cell[kBaseRecordBufferSize];
  int32_t width = 0;
  if (!CurrentCellAt(row, column, cell, width)) return false;
  text.assign(cell, static_cast<size_t>(width));
  return true;
}

bool CurrentCell(const Args& a, std::string& text) { return CurrentCellAt(ArgWhole(a, 1), ArgWhole(a, 2), text); }

// The base a program names by a text: the current one for "" or ".", else the file with
// its extension, made once for the last text asked (a loop names one base over and over).
struct NamedBase {
  std::string asked;
  std::string name;  // trimmed
  std::string file;  // with its extension
  bool current = false;
};

// The reference points at one slot per thread, which the next call with another text overwrites,
// so finish with one base before naming the next. Texts are compared untrimmed: "A" after "A " is
// made anew, with the same outcome.
const NamedBase& BaseNamedBy(std::string_view text) {
  thread_local NamedBase last;
  // Needed for a first call with "": it equals the default `asked`, and without this flag the slot
  // would be returned with `current` still false.
  thread_local bool made = false;
  if (!made || last.asked != text) {
    last.asked.assign(text);
    last.name = TrimText(text);
    // The test runs on the trimmed name, so " . " also means the current base; `file` stays empty
    // then and must not be used.
    last.current = last.name.empty() || last.name == ".";
    last.file = last.current ? std::string() : EnsureBsfExtension(last.name);
    made = true;
  }
  return last;
}

// The cell of the named base at the row and column the arguments give.
bool NamedCellAt(const NamedBase& named, double rowArg, double columnArg, std::string& text) {
  if (named.current) {
    BaseFileObj* b = Base();
    if (!b) return false;
    const int32_t row = RoundNearToInt32(rowArg), column = RoundNearToInt32(columnArg);
    if (!IsBaseCell(*b, row, column)) {
      // IsBaseCell does not say which side failed, so the row is tried again: row 0 gives error 72
      // with "0", while a good row leaves the column to blame, error 73.
      SetCurrentErrorNumberText(row < 1 || row > b->rowCount ? kErrRow : kErrColumn,
                                std::to_string(row < 1 || row > b->rowCount ? row : column));
      return false;
    }
    text = ReadBaseCell(*b, row, column);
  } else {
    // Another base is read by file name, and the current base stays the current one for the calls
    // that follow.
    text = GetExEl(named.file, RoundNearToInt32(rowArg), RoundNearToInt32(columnArg));
  }
  CollectErrors(named.name);
  return !CurrentError.flag;
}

// Call it only after NamedCellAt has succeeded for the same base, since CurrentBase is read
// without a test. The place is rounded the same way as there, so a message about a marked cell
// names the cell that was read.
double NamedCellValue(const NamedBase& named, std::string_view cell, double rowArg, double columnArg) {
  return CellValue(cell, named.current ? CurrentBase->dataFileName : named.file, RoundNearToInt32(rowArg),
                   RoundNearToInt32(columnArg));
}

// Answers 1 only when the reopening left no error and the base is really open; otherwise the
// result is not touched.
void TBase(Args& a, Result& r) {
  const std::string name = EnsureBsfExtension(TrimText(ArgText(a, 1)));
  ReopenCurrentBase(name);
  CollectErrors(name);
  if (!CurrentError.flag && CurrentBase && CurrentBase->open) SetResultNumber(r, 1);
}

void SCell(Args& a, Result& r) {
  std::string cell;
  if (CurrentCell(a, cell)) SetResultText(r, TrimRightText(cell));
}

void NCell(Args& a, Result& r) {
  std::string cell;
  if (!CurrentCell(a, cell)) return;
  // CurrentBase can be used here because CurrentCell succeeds only with an open base.
  SetResultNumber(r, CellValue(cell, CurrentBase->dataFileName, ArgWhole(a, 1), ArgWhole(a, 2)));
}

void ExSCell(Args& a, Result& r) {
  std::string cell;
  if (NamedCellAt(BaseNamedBy(ArgText(a, 1)), ArgNumber(a, 2), ArgNumber(a, 3), cell))
    SetResultText(r, TrimRightText(cell));
}

void ExNCell(Args& a, Result& r) {
  // The reference stays valid to the end because nothing in between names another base.
  const NamedBase& named = BaseNamedBy(ArgText(a, 1));
  std::string cell;
  if (NamedCellAt(named, ArgNumber(a, 2), ArgNumber(a, 3), cell))
    SetResultNumber(r, NamedCellValue(named, cell, ArgNumber(a, 2), ArgNumber(a, 3)));
}

void CountRows(Args&, Result& r) {
  BaseFileObj* b = Base();
  if (!b) return;
  const int64_t records = b->file.Size();
  // One record is not counted as a row, so 11 records give 10 rows. The shared rowCount is
  // refreshed too, and it bounds the row test in CurrentCellAt, so rows the file has gained become
  // readable. An empty file leaves the old count.
  if (records >= 1) b->rowCount = static_cast<int32_t>(std::min<int64_t>(records - 1, INT32_MAX - 1));
  SetResultNumber(r, b->rowCount);
}

void CountColumns(Args&, Result& r) {
  if (BaseFileObj* b = Base()) SetResultNumber(r, BaseColumnCount(*b));
}

void BCount(Args& a, Result& r) {
  if (Base()) SetResultNumber(r, BlockCount(ArgWhole(a, 1), ArgWhole(a, 2), ArgWhole(a, 3), ArgWhole(a, 4)));
}

void BSum(Args& a, Result& r) {
  if (Base()) SetResultNumber(r, BlockSum(ArgWhole(a, 1), ArgWhole(a, 2), ArgWhole(a, 3), ArgWhole(a, 4)));
}

void BlockRows(Args& a, Result& r) {
  BaseFileObj* b = Base();
  if (!b) return;
  const int32_t k = ArgWhole(a, 1);
  // 1 asks for the first row of the block, 2 for the last; other numbers answer 0 without an
  // error.
  SetResultNumber(r, k == 1 ? b->status->blockFirstRow : k == 2 ? b->status->blockLastRow : 0);
}

void BlockColumns(Args& a, Result& r) {
  BaseFileObj* b = Base();
  if (!b) return;
  const int32_t k = ArgWhole(a, 1);
  SetResultNumber(r, k == 1 ? b->status->blockFirstColumn : k == 2 ? b->status->blockLastColumn : 0);
}

void LenBase(Args& a, Result& r) {
  BaseFileObj* b = Base();
  if (!b) return;
  const int32_t k = ArgWhole(a, 1);
  const int32_t columns = BaseColumnCount(*b);
  // Both 0 and the last column ask for the whole record, whose length comes from BaseRecordLength
  // and not from adding widths.
  if (k == 0 || k == columns) return SetResultNumber(r, BaseRecordLength(*b));
  if (k < 1 || k > columns) return SetCurrentErrorNumberText(kErrColumn, std::to_string(k));
  int32_t length = 0;
  // Column descriptions are indexed from 1. With widths 5, 8 and 3, k = 2 gives 5 + 8 = 13.
  for (int32_t c = 1; c <= k; ++c) length += b->format->columns[static_cast<size_t>(c)].width;
  SetResultNumber(r, length);
}

void LenCell(Args& a, Result& r) {
  BaseFileObj* b = Base();
  if (!b) return;
  const int32_t k = ArgWhole(a, 1);
  // Unlike in LenBase, 0 has no special meaning here and is a column error.
  if (k < 1 || k > BaseColumnCount(*b)) return SetCurrentErrorNumberText(kErrColumn, std::to_string(k));
  SetResultNumber(r, b->format->columns[static_cast<size_t>(k)].width);
}

void CurRow(Args&, Result& r) {
  if (BaseFileObj* b = Base()) SetResultNumber(r, b->status->currentRow);
}

void CurColumn(Args&, Result& r) {
  if (BaseFileObj* b = Base()) SetResultNumber(r, b->status->currentColumn);
}

void BaseName(Args& a, Result& r) {
  const int32_t k = ArgWhole(a, 1);
  // The two folder questions come before the Base() test, so they are answered with no base open
  // as well.
  if (k == -2) return SetResultText(r, WorkDir);
  if (k == -1) return SetResultText(r, ProgramDir);
  if (BaseFileObj* b = Base()) SetResultText(r, b->dataFileName);
}

void AppendRows(Args& a, Result&) {
  if (Base()) AppendBaseRows(CurrentBase, ArgWhole(a, 1));
}

void InsertRows(Args& a, Result&) {
  if (!Base()) return;
  const int32_t row = ArgWhole(a, 1), k = ArgWhole(a, 2);
  // The sign of k chooses the action: 3 inserts three rows at `row`, -3 deletes three from it, and
  // 0 does nothing.
  if (k > 0) InsertBaseRows(row, k);
  if (k < 0) DeleteBaseRows(row, -k);
}

// The first number passed to ChangeBaseColumns tells the two apart: 1 inserts, 2 deletes.
void InsertColumn(Args& a, Result&) { ChangeBaseColumns(1, ArgWhole(a, 1), ArgWhole(a, 2)); }
void DeleteColumns(Args& a, Result&) { ChangeBaseColumns(2, ArgWhole(a, 1), ArgWhole(a, 2)); }

void SplitColumn(Args& a, Result&) {
  if (Base()) SplitBaseColumn(ArgWhole(a, 1), ArgWhole(a, 2));
}

void JoinColumn(Args& a, Result&) {
  if (Base()) JoinBaseColumns(ArgWhole(a, 1));
}

void Truncate(Args& a, Result&) {
  if (Base()) TruncateBase(CurrentBase, ArgWhole(a, 1));
}

void ChartValue(Args& a, Result& r) {
  SetPageFrame(0);
  const int32_t k = ArgWhole(a, 1);
  double v = 0;
  // Copied after SetPageFrame(0), so codes 21 to 24 see the frame as that call leaves it; with no
  // frame an empty rectangle stands in. Unlisted codes answer 0.
  const IRectObj page = PageFrame ? *PageFrame : IRectObj{};
  switch (k) {
    case 0: v = ViewZoom; break;
    case 1: v = MaxZoom; break;
    case 2: v = MinZoom; break;
    case 3: v = ViewOrigin.x; break;
    case 4: v = ViewOrigin.y; break;
    case 5: v = WorldViewRect.Left; break;
    case 6: v = WorldViewRect.Top; break;
    case 7: v = WorldViewRect.Right; break;
    case 8: v = WorldViewRect.Bottom; break;
    case 9: v = ScreenCentre.x; break;
    case 10: v = ScreenCentre.y; break;
    // One side is made a double first, so the subtraction is done in doubles and cannot overflow
    // an integer.
    case 11: v = static_cast<double>(ScreenViewRect.Right) - ScreenViewRect.Left; break;
    case 12: v = static_cast<double>(ScreenViewRect.Bottom) - ScreenViewRect.Top; break;
    case 21: v = page.x1; break;
    case 22: v = page.y1; break;
    case 23: v = page.x2; break;
    case 24: v = page.y2; break;
    default: break;
  }
  SetResultNumber(r, v);
}

void Present(Args& a, Result& r) {
  SetResultNumber(r, FindColumnValue(ArgText(a, 1), ArgWhole(a, 2), ArgWhole(a, 3), ArgWhole(a, 4)));
}

void ModiColor(Args& a, Result& r) {
  int32_t color = 0;
  ModifyColor(ArgText(a, 1), color, ArgNumber(a, 2), ArgNumber(a, 3), ArgNumber(a, 4), ArgNumber(a, 5));
  // Going through the unsigned type keeps the number positive when the top bit is set: -1 would
  // come out as 4294967295.
  SetResultNumber(r, static_cast<double>(static_cast<uint32_t>(color)));
}

}  // namespace

bool CallBaseNumberBuiltin(int32_t n, const double* args, int32_t count, double& result) {
  // The installed procedure is compared as well, so if another one is set for this number the call
  // goes the general road and reaches it.
  if (n != kNCell || count != 2 || GetBuiltinFunction(kNCell) != NCell) return false;
  const FuncListType* list = CurrentFunctionList();
  const FuncType* entry = list ? FunctionAt(*list, n) : nullptr;
  if (!entry || entry->origin != kOriginBuiltin) return false;
  result = 0.0;
  char cell[kBaseRecordBufferSize];
  int32_t width = 0;
  // The same rounding and range error as RoundToInt32, without its floor and fmod for a cell's place.
  const int32_t row = RoundNearToInt32(args[0]), column = RoundNearToInt32(args[1]);
  // A failed read still counts as served: the error is set and the result is 0. Returning false
  // would send the caller down the general road to run the same call again.
  if (!CurrentCellAt(row, column, cell, width)) return true;
  result = CellValue(std::string_view(cell, static_cast<size_t>(width)), CurrentBase->dataFileName, row, column);
  return true;
}

bool CallBaseNamedBuiltin(int32_t n, std::string_view first, const double* args, int32_t count, double& result) {
  if (n != kExNCell || count != 2 || GetBuiltinFunction(kExNCell) != ExNCell) return false;
  const FuncListType* list = CurrentFunctionList();
  const FuncType* entry = list ? FunctionAt(*list, n) : nullptr;
  if (!entry || entry->origin != kOriginBuiltin) return false;
  result = 0.0;
  const NamedBase& named = BaseNamedBy(first);
  std::string cell;
  // The name travels apart, so args[0] is the row and args[1] the column, which are arguments 2
  // and 3 in ExNCell.
  if (NamedCellAt(named, args[0], args[1], cell)) result = NamedCellValue(named, cell, args[0], args[1]);
  return true;
}

void InstallBaseBuiltins() {
  const struct {
    int32_t n;
    BuiltinFunctionProc proc;
  } table[] = {
      {40, TBase},        {41, SCell},        {42, NCell},       {43, ExSCell},       {44, ExNCell},
      {45, CountRows},    {46, CountColumns}, {47, BCount},      {48, BSum},          {49, BlockRows},
      {50, BlockColumns}, {51, LenBase},      {52, LenCell},     {53, CurRow},        {54, CurColumn},
      {55, BaseName},     {56, AppendRows},   {57, InsertRows},  {58, InsertColumn},  {59, DeleteColumns},
      {60, SplitColumn},  {61, JoinColumn},   {62, Truncate},    {70, ChartValue},    {73, Present},
      {76, ModiColor},
  };
  for (const auto& e : table) SetBuiltinFunction(e.n, e.proc);
}

}  // namespace kv
