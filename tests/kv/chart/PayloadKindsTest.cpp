// The payload kinds (channels, envelopes, guide grids, glyph descriptors, vector fonts,
// vector texts, plates, plain texts) and the chart file that carries them all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kv/chart/objects/Chanel.h"
#include "kv/chart/contours/ContourAlgorithms.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/objects/Envelope.h"
#include "kv/chart/fonts/GlyphFit.h"
#include "kv/chart/objects/GroupObj.h"
#include "kv/chart/fonts/GuideGrid.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/IntArrays.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/support/TempDir.h"

using namespace kv;
using kvtest::Figure;
using kvtest::FigureObject;
using kvtest::Square;

namespace {

// Most tests here build a small object by hand, run one operation and compare the result with
// numbers worked out beforehand; the stored kinds are also written, read back and compared byte by
// byte. Node, Wrap and SquareFont supply the objects, and the vector text tests first save that
// font into a temporary folder because a text loads its font from a file. Damaged input must be
// refused, and where a test provokes an error it clears the error state before checking for the
// next one. The anchors listed here begin with the start point, so a closed contour shows it
// twice.
std::vector<IPoint> FirstContourAnchors(const TPolyObj& f) {
  std::vector<IPoint> out;
  const TContObj& c = f.contour(1);
  out.push_back(c.start);
  for (const TNodeObj* n = c.first; n; n = n->next) out.push_back(n->anchor);
  return out;
}

std::unique_ptr<TChanNode> Node(IPoint p, int32_t w, std::string name) {
  auto n = std::make_unique<TChanNode>();
  InitChanNode(*n, p, w);
  n->name = std::move(name);
  return n;
}

// A font with one glyph, a square at code 65, fitted at the current zoom.
std::unique_ptr<TVFontObj> SquareFont() {
  auto font = std::make_unique<TVFontObj>();
  InitVFont(*font);
  ClearVFontSlot(*font, 0);
  NewVFontGlyph(*font, 'A');
  auto square = Figure({Square(0, -400000, 300000, 0)});
  CopyPoly(*font->outline['A'], *square);
  // The guide lies on the square's right edge at 300000, which gives the fitting something to tie
  // to. Refitting comes last because it needs both the outline and the guide.
  AddGNodeChild(font->fontGrid->x.root, 300000, 0, 1);
  RefitVFont(*font);
  return font;
}

// Only the kind is set. The caller has to fill in the matching payload pointer before the object
// goes into a set.
std::unique_ptr<KvChartObject> Wrap(uint32_t kind) {
  auto o = std::make_unique<KvChartObject>();
  o->attr.kind = kind;
  return o;
}

class Payloads : public kvtest::ChartFixture {};

TEST_F(Payloads, AChannelOutlineFollowsItsBands) {
  TChanel ch;
  InitChanel(ch, {0, 0}, 10);
  ch.rootNode = Node({100, 0}, 4, "N2");
  auto outline = BuildChanelOutline(ch, 0);
  ASSERT_NE(outline, nullptr);
  // n = (u.y, -u.x) = (0, -1): R - 5n = (0, 5), N - 2n = (100, 2); positive area keeps it.
  const std::vector<IPoint> expected{{0, 0}, {0, 5}, {100, 2}, {100, -2}, {0, -5}, {0, 0}};
  auto got = FirstContourAnchors(*outline);
  // The same points walked in the other direction are accepted here; the direction itself is
  // settled by the area check below.
  if (outline->contour(1).area < 0 || got != expected) std::reverse(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  EXPECT_GT(outline->contour(1).area, 0);
  // A channel without a root node has no band to outline, and the result is null rather than an
  // empty figure.
  TChanel bare;
  InitChanel(bare, {0, 0}, 3);
  EXPECT_EQ(BuildChanelOutline(bare, 0), nullptr);
}

TEST_F(Payloads, ChildrenAreVisitedByDecreasingTurnAndNamedInPreOrder) {
  TChanel ch;
  InitChanel(ch, {0, 0}, 10);
  ch.rootNode = Node({100, 0}, 8, "");
  auto up = Node({200, -100}, 4, ""), down = Node({200, 100}, 4, "");
  TChanNode* downPtr = down.get();
  // Insert positions count from 1, as does the index FindChanNodeParent returns, while the
  // children vector is read from 0.
  InsertChanNodeChild(*ch.rootNode, 1, up);
  InsertChanNodeChild(*ch.rootNode, 2, down);
  SortChanNodeChildren(*ch.rootNode, ch.root);
  EXPECT_EQ(ch.rootNode->children[0].get(), downPtr);  // y down: the clockwise turn
  EXPECT_GT(ch.rootNode->children[0]->angle, 0);
  RenameChanelNodes(ch);
  EXPECT_EQ(ch.rootNode->name, "N2");
  EXPECT_EQ(ch.rootNode->children[0]->name, "N3");
  EXPECT_EQ(ch.rootNode->children[1]->name, "N4");
  ch.rootNode->children[0]->name = "N9";
  // The names in use are now N2, N9 and N4, so the least free number is 3 and not one past the
  // highest.
  EXPECT_EQ(NewChanNodeName(ch), "N3");
  // A width has no direction, so with factors of 2 and 0.5 it takes a single one, here 0.5: 10
  // becomes 5 and 8 becomes 4.
  ScaleChanel(ch, 0, 0, 2, 0.5);
  EXPECT_EQ(ch.rootWidth, 5);
  EXPECT_EQ(ch.rootNode->width, 4);
  int32_t index = 0;
  EXPECT_EQ(FindChanNodeParent(ch, downPtr, index), ch.rootNode.get());
  EXPECT_EQ(index, 1);
}

TEST_F(Payloads, ANewNodeNameIsTheLeastFreeNumberFromTwoWhateverNamesAFileBrought) {
  // The search the name used to come from, tried on each number in turn.
  const auto searched = [](TChanel& ch) {
    // Trying each number against the whole tree is slow but plainly right, which makes it the
    // yardstick for NewChanNodeName.
    for (int32_t k = 2;; ++k)
      if (!SearchChanNodeTree(*ch.rootNode, "N" + std::to_string(k))) return "N" + std::to_string(k);
  };
  // The fourth tree has names a loose parser would take for numbers: a leading zero, a lower-case
  // letter, no digits, a trailing letter, signs. The fifth has numbers too large for 32 bits;
  // 4294967298 is 2^32 + 2 and would wrap round to 2.
  const std::vector<std::vector<std::string>> trees = {
      {""},
      {"N2"},
      {"N2", "N3", "N5"},
      {"N02", "n3", "N", "N2X", "N-4", "N+2", "X2"},
      {"N2", "N99999999999", "N4294967298", "N3"},
      {"N4", "N3", "N2", "N6", "N5"},
  };
  for (const auto& names : trees) {
    TChanel ch;
    InitChanel(ch, {0, 0}, 10);
    ch.rootNode = Node({1, 1}, 2, names.front());
    TChanNode* tip = ch.rootNode.get();
    for (size_t i = 1; i < names.size(); ++i) {
      auto child = Node({int32_t(i), 1}, 2, names[i]);
      // The insertion takes the child over, so its address is noted first. Each name hangs one
      // level below the last, which forces the search to go down the tree.
      TChanNode* next = child.get();
      InsertChanNodeChild(*tip, 1, child);
      tip = next;
    }
    EXPECT_EQ(NewChanNodeName(ch), searched(ch)) << names.size() << " names from " << names.front();
  }
}

TEST_F(Payloads, StoredChannelsAreCheckedAndPicksSkipForeignNames) {
  TChanel ch;
  InitChanel(ch, {0, 0}, 10);
  ch.rootNode = Node({5, 5}, 4, "N2LONGERTHANTWELVE");
  auto odd = Node({6, 6}, 4, "X7");
  InsertChanNodeChild(*ch.rootNode, 1, odd);
  const std::string bytes = kvtest::WrittenBytes([&](TKvStream& s) { WriteChanel(ch, s); });
  TKvStream s;
  kvtest::StreamOf(s, bytes);
  TChanel back;
  ASSERT_TRUE(ReadChanel(back, s));
  // The name has 18 characters and the stored form keeps 12 of them, so a long name does not
  // survive a round trip.
  EXPECT_EQ(back.rootNode->name, "N2LONGERTHAN");
  I2ArrayObj picks;
  InitI2Array(picks, 10);
  PickChanNodesInRect(back, nullptr, picks);
  ASSERT_EQ(picks.count, 1);  // the root point only: "N2LONGER..." and "X7" are not numbers
  // A child count past 100, and a tree deeper than the limit, are damaged streams.
  std::string lie = bytes;
  // The root node's child count: before its 19-byte name and the child's 19 bytes.
  const size_t countAt = bytes.size() - 19 - 19 - 4;
  // One more than the limit of 100. The rest of the stream is unchanged, so the count alone is at
  // fault.
  const int32_t many = 101;
  std::memcpy(lie.data() + countAt, &many, 4);
  TKvStream t;
  kvtest::StreamOf(t, lie);
  TChanel bad;
  EXPECT_FALSE(ReadChanel(bad, t));
  TChanel deep;
  InitChanel(deep, {0, 0}, 1);
  deep.rootNode = Node({0, 0}, 1, "N2");
  TChanNode* tip = deep.rootNode.get();
  // Together with the root node the chain has kMaxChanTreeDepth + 3 nodes, which is past the limit
  // whether or not the top level is counted.
  for (int32_t i = 0; i < kMaxChanTreeDepth + 2; ++i) {
    auto c = Node({i, i}, 1, "N");
    TChanNode* next = c.get();
    InsertChanNodeChild(*tip, 1, c);
    tip = next;
  }
  TKvStream d;
  kvtest::StreamOf(d, kvtest::WrittenBytes([&](TKvStream& w) { WriteChanel(deep, w); }));
  TChanel deepBack;
  EXPECT_FALSE(ReadChanel(deepBack, d));
}

TEST_F(Payloads, AnEnvelopeEqualToItsRectangleMapsPointsToThemselves) {
  // Relative positions count the rectangle's inclusive width: a point moves by at most
  // one unit per axis through rounding.
  const auto near = [](IPoint a, IPoint b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; };
  IRectObj r;
  InitIRect(r, 0, 0, 100, 50);
  TEnvObj env, bent;
  InitEnvelope(env, r);
  InitEnvelope(bent, r);
  CurveContourSegments(*bent.contour);  // curved sides with their controls at the thirds
  for (IPoint p : {IPoint{0, 0}, IPoint{37, 11}, IPoint{100, 50}}) {
    IPoint a = p, b = p;
    // The straight envelope goes through the bilinear mapping and the curved one through the Coons
    // mapping; as both have the shape of the rectangle, both must give the point back.
    MapPointBilinear(a, r, *env.contour);
    MapPointCoons(b, r, *bent.contour);
    EXPECT_TRUE(near(a, p)) << p.x << "," << p.y;
    EXPECT_TRUE(near(b, p)) << p.x << "," << p.y;
  }
  MoveNodeBy(*GetContourNode(*env.contour, 2), 10, 10);  // Q1, the (x2, y2) corner
  // The moved corner has full weight at (100, 50) and none at the opposite corner, so the first
  // point follows it to (110, 60) and the other stays at the origin.
  IPoint far{100, 50}, origin{0, 0};
  MapPointBilinear(far, r, *env.contour);
  MapPointBilinear(origin, r, *env.contour);
  EXPECT_TRUE(near(far, {110, 60}));
  EXPECT_EQ(origin, (IPoint{0, 0}));
  // The reference point moves 20 to the right, but a point on the rectangle's right edge must keep
  // its x: the stretch is taken up inside the rectangle.
  EnvelopeReference = {50, 25};
  EnvelopeMovedReference = {70, 30};
  IPoint edge{100, 10};
  MapPointStretch(edge, r);
  EXPECT_EQ(edge.x, 100);
  EXPECT_EQ(HitEnvelopeNode(env, 0, 0), 0);
}

TEST_F(Payloads, GuidePathsScalingAndSnapping) {
  TGrid g;
  InitGrid(g, {0, 0}, kGridX);
  AddGNodeChild(g.root, 3, 0, 1);
  AddGNodeChild(g.root, 5, 0, 1);
  AddGNodeChild(*g.root.children[1], 8, 0, 1);
  EXPECT_EQ(FindGridNodeByPath(g, ""), &g.root);
  // Path steps count from 1, so "2.1" is the first child of the second child, and the empty path
  // is the root itself.
  EXPECT_EQ(FindGridNodeByPath(g, "2.1"), g.root.children[1]->children[0].get());
  // In turn: a step below 1, a step that is not a number, a child past the last, and a step below
  // a node without children.
  for (const char* bad : {"0", "a", "3", "2.1.1"}) EXPECT_EQ(FindGridNodeByPath(g, bad), nullptr) << bad;
  ShiftGNodeTree(g.root, 0, 0);
  ScaleGrid(g, 0.5);
  // Halves go to the even neighbour: 3 * 0.5 = 1.5 and 5 * 0.5 = 2.5 both become 2, so two
  // separate guides can share one scaled position.
  EXPECT_EQ(g.root.children[0]->scaled.x, 2);
  EXPECT_EQ(g.root.children[1]->scaled.x, 2);
  EXPECT_EQ(g.root.children[1]->children[0]->scaled.x, 4);
  const GridSnap snap = SnapToGrid(g, 4, 0);  // 3 and 5 are equally near: the first wins
  EXPECT_EQ(snap.path, "1");
  // The offset is the point less its guide, 4 - 3.
  EXPECT_EQ(snap.offset, 1);
  // The root has two children, so deleting a third changes nothing.
  DeleteGNodeChild(g.root, 3);
  EXPECT_EQ(g.root.count(), 2);
}

TEST_F(Payloads, GlyphBranchesSplitAndMergeBack) {
  TGrid g;
  InitGrid(g, {0, 0}, kGridY);
  AddGNodeChild(g.root, 0, 10, 1);
  AddGNodeChild(*g.root.children[0], 0, 20, 2);
  AddGNodeChild(g.root, 0, 30, 1);
  TGImpGrid imp;
  InitImpGrid(imp, kGridY);
  // The level 2 child leaves the grid and becomes an entry of its own, with the path of the node
  // it hung from. Merging needs that path to put it back.
  SplitGridBranches(g, imp);
  ASSERT_EQ(imp.count(), 1);
  EXPECT_EQ(imp.entries[0]->path, "1");
  EXPECT_EQ(g.root.children[0]->count(), 0);
  MergeGridBranches(g, imp);
  ASSERT_EQ(g.root.children[0]->count(), 1);
  EXPECT_EQ(g.root.children[0]->children[0]->position.y, 20);
  EXPECT_EQ(g.root.children[0]->children[0]->level, 2);
  // Stored counts past the limits are damaged streams.
  TKvStream s;
  kvtest::StreamOf(s, kvtest::WrittenBytes([&](TKvStream& w) {
                     WriteStreamValue<uint32_t>(w, kGridY);
                     WriteStreamValue<uint32_t>(w, 256);
                     // All 256 entries are really written, so it is the count that gets refused
                     // and not a stream that is too short.
                     for (int i = 0; i < 256; ++i) WriteGRoot(*imp.entries[0], w);
                   }));
  TGImpGrid tooMany;
  EXPECT_FALSE(ReadImpGrid(tooMany, s));
  TKvStream t;
  kvtest::StreamOf(t, kvtest::WrittenBytes([&](TKvStream& w) {
                     const int32_t head[3] = {0, 0, kMaxGNodeChildren + 1};
                     WriteStreamBytes(w, head, sizeof head);
                     // The position moves on by 12 bytes for each claimed child without writing
                     // them, so the stream is long enough and the count itself must be what fails.
                     w.position += 12 * (kMaxGNodeChildren + 1);
                   }));
  TGNode n;
  EXPECT_FALSE(ReadGNodeTree(n, t));
}

TEST_F(Payloads, FittingTiesPointsWithinHalfAScaledUnitToTheirGuide) {
  TGComp grids;
  InitGComp(grids);
  AddGNodeChild(grids.x.root, 10000, 0, 1);
  // At this scale one scaled unit is 1000 units, so a point up to 500 from the guide is tied to it
  // exactly. 10500 is just within reach; 11001 is 1001 away.
  ScaleGComp(grids, 0.001, 0.001);
  auto glyph = Figure({{{10500, 0}, {10501 + 500, 0}, {10000, 300}, {10500, 0}}});
  TSymbolDescriptor list;
  InitSymbolDescriptor(list, 0);
  auto fitted = MakeFittedGlyph(*glyph, grids, list);
  EXPECT_EQ(list.count(), 8);  // four points, one per axis each
  int32_t exactX = 0;
  for (const auto& d : list.entries)
    if (d.axis == kGridX && d.mode == 1) ++exactX;
  EXPECT_EQ(exactX, 3);  // 10500, 10000, 10500; 11001 keeps an offset
  // Applying the list to a copy gives the fitted points.
  TPolyObj copy;
  InitPoly(copy);
  CopyPoly(copy, *glyph);
  ApplySymbolDescriptors(copy, list, grids);
  EXPECT_EQ(FirstContourAnchors(copy), FirstContourAnchors(*fitted));
}

TEST_F(Payloads, AFontFileRoundTripsAndItsBodyLaysGlyphsOut) {
  auto font = SquareFont();
  const std::string body = kvtest::WrittenBytes([&](TKvStream& s) { WriteVFontBody(*font, s); });
  const std::string grid = kvtest::WrittenBytes([&](TKvStream& s) { WriteGComp(*font->fontGrid, s); });
  // The body starts with the font's grid. The 65 bytes after it are zero, as none of the codes
  // below 'A' has a glyph.
  EXPECT_EQ(body.substr(grid.size(), 'A'), std::string('A', '\0'));
  testsupport::TempDir dir;
  const std::string file = dir.file("Square.KvV");
  ASSERT_TRUE(SaveVFontFile(*font, file, 32, 'A'));
  TVFontObj back;
  ASSERT_TRUE(LoadVFontFile(back, file));
  ASSERT_NE(back.outline['A'], nullptr);
  EXPECT_EQ(back.outline['B'], nullptr);
  // A font read from a file has glyphs but no font grid, so code that uses fontGrid has to allow
  // for null.
  EXPECT_EQ(back.fontGrid, nullptr);
  const std::string compact = kvtest::WrittenBytes([&](TKvStream& s) { WriteEmbeddedVFont(back, s); });
  TKvStream s;
  kvtest::StreamOf(s, compact);
  TVFontObj again;
  ASSERT_TRUE(ReadEmbeddedVFont(again, s));
  // Comparing the rewritten bytes covers every stored value without going through the fields one
  // by one.
  EXPECT_EQ(kvtest::WrittenBytes([&](TKvStream& w) { WriteEmbeddedVFont(again, w); }), compact);
  // A chart is not a font.
  TVFontObj wrong;
  TKvStream c;
  InitKvStream(c, 1024);
  WriteChartFileHeader(c, kChartMagic);
  // The position goes back to the start so that the reader meets the chart header it is meant to
  // refuse.
  c.position = 0;
  EXPECT_FALSE(ReadVFontFileImage(wrong, c));
  // Deleting a slot moves the later ones down by one, so the glyph at 65 turns up at 64; the
  // insertion below moves it up again.
  DeleteVFontSlot(back, 0);
  EXPECT_NE(back.outline['A' - 1], nullptr);
  InsertVFontSlot(back, 0);
  EXPECT_NE(back.outline['A'], nullptr);
}

TEST_F(Payloads, VectorTextLaysOutGlyphsAndFreezesOnRotation) {
  testsupport::TempDir dir;
  const std::string file = dir.file("Square.KvV");
  ASSERT_TRUE(SaveVFontFile(*SquareFont(), file, 0, 0));
  TRunTextObj t;
  InitRunText(t, "AA A", file, "");
  SetDefaultRunTextOptions(t.block.options);
  SetRunTextHeight(t, 20);
  TrimRunTextFont(t);
  EXPECT_NE(t.font->outline['A'], nullptr);
  EXPECT_EQ(t.font->outline['B'], nullptr);
  LayoutRunText(t, 2);
  EXPECT_EQ(t.outline.count(), 3);  // three glyphs; the space has none
  EXPECT_EQ(t.block.options.pixelHeight, 20);
  const IRectObj live = t.bounds;
  EXPECT_GT(live.width, 20);
  ScaleRunText(t, 0, 0, 2, 1);
  // Scaling by 2 along x is recorded in the width option, so a text that is not frozen can still
  // be laid out afresh.
  EXPECT_DOUBLE_EQ(t.block.options.width, 200);
  // Sine 0 and cosine 1 turn the text by nothing, and still it is frozen. From then on the
  // outlines count and not the options, which is why the new height below leaves the bounds alone.
  RotateRunText(t, {0, 0}, 0, 1);
  EXPECT_EQ(t.frozen, 1);
  const IRectObj frozen = t.bounds;
  SetRunTextHeight(t, 200);
  UpdateRunTextBounds(t);
  EXPECT_EQ(t.bounds, frozen);
}

// The smoothing pass of a vector text works in the view's own pixel stack: drawn again and
// again, the text leaves the view's stacks as they were and the view closes cleanly.
TEST_F(Payloads, ASmoothVectorTextIsDrawnAgainAndAgainInOneView) {
  testsupport::TempDir dir;
  const std::string file = dir.file("Square.KvV");
  ASSERT_TRUE(SaveVFontFile(*SquareFont(), file, 0, 0));
  TRunTextObj t;
  InitRunText(t, "A", file, "");
  SetDefaultRunTextOptions(t.block.options);
  ASSERT_EQ(t.block.options.smooth, 1);
  SetRunTextHeight(t, 20);
  MoveRunText(t, -10, -10);
  // One unbalanced pass might go unnoticed; three let anything left on the stacks add up before
  // the view is closed.
  for (int pass = 0; pass < 3; ++pass) LayoutRunText(t, 3);
  EXPECT_FALSE(HasPendingError()) << InternalError.text;
  int32_t ink = 0;
  for (int32_t y = 0; y < Plot().height; ++y)
    for (int32_t x = 0; x < Plot().width; ++x) ink += GetBMFastPixel(Plot(), x, y) != 0 ? 1 : 0;
  EXPECT_GT(ink, 20);
  DoneChartView();
  EXPECT_FALSE(HasPendingError()) << InternalError.text;
  // The view was closed only to check that closing raises no error, so it is opened again to leave
  // the fixture with one.
  Open(40, 30);
}

TEST_F(Payloads, APlateShowsItsPictureWithBlackTransparent) {
  BMFast pic;
  InitBMFast(pic, 4, 2, 4);
  for (int32_t x = 0; x < 4; ++x) PokeBMFastPixel(pic, x, 0, 0x0000FF);  // row 1 stays black
  TPlateType p;
  InitPlateFromBitmap(p, 10, 10, "", pic);
  // The green ground tells a transparent pixel from a painted black one: at (11, 11) the picture's
  // second row is black, so green must show through.
  for (int32_t y = 0; y < Plot().height; ++y)
    for (int32_t x = 0; x < Plot().width; ++x) PokeBMFastPixel(Plot(), x, y, 0x00FF00);
  RenderPlate(p);
  EXPECT_EQ(GetBMFastPixel(Plot(), 11, 10) & 0xFFFFFF, 0x0000FF);
  EXPECT_EQ(GetBMFastPixel(Plot(), 11, 11) & 0xFFFFFF, 0x00FF00);
  // Turned by 30 degrees the outline is no longer a rectangle: the pixel map is used.
  RotatePlate(p, {12, 11}, 0.5, std::sqrt(0.75));
  RenderPlate(p);
  EXPECT_EQ(p.mapValid, 1);
  EXPECT_EQ(p.renderValid, 1);
  int32_t red = 0;
  for (int32_t y = 0; y < Plot().height; ++y)
    for (int32_t x = 0; x < Plot().width; ++x) red += (GetBMFastPixel(Plot(), x, y) & 0xFFFFFF) == 0x0000FF;
  EXPECT_GE(red, 2);
}

TEST_F(Payloads, APlatePictureLoadsFromBmpAndGifAndRefusesDamage) {
  testsupport::TempDir dir;
  BMFast pic;
  InitBMFast(pic, 6, 3, 3);
  // Red on the left and blue on the right would reveal a mirrored row as well as swapped colour
  // channels.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 6; ++x) PokeBMFastPixel(pic, x, y, x < 3 ? 0x0000FF : 0xFF0000);
  SaveBMFastBmp(pic, dir.file("P.BMP"));
  SaveBMFastGif(pic, dir.file("P.GIF"));
  // The file has the GIF signature but ends within its header, so the type is recognised and the
  // reading must fail.
  dir.write("BAD.GIF", "GIF89a\x06\x00\x03");
  for (const char* name : {"P.BMP", "P.GIF"}) {
    SCOPED_TRACE(name);
    TPlateType p;
    ASSERT_TRUE(LoadPlatePicture(p, 10, 10, dir.file(name)));
    const BMFast& b = *p.picture.picture;
    EXPECT_EQ(b.width, 6);
    EXPECT_EQ(b.height, 3);
    EXPECT_EQ(GetBMFastPixel(b, 1, 1) & 0xFFFFFF, 0x0000FF);
    EXPECT_EQ(GetBMFastPixel(b, 4, 2) & 0xFFFFFF, 0xFF0000);
  }
  TPlateType bad;
  EXPECT_FALSE(LoadPlatePicture(bad, 10, 10, dir.file("BAD.GIF")));
  EXPECT_FALSE(LoadPlatePicture(bad, 10, 10, dir.file("NONE.GIF")));
}

TEST_F(Payloads, APlateMapHoldsSourceColumnsPastSixteenBits) {
  BMFast wide;
  // The map holds byte offsets within a row: at 4 bytes a pixel the last column is 16999 * 4 =
  // 67996, more than 16 bits can hold. A picture of up to 16384 columns would not show the
  // difference.
  InitBMFast(wide, 17000, 2, 4);
  TPlateType p;
  InitPlateFromBitmap(p, 0, 0, "", wide);
  // The skew makes the outline a slanted one, a shape that has to be drawn through the map.
  SkewPlate(p, {0, 0}, 2, 0.01, 1);
  BuildPlateMap(p);
  ASSERT_EQ(p.mapQuality, 4);
  int32_t widest = -1;
  for (int32_t v : p.mapX) widest = std::max(widest, v);
  EXPECT_GT(widest, 65535);
}

TEST_F(Payloads, APlainTextFitsItsLinesToItsRectangle) {
  TPlainText t;
  InitTextPlate(t.block, "");
  SetTextBufText(t.block.buffer, "one\r\ntwo\r\nthree");
  InitIRect(t.world, 0, 0, 200, 60);
  RefitPlainText(t);
  EXPECT_EQ(t.block.size, 20);  // 61 / 3 lines
  EXPECT_LT(t.fontHeight, 20);  // 3 lines of 20 pixels and their margins do not fit
  RotatePlainText(t, {0, 0}, 1, 0);
  // The turn is by 90 degrees, yet the width is still 201, counted from 0 to 200 inclusive, and
  // not 61: a plain text's rectangle keeps its shape.
  EXPECT_EQ(t.world.width, 201);
}

// A text plate's or a run text's file past the text limit is refused, said, not shown cut.
TEST_F(Payloads, TextFilesPastTheLimitAreRefusedNotShownCut) {
  testsupport::TempDir dir;
  std::string lines;
  while (lines.size() <= static_cast<size_t>(kTextBufMaxBytes)) lines += std::string(70, 'x') + "\r\n";
  const std::string file = dir.write("LONG.TXT", lines);
  TPlainText t;
  InitTextPlate(t.block, file);
  // The buffer must be empty and not hold the first part, since a cut text would look like the
  // whole one.
  EXPECT_TRUE(t.block.buffer.block.empty());
  EXPECT_TRUE(HasPendingError());
  // Without this the check after InitRunText could pass on the error left by the text plate.
  kvtest::ResetErrorState();
  TRunTextObj r;
  InitRunText(r, "", ".", file);
  EXPECT_TRUE(r.buffer.block.empty());
  EXPECT_TRUE(HasPendingError());
  kvtest::ResetErrorState();
}

// A click finds channels, plates, plain texts and vector texts by their drawn shapes.
TEST_F(Payloads, AClickFindsEveryKindWhereItIsDrawn) {
  testsupport::TempDir dir;
  const std::string fontFile = dir.file("Square.KvV");
  ASSERT_TRUE(SaveVFontFile(*SquareFont(), fontFile, 0, 0));
  auto ch = Wrap(kKindChanel);
  ch->chanel = std::make_unique<TChanel>();
  InitChanel(*ch->chanel, {2, 5}, 6);
  ch->chanel->rootNode = Node({12, 5}, 6, "N2");
  UpdateChanelBounds(*ch->chanel);
  ObjSetAddObject(Set(), ch);
  auto plate = Wrap(kKindPlate);
  plate->plate = std::make_unique<TPlateType>();
  BMFast pic;
  InitBMFast(pic, 6, 6, 4);
  // The picture was never painted and is black throughout, which is transparent when drawn. The
  // click below still finds the plate, so a hit goes by its outline and not by its pixels.
  InitPlateFromBitmap(*plate->plate, 20, 2, "", pic);
  ObjSetAddObject(Set(), plate);
  auto plain = Wrap(kKindPlainText);
  plain->plainText = std::make_unique<TPlainText>();
  InitTextPlate(plain->plainText->block, "");
  InitIRect(plain->plainText->world, 2, 15, 12, 25);
  // The rectangle was set directly, so the values derived from it have to be brought up to date
  // before a click can be tested.
  UpdatePlainTextRects(*plain->plainText);
  ObjSetAddObject(Set(), plain);
  auto text = Wrap(kKindRunText);
  text->runText = std::make_unique<TRunTextObj>();
  InitRunText(*text->runText, "A", fontFile, "");
  SetDefaultRunTextOptions(text->runText->block.options);
  SetRunTextHeight(*text->runText, 10);
  text->runText->position = {20, 12};
  // Setting the position directly does not move the bounds, and the click below is aimed at their
  // centre.
  UpdateRunTextBounds(*text->runText);
  ObjSetAddObject(Set(), text);
  EXPECT_EQ(HitTestChartObject(7, 5, kProbeInside), 1);
  EXPECT_EQ(HitTestChartObject(22, 4, kProbeInside), 2);
  EXPECT_EQ(HitTestChartObject(6, 20, kProbeInside), 3);
  const IRectObj& b = Set().at(4).runText->bounds;
  EXPECT_EQ(HitTestChartObject((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2, kProbeInside), 4);
  // Objects are numbered from 1, so 0 means that nothing was hit.
  EXPECT_EQ(HitTestChartObject(35, 28, kProbeInside), 0);
}

// One chart holding every kind: written, read and written again gives the same bytes.
TEST_F(Payloads, AChartOfEveryKindRoundTripsByteForByte) {
  testsupport::TempDir dir;
  const std::string fontFile = dir.file("Square.KvV");
  ASSERT_TRUE(SaveVFontFile(*SquareFont(), fontFile, 0, 0));
  ObjSetType& set = Set();
  auto fig = FigureObject(Figure({Square(0, 0, 10, 10)}));
  ObjSetAddObject(set, fig);
  auto text = Wrap(kKindRunText);
  text->runText = std::make_unique<TRunTextObj>();
  InitRunText(*text->runText, "AA", fontFile, "");
  SetDefaultRunTextOptions(text->runText->block.options);
  SetRunTextHeight(*text->runText, 12);
  TrimRunTextFont(*text->runText);
  ObjSetAddObject(set, text);
  // The turned copy adds a frozen text beside the live one, so both forms are stored in the file.
  // It becomes object 3.
  auto frozen = CloneChartObject(set.at(2));
  RotateChartObject(*frozen, {0, 0}, 0.5, std::sqrt(0.75));
  ObjSetAddObject(set, frozen);
  auto ch = Wrap(kKindChanel);
  ch->chanel = std::make_unique<TChanel>();
  InitChanel(*ch->chanel, {0, 0}, 6);
  ch->chanel->rootNode = Node({20, 5}, 4, "N2");
  auto twig = Node({30, 10}, 2, "N3");
  InsertChanNodeChild(*ch->chanel->rootNode, 1, twig);
  UpdateChanelBounds(*ch->chanel);
  ObjSetAddObject(set, ch);
  auto plate = Wrap(kKindPlate);
  plate->plate = std::make_unique<TPlateType>();
  BMFast pic;
  InitBMFast(pic, 2, 2, 4);
  PokeBMFastPixel(pic, 1, 1, 0x123456);
  InitPlateFromBitmap(*plate->plate, 3, 3, "pic.bmp", pic);
  plate->plate->text = std::make_unique<TTextPlate>();
  InitTextPlate(*plate->plate->text, "");
  ObjSetAddObject(set, plate);
  auto plain = Wrap(kKindPlainText);
  plain->plainText = std::make_unique<TPlainText>();
  InitPlainText(*plain->plainText, 5, 5, "");
  ObjSetAddObject(set, plain);
  auto group = NewChartObject(kKindGroup);
  // Object 4 is the channel with its twig, so the group has to store a nested tree of its own.
  AddGroupMember(*group->group, CloneChartObject(set.at(4)));
  ObjSetAddObject(set, group);
  kvtest::ResetErrorState();

  const std::string first = dir.file("all.KVC"), second = dir.file("again.KVC");
  ASSERT_TRUE(SaveChartFile(first, 1));
  ASSERT_TRUE(LoadChartFile(first));
  // Loading replaces the set. Were the objects added to it, there would be 14.
  ASSERT_EQ(Set().count, 7);
  EXPECT_EQ(Set().at(3).runText->frozen, 1);
  EXPECT_EQ(CurrentChartFileName, first);
  ASSERT_TRUE(SaveChartFile(second, 1));
  // The first file holds what was built in memory and the second what was read from it, so a value
  // lost or altered in reading shows up as a difference.
  EXPECT_EQ(dir.read("all.KVC"), dir.read("again.KVC"));
  // Every kind also survives a clone.
  for (int32_t i = 1; i <= Set().count; ++i) {
    auto clone = CloneChartObject(Set().at(i));
    EXPECT_EQ(kvtest::WrittenBytes([&](TKvStream& s) { WriteChartObject(*clone, s); }),
              kvtest::WrittenBytes([&](TKvStream& s) { WriteChartObject(Set().at(i), s); }))
        << i;
  }
}

TEST_F(Payloads, AFailedSaveWritesNothingReportsAndKeepsTheModifiedFlag) {
  testsupport::TempDir dir;
  const std::string file = dir.write("chart.KVC", "old");
  auto fig = FigureObject(Figure({Square(0, 0, 10, 10)}));
  ObjSetAddObject(Set(), fig);
  Set().modified = 1;
  // With only 40 as the last argument the chart does not fit and the save fails. The old file must
  // still be whole, and the flag must stay set because the changes exist only in memory.
  EXPECT_FALSE(SaveChartFile(file, 1, 40));
  EXPECT_EQ(dir.read("chart.KVC"), "old");
  EXPECT_EQ(Set().modified, 1);
  EXPECT_TRUE(HasPendingError());
  kvtest::ResetErrorState();
  EXPECT_FALSE(SaveChartFile(dir.file("no/such/folder/chart.KVC"), 1));
  EXPECT_TRUE(HasPendingError());
}

TEST_F(Payloads, LoadingRefusesForeignFilesAndClampsABadZoom) {
  testsupport::TempDir dir;
  auto fig = FigureObject(Figure({Square(0, 0, 10, 10)}));
  ObjSetAddObject(Set(), fig);
  TKvStream s;
  InitKvStream(s, 1024);
  WriteChartFileHeader(s, kVFontMagic);
  // A proper object set follows the font's magic, so the magic is the one reason left for refusing
  // the file.
  ObjSetWrite(Set(), s);
  SaveKvStreamFile(s, dir.file("font.KVC"));
  EXPECT_FALSE(LoadChartFile(dir.file("font.KVC")));
  EXPECT_EQ(Set().count, 1);
  EXPECT_TRUE(HasPendingError());
  kvtest::ResetErrorState();
  // NaN is the awkward value here: each comparison with it is false, so a plain test for being
  // less than MinZoom would let it through.
  for (double bad : {0.0, 1e-300, std::nan("")}) {
    TKvStream c;
    InitKvStream(c, 1024);
    WriteChartFileHeader(c, kChartMagic);
    // The zoom is the last value of the header, the 8 bytes just before the current position.
    std::memcpy(c.buffer.data() + c.position - 8, &bad, 8);
    SaveKvStreamFile(c, dir.file("zoom.KVC"));
    ASSERT_TRUE(LoadChartFile(dir.file("zoom.KVC"))) << bad;
    EXPECT_GE(ViewZoom, MinZoom) << bad;
    EXPECT_EQ(Set().count, 0);  // a file ending after its header holds an empty chart
    kvtest::ResetErrorState();
  }
}

// A chart cut anywhere in its object part is refused as a whole and reported: taken, its
// first objects would stand for the chart, and a save would lose the rest for good.
TEST_F(Payloads, ACutChartIsRefusedAndLeavesTheLoadedChartAndViewAlone) {
  testsupport::TempDir dir;
  for (int32_t i = 0; i < 3; ++i) {
    auto fig = FigureObject(Figure({Square(i * 100, 0, i * 100 + 10, 10)}));
    ObjSetAddObject(Set(), fig);
  }
  // A figure with two contours adds cuts that fall between and inside the contours of one object.
  auto pair = FigureObject(Figure({Square(0, 50, 20, 70), Square(5, 55, 10, 60)}));
  ObjSetAddObject(Set(), pair);
  // This origin goes into the file and differs from the one set later, so it shows which of the
  // two is in force.
  ViewOrigin = {500, 700};
  const std::string whole = dir.file("whole.KVC");
  ASSERT_TRUE(SaveChartFile(whole, 1));
  TKvStream image;
  InitKvStream(image, 100000);
  WriteChartStream(image, 1);
  TKvStream header;
  InitKvStream(header, 1024);
  WriteChartFileHeader(header, kChartMagic);
  // The header written alone gives the place where the object part begins, and the full stream
  // above gives its end.
  const int32_t objectsFrom = header.position;
  ASSERT_LT(objectsFrom + 8, image.position);

  ObjSetClear(Set());
  auto kept = FigureObject(Figure({Square(-5, -5, 5, 5)}));
  ObjSetAddObject(Set(), kept);
  ViewOrigin = {1, 2};
  const double zoom = ViewZoom;
  CurrentChartFileName = "kept.KVC";
  SharedScopeLine = "kept scope";
  kvtest::ResetErrorState();
  const std::string bytes = dir.read("whole.KVC");
  // The loop starts one byte in, because a stream that ends right after the header is a valid
  // empty chart.
  for (int32_t cut = objectsFrom + 1; cut < image.position; ++cut) {
    SCOPED_TRACE(cut);
    // Cut inside the stream, its length saying so, and cut as a file.
    TKvStream prefix;
    InitKvStream(prefix, 100000);
    WriteStreamBytes(prefix, image.buffer.data(), size_t(cut));
    SaveKvStreamFile(prefix, dir.file("short.KVC"));
    // In the file a 4-byte length stands before the stream, hence the 4 more. That length still
    // names the whole chart, unlike the one in short.KVC.
    dir.write("cut.KVC", bytes.substr(0, size_t(cut) + 4));
    for (const char* name : {"short.KVC", "cut.KVC"}) {
      ASSERT_FALSE(LoadChartFile(dir.file(name))) << name;
      ASSERT_EQ(Set().count, 1);
      ASSERT_EQ(Set().at(1).attr.kind, kKindPoly);
      EXPECT_EQ(ViewOrigin.x, 1);
      EXPECT_EQ(ViewZoom, zoom);
      EXPECT_EQ(CurrentChartFileName, "kept.KVC");
      EXPECT_EQ(SharedScopeLine, "kept scope");
      EXPECT_TRUE(HasPendingError()) << name;
      // Cleared for each file, so that the next pending error can only come from the next load.
      kvtest::ResetErrorState();
    }
  }
  EXPECT_FALSE(LoadChartFile(dir.file("none.KVC")));
  EXPECT_FALSE(HasPendingError()) << "a missing chart is not an error";
  // The whole file still loads after all the refusals and replaces the kept chart, which shows
  // that the cuts caused them.
  ASSERT_TRUE(LoadChartFile(whole));
  EXPECT_EQ(Set().count, 4);
  EXPECT_EQ(ViewOrigin.x, 500);
}

// Inputs the fuzzers found, kept beside the tests: font file images that must be
// refused cleanly.
TEST_F(Payloads, FontFilesTheFuzzerFoundAreRefused) {
  for (const char* name : {"vfont_bounds_overflow.bin"}) {
    std::ifstream in(testsupport::TestSourceDir() + "/kv/chart/fixtures/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A fixture that cannot be opened gives no bytes, and an empty stream would be refused too;
    // the test would then pass without having tried the file.
    ASSERT_FALSE(bytes.empty()) << name;
    TKvStream s;
    kvtest::StreamOf(s, bytes);
    TVFontObj font;
    EXPECT_FALSE(ReadVFontFileImage(font, s)) << name;
    // A refused font must not keep glyphs read before the damage was met.
    for (const auto& o : font.outline) EXPECT_EQ(o, nullptr) << name;
  }
}

// A font file the fuzzer found: it reads, and its compact form, the one a vector text
// stores, is written whole though it is larger than the file (each glyph keeps its own copy
// of the font's grid), and reads back to the same bytes.
TEST_F(Payloads, AFontThatReadsIsWrittenWholeInItsCompactForm) {
  std::ifstream in(testsupport::TestSourceDir() + "/kv/chart/fixtures/vfont_compact_unwritten.bin", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(bytes.empty());
  TKvStream s;
  kvtest::StreamOf(s, bytes);
  TVFontObj font;
  ASSERT_TRUE(ReadVFontFileImage(font, s));
  const std::string compact = kvtest::WrittenBytes([&](TKvStream& w) { WriteEmbeddedVFont(font, w); });
  // The limit lies well above the file's own size, so a buffer sized from the file would be too
  // small to write this form whole.
  EXPECT_GT(compact.size(), 2 * bytes.size() + 1024);
  TKvStream back;
  kvtest::StreamOf(back, compact);
  TVFontObj again;
  ASSERT_TRUE(ReadEmbeddedVFont(again, back));
  // The reader must use up exactly what was written, since in a chart the next values follow
  // directly and would otherwise be read from the wrong place.
  EXPECT_EQ(back.position, int32_t(compact.size()));
  EXPECT_EQ(kvtest::WrittenBytes([&](TKvStream& w) { WriteEmbeddedVFont(again, w); }), compact);
}

}  // namespace
