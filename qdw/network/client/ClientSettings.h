#pragma once
// The network client's settings, kept in its state file; they exist whether or not the
// client does.
#include <cstdint>
#include <string>

#include "qdw/foundation/core/HardStack.h"
#include "qdw/network/protocol/NetDefaults.h"

namespace qdw {

// The client's settings, kept in its state file.
extern std::string ServerAddress, ServerHostName, ConfiguredNick;
extern int32_t ClientPort, FilePort, ClientFontSize, MaxChatLines, PortionSize;
extern bool ShowPings, ShowUserAddresses, ClientAutoSave, ShowClientWindow;
extern NetColourSet ClientColours;
extern std::string BrowserPath, SearchName;
// Received files land in ReceiveFolder (empty: the working folder). A far GETFILE is served
// only from ShareFolder; empty, the default, serves nothing.
extern std::string ReceiveFolder, ShareFolder;
extern HardStack* LightServerList;  // 20 lines "address/port" of at most 30 characters
extern HardStack* SearchResults;    // 100 lines of at most 150

// The defaults of every setting above (colour names from the message table).
void ClientSettingsReset(int32_t programFontSize = 10);

}  // namespace qdw
