#pragma once
// A whole number a person types into a dialog for a place that takes a range of them (a
// count of rows, a column's width or position, a font size). Nothing typed is clamped or
// read as 0 behind the person's back: the dialog says what it refuses and stays open with
// the typing, for the person to mend.
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

// True with `value` when `text` (blanks around it aside) is a whole number from minimum to
// maximum; false with what the dialog says: "Not a whole number: abc" or "Allowed range:
// 1 - 250 (300)", in the interface's language.
bool CheckNumberEntry(std::string_view text, int32_t minimum, int32_t maximum, int32_t& value, std::string& why);

}  // namespace qdw
