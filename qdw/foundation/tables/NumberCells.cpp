/*
 * Turns computed numbers into cell text that fits a column, and marks the cell with "*" when the
 * whole part cannot fit. The column's width comes from the table's format, FitNumberText does the
 * shortening, and the result goes into a record buffer or, through PutNumberCell, to the table
 * itself. Marks and reads of marked cells add up in one process-wide note, with NumberCellNotes as
 * its quick flag word. TakeNumberCellNotes hands the note over and empties both. Typed values take
 * another path: FitPersonsCellText refuses them with an error instead of marking the cell.
 */
#include "qdw/foundation/tables/NumberCells.h"

#include <cstring>
#include <utility>

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

uint32_t NumberCellNotes = 0;

namespace {

constexpr uint32_t kMarkWritten = 1, kMarkRead = 2;

NumberCellNote marked;

void NoteMarkedNumber(const BaseFileObj& t, int32_t column, std::string_view text, int32_t row) {
  // Only the first mark since the notes were taken records its cell and number; later ones just
  // raise the count.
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
  // An empty fit for a text that was not empty means the whole part is too wide: 200003 in a
  // column of 4 becomes "****".
  if (fit.empty() && !text.empty()) {
    fit.assign(width, '*');
    NoteMarkedNumber(t, column, text, row);
  }
  return fit;
}

bool PutNumberText(const BaseFileObj& t, char* record, int32_t column, std::string_view text, int32_t row) {
  if (!t.format || column < 1 || column > t.format->columnCount) return true;
  const ColumnEntry& c = t.format->columns[static_cast<size_t>(column)];
  // Text that already fits is copied and padded with blanks to the full width, so nothing of an
  // older, longer value is left behind it.
  if (text.size() <= c.width) {
    std::memcpy(record + c.offset, text.data(), text.size());
    std::memset(record + c.offset + text.size(), ' ', c.width - text.size());
    return true;
  }
  // NumberCellText does not return whether it marked the cell, so a change in the running count
  // tells it.
  const int64_t marks = marked.written;
  PutRecordField(t, record, column, NumberCellText(t, column, text, row));
  return marked.written == marks;
}

bool PutNumberField(const BaseFileObj& t, char* record, int32_t column, double x, int32_t row) {
  return PutNumberText(t, record, column, NumberToText(x), row);
}

bool PutCellText(const BaseFileObj& t, char* record, int32_t column, std::string_view text, int32_t row) {
  if (!t.format || column < 1 || column > t.format->columnCount) return false;
  const size_t width = t.format->columns[static_cast<size_t>(column)].width;
  while (text.size() > width && text.back() == ' ') text.remove_suffix(1);
  // Returns false even when the number was marked, because true here means only that a text was
  // cut.
  if (text.size() > width && platform::IsWrittenNumber(text)) {
    PutNumberText(t, record, column, text, row);
    return false;
  }
  PutRecordField(t, record, column, text);
  return text.size() > width;
}

bool FitPersonsCellText(const BaseFileObj& t, int32_t row, int32_t column, std::string& text) {
  if (!t.format || column < 1 || column > t.format->columnCount) return true;
  const size_t width = t.format->columns[static_cast<size_t>(column)].width;
  while (text.size() > width && text.back() == ' ') text.pop_back();
  if (text.size() <= width) return true;
  std::string_view number = text;
  while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
  double x = 0;
  if (!ReadRealText(number, x)) return true;  // a text is cut to the column as ever
  std::string fit = FitNumberText(text, width);
  if (fit.empty()) {
    ReportErrorWithText(296, ShownFileName(t.dataFileName) + "(" + std::to_string(row) + ", " + std::to_string(column) +
                                 ") = " + std::string(number));
    return false;
  }
  text = std::move(fit);
  return true;
}

void PutNumberCell(BaseFileObj& t, int32_t row, int32_t column, std::string_view text) {
  // Only the cell's bytes go to the file: the rest of the record stays whoever's it is.
  if (!TableStillOurs(t) || !t.format || column < 1 || column > t.format->columnCount) return;
  char record[kRecordBufferSize];
  PutNumberText(t, record, column, text, row);
  WriteTableCellOf(t, row, column, record);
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
  // The read count goes back to 0 too, so a MarkedCellReads value taken before this call cannot be
  // compared with one taken after it.
  NumberCellNotes = 0;
  return std::exchange(marked, NumberCellNote{});
}

}  // namespace qdw
