#pragma once
// Dimensions drawn as chart objects beside a contour's segment or node: a length
// dimension (extension lines, a dimension line with two arrowheads and its text on a
// white plate) and an angle dimension (an arc band with arrowheads at a node and the
// turning angle on a plate). Each is made of plain figures and vector texts appended to
// the main set, so it prints, exports and edits like any other object.
#include <cstdint>
#include <string>

namespace kv {

struct TContObj;

// Zero factors count as 1.0; an empty text writes the length; width 0 counts as 1.
struct LengthDimensionSettings {
  double offsetFactor = 0;
  double extensionFactor = 0;
  double arrowWidthFactor = 0;
  double arrowSizeFactor = 0;
  double textSizeFactor = 0;
  std::string text;
  int32_t lineColor = 0;
  int32_t textColor = 0;
  int32_t lineWidth = 0;
};

struct AngleDimensionSettings {
  double arcRadius = 100.0;     // pixels
  double bandHalfWidth = 0.5;   // pixels
  double arrowHalfWidth = 4.0;  // pixels; 0 no arrowheads
  double segmentLength = 4.0;   // pixels of one arc step
  std::string text;             // empty: the angle in degrees
  int32_t arcColor = 0x010101;
  int32_t textColor = 0x010101;
  int32_t textBackColor = 0xFFFFFF;
  int32_t arrowSegments = 3;
  int32_t textHeight = 22;  // pixels
};

// The segment that ends at node n (n >= 1). Nothing for a segment of length 0.
void AddLengthDimension(const TContObj& contour, int32_t n, const LengthDimensionSettings& settings);
// The turn at node n's anchor between the segment before and the one after it; nothing
// without a next node.
void AddAngleDimension(const TContObj& contour, int32_t n, const AngleDimensionSettings& settings);

// The editor's commands on the current node of the one selected object.
void AddLengthDimensionAtNode();
void AddAngleDimensionAtNode();
// For programs: node c of contour b of the figure at position a; nothing when a x b <= 0
// or the object, contour or node is not there. `sizeFactor` 0 keeps the settings' own.
void AddLengthDimensionAt(const std::string& text, int32_t a, int32_t b, double sizeFactor, int32_t c,
                          const LengthDimensionSettings& settings);

}  // namespace kv
