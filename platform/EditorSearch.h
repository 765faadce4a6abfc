#pragma once
// Where a search of an editor begins: one rule for the text, program and menu editors of
// both programs. A search starts at the caret, so a match that begins there is found;
// when the selection there is what the last search left, it starts past it, so that
// searching again moves on: past a find's first character (a replace then takes the
// find itself), past a replacement whole. "All" runs over the whole text.
#include <cstdint>

namespace platform {

// What the last search left selected in a file, on one line.
struct SearchMark {
  int32_t line = -1, from = 0, to = 0;
  bool replaced = false;
};

// The column of the caret's line where the next search begins; `from` and `to` are the
// columns the selection covers on that line now (equal: nothing selected there).
int32_t SearchStartColumn(const SearchMark& last, int32_t line, int32_t from, int32_t to, int32_t caretColumn,
                          bool replace);

}  // namespace platform
