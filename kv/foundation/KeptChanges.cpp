/*
 * Saves an editor's unsaved changes to a copy through a platform routine, which gets a callback
 * that writes the copy and collects error texts as the reason for a failure. KeptChangesName
 * objects share one current name: each puts its own in place and restores the outer one at its
 * end, so they must end in reverse order of their making.
 */
#include "kv/foundation/KeptChanges.h"

#include <utility>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/TextRoutines.h"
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
  return platform::KeepChangesAside(name, [&write](const std::string& copy, std::string& why) {
    bool kept = false;
    {
      // A failed write's message box would wait for somebody: its text is the reason.
      const MessagesAsErrors asErrors;
      kept = write(copy) && !HasPendingError();
    }
    // Index 0 is the oldest error, so the reasons are joined newest first.
    if (ErrorTextStack)
      for (int32_t i = ErrorTextStack->count - 1; i >= 0; --i)
        why += (why.empty() ? "" : "; ") + TrimText(HardStackText(*ErrorTextStack, i));
    // Must follow the loop above, which still reads the texts.
    ClearAllErrors();
    return kept;
  });
}

}  // namespace kv
