#pragma once
// Where computed numbers become cell text. A number is never cut to a wrong one: blanks
// a fixed format put in front give way first, then decimals (rounded), and a number whose
// whole part is wider than its column fills the cell with "*" and is noted. A cell of "*"
// read as a number is noted too. The command that did either ends with a run error that
// names the cell (ReportNumberCells of the command machine), so a total that did not fit
// is never taken for one that did, nor computed with.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DecimalText.h"

namespace qdw {

struct BaseFileObj;

// The text of a number (as NumberToText or a fixed format writes it) as it fits `width`;
// empty when its whole part does not. Kv's cells take the same rule.
using platform::FitNumberText;

// What goes into cell (row, column) of `t` for the number's text: the text as it fits,
// or "*" over the column's width, noted. `row` is only named in the error.
std::string NumberCellText(const BaseFileObj& t, int32_t column, std::string_view text, int32_t row);
// False when the cell was marked.
bool PutNumberField(const BaseFileObj& t, char* record, int32_t column, double x, int32_t row);
bool PutNumberText(const BaseFileObj& t, char* record, int32_t column, std::string_view text, int32_t row);
// A cell's text put into a column, as a lookup, a block rule or a block moved does: a
// number (as numbers are written) wider than the column goes in as a number does (its
// leading blanks and decimals give way, else "*"), any other text (0888123456 too) is cut
// to the column; true when a text was cut.
bool PutCellText(const BaseFileObj& t, char* record, int32_t column, std::string_view text, int32_t row);
// A value a person types or pastes into cell (row, column): true with `text` as it goes
// in (a number's decimals give way to the width); false, nothing to write and error 296
// posted, for a number whose whole part the column cannot hold: the cell keeps its value.
bool FitPersonsCellText(const BaseFileObj& t, int32_t row, int32_t column, std::string& text);
// PutTableCell of a number, or of a number's text.
void PutNumberCell(BaseFileObj& t, int32_t row, int32_t column, double x);
void PutNumberCell(BaseFileObj& t, int32_t row, int32_t column, std::string_view text);

using platform::IsOverflowMark;
void NoteMarkedCellRead();
// Marked cells read as numbers so far: an operation compares it before and after reading
// what it computes from, and leaves its result unwritten when a "*" was among them.
int64_t MarkedCellReads();

// Not 0 while marks written or read are noted; tested at the start and end of every line,
// so kept to one word.
[[gnu::visibility("hidden")]] extern uint32_t NumberCellNotes;
struct NumberCellNote {
  int64_t written = 0, read = 0;
  std::string firstCell, firstNumber;  // of the first number marked: "T.BSF(5, 2)", "200003"
};
// The notes so far, emptied.
NumberCellNote TakeNumberCellNotes();

}  // namespace qdw
