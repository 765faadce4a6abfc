// The plan: an expression without calls laid out once as loads, signs and joins.
#include "kv/language/run/ExpressionRoads.h"

#include <algorithm>
#include <array>
#include <deque>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/builtins/BaseBuiltins.h"
#include "kv/language/builtins/BuiltinFunctions.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/RunMachine.h"

namespace kv {

namespace evaluation {

// The walk of an expression without calls takes its lines in an order that depends on the
// layout only, so it is laid out once as loads, signs and joins; each still goes through
// the walk's own routines. Whatever the walk would refuse keeps the expression on the walk.
using PlanStep = BlobLayout::PlanStep;

struct PlanBuilder {
  BlobLayout& layout;
  std::array<int32_t, kSubExpressionSlots + 1> left{};
  int32_t subCount = 0;
  int32_t nesting = 0;
  int32_t depth = 0;

  void Emit(uint8_t kind, uint8_t code = 0, int32_t element = 0) { layout.plan.push_back({kind, code, element}); }
};

bool PlanLine(PlanBuilder& b, int32_t stack);

bool PlanElement(PlanBuilder& b, int32_t stack, int32_t position, bool first) {
  const Element& e = b.layout.elements[static_cast<size_t>(position)];
  switch (e.kind) {
    case kElImmediate:
      if (e.type != kTypeNumber && e.type != kTypeText) return false;
      [[fallthrough]];
    case kElGlobal:
    case kElLocal:
      b.Emit(BlobLayout::kPlanLoad, 0, position);
      return ++b.depth <= BlobLayout::kMaxPlanDepth;
    case kElChain:
      if (!PlanLine(b, stack)) return false;
      if (!first) b.Emit(BlobLayout::kPlanSetSign, e.op);
      return true;
    case kElSubStack:
      if (e.index < 1 || e.index > b.subCount || !PlanLine(b, e.index)) return false;
      if (e.op != kOpPlus && e.op != kOpMinus) b.Emit(BlobLayout::kPlanApplySign);
      b.Emit(BlobLayout::kPlanSetSign, e.op);
      return true;
    default:
      return false;
  }
}

bool PlanLine(PlanBuilder& b, int32_t stack) {
  int32_t& left = b.left[static_cast<size_t>(stack)];
  if (left <= 0 || ++b.nesting > kMaxDepth) return false;
  --left;
  const BlobLayout::Line& line =
      b.layout.lines[static_cast<size_t>(b.layout.stacks[static_cast<size_t>(stack)].first + left)];
  if (line.count <= 0 || !PlanElement(b, stack, line.offset, true)) return false;
  if (line.count == 1) b.Emit(BlobLayout::kPlanApplySign);
  for (int32_t k = 1; k < line.count; ++k) {
    if (!PlanElement(b, stack, line.offset + k, false)) return false;
    b.Emit(BlobLayout::kPlanCombine);
    --b.depth;
  }
  --b.nesting;
  return true;
}

void BuildPlan(BlobLayout& layout) {
  PlanBuilder b{layout};
  b.subCount = static_cast<int32_t>(layout.stacks.size()) - 1;
  for (size_t i = 0; i < layout.stacks.size(); ++i) b.left[i] = layout.stacks[i].count;
  if (!PlanLine(b, 0)) layout.plan.clear();
}

// The plan's values, kept from one evaluation to the next so that their texts keep their
// room. Nothing a plan does evaluates another expression.
std::array<RunElType, BlobLayout::kMaxPlanDepth + 1> PlanValues;

[[gnu::noinline]] int32_t RunPlan(const uint8_t* data, const BlobLayout& layout, KvVarType* top, std::string& text,
                                 double& number) {
  int32_t n = 0;
  for (const PlanStep& s : layout.plan) {
    switch (s.kind) {
      case BlobLayout::kPlanLoad: {
        const Element& e = layout.elements[static_cast<size_t>(s.element)];
        if (!ElementValue(data, top, e, PlanValues[static_cast<size_t>(n)])) return 0;
        ++n;
        break;
      }
      case BlobLayout::kPlanSetSign:
        PlanValues[static_cast<size_t>(n - 1)].op = s.code;
        break;
      case BlobLayout::kPlanApplySign:
        ApplySign(PlanValues[static_cast<size_t>(n - 1)]);
        break;
      default:  // kPlanCombine
        --n;
        CombineValues(PlanValues[static_cast<size_t>(n - 1)], PlanValues[static_cast<size_t>(n)]);
        if (Failed()) return 0;
        break;
    }
  }
  return DeliverValue(PlanValues[0], text, number);
}

}  // namespace evaluation

}  // namespace kv
