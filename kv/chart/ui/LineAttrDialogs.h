#pragma once
// The chart editor's line-style dialogs: one styled line, and the two lines of a channel.
// Both return true on OK with the record changed; otherwise the record is untouched.
#include "kv/graphics/LineFillStyle.h"

namespace kv {

bool RunLineAttrDialog(StyledLineRec& line);
bool RunChanelAttrDialog(ChanelLineRec& lines);

}  // namespace kv
