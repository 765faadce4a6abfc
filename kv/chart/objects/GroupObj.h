#pragma once
// TGroupObj, the kind object of a group: chart objects drawn, moved and transformed
// together, in member order. Members are whole chart objects, so groups nest.
#include <cstdint>
#include <memory>
#include <vector>

#include "kv/graphics/IRect.h"

namespace kv {

struct KvChartObject;
struct TKvStream;

struct TGroupObj {
  std::vector<std::unique_ptr<KvChartObject>> members;
  IRectObj bounds;  // union of the members' bounds; all 0 when empty

  TGroupObj();
  ~TGroupObj();
  int32_t count() const { return int32_t(members.size()); }
};

void InitGroup(TGroupObj& group);
void AddGroupMember(TGroupObj& group, std::unique_ptr<KvChartObject> member);
void UpdateGroupBounds(TGroupObj& group);
void ClearGroup(TGroupObj& group);
void CopyGroup(TGroupObj& dst, const TGroupObj& src);
void WriteGroup(const TGroupObj& group, TKvStream& stream);
// `depth` counts the groups around this one; false with the stream's flag set on a
// damaged stream, a count beyond what the stream can hold or nesting past the limit.
bool ReadGroup(TGroupObj& group, TKvStream& stream, int32_t depth);

void DrawGroupWire(const TGroupObj& group);
void RenderGroup(const TGroupObj& group);
void MarkGroup(const TGroupObj& group);
void DrawGroupXor(const TGroupObj& group, int32_t mode);
void MoveGroup(TGroupObj& group, int32_t dx, int32_t dy);
void ScaleGroup(TGroupObj& group, double x, double y, double sx, double sy);
void RotateGroup(TGroupObj& group, IPoint centre, double s, double c);
void SkewGroup(TGroupObj& group, IPoint point, uint8_t handle, double a, double b);

}  // namespace kv
