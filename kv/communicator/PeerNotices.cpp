#include "kv/communicator/PeerNotices.h"

#include "kv/foundation/InterfaceTexts.h"

namespace kv::communicator::notice {

std::string Said(std::string_view wire) {
  // The longer forms first: a shorter one may begin as they do.
  static constexpr platform::PeerPhrase kAll[] = {
      kFilesRefusedHere, kChannelBusy, kFileRefused, kBrokenOffBy, kNotTheSame,  kLockedDone,
      kUnlockedDone,     kForNobody,   kNotInList,   kByDefault,   kNoAutoReceive, kLocked,
      kNotPossible,      kNotHere,     kFileNotFound, kProgramError, kFileComing,
  };
  return platform::PeerTextSaid(wire, kAll, ConfigurationIsBulgarian());
}

}  // namespace kv::communicator::notice
