// The client's settings, as the settings dialog, the state file and the program's
// administration words change them, and their defaults.
#include "qdw/network/client/ClientSettings.h"

#include "qdw/commands/DdeCommands.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/protocol/NetProtocol.h"

namespace qdw {

// Starting values until a reset or loaded settings replace them. ClientSettingsReset takes the
// first ones from ClientDefaults instead, so the two sources can differ.
std::string ServerAddress = "127.0.0.1", ServerHostName, ConfiguredNick = "Guest";
int32_t ClientPort = kDefaultServerPort, FilePort = kDefaultFilePort, ClientFontSize = 10, MaxChatLines = 1000,
        PortionSize = 16392;
bool ShowPings = false, ShowUserAddresses = false, ClientAutoSave = false, ShowClientWindow = true;
NetColourSet ClientColours;
std::string BrowserPath = "C:\\Program files\\Internet Explorer\\IExplore.exe", SearchName;
std::string ReceiveFolder, ShareFolder;
// Both lists start as null, and the reset below neither creates nor empties them.
HardStack* LightServerList = nullptr;
HardStack* SearchResults = nullptr;

void ClientSettingsReset(int32_t programFontSize) {
  // Has to run first: the assignments that follow copy from ClientDefaults, which this call fills.
  ClientDefaultsReset(programFontSize);
  ServerAddress = ClientDefaults.serverAddress;
  ServerHostName = ClientDefaults.serverHost;
  ClientPort = ClientDefaults.serverPort;
  FilePort = ClientDefaults.filePort;
  ConfiguredNick = ClientDefaults.nick;
  ClientFontSize = ClientDefaults.fontSize;
  ClientColours = ClientDefaults.colours;
  ShowPings = ShowUserAddresses = ClientAutoSave = false;
  ShowClientWindow = true;
  // These literals repeat the initial values above; change both places together.
  MaxChatLines = 1000;
  PortionSize = 16392;
  BrowserPath = "C:\\Program files\\Internet Explorer\\IExplore.exe";
  SearchName.clear();
  ReceiveFolder.clear();
  ShareFolder.clear();
  // File waits and command waits get the same limit here, though each has a variable of its own
  // and can be changed separately afterwards.
  NetFileTimeLimit = NetCommandTimeLimit = kDefaultNetTimeLimit;
  DisplayFarCommands = true;
  AllowUpdateMessages = false;
  AcceptBlockControl = false;
  DisplayUpdateMessages = true;
}

}  // namespace qdw
