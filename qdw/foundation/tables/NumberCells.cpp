#include "qdw/foundation/tables/NumberCells.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

uint32_t NumberCellNotes = 0;

namespace {

constexpr uint32_t kMarkWritten = 1, kMarkRead = 2;

NumberCellNote marked;

// `x` rounded to `decimals`, its trailing zeros dropped when `dropZeros`.
std::string RoundedText(double x, int decimals, bool dropZeros) {
  char buf[520];  // a whole part and decimals of at most 250 digits each
  const auto printed = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  if (printed.ec != std::errc()) return std::string(sizeof buf, '9');
  std::string s(buf, printed.ptr);
  if (dropZeros && s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

std::string FitNumberText(std::string_view text, size_t width) {
  if (text.size() <= width) return std::string(text);
  size_t blanks = 0;
  while (blanks < text.size() && text[blanks] == ' ') ++blanks;
  const std::string_view number = text.substr(blanks);
  // A right-aligned number stays right-aligned in the narrower cell.
  auto aligned = [&](std::string_view s) { return blanks > 0 ? std::string(width - s.size(), ' ').append(s) : std::string(s); };
  if (number.size() <= width) return aligned(number);
  const size_t point = number.find('.');
  if (point == std::string_view::npos || point > width || number.find_first_of("eE") != std::string_view::npos)
    return {};
  double x = 0;
  const auto read = std::from_chars(number.data(), number.data() + number.size(), x);
  if (read.ec != std::errc() || read.ptr != number.data() + number.size()) return {};
  // Fewer decimals, rounded; a carry (9.96 to 10.0) can take one more whole digit.
  const bool dropZeros = number.back() != '0';
  for (int decimals = point + 1 < width ? static_cast<int>(width - point - 1) : 0; decimals >= 0; --decimals) {
    const std::string s = RoundedText(x, decimals, dropZeros);
    if (s.size() <= width) return aligned(s);
  }
  return {};
}

namespace {

void NoteMarkedNumber(const BaseFileObj& t, int32_t column, std::string_view text, int32_t row) {
  if (marked.written++ == 0) {
    marked.firstCell = ShownFileName(t.dataFileName) + "(" + std::to_string(row) + ", " + std::to_string(column) + ")";
    size_t from = 0;
    while (from < text.size() && text[from] == ' ') ++from;
    marked.firstNumber.assign(text.substr(from));
  }
  NumberCellNotes |= kMarkWritten;
}

}  // namespace

std::string NumberCellText(const BaseFileObj& t, int32_t column, std::string_view text, int32_t row) {
  if (!t.format || column < 1 || column > t.format->columnCount) return std::string(text);
  const size_t width = t.format->columns[static_cast<size_t>(column)].width;
  std::string fit = FitNumberText(text, width);
  if (fit.empty() && !text.empty()) {
    fit.assign(width, '*');
    NoteMarkedNumber(t, column, text, row);
  }
  return fit;
}

bool PutNumberText(const BaseFileObj& t, char* record, int32_t column, std::string_view text, int32_t row) {
  if (!t.format || column < 1 || column > t.format->columnCount) return true;
  const ColumnEntry& c = t.format->columns[static_cast<size_t>(column)];
  if (text.size() <= c.width) {
    std::memcpy(record + c.offset, text.data(), text.size());
    std::memset(record + c.offset + text.size(), ' ', c.width - text.size());
    return true;
  }
  const int64_t marks = marked.written;
  PutRecordField(t, record, column, NumberCellText(t, column, text, row));
  return marked.written == marks;
}

bool PutNumberField(const BaseFileObj& t, char* record, int32_t column, double x, int32_t row) {
  return PutNumberText(t, record, column, NumberToText(x), row);
}

void PutNumberCell(BaseFileObj& t, int32_t row, int32_t column, std::string_view text) {
  char record[kRecordBufferSize];
  if (!ReadTableRecord(t, row, record)) return;  // never write back a record that was not read
  PutNumberText(t, record, column, text, row);
  WriteTableRecord(t, row, record);
}

void PutNumberCell(BaseFileObj& t, int32_t row, int32_t column, double x) {
  PutNumberCell(t, row, column, NumberToText(x));
}

void NoteMarkedCellRead() {
  ++marked.read;
  NumberCellNotes |= kMarkRead;
}

int64_t MarkedCellReads() { return marked.read; }

NumberCellNote TakeNumberCellNotes() {
  NumberCellNotes = 0;
  return std::exchange(marked, NumberCellNote{});
}

}  // namespace qdw
