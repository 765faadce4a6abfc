/*
 * Checks a typed whole number digit by digit and, on refusal, fills a message quoting the trimmed
 * text while the caller's value stays untouched.
 */
#include "qdw/foundation/dialogs/NumberEntry.h"

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {

namespace {

constexpr int kNotAWholeNumber = 303;
constexpr int kAllowedRange = 304;

}  // namespace

bool CheckNumberEntry(std::string_view text, int32_t minimum, int32_t maximum, int32_t& value, std::string& why) {
  const std::string t = TrimBlanks(text);
  size_t i = t.empty() || (t[0] != '-' && t[0] != '+') ? 0 : 1;
  int64_t v = 0;
  // Empty text or a lone sign skips the loop and is refused after it.
  const bool digits = i < t.size();
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') {
      why = ReadMessageText(kNotAWholeNumber) + " " + t;
      return false;
    }
    // Later characters are still checked once growth stops, so 99999999999999x is refused as no
    // number, not as out of range.
    if (v < (int64_t{1} << 40)) v = v * 10 + (t[i] - '0');  // far past int32, never past int64
  }
  if (!digits) {
    why = ReadMessageText(kNotAWholeNumber) + " " + t;
    return false;
  }
  if (t[0] == '-') v = -v;
  if (v < minimum || v > maximum) {
    why = ReadMessageText(kAllowedRange) + " " + std::to_string(minimum) + " - " + std::to_string(maximum) + " (" + t + ")";
    return false;
  }
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace qdw
