#include "kv/foundation/KeptChanges.h"

#include <utility>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/ConsoleText.h"
#include "platform/Paths.h"
#include "platform/ScratchFolder.h"
#include "platform/TerminationEnd.h"

namespace kv {
namespace {

std::string scratchDocumentName;

}  // namespace

KeptChangesName::KeptChangesName(std::string what) : outer_(std::move(scratchDocumentName)) {
  scratchDocumentName = std::move(what);
}

KeptChangesName::~KeptChangesName() { scratchDocumentName = std::move(outer_); }

bool EndingUnasked() { return platform::EndingOnTermination(); }

bool KeepChangesAside(const std::string& document, const std::string& noname,
                      const std::function<bool(const std::string& copy)>& write) {
  std::string name = TrimText(document).empty() ? noname : TrimText(document);
  if (const std::string own = platform::ShownFileName(name); own != name)
    name = MakeWorkDirPath(scratchDocumentName.empty() ? own : scratchDocumentName);
  std::string copy = name + ".save";
  for (int n = 2; platform::FileExists(copy) || platform::FolderExists(copy); ++n)
    copy = name + ".save" + std::to_string(n);
  const bool kept = write(copy) && !HasPendingError();
  std::string why;
  if (ErrorTextStack)
    for (int32_t i = ErrorTextStack->count - 1; i >= 0; --i)
      why += (why.empty() ? "" : "; ") + TrimText(HardStackText(*ErrorTextStack, i));
  ClearAllErrors();
  const std::string shown = platform::OnDiskName(name);
  if (kept)
    platform::WriteErrorLine(ConfigurationSays("kv: ended from outside; the changes to \"", "kv: завършен отвън; промените в \"") +
                             shown + ConfigurationSays("\" are kept in \"", "\" са запазени в \"") +
                             platform::OnDiskName(copy) + "\"");
  else
    platform::WriteErrorLine(ConfigurationSays("kv: ended from outside; the changes to \"", "kv: завършен отвън; промените в \"") +
                             shown + ConfigurationSays("\" could not be kept: ", "\" не можаха да се запазят: ") + why);
  return kept;
}

}  // namespace kv
