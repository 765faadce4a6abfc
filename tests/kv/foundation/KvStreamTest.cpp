#include "kv/foundation/KvStream.h"

#include <gtest/gtest.h>

#include <climits>

#include <cstring>

#include "kv/foundation/BlockIo.h"
#include "platform/RecordFile.h"
#include "tests/support/RawBytes.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {
using testsupport::Bytes;
}  // namespace

TEST(KvStream, OverflowMovesNothingAndSetsTheFlag) {
  TKvStream s;
  InitKvStream(s, 6);
  EXPECT_TRUE(WriteStreamBytes(s, "abcd", 4));
  EXPECT_FALSE(WriteStreamBytes(s, "xyz", 3));
  EXPECT_EQ(s.flag, 1);
  EXPECT_EQ(s.position, 4);
  // Later operations still run.
  EXPECT_TRUE(WriteStreamBytes(s, "ef", 2));
  EXPECT_EQ(Bytes(s.buffer.data(), 6), "abcdef");

  s.position = 5;
  char out[4] = {'-', '-', '-', '-'};
  s.flag = 0;
  EXPECT_FALSE(ReadStreamBytes(s, out, 2));
  EXPECT_EQ(s.flag, 1);
  EXPECT_EQ(out[0], '-');
  EXPECT_EQ(s.position, 5);
  // A position pushed out of range by a caller is refused, not used.
  s.position = 100;
  EXPECT_FALSE(WriteStreamBytes(s, "a", 1));
  s.position = -3;
  EXPECT_FALSE(ReadStreamBytes(s, out, 1));
}

TEST(KvStream, TextsThatDoNotFitSetTheFlag) {
  TKvStream s;
  InitKvStream(s, 5);
  WriteStreamText(s, "ab");
  EXPECT_EQ(s.flag, 0);
  EXPECT_EQ(s.position, 3);
  WriteStreamText(s, "cd");  // needs 3 bytes, 2 are left
  EXPECT_EQ(s.flag, 1);
  EXPECT_EQ(s.position, 3);
  s.flag = 0;
  WriteStreamText(s, "c");
  EXPECT_EQ(s.flag, 0);
  EXPECT_EQ(Bytes(s.buffer.data(), 5), "\2ab\1c");

  s.position = 0;
  std::string t = "keep";
  ReadStreamText(s, t);
  EXPECT_EQ(t, "ab");
  ReadStreamText(s, t);
  EXPECT_EQ(t, "c");
  EXPECT_EQ(s.flag, 0);
  t = "keep";
  ReadStreamText(s, t);  // no byte left
  EXPECT_EQ(t, "keep");
  EXPECT_EQ(s.flag, 1);

  // A stored length that runs past the end reads nothing.
  s.flag = 0;
  s.buffer[3] = 200;
  s.position = 3;
  ReadStreamText(s, t);
  EXPECT_EQ(t, "keep");
  EXPECT_EQ(s.flag, 1);
  EXPECT_EQ(s.position, 3);

  // Texts are short strings: a long one is stored cut to 255.
  TKvStream big;
  InitKvStream(big, 300);
  WriteStreamText(big, std::string(400, 'z'));
  EXPECT_EQ(big.position, 256);
  big.position = 0;
  ReadStreamText(big, t);
  EXPECT_EQ(t, std::string(255, 'z'));
}

TEST(KvStream, HeapStrings) {
  HeapString h;
  EXPECT_EQ(HeapStringText(h), "");
  TKvStream s;
  InitKvStream(s, 8);
  WriteHeapString(h, s);  // nil writes the empty text
  NewHeapString(h, "abc");
  WriteHeapString(h, s);
  WriteHeapString(h, s);  // 4 more bytes do not fit: nothing written
  EXPECT_EQ(s.flag, 1);
  EXPECT_EQ(s.position, 5);
  FreeHeapString(h);
  EXPECT_FALSE(h);

  s.position = 0;
  s.flag = 0;
  HeapString r1, r2, r3;
  ReadHeapString(r1, s);
  ReadHeapString(r2, s);
  ReadHeapString(r3, s);  // the rest is zeros: an empty text
  EXPECT_EQ(HeapStringText(r1), "");
  EXPECT_EQ(HeapStringText(r2), "abc");
  EXPECT_EQ(HeapStringText(r3), "");
  EXPECT_EQ(s.flag, 0);
}

TEST(KvStream, FilesRoundTrip) {
  testsupport::TempDir dir(true);
  TKvStream s;
  InitKvStream(s, 16);
  WriteStreamBytes(s, "hello", 5);
  SaveKvStreamFile(s, "S.KVS");
  EXPECT_EQ(s.flag, 0);
  EXPECT_EQ(dir.read("S.KVS"), Bytes("\5\0\0\0hello", 9));
  SaveKvStreamRaw(s, "R.BIN");
  EXPECT_EQ(dir.read("R.BIN"), "hello");

  TKvStream in;
  InitKvStream(in, 16);
  LoadKvStreamFile(in, "s.kvs");
  EXPECT_EQ(in.flag, 0);
  EXPECT_EQ(in.position, 0);
  char buf[6] = {};
  EXPECT_TRUE(ReadStreamBytes(in, buf, 5));
  EXPECT_STREQ(buf, "hello");
  // Reading past what the file held is an overflow, not a read of stale bytes.
  EXPECT_FALSE(ReadStreamBytes(in, buf, 1));
  EXPECT_EQ(in.flag, 1);

  LoadKvStreamRaw(in, "R.BIN");
  EXPECT_EQ(in.flag, 0);
  EXPECT_EQ(in.limit, 5);

  LoadKvStreamFile(in, "MISSING.KVS");
  EXPECT_EQ(in.flag, platform::kIoFileNotFound);
  EXPECT_EQ(in.limit, 0);
}

TEST(KvStream, LoadsNeverPassTheCapacity) {
  testsupport::TempDir dir(true);
  struct Case {
    const char* what;
    std::string file;
    bool raw;
    int flag;
    int32_t loaded;
  } cases[] = {
      {"length above capacity", Bytes("\x10\0\0\0", 4) + std::string(16, 'x'), false, 1, 0},
      {"negative length", Bytes("\xff\xff\xff\xff", 4), false, 1, 0},
      {"length beyond the file", Bytes("\6\0\0\0abc", 7), false, 100, 0},
      {"short length field", Bytes("\6\0", 2), false, 100, 0},
      {"raw file longer than the stream", std::string(20, 'r'), true, 1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("F.BIN", c.file);
    TKvStream s;
    InitKvStream(s, 8);
    if (c.raw)
      LoadKvStreamRaw(s, "F.BIN");
    else
      LoadKvStreamFile(s, "F.BIN");
    EXPECT_EQ(s.flag, c.flag);
    EXPECT_EQ(s.limit, c.loaded);
    EXPECT_EQ(s.buffer.size(), 8u);
  }
  // A stream as large as a file may say takes no memory for a count its file cannot hold.
  dir.write("F.BIN", Bytes("\xff\xff\xff\x7f" "abc", 7));
  TKvStream whole;
  InitKvStream(whole, INT32_MAX);
  LoadKvStreamFile(whole, "F.BIN");
  EXPECT_EQ(whole.flag, 100);
  EXPECT_EQ(whole.buffer.size(), 0u);
}

TEST(BlockIo, StopsAtTheFirstFailureAndKeepsItsCode) {
  testsupport::TempDir dir(true);
  platform::RecordFile f;
  ASSERT_TRUE(f.Open("T.BIN", platform::RecordFile::Mode::Create, 1));
  int err = 0;
  WriteFileText32(err, f, "abc");
  WriteFileText32(err, f, "");
  WriteFileText(err, f, "de");
  EXPECT_EQ(err, 0);
  f.Close();
  EXPECT_EQ(dir.read("T.BIN"), Bytes("\3\0\0\0abc\0\0\0\0\2de", 14));

  ASSERT_TRUE(f.Open("T.BIN", platform::RecordFile::Mode::Read, 1));
  ASSERT_TRUE(f.Seek(11));
  std::string t;
  ReadFileText(err, f, t);
  EXPECT_EQ(t, "de");
  ReadFileText(err, f, t);  // past the end
  EXPECT_EQ(err, platform::kIoReadError);
  EXPECT_EQ(t, "de");
  char c = 'q';
  ASSERT_TRUE(f.Seek(0));
  ReadBlockChecked(err, f, &c, 1);  // skipped: the first failure stays
  EXPECT_EQ(c, 'q');
  EXPECT_EQ(err, platform::kIoReadError);

  // A text whose characters are cut off keeps its length in blanks under what was read.
  dir.write("CUT.BIN", "\5ab");
  platform::RecordFile g;
  ASSERT_TRUE(g.Open("CUT.BIN", platform::RecordFile::Mode::Read, 1));
  err = 0;
  ReadFileText(err, g, t);
  EXPECT_EQ(err, platform::kIoReadError);
  EXPECT_EQ(t, "ab   ");

  err = 0;
  WriteBlockChecked(err, g, "x", 1);  // opened for reading
  EXPECT_EQ(err, platform::kIoNotOpenForOutput);
}

TEST(BlockIo, MemoryBlocksAreBounded) {
  uint8_t block[10] = {};
  int err = 0;
  int32_t pos = 0;
  PutBufferText(err, "abc", sizeof block, pos, block);
  EXPECT_EQ(pos, 7);
  PutBufferText(err, "de", sizeof block, pos, block);  // needs 6 bytes, 3 are left
  EXPECT_EQ(err, 1);
  EXPECT_EQ(pos, 7);
  PutBufferBytes(err, "z", 1, sizeof block, pos, block);  // skipped after a failure
  EXPECT_EQ(pos, 7);

  err = 0;
  pos = 0;
  std::string t;
  GetBufferText(err, t, sizeof block, pos, block);
  EXPECT_EQ(t, "abc");
  EXPECT_EQ(pos, 7);
  char out[4] = {};
  GetBufferBytes(err, out, 4, sizeof block, pos, block);
  EXPECT_EQ(err, 1);

  // A stored length above 255 (or past the block) is refused.
  const int32_t bad = 300;
  std::memcpy(block, &bad, 4);
  err = 0;
  pos = 0;
  t = "keep";
  GetBufferText(err, t, sizeof block, pos, block);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(t, "keep");
  EXPECT_EQ(pos, 0);
  err = 0;
  pos = 0;
  PutBufferBytes(err, "a", -1, sizeof block, pos, block);
  EXPECT_EQ(err, 1);
}
