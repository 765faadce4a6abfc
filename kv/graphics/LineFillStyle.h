#pragma once
// The line style and fill style every filled chart figure carries (TLineObj, TFillObj),
// their records, their stream form inside chart, chart-collection and vector-font files,
// the texts that name them and how they are put onto a canvas pen and brush.
#include <cstdint>
#include <memory>
#include <string>

#include "kv/foundation/SmallBlocks.h"

namespace kv {

struct TKvStream;
class TCanvas;

#pragma pack(push, 1)
struct PixelLineRec {
  int32_t width = 0;  // screen pixels; 0 invisible
  int32_t color = 0;
};

struct StyledLineRec {
  int32_t color = 0;  // bit 31 ignored when drawing
  int32_t width = 0;  // chart units; below 1 no visible line
  int32_t dash = -1;  // -1 solid
};

struct ChanelLineRec {
  StyledLineRec first;
  StyledLineRec second;
};

// Stored and copied as one 64-byte block; the offsets are part of the file formats.
struct GradientRec {
  uint8_t kind = 0;  // 1 linear, 2 radial, 3 shape
  uint8_t reserved1[3] = {};
  int32_t color1 = 0;
  int32_t color2 = 0;
  int32_t reserved2 = 0;
  double angle = 0;  // radians
  double sine = 0;
  double cosine = 0;
  // Length byte, then the blend amounts at t = 0, 1/8, ..., 1; length 0 blends straight.
  uint8_t profile[10] = {};
  uint8_t reserved3[2] = {};
  // Linear and radial: the centre (radial: percentages of the figure's size); shape: the
  // low byte of centreX is the edge width factor.
  int32_t centreX = 0;
  int32_t centreY = 0;
  int32_t reserved4 = 0;
};
#pragma pack(pop)
static_assert(sizeof(PixelLineRec) == 8 && sizeof(StyledLineRec) == 12 && sizeof(ChanelLineRec) == 24);
static_assert(sizeof(GradientRec) == 64);

inline uint8_t GradientEdgeFactor(const GradientRec& g) { return static_cast<uint8_t>(g.centreX & 0xFF); }

constexpr int32_t kDefaultLineWidth = 1;
constexpr int32_t kDefaultLineColor = 0xFFFFFF;
constexpr int32_t kDefaultFillColor = 0x808080;
// The colour of a new styled line.
extern int32_t DrawingColor;

// The data of every line and fill kind fits one block; figures come by the thousand.
constexpr std::size_t kStyleBlockSize = 64;
using StyleBlock = SmallBytes<kStyleBlockSize>;

// Line kinds: 0 none, 1 pixel line, 2 chanel line, 3 styled line.
class TLineObj {
 public:
  TLineObj() = default;
  virtual ~TLineObj();  // uncounts what is still held
  TLineObj(const TLineObj&) = delete;
  TLineObj& operator=(const TLineObj&) = delete;

  uint8_t lineKind = 0;
  StyleBlock lineData;
};

// Fill kinds: 0 none, 2 solid, 4 linear, 5 radial, 6 shape gradient.
class TFillObj : public TLineObj {
 public:
  TFillObj() = default;
  ~TFillObj() override;

  int32_t fillKind = 0;
  StyleBlock fillData;
};

int32_t GetLineDataSize(int32_t lineKind);
void InitDefaultLine(TLineObj& line);
void ClearLineStyle(TLineObj& line);
void SetPixelLine(TLineObj& line, int32_t width, int32_t color);
void SetChanelLine(TLineObj& line, const ChanelLineRec& rec);
void SetStyledLine(TLineObj& line, const StyledLineRec& rec);
bool GetPixelLine(const TLineObj& line, int32_t& width, int32_t& color);
bool GetChanelLine(const TLineObj& line, ChanelLineRec& rec);
bool GetStyledLine(const TLineObj& line, StyledLineRec& rec);
void CopyLineStyle(TLineObj& target, const TLineObj& source);
void InitStyledLineRec(StyledLineRec& rec);
void InitChanelLineRec(ChanelLineRec& rec);

int32_t GetFillDataSize(int32_t fillKind);
void InitDefaultFill(TFillObj& fill);
void ClearFillStyle(TFillObj& fill);
void ResetFillStyle(TFillObj& fill);
void SetSolidFill(TFillObj& fill, int32_t color);
// Record kinds 1..3 only; others leave the fill alone.
void SetGradientFill(TFillObj& fill, const GradientRec& rec);
bool GetSolidFill(const TFillObj& fill, int32_t& color);
bool GetGradientFill(const TFillObj& fill, GradientRec& rec);
void CopyLineFillStyle(TFillObj& target, const TFillObj& source);
int32_t GetFillShowColor(const TFillObj& fill);

// Stream form: line kind byte and its block; then the fill kind (int32) and its block.
// A short stream sets the stream's flag and leaves the rest of the block zero. A fill
// kind outside 0..255 throws RangeError. Reading replaces what the object held.
void WriteLineStyle(const TLineObj& line, TKvStream& stream);
void ReadLineStyle(TLineObj& line, TKvStream& stream);
void WriteLineFillStyle(const TFillObj& fill, TKvStream& stream);
void ReadLineFillStyle(TFillObj& fill, TKvStream& stream);

std::string DescribeLineStyle(const TLineObj& line);
std::string DescribeFillStyle(const TFillObj& fill);

void ApplyFillToBrush(const TFillObj& fill, TCanvas& canvas);
void ApplyLineToPen(const TLineObj& line, TCanvas& canvas);

}  // namespace kv
