#pragma once
// The command texts of shipped menu files, read by the program's own menu reader from
// the program folder: main menus (lines led by MENU) and popups alike, upper-cased.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/MenuFile.h"
#include "kv/foundation/TextRoutines.h"
#include "tests/support/TempDir.h"

namespace kvtest {

inline std::set<std::string> ShippedMenuCommands(const std::vector<std::string>& files) {
  std::set<std::string> commands;
  for (const std::string& name : files) {
    const std::string file = testsupport::BinDir() + "/" + name;
    std::ifstream in(file);
    EXPECT_TRUE(in.good()) << file;
    std::string line;
    bool main = false;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != ':') {
        main = line.rfind("MENU", 0) == 0;
        break;
      }
    kv::MenuTree tree;
    kv::MenuCommandStore store;
    if (main) kv::ReadMenuFile(tree, store, file);
    else kv::ReadPopupMenuFile(file, tree, store, 'T');
    EXPECT_FALSE(kv::HasPendingError()) << file;
    kv::ClearAllErrors();
    if (!store) continue;
    for (int32_t i = 0; i < store->count; ++i) commands.insert(kv::TextToUpper(kv::HardStackText(*store, i)));
    kv::FreeHardStack(store);
  }
  return commands;
}

}  // namespace kvtest
