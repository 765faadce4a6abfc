#pragma once
// Small services of the command machine: most-recent-first line lists, typed reads of an
// evaluated argument list, splitting at the first parenthesis group, and the search
// options with their range in the current table.
#include <cstdint>
#include <string>
#include <string_view>

#include "qdw/foundation/language/ExprValue.h"
#include "qdw/foundation/core/HardStack.h"

namespace qdw {

// Pushes the line (trailing blanks removed; an empty line is not recorded) on top. A
// line with a "." replaces the entry with the same first word (FindRecentLine);
// otherwise a full list loses its oldest entry.
void PushRecentLine(HardStack& list, std::string_view line);
// 1-based position of the newest line whose first word is the text's first word in any
// case (the lines' first words are file names, kept as they were given); 0 when there
// is none or the text has no ".".
int FindRecentLine(const HardStack& list, std::string_view text);

// Argument n (1-based) of the list when it exists and has the kind asked for, else the
// variable keeps its value. GetArgText wants a non-empty text, GetArgInt and
// GetArgNumber a non-zero number, GetArgBool any number (1 when it rounds to 1).
// GetArgInt rounds halves to even; a value outside 32 bits sets run error 37 instead.
void GetArgText(const ExprValueList& list, std::string& text, int n);
void GetArgInt(const ExprValueList& list, int32_t& value, int n);
void GetArgBool(const ExprValueList& list, uint8_t& value, int n);
void GetArgNumber(const ExprValueList& list, double& value, int n);

// before "(" inside ")" after, at the first complete group of the trimmed text. Without
// one: before "", after the whole text, inside untouched. A ")" that closes nothing sets
// run error 59.
void SplitAtParentheses(std::string_view text, std::string& before, std::string& inside, std::string& after);

// The options of the table search: scope, column mode, case option, direction, start
// (each 1 or 2), the text, the range and the hit counter.
struct SearchOptions {
  uint8_t option[5] = {1, 1, 1, 1, 1};
  std::string text;
  int32_t firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
  int32_t hitCount = 0;
};
extern SearchOptions TableSearch;

// Options 0 become 1; with a search text each must then be 1 or 2 (error 13 posted for
// each that is not). Stores options and text and, with a current table, the range in
// it: the whole table, the status block for scope 2, the cursor column for column mode 2.
void SetSearchOptions(std::string_view text, int s1, int s2, int s3, int s4, int s5);

}  // namespace qdw
