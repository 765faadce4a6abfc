/*
 * Pins the byte layout of the saved client settings and the way they are written, scrambled and
 * read back. The record is always 6924 bytes, and fixed offsets are checked so that a moved field
 * shows up even when saving and loading still agree with each other. Damaged input is covered by
 * short files and by impossible list counts.
 */
#include "kv/communicator/ClientSettings.h"

#include <gtest/gtest.h>

#include "platform/Cp1251.h"
#include "tests/support/TempDir.h"

namespace kv::communicator {
namespace {

// The number source is replaced by a constant, so the default nick, "guest" plus that number, is
// the same on each run.
ClientSettings Defaults(int n = 7) {
  ClientSettings s;
  SetDefaultClientSettings(s, [n] { return n; });
  return s;
}

TEST(ClientSettings, DefaultsAndTheirPlaceInTheRecord) {
  const ClientSettings s = Defaults(42);
  EXPECT_EQ(s.nick, "guest42");
  EXPECT_EQ(s.chatPort, 8205);
  EXPECT_EQ(s.packetSize, 3900);
  EXPECT_EQ(s.serverName, "DaDevava");
  EXPECT_EQ(platform::Cp1251ToUtf8(s.colours[kPrivateText].name), "частни съобщения");
  // The colour is packed with 128 in the low byte, 192 in the next and 208 in the third.
  EXPECT_EQ(s.colours[kServiceText].colour, 128 + 256 * 192 + 65536 * 208);
  const std::string bytes = EncodeClientSettings(s);
  ASSERT_EQ(bytes.size(), 6924u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 8205 & 0xFF);
  // Text is stored with its length in front: byte 7, then the seven letters of "guest42".
  EXPECT_EQ(bytes.substr(268, 8), std::string("\x07guest42"));
  EXPECT_EQ(bytes[529], 1);
  EXPECT_EQ(bytes[5352], 1);
  // Colour records are 260 bytes apart from offset 5360, so the third begins at 5880 with the
  // length of its name.
  EXPECT_EQ(static_cast<unsigned char>(bytes[5360 + 2 * 260]), s.colours[kNormalText].name.size());
}

TEST(ClientSettings, SaveAndLoadGiveTheSameRecord) {
  testsupport::TempDir dir(true);
  ClientSettings s = Defaults();
  s.nick = "ann";
  s.fontSize = 14;
  s.wideUserList = true;
  s.security.mode = 1;
  s.security.count = 2;
  s.security.entries[1] = {"bob", "secret", true};
  s.colours[kOwnText].colour = 0x123456;
  ASSERT_TRUE(SaveClientSettings(s));
  const std::string onDisk = dir.read(kClientSettingsFile);
  ASSERT_EQ(onDisk.size(), 6924u);
  EXPECT_EQ(onDisk.find("secret"), std::string::npos);  // scrambled
  // Starting from another default nick means equality can come only from what was loaded.
  ClientSettings back = Defaults(1);
  ASSERT_TRUE(LoadClientSettings(back));
  EXPECT_EQ(EncodeClientSettings(back), EncodeClientSettings(s));
}

TEST(ClientSettings, ShortOrMissingFileLeavesTheRecord) {
  testsupport::TempDir dir(true);
  ClientSettings s = Defaults();
  EXPECT_FALSE(LoadClientSettings(s));
  // One byte less than a full record must be refused before anything is changed.
  dir.write(kClientSettingsFile, std::string(6923, 'x'));
  EXPECT_FALSE(LoadClientSettings(s));
  EXPECT_EQ(EncodeClientSettings(s), EncodeClientSettings(Defaults()));
}

TEST(ClientSettings, ScramblingTwiceGivesTheBytesBack) {
  std::string bytes = EncodeClientSettings(Defaults());
  const std::string plain = bytes;
  ScrambleBuffer(bytes.data(), bytes.size(), kSettingsScrambleKey);
  EXPECT_NE(bytes, plain);
  ScrambleBuffer(bytes.data(), bytes.size(), kSettingsScrambleKey);
  EXPECT_EQ(bytes, plain);
}

TEST(ClientSettings, AccessListCountFromAFileStaysInTheList) {
  std::string bytes = EncodeClientSettings(Defaults());
  for (int32_t count : {-5, 101, 0x7FFFFFFF}) {
    // The count is written at offset 1048, low byte first; -5 becomes FB FF FF FF. The unsigned
    // cast keeps the shifts well defined for negative values.
    for (int i = 0; i < 4; ++i) bytes[1048 + i] = static_cast<char>((static_cast<uint32_t>(count) >> (8 * i)) & 0xFF);
    const int32_t read = DecodeClientSettings(bytes).security.count;
    EXPECT_GE(read, 0);
    EXPECT_LE(read, kMaxSecUsers);
  }
}

}  // namespace
}  // namespace kv::communicator
