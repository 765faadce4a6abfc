// The frames of the local link (DDE between the programs) as a peer sends them. However
// the bytes are cut into reads, the reader gives the same frames, each within the
// limits and encoding back to the bytes it came from; once broken it gives nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/NetworkFuzzSeeds.h"
#include "platform/link/LinkFrames.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<platform::LinkFrame> Read(std::string_view all, size_t a, size_t b, bool& broken, size_t& used) {
  platform::LinkFrameReader r;
  std::vector<platform::LinkFrame> out;
  used = 0;
  for (std::string_view part : {all.substr(0, a), all.substr(a, b - a), all.substr(b)}) {
    r.Feed(part);
    platform::LinkFrame f;
    while (r.Next(f)) {
      Check(f.item.size() <= platform::kMaxLinkItem && f.data.size() <= platform::kMaxLinkData);
      used += 7 + f.item.size() + f.data.size();
      out.push_back(f);
    }
  }
  broken = r.Broken();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using platform::EncodeLinkFrame;
  if (fuzzseeds::WriteSeeds(
          {std::string("\0\0", 2) + EncodeLinkFrame(platform::kLinkConnect, "QdWDDEConv") +
               EncodeLinkFrame(platform::kLinkPoke, "QdWDDEServer", "DDE(3)"),
           std::string("\3\5", 2) + EncodeLinkFrame(platform::kLinkRequest, "QdWDDEServer") +
               EncodeLinkFrame(platform::kLinkData, "QdWDDEServer", "2\r\n"),
           std::string("\1\1", 2) + EncodeLinkFrame(platform::kLinkPoke, "MSG", "3 1234 2")}))
    std::exit(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t a = data[0] % (all.size() + 1), b = a + data[1] % (all.size() - a + 1);
  bool broken1 = false, broken2 = false;
  size_t used1 = 0, used2 = 0;
  const auto one = Read(all, all.size(), all.size(), broken1, used1);
  const auto cut = Read(all, a, b, broken2, used2);
  Check(one.size() == cut.size() && broken1 == broken2 && used1 == used2);
  std::string again;
  for (size_t i = 0; i < one.size(); ++i) {
    Check(one[i].kind == cut[i].kind && one[i].item == cut[i].item && one[i].data == cut[i].data);
    again += platform::EncodeLinkFrame(one[i].kind, one[i].item, one[i].data);
  }
  Check(again == all.substr(0, used1));
  return 0;
}
