#pragma once
// Rules that rewrite every cell of a block of the current table: fill, carry down,
// number formats, clean-up, dates, letter case and code page, a function applied to
// each cell, scrambling, hours and transposition.
#include <cstdint>
#include <string_view>

namespace qdw {

// How ApplyToBlockCells hands a cell to its function: 0 the trimmed text as a value
// (a number when it reads as one), 1 always as a text, 2 scramble. Set by the block
// command just before the call.
extern int32_t BlockArgumentStyle;

void FillBlock(std::string_view text, int32_t r1, int32_t c1, int32_t r2, int32_t c2);
// 2 fills blank cells from the cell above, 3 blanks repeats of the cell above.
void CarryDownBlock(int32_t mode, int32_t r1, int32_t c1, int32_t r2, int32_t c2);
// Decimals code: + 200 fills with zeros on the left, + 100 keeps trailing zeros.
void FormatBlockNumbers(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t width, int32_t decimals);
// "+" blank to 0, "-" 0 to blank, "," and "." decimal separators, "0" one blank between
// words, "_" no blanks; "/" and "s" leave the cells.
void CleanBlockCells(char rule, int32_t r1, int32_t c1, int32_t r2, int32_t c2);
// "+" date texts to day numbers, "-" day numbers to date texts.
void ConvertBlockDates(char direction, int32_t r1, int32_t c1, int32_t r2, int32_t c2);
// "U" upper case, "L" lower case, "W" DOS to Windows, "D" Windows to DOS.
void ConvertBlockText(char letter, int32_t r1, int32_t c1, int32_t r2, int32_t c2);
// Function n of the function table (or the pending program name for -101) with the
// expression tail applied to each cell; mode 5 and 6 convert hours and minutes.
void ApplyToBlockCells(int32_t mode, int32_t function, std::string_view tail, int32_t r1, int32_t c1, int32_t r2,
                       int32_t c2);
// Mirrors a square block about its main diagonal; other blocks are run error 7.
void TransposeBlock(int32_t r1, int32_t c1, int32_t r2, int32_t c2);

}  // namespace qdw
