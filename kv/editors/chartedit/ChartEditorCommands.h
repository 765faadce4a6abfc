#pragma once
// The chart editor's command road: menus and popups come from menu files whose items
// carry command texts; a picked item's text goes to ExecChartEditorCommand, which
// compares the whole upper-cased text with the editor's command words and runs the
// equal one. Also the tool-button actions, the keys and the close query.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

void ExecChartEditorCommand(std::string_view text);
// The command words in dispatch order (without "HELP " and "ABOUT").
const std::vector<std::string>& ChartEditorCommandWords();

// Tool buttons (EditorButton numbers); `down` is a toggle button's new state.
void EditorButtonClick(int32_t button, bool down);
// Work mode 3 after "E", and so on; true when the key was used. (pointerX, pointerY) is
// the mouse in the drawing box, where Insert adds a node.
bool EditorKeyDown(int32_t virtualKey, uint8_t shift, int32_t pointerX = 0, int32_t pointerY = 0);
// Whether the window may close now; unsaved changes are asked about first.
bool EditorCloseQuery();
// The Ok/Cancel panel of a modal edit: Ok saves first.
void EndModalEdit(bool ok);

}  // namespace kv
