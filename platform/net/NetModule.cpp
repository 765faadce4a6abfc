/*
 * Loads the network module on first demand and keeps the outcome, network or reason, in one static
 * record that later calls are answered from. SetNetModuleFolders replaces that record, so the next
 * OpenNetwork searches again.
 */
#include <QLibrary>
#include <QString>

#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/net/NetSockets.h"

namespace platform::net {
namespace {

struct Loaded {
  bool tried = false;
  Network* network = nullptr;
  std::string error;
  // Tells a list that was set, even an empty one, from none set; without it the executable's
  // folder is searched.
  bool ownFolders = false;
  std::vector<std::string> folders;
};

Loaded& Module() {
  static Loaded m;
  return m;
}

}  // namespace

Network* OpenNetwork(std::string* error) {
  Loaded& m = Module();
  if (!m.tried) {
    // One attempt: a program without the module keeps its network actions failing with
    // the same clear reason.
    m.tried = true;
    const std::vector<std::string> folders = m.ownFolders ? m.folders : std::vector<std::string>{ExecutableFolder()};
    std::string reasons;
    for (const std::string& folder : folders) {
      QLibrary module(QString::fromStdString(folder) + "/suitenet");
      if (!module.load()) {
        reasons += " " + Utf8ToCp1251(module.errorString().toStdString());
        continue;
      }
      const auto entry = reinterpret_cast<SuiteNetworkProc>(module.resolve("SuiteNetwork"));
      m.network = entry ? entry(kNetInterfaceVersion) : nullptr;
      // The library stays loaded when `module` goes out of scope, since QLibrary's destructor does
      // not unload it; the network pointer therefore remains valid.
      if (m.network) break;
      reasons += " " + NativeToSuiteName(folder) + "/suitenet is of another build";
    }
    if (!m.network) m.error = "no network: the network module cannot be opened:" + reasons;
  }
  if (!m.network && error) *error = m.error;
  return m.network;
}

void SetNetModuleFolders(std::vector<std::string> folders) {
  Module() = Loaded{};
  Module().ownFolders = true;
  Module().folders = std::move(folders);
}

}  // namespace platform::net
