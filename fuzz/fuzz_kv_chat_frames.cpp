// The chat connection's byte stream, cut into reads at fuzzer-chosen places, and the
// payload splits. The reader never loops, never keeps more than one unfinished frame,
// and cutting the stream differently yields the same frames; payloads from the server go
// through the splits without reading past them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/NetworkFuzzSeeds.h"
#include "kv/communicator/ChatProtocol.h"

using namespace kv;
using namespace kv::communicator;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FileOfferSender sender;
  sender.path = "C:\\dir\\report.kvc";
  sender.kind = '2';
  sender.serverHere = true;
  if (fuzzseeds::WriteSeeds({std::string("\x07") + FrameMessage(1, "ann 127.0.0.1 bob 127.0.0.2"),
                             std::string("\x03") + FrameMessage(8, "from ann:hello") + FrameMessage(7, "old:new"),
                             std::string("\x10") + FrameMessage(10, "from ann:" + BuildFileOfferFields("me", 42, sender).substr(3)),
                             std::string("\x01") + FrameMessage(13, "to bob:a.txt,8206,1") + FrameMessage(5, "bob"),
                             std::string("\x02") + "3 00000000\rhello"}))
    std::exit(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t step = data[0] ? data[0] : 1;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  FrameReader whole;
  const std::vector<ChatFrame> all = whole.Feed(stream);
  for (const ChatFrame& f : all) {
    Check(f.code > 0);
    const PeerPayload p = SplitPeerPayload(f.payload);
    Check(p.word.size() + p.nick.size() + p.rest.size() <= f.payload.size());
    const FileOffer offer = ParseFileOfferFields(p.rest);
    Check(offer.kindSide.size() >= 2 && offer.size >= 0 && offer.filePort >= 0 && offer.packet >= 0);
    ParseFileOfferKind(offer.kindSide);
    ParseFileReadyFields(p.rest);
    Check(CutText(f.payload).size() <= kShortTextMax);
    // What our writer frames reads back as the same frame.
    FrameReader again;
    const std::vector<ChatFrame> re = again.Feed(FrameMessage(f.code, f.payload));
    Check(re.size() == 1 && re[0].payload == f.payload && !again.BadFrame());
  }

  // Fed in pieces, a stream without errors gives the same frames.
  if (!whole.BadFrame()) {
    FrameReader pieces;
    std::vector<ChatFrame> got;
    for (size_t at = 0; at < stream.size(); at += step) {
      auto f = pieces.Feed(stream.substr(at, step));
      got.insert(got.end(), f.begin(), f.end());
      if (pieces.BadFrame()) return 0;  // a long header without its end may show sooner
    }
    Check(got.size() == all.size());
    for (size_t i = 0; i < got.size(); ++i) Check(got[i].code == all[i].code && got[i].payload == all[i].payload);
    Check(pieces.Buffered() == whole.Buffered());
  }
  return 0;
}
