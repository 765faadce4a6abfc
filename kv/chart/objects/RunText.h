#pragma once
// TRunTextObj, chart-object kind 5: lines of text drawn with a vector font. The object
// keeps its own copy of the font (trimmed to the characters it uses), so a chart file
// carries what it needs. A live text is laid out anew at every drawing, glyph by glyph,
// fitted to the glyphs' guides at the current zoom; rotating or skewing freezes it into
// an outline in chart units first.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/graphics/IRect.h"
#include "kv/language/elements/SmallTextBufObj.h"

namespace kv {

struct TKvStream;

constexpr std::string_view kDefaultVFontFile = "VFontSimple.KvV";
// The font file that new texts start from; a programme may name another.
extern std::string DefaultVFontFile;

#pragma pack(push, 1)
struct RunTextOptions {
  uint8_t textFile[256] = {};  // length byte and name
  int32_t textHeight = 0;      // chart units
  int32_t pixelHeight = 0;
  int32_t glyphSpacing = 12;  // percent of the height
  int32_t spaceWidth = 20;
  int32_t lineDistance = 120;
  int32_t italicAngle = 0;  // degrees
  double width = 100.0;     // percent
  uint8_t smooth = 1;
  uint8_t fixedWidth = 0;
  uint8_t reserved[6] = {};
};

// Stored as one block, byte for byte.
struct RunTextBlock {
  uint8_t fontFile[256] = {};
  int32_t designHeight = kDefaultDesignHeight;
  uint8_t reserved[4] = {};
  RunTextOptions options;
  double italicSin = 0;
  double italicCos = 1;
};
#pragma pack(pop)
static_assert(sizeof(RunTextOptions) == 296 && sizeof(RunTextBlock) == 576);

struct TRunTextObj {
  IPoint position;
  std::string text;
  SmallTextBufObj buffer;
  std::unique_ptr<TVFontObj> font;
  RunTextBlock block;
  TPolyObj outline;  // screen pixels, rebuilt by every layout; carries the text's style
  IRectObj bounds;   // chart units
  uint8_t fromFile = 0;
  std::unique_ptr<TPolyObj> frozenOutline;  // chart units
  uint8_t frozen = 0;
};

void SetDefaultRunTextOptions(RunTextOptions& options);
// `fontFile` "." copies the font editor's font.
void InitRunText(TRunTextObj& text, std::string_view line, std::string_view fontFile, std::string_view textFile);
void InitRunTextFromLine(TRunTextObj& text, std::string_view line);
void SetRunTextHeight(TRunTextObj& text, int32_t h);
void ClearRunText(TRunTextObj& text);
void CopyRunText(TRunTextObj& dst, const TRunTextObj& src);
void WriteRunText(const TRunTextObj& text, TKvStream& stream);
// False with the stream's flag set on a damaged payload.
bool ReadRunText(TRunTextObj& text, TKvStream& stream);
bool IsRunTextCharUsed(TRunTextObj& text, uint8_t c);
void TrimRunTextFont(TRunTextObj& text);
void UpdateRunTextBounds(TRunTextObj& text);
// Mode 1 wire drawing and hit testing, 2 bounds only, 3 rendering.
void LayoutRunText(TRunTextObj& text, int32_t mode);
void DrawRunTextMarks(const TRunTextObj& text);
void FreezeRunText(TRunTextObj& text);
void UnfreezeRunText(TRunTextObj& text);
void MoveRunText(TRunTextObj& text, int32_t dx, int32_t dy);
void ScaleRunText(TRunTextObj& text, int32_t cx, int32_t cy, double sx, double sy);
void RotateRunText(TRunTextObj& text, IPoint centre, double s, double c);
void SkewRunText(TRunTextObj& text, IPoint centre, int32_t kind, double f1, double f2);
void SetRunTextLine(TRunTextObj& text, int32_t width, int32_t color);
void SetRunTextGradient(TRunTextObj& text, const GradientRec& gradient);
void SetRunTextFillColor(TRunTextObj& text, int32_t color);
// The text drawn in the font of another file; false (the text untouched) when that file
// gives no font.
bool SetRunTextFontFile(TRunTextObj& text, std::string_view fileName);

}  // namespace kv
