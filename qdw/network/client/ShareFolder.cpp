// Files a far peer asks for with GETFILE: served only from the share folder, and only a
// plain name of a file in it.
#include "qdw/network/client/NetClient.h"

#include <filesystem>

#include "platform/Paths.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/network/transfer/FileTransfer.h"

namespace qdw {

void NetClient::ServeFileRequest(const std::string& sender, const std::string& name) {
  // Only a plain name of a file inside the share folder is served: no path, no "..".
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string share = TrimBlanks(ShareFolder);
  if (share.empty()) return SendUserReply(sender, "farerror no shared files");
  if (name.empty() || SafeReceivedName(name) != name || name.find_first_of("/\\:") != std::string::npos)
    return SendUserReply(sender, "farerror invalid file name " + name);
  const fs::path root = fs::canonical(share, ec);
  const fs::path file = ec ? fs::path() : fs::weakly_canonical(root / name, ec);
  if (ec || root.empty() || file.parent_path() != root || !platform::FileExists(file.string()))
    return SendUserReply(sender, "farerror " + ReadMessageText(1) + " " + name);
  if (transfer.TransferState != 0) return SendUserReply(sender, "farerror File chanel busy " + name);
  std::string address;
  if (FindUser(sender, address) < 0) return;
  OfferFile(sender, address, platform::NativeToSuiteName(file.string()), kAutoSend);
}

}  // namespace qdw
