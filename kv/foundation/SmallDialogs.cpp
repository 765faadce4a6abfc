#include "kv/foundation/SmallDialogs.h"

#include <algorithm>
#include <cstdlib>

#include "kv/foundation/TextRoutines.h"

namespace kv {

std::string DialogHelpRef;
HelpViewerProc HelpViewerHook = nullptr;

HelpTarget SplitDialogHelpRef(std::string_view ref) {
  if (ref.substr(0, 5) != "/file") return {"", std::string(ref)};
  std::string_view rest = ref.substr(5);
  if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  const size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return {std::string(rest), ""};
  return {std::string(rest.substr(0, blank)), std::string(rest.substr(blank + 1))};
}

int32_t ReadAskedInteger(std::string_view entry, int32_t maximum, int32_t minimum) {
  const std::string t = TrimText(entry);
  int64_t v = 0;
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  bool digits = i < t.size();
  for (; i < t.size() && digits; ++i) {
    if (t[i] < '0' || t[i] > '9') digits = false;
    else v = std::min<int64_t>(v * 10 + (t[i] - '0'), int64_t{1} << 40);  // far past int32, no overflow
  }
  if (!digits) v = 0;
  if (negative) v = -v;
  if (v > maximum) v = maximum;
  if (v < minimum) v = minimum;
  return static_cast<int32_t>(v);
}

bool UpDownFits(int32_t value, int32_t maximum, int32_t minimum) {
  return std::abs(int64_t{maximum}) <= 32000 && std::abs(int64_t{minimum}) <= 31999 &&
         std::abs(int64_t{value}) <= 31999;
}

}  // namespace kv
