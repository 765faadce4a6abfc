/*
 * Exercises fixed-record stacks, length-keeping stacks, one-based integer, pair and triple lists,
 * byte sets and the saved draw flag, checking contents, error texts and memory accounting
 * together. The tests share process-wide state: MemoryCounter, InternalError, DrawEnabled and the
 * global stacks. Memory is therefore compared with a baseline taken at the start of a test.
 * InternalError keeps its first text until ClearAllErrors runs, so a test must clear it before
 * provoking another error whose text it wants to see. Images are built byte by byte, with
 * little-endian 32-bit header fields.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ErrorStateReset.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/KvStream.h"
#include "platform/RecordFile.h"
#include "tests/support/RawBytes.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

// Resets the error state on both sides of a test, because the first posted error would otherwise
// hide later ones, including those of tests that run next.
class Containers : public ::testing::Test {
 protected:
  void SetUp() override { kvtest::ResetErrorState(); }
  void TearDown() override { kvtest::ResetErrorState(); }
};

// Reads a record as an int, so it is meant for stacks with four-byte records. The -1 survives when
// the index is outside the stack, since GetHardStackItem then leaves the out record alone; a
// stored -1 would look the same.
int32_t Rec(const HardStack& s, int32_t i) {
  int32_t v = -1;
  GetHardStackItem(s, i, &v);
  return v;
}

using testsupport::Bytes;

}  // namespace

TEST_F(Containers, HardStackBoundsPostTheFirstInternalError) {
  const int64_t before = MemoryCounter;
  HardStack s;
  InitHardStack(s, 2, 4);
  // Capacity is 2, so pushing 30 is refused: 10 and 20 stay in place and only their 2 * 4 = 8
  // bytes are counted.
  for (int32_t v : {10, 20, 30}) PushHardStack(s, &v);
  EXPECT_EQ(s.count, 2);
  EXPECT_TRUE(s.full);
  EXPECT_EQ(Rec(s, 0), 10);
  EXPECT_EQ(Rec(s, 1), 20);
  EXPECT_EQ(InternalError.text, "Kv Hard stack over");
  EXPECT_EQ(MemoryCounter, before + 8);

  int32_t out = 0;
  PopHardStack(s, &out, true);
  EXPECT_EQ(out, 20);
  PopHardStack(s, &out, true);
  EXPECT_EQ(out, 10);
  EXPECT_TRUE(s.empty);
  ClearAllErrors();
  // 77 differs from both popped values, so a pop on the empty stack that wrote anything would
  // show.
  out = 77;
  PopHardStack(s, &out, true);
  EXPECT_EQ(out, 77);
  EXPECT_EQ(InternalError.text, "Kv Hard Stack under zero");
  // The counter is back at its baseline before DoneHardStack runs, so popping the last record has
  // already given the memory back. DoneHardStack must cope with that.
  EXPECT_EQ(MemoryCounter, before);

  // A stack that was never set up refuses pushes instead of writing anywhere.
  HardStack none;
  int32_t v = 1;
  PushHardStack(none, &v);
  EXPECT_EQ(none.count, 0);
  DoneHardStack(s);
}

TEST_F(Containers, ContainersLeavingScopeUncountTheirMemory) {
  const int64_t before = MemoryCounter;
  {
    HardStack s;
    InitHardStack(s, 4, 100);
    PushHardStack(s, std::string(100, 'x').data());
    IArrayObj a;
    InitIArray(a, 9);
    PByteSet b;
    InitPByteSet(b, 7);
    // The stack counts its one pushed record of 100 bytes, not its capacity of 4 * 100. The list
    // counts (9 + 1) * 4 = 40, as slot 0 is allocated but not used for values, and the byte set
    // counts 7.
    EXPECT_EQ(MemoryCounter, before + 100 + 40 + 7);
  }
  // No Done call was made, so the destructors alone must have taken the bytes off the counter.
  EXPECT_EQ(MemoryCounter, before);
}

TEST_F(Containers, NewAndFreeKeepTheirBalance) {
  std::unique_ptr<HardStack> var;
  NewHardStack(var, 3, 8);
  ASSERT_TRUE(var);
  HardStack* first = var.get();
  // Creating over a live stack posts an error and keeps the existing object, so pointers to it and
  // its records stay valid.
  NewHardStack(var, 5, 8);
  EXPECT_EQ(var.get(), first);
  EXPECT_EQ(InternalError.text, "Hard stack balance / init hs");
  FreeHardStack(var);
  EXPECT_FALSE(var);
  ClearAllErrors();
  FreeHardStack(var);
  EXPECT_EQ(InternalError.text, "Hard stack balance / done hs");

  std::unique_ptr<SizeStack> ss;
  FreeSizeStack(ss);
  EXPECT_EQ(InternalError.text, "Hard stack balance / done hs");  // the first text stays
  ClearAllErrors();
  NewSizeStack(ss, 1);
  NewSizeStack(ss, 1);
  EXPECT_EQ(InternalError.text, "Hard stack balance / init ss");
  FreeSizeStack(ss);
}

TEST_F(Containers, ItemsDeleteAndFind) {
  HardStack s;
  InitHardStack(s, 5, 4);
  for (int32_t v : {1, 2, 3, 2}) PushHardStack(s, &v);
  // Results are zero-based, with -1 for no match. A length of 0 compares the whole record, which
  // is why the one-byte key with length 0 below finds nothing, while length 1 compares just the
  // leading byte.
  EXPECT_EQ(FindHardStackBytes(s, Bytes("\x02\0\0\0", 4), 0), 3);  // newest first
  EXPECT_EQ(FindHardStackBytes(s, Bytes("\x03\x7f", 2), 1), 2);    // first byte only
  EXPECT_EQ(FindHardStackBytes(s, Bytes("\x09\0\0\0", 4), 4), -1);
  EXPECT_EQ(FindHardStackBytes(s, "\x02", 0), -1);  // a key shorter than a record matches nothing

  // Deleting index 1 from 1, 2, 3, 2 closes the gap and gives 1, 3, 2. Indexes 7 and -1 are
  // outside and change nothing.
  DeleteHardStackItem(s, 1);
  DeleteHardStackItem(s, 7);
  DeleteHardStackItem(s, -1);
  ASSERT_EQ(s.count, 3);
  EXPECT_EQ(Rec(s, 0), 1);
  EXPECT_EQ(Rec(s, 1), 3);
  EXPECT_EQ(Rec(s, 2), 2);
  EXPECT_EQ(Rec(s, 3), -1);  // outside: the out record is left alone
  EXPECT_EQ(GetHardStackItemPtr(s, 3), nullptr);
  EXPECT_EQ(GetHardStackItemPtr(s, 16000), nullptr);
  *reinterpret_cast<int32_t*>(GetHardStackItemPtr(s, 0)) = 42;
  // The item pointer leads into the stack's own storage, so the 42 written through it is read back
  // here.
  EXPECT_EQ(Rec(s, 0), 42);

  HardStack copy;
  CopyHardStack(copy, s);
  EXPECT_EQ(copy.capacity, 5);
  EXPECT_EQ(copy.count, 3);
  EXPECT_EQ(Rec(copy, 2), 2);
  DoneHardStack(copy);
  DoneHardStack(s);
}

TEST_F(Containers, FindWordComparesFirstWordsExactly) {
  HardStack s;
  InitHardStack(s, 10, 256);
  for (const char* t : {"LINE 1", "LINEX 2", "line 7", "LINE", "OTHER.TXT 3"}) PushHardStackText(s, t);
  EXPECT_EQ(FindHardStackWord(s, "LINE 5"), 4);  // newest record "LINE" (index 3)
  EXPECT_EQ(FindHardStackWord(s, "line  "), 3);
  EXPECT_EQ(FindHardStackWord(s, "LIN"), 0);
  EXPECT_EQ(FindHardStackFileWord(s, "OTHER.TXT"), 5);
  EXPECT_EQ(FindHardStackFileWord(s, "LINE"), 0);
  // Texts are bounded by the record: a small record keeps the start of a long text.
  HardStack small;
  InitHardStack(small, 2, 4);
  PushHardStackText(small, "ABCDEF");
  // One of the four record bytes is not available for text, which leaves three characters.
  EXPECT_EQ(HardStackText(small, 0), "ABC");
  DoneHardStack(small);
  DoneHardStack(s);
}

TEST_F(Containers, FileAndStreamImagesDifferAndEachLoaderReadsItsOwn) {
  testsupport::TempDir dir(true);
  HardStack s;
  InitHardStack(s, 4, 3);
  PushHardStack(s, "abc");
  PushHardStack(s, "def");

  platform::RecordFile f;
  ASSERT_TRUE(f.Open("S.BIN", platform::RecordFile::Mode::Create, 1));
  int err = 0;
  // Only the used records are written: 12 header bytes plus 2 * 3 record bytes make 18, although
  // the capacity is 4.
  SaveHardStackFile(s, f, err);
  EXPECT_EQ(err, 0);
  f.Close();
  EXPECT_EQ(dir.read("S.BIN"), Bytes("\4\0\0\0\2\0\0\0\3\0\0\0abcdef", 18));  // capacity, count, size

  TKvStream st;
  InitKvStream(st, 64);
  WriteHardStack(s, st);
  EXPECT_EQ(st.position, 18);
  // Count and item size trade places between the two forms. Reading one form as the other would
  // still fit the length, since 2 * 3 equals 3 * 2, so the length alone cannot reveal a mix-up.
  EXPECT_EQ(Bytes(st.buffer.data(), 18), Bytes("\4\0\0\0\3\0\0\0\2\0\0\0abcdef", 18));  // capacity, size, count

  HardStack fromFile;
  ASSERT_TRUE(f.Open("S.BIN", platform::RecordFile::Mode::Read, 1));
  LoadHardStackFile(fromFile, f, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(fromFile.capacity, 4);
  ASSERT_EQ(fromFile.count, 2);
  EXPECT_EQ(Bytes(GetHardStackItemPtr(fromFile, 1), 3), "def");

  HardStack fromStream;
  // Writing left the position at 18, so the stream must be rewound before it is read.
  st.position = 0;
  ReadHardStack(fromStream, st);
  EXPECT_EQ(st.flag, 0);
  EXPECT_EQ(st.position, 18);
  EXPECT_EQ(fromStream.itemSize, 3);
  ASSERT_EQ(fromStream.count, 2);
  EXPECT_EQ(Bytes(GetHardStackItemPtr(fromStream, 0), 3), "abc");
  // The flags are not in the image; the reader has to work them out, and 2 of 4 records is neither
  // full nor empty.
  EXPECT_FALSE(fromStream.full);
  EXPECT_FALSE(fromStream.empty);
  DoneHardStack(fromStream);
  DoneHardStack(fromFile);
  DoneHardStack(s);
}

TEST_F(Containers, LoadersRefuseImagesThatClaimTooMuch) {
  testsupport::TempDir dir(true);
  // A count of -1 means the load must fail and leave the target untouched. In the first case 3
  // records of 2 bytes need 6 bytes but 4 follow the header; the capacity case holds 0x3E82, which
  // is 16002, one over the limit.
  struct Case {
    const char* what;
    std::string image;  // capacity, count, item size, records (file order)
    int err;
    int32_t count;
  } cases[] = {
      {"more records than the file holds", Bytes("\4\0\0\0\3\0\0\0\2\0\0\0abcd", 16), 100, -1},
      {"huge item size", Bytes("\4\0\0\0\1\0\0\0\0\0\0\x70", 12), 100, -1},
      {"capacity over 16001", Bytes("\x82\x3e\0\0\0\0\0\0\1\0\0\0", 12), 100, -1},
      {"negative count", Bytes("\4\0\0\0\xff\xff\xff\xff\1\0\0\0", 12), 100, -1},
      {"short header", Bytes("\4\0\0\0\1\0", 6), 100, -1},
      {"count above capacity", Bytes("\1\0\0\0\3\0\0\0\1\0\0\0xyzT", 16), 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAllErrors();
    dir.write("L.BIN", c.image);
    HardStack s;
    // The target starts with its own capacity and one record, so a refused load that altered it
    // would be noticed.
    InitHardStack(s, 3, 1);
    PushHardStack(s, "k");
    platform::RecordFile f;
    ASSERT_TRUE(f.Open("L.BIN", platform::RecordFile::Mode::Read, 1));
    int err = 0;
    LoadHardStackFile(s, f, err);
    EXPECT_EQ(err, c.err);
    if (c.count < 0) {
      // Left as it was.
      EXPECT_EQ(s.count, 1);
      EXPECT_EQ(s.capacity, 3);
    } else {
      // Too many records for the capacity is not a file error: err stays 0, "x" is kept, "y" and
      // "z" are dropped, and the stack-over error is posted.
      EXPECT_EQ(s.count, c.count);
      EXPECT_EQ(Bytes(GetHardStackItemPtr(s, 0), 1), "x");
      EXPECT_EQ(InternalError.text, "Kv Hard stack over");
      // The file moved past the dropped records.
      char next = 0;
      EXPECT_TRUE(f.Read(&next, 1));
      EXPECT_EQ(next, 'T');
    }
    DoneHardStack(s);
  }
}

TEST_F(Containers, ReadHardStackFlagsImagesThatDoNotFit) {
  struct Case {
    const char* what;
    std::string image;  // capacity, item size, count, records (stream order)
  } cases[] = {
      {"count above capacity", Bytes("\1\0\0\0\1\0\0\0\2\0\0\0ab", 14)},
      {"records past the end", Bytes("\4\0\0\0\4\0\0\0\2\0\0\0abcd", 16)},
      {"capacity over 16001", Bytes("\0\0\1\0\1\0\0\0\0\0\0\0", 12)},
      {"negative item size", Bytes("\1\0\0\0\xff\xff\xff\xff\0\0\0\0", 12)},
      {"cut header", Bytes("\1\0\0\0\1\0", 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TKvStream st;
    // The stream is exactly as long as the image, so records claimed beyond it lie past the end of
    // the buffer: 2 records of 4 bytes need 8, and only 4 are there.
    InitKvStream(st, static_cast<int32_t>(c.image.size()));
    std::memcpy(st.buffer.data(), c.image.data(), c.image.size());
    HardStack s;
    ReadHardStack(s, st);
    EXPECT_EQ(st.flag, 1);
    // Unlike the file loader, the stream reader keeps no records when the count exceeds the
    // capacity.
    EXPECT_EQ(s.count, 0);
    int32_t v = 1;
    PushHardStack(s, &v);  // whatever was set up stays within its own bounds
    DoneHardStack(s);
  }
}

TEST_F(Containers, SizeStackKeepsLengths) {
  SizeStack s;
  InitSizeStack(s, 2);
  PushSizeStack(s, "hello", 5);
  PushSizeStack(s, "", 0);
  PushSizeStack(s, "x", 1);
  EXPECT_EQ(InternalError.text, "Size Stack over /push ss");
  EXPECT_TRUE(s.full);
  EXPECT_EQ(GetSizeStackData(s, 0), "hello");
  EXPECT_EQ(GetSizeStackData(s, 2), "");
  std::string data = "old";
  int32_t len = 0;
  PopSizeStack(s, &data, &len);
  // The popped length is four more than the data length: 0 + 4 here, and 5 + 4 = 9 for "hello".
  // Use the size of the string for the data itself.
  EXPECT_EQ(len, 4);
  EXPECT_EQ(data, "");
  PopSizeStack(s, &data, &len);
  EXPECT_EQ(len, 9);
  EXPECT_EQ(data, "hello");
  ClearAllErrors();
  PopSizeStack(s, &data, &len);
  EXPECT_EQ(InternalError.text, "Kv Size stack empty /pop ss");
  DoneSizeStack(s);
}

TEST_F(Containers, IntegerLists) {
  const int64_t before = MemoryCounter;
  IArrayObj a;
  InitIArray(a, 3);
  EXPECT_EQ(MemoryCounter, before + 16);
  EXPECT_TRUE(PushIArray(a, 5));
  EXPECT_TRUE(PushIArray(a, 6));
  EXPECT_TRUE(PushIArray(a, 5));
  EXPECT_FALSE(PushIArray(a, 7));
  EXPECT_EQ(a.count, 3);
  int32_t pos = -1;
  // Positions are one-based and the search starts at the oldest value, so the 5 in slot 1 wins
  // over the one in slot 3. A miss sets the position to 0.
  EXPECT_TRUE(FindIArrayValue(a, 5, pos));
  EXPECT_EQ(pos, 1);
  EXPECT_FALSE(FindIArrayValue(a, 9, pos));
  EXPECT_EQ(pos, 0);
  // Removes only the first match, moves later values down and zeroes the freed slot: 5, 6, 5
  // becomes 6, 5, 0.
  EXPECT_TRUE(RemoveIArrayValue(a, 5));
  EXPECT_EQ(a.values[1], 6);
  EXPECT_EQ(a.values[2], 5);
  EXPECT_EQ(a.values[3], 0);
  EXPECT_FALSE(RemoveIArrayValue(a, 9));
  IArrayObj b;
  EXPECT_TRUE(CopyIArray(b, a));
  EXPECT_EQ(b.count, 2);
  EXPECT_EQ(b.values[2], 5);
  ClearIArray(b);
  EXPECT_EQ(b.count, 0);
  EXPECT_EQ(b.values[1], 0);
  DoneIArray(b);
  DoneIArray(a);
  EXPECT_EQ(MemoryCounter, before);

  I3ArrayObj t;
  InitI3Array(t, 1);
  // Two slots of three four-byte values, 2 * 3 * 4 = 24, again counting slot 0.
  EXPECT_EQ(MemoryCounter, before + 24);
  EXPECT_TRUE(PushI3Array(t, 1, 2, 3));
  EXPECT_FALSE(PushI3Array(t, 1, 2, 4));
  EXPECT_TRUE(FindI3ArrayTriple(t, 1, 2, 3, pos));
  EXPECT_EQ(pos, 1);
  EXPECT_FALSE(FindI3ArrayTriple(t, 1, 2, 4, pos));
  DoneI3Array(t);
  EXPECT_EQ(MemoryCounter, before);
}

TEST_F(Containers, PairListsAndRemovingAnIndex) {
  I2ArrayObj l;
  InitI2Array(l, 5);
  PushI2Array(l, 1, 1);
  PushI2Array(l, 3, 2);
  PushI2Array(l, 4, 3);
  // A zero marks the half to look up. The call fills it in from the first pair matching the other
  // half, so zero cannot serve as a search value.
  int32_t a = 3, b = 0;
  EXPECT_TRUE(FindI2ArrayPartner(l, a, b));
  EXPECT_EQ(b, 2);
  a = 0;
  b = 3;
  EXPECT_TRUE(FindI2ArrayPartner(l, a, b));
  EXPECT_EQ(a, 4);
  a = 9;
  b = 0;
  EXPECT_FALSE(FindI2ArrayPartner(l, a, b));

  // Drops pairs whose first value is 3 and lowers larger first values by one, so (4, 3) becomes
  // (3, 3). Second values are untouched because that argument is 0.
  RemoveI2ArrayIndex(l, 3, 0);
  ASSERT_EQ(l.count, 2);
  EXPECT_EQ(l.values[1], (I2Pair{1, 1}));
  EXPECT_EQ(l.values[2], (I2Pair{3, 3}));

  PushI2Array(l, 5, 3);
  RemoveI2ArrayIndex(l, 0, 3);  // every pair whose second value is 3
  ASSERT_EQ(l.count, 1);
  EXPECT_EQ(l.values[1], (I2Pair{1, 1}));
  EXPECT_TRUE(RemoveI2ArrayPair(l, 1, 1));
  EXPECT_EQ(l.count, 0);
  DoneI2Array(l);
}

// A list made again where a used one was starts with every slot empty, to its last.
TEST_F(Containers, ListsMadeAgainStartEmpty) {
  IArrayObj a;
  I2ArrayObj p;
  // The second round initialises lists that are still full from the first, with no Done call
  // between, so leftover values would show up.
  for (int round = 0; round < 2; ++round) {
    InitIArray(a, 5000);
    InitI2Array(p, 5000);
    ASSERT_EQ(a.values.size(), 5001u);
    ASSERT_EQ(p.values.size(), 5001u);
    for (int32_t i = 1; i <= 5000; ++i) {
      ASSERT_EQ(a.values[size_t(i)], 0) << "round " << round << " slot " << i;
      ASSERT_EQ(p.values[size_t(i)], (I2Pair{0, 0})) << "round " << round << " slot " << i;
      // Pushing must follow the check of the same slot, because the push fills slot i.
      PushIArray(a, i);
      PushI2Array(p, i, -i);
    }
  }
  DoneIArray(a);
  DoneI2Array(p);
}

TEST_F(Containers, ByteSetFileForm) {
  testsupport::TempDir dir(true);
  PByteSet set;
  InitPByteSet(set, 3);
  set.bytes = {7, 8, 9};
  platform::RecordFile f;
  ASSERT_TRUE(f.Open("B.BIN", platform::RecordFile::Mode::Create, 1));
  int err = 0;
  SavePByteSet(set, f, err);
  f.Close();
  // The file form is a four-byte size followed by the raw bytes, 4 + 3 = 7 in all.
  EXPECT_EQ(dir.read("B.BIN"), Bytes("\3\0\0\0\7\x08\x09", 7));

  PByteSet back;
  ASSERT_TRUE(f.Open("B.BIN", platform::RecordFile::Mode::Read, 1));
  LoadPByteSet(back, f, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(back.bytes, set.bytes);
  f.Close();

  // A size larger than the file is refused before anything is allocated.
  dir.write("BAD.BIN", Bytes("\xff\xff\xff\x7f\1", 5));
  ASSERT_TRUE(f.Open("BAD.BIN", platform::RecordFile::Mode::Read, 1));
  // The claimed size is 0x7FFFFFFF with a single byte behind it. The set loaded earlier must
  // survive the refusal.
  LoadPByteSet(back, f, err);
  EXPECT_EQ(err, 100);
  EXPECT_EQ(back.size, 3);
  DonePByteSet(back);
  DonePByteSet(set);
}

TEST_F(Containers, DrawEnabledSaveStack) {
  DrawEnabled = 1;
  PopDrawEnabled();
  EXPECT_EQ(InternalError.text, "Kv Hard Stack under zero");
  EXPECT_EQ(DrawEnabled, 1);
  ClearAllErrors();
  // A push saves the current flag and then sets the new one: this saves 1 and sets 0, the next
  // saves 0 and sets 1, and the pops undo them in reverse.
  PushDrawEnabled(0, 1);
  EXPECT_EQ(DrawEnabled, 0);
  PushDrawEnabled(1, 2);
  EXPECT_EQ(DrawEnabled, 1);
  PopDrawEnabled();
  EXPECT_EQ(DrawEnabled, 0);
  PopDrawEnabled();
  EXPECT_EQ(DrawEnabled, 1);
  EXPECT_FALSE(InternalError.flag);
}

TEST_F(Containers, ARefusedDrawEnabledPushLeavesTheFlagSoPopsRestoreTheSavedValues) {
  DrawEnabled = 1;
  for (int i = 0; i < 10; ++i) PushDrawEnabled(static_cast<uint8_t>(i % 2), i);
  EXPECT_EQ(DrawEnabled, 1);  // the tenth push set 1
  // Ten entries fill the stack. If this refused push changed the flag, the old value would be
  // lost, as nothing saved it.
  PushDrawEnabled(0, 11);
  EXPECT_EQ(InternalError.text, "Kv Hard stack over");
  EXPECT_EQ(DrawEnabled, 1);
  ClearAllErrors();
  PopDrawEnabled();
  EXPECT_EQ(DrawEnabled, 0);  // saved by the tenth push
  // With the pop above this makes ten, matching the ten accepted pushes, so the flag returns to
  // its starting 1 and no under-zero error is posted.
  for (int i = 0; i < 9; ++i) PopDrawEnabled();
  EXPECT_EQ(DrawEnabled, 1);
  EXPECT_FALSE(InternalError.flag);
}

TEST_F(Containers, GlobalStacksKeepEarlyErrors) {
  // Stacks may already exist at this point, so they are freed first to get the state before
  // start-up.
  FreeGlobalStacks();
  ClearAllErrors();
  PushErrorText("before start-up");
  CreateGlobalStacks();
  EXPECT_FALSE(InternalError.flag);
  ASSERT_TRUE(ErrorTextStack);
  // A text pushed while no stack existed is held back and moved into ErrorTextStack once that is
  // created.
  EXPECT_EQ(ErrorTextStack->count, 1);
  EXPECT_EQ(RunFrameStack->capacity, 10000);
  EXPECT_EQ(RunFrameStack->itemSize, 276);
  EXPECT_EQ(EditorStateStacks[4]->capacity, 32);
  EXPECT_EQ(NetHandlerStack->itemSize, 260);
  FreeGlobalStacks();
  EXPECT_FALSE(ErrorTextStack);
  EXPECT_FALSE(TimedMessageStack);
  EXPECT_FALSE(InternalError.flag);
}
