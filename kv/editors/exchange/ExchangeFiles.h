#pragma once
// What the plotter, milling, CAD and record files share: lines read from outside bytes,
// exported text built whole in memory and written in one step (so a failed write never
// leaves half a file), and the report of records an import had to skip.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Coordinates beyond the chart's world are refused by the readers: nothing inside the
// editor is meant to hold them, and their differences would overflow.
constexpr int32_t kMaxExchangeCoordinate = 500000000;
// Files larger than this are not read as plotter or record files.
constexpr size_t kMaxExchangeFileBytes = size_t(64) << 20;

// Why an export wrote no file: nothing was selected.
std::string NothingSelectedText();

// Splits at CR LF, LF or CR; a last line without an end counts.
std::vector<std::string_view> SplitExchangeLines(std::string_view text);

// The lines of an import that were skipped as damaged: their count and the first few
// line numbers, for one message at the end.
struct SkippedRecords {
  int32_t count = 0;
  std::vector<int32_t> first;  // at most 5
  void Note(int32_t line);
  // "3 damaged lines skipped (lines 4, 9, 12)" or empty when none.
  std::string Text() const;
};

// Reads the whole file; false (with the error on the stack) when it cannot be read.
bool ReadExchangeFile(std::string_view name, std::string& bytes);
// Creates or replaces the file with the text; a failure is put on the error stack.
bool WriteExchangeFile(std::string_view name, std::string_view text);

}  // namespace kv
