#pragma once
// Puts the global error state back to its start so tests do not see each other's errors.
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"

namespace kvtest {

inline void ResetErrorState() {
  kv::ClearAllErrors();
  kv::IoErrorCode = 0;
  kv::QuietErrors = 0;
  kv::ProgramClosing = 0;
  kv::LastErrorText.clear();
  kv::ErrorWindowHook = nullptr;
}

}  // namespace kvtest
