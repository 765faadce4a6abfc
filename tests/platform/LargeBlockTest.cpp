/*
 * Checks the memory blocks that NewLargeBlock hands out: zeroed over their whole length, writable
 * to the last byte, movable, and closed at both ends. The first test walks sizes from 0 to past
 * five large pages, the second steps one byte outside a block in a child process that must die.
 */
#include "platform/LargeBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include <unistd.h>

#include "tests/support/MappingFlags.h"

namespace {

TEST(LargeBlock, IsZeroWholeAndFreedOnEverySize) {
  constexpr size_t kLargePage = size_t{2} << 20;
  for (const size_t bytes : {size_t{0}, size_t{1}, size_t{4096}, kLargePage - 1, kLargePage, 5 * kLargePage + 3}) {
    SCOPED_TRACE(bytes);
    platform::LargeBlock block = platform::NewLargeBlock(bytes);
    ASSERT_TRUE(block);
    // A request for 0 bytes must still give one usable byte, so n - 1 stays a valid index.
    const size_t n = std::max<size_t>(bytes, 1);
    EXPECT_TRUE(std::all_of(block.get(), block.get() + n, [](uint8_t b) { return b == 0; }));
    block[0] = 1;
    block[n - 1] = 2;
    platform::LargeBlock moved = std::move(block);
    EXPECT_EQ(moved[n - 1], 2);
    if (bytes < kLargePage || !testsupport::LargePagesOffered()) continue;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(moved.get()) % kLargePage, 0u) << "starts on a large page";
    EXPECT_NE(testsupport::MappingFlagsOf(moved.get()).find(" hg "), std::string::npos)
        << "advised to use large pages: " << testsupport::MappingFlagsOf(moved.get());
  }
}

// Running past a picture's block must stop at once, not write into what lies beyond it.
TEST(LargeBlockDeathTest, ABigBlocksEndIsClosed) {
  constexpr size_t kBytes = (size_t{5} << 20) + 3;
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  platform::LargeBlock block = platform::NewLargeBlock(kBytes);
  // Rounds up to whole pages: with 4096-byte pages, 5242883 bytes give 5246976.
  const size_t firstClosed = (kBytes + page - 1) / page * page;
  block[firstClosed - 1] = 7;  // the rest of the last page is the block's own
  EXPECT_DEATH(static_cast<volatile uint8_t*>(block.get())[firstClosed] = 1, "");
  EXPECT_DEATH(static_cast<void>(static_cast<volatile uint8_t*>(block.get())[-1]), "");
}

}  // namespace
