#pragma once
// Mask rows: ordinary rows of the current table whose cells are conditions on the cells
// of the same column (a text that must occur, a pattern with "@" for any character, or
// a comparison such as ">=10"). Rows that satisfy them are copied into another table.
#include <cstdint>
#include <string_view>
#include <vector>

namespace qdw {

struct BaseFileObj;

enum MaskKind : int32_t { kMaskContains = 1, kMaskPattern, kMaskAtLeast, kMaskAtMost, kMaskNotEqual, kMaskBelow,
                          kMaskEqual, kMaskAbove };
constexpr int kMaskAnd = 18;
constexpr int kMaskOr = 19;

struct MaskItem {
  int32_t column = 0;
  int32_t kind = 0;
  double number = 0;
  std::string_view text;  // contains: upper-cased, trimmed; pattern: the whole cell
};

// The items of a mask record, in column order; texts point into `storage`.
void BuildMaskList(std::vector<MaskItem>& list, std::vector<char>& storage, const BaseFileObj& t, const char* mask);
bool MatchMaskRecord(const std::vector<MaskItem>& list, const BaseFileObj& t, const char* record, int type);

// Every row matching the mask row (or mask rows m and m + 1) into a new table of the
// current table's columns; the mask rows themselves are always copied.
void SelectByMask(std::string_view output, int32_t invert, int32_t twoMasks, int type, int32_t maskRow);
// Rows (with `filter`: those matching the AND mask in the row after the map row) appended
// to the output table, source column a going to the output column named in cell a of
// the map row.
void ExtractColumns(std::string_view output, int32_t filter, int32_t mapRow);

}  // namespace qdw
