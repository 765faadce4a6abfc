/*
 * Works out which part of a bitmap a picture view paints, how that part is enlarged and where the
 * scroll bars stand. The view size and the marks are globals shared by every KvPicType, so
 * initialising one picture changes the view size for the others. ScrollPicType turns bar positions
 * into a first row and column, PicTypeScrollValues turns them back, and BuildPicTypeFrame clamps
 * them to the picture before use. Below zoom 2 the frame borrows the picture itself and must not
 * outlive it.
 */
#include "kv/graphics/PicType.h"

#include <algorithm>
#include <cstring>

#include "kv/foundation/Checked.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/BMFastDraw.h"

namespace kv {

int32_t PicViewWidth = 0;
int32_t PicViewHeight = 0;
int32_t PicStripCellCount = 1;
std::shared_ptr<PByteSet> PicRowMarks;
std::shared_ptr<PByteSet> PicColumnMarks;

void InitPicType(KvPicType& pic, int32_t width, int32_t height, int32_t viewWidth, int32_t viewHeight,
                 int32_t bytesPerPixel) {
  pic.picture = std::make_unique<BMFast>();
  InitBMFast(*pic.picture, width, height, bytesPerPixel);
  pic.firstRow = pic.firstColumn = 0;
  pic.zoom = 1;
  PicViewWidth = viewWidth;
  PicViewHeight = viewHeight;
}

void DonePicType(KvPicType& pic) {
  if (pic.picture) DoneBMFast(*pic.picture);
  pic.picture.reset();
}

// Takes positions in screen pixels: x = 25 at zoom 4 gives column 6. Nothing is clamped to the
// picture here.
void ScrollPicType(KvPicType& pic, int32_t x, int32_t y) {
  const int32_t zoom = std::max(pic.zoom, 1);
  pic.firstRow = y / zoom;
  pic.firstColumn = x / zoom;
}

void CreatePicGridMarks(int32_t rows, int32_t columns) {
  PicRowMarks = std::make_shared<PByteSet>();
  InitPByteSet(*PicRowMarks, rows);
  PicColumnMarks = std::make_shared<PByteSet>();
  InitPByteSet(*PicColumnMarks, columns);
}

void FreePicGridMarks() {
  PicRowMarks.reset();
  PicColumnMarks.reset();
}

// Shares the mark sets instead of copying them: a mark changed later in the same set shows in the
// saved settings too, while CreatePicGridMarks installs new sets and leaves the saved ones alone.
void GetPicViewSettings(PicViewSettings& s) {
  s.viewWidth = PicViewWidth;
  s.viewHeight = PicViewHeight;
  s.stripCellCount = PicStripCellCount;
  s.rowMarks = PicRowMarks;
  s.columnMarks = PicColumnMarks;
}

void SetPicViewSettings(const PicViewSettings& s) {
  PicViewWidth = s.viewWidth;
  PicViewHeight = s.viewHeight;
  PicStripCellCount = s.stripCellCount;
  PicRowMarks = s.rowMarks;
  PicColumnMarks = s.columnMarks;
}

namespace {

bool IsMarked(const PByteSet* set, int32_t i) {
  return set && i >= 0 && i < set->size && set->bytes[static_cast<size_t>(i)] == 1;
}

}  // namespace

PicTypeFrame BuildPicTypeFrame(const KvPicType& pic, bool centred) {
  PicTypeFrame f;
  if (!pic.picture) return f;
  const BMFast& b = *pic.picture;
  const int32_t zoom = std::max(pic.zoom, 1);
  if (centred) {
    // A view 300 wide and a picture of 100 at zoom 2 give (300 - 200) / 2 = 50; a picture wider
    // than the view starts at 0.
    f.x = std::max<int64_t>(0, (int64_t{PicViewWidth} - int64_t{b.width} * zoom) / 2);
    f.y = std::max<int64_t>(0, (int64_t{PicViewHeight} - int64_t{b.height} * zoom) / 2);
  }
  // The first shown row and column are kept inside the picture.
  const int32_t c0 = std::clamp(pic.firstColumn, 0, std::max(b.width - 1, 0));
  const int32_t r0 = std::clamp(pic.firstRow, 0, std::max(b.height - 1, 0));
  if (zoom < 2) {
    f.image = &b;
    f.sourceX = c0;
    f.sourceY = r0;
    f.width = b.width - c0;
    f.height = b.height - r0;
    // Only what the view shows is copied to it: a big picture is never copied whole.
    if (PicViewWidth > 0)
      f.width = static_cast<int32_t>(std::min<int64_t>(f.width, std::max<int64_t>(0, int64_t{PicViewWidth} - f.x)));
    if (PicViewHeight > 0)
      f.height = static_cast<int32_t>(std::min<int64_t>(f.height, std::max<int64_t>(0, int64_t{PicViewHeight} - f.y)));
    return f;
  }
  if (b.width <= 0 || b.height <= 0) return f;
  // Takes one column more than fits whole, so a partly visible one is painted too: a view of 100
  // at zoom 8 gives 12 + 1 = 13 columns, 104 screen pixels.
  const int32_t c1 = std::min(c0 + PicViewWidth / zoom, b.width - 1);
  const int32_t r1 = std::min(r0 + PicViewHeight / zoom, b.height - 1);
  f.width = CheckedMul(c1 - c0 + 1, zoom);
  f.height = CheckedMul(r1 - r0 + 1, zoom);
  // The frame's width leaves out the spare column: 5 columns at zoom 3 give 15, in a bitmap 16
  // wide.
  f.enlarged = std::make_unique<BMFast>();
  BMFast& e = *f.enlarged;
  // An odd width would lose a column to the even rounding; one spare column keeps it.
  InitBMFast(e, f.width + f.width % 2, f.height, b.bytesPerPixel);
  const int64_t rowBytes = int64_t{e.width} * e.bytesPerPixel;
  for (int32_t k = 0; k <= r1 - r0; ++k) {
    const int32_t row = k * zoom;
    for (int32_t j = c0; j <= c1; ++j) {
      const int32_t x = (j - c0) * zoom;
      FillBMFastRect(e, x, row, x + zoom - 1, row, PeekBMFastPixel(b, j, r1 - k));
    }
    // The band's other rows repeat its first, copied whole rather than drawn pixel by pixel.
    uint8_t* first = e.pixels + row * rowBytes;
    for (int32_t i = 1; i < zoom; ++i) std::memcpy(first + i * rowBytes, first, static_cast<size_t>(rowBytes));
  }
  // Marks are numbered by picture row, not by row of the view, and are drawn after the squares
  // because they paint over them.
  for (int32_t j = r0; j <= r1; ++j)
    if (IsMarked(PicRowMarks.get(), j)) DrawBMFastHLine(e, 0, e.width - 1, (j - r0) * zoom, 0xFFFFFF);
  for (int32_t j = c0; j <= c1; ++j)
    if (IsMarked(PicColumnMarks.get(), j))
      DrawBMFastLine(e, (j - c0) * zoom, 0, (j - c0) * zoom, e.height - 1, 0xFFFFFF);
  f.image = &e;
  // Rows here carry no fill bytes, so the copy starts at column 0.
  f.sourceX = 0;
  f.sourceY = 0;
  return f;
}

// With 100 rows at zoom 4 and a view 300 high, the maximum is 400 - 300 - 1 = 99; a picture that
// fits gives 0.
PicScrollValues PicTypeScrollValues(const KvPicType& pic, bool vertical) {
  if (pic.zoom < 1 || pic.zoom > 32767) throw RangeError(kRangeErrorText);
  PicScrollValues v;
  const int32_t size = pic.picture ? (vertical ? pic.picture->height : pic.picture->width) : 0;
  const int32_t view = vertical ? PicViewHeight : PicViewWidth;
  v.position = CheckedMul(vertical ? pic.firstRow : pic.firstColumn, pic.zoom);
  v.minimum = 0;
  v.maximum = static_cast<int32_t>(std::max<int64_t>(0, int64_t{size} * pic.zoom - view - 1));
  v.smallChange = pic.zoom;
  return v;
}

}  // namespace kv
