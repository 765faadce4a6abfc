/*
 * Holds the state of an end asked for from outside and words what is then said.
 * EndingOnTermination joins two flags: one raised while a call runs, one that stays raised.
 * KeepChangesAside picks a free name beside the document, lets the caller write there and reports
 * the outcome in one line.
 */
#include "platform/TerminationEnd.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/ConsoleText.h"
#include "platform/Paths.h"
#include "platform/ProgramVoice.h"

namespace platform {

namespace {

bool ending = false;
bool forGood = false;
std::string Says(const char* english, const char* bulgarian) { return ProgramSays(english, bulgarian); }

}  // namespace

void EndAsTerminated(const std::function<void()>& end) {
  // The former value comes back, not plain false, so an inner call does not lower the flag for an
  // outer one still running.
  const bool was = std::exchange(ending, true);
  end();
  ending = was;
}

void EndingForGood() { forGood = true; }

bool EndingOnTermination() { return ending || forGood; }

std::string EndedFromOutside() { return ProgramName() + Says(": ended from outside; ", ": завършен отвън; "); }

std::string TerminationAnsweredCancel() { return Says("answered Cancel: ", "отговорено с Отказ: "); }

bool KeepChangesAside(const std::string& document,
                      const std::function<bool(const std::string& copy, std::string& why)>& write) {
  std::string copy = document + ".save";
  // For a.kv the names tried are a.kv.save, a.kv.save2, a.kv.save3 and on; a folder counts as
  // taken too.
  for (int n = 2; FileExists(copy) || FolderExists(copy); ++n) copy = document + ".save" + std::to_string(n);
  std::string why;
  bool kept = write(copy, why);
  // Only a copy that is there is said to hold the changes.
  if (kept && !FileExists(copy)) {
    kept = false;
    if (why.empty()) why = std::strerror(ENOENT);
  }
  const std::string shown = OnDiskName(document);
  if (kept)
    WriteErrorLine(EndedFromOutside() + Says("the changes to \"", "промените в \"") + shown +
                   Says("\" are kept in \"", "\" са запазени в \"") + OnDiskName(copy) + "\"");
  else
    WriteErrorLine(EndedFromOutside() + Says("the changes to \"", "промените в \"") + shown +
                   Says("\" could not be kept: ", "\" не можаха да се запазят: ") + why);
  return kept;
}

}  // namespace platform
