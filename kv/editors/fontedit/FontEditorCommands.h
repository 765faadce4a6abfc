#pragma once
// The vector-font editor's command road: its menus carry command texts, and a picked
// item's text goes to ExecFontCommand, which compares the whole upper-cased text with the
// editor's thirty words and runs every equal one. Also the tool buttons, the keys, the
// tool commands on figures and nodes, and the close query.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

void ExecFontCommand(std::string_view text);
const std::vector<std::string>& FontCommandWords();

// A tool button (FontButton) was clicked; `down` is a toggle button's new state.
void FontButtonClick(int32_t button, bool down);
// True when the key was used.
bool FontKeyDown(int32_t virtualKey, int32_t pointerX, int32_t pointerY);
// Whether the window may close now; unsaved changes are asked about first.
bool FontCloseQuery();

void DeleteFontSelection();
void JoinGlyphFigures();
void SelectAllFontObjects();
// The node buttons of node editing (FontButton numbers).
void FontNodeButton(int32_t button);
// Node kinds of the picked nodes: 1 straight, 2 curve, 4 smooth, 8 symmetric.
void ConvertPickedFontNodes(uint8_t kind);
void InsertNodeAtPointer(int32_t x, int32_t y);
// The band of the rendered view to the clipboard, or to a file of the type (7 BMP, 21
// JPEG, 27 GIF); the band is gone afterwards.
void CopyBandToClipboard();
void ExportBand(int32_t fileType);

}  // namespace kv
