/*
 * Gives chart figures a line style and a fill style, each held as a kind number and a block of
 * bytes whose layout the kind selects. Setters, copies and stream readers go through SetLine and
 * SetFill, which drop the old block before storing the new kind and its data. The getters copy a
 * record out only when the kind matches, and the drawing functions use them to set up pen and
 * brush. Kind and block must change together, because the byte count released is worked out from
 * the kind stored at that moment.
 */
#include "kv/graphics/LineFillStyle.h"

#include <cstring>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

int32_t DrawingColor = 0xFFFFFF;

namespace {

// Data blocks are zero-filled and counted while held.
void FreeBlock(StyleBlock& block, int32_t size) {
  // The count moves only for a block that exists, so clearing an already empty style changes
  // nothing.
  if (block) CountRelease(size);
  block.reset();
}

void NewBlock(StyleBlock& block, int32_t size, const void* source) {
  // Kinds without data have size 0 and leave the block empty, which is why readers test the block
  // as well as the kind.
  if (size <= 0 || size_t(size) > kStyleBlockSize) return;
  block = NewSmallBytes<kStyleBlockSize>();
  // The count takes the record's own size, not the 64 bytes reserved, and FreeBlock must later be
  // given the same number.
  CountAllocation(size);
  if (source) std::memcpy(block.get(), source, size_t(size));
}

void SetLine(TLineObj& line, uint8_t kind, const void* data) {
  // Clearing comes first because it takes the released size from the old lineKind; storing the new
  // kind before it would uncount the wrong number of bytes.
  ClearLineStyle(line);
  line.lineKind = kind;
  NewBlock(line.lineData, GetLineDataSize(kind), data);
}

void SetFill(TFillObj& fill, int32_t kind, const void* data) {
  ClearFillStyle(fill);
  fill.fillKind = kind;
  NewBlock(fill.fillData, GetFillDataSize(kind), data);
}

template <typename T>
bool ReadBlock(const StyleBlock& block, T& out) {
  static_assert(sizeof(T) <= kStyleBlockSize);
  // The block does not record what it holds, so callers check the kind before asking for a record
  // of type T.
  if (!block) return false;
  std::memcpy(&out, block.get(), sizeof out);
  return true;
}

}  // namespace

TLineObj::~TLineObj() { FreeBlock(lineData, GetLineDataSize(lineKind)); }

// Frees only the fill block; the base destructor runs next and frees the line block.
TFillObj::~TFillObj() { FreeBlock(fillData, GetFillDataSize(fillKind)); }

int32_t GetLineDataSize(int32_t lineKind) {
  switch (lineKind) {
    case 1: return 8;
    case 2: return 24;
    case 3: return 12;
    default: return 0;
  }
}

void InitDefaultLine(TLineObj& line) { SetPixelLine(line, kDefaultLineWidth, kDefaultLineColor); }

void ClearLineStyle(TLineObj& line) {
  FreeBlock(line.lineData, GetLineDataSize(line.lineKind));
  line.lineKind = 0;
}

void SetPixelLine(TLineObj& line, int32_t width, int32_t color) {
  const PixelLineRec rec{width, color};
  SetLine(line, 1, &rec);
}

void SetChanelLine(TLineObj& line, const ChanelLineRec& rec) { SetLine(line, 2, &rec); }

void SetStyledLine(TLineObj& line, const StyledLineRec& rec) { SetLine(line, 3, &rec); }

bool GetPixelLine(const TLineObj& line, int32_t& width, int32_t& color) {
  // No line reads as a pixel line of width 0 and colour 0, so kind 0 gives true while kinds 2 and
  // 3 give false.
  if (line.lineKind == 0) {
    width = color = 0;
    return true;
  }
  PixelLineRec rec;
  if (line.lineKind != 1 || !ReadBlock(line.lineData, rec)) return false;
  width = rec.width;
  color = rec.color;
  return true;
}

bool GetChanelLine(const TLineObj& line, ChanelLineRec& rec) {
  return line.lineKind == 2 && ReadBlock(line.lineData, rec);
}

bool GetStyledLine(const TLineObj& line, StyledLineRec& rec) {
  return line.lineKind == 3 && ReadBlock(line.lineData, rec);
}

void CopyLineStyle(TLineObj& target, const TLineObj& source) {
  // SetLine frees the target's block before it copies, so copying an object onto itself would read
  // freed memory.
  if (&target == &source) return;
  SetLine(target, source.lineKind, source.lineData.get());
}

// DrawingColor is read at the call, so changing it later leaves records already filled as they
// were.
void InitStyledLineRec(StyledLineRec& rec) { rec = StyledLineRec{DrawingColor, 1, -1}; }

void InitChanelLineRec(ChanelLineRec& rec) {
  InitStyledLineRec(rec.first);
  InitStyledLineRec(rec.second);
}

int32_t GetFillDataSize(int32_t fillKind) {
  switch (fillKind) {
    case 2: return 4;
    case 4:
    case 5:
    case 6: return 64;
    default: return 0;
  }
}

void InitDefaultFill(TFillObj& fill) {
  InitDefaultLine(fill);
  SetSolidFill(fill, kDefaultFillColor);
}

void ClearFillStyle(TFillObj& fill) {
  FreeBlock(fill.fillData, GetFillDataSize(fill.fillKind));
  fill.fillKind = 0;
}

void ResetFillStyle(TFillObj& fill) { ClearFillStyle(fill); }

void SetSolidFill(TFillObj& fill, int32_t color) { SetFill(fill, 2, &color); }

void SetGradientFill(TFillObj& fill, const GradientRec& rec) {
  if (rec.kind < 1 || rec.kind > 3) return;
  // Record kinds 1 to 3 become fill kinds 4 to 6, so a radial record of kind 2 is stored as fill
  // kind 5.
  SetFill(fill, rec.kind + 3, &rec);
}

bool GetSolidFill(const TFillObj& fill, int32_t& color) {
  return fill.fillKind == 2 && ReadBlock(fill.fillData, color);
}

bool GetGradientFill(const TFillObj& fill, GradientRec& rec) {
  return fill.fillKind >= 4 && fill.fillKind <= 6 && ReadBlock(fill.fillData, rec);
}

void CopyLineFillStyle(TFillObj& target, const TFillObj& source) {
  if (&target == &source) return;
  CopyLineStyle(target, source);
  SetFill(target, source.fillKind, source.fillData.get());
}

// A gradient is shown by the colour halfway between its two ends; no fill and unknown kinds give
// white.
int32_t GetFillShowColor(const TFillObj& fill) {
  int32_t color;
  if (GetSolidFill(fill, color)) return color;
  GradientRec g;
  if (GetGradientFill(fill, g)) return InterpolateColor(g.color1, g.color2, 0.5);
  return 0xFFFFFF;
}

void WriteLineStyle(const TLineObj& line, TKvStream& stream) {
  WriteStreamBytes(stream, &line.lineKind, 1);
  // Kinds without data write the kind byte alone, while a pixel line writes 1 + 8 = 9 bytes.
  const int32_t n = GetLineDataSize(line.lineKind);
  if (n > 0 && line.lineData) WriteStreamBytes(stream, line.lineData.get(), size_t(n));
}

namespace {

// False when the stream ran out, so that a fill is not read from the middle of a line.
bool ReadLine(TLineObj& line, TKvStream& stream) {
  uint8_t kind = 0;
  if (!ReadStreamBytes(stream, &kind, 1)) return false;
  // The block is made before the read so that stream bytes go straight into it. An unknown kind
  // such as 9 has size 0: the kind is kept and no data bytes are consumed.
  SetLine(line, kind, nullptr);
  const int32_t n = GetLineDataSize(kind);
  return n <= 0 || ReadStreamBytes(stream, line.lineData.get(), size_t(n));
}

}  // namespace

void ReadLineStyle(TLineObj& line, TKvStream& stream) { ReadLine(line, stream); }

void WriteLineFillStyle(const TFillObj& fill, TKvStream& stream) {
  WriteLineStyle(fill, stream);
  WriteStreamBytes(stream, &fill.fillKind, 4);
  const int32_t n = GetFillDataSize(fill.fillKind);
  if (n > 0 && fill.fillData) WriteStreamBytes(stream, fill.fillData.get(), size_t(n));
}

void ReadLineFillStyle(TFillObj& fill, TKvStream& stream) {
  if (!ReadLine(fill, stream)) return;
  int32_t kind = 0;
  if (!ReadStreamBytes(stream, &kind, 4)) return;
  // The kind is a byte value stored in four.
  if (kind < 0 || kind > 255) throw RangeError(kRangeErrorText);
  SetFill(fill, kind, nullptr);
  const int32_t n = GetFillDataSize(kind);
  if (n > 0) ReadStreamBytes(stream, fill.fillData.get(), size_t(n));
}

std::string DescribeLineStyle(const TLineObj& line) {
  int32_t width, color;
  // Among pixel lines only width 1 has a name; other widths fall through to the empty text.
  // GetPixelLine has to come before the width test because it fills width.
  if (line.lineKind == 1 && GetPixelLine(line, width, color) && width == 1) return InterfaceText(37);
  if (line.lineKind == 2) return "Chanel Line";
  if (line.lineKind == 3) return "Styled Line";
  return {};
}

std::string DescribeFillStyle(const TFillObj& fill) {
  switch (fill.fillKind) {
    case 0: return InterfaceText(111);
    case 2: return InterfaceText(112);
    case 4: return InterfaceText(106);
    case 5: return InterfaceText(107);
    case 6: return InterfaceText(110);
    default: return {};
  }
}

void ApplyFillToBrush(const TFillObj& fill, TCanvas& canvas) {
  if (fill.fillKind == 0) {
    canvas.brush.style = bsClear;
    return;
  }
  canvas.brush.style = bsSolid;
  canvas.brush.color = GetFillShowColor(fill) & 0xFFFFFF;
}

void ApplyLineToPen(const TLineObj& line, TCanvas& canvas) {
  switch (line.lineKind) {
    case 0:
      canvas.pen.mode = pmCopy;
      canvas.pen.style = psClear;
      break;
    case 1: {
      int32_t width = 0, color = 0;
      GetPixelLine(line, width, color);
      canvas.pen.color = color & 0xFFFFFF;
      if (width != 0) {
        canvas.pen.mode = pmCopy;
        canvas.pen.width = width;
        canvas.pen.style = psSolid;
      } else {
        canvas.pen.style = psClear;
      }
      // The plotting context gets the colour with its top byte intact, unlike the pen, and gets it
      // even when width 0 hides the line.
      PlotContext.color = color;
      break;
    }
    case 3: {
      StyledLineRec rec;
      if (!GetStyledLine(line, rec)) break;
      if (rec.width < 1) {
        canvas.pen.style = psClear;
        canvas.pen.width = 0;
      } else {
        // A zoom that is no number draws the thinnest pen rather than fail.
        canvas.pen.width = RoundClampInt32(rec.width * ViewZoom);
        canvas.pen.color = rec.color & 0x7FFFFFFF;
        // Dashes need a record width of exactly 1, taken before zoom: dash 0 gives psDash at width
        // 1 but psSolid at width 2.
        canvas.pen.style = rec.dash != -1 && rec.width == 1 ? psDash : psSolid;
      }
      canvas.pen.mode = pmCopy;
      break;
    }
    default: break;  // chanel figures draw their two lines themselves
  }
}

}  // namespace kv
