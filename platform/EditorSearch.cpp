/*
 * Moves a repeated search on only while caret and selection stand exactly where the last one left
 * them.
 */
#include "platform/EditorSearch.h"

namespace platform {

int32_t SearchStartColumn(const SearchMark& last, int32_t line, int32_t from, int32_t to, int32_t caretColumn,
                          bool replace) {
  const bool ownSelection = from < to && caretColumn == from && last.line == line && last.from == from && last.to == to;
  if (!ownSelection) return caretColumn;
  if (last.replaced) return to;
  // For a match at 4 to 7, a find resumes at 5, a replace at 4.
  return replace ? from : from + 1;
}

}  // namespace platform
