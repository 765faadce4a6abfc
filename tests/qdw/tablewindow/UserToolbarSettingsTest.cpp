/*
 * Checks the fixed-size block that holds the user toolbar: encoding and decoding give back the
 * same settings, and a block of junk decodes to values within the limits.
 */
#include "qdw/tablewindow/UserToolbarSettings.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qdw;

TEST(UserToolbarSettingsTest, BlockRoundTripsItsButtons) {
  UserToolbarSettings s;
  s.count = 2;
  s.height = 31;
  s.images = 1;
  s.listStyle = 0;
  s.entries[0] = {"RUN A.PRG", "hint", "a.bmp", "A", "F5"};
  // Entry 24 lies beyond the count of 2 and must survive all the same; its caption has the full 30
  // characters a caption can keep.
  s.entries[24] = {"last", "", "", std::string(30, 'c'), ""};
  std::vector<uint8_t> block(kUserToolbarBlockSize);
  EncodeUserToolbar(s, block.data());
  const UserToolbarSettings r = DecodeUserToolbar(block.data());
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.height, 31);
  EXPECT_EQ(r.images, 1);
  EXPECT_EQ(r.listStyle, 0);
  EXPECT_EQ(r.entries[0].command, "RUN A.PRG");
  EXPECT_EQ(r.entries[0].key, "F5");
  EXPECT_EQ(r.entries[24].caption, std::string(30, 'c'));
  EXPECT_EQ(kUserToolbarBlockSize, 20760);
}

TEST(UserToolbarSettingsTest, DamagedBlockStaysInsideItsFields) {
  std::vector<uint8_t> block(kUserToolbarBlockSize, 0xFF);
  const UserToolbarSettings r = DecodeUserToolbar(block.data());
  EXPECT_EQ(r.count, 0);  // -1 read back
  // With 0x7F everywhere the count is positive but too large and comes down to
  // kUserToolbarButtons.
  block.assign(kUserToolbarBlockSize, 0x7F);
  const UserToolbarSettings big = DecodeUserToolbar(block.data());
  EXPECT_EQ(big.count, kUserToolbarButtons);
  EXPECT_EQ(big.entries[0].command.size(), 127u);
  EXPECT_EQ(big.entries[24].caption.size(), 30u);
}
