#pragma once
// Plates, chart-object kind 8: a raster picture (or text drawn into one) laid on a
// four-node outline in chart units, which can be moved, scaled, rotated, skewed and bent;
// the picture follows by an inverse mapping made finer than the screen. Pure black is
// transparent; a fill tints the picture and a line draws a border. Also the two shared
// types: TTranspPic (a picture and its mask) and TTextPlate (text-file lines with a font,
// used by plain text too).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartText.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/IRect.h"
#include "kv/language/elements/SmallTextBufObj.h"

namespace kv {

struct TKvStream;
struct TContObj;

struct TTranspPic {
  int32_t key = 0;  // -1 marks the picture of a plate that carries text
  std::unique_ptr<BMFast> mask;
  std::unique_ptr<BMFast> picture;
};

struct TTextPlate {
  uint8_t textFile[256] = {};  // length byte and name, stored whole
  uint8_t fontName[256] = {};
  int32_t size = 16;  // plates: pixels of the picture; plain text: chart units
  int32_t color = 0xFFFFFF;
  uint8_t bold = 0;
  uint8_t italic = 0;
  SmallTextBufObj buffer;
  int32_t quality = 1;  // 1, 2 or 4
  IPoint offset;        // chart units
};

// The default text font of new text blocks, set by the chart editor from its options.
extern std::string DefaultTextFontName;
extern int32_t DefaultTextFontSize;
extern int32_t DefaultTextFontColor;

#pragma pack(push, 1)
struct PlateOptions {
  uint8_t pictureFile[256] = {};
  uint8_t fontName[256] = {};
  uint8_t textFile[256] = {};
  int32_t fontSize = 0;
  int32_t color = 0;
  uint8_t bold = 0;
  uint8_t italic = 0;
  uint8_t reserved[2] = {};
  int32_t quality = 1;
  int32_t pixelWidth = 0;
  int32_t pixelHeight = 0;
  int32_t x0 = 0;
  int32_t y0 = 0;
};
#pragma pack(pop)
static_assert(sizeof(PlateOptions) == 800);

struct TPlateType {
  std::string fileName;
  TTranspPic picture;
  TTranspPic working;
  std::unique_ptr<BMFast> enlarged;
  // For each pixel of the enlarged view rectangle the source pixel landing there, x and
  // y apart (-1 none), so pictures of any width map.
  int32_t mapWidth = 0, mapHeight = 0, mapQuality = 0;
  std::vector<int32_t> mapX, mapY;
  std::unique_ptr<BMFast> coverage;
  std::unique_ptr<BMFast> rendering;
  TPolyObj outline;
  TPolyObj reference;
  TPolyObj view;
  IRectObj viewBounds;
  IPoint referencePoint;
  IPoint lastOrigin;
  double lastZoom = 0;
  uint8_t mapValid = 0;
  uint8_t renderValid = 0;
  uint8_t thirdValid = 0;
  int32_t quality = 4;
  std::unique_ptr<TTextPlate> text;
  uint8_t rectangleMode = 0;
};

void InitTranspPic(TTranspPic& pic, const BMFast* bitmap, int32_t key);
void DoneTranspPic(TTranspPic& pic);
void CopyTranspPic(TTranspPic& dst, const TTranspPic& src);
// A missing bitmap is stored as an empty header (three zeros).
void WriteTranspPic(const TTranspPic& pic, TKvStream& stream);
bool ReadTranspPic(TTranspPic& pic, TKvStream& stream);

void InitTextPlate(TTextPlate& block, std::string_view textFile);
void CopyTextPlate(TTextPlate& dst, const TTextPlate& src);
void WriteTextPlate(const TTextPlate& block, TKvStream& stream);
bool ReadTextPlate(TTextPlate& block, TKvStream& stream);
// The block's font at a height in pixels.
ChartFont TextPlateFont(const TTextPlate& block, int32_t height);

// The plate takes the picture (four bytes a pixel) as its own; the other form copies.
void InitPlateFromPicture(TPlateType& plate, int32_t sx, int32_t sy, std::string_view fileName,
                          std::unique_ptr<BMFast> picture);
void InitPlateFromBitmap(TPlateType& plate, int32_t sx, int32_t sy, std::string_view fileName, const BMFast& bitmap);
void InitBlankPlate(TPlateType& plate, int32_t sx, int32_t sy, int32_t width, int32_t height);
void InitTextOnlyPlate(TPlateType& plate, int32_t sx, int32_t sy, const PlateOptions& options);
// BMP, JPEG and GIF files (of a GIF its first frame on the picture's screen); false (the
// plate untouched) for others, and for a file its reader refuses, a picture larger than
// a bitmap may be or one the memory cannot hold, with the reason as the current error.
// The road holds the picture, the copy the plate keeps and, for a GIF, its colour
// indices, and no more of the picture's size.
bool LoadPlatePicture(TPlateType& plate, int32_t sx, int32_t sy, std::string_view fileName);
void GetPlateOptions(const TPlateType& plate, PlateOptions& options);
void DonePlate(TPlateType& plate);
void CopyPlate(TPlateType& dst, const TPlateType& src);
void WritePlate(const TPlateType& plate, TKvStream& stream);
// False with the stream's flag set on a damaged payload.
bool ReadPlate(TPlateType& plate, TKvStream& stream);
void UpdatePlateView(TPlateType& plate);

void DrawPlateWire(TPlateType& plate);
void DrawPlateXor(const TPlateType& plate);
void DrawPlateMarks(const TPlateType& plate);
void BuildPlateMap(TPlateType& plate);
void RenderPlate(TPlateType& plate);
void MovePlate(TPlateType& plate, int32_t dx, int32_t dy);
void ScalePlate(TPlateType& plate, int32_t cx, int32_t cy, double sx, double sy);
void RotatePlate(TPlateType& plate, IPoint centre, double s, double c);
void SkewPlate(TPlateType& plate, IPoint centre, int32_t kind, double f1, double f2);
void EnvelopePlate(TPlateType& plate, const IRectObj& rect, const TContObj& contour);

}  // namespace kv
