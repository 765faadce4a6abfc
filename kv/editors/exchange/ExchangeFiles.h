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

// What an import left out because what takes it was full (a contour, a record's share,
// the chart): how many, the limit, and the places where the first few runs of them began.
struct LeftOutItems {
  int32_t count = 0;
  int32_t limit = 0;
  int32_t runs = 0;
  std::vector<int32_t> first;  // at most 5
  // `n` more left out at `place`; a new run counts its place, the rest of a run does not.
  void Note(int32_t place, int32_t n, bool newRun);
};

// What an import could not take, for one message at its end: the lines (or records)
// skipped as damaged, with the first few of their numbers, and what was left out.
struct SkippedRecords {
  int32_t count = 0;
  std::vector<int32_t> first;  // at most 5
  bool records = false;        // the places are record numbers, not lines
  LeftOutItems points;         // past a contour's nodes, or what one record gives
  LeftOutItems objects;        // past the chart's objects
  int32_t known = 0;           // records of the format that were read: none, and it is not of it
  void Note(int32_t line);
  // "3 damaged lines skipped (lines 4, 9, 12); 4001 points left out: a contour holds at
  // most 16000 (lines 16002, 20003)", in the configuration's language; empty when none.
  std::string Text() const;
};

// "Wrong file format": a file of none of the records its import reads.
constexpr int32_t kErrExchangeFormat = 43;

// Reads the whole file; false (with the error on the stack) when it cannot be read.
bool ReadExchangeFile(std::string_view name, std::string& bytes);
// Creates or replaces the file with the text; a failure is put on the error stack.
bool WriteExchangeFile(std::string_view name, std::string_view text);

}  // namespace kv
