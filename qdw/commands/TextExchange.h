#pragma once
// A block of the current table as a plain text file, one CR LF line per row: either each
// cell at its full width, or the right-trimmed cells separated by one delimiter
// character; on the way the text can move between Windows-1251 and the DOS code page.
#include <cstdint>
#include <string_view>

namespace qdw {

enum TextCodePageMode : int32_t { kTextAsIs = 0, kTextDosToWin = 1, kTextWinToDos = 2 };

// Run error 6, 7; 8 + I/O code when the file cannot be written. A delimiter of 0 writes
// fixed-width lines; finalLineEnd 0 leaves the last line without CR LF.
void ExportBlockText(std::string_view fileName, int32_t finalLineEnd, int32_t r1, int32_t c1, int32_t r2, int32_t c2,
                     int32_t delimiter, int32_t codePageMode);
// Run error 6, 7; 34 + file name when the file cannot be read. Rows beyond the file's
// last line are blanked; a line never fills more than the block's width.
void ImportBlockText(std::string_view fileName, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t delimiter,
                     int32_t codePageMode);

}  // namespace qdw
