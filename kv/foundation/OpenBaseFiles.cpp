#include "kv/foundation/OpenBaseFiles.h"

#include <algorithm>
#include <vector>

#include "kv/foundation/Errors.h"
#include "platform/Paths.h"

namespace kv {

namespace {

std::vector<platform::FileIdentity> gOpenBaseIdentities;

}  // namespace

void NoteOpenBaseIdentity(const platform::FileIdentity& id) { gOpenBaseIdentities.push_back(id); }

void ForgetOpenBaseIdentity(const platform::FileIdentity& id) {
  const auto it = std::find(gOpenBaseIdentities.begin(), gOpenBaseIdentities.end(), id);
  if (it != gOpenBaseIdentities.end()) gOpenBaseIdentities.erase(it);
}

bool IsOpenBaseFile(std::string_view name) {
  if (gOpenBaseIdentities.empty()) return false;
  platform::FileIdentity id;
  return platform::FileIdentityOf(name, id) &&
         std::find(gOpenBaseIdentities.begin(), gOpenBaseIdentities.end(), id) != gOpenBaseIdentities.end();
}

bool RefuseOpenBaseFile(std::string_view name) {
  if (!IsOpenBaseFile(name)) return false;
  SetCurrentErrorNumberText(kErrOpenBase, platform::OnDiskName(name));
  return true;
}

}  // namespace kv
