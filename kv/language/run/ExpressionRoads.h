#pragma once
// What the evaluator's roads share: the general walk over a checked layout, the number
// steps and the plan. Only the evaluator's own files include it.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/foundation/Errors.h"
#include "kv/language/run/ExpressionEvaluation.h"

namespace kv {

struct KvVarType;

namespace evaluation {

// Nesting a compiled expression of 255 characters can never reach; a damaged blob that
// chains deeper is refused rather than allowed to exhaust the stack.
constexpr int32_t kMaxDepth = 400;

using Element = BlobLayout::Element;

inline bool Failed() { return CurrentError.flag != 0; }

void SetNumber(RunElType& v, double x);
void SetText(RunElType& v, std::string_view t);
void AppendText(RunElType& v, std::string_view t);

// The value of a constant or variable element with its operator; false with the run error set.
bool ElementValue(const uint8_t* data, KvVarType* top, const Element& e, RunElType& v);

// The number road (NumberSteps.cpp): steps made once as the layout is checked, and run
// while they stand for the general road.
void BuildSteps(BlobLayout& layout, const uint8_t* data);
bool StepsHold(const BlobLayout& layout, KvVarType* top);
// 1 with the value, 0 after a run error, -1 when the general road is to take the expression.
int32_t RunOperands(const BlobLayout& layout, KvVarType* top, double& number);
int32_t RunSteps(const BlobLayout& layout, KvVarType* top, double& number);

// The plan (ExpressionPlan.cpp) of an expression without calls.
void BuildPlan(BlobLayout& layout);
int32_t RunPlan(const uint8_t* data, const BlobLayout& layout, KvVarType* top, std::string& text, double& number);

}  // namespace evaluation
}  // namespace kv
