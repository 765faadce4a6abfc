#pragma once
// Expressions of the code stream as the run machine meets them again and again. Most are
// chains of constants and variables (I < N, S + I * 2, K): such a blob is decoded once and
// later combined straight from its elements with the evaluator's own operator routine.
// Every other blob goes to the evaluator. A cached decoding is used only while the bytes
// at its place are still the ones it was made from.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// As EvaluateExpressionBlob: 1 number, 2 text, 0 after a run error.
int32_t EvaluateRunExpression(std::string_view blob, std::string& text, double& number);
// Forgets every decoding (tests; nothing else needs it).
void ClearRunExpressionCache();

}  // namespace kv
