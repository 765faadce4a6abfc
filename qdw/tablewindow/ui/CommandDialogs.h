#pragma once
// The small modal dialogs that collect the arguments of built-in menu commands: two
// numbers (column and width, a column range, a number format), search and replace, the
// group command, text export and import, and column or row arithmetic. Each routine makes
// its dialog, fills it, runs it and reads it back.
#include <cstdint>
#include <string>

#include "qdw/tablewindow/MenuCommandLines.h"

namespace qdw {

// variant 1 insert a column (position, width), 2 a column range, 3 width and decimals.
bool RunColumnDialog(int variant, int32_t& first, int32_t& second, int32_t firstMin, int32_t firstMax,
                     int32_t secondMin, int32_t secondMax);

// Search settings edited in place; replaceMode shows the replace parts. finish: search
// 1 stop at the cell, 2 count all; replace 1 first only, 2 all.
struct SearchDialogState {
  uint8_t finish = 1;
  uint8_t promptBeforeReplace = 1;
  uint8_t replaceAll = 0;
};
extern SearchDialogState SearchDialog;
bool RunSearchDialog(TableSearchSettings& s, bool replaceMode);

bool RunGroupDialog(int32_t& leading, int32_t& from, int32_t& to, int32_t& truncate, int32_t lowest, int32_t highest);

// mode 1 export, 2 import.
bool RunTextExportDialog(int32_t mode, std::string& fileName, uint8_t& selectedOnly, int32_t& conversion,
                         int32_t& delimiter);

// The settings and the command text come back also after Cancel.
bool RunOperation23Dialog(Operation23Settings& s, std::string& command);

}  // namespace qdw

namespace qdw {

// The colour dialog: red, green and blue bars and a brightness bar that moves all three;
// the old colour beside the new. True on OK with `colour` the new one.
bool RunColourDialog(const std::string& heading, uint32_t& colour);

}  // namespace qdw

namespace qdw {

// Attach or delete a nomenclature link; true for OK and for Delete Link (`remove` set).
// A name ending in "/F" comes back without it and with `sorted` set.
bool RunAttachNomenclatureDialog(std::string& name, int32_t& column, int32_t& firstRow, int32_t& lastRow,
                                 uint8_t& sorted, uint8_t& remove);

}  // namespace qdw

namespace qdw {

// Asks for a nomenclature table, offering the names entered before (newest first). On OK
// `name` is the entered name, trimmed and upper-cased; the history is kept either way.
bool RunOpenNomenclatureDialog(std::string& name, uint8_t& searchAfterOpen);

}  // namespace qdw
