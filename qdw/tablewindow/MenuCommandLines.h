#pragma once
// The command lines that the built-in menu items compose: each item gathers the cursor,
// the block or a dialog's answer and writes one line of the command language, as if the
// user had typed it. Words come from the language tables by number.
#include <cstdint>
#include <string>
#include <string_view>

#include "qdw/foundation/core/StatusObjects.h"

namespace qdw {

// Command word n and block sub-word n of the current command language.
std::string CommandWordText(int n);
std::string SubWordText(int n);

// "(r1,c1,r2,c2)" of the status's block.
std::string BlockArgumentText(const qdFileStatusObj& s);
bool HasBlock(const qdFileStatusObj& s);

// The line of a built-in item that needs nothing beyond the cursor and the block (block
// sub-commands, sorting, totals, numbering, column functions); empty for other tags.
std::string ComposeBlockItemLine(int32_t tag, const qdFileStatusObj& s);

// The column-function item's answer: "&name" names a function, any other text follows
// the block as it stands. False (with nothing set) for an "&" after the first character.
bool SplitBlockFunctionText(std::string_view text, std::string& function, std::string& tail);

// The text exchange file with its delimiter (1 comma, 2 tab) and code-page (1 DOS,
// 2 Windows) prefixes.
std::string ExchangeFileArgument(std::string_view file, int32_t delimiter, int32_t codePage);

// Search settings as the search dialog keeps them in the saved state.
struct TableSearchSettings {
  std::string searchText, replaceText;
  // where (1 table, 2 cursor column, 3 block), direction (1 forward, 2 backward), case
  // sensitive, start from the cursor
  uint8_t options[4] = {1, 1, 0, 1};
};
TableSearchSettings LoadTableSearch();
void StoreTableSearch(const TableSearchSettings& s);
// FIND or REPLACE with the option text of the settings.
std::string ComposeSearchLine(const TableSearchSettings& s, bool replace, bool replaceMode);

// The go-to answer "row[,column]": 0 or missing keeps the cursor's part; clamped to the
// table. False when the text is no list of numbers.
bool ParseGoToCell(std::string_view text, int32_t rows, int32_t columns, int32_t& row, int32_t& column);

// The selection target "NAME" with trailing flags "-", "&", "/" in any order: the name
// with ".BSF" added when it has no extension and the flags in the order "-&/".
void SplitSelectionTarget(std::string_view text, std::string& name, std::string& flags);

// Whether the text holds only Latin letters, digits and the characters of a path.
bool IsLatinFileName(std::string_view name);

}  // namespace qdw

namespace qdw {

// The group dialog's argument text: leading, from, to, truncate; from and to both 0
// unless 1 <= from <= to.
std::string FormatGroupArguments(int32_t leading, int32_t from, int32_t to, int32_t truncate);
// Pieces cut at ","; variables without a piece keep their values.
void ParseGroupArguments(std::string_view text, int32_t& leading, int32_t& from, int32_t& to, int32_t& truncate);

// The column (kind 1) or row (kind 2) arithmetic settings and the line they make.
struct Operation23Settings {
  uint8_t kind = 1;
  int32_t first = 0, second = 0, result = 0, from = 0, to = 0;
  char op = '+';
};
std::string FormatOperation23Command(const Operation23Settings& s);

// The leading decimal integer of a text (blanks and a sign allowed), 0 when none.
int32_t LeadingNumber(std::string_view text);

}  // namespace qdw
