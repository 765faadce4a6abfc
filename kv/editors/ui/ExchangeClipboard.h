#pragma once
// The enhanced metafile that another program left on the clipboard, for the chart
// editor's metafile import.
#include <string>

namespace kv {

// The metafile's bytes, empty when the clipboard holds none.
std::string ReadClipboardMetafile();

}  // namespace kv
