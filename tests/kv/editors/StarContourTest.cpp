// The star of the frame tool: its points, radii and turn.
#include <gtest/gtest.h>

#include <cmath>

#include "kv/chart/contours/Contour.h"
#include "kv/editors/chartedit/DrawTools.h"

namespace kvtest {
namespace {

using namespace kv;

// Builds polygons and stars of radius 1000 about the origin from a table of cases and measures how
// far each node lies from the centre. The builder reads the global Star, so its old settings are
// saved first and put back last.
struct StarCase {
  const char* name;
  int32_t corners, depth;
  bool top;
  int32_t points;
  IPoint first;
};

TEST(StarContour, PolygonsAndStarsHaveTheirPointsRadiiAndTurn) {
  const StarCase cases[] = {
      {"hexagon, a side on top", 6, 0, false, 7, {500, -866}},
      {"hexagon, a corner on top", 6, 0, true, 7, {0, -1000}},
      {"star of five", 5, 400, true, 11, {0, -1000}},
      {"no corners", 0, 0, false, 0, {0, 0}},
  };
  const StarSettings saved = Star;
  for (const StarCase& c : cases) {
    SCOPED_TRACE(c.name);
    Star = StarSettings{};
    Star.depth = c.depth;
    TContObj contour;
    BuildStarContour(contour, 1000, c.corners, c.top);
    // count leaves out the start point: a hexagon has the start and six nodes, the last one back
    // at the start, which makes 7.
    ASSERT_EQ(contour.count == 0 ? 0 : contour.count + 1, c.points);
    if (c.points == 0) continue;
    EXPECT_EQ(contour.start, c.first);
    EXPECT_EQ(contour.closed, 1);
    int32_t i = 1;
    // The start is point 0, so i begins at 1; with a depth of 400 the odd nodes lie at 600.
    for (const TNodeObj* n = contour.first; n; n = n->next, ++i)
      EXPECT_NEAR(std::hypot(n->anchor.x, n->anchor.y), c.depth != 0 && i % 2 == 1 ? 1000 - c.depth : 1000, 1);
  }
  Star = StarSettings{};
  TContObj none;
  BuildStarContour(none, 0, 6, false);
  EXPECT_EQ(none.count, 0) << "a radius of 0 gives nothing to divide by";
  Star = saved;
}

}  // namespace
}  // namespace kvtest
