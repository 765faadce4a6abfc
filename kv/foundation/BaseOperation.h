#pragma once
// A statement that writes several bases or files in one step (a block copied into a new
// base, a base copied, a folder copied, a cabinet unpacked) as one operation of the
// platform layer (platform/TableOperation.h): killed or failed at any write, every file it
// writes is as before or every one as after.
#include <string>

#include "platform/TableOperation.h"

namespace kv {

struct StatementErrors {
  // An error is set or collected.
  static bool Failing();
  // "Cannot write file NAME (reason)" for the first file the statement wrote.
  static void SayFailedEnd(const std::string& nativeFile, int io);
};
using BaseOperation = platform::CommandOperation<StatementErrors>;

}  // namespace kv
