/*
 * Tells a multi-file write whether an error is pending, and reports a failed end under the file's
 * suite name.
 */
#include "kv/foundation/BaseOperation.h"

#include <string>

#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "platform/Paths.h"

namespace kv {

// A null ErrorTextStack counts as nothing collected.
bool StatementErrors::Failing() {
  return CurrentError.flag != 0 || InternalError.flag != 0 || (ErrorTextStack && ErrorTextStack->count > 0);
}

void StatementErrors::SayFailedEnd(const std::string& nativeFile, int io) {
  SetCurrentError(WriteErrorText(platform::NativeToSuiteName(nativeFile), io));
}

}  // namespace kv
