#include "kv/foundation/InterfaceTexts.h"

#include <array>

#include "kv/foundation/TextRoutines.h"

namespace kv {
namespace {
std::array<std::string, kInterfaceTextCount + 1> gTexts;
}

std::string InterfaceText(int n) {
  if (n < 1 || n > kInterfaceTextCount) return {};
  return gTexts[static_cast<size_t>(n)];
}

void SetInterfaceText(int n, std::string_view text) {
  if (n < 1 || n > kInterfaceTextCount) return;
  gTexts[static_cast<size_t>(n)] = CutText(text);
}

void ClearInterfaceTexts() {
  for (auto& t : gTexts) t.clear();
}

}  // namespace kv
