#include "tests/kv/language/LanguageFixture.h"

#include "kv/foundation/HardStack.h"

namespace kvtest {

std::string TopErrorText() {
  if (!kv::ErrorTextStack || kv::ErrorTextStack->count == 0) return {};
  return kv::HardStackText(*kv::ErrorTextStack, kv::ErrorTextStack->count - 1);
}

}  // namespace kvtest
