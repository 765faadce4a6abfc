#pragma once
// Expressions of the code stream as the run machine meets them again and again: each is
// checked once and its layout kept, keyed by its program's code stamp and its place, so
// that a later visit skips the check; bytes changed since (or another program's, loaded
// where a freed one was) carry another stamp and are checked anew.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct TProg;

// As EvaluateExpressionBlob (1 number, 2 text, 0 after a run error), for the blob of
// `size` bytes at `at` in the program's code (the caller has checked that it lies within
// the code). Its decoding is kept while the code keeps its stamp; a blob
// changed since (or another program's, loaded where a freed one was) is decoded anew.
int32_t EvaluateCodeBlob(const TProg& p, int32_t at, int32_t size, std::string& text, double& number);
// Forgets every decoding (tests; nothing else needs it).
void ClearRunExpressionCache();

}  // namespace kv
