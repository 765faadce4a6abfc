#pragma once
// Global command 6: the sub-commands that move, copy, order, delete and select the scene
// objects of the main chart and save, load and merge their file. Sub-commands that need
// the chart's dialogs and editors answer that they are not available in this program.
#include <cstdint>
#include <string_view>

#include "kv/graphics/IRect.h"

namespace kv {

struct ValueList;

void ExecChartSubCommand(const ValueList& values);

// The screen point of the last context menu: where "PASTE" puts the clipboard.
extern IPoint PopupPoint;
void CopySelectionToClip();
// The clipboard's objects placed so that its first object's anchor is at the screen
// point; they become the selection. Selected objects are replaced by the paste.
void PasteClipObjects(int32_t x, int32_t y);
// A timed chat line; with 25 held, the oldest makes room.
void PushTimedChatLine(std::string_view text);

}  // namespace kv
