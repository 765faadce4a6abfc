/*
 * Checks the bounded containers: a stack, a ring queue, integer arrays and the list of
 * nomenclature links. An Init call prepares a container and a Done call releases it, so a test
 * pairs the two itself or lets Stack do it. Full containers drop or refuse new items, and calls
 * with a bad index leave the contents alone. Tests that touch files or posted errors run on
 * FoundationTest, which supplies a temporary folder and a clean error state.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/RecordFile.h"
#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/foundation/core/NomencStackObj.h"
#include "qdw/foundation/core/TailObj.h"
#include "tests/qdw/foundation/FoundationFixture.h"

using namespace qdw;
using qdwtest::FoundationTest;

namespace {

// Ties HardStackDone to the scope, so the buffer is released even when a failed ASSERT_ returns
// from the test early.
struct Stack {
  HardStack s;
  Stack(int capacity, int itemSize) { HardStackInit(s, capacity, itemSize); }
  ~Stack() { HardStackDone(s); }
};

// Needs a stack of 4-byte items, because the push is given an address and no size.
int32_t PushInt(HardStack& s, int32_t v) {
  HardStackPush(s, &v);
  return v;
}

}  // namespace

TEST(QdwHardStack, CapacityStaysUnderTheBlockLimit) {
  struct Case {
    // The limit is strict: 64 items of 1000 bytes take 64000, while 65 would make exactly 65000.
    // Likewise 5416 x 12 = 64992 fits and 5417 would need 65004. One item of 70000 bytes cannot
    // fit at all, which gives capacity 0.
    int capacity, itemSize, expected;
  } cases[] = {{100, 1000, 64}, {8000, 12, 5416}, {256, 316, 205}, {32, 256, 32}, {10, 70000, 0}};
  for (const auto& c : cases) {
    Stack st(c.capacity, c.itemSize);
    EXPECT_EQ(st.s.capacity, c.expected) << c.capacity << "x" << c.itemSize;
    EXPECT_LT(st.s.blockSize, 65000);
  }
}

TEST(QdwHardStack, BoundsLeaveContentsAndBuffersAlone) {
  Stack st(3, 4);
  int32_t out = 77;
  // 77 is a marker: popping an empty stack must not write to the caller's buffer.
  HardStackPop(st.s, &out);
  EXPECT_EQ(out, 77);
  EXPECT_TRUE(HardStackIsEmpty(st.s));
  // With capacity 3 the fourth push is dropped, leaving 1, 2, 3.
  for (int v : {1, 2, 3, 4}) PushInt(st.s, v);
  EXPECT_TRUE(HardStackIsFull(st.s));
  EXPECT_EQ(st.s.count, 3);
  for (int i : {-1, 3}) {
    out = 77;
    HardStackGet(st.s, i, &out);
    EXPECT_EQ(out, 77);
  }
  HardStackGet(st.s, 2, &out);
  EXPECT_EQ(out, 3);
  // False does not mean that nothing was deleted: item 0 is gone and the items above it move down,
  // so index 0 now reads 2.
  EXPECT_FALSE(HardStackDelete(st.s, 0));
  HardStackGet(st.s, 0, &out);
  EXPECT_EQ(out, 2);
  EXPECT_FALSE(HardStackIsFull(st.s));
  HardStackDelete(st.s, 5);  // out of range: nothing
  EXPECT_EQ(st.s.count, 2);
  HardStackPop(st.s, &out);
  EXPECT_EQ(out, 3);

  // Starts with a different capacity and item size to show that the copy takes both over from its
  // source.
  Stack copy(1, 1);
  HardStackCopy(copy.s, st.s);
  EXPECT_EQ(copy.s.capacity, 3);
  EXPECT_EQ(copy.s.count, 1);
  HardStackGet(copy.s, 0, &out);
  EXPECT_EQ(out, 2);
}

TEST(QdwHardStack, FindFirstWordLooksUpFileNamesFromTheNewest) {
  Stack st(10, 256);
  HardStackPushText(st.s, "NOTES other");
  HardStackPushText(st.s, "A.BSF 1 1");
  HardStackPushText(st.s, "B.BSF");
  HardStackPushText(st.s, "A.BSF 2 2  ");
  // The result is a position counted from 1, so 0 can mean "not found". Both A.BSF entries match
  // on the first word alone, and the newer one, at index 3, gives 4.
  EXPECT_EQ(HardStackFindFirstWord(st.s, "A.BSF 9"), 4);
  EXPECT_EQ(HardStackFindFirstWord(st.s, "B.BSF"), 3);
  EXPECT_EQ(HardStackFindFirstWord(st.s, "b.bsf"), 0);  // case counts
  EXPECT_EQ(HardStackFindFirstWord(st.s, "NOTES"), 0);  // no point: not looked up
  EXPECT_EQ(HardStackFindFirstWord(st.s, "C.BSF"), 0);
}

TEST_F(FoundationTest, StackImagesRoundTripAndRefuseOtherItemSizes) {
  Stack a(32, 256);
  for (int i = 0; i < 5; ++i) HardStackPushText(a.s, "line " + std::to_string(i));
  // Mode 2 writes the image and mode 1 reads it back.
  TransferStackFile(2, dir.file("hist.stk"), a.s);
  EXPECT_FALSE(IsErrorPending()) << Errors();
  const std::string image = dir.read("hist.stk");
  ASSERT_EQ(image.size(), 6u + 5 * 256);
  // The header is three 16-bit numbers, low byte first: capacity 32, count 5, item size 256. Only
  // the 5 used items follow, not the whole capacity.
  EXPECT_EQ(image.substr(0, 6), std::string("\x20\x00\x05\x00\x00\x01", 6));

  Stack b(32, 256);
  TransferStackFile(1, dir.file("hist.stk"), b.s);
  EXPECT_FALSE(IsErrorPending()) << Errors();
  ASSERT_EQ(b.s.count, 5);
  EXPECT_EQ(HardStackTextAt(b.s, 4), "line 4");

  Stack wrong(32, 260);
  HardStackPushText(wrong.s, "kept");
  platform::RecordFile f;
  ASSERT_TRUE(f.Open(dir.file("hist.stk"), platform::RecordFile::Mode::Read, 1));
  // Called directly, the reader only records the I/O error. It compares item sizes (256 against
  // 260) before touching the stack, so "kept" survives.
  ReadHardStackImage(wrong.s, f);
  EXPECT_EQ(RecordedIoError, 1);
  EXPECT_EQ(wrong.s.count, 1);
  EXPECT_EQ(HardStackTextAt(wrong.s, 0), "kept");
  RecordedIoError = 0;

  // An image that claims more items than the block can hold is refused, not read.
  std::string big = image;
  // Byte 2 is the low byte of the count, so the image now claims 255 items against a capacity of
  // 32.
  big[2] = static_cast<char>(0xFF);
  dir.write("big.stk", big);
  TransferStackFile(1, dir.file("big.stk"), b.s);
  EXPECT_EQ(ErrorCount(), 1);
  EXPECT_EQ(b.s.count, 5);
  ClearErrorState();

  // A truncated image: the stack keeps what was read whole, and the failure is posted.
  dir.write("short.stk", image.substr(0, 6 + 2 * 256 + 10));
  // The 528 bytes hold the header, two whole items and ten bytes of a third, so the count falls
  // from 5 to 2. Posting the failure also resets RecordedIoError.
  TransferStackFile(1, dir.file("short.stk"), b.s);
  EXPECT_EQ(b.s.count, 2);
  EXPECT_EQ(ErrorCount(), 1);
  EXPECT_EQ(RecordedIoError, 0);
}

TEST_F(FoundationTest, StackFromTextFileTakesTheFirstLinesThatFit) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "line" + std::to_string(i) + "\r\n";
  dir.write("list.txt", text);
  Stack st(32, 256);
  LoadStackFromTextFile(st.s, dir.file("list.txt"));
  EXPECT_EQ(st.s.count, 32);
  EXPECT_EQ(HardStackTextAt(st.s, 31), "line32");
  EXPECT_FALSE(IsErrorPending());
  // A list that cannot be read empties the stack, unlike a refused image, which leaves it as it
  // was.
  LoadStackFromTextFile(st.s, dir.file("nothere.txt"));
  EXPECT_EQ(st.s.count, 0);
  EXPECT_EQ(ErrorTextAt(0), "Cannot read list " + dir.file("nothere.txt"));
}

TEST(QdwTailObj, RingKeepsOrderAndRefusesWhenFull) {
  TailObj t;
  TailObjInit(t, 3, 4);
  // The ring has to copy the item, since the loop variable is gone by the time it is read.
  for (int32_t v : {10, 20, 30}) EXPECT_TRUE(TailObjPut(t, &v));
  int32_t extra = 40;
  EXPECT_FALSE(TailObjPut(t, &extra));
  for (int32_t want : {10, 20, 30}) {
    int32_t got = 0;
    TailObjGet(t, &got);
    EXPECT_EQ(got, want);
  }
  EXPECT_TRUE(t.empty);
  // Three puts and three gets on capacity 3 bring both indexes round to 0. Equal indexes fit a
  // full ring as well, so the empty flag tells the two apart.
  EXPECT_EQ(t.readIndex, 0);
  EXPECT_EQ(t.writeIndex, 0);
  int32_t none = 99;
  // Unlike HardStackPop, a get from an empty ring clears the caller's buffer.
  TailObjGet(t, &none);
  EXPECT_EQ(none, 0);
  // Wrapping around many times keeps the order.
  for (int32_t i = 0; i < 50; ++i) {
    EXPECT_TRUE(TailObjPut(t, &i));
    int32_t got = -1;
    TailObjGet(t, &got);
    EXPECT_EQ(got, i);
  }
  TailObjDone(t);

  TailObj big;
  TailObjInit(big, 100, 1000);
  EXPECT_EQ(big.capacity, 65);
  TailObjDone(big);
}

TEST(QdwIArray, PushStopsAtCapacityAndMemoryIsCounted) {
  const int32_t base = CountedMemBytes();
  IArrayObj a;
  IArrayObjInit(a, 2);
  // Capacity 2 costs 12 bytes, the size of three 4-byte slots. The refused push must leave the
  // extra one, slots[2], at 0.
  EXPECT_EQ(CountedMemBytes(), base + 12);
  EXPECT_TRUE(IArrayObjPush(a, 5));
  EXPECT_TRUE(IArrayObjPush(a, 6));
  EXPECT_FALSE(IArrayObjPush(a, 7));
  EXPECT_EQ(a.slots[2], 0);
  IArrayObjDone(a);
  I2ArrayObj p;
  I2ArrayObjInit(p, 1);
  EXPECT_TRUE(I2ArrayObjPush(p, 1, 2));
  EXPECT_FALSE(I2ArrayObjPush(p, 3, 4));
  EXPECT_EQ(p.pairs[1], 2);
  I2ArrayObjDone(p);
  I2ArrayObjInit(p, 1);  // set up again after Done is allowed
  I2ArrayObjDone(p);
  EXPECT_EQ(CountedMemBytes(), base);
}

TEST(QdwNomenclature, LinksApplyByColumnRowsAndTable) {
  NomencStackObj links;
  NomencStackInit(links);
  auto make = [](const char* name, int col, int first, int last) {
    NomencLink l;
    l.SetName(name);
    l.SetTableFile("C:\\DATA\\T.BSF");
    l.SetColumn(col);
    l.SetFirstRow(first);
    l.SetLastRow(last);
    return l;
  };
  NomencStackPush(links, make("ALL", 2, 0, 0));
  NomencStackPush(links, make("SOME", 2, 5, 9));
  int index = 0;
  NomencLink found;
  // Both links cover row 5, and the one pushed later wins. Rows 0 to 0 stand for the whole column,
  // the last row of a range is included, and the file name is compared without regard to case.
  // Index -1 means no link.
  NomencStackFind(links, 5, 2, "c:\\data\\t.bsf", index, found);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(found.Name(), "SOME");
  NomencStackFind(links, 9, 2, "C:\\DATA\\T.BSF", index, found);
  EXPECT_EQ(index, 1);
  NomencStackFind(links, 10, 2, "C:\\DATA\\T.BSF", index, found);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(found.Name(), "ALL");
  NomencStackFind(links, 5, 3, "C:\\DATA\\T.BSF", index, found);
  EXPECT_EQ(index, -1);
  NomencStackFind(links, 5, 2, "C:\\DATA\\U.BSF", index, found);
  EXPECT_EQ(index, -1);

  EXPECT_TRUE(NomencStackHasLink(links, make("ALL", 2, 0, 0)));
  EXPECT_FALSE(NomencStackHasLink(links, make("ALL", 2, 0, 1)));
  NomencStackDelete(links, 0);
  NomencStackDelete(links, 7);
  EXPECT_EQ(NomencStackCount(links), 1);
  EXPECT_EQ(NomencStackAt(links, 0).Name(), "SOME");

  for (int i = 0; i < 300; ++i) NomencStackPush(links, make("X", i, 0, 0));
  EXPECT_EQ(NomencStackCount(links), kNomencLinkLimit);

  // The record layout that the saved state stores.
  const NomencLink l = make("N/F", 258, -1, 7);
  EXPECT_EQ(l.bytes[0], 3);
  EXPECT_EQ(std::memcmp(&l.bytes[1], "N/F", 3), 0);
  EXPECT_EQ(l.bytes[151], 13);
  EXPECT_EQ(l.bytes[304], 2);
  EXPECT_EQ(l.bytes[305], 1);
  EXPECT_EQ(l.bytes[308], 0xFF);
  EXPECT_EQ(l.bytes[312], 7);
  NomencStackDone(links);
}
