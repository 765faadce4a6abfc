#pragma once
// KvPicType: a bitmap with a view on it (first shown row and column, an integer zoom),
// and the picture-view settings shared by every picture view: the view size, the
// number of strip cells and the marked rows and columns.
#include <cstdint>
#include <memory>

#include "kv/graphics/BMFast.h"

namespace kv {

struct PByteSet;

struct KvPicType {
  int32_t firstRow = 0;
  int32_t firstColumn = 0;
  int32_t zoom = 1;  // screen pixels per picture pixel
  std::unique_ptr<BMFast> picture;
};

extern int32_t PicViewWidth;
extern int32_t PicViewHeight;
extern int32_t PicStripCellCount;
// Shared, so that settings saved around a picture dialog keep their sets alive.
extern std::shared_ptr<PByteSet> PicRowMarks;
extern std::shared_ptr<PByteSet> PicColumnMarks;

struct PicViewSettings {
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  int32_t stripCellCount = 0;
  std::shared_ptr<PByteSet> rowMarks;
  std::shared_ptr<PByteSet> columnMarks;
};

void InitPicType(KvPicType& pic, int32_t width, int32_t height, int32_t viewWidth, int32_t viewHeight,
                 int32_t bytesPerPixel);
void DonePicType(KvPicType& pic);
void ScrollPicType(KvPicType& pic, int32_t x, int32_t y);
void CreatePicGridMarks(int32_t rows, int32_t columns);
void FreePicGridMarks();
void GetPicViewSettings(PicViewSettings& s);
void SetPicViewSettings(const PicViewSettings& s);

// What a painting copies to the window: `image` from (sourceX, sourceY) with the given
// size to (x, y). At zoom 1 the image is the picture itself.
struct PicTypeFrame {
  const BMFast* image = nullptr;
  std::unique_ptr<BMFast> enlarged;  // the zoomed copy, when there is one
  int32_t x = 0;
  int32_t y = 0;
  int32_t sourceX = 0;
  int32_t sourceY = 0;
  int32_t width = 0;
  int32_t height = 0;
};
// Builds the image of a painting: at zoom 2 and more one square per visible picture
// pixel, with white lines on marked rows and columns.
PicTypeFrame BuildPicTypeFrame(const KvPicType& pic, bool centred);

// Scroll-bar values of one bar (vertical: rows and the view height).
struct PicScrollValues {
  int32_t position = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t smallChange = 0;
};
// A zoom outside 1..32767 throws RangeError.
PicScrollValues PicTypeScrollValues(const KvPicType& pic, bool vertical);

}  // namespace kv
