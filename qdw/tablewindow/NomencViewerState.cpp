/*
 * Keeps what a nomenclature viewer leaves behind between openings and turns names, records and
 * text into one another for it. Bounds, font size and the editing switch live in the global
 * SavedState, so a setter's change is seen by the next getter call; the plain globals start afresh
 * with the program. The text helpers work through a table's columns, which are numbered from 1.
 */
#include "qdw/tablewindow/NomencViewerState.h"

#include <cmath>
#include <cstring>

#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/SavedState.h"

namespace qdw {

int32_t NomencViewerMode = 1;
int32_t NomencCloseReason = 0;
uint8_t NomencWholeLine = 0;
std::string NomencFileName;
NomencSearch NomencSearchSettings;
std::string CellClipboardText;

// The saved state keeps them in its viewer section: the editing switch, the font size and
// the bounds; zeros there (no viewer yet) stand for the start values.
std::array<int32_t, 4> NomencViewerBounds() {
  std::array<int32_t, 4> b{};
  std::memcpy(b.data(), SavedState.viewerBlock.data(), sizeof b);
  // Only width and height decide: a left or top of zero or less is kept as a valid position, while
  // an empty size replaces all four values.
  if (b[2] <= 0 || b[3] <= 0) b = {ScaleByScreen(200), ScaleByScreen(80), ScaleByScreen(450), ScaleByScreen(370)};
  return b;
}

void SetNomencViewerBounds(const std::array<int32_t, 4>& b) {
  std::memcpy(SavedState.viewerBlock.data(), b.data(), sizeof b);
}

int32_t NomencViewerFontSize() { return SavedState.viewerInt > 0 ? SavedState.viewerInt : 10; }
void SetNomencViewerFontSize(int32_t size) { SavedState.viewerInt = size; }

bool NomenclatureEditing() { return SavedState.viewerByte != 0; }

void SetNomenclatureEditing(int32_t mode) {
  uint8_t& flag = SavedState.viewerByte;
  if (mode == 0) flag = flag ? 0 : 1;
  if (mode == 1) flag = 1;
  if (mode == 2) flag = 0;
}

std::string NomencFileFromName(const std::string& name) {
  const std::string upper = UpcaseCyrText(name);
  const size_t at = upper.find("/F");
  if (at != std::string::npos && at + 2 == upper.size()) return name.substr(0, at);
  return name;
}

// Joining stops as soon as the text reaches kMaxText, so later columns are not fetched; the last
// one added may overshoot and is cut before the blanks are trimmed.
std::string PickedRecordText(const BaseFileObj& t, const char* record) {
  std::string text;
  for (int32_t c = 1; c <= t.format->columnCount && text.size() < kMaxText; ++c) text += GetRecordField(t, record, c);
  if (text.size() > kMaxText) text.resize(kMaxText);
  return TrimBlanksSide(text, 2);
}

// Each cell is handed the whole remainder; the column's width only decides where the next column
// starts. With widths 4 and 6, "ABCDEFG" gives column 2 "EFG".
void FillRowFromText(BaseFileObj& t, int32_t row, const std::string& text) {
  std::string rest = text;
  for (int32_t c = 1; c <= t.format->columnCount && !rest.empty(); ++c) {
    PutTableCell(t, row, c, rest);
    const size_t width = t.format->columns[static_cast<size_t>(c)].width;
    rest = rest.size() > width ? rest.substr(width) : std::string();
  }
}

int32_t RowNumberDigits(int32_t rowCount) {
  if (rowCount <= 0) return 10;
  // 30 rows give 1.48 + 1, rounded to 2; 400 rows give 2.60 + 1, rounded to 4.
  return static_cast<int32_t>(std::lround(std::log10(static_cast<double>(rowCount)) + 1));
}

}  // namespace qdw
