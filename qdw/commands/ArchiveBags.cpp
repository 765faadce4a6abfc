/*
 * Runs the container's add, write and extract operations for the commands and turns a failure into
 * one run error. The four operations do nothing when a run error is already set, so the first
 * failure of a command sequence is the one reported. The container's own error stack is emptied
 * after its call, whether that succeeded or not. The two longer operations also lend the container
 * a progress hook for the duration of the call.
 */
#include "qdw/commands/ArchiveBags.h"

#include <string>
#include <utility>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/OpenBaseFiles.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/archives/Bags.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/SystemReasons.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"

namespace qdw {

namespace {

constexpr int kBagDamagedMessage = 235;
constexpr int kBagUnsafeNameMessage = 229;

// The container's own error is cleared: a run error says it in the manager's words.
void ReportAdd(bool ok, std::string_view bag, const kv::BagAddFailure& failure) {
  // A run error raised during the call itself is more specific and is kept.
  if (!ok && !IsRunErrorSet()) {
    if (failure.step == "/open" && platform::IoResultErrno(failure.io) != 0)
      // A member that does not open is named with its own reason, not as a fault of the disk.
      SetRunError(platform::CannotText(ReadMessageText(31), failure.member, platform::IoResultErrno(failure.io)));
    else if (failure.io != 0)
      SetRunWriteError(bag, failure.io);
    else
      SetRunErrorWithText(kBagDamagedMessage, platform::OnDiskName(bag));
  }
  kv::ClearAllErrors();
}

}  // namespace

void AddFileToBag(std::string_view bagName, std::string_view fileName) {
  if (IsRunErrorSet()) return;
  kv::BagAddFailure failure;
  ReportAdd(kv::AddToBag(bagName, fileName, &failure), bagName, failure);
}

void AddFilesToBag(std::string_view bagName, const std::vector<std::string>& fileNames, bool fresh) {
  if (IsRunErrorSet()) return;
  auto* const saved = kv::BaseProgressHook;
  kv::BaseProgressHook = [](int32_t percent) { ReportWindowProgressMain(percent); };
  kv::BagAddFailure failure;
  const bool ok = kv::AddFilesToBag(bagName, fileNames, fresh, &failure);
  // The hook is global, so the previous one goes back before anything is reported.
  kv::BaseProgressHook = saved;
  ReportAdd(ok, bagName, failure);
}

void WriteBag(std::string_view bagName, const std::vector<std::pair<std::string, std::string>>& entries) {
  if (IsRunErrorSet()) return;
  int io = 0;
  if (!kv::WriteBag(bagName, entries, &io) && !IsRunErrorSet()) {
    // Without an I/O code the reason is only on the error stack, so it must be moved before the
    // clearing below.
    if (io != 0) SetRunWriteError(bagName, io);
    else MoveErrorsToRunError(bagName);
  }
  kv::ClearAllErrors();
}

// Sets the error without looking for an earlier one; UnpackBag checks that before calling.
void SetUnpackError(std::string_view archive) {
  // A target that is a table another program has open is named, with why.
  if (!kv::HeldElsewhereRefused.empty())
    return SetRunError(WriteErrorText(kv::HeldElsewhereRefused, platform::IoResultOfErrno(platform::kErrOpenElsewhere, true)));
  SetRunErrorWithText(8, archive);
}

bool UnpackBag(std::string_view bagName, bool removeBag) {
  if (IsRunErrorSet()) return false;
  if (!IsFilePresent(bagName)) {
    SetRunErrorWithText(1, bagName);
    return false;
  }
  auto* const saved = kv::BaseProgressHook;
  kv::BaseProgressHook = [](int32_t percent) { ReportWindowProgressMain(percent); };
  kv::BagWriteFailure failure;
  const bool ok = kv::ExtractBag(bagName, &failure, removeBag);
  kv::BaseProgressHook = saved;
  // The reasons used below are in `failure`, so the stack can be emptied first.
  kv::ClearAllErrors();
  // A refused table skips these cases, leaving SetUnpackError to name it.
  if (!ok && kv::HeldElsewhereRefused.empty()) {
    if (failure.io != 0)
      SetRunWriteError(failure.file, failure.io);
    else if (failure.fault == kv::BagFault::kDamaged)
      SetRunErrorWithText(kBagDamagedMessage, platform::OnDiskName(bagName));
    else if (failure.fault == kv::BagFault::kUnsafeName)
      SetRunErrorWithText(kBagUnsafeNameMessage, platform::OnDiskName(bagName) + ": \"" + failure.file + "\"");
  }
  // Also catches a failure with neither an I/O code nor a known fault, which gets message 8 with
  // the bag's name.
  if (!ok && !IsRunErrorSet()) SetUnpackError(bagName);
  return ok;
}

}  // namespace qdw
