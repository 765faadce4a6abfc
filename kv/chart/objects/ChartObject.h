#pragma once
// KvChartObject: a chart object's attributes (name, kind, display limits, click
// behaviour) with the kind object that holds its geometry, and one procedure per
// operation that branches on the kind: figures, groups, vector texts, channels, plates
// and plain texts.
#include <cstdint>
#include <memory>
#include <string>

#include "kv/foundation/KvStream.h"
#include "kv/foundation/SmallBlocks.h"
#include "kv/graphics/IRect.h"
#include "kv/graphics/LineFillStyle.h"

namespace kv {

class TPolyObj;
struct TGroupObj;
struct TRunTextObj;
class TChanel;
struct TPlateType;
struct TPlainText;

constexpr uint32_t kKindPoly = 2;
constexpr uint32_t kKindGroup = 4;
constexpr uint32_t kKindRunText = 5;
constexpr uint32_t kKindChanel = 7;
constexpr uint32_t kKindPlate = 8;
constexpr uint32_t kKindPlainText = 9;
// Groups inside groups deeper than this are refused by the reader: each level is a
// nested call, and a stream could otherwise ask for as many as it has bytes.
constexpr int32_t kMaxGroupDepth = 64;

inline bool IsChartObjectKind(uint32_t kind) {
  return kind == kKindPoly || kind == kKindGroup || kind == kKindRunText || kind == kKindChanel ||
         kind == kKindPlate || kind == kKindPlainText;
}

struct ObjAttrType {
  HeapString name;  // none reads as the empty text
  uint32_t kind = 0;
  uint8_t minimalSize = 0;  // square pixels below which a placeholder is drawn
  uint8_t style = 0;        // 0 "Static", 1 "Active"
  uint8_t reserved[2] = {};
  std::string command;  // the click command, up to 255 bytes
  int32_t minimalColor = 0;
  uint8_t reserved2 = 0;
  double measure = 0;  // never stored
};

struct KvChartObject {
  ObjAttrType attr;
  // The kind object: the member that the kind selects, or none.
  std::unique_ptr<TPolyObj> poly;
  std::unique_ptr<TGroupObj> group;
  std::unique_ptr<TRunTextObj> runText;
  std::unique_ptr<TChanel> chanel;
  std::unique_ptr<TPlateType> plate;
  std::unique_ptr<TPlainText> plainText;
  // The places that hold the object: two while the chart and its undo copy share it, one
  // more for each hold from outside the sets.
  uint32_t places = 0;

  KvChartObject();
  ~KvChartObject();
  KvChartObject(const KvChartObject&) = delete;
  KvChartObject& operator=(const KvChartObject&) = delete;

  static void* operator new(std::size_t size) { return TakeSmallBlock<KvChartObject>(size); }
  static void operator delete(void* block, std::size_t size) { GiveSmallBlock<KvChartObject>(block, size); }
};

std::string GetObjAttrName(const ObjAttrType& attr);
void SetObjAttrName(ObjAttrType& attr, std::string_view text);
void CopyObjAttr(ObjAttrType& dst, const ObjAttrType& src);
void ClearObjAttr(ObjAttrType& attr);
void WriteObjAttr(const ObjAttrType& attr, TKvStream& stream);
bool ReadObjAttr(ObjAttrType& attr, TKvStream& stream);

std::unique_ptr<KvChartObject> NewChartObject(uint32_t kind);
void FreeChartObject(KvChartObject& object);
void WriteChartObject(const KvChartObject& object, TKvStream& stream);
// Null, with the stream's flag set, on a damaged stream or payload; `depth` counts the
// groups around the object. An object of another kind is its attributes alone.
std::unique_ptr<KvChartObject> ReadChartObject(TKvStream& stream, int32_t depth = 0);
std::unique_ptr<KvChartObject> CloneChartObject(const KvChartObject& source);

// Set to show the captions of hyperlink objects ("URL" click commands).
extern uint8_t ShowLinkCaptions;
void DrawChartObjectCaption(const KvChartObject& object, int32_t mode);
void DrawChartObjectWire(const KvChartObject& object);
void RenderChartObject(const KvChartObject& object);
void MarkChartObject(const KvChartObject& object);
void DrawChartObjectXor(const KvChartObject& object, int32_t mode);
// Whether the XOR mark (mode 1) draws the very lines of the wire and nothing else.
bool ChartObjectMarkIsItsWire(const KvChartObject& object);
void UpdateChartObjectBounds(KvChartObject& object);
void ChartObjectBounds(const KvChartObject& object, IRectObj& rect);
void ChartObjectScreenBounds(const KvChartObject& object, IRectObj& rect);

void SetChartObjectFillColor(KvChartObject& object, int32_t color);
void ClearChartObjectFill(KvChartObject& object);
void SetChartObjectPixelLine(KvChartObject& object, int32_t width, int32_t color);
void SetChartObjectStyledLine(KvChartObject& object, const StyledLineRec& rec);
bool GetChartObjectFillColor(const KvChartObject& object, int32_t& color);
void GetChartObjectPixelLine(const KvChartObject& object, int32_t& width, int32_t& color);
void GetChartObjectStyledLine(const KvChartObject& object, StyledLineRec& rec);
TFillObj* GetChartObjectStyleOwner(const KvChartObject& object);
void SetChartObjectGradient(KvChartObject& object, const GradientRec& rec);
bool GetChartObjectGradient(const KvChartObject& object, GradientRec& rec);

void MoveChartObject(KvChartObject& object, int32_t dx, int32_t dy);
void ScaleChartObject(KvChartObject& object, double x, double y, double sx, double sy);
void RotateChartObject(KvChartObject& object, IPoint centre, double s, double c);
void SkewChartObject(KvChartObject& object, IPoint point, uint8_t handle, double a, double b);
void CopyChartObjectStyle(KvChartObject& dst, const KvChartObject& src);

std::string GetChartObjectKindName(const KvChartObject& object);
std::string DescribeChartObject(const KvChartObject& object);
std::string GetChartObjectKindLabel(uint32_t kind);

}  // namespace kv
