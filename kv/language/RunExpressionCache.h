#pragma once
// Expressions of the code stream as the run machine meets them again and again: each is
// checked once and its layout kept with its program, under the program's code stamp, so
// that a later visit skips the check; bytes changed since (or another program's, loaded
// where a freed one was) carry another stamp and are checked anew. An expression of
// numbers, number variables and calls of number sub-programs is also turned into a short
// list of steps on bare numbers, which gives what the evaluator gives without its
// elements.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

struct RunDecodedCode;
struct TProg;

// As EvaluateExpressionBlob (1 number, 2 text, 0 after a run error), for the blob of
// `size` bytes at `at` in the program's code (the caller has checked that it lies within
// the code). Its decoding is kept while the code keeps its stamp; a blob
// changed since (or another program's, loaded where a freed one was) is decoded anew.
int32_t EvaluateCodeBlob(const TProg& p, int32_t at, int32_t size, std::string& text, double& number);
// Forgets the decodings no evaluation reads any more (tests; nothing else needs it).
void ClearRunExpressionCache();
// A program's decodings as it is freed: kept aside while an evaluation still reads them.
void ReleaseDecodedCode(std::shared_ptr<RunDecodedCode>& decoded);

}  // namespace kv
