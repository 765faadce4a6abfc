#pragma once
// What the small dialogs decide without a window: the help reference of the next
// general dialog, the reading of an integer entry, and the road to the help viewer.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// Either a help topic alone or "/file <help file> <topic>"; set before asking.
extern std::string DialogHelpRef;

struct HelpTarget {
  std::string file;
  std::string topic;
};
HelpTarget SplitDialogHelpRef(std::string_view ref);

// Starts the help viewer on a file and topic; installed by the layer that owns it.
// Unset, the Help button has nowhere to go and does nothing.
using HelpViewerProc = void (*)(const std::string& file, const std::string& topic);
extern HelpViewerProc HelpViewerHook;

// The entry of the integer dialog as a number within [minimum, maximum]; text that is no
// integer reads as 0 before the limits apply.
int32_t ReadAskedInteger(std::string_view entry, int32_t maximum, int32_t minimum);
// True with `value` when `entry` (blanks around it aside) is a whole number from minimum to
// maximum; false with what the dialog says of it ("Not a whole number: abc", "Allowed
// range: 4 - 100 (300)"), in the configuration's language. Nothing typed is clamped.
bool CheckAskedInteger(std::string_view entry, int32_t maximum, int32_t minimum, int32_t& value, std::string& why);
// Whether the up-down control can stand beside the entry for these values.
bool UpDownFits(int32_t value, int32_t maximum, int32_t minimum);

}  // namespace kv
