/*
 * Exercises the LZH coder on strings in memory and through its file calls. The in-memory tests
 * encode generated data, decode it with the size passed separately, compare stream hashes with
 * fixed values, and feed cut or random streams to the decoder through a small reader and a writer
 * that counts bytes. The file tests share a fixture whose hooks log captions, progress and message
 * passes, and they expect an archive to be a 4-byte size followed by the stream. The failure cases
 * also look at the target, the folder and the last caption afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "qdw/foundation/lzh/Lzh.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "tests/support/MixedText.h"
#include "tests/support/TempDir.h"

namespace qdw {
namespace {

// Fixed-width text records like a table file's.
std::string TableLike(size_t bytes, unsigned seed = 7) {
  // A row is 50 bytes (8 + 20 + 12 + 8 and the line end), which fits the 64-byte buffer. The
  // compiler picks the order of the three draws inside the call, so the text may differ between
  // compilers and no fixed hash can rest on it.
  std::mt19937 rng(seed);
  const char* names[] = {"IVANOV", "PETROVA", "GEORGIEV", "DIMITROVA", "\xC8\xC2\xC0\xCD"};
  std::string out;
  char row[64];
  for (int i = 0; out.size() < bytes; ++i) {
    snprintf(row, sizeof row, "%-8d%-20s%12.2f%-8u\r\n", i, names[rng() % 5], (rng() % 10000000) / 100.0,
             static_cast<unsigned>(rng() % 1000));
    out += row;
  }
  // The loop adds whole rows, so the text can overshoot; 75 bytes asked for would give two rows,
  // cut back to one and a half.
  out.resize(bytes);
  return out;
}

std::string RandomBytes(size_t n, unsigned seed) {
  // Keeps the low eight bits of each draw. The C++ standard fixes the output of mt19937, so a seed
  // gives the same bytes everywhere, which the stream hashes below depend on.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(Lzh, RoundTripsKindsOfData) {
  std::string allBytes;
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 256; ++c) allBytes.push_back(static_cast<char>(c));
  // Random bytes hold hardly any repeats of their own, so the copied 200 bytes at the end can be
  // matched only by reaching back 4095 places.
  std::string farRepeat = RandomBytes(4095, 3);
  farRepeat += farRepeat.substr(0, 200);  // a match at the longest distance
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"two-byte repeat", "abab"},
      {"three-byte repeat", "abcabc"},
      {"long run", std::string(100000, 'z')},
      {"all byte values", allBytes},
      {"random", RandomBytes(70000, 1)},
      {"far repeat", farRepeat},
      // Long enough for the adaptive tree to be rebuilt many times.
      {"table", TableLike(600000)},
  };
  for (const auto& [name, data] : cases) {
    // The stream does not carry the length of the data, so the decoder has to be told how many
    // bytes to produce.
    const std::string stream = LzhEncodeBytes(data);
    EXPECT_EQ(LzhDecodeBytes(stream, static_cast<uint32_t>(data.size())), data) << name;
  }
  EXPECT_EQ(LzhEncodeBytes("").size(), 0u);
  EXPECT_LT(LzhEncodeBytes(TableLike(600000)).size(), 600000u / 3);
}

TEST(Lzh, LeadingBlanksMatchTheBlankFilledRing) {
  // 60 blanks are one match against the ring's initial fill: a few bytes of stream.
  EXPECT_LE(LzhEncodeBytes(std::string(60, ' ')).size(), 3u);
  // A match covers at most 60 bytes in -lh1-, so 200 blanks need several of them, the first of
  // which can reach only the initial fill.
  const std::string data = std::string(200, ' ') + "text";
  EXPECT_EQ(LzhDecodeBytes(LzhEncodeBytes(data), static_cast<uint32_t>(data.size())), data);
}

TEST(Lzh, StreamsStayByteForByteAsPublished) {
  // Archives must stay readable by every -lh1- decoder and identical to those made
  // before: the coder may get faster, never different. The hashes are of streams from
  // the first version of this coder.
  std::string periodic;
  // A row is 4 + 1 + 53 + 1 = 59 bytes and its digit cycles through 0 to 6, so the text repeats
  // after 7 * 59 = 413 bytes, well inside the ring.
  for (int i = 0; periodic.size() < 50000; ++i) periodic += "row " + std::to_string(i % 7) + std::string(53, '.') + "|";
  std::string farRepeat = RandomBytes(4095, 3);
  // Five copies of the same 4095 bytes result: from the second copy on, each byte equals the one
  // 4095 places before it.
  for (int i = 0; i < 4; ++i) farRepeat += farRepeat.substr(0, 4095);
  std::string runs;
  std::mt19937 rng(5);
  while (runs.size() < 60000) {
    // One draw a statement: the order of a call's arguments is the compiler's choice.
    const char letter = static_cast<char>('a' + rng() % 3);
    // Lengths run from 1 to 130, so some runs fit in one match and others need more. Neighbouring
    // runs may draw the same letter and merge.
    runs += std::string(1 + rng() % 130, letter);
  }
  const struct {
    const char* name;
    std::string data;
    uint64_t hash;
  } cases[] = {
      {"mixed text", testsupport::MixedText(400000, 1), 0xa1290ce48c609f0aULL},
      {"short mixed text", testsupport::MixedText(5000, 9), 0x71c4c1c94ebc1ad0ULL},
      {"random", RandomBytes(30000, 1), 0x0ec13624a6720a5eULL},
      {"full-length matches", periodic, 0x5227fb62ef22449aULL},
      {"repeats at the longest distance", farRepeat, 0x966d6842d7702091ULL},
      {"runs of a few letters", runs, 0xb518042f0e1f9db1ULL},
  };
  // A changed hash fails the test even if the new stream would still decode to the same data.
  for (const auto& c : cases) EXPECT_EQ(testsupport::Fnv1a64(LzhEncodeBytes(c.data)), c.hash) << c.name;
}

// Counts what the decoder writes, to show it never passes the size.
class CountingWriter : public LzhByteWriter {
 public:
  void Write(const unsigned char*, size_t n) override { written += n; }
  size_t written = 0;
};

// Feeds the decoder from a string in pieces of at most the size it asks for. Once the string is
// used up Read returns 0, which is how the cut streams come to their end.
class BytesReader : public LzhByteReader {
 public:
  explicit BytesReader(std::string s) : s_(std::move(s)) {}
  size_t Read(unsigned char* buf, size_t max) override {
    // pos_ never passes the end of the string, so the unsigned subtraction cannot wrap.
    const size_t n = std::min(max, s_.size() - pos_);
    std::copy(s_.begin() + static_cast<long>(pos_), s_.begin() + static_cast<long>(pos_ + n), buf);
    pos_ += n;
    return n;
  }

 private:
  std::string s_;
  size_t pos_ = 0;
};

// Each case must raise ElzhException with the damaged-stream text, and the bytes written up to
// that point must not exceed the requested size. Output before the error is allowed.
TEST(Lzh, DamagedOrShortStreamsStopAtTheSize) {
  const std::string data = TableLike(20000);
  const std::string stream = LzhEncodeBytes(data);
  const uint32_t size = static_cast<uint32_t>(data.size());
  struct Case {
    const char* name;
    std::string stream;
    uint32_t size;
  } cases[] = {
      {"cut short", stream.substr(0, stream.size() / 2), size},
      {"empty stream", "", 10},
      {"size larger than the stream holds", stream, size + 5000},
      // Three literals then a six-byte match: a size of 7 ends inside the match.
      {"match past the size", LzhEncodeBytes("abcabcabc"), 7},
  };
  for (auto& c : cases) {
    BytesReader in(c.stream);
    CountingWriter out;
    try {
      LzhDecode(c.size, in, out);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ElzhException& e) {
      EXPECT_STREQ(e.what(), kLzhDamaged) << c.name;
    }
    EXPECT_LE(out.written, c.size) << c.name;
  }
  // A shorter size is a prefix, as long as it ends between symbols.
  EXPECT_EQ(LzhDecodeBytes(LzhEncodeBytes("abcabcabc"), 3), "abc");
}

// Sizes and stream lengths vary with the seed: seed 135 asks for 4995 bytes, seed 136 wraps round
// to 32, and seeds 0 and 200 supply an empty stream. Random bytes may well decode without an
// error; then exactly the requested size must have been written.
TEST(Lzh, GarbageNeverWritesPastTheSize) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    const uint32_t size = seed * 37 % 5000;
    BytesReader in(RandomBytes(seed % 200, seed));
    CountingWriter out;
    try {
      LzhDecode(size, in, out);
      EXPECT_EQ(out.written, size);
    } catch (const ElzhException&) {
      EXPECT_LE(out.written, size);
    }
  }
}

struct HookLog {
  std::vector<std::string> captions;
  std::vector<int> progress;
  int messages = 0;
};

// The hook lambdas capture nothing and reach the running test's log through the static pointer, so
// SetUp must set it before a hook can fire.
class LzhFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    current = &log;
    Hooks().ReportWindowCaption = [](const std::string& t) { current->captions.push_back(t); };
    Hooks().ReportWindowProgressMain = [](int p) { current->progress.push_back(p); };
    Hooks().ProcessWindowMessages = [] { ++current->messages; };
  }
  void TearDown() override {
    // The hooks go first: one that fired after the pointer was cleared would write through null.
    Hooks() = MachineHooks{};
    current = nullptr;
  }
  static inline HookLog* current = nullptr;
  // Counts the entries directly in the folder, without descending; the empty braces stand for the
  // end iterator.
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
  }
  testsupport::TempDir dir;
  HookLog log;
};

TEST_F(LzhFileTest, ArchiveFileRoundTrip) {
  const std::string data = TableLike(35000);
  const std::string src = dir.write("SOURCE.BSF", data);
  CompressFileLzh(src, dir.file("PACKED.LZH"));
  const std::string archive = dir.read("PACKED.LZH");
  ASSERT_GE(archive.size(), 4u);
  // 35000 is 0x88B8, stored low byte first as B8 88 00 00.
  EXPECT_EQ(archive.substr(0, 4), std::string("\xB8\x88\x00\x00", 4));  // 35000 little-endian
  EXPECT_EQ(archive.substr(4), LzhEncodeBytes(data));
  EXPECT_EQ(log.captions, (std::vector<std::string>{"compressing " + dir.file("PACKED.LZH") + " ..", ""}));
  // Reports after more than 10,000 counted bytes (the size field counts too), then
  // after each further 10,000.
  EXPECT_EQ(log.progress, (std::vector<int>{29, 57, 86}));
  EXPECT_EQ(log.messages, 3);

  // Assigning empties the log in place, so the pointer the hooks use stays valid.
  log = {};
  UncompressFileLzh(dir.file("PACKED.LZH"), dir.file("BACK.BSF"));
  EXPECT_EQ(dir.read("BACK.BSF"), data);
  EXPECT_EQ(log.captions, (std::vector<std::string>{"uncompressing " + dir.file("BACK.BSF") + " ..", ""}));
  EXPECT_EQ(log.progress, (std::vector<int>{29, 57, 86}));

  // Packing in place replaces the file.
  CompressFileLzh(dir.file("BACK.BSF"), dir.file("BACK.BSF"));
  EXPECT_EQ(dir.read("BACK.BSF"), archive);
}

TEST_F(LzhFileTest, SmallAndEmptySources) {
  dir.write("SMALL.TXT", TableLike(10000));
  CompressFileLzh(dir.file("SMALL.TXT"), dir.file("SMALL.LZH"));
  EXPECT_TRUE(log.progress.empty());  // 10,000 bytes or less: no report

  dir.write("EMPTY.TXT", "");
  CompressFileLzh(dir.file("EMPTY.TXT"), dir.file("EMPTY.LZH"));
  // An empty source still makes an archive: a size field of zero with no stream after it.
  EXPECT_EQ(dir.read("EMPTY.LZH"), std::string(4, '\0'));
  dir.write("OLD.TXT", "old contents");
  UncompressFileLzh(dir.file("EMPTY.LZH"), dir.file("OLD.TXT"));
  // Unpacking zero bytes must still replace the old contents.
  EXPECT_EQ(dir.read("OLD.TXT"), "");
}

TEST_F(LzhFileTest, FailuresLeaveTheTargetAlone) {
  // The size field 10 27 00 00 is 0x2710, or 10000, matching the data.
  const std::string good = std::string("\x10\x27\x00\x00", 4) + LzhEncodeBytes(TableLike(10000));
  struct Case {
    const char* name;
    std::string archive;
    bool ioError;  // else a damaged stream
  } cases[] = {
      {"shorter than its size field", std::string("\x05\x00", 2), true},
      {"stream cut short", good.substr(0, good.size() / 2), false},
      {"negative size", std::string("\xFF\xFF\xFF\xFF", 4) + good.substr(4), false},
  };
  for (const auto& c : cases) {
    dir.write("A.LZH", c.archive);
    dir.write("TARGET.TXT", "keep me");
    log = {};
    // Counted after both input files are written, so a difference later can come only from the
    // unpacking itself.
    const size_t before = FilesInDir();
    try {
      UncompressFileLzh(dir.file("A.LZH"), dir.file("TARGET.TXT"));
      ADD_FAILURE() << c.name << ": no error";
    } catch (const LzhIoError& e) {
      // A file too short for its size field is an I/O error with code 100, while a cut stream or a
      // size of FF FF FF FF, which is -1 as a signed number, counts as a damaged stream.
      EXPECT_TRUE(c.ioError) << c.name;
      EXPECT_EQ(e.IoResult(), 100) << c.name;
    } catch (const ElzhException& e) {
      EXPECT_FALSE(c.ioError) << c.name;
      EXPECT_STREQ(e.what(), kLzhDamaged) << c.name;
    }
    EXPECT_EQ(dir.read("TARGET.TXT"), "keep me") << c.name;
    EXPECT_EQ(FilesInDir(), before) << c.name << ": a temporary file was left behind";
    EXPECT_EQ(log.captions.back(), "") << c.name;  // the status line is cleared
  }

  try {
    CompressFileLzh(dir.file("NO_SUCH.TXT"), dir.file("X.LZH"));
    ADD_FAILURE() << "missing source";
  } catch (const LzhIoError& e) {
    EXPECT_EQ(e.IoResult(), 2);
  }
  // The missing source is reported with code 2, and no target may have been created by then.
  EXPECT_FALSE(std::filesystem::exists(dir.file("X.LZH")));
}

TEST_F(LzhFileTest, SourcesOfTwoGigabytesAreRefused) {
  const std::string big = dir.write("BIG.BSF", "");
  // 0x80000000 is 2,147,483,648, one more than a signed 32-bit size can hold.
  std::filesystem::resize_file(big, 0x80000000ULL);  // sparse: nothing is read
  EXPECT_THROW(
      {
        try {
          CompressFileLzh(big, dir.file("BIG.LZH"));
        } catch (const ElzhException& e) {
          // The inner handler checks the text and rethrows, so that EXPECT_THROW can still check
          // the type.
          EXPECT_STREQ(e.what(), kLzhTooLarge);
          throw;
        }
      },
      ElzhException);
  EXPECT_FALSE(std::filesystem::exists(dir.file("BIG.LZH")));
}

}  // namespace
}  // namespace qdw
