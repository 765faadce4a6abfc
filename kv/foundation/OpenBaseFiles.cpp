/*
 * Keeps a process-wide list of file identities and tells whether a name reaches one of them,
 * directly or through the record files tied to it. Note and Forget calls must be paired by whoever
 * opens and closes a base, and RefuseOpenBaseFile turns a hit into the current error.
 * RefuseHeldElsewhere works apart from the list and asks the platform about other programs.
 */
#include "kv/foundation/OpenBaseFiles.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "platform/Paths.h"
#include "platform/SystemReasons.h"
#include "platform/TablesInUse.h"

namespace kv {

namespace {

std::vector<platform::FileIdentity> gOpenBaseIdentities;
uint32_t gHits = 0;

}  // namespace

std::string HeldElsewhereRefused;

bool RefuseHeldElsewhere(const std::string& nativePath) {
  const std::string held = platform::TableOpenElsewhere(nativePath);
  if (held.empty()) return false;
  HeldElsewhereRefused = platform::NativeToSuiteName(held);
  SetCurrentError(WriteErrorText(HeldElsewhereRefused, platform::IoResultOfErrno(platform::kErrOpenElsewhere, true)));
  return true;
}

void (*CloseKeptBasesHook)(const platform::FileIdentity& id) = nullptr;

void NoteOpenBaseIdentity(const platform::FileIdentity& id) { gOpenBaseIdentities.push_back(id); }

// Takes out one entry only, so a file noted twice still counts as open until it is forgotten
// twice.
void ForgetOpenBaseIdentity(const platform::FileIdentity& id) {
  const auto it = std::find(gOpenBaseIdentities.begin(), gOpenBaseIdentities.end(), id);
  if (it != gOpenBaseIdentities.end()) gOpenBaseIdentities.erase(it);
}

bool IsOpenBaseFile(std::string_view name) {
  if (gOpenBaseIdentities.empty() && !CloseKeptBasesHook) return false;
  bool hit = false;
  const auto look = [&](const platform::FileIdentity& id) {
    // The hook runs before the search, so a base that it closes and forgets is no longer a hit.
    if (CloseKeptBasesHook) CloseKeptBasesHook(id);
    hit = hit || std::find(gOpenBaseIdentities.begin(), gOpenBaseIdentities.end(), id) != gOpenBaseIdentities.end();
  };
  platform::FileIdentity id;
  if (platform::FileIdentityOf(name, id)) look(id);
  // A format file is its base's: replaced or gone, the base's rows lose their columns.
  const std::string native = platform::ResolvePath(name);
  for (const std::string& records : platform::TableRecordsFor(native))
    if (records != native && platform::NativeFileIdentity(records, id)) look(id);
  if (hit) ++gHits;
  return hit;
}

uint32_t OpenBaseFileHits() { return gHits; }

bool RefuseOpenBaseFile(std::string_view name) {
  if (!IsOpenBaseFile(name)) return false;
  SetCurrentErrorNumberText(kErrOpenBase, platform::OnDiskName(name));
  return true;
}

}  // namespace kv
