#pragma once
// What programs read of the scene objects: a property of one object, an object found by
// its title, its identifier or a chart point, counts of the set and the frame time.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct FrameClock;

// Fills `out` (empty when the set, the code or the object is missing).
void QueryObjectProperty(int32_t& object, std::string_view text, int32_t code, std::string& out);

// The main window's frame clock; none: no frame time is known.
extern const FrameClock* MainFrameClock;

// A real as the run-time library writes it by default: " 1.00000000000000E+0003".
std::string LongRealText(double v);

}  // namespace kv
