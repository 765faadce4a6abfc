#pragma once
// Milling programs in G-code: the selected figures' contours as rapid moves, plunges and
// cutting moves, flat at the cutting level #511 or following the 3-D surface in steps;
// and the holes file, a drilling cycle at the centre of every selected hole. Chart
// coordinates are written in thousandths with y negated.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// v / 1000 with up to 4 decimals, trailing zeros cut, always signed: 12500 gives +12.5.
std::string FormatGCodeNumber(double v);
// "G1 X12.5000 Y-3.0000" (cutting) or "G0 X..." (rapid).
std::string FormatGCodeMove(double x, double y, bool cutting);
// The opening lines of every program, each ended by CR LF.
std::string GCodeHeaderText();

struct ObjectZLevels {
  std::string down = "G1 Z#511";
  std::string up = "G0 Z#510";
};
// "ZDOWN=-1.5 ZUP=5" in a click command: the down line "G1 Z-1.5" (and the base height
// -1500 chart units for this and the later objects), the up line "G0 Z 5".
ObjectZLevels ReadObjectZLevels(std::string_view command, double& baseHeight);

// The surface between two points in steps of the raster step, the end excluded. Each
// depth is written on the cutting level #511: the surface's own height there plus
// `offset` (chart units).
void AppendSurfaceSegment(std::string& out, double x0, double y0, double offset, double x1, double y1);

// The program of the selected figures; empty when none is selected, or when it would
// pass 256 MB (`tooLong`).
std::string BuildGCodeText(bool& tooLong);
// False when nothing was written: nothing selected, or the file failed (reported).
bool ExportGCode(std::string_view fileName);
// Write mode: the drilling program of the selected holes. Marker mode (write false): a
// square figure at every hole's centre instead, moved by the user offset.
bool ExportGCodeHoles(std::string_view fileName, std::string_view prefix, int32_t size, bool write);

}  // namespace kv
