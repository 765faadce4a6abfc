/*
 * Checks the text protocol of the chat: framing a message, reading frames back from a byte stream,
 * and splitting the payloads inside them. FrameMessage output is fed to FrameReader whole, cut in
 * two or byte by byte, so writer and reader are held to the same header rules. The payload tests
 * then run a file offer through its builder and back through its parsers. The reader keeps
 * unfinished bytes between calls, so the order of Feed calls on one reader matters.
 */
#include "kv/communicator/ChatProtocol.h"

#include <gtest/gtest.h>

namespace kv::communicator {
namespace {

TEST(ChatFrame, CountsEightLengthDigitsAndPadsTheTotal) {
  // The total counts the whole frame: one code digit, a space, eight total digits, the carriage
  // return and two payload bytes make 13.
  EXPECT_EQ(FrameMessage(1, "ab"), std::string("1 00000013\rab"));
  EXPECT_EQ(FrameMessage(OutCode::Public, "hello"), std::string("3 00000016\rhello"));
  EXPECT_EQ(FrameMessage(22, ""), std::string("22 00000012\r"));
  // Eight is a minimum width; a longer number keeps its digits instead of being cut.
  EXPECT_EQ(ZeroPadNumber(123456789, 8), "123456789");
  // A total of nine digits counts its ninth digit, so the frame reads back whole.
  for (size_t n : {99999988u, 99999989u, 100000000u}) {
    // With n = 99999988 the 11 header bytes give 99999999, still eight digits. One byte more needs
    // a ninth digit, which itself adds a byte, so the total goes to 100000001.
    const std::string framed = FrameMessage(3, std::string(n, 'x'));
    EXPECT_EQ(ParseMessageHeader(framed.substr(0, framed.find('\r'))).total, static_cast<int64_t>(framed.size())) << n;
  }
  const MessageHeader h = ParseMessageHeader("3 100000012");
  EXPECT_EQ(h.code, 3);
  EXPECT_EQ(h.total, 100000012);
}

TEST(ChatFrame, HeaderThatDoesNotReadHasCodeZero) {
  // Code 0 stands for an unreadable header, so signs, letters, a missing part and a code too big
  // for its type must give 0 and not a partly read number.
  for (const char* bad : {"", "3", "3 ", " 16", "x 16", "3 1x", "-3 16", "3 +16", "99999999999 16"})
    EXPECT_EQ(ParseMessageHeader(bad).code, 0) << bad;
  EXPECT_EQ(ParseMessageHeader("7 00000018").total, 18);
}

TEST(FrameReader, SeveralFramesInOneReadAreAllHandledInOrder) {
  FrameReader r;
  const auto frames = r.Feed(FrameMessage(6, "ann:hi") + FrameMessage(5, "bob") + FrameMessage(3, ""));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].code, 6);
  EXPECT_EQ(frames[0].payload, "ann:hi");
  EXPECT_EQ(frames[1].payload, "bob");
  EXPECT_EQ(frames[2].code, 3);
  EXPECT_EQ(frames[2].payload, "");
  EXPECT_FALSE(r.BadFrame());
  EXPECT_EQ(r.Buffered(), 0u);
}

TEST(FrameReader, FrameSplitAcrossReadsIsReassembledAtEveryCut) {
  const std::string stream = FrameMessage(7, "old:new") + FrameMessage(8, "from ann:" + std::string(300, 'z'));
  // The cut at 0 and the cut at the end make one of the two reads empty, which must neither yield
  // a frame nor mark an error.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    FrameReader r;
    auto frames = r.Feed(stream.substr(0, cut));
    // An incomplete header or payload means waiting for more bytes; it is not a bad frame.
    EXPECT_FALSE(r.BadFrame()) << cut;
    auto more = r.Feed(stream.substr(cut));
    EXPECT_FALSE(r.BadFrame()) << cut;
    frames.insert(frames.end(), more.begin(), more.end());
    ASSERT_EQ(frames.size(), 2u) << cut;
    EXPECT_EQ(frames[0].payload, "old:new");
    // Handed on whole; only a handler that stores a text cuts it.
    EXPECT_EQ(frames[1].payload.size(), 309u);
  }
  // Byte by byte as well.
  FrameReader r;
  std::vector<ChatFrame> frames;
  for (char c : stream) {
    auto f = r.Feed(std::string_view(&c, 1));
    frames.insert(frames.end(), f.begin(), f.end());
  }
  EXPECT_EQ(frames.size(), 2u);
}

TEST(FrameReader, BadHeadersDropTheBufferAndNeverLoop) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"total zero", "3 00000000\rhello"},
      {"total shorter than header", "3 00000005\rhello"},
      {"total of the header alone minus one", "3 00000010\r"},
      {"code not a number", "x 00000016\rhello"},
      {"code zero", "0 00000016\rhello"},
      {"no carriage return in a long header", std::string(40, '1')},
      {"total beyond the limit", "3 999999999\r"},
  };
  for (const Case& c : cases) {
    FrameReader r;
    // The good frame after the bad bytes is lost as well: once a header fails, the reader cannot
    // tell where the next frame begins, so it drops the rest of that read.
    const auto frames = r.Feed(FrameMessage(6, "ann:first") + c.bytes + FrameMessage(6, "ann:after"));
    ASSERT_EQ(frames.size(), 1u) << c.name;  // the frame before the error is still handled
    EXPECT_EQ(frames[0].payload, "ann:first");
    EXPECT_TRUE(r.BadFrame()) << c.name;
    EXPECT_EQ(r.Buffered(), 0u) << c.name;
    // The next read starts clean.
    const auto next = r.Feed(FrameMessage(5, "bob"));
    EXPECT_FALSE(r.BadFrame()) << c.name;
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].payload, "bob");
  }
  // A header of exactly its own length is an empty payload, not an error.
  FrameReader r;
  EXPECT_EQ(r.Feed("3 00000011\r").size(), 1u);
  EXPECT_FALSE(r.BadFrame());
}

TEST(ChatPayload, SplitsPeerPayloadsAndTrimsBlanks) {
  // The split is at the first colon, so later colons stay in the text, while blanks around the
  // parts are removed.
  PeerPayload p = SplitPeerPayload("from ann: hello: there ");
  EXPECT_EQ(p.word, "from");
  EXPECT_EQ(p.nick, "ann");
  EXPECT_EQ(p.rest, "hello: there");
  p = SplitPeerPayload("ann");
  EXPECT_EQ(p.word, "ann");
  EXPECT_EQ(p.nick, "");
  EXPECT_EQ(p.rest, "");
  // Without the separator the whole trimmed text becomes the head and the tail is empty.
  const TextSplit s = SplitTextAtChar("  a b  ", ',');
  EXPECT_EQ(s.head, "a b");
  EXPECT_EQ(s.tail, "");
  EXPECT_EQ(CutText(std::string(300, 'q')).size(), 255u);
  EXPECT_EQ(CutText("short"), "short");
  EXPECT_EQ(AddressedPayload("bob", "hi"), "bob:hi");
}

TEST(ChatPayload, FileOffersGoThroughOurWriterAndReader) {
  EXPECT_EQ(FileNameOnly("C:\\dir\\sub/file.txt"), "file.txt");
  EXPECT_EQ(FileNameOnly("c:file"), "file");
  EXPECT_EQ(FileNameOnly("dir/"), "");
  FileOfferSender sender;
  sender.path = "/home/u/report.kvc";
  sender.kind = '2';
  sender.serverHere = true;
  sender.packet = 65536;
  sender.filePort = 9000;
  const std::string payload = BuildFileOfferFields("bob", 123456, sender);
  // The folder is left out of the offered name. The fourth field joins the kind '2' with '1' for a
  // file server at the sender.
  EXPECT_EQ(payload, "bob:report.kvc,123456,9000,21,65536");
  const FileOffer offer = ParseFileOfferFields(SplitTextAtChar(payload, ':').tail);
  EXPECT_EQ(offer.name, "report.kvc");
  EXPECT_EQ(offer.size, 123456);
  EXPECT_EQ(offer.filePort, 9000);
  EXPECT_EQ(offer.kindSide, "21");
  EXPECT_EQ(offer.packet, 65536);
  const FileOfferKind kind = ParseFileOfferKind(offer.kindSide);
  EXPECT_EQ(kind.kind, 2);
  EXPECT_TRUE(kind.serverAtSender);

  // Missing and bad fields.
  const FileOffer bare = ParseFileOfferFields("x,abc,-1");
  EXPECT_EQ(bare.size, 0);
  EXPECT_EQ(bare.filePort, 0);
  EXPECT_EQ(bare.kindSide, "00");
  EXPECT_EQ(ParseFileOfferKind("").kind, 1);
  EXPECT_FALSE(ParseFileOfferKind("2").serverAtSender);
  EXPECT_FALSE(ParseFileOfferKind("12").serverAtSender);
  // A kind field of one character is filled up with '0', so it has a place for the side.
  EXPECT_EQ(ParseFileOfferFields("f,1,2,r").kindSide, "r0");

  FileReady ready = ParseFileReadyFields("a.txt, 8206 ,1");
  EXPECT_EQ(ready.name, "a.txt");
  EXPECT_EQ(ready.port, 8206);
  EXPECT_TRUE(ready.side);
  // A port too large for its type reads as 0 instead of wrapping to some other port.
  ready = ParseFileReadyFields("a.txt,99999999999,0");
  EXPECT_EQ(ready.port, 0);
  EXPECT_FALSE(ready.side);
}

}  // namespace
}  // namespace kv::communicator
