// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"

#include "qdw/tablewindow/ui/CellNomenclature.h"

#include <string>

#include "platform/qt/QtText.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/NomencStackObj.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/ui/GridView.h"
#include "qdw/tablewindow/ui/NomenclatureViewer.h"

namespace qdw {

void RunCellNomenclature(GridView& grid) {
  BaseFileObj* t = grid.Table();
  if (!t) return;
  qdFileStatusObj& s = grid.Status();
  grid.StoreEditBox();
  NomencLink link;
  int index = -1;
  if (NomencLinks) NomencStackFind(*NomencLinks, s.currentRow, s.currentColumn, grid.TableName(), index, link);
  std::string name;
  bool fromCell = index >= 0;
  if (fromCell) {
    name = link.Name();
  } else {
    // No list is attached to the cell: one is asked for, offered from the history.
    HardStack* history = RecentLists[7];
    if (history && history->count > 0) name = HardStackTextAt(*history, history->count - 1);
    if (!AskTextValue(CaptionText(253), CaptionText(12) + ":", name)) return;
    name = TrimBlanks(name);
    if (name.empty()) return;
    if (history) PushRecentLine(*history, name);
    fromCell = true;
  }
  const std::string start = fromCell ? TrimBlanks(GetTableCell(*t, s.currentRow, s.currentColumn)) : "";
  std::string record(kRecordBufferSize, ' ');
  std::string text;
  int32_t kind = 1;
  bool picked = false;
  const std::string file = AddBsfExtension(NomencFileFromName(name));  // "/F" only marks a sorted list
  RunNomenclature(file, start, record.data(), kind, text, picked, &grid);
  if (!picked) return;
  if (!RequireEditUnlocked()) return;
  const int32_t row = s.currentRow, column = s.currentColumn;
  if (kind == 1) {
    const size_t width = t->format->columns[static_cast<size_t>(column)].width;
    if (text.size() > width) text.resize(width);
    grid.Model().StoreCell(row, column, TrimBlanksSide(text, 2));
  } else {
    // A Line pick: the picked row's fields across the cursor row from the cursor column.
    BaseFileObj list;
    OpenTableFile(list, file);
    for (int32_t c = 1; list.open && c <= list.format->columnCount && column + c - 1 <= t->format->columnCount; ++c)
      grid.Model().StoreCell(row, column + c - 1, GetRecordField(list, record.data(), c));
    if (list.open) CloseTableFile(list);
  }
  grid.RefreshEditBox();
  grid.PlaceEditBox(row, column);
  grid.RedrawGrid();
}

}  // namespace qdw
