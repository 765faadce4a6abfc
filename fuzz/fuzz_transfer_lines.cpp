// The lines of a file transfer that come from a peer: offers, the accept answer with its
// port, and the reports on the file connection. A parsed offer always names a plain file
// within the receive folder with a size under the cap, and builds the same offer again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/NetworkFuzzSeeds.h"
#include "qdw/network/transfer/FileTransfer.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (fuzzseeds::WriteSeeds({qdw::BuildFileOffer("FILE", "a", "b", "r.txt", 16392, "127.0.0.1", 16392).substr(9),
                             qdw::BuildFileOffer("SENDFAST", "a", "b", "big.bsf", 5000000000LL, "10.0.0.1", 5000000000LL)
                                 .substr(13),
                             qdw::BuildAcceptReady("a", "b", "r.txt", "12", 4567).substr(17), "FILE_REPORT 16392\r",
                             "..\\..\\x*1 a 1"}))
    std::exit(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::string name = qdw::SafeReceivedName(text);
  Check(name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..");

  qdw::FileOffer o;
  if (qdw::ParseFileOffer(text, o)) {
    Check(!o.name.empty() && o.name == qdw::SafeReceivedName(o.name));
    Check(o.size >= 0 && o.size <= qdw::kMaxTransferSize && o.portion >= 0);
    const std::string again = qdw::BuildFileOffer("FILE", "a", "b", o.name, o.size, o.address, o.portion);
    qdw::FileOffer p;
    Check(qdw::ParseFileOffer(std::string_view(again).substr(9), p));
    Check(p.name == o.name && p.size == o.size && p.portion == o.portion);
  }

  const int port = qdw::AcceptReadyPort(text);
  Check(port >= 0 && port <= 65535);
  const int64_t n = qdw::FileReportCount(text);
  Check(n >= -1 && n <= qdw::kMaxTransferSize);
  return 0;
}
