// Menu files from outside, read as a main menu and as a popup. Whatever the bytes, the
// reads end without an exception (a level outside the menu's range is refused);
// every tag names a stored command; a refused main menu leaves an empty bar; nothing
// nests deeper than the eleven levels.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FuzzFolder.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/MenuFile.h"
#include "platform/Paths.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string gFolder;

bool Setup() {
  gFolder = fuzzsupport::MakeFolder("fuzz_kv_menu");
  kv::ErrorMessageFileName = platform::ExecutableFolder() + "/../bin/KvErrorMessages.bsf";
  return true;
}

void CheckItems(const std::vector<std::unique_ptr<kv::MenuItemDef>>& items, const kv::MenuCommandStore& store,
                int depth) {
  Check(depth <= kv::kMenuLevels + 1);
  for (const auto& i : items) {
    Check(i->tag >= 0 && i->tag <= (store ? store->count : 0));
    CheckItems(i->items, store, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  const std::string name = gFolder + "/IN.MNU";
  std::ofstream(name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  {
    kv::MenuTree menu;
    kv::MenuCommandStore store;
    kv::ReadMenuFile(menu, store, name);
    const bool refused = kv::ErrorTextStack && kv::ErrorTextStack->count > 0;
    if (refused) Check(menu.items.empty());
    CheckItems(menu.items, store, 0);
    if (store) kv::FreeHardStack(store);
  }
  kv::ClearAllErrors();
  {
    kv::MenuTree popup;
    kv::MenuCommandStore store;
    kv::ReadPopupMenuFile(name, popup, store, 'P');
    CheckItems(popup.items, store, 0);
    if (store) kv::FreeHardStack(store);
  }
  kv::ClearAllErrors();
  return 0;
}
