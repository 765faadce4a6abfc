#include "kv/foundation/OpenBaseFiles.h"

#include <algorithm>
#include <vector>

#include "kv/foundation/Errors.h"
#include "platform/Paths.h"

namespace kv {

namespace {

std::vector<platform::FileIdentity> gOpenBaseIdentities;
uint32_t gHits = 0;

}  // namespace

void (*CloseKeptBasesHook)(const platform::FileIdentity& id) = nullptr;

void NoteOpenBaseIdentity(const platform::FileIdentity& id) { gOpenBaseIdentities.push_back(id); }

void ForgetOpenBaseIdentity(const platform::FileIdentity& id) {
  const auto it = std::find(gOpenBaseIdentities.begin(), gOpenBaseIdentities.end(), id);
  if (it != gOpenBaseIdentities.end()) gOpenBaseIdentities.erase(it);
}

bool IsOpenBaseFile(std::string_view name) {
  if (gOpenBaseIdentities.empty() && !CloseKeptBasesHook) return false;
  platform::FileIdentity id;
  if (!platform::FileIdentityOf(name, id)) return false;
  if (CloseKeptBasesHook) CloseKeptBasesHook(id);
  const bool hit = std::find(gOpenBaseIdentities.begin(), gOpenBaseIdentities.end(), id) != gOpenBaseIdentities.end();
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
