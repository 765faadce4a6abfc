#pragma once
// The network client as programs drive it: the network words of the command language,
// the waits that turn replies of far peers into results, the table notices of the instance
// link and the client's entries in the hook tables.
#include <cstdint>
#include <string>

#include "qdw/foundation/language/ExprValue.h"

namespace qdw {

// word: the network word number; args: the evaluated list (count 0 without one); target:
// the first item after the word; text: the rest. Failures are run errors. The server's
// words (SRVMESSAGE, SERVER, VIEWSRVLOG) and USERMODE's wait come this way too.
void ExecClientCommand(int32_t word, const ExprValueList& args, const std::string& target, const std::string& text);
// An UPDATE_TABLE or REOPEN_TABLE notice to all users, when allowed and connected.
void SendTableNotice(int32_t word, const std::string& file);

// The hook operations.
std::string UserStatusQuery(const std::string& nick, int32_t& mode);  // the address
std::string ServerAddressQuery();
// The server address setting as stored, connected or not.
std::string StoredServerAddress();
int UserCountQuery();
void SendUserLine(const std::string& target, const std::string& text);
// Fills the client's slots of the hook tables.
void InstallClientHooks();

}  // namespace qdw
