#pragma once
// The nomenclature viewer without its window: the state that outlives a viewer (its
// bounds, font size, editing switch and search settings, in the saved state), the state
// of the open viewer that the main window reads, and the rules on names, picked rows and
// new rows.
#include <array>
#include <cstdint>
#include <string>

namespace qdw {

struct BaseFileObj;

extern int32_t NomencViewerMode;   // 1 pick mode, 2 list mode
extern int32_t NomencCloseReason;  // 0 none, 1 picked by Enter, a double-click or Line, 2 Escape
extern uint8_t NomencWholeLine;    // set by the Line button
extern std::string NomencFileName; // the file shown, without "/F"

struct NomencSearch {
  std::string searchText, replaceText;
  uint8_t where = 1, direction = 1, caseSensitive = 0, fromCursor = 0;
};
extern NomencSearch NomencSearchSettings;

// The cell clipboard shared with the table window's cell copy and paste.
extern std::string CellClipboardText;

// Left, top, width, height; start-up values until a viewer stores its own.
std::array<int32_t, 4> NomencViewerBounds();
void SetNomencViewerBounds(const std::array<int32_t, 4>& b);
int32_t NomencViewerFontSize();
void SetNomencViewerFontSize(int32_t size);
bool NomenclatureEditing();
// 0 toggles, 1 sets, 2 clears (the table window's setting command 2100 too).
void SetNomenclatureEditing(int32_t mode);

// "NAME/F" (any case) names NAME; a name without the suffix stays as it is.
std::string NomencFileFromName(const std::string& name);
// The columns of a record joined at their full widths, cut at 255, trailing blanks gone.
std::string PickedRecordText(const BaseFileObj& t, const char* record);
// Column 1 gets the text, column 2 what is left after the first column's width, and so
// on until the text or the columns run out.
void FillRowFromText(BaseFileObj& t, int32_t row, const std::string& text);
// Digits of the row-number pane: log10(rows) + 1 rounded, 10 for an empty table.
int32_t RowNumberDigits(int32_t rowCount);

}  // namespace qdw
