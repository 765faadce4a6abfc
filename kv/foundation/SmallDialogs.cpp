/*
 * Holds the window-free decisions of the small dialogs: where the help button leads, and what a
 * typed integer means. ReadAskedInteger forces an entry into the limits, while CheckAskedInteger
 * refuses it with a reason.
 */
#include "kv/foundation/SmallDialogs.h"

#include <algorithm>
#include <cstdlib>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"

namespace kv {

std::string DialogHelpRef;
HelpViewerProc HelpViewerHook = nullptr;

// "/file a.hlp Main page" gives file "a.hlp" and topic "Main page": only the first blank
// separates, so a topic may hold blanks but a file name may not.
HelpTarget SplitDialogHelpRef(std::string_view ref) {
  if (ref.substr(0, 5) != "/file") return {"", std::string(ref)};
  std::string_view rest = ref.substr(5);
  if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  const size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return {std::string(rest), ""};
  return {std::string(rest.substr(0, blank)), std::string(rest.substr(blank + 1))};
}

// With limits 4 to 100, "300" gives 100, and "12a" counts as 0 and so gives 4.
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

// `value` is written only on success, and `why` only on refusal.
bool CheckAskedInteger(std::string_view entry, int32_t maximum, int32_t minimum, int32_t& value, std::string& why) {
  const std::string t = TrimText(entry);
  size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  bool whole = i < t.size();
  int64_t v = 0;
  for (; i < t.size() && whole; ++i) {
    whole = t[i] >= '0' && t[i] <= '9';
    if (whole && v < (int64_t{1} << 40)) v = v * 10 + (t[i] - '0');  // far past int32, no overflow
  }
  if (!whole) {
    why = ConfigurationSays("Not a whole number: ", "Не е цяло число: ") + t;
    return false;
  }
  if (t[0] == '-') v = -v;
  if (v < minimum || v > maximum) {
    why = ConfigurationSays("Allowed range: ", "Допустими стойности: ") + std::to_string(minimum) + " - " +
          std::to_string(maximum) + " (" + t + ")";
    return false;
  }
  value = static_cast<int32_t>(v);
  return true;
}

// Widened to 64 bits first, because the absolute value of the lowest int32 does not fit an int32.
bool UpDownFits(int32_t value, int32_t maximum, int32_t minimum) {
  return std::abs(int64_t{maximum}) <= 32000 && std::abs(int64_t{minimum}) <= 31999 &&
         std::abs(int64_t{value}) <= 31999;
}

}  // namespace kv
