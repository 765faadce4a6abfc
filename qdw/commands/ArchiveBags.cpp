#include "qdw/commands/ArchiveBags.h"

#include <string>
#include <utility>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/OpenBaseFiles.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/archives/Bags.h"
#include "platform/RecordFile.h"
#include "platform/SystemReasons.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"

namespace qdw {

namespace {

// The step a failed add names at the end of the container's error text.
std::string FailedStep() {
  const std::string& text = kv::CurrentError.text;
  for (const char* step : {"/open", "/close"})
    if (text.size() >= std::string_view(step).size() && text.compare(text.size() - std::string_view(step).size(),
                                                                        std::string::npos, step) == 0)
      return step;
  return "/write";
}

// The container keeps the result of a failed write to itself: the system's last one is it.
void ReportAdd(bool ok, std::string_view bag, std::string_view member) {
  const std::string step = ok ? std::string() : FailedStep();
  const int io = platform::LastSystemIoResult();
  if (!ok && !IsRunErrorSet()) {
    if (step != "/open" && io != 0)
      SetRunWriteError(bag, io);
    else if (const int err = step == "/open" ? platform::IoResultErrno(io) : 0; err != 0)
      // A member that does not open is named with its own reason, not as a fault of the disk.
      SetRunError(platform::CannotText(ReadMessageText(31), member, err));
    else
      SetRunErrorWithText(8, std::string(bag) + "/" + std::string(member) + step);
  }
  kv::ClearAllErrors();
}

}  // namespace

void AddFileToBag(std::string_view bagName, std::string_view fileName) {
  if (IsRunErrorSet()) return;
  platform::ForgetSystemError();
  ReportAdd(kv::AddToBag(bagName, fileName), bagName, fileName);
}

void AddFilesToBag(std::string_view bagName, const std::vector<std::string>& fileNames, bool fresh) {
  if (IsRunErrorSet()) return;
  platform::ForgetSystemError();
  auto* const saved = kv::BaseProgressHook;
  kv::BaseProgressHook = [](int32_t percent) { ReportWindowProgressMain(percent); };
  std::string failed;
  int io = 0;
  const bool ok = kv::AddFilesToBag(bagName, fileNames, fresh, &failed, &io);
  kv::BaseProgressHook = saved;
  if (io != 0) {
    kv::ClearAllErrors();
    return SetRunWriteError(bagName, io);
  }
  ReportAdd(ok, bagName, failed);
}

void WriteBag(std::string_view bagName, const std::vector<std::pair<std::string, std::string>>& entries) {
  if (IsRunErrorSet()) return;
  int io = 0;
  if (!kv::WriteBag(bagName, entries, &io) && !IsRunErrorSet()) {
    if (io != 0) SetRunWriteError(bagName, io);
    else MoveErrorsToRunError(bagName);
  }
  kv::ClearAllErrors();
}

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
  kv::ClearAllErrors();
  if (!ok && kv::HeldElsewhereRefused.empty() && failure.io != 0) SetRunWriteError(failure.file, failure.io);
  if (!ok && !IsRunErrorSet()) SetUnpackError(bagName);
  return ok;
}

}  // namespace qdw
