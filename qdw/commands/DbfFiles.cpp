#include "qdw/commands/DbfFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "qdw/foundation/language/LanguageFiles.h"
#include "platform/Calendar.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/TableReplace.h"

namespace qdw {

namespace {

constexpr size_t kDbfFlushSize = 1 << 20;
constexpr int kDbfDamaged = platform::kIoReadError;

void PutLittle16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void PutLittle32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t Little16(const unsigned char* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t Little32(const unsigned char* p) { return Little16(p) | (Little16(p + 2) << 16); }

bool IsDbfNameChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// The version byte of a dBASE III, IV or V or a FoxBASE or FoxPro table, and a date of
// the last change with a month and a day that can be (or left zero).
bool IsDbfHeaderStart(const unsigned char* head, size_t size) {
  static constexpr unsigned char kVersions[] = {0x02, 0x03, 0x04, 0x05, 0x07, 0x30, 0x31, 0x32, 0x43,
                                                0x63, 0x83, 0x8B, 0x8E, 0xCB, 0xE5, 0xF5, 0xFB};
  if (std::find(std::begin(kVersions), std::end(kVersions), head[0]) == std::end(kVersions)) return false;
  return (size < 3 || head[2] <= 12) && (size < 4 || head[3] <= 31);
}

constexpr int kDbfHeaderRows = 239;
constexpr int kDbfNotANumber = 302;
constexpr int kDbfTableChanged = 263;
constexpr int kDbfUndeclarable = 309;

// A type cell of the last row: one letter (C, N, D, L; any other letter, as another
// program's types read back, goes out as C) or the name of one of the four types, whole
// or cut by a narrow column.
bool IsDbfTypeCell(const std::string& cell) {
  if (cell.size() == 1) return cell[0] >= 'A' && cell[0] <= 'Z';
  // A number with decimals: "N2".
  if (cell[0] == 'N' && cell.find_first_not_of("0123456789", 1) == std::string::npos) return true;
  for (const std::string_view word : {"CHARACTER", "NUMERIC", "NUMBER", "DATE", "LOGICAL"})
    if (word.substr(0, cell.size()) == cell) return true;
  return false;
}

// The last row as the types of a header: a type in at least one column and nothing but
// types. A data row taken for it would lose two rows and name the fields after data.
bool IsDbfTypesRow(const BaseFileObj& t, const char* types) {
  if (t.rowCount < 2) return false;
  bool typed = false;
  for (int32_t j = 1; j <= t.format->columnCount; ++j) {
    const std::string type = UpcaseCyrText(TrimBlanks(GetRecordField(t, types, j)));
    if (type.empty()) continue;
    if (!IsDbfTypeCell(type)) return false;
    typed = true;
  }
  return typed;
}

void DiskError(int io) {
  RecordedIoError = 0;
  if (io != 0 && !IsRunErrorSet()) SetRunError(LanguageSays("disk error ", "грешка на диска ") + std::to_string(io));
}

// A dBASE date is eight bytes of yyyymmdd; a table holds it as dd.mm.yyyy.
constexpr int32_t kDbfDateLength = 8;
constexpr int32_t kTableDateWidth = 10;

// Eight bytes of a date field as the table's date; anything else another program put
// there stays as it was read.
std::string TableDateText(std::string_view bytes) {
  if (bytes.size() != static_cast<size_t>(kDbfDateLength)) return std::string(bytes);
  int32_t v[3] = {0, 0, 0};
  const size_t at[4] = {0, 4, 6, 8};
  for (int i = 0; i < 3; ++i)
    for (size_t k = at[i]; k < at[i + 1]; ++k) {
      if (bytes[k] < '0' || bytes[k] > '9') return std::string(bytes);
      v[i] = v[i] * 10 + (bytes[k] - '0');
    }
  const int32_t y = v[0], m = v[1], d = v[2];
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > platform::MonthLength(m, platform::IsLeapYear(y))) return std::string(bytes);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
  return buf;
}

// A cell of a date field as its eight bytes: blanks for an empty cell, false for a
// cell that is no date: the table's d.m.yyyy (a four-digit year), or yyyymmdd as
// earlier imports left it.
bool DbfDateBytes(std::string_view cell, char* out) {
  const std::string text = TrimBlanks(cell);
  if (text.empty()) {
    std::memset(out, ' ', kDbfDateLength);
    return true;
  }
  if (text.size() == static_cast<size_t>(kDbfDateLength) && TableDateText(text) != text) {
    std::memcpy(out, text.data(), kDbfDateLength);
    return true;
  }
  const size_t first = text.find('.'), second = first == std::string::npos ? first : text.find('.', first + 1);
  if (second == std::string::npos || text.size() - second - 1 != 4) return false;
  int32_t d = 0, m = 0, y = 0;
  if (!ReadIntegerText(std::string_view(text).substr(0, first), d) ||
      !ReadIntegerText(std::string_view(text).substr(first + 1, second - first - 1), m) ||
      !ReadIntegerText(std::string_view(text).substr(second + 1), y))
    return false;
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > platform::MonthLength(m, platform::IsLeapYear(y))) return false;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  std::memcpy(out, buf, kDbfDateLength);
  return true;
}

struct DbfField {
  std::string name;
  char type = 'C';
  int32_t length = 0;  // in the file
  int32_t decimals = 0;
  int32_t wholeWidth = 0;  // the widest whole part of its cells, with a sign
};

// The decimals a number field's cell holds, as its header must declare them for readers
// to take it (a reader takes a field of no decimals for whole numbers: 244.45 there stops
// it); -1 for a cell that is no number. A blank cell and the "*" of a number that did not
// fit its column are empty fields to a reader.
int32_t DbfCellDecimals(std::string_view cell, int32_t* wholeWidth = nullptr) {
  size_t i = 0, n = cell.size();
  while (i < n && cell[i] == ' ') ++i;
  while (n > i && cell[n - 1] == ' ') --n;
  if (i == n) return 0;
  if (cell.substr(i, n - i).find_first_not_of('*') == std::string_view::npos) return 0;
  const int32_t sign = cell[i] == '-' || cell[i] == '+' ? 1 : 0;
  i += static_cast<size_t>(sign);
  const auto digits = [&] {
    const size_t from = i;
    while (i < n && cell[i] >= '0' && cell[i] <= '9') ++i;
    return static_cast<int32_t>(i - from);
  };
  const int32_t whole = digits();
  // A reader writes "0.5" for ".5": one whole digit at least.
  if (wholeWidth) *wholeWidth = sign + std::max(whole, 1);
  if (i == n) return whole > 0 ? 0 : -1;
  if (cell[i] != '.') return -1;
  ++i;
  const int32_t decimals = digits();
  if (i != n || whole + decimals == 0) return -1;
  // "12." reads as a whole number nowhere: it declares one decimal.
  return std::max(decimals, 1);
}

// A column narrower than its field's name holds the name cut in the names row; the
// import keeps the whole name as the column's title, which the export takes back.
std::string WholeFieldName(const BaseFileObj& t, const std::string& cell, int32_t column) {
  const std::string title = UpcaseCyrText(TrimBlanks(t.format->titles[static_cast<size_t>(column)]));
  const size_t width = t.format->columns[static_cast<size_t>(column)].width;
  if (!cell.empty() && cell.size() == width && title.size() > cell.size() && title.compare(0, cell.size(), cell) == 0)
    return title;
  return cell;
}

// A field's name as the file gives it, up to its first zero byte. A control byte there is
// no part of any name a dBASE program gives: it becomes "_", so that the name stays one
// cell of the names row and one title of the format.
std::string DbfFileFieldName(const unsigned char* descriptor) {
  const char* bytes = reinterpret_cast<const char*>(descriptor);
  std::string name(bytes, strnlen(bytes, 11));
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '_';
  return name;
}

}  // namespace

std::string DbfGivenName(const BaseFileObj& t, const char* namesRecord, int32_t column) {
  std::string name = WholeFieldName(t, UpcaseCyrText(TrimBlanks(GetRecordField(t, namesRecord, column))), column);
  if (name.empty()) {
    const ColumnEntry& e = t.format->columns[static_cast<size_t>(column)];
    name = UpcaseCyrText(TrimBlanks(std::string(t.format->titleRecord.data() + e.offset, e.width)));
    // A title the table never got is no name anybody gave.
    if (name == DefaultColumnTitle(column)) name.clear();
  }
  return name;
}

std::string DbfFieldName(const BaseFileObj& t, const char* namesRecord, int32_t column) {
  std::string name = WholeFieldName(t, UpcaseCyrText(TrimBlanks(GetRecordField(t, namesRecord, column))), column);
  name = TrimBlanks(name.substr(0, 11));
  if (name.empty()) {
    const ColumnEntry& e = t.format->columns[static_cast<size_t>(column)];
    const std::string title(t.format->titleRecord.data() + e.offset, e.width);
    name = UpcaseCyrText(TrimBlanks(title.substr(0, 11)));
  }
  if (name.empty()) name = ("FIELD" + std::to_string(column)).substr(0, 11);
  if (name[0] < 'A' || name[0] > 'Z') name = ("F" + name).substr(0, 11);
  for (char& c : name)
    if (!IsDbfNameChar(c)) c = 'X';
  return name;
}

void WriteDbfFile(std::string_view fileName) {
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  const int32_t n = t->format->columnCount;
  const int32_t size = t->format->recordSize;
  const int32_t records = t->rowCount > 2 ? t->rowCount - 2 : 0;
  std::vector<char> names(static_cast<size_t>(size) + 1, ' '), types(static_cast<size_t>(size) + 1, ' ');
  if (t->rowCount >= 2 && !ReadTableRecord(*t, t->rowCount - 1, names.data())) return MoveErrorsToRunError(fileName);
  if (t->rowCount >= 1 && !ReadTableRecord(*t, t->rowCount, types.data())) return MoveErrorsToRunError(fileName);
  if (!IsDbfTypesRow(*t, types.data())) {
    const int32_t last = std::max(t->rowCount, 2);
    return SetRunErrorWithText(kDbfHeaderRows, std::to_string(last - 1) + ", " + std::to_string(last));
  }

  // The fields first: a date field is eight bytes whatever its column's width.
  std::vector<DbfField> fields(static_cast<size_t>(n) + 1);
  std::string replaced;
  bool dates = false;
  std::vector<int32_t> numberColumns;
  uint32_t recordLength = 1;
  for (int32_t j = 1; j <= n; ++j) {
    DbfField& f = fields[static_cast<size_t>(j)];
    f.name = DbfFieldName(*t, names.data(), j);
    for (int32_t k = j - 1; k >= 1; --k)
      if (fields[static_cast<size_t>(k)].name == f.name && f.name.size() < 11) f.name += '1';
    // A name no dBASE reader takes is replaced, and the user told which and by what.
    const std::string written = DbfGivenName(*t, names.data(), j);
    if (!written.empty() && written != f.name) replaced += (replaced.empty() ? "" : ", ") + written + " -> " + f.name;
    const std::string typeCell = UpcaseCyrText(TrimBlanks(GetRecordField(*t, types.data(), j)));
    f.type = typeCell.empty() ? 'C' : typeCell[0];
    if (f.type != 'C' && f.type != 'D' && f.type != 'L' && f.type != 'N') f.type = 'C';
    f.length = f.type == 'D' ? kDbfDateLength : t->format->columns[static_cast<size_t>(j)].width;
    // "N2": two decimals, as the import wrote them.
    int32_t asked = 0;
    if (f.type == 'N' && typeCell.size() > 1 && ReadIntegerText(std::string_view(typeCell).substr(1), asked))
      f.decimals = std::max(asked, 0);
    dates = dates || f.type == 'D';
    if (f.type == 'N') numberColumns.push_back(j);
    recordLength += static_cast<uint32_t>(f.length);
  }
  // A number field declares the decimals its cells hold, or more where its type cell asks:
  // readers take a field of fewer for another kind of number and stop on its first record.
  // A cell that is no number no reader takes: nothing is written, and the cell is named.
  const auto notANumber = [&](int32_t row, int32_t j, std::string_view cell) {
    SetRunErrorWithText(kDbfNotANumber, t->dataFileName + "(" + std::to_string(row) + ", " + std::to_string(j) +
                                            ") = " + TrimBlanks(cell));
  };
  if (!numberColumns.empty() && records > 0) {
    BlockWalk walk(*t, 1, records);
    while (walk.Next())
      for (int32_t i = 0; i < walk.Count(); ++i)
        for (const int32_t j : numberColumns) {
          const std::string_view cell = RecordFieldView(*t, walk.Record(i), j);
          int32_t whole = 0;
          const int32_t decimals = DbfCellDecimals(cell, &whole);
          if (decimals < 0) return notANumber(walk.StartRow() + i, j, cell);
          DbfField& f = fields[static_cast<size_t>(j)];
          f.decimals = std::max(f.decimals, decimals);
          f.wholeWidth = std::max(f.wholeWidth, whole);
        }
    if (walk.Failed()) return DiskError(kDbfDamaged);
  }
  // A reader takes a number field's values only where its widest whole part, the point
  // and the declared decimals fit the field, and no more than 15 decimals: a column whose
  // numbers (or type cell) ask more is refused by name, with nothing written.
  for (const int32_t j : numberColumns) {
    const DbfField& f = fields[static_cast<size_t>(j)];
    const int32_t whole = std::max(f.wholeWidth, 1);
    std::string why;
    if (f.decimals > 15)
      why = std::to_string(f.decimals) + " > 15";
    else if (f.decimals > 0 && whole + 1 + f.decimals > f.length)
      why = std::to_string(whole) + " + 1 + " + std::to_string(f.decimals) + " > " + std::to_string(f.length);
    if (!why.empty())
      return SetRunErrorWithText(kDbfUndeclarable, t->dataFileName + ", " + std::to_string(j) + " " + f.name + ": " + why);
  }

  const uint32_t headerLength = 32u * static_cast<uint32_t>(n) + 33u;
  std::string header(headerLength, '\0');
  auto* h = reinterpret_cast<unsigned char*>(header.data());
  UpdateTodayVariables();
  h[0] = 0x03;
  h[1] = static_cast<unsigned char>(TodayYear - 1900);
  h[2] = static_cast<unsigned char>(TodayMonth);
  h[3] = static_cast<unsigned char>(TodayDay);
  PutLittle32(h + 4, static_cast<uint32_t>(records));
  PutLittle16(h + 8, headerLength);
  PutLittle16(h + 10, recordLength);
  for (int32_t j = 1; j <= n; ++j) {
    const DbfField& f = fields[static_cast<size_t>(j)];
    unsigned char* d = h + 32 * j;
    std::memcpy(d, f.name.data(), f.name.size());
    d[11] = static_cast<unsigned char>(f.type);
    d[16] = static_cast<unsigned char>(f.length);
    d[17] = static_cast<unsigned char>(f.decimals);
  }
  h[headerLength - 1] = 0x0D;

  // Written beside the file and put in its place when whole: a failed export leaves the
  // old file as it was.
  platform::ReplaceFile out;
  if (!out.Begin(fileName)) return SetRunWriteError(fileName, out.IoResult());
  int io = out.Write(header.data(), header.size()) ? 0 : out.IoResult();
  std::string text;
  text.reserve(kDbfFlushSize + recordLength);
  bool refused = false;
  if (records > 0) {
    BlockWalk walk(*t, 1, records);
    while (io == 0 && !refused && walk.Next()) {
      for (int32_t i = 0; i < walk.Count() && !refused; ++i) {
        text.push_back(' ');
        const char* rec = walk.Record(i);
        if (!dates && numberColumns.empty()) {
          text.append(rec, static_cast<size_t>(size));
          continue;
        }
        for (int32_t j = 1; j <= n; ++j) {
          const std::string_view cell = RecordFieldView(*t, rec, j);
          const DbfField& f = fields[static_cast<size_t>(j)];
          if (f.type == 'N') {
            // Written by another program since the decimals were counted.
            const int32_t decimals = DbfCellDecimals(cell);
            if (decimals < 0 || decimals > f.decimals) {
              if (decimals < 0)
                notANumber(walk.StartRow() + i, j, cell);
              else
                SetRunErrorWithText(kDbfTableChanged, t->dataFileName);
              refused = true;
              break;
            }
          }
          if (f.type != 'D') {
            text.append(cell);
            continue;
          }
          char bytes[kDbfDateLength];
          if (!DbfDateBytes(cell, bytes)) {
            // No reader could take the field: nothing is written, and the cell is named.
            SetRunErrorWithText(245, t->dataFileName + "(" + std::to_string(walk.StartRow() + i) + ", " +
                                         std::to_string(j) + ") = " + TrimBlanks(cell));
            refused = true;
            break;
          }
          text.append(bytes, kDbfDateLength);
        }
      }
      if (text.size() >= kDbfFlushSize) {
        if (!out.Write(text.data(), text.size())) io = out.IoResult();
        text.clear();
      }
    }
    if (io == 0 && !refused && walk.Failed()) io = kDbfDamaged;
  }
  if (refused) {
    out.Abort();
    RecordedIoError = 0;
    return;
  }
  text.push_back('\x1A');
  if (io == 0 && !out.Write(text.data(), text.size())) io = out.IoResult();
  if (io == 0 && !out.Commit()) io = out.IoResult();
  out.Abort();
  if (io == kDbfDamaged) return DiskError(io);
  RecordedIoError = 0;
  if (io != 0 && !IsRunErrorSet()) return SetRunWriteError(fileName, io);
  if (io == 0 && !replaced.empty() && Hooks().AskUser) {
    int32_t answer = 0;
    Hooks().AskUser(ShownFileName(fileName), ReadMessageText(246) + " " + replaced, 3, answer);
  }
}

void ReadDbfFile(std::string_view fileName, std::string_view option) {
  if (!IsFilePresent(fileName)) return SetRunErrorWithText(1, fileName);
  platform::RecordFile in;
  if (!in.Open(fileName, platform::RecordFile::Mode::Read)) return DiskError(in.IoResult());
  const int64_t fileSize = in.Size();
  // Each refusal says what is wrong with the file, as a table's own format is refused.
  auto refuse = [&](int message) { SetRunErrorWithText(message, fileName); };
  unsigned char head[32] = {};
  const size_t got = static_cast<size_t>(std::min<int64_t>(fileSize, 32));
  if (got > 0 && !in.Read(head, got)) return DiskError(in.IoResult());
  if (got == 0 || !IsDbfHeaderStart(head, got)) return refuse(224);
  if (got < 32) return refuse(225);
  // Every count below comes from outside: it must agree with itself and with the file.
  const uint32_t h = Little16(head + 8);
  const uint32_t recordLength = Little16(head + 10);
  const uint32_t records = Little32(head + 4);
  if (h > fileSize) return refuse(225);
  if (h < 32 + 32 + 1) return refuse(226);
  // The descriptors run up to their terminator; later variants put more after it (a
  // FoxPro backlink of 263 bytes), so the header length alone does not count them.
  std::vector<unsigned char> fields(h - 32);
  if (!in.Read(fields.data(), fields.size())) return DiskError(in.IoResult());
  uint32_t n = 0;
  while (32 * (n + 1) < fields.size() && fields[32 * n] != 0x0D) ++n;
  if (n < 1 || fields[32 * n] != 0x0D) return refuse(226);
  std::vector<int32_t> widths;
  uint32_t total = 1;
  for (uint32_t j = 0; j < n; ++j) {
    const uint32_t w = fields[32 * j + 16];
    if (w == 0) return refuse(227);
    widths.push_back(static_cast<int32_t>(w));
    total += w;
  }
  if (total != recordLength) return refuse(227);
  if (static_cast<int64_t>(records) * recordLength > fileSize - static_cast<int64_t>(h)) return refuse(228);
  // A sound file that no table can hold is refused by the limit it passes.
  if (n > static_cast<uint32_t>(kMaxColumns)) return SetRunErrorNumber(15);
  for (uint32_t j = 0; j < n; ++j)
    if (widths[j] > kMaxColumnWidth)
      return SetRunErrorWithText(17, DbfFileFieldName(&fields[32 * j]) + " (" + std::to_string(widths[j]) + ")");
  if (total - 1 > static_cast<uint32_t>(kMaxRecordSize)) return SetRunErrorWithText(16, std::to_string(total - 1));
  // A date field of eight bytes becomes a dd.mm.yyyy column of ten.
  std::vector<char> isDate(n, 0);
  size_t tableSize = 0;
  for (uint32_t j = 0; j < n; ++j) {
    if (fields[32 * j + 11] == 'D' && widths[j] == kDbfDateLength) {
      isDate[j] = 1;
      widths[j] = kTableDateWidth;
    }
    tableSize += static_cast<size_t>(widths[j]);
  }
  if (tableSize > static_cast<size_t>(kMaxRecordSize)) return SetRunErrorWithText(16, std::to_string(tableSize));
  const bool dates = tableSize != total - 1;

  // The table is written whole beside its names and put in place with its format as one
  // step: a failed or killed import leaves the table that stood there as it was.
  IArrayObj widthList;
  IArrayObjInit(widthList, kMaxColumns + 1);
  for (const int32_t w : widths)
    if (!IArrayObjPush(widthList, w)) break;
  BaseFormatObj f;
  BuildFormatFromWidths(f, widthList, "");
  IArrayObjDone(widthList);
  if (f.columnCount == 0) {
    FreeFormatRects(f);
    return MoveErrorsToRunError(kDbfImportTable);
  }
  const bool named = !option.empty() && option[0] == '+';
  // The whole names, which a narrow column cuts in the names row, stay as its titles.
  if (named) {
    bool cut = false;
    for (uint32_t j = 0; j < n; ++j)
      cut = cut || strnlen(reinterpret_cast<const char*>(&fields[32 * j]), 11) > static_cast<size_t>(widths[j]);
    for (uint32_t j = 0; cut && j < n; ++j) f.titles[j + 1] = DbfFileFieldName(&fields[32 * j]);
  }
  const auto putField = [&](char* record, uint32_t j, std::string_view text) {
    const ColumnEntry& c = f.columns[j + 1];
    const size_t w = std::min<size_t>(text.size(), c.width);
    std::memcpy(record + c.offset, text.data(), w);
    std::memset(record + c.offset + w, ' ', c.width - w);
  };
  const std::string dataName = AddBsfExtension(kDbfImportTable);
  TableRebuild out;
  bool ok = out.Begin(dataName, f.recordSize, &f) && out.WriteBlank(records > 0 || named ? 1 : 2);
  FreeFormatRects(f);
  // The records follow the header length, which later dBASE variants make longer than
  // the descriptors and their terminator.
  int readFault = ok && !in.Seek(h) ? (in.IoResult() != 0 ? in.IoResult() : kDbfDamaged) : 0;
  const size_t size = recordLength - 1;
  const uint32_t perBlock = static_cast<uint32_t>(kDbfFlushSize / recordLength) + 1;
  std::vector<char> block(static_cast<size_t>(perBlock) * recordLength), rows(static_cast<size_t>(perBlock) * tableSize);
  for (uint32_t done = 0; ok && readFault == 0 && done < records;) {
    const uint32_t k = records - done < perBlock ? records - done : perBlock;
    if (!in.Read(block.data(), static_cast<size_t>(k) * recordLength)) {
      readFault = kDbfDamaged;
      break;
    }
    for (uint32_t i = 0; i < k; ++i) {  // the deletion flag is dropped: deleted records come too
      const char* from = block.data() + static_cast<size_t>(i) * recordLength + 1;
      char* to = rows.data() + i * tableSize;
      if (!dates) {
        std::memcpy(to, from, size);
        continue;
      }
      for (uint32_t j = 0; j < n; ++j) {
        const size_t w = fields[32 * j + 16];
        if (isDate[j]) {
          std::string text = TableDateText(std::string_view(from, w));
          text.resize(static_cast<size_t>(kTableDateWidth), ' ');
          std::memcpy(to, text.data(), text.size());
        } else {
          std::memcpy(to, from, w);
        }
        from += w;
        to += widths[j];
      }
    }
    ok = out.Write(rows.data(), static_cast<int32_t>(k));
    done += k;
  }
  if (ok && readFault == 0 && named) {
    std::vector<char> record(tableSize, ' ');
    for (uint32_t j = 0; j < n; ++j) putField(record.data(), j, DbfFileFieldName(&fields[32 * j]));
    ok = out.Write(record.data(), 1);
    for (uint32_t j = 0; j < n; ++j) {
      // A number's decimals follow its letter ("N2") where the column has room for them.
      const char type = static_cast<char>(fields[32 * j + 11]);
      const uint32_t decimals = fields[32 * j + 17];
      std::string cell(1, type);
      if (type == 'N' && decimals > 0 && decimals <= 15 && std::to_string(decimals).size() + 1 <= static_cast<size_t>(widths[j]))
        cell += std::to_string(decimals);
      putField(record.data(), j, cell);
    }
    ok = ok && out.Write(record.data(), 1);
  }
  // A damaged file costs nothing: the new table is dropped unwritten.
  if (readFault != 0) return DiskError(readFault);
  if (!ok || !out.Commit()) {
    ReportErrorText(WriteErrorText(out.FailedFile().empty() ? dataName : out.FailedFile(), out.IoResult()));
    MoveErrorsToRunError(kDbfImportTable);
  }
}

}  // namespace qdw
