/*
 * Owns a list of chart objects and passes each operation on to them in member order through the
 * general chart object functions. The bounds are a stored union, not computed on demand, so the
 * functions that change members refresh them afterwards. Reading checks the nesting depth and the
 * member count against the stream before it creates any member.
 */
#include "kv/chart/objects/GroupObj.h"

#include <algorithm>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"

namespace kv {

namespace {

// The smallest stored chart object: kind, an empty name, four bytes, colour, one byte.
constexpr int32_t kLeastObjectBytes = 14;
constexpr int32_t kMaxGroupMembers = 16000;

}  // namespace

// Defined here, where KvChartObject is a complete type, because the members' unique_ptr needs that
// to delete them.
TGroupObj::TGroupObj() = default;
TGroupObj::~TGroupObj() = default;

void InitGroup(TGroupObj& group) {
  group.members.clear();
  group.bounds = IRectObj{};
}

// Takes ownership; a null member is ignored.
void AddGroupMember(TGroupObj& group, std::unique_ptr<KvChartObject> member) {
  if (!member) return;
  group.members.push_back(std::move(member));
  UpdateGroupBounds(group);
}

void UpdateGroupBounds(TGroupObj& group) {
  if (group.members.empty()) {
    group.bounds = IRectObj{};
    return;
  }
  // The first member replaces the bounds instead of extending them, or the zero rectangle would
  // pull the origin in: members at 10..20 and 30..40 give 10..40, not 0..40.
  bool first = true;
  for (const auto& m : group.members) {
    IRectObj r;
    ChartObjectBounds(*m, r);
    if (first) {
      group.bounds = r;
      UpdateIRectSize(group.bounds);
      first = false;
    } else {
      ExtendIRectToPoint(group.bounds, {r.x1, r.y1});
      ExtendIRectToPoint(group.bounds, {r.x2, r.y2});
    }
  }
}

void ClearGroup(TGroupObj& group) {
  // Members one by one, so a deep nesting frees level by level.
  while (!group.members.empty()) {
    std::unique_ptr<KvChartObject> m = std::move(group.members.back());
    group.members.pop_back();
    FreeChartObject(*m);
  }
  group.members.shrink_to_fit();
  group.bounds = IRectObj{};
}

// dst is emptied first, so it must not be the same group as src. Members are cloned, and the two
// groups share nothing in their lists.
void CopyGroup(TGroupObj& dst, const TGroupObj& src) {
  InitGroup(dst);
  for (const auto& m : src.members) AddGroupMember(dst, CloneChartObject(*m));
}

void WriteGroup(const TGroupObj& group, TKvStream& stream) {
  const auto count = uint32_t(group.members.size());
  WriteStreamBytes(stream, &count, 4);
  for (const auto& m : group.members) WriteChartObject(*m, stream);
}

// On false the members read so far stay in the group with the bounds still zero, so the group is
// usable only after true.
bool ReadGroup(TGroupObj& group, TKvStream& stream, int32_t depth) {
  InitGroup(group);
  uint32_t count = 0;
  if (depth > kMaxGroupDepth || !ReadStreamBytes(stream, &count, 4)) {
    stream.flag = 1;
    return false;
  }
  const int64_t left = int64_t{std::min(stream.limit, stream.capacity)} - stream.position;
  // Refuses a count the remaining bytes cannot hold: 100 members need at least 1400 bytes, so with
  // 1000 left nothing is read. The product is taken in 64 bits.
  if (count > uint32_t(kMaxGroupMembers) || int64_t{count} * kLeastObjectBytes > left) {
    stream.flag = 1;
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<KvChartObject> m = ReadChartObject(stream, depth);
    if (!m) return false;
    if (!IsChartObjectKind(m->attr.kind)) {
      stream.flag = 1;  // its payload cannot be skipped
      return false;
    }
    group.members.push_back(std::move(m));
  }
  UpdateGroupBounds(group);
  return true;
}

void DrawGroupWire(const TGroupObj& group) {
  for (const auto& m : group.members) {
    DrawChartObjectWire(*m);
    // A probe ends at the first member hit, so later members cannot overwrite what that hit
    // recorded.
    if ((PlotContext.probe && PlotContext.hit) || IsDrawingStopped()) return;
  }
}

void RenderGroup(const TGroupObj& group) {
  for (const auto& m : group.members) {
    RenderChartObject(*m);
    if (IsDrawingStopped()) return;
  }
}

void MarkGroup(const TGroupObj& group) {
  PushPlotState();
  const int32_t saved = MarkColor;
  // Members are marked in the wireframe colour; the global is put back below so that later marks
  // keep their own.
  MarkColor = WireframeColor;
  for (const auto& m : group.members) MarkChartObject(*m);
  MarkColor = saved;
  PopPlotState();
}

void DrawGroupXor(const TGroupObj& group, int32_t mode) {
  for (const auto& m : group.members) DrawChartObjectXor(*m, mode);
}

void MoveGroup(TGroupObj& group, int32_t dx, int32_t dy) {
  for (auto& m : group.members) MoveChartObject(*m, dx, dy);
  UpdateGroupBounds(group);
}

void ScaleGroup(TGroupObj& group, double x, double y, double sx, double sy) {
  for (auto& m : group.members) ScaleChartObject(*m, x, y, sx, sy);
  UpdateGroupBounds(group);
}

void RotateGroup(TGroupObj& group, IPoint centre, double s, double c) {
  for (auto& m : group.members) RotateChartObject(*m, centre, s, c);
  // Recomputed from the members: turning the old rectangle instead would give a box larger than
  // they need.
  UpdateGroupBounds(group);
}

void SkewGroup(TGroupObj& group, IPoint point, uint8_t handle, double a, double b) {
  for (auto& m : group.members) SkewChartObject(*m, point, handle, a, b);
  UpdateGroupBounds(group);
}

}  // namespace kv
