#pragma once
// Picking the cursor cell's text from its nomenclature (menu item 607).
namespace qdw {

class GridView;

// The cell's attached nomenclature, or one asked for, opens with the cell's text as the
// search text; a pick goes into the cell, a Line pick across the row from the cell.
void RunCellNomenclature(GridView& grid);

}  // namespace qdw
