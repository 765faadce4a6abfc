// The access list's answers, the wire form of keys and commands, and the client state
// file that keeps the list.
#include <gtest/gtest.h>

#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/client/ClientState.h"
#include "qdw/network/client/NetClient.h"
#include "tests/qdw/network/NetworkFixture.h"

namespace qdwtest {
namespace {

// Exercises the process-wide access list directly, with no connection, and compares the exact
// texts it answers with. Keys and administration commands pass through the same encoding that a
// peer's would, and one test writes the whole client state to a file and loads it back. Because
// the list and the settings outlive a test, SetUp and TearDown both empty the list. Tests add an
// entry first, and it starts out locked, so a test that needs open access calls Unlock, which
// works for entries whose key is "secret".
class AccessListTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    qdw::ResetAccessList();
    qdw::ClientSettingsReset(10);
    // The state file test dereferences this stack, so it has to exist before a test body runs;
    // TearDown frees it.
    qdw::LightServerList = qdw::NewHardStack(20, 31);
  }
  void TearDown() override {
    qdw::FreeHardStack(qdw::LightServerList);
    qdw::ResetAccessList();
    NetworkTest::TearDown();
  }
  static void Unlock(const std::string& name) {
    // A failing ASSERT here returns from this helper only: the failure is recorded, but the
    // calling test carries on.
    const qdw::AccessAnswer a = qdw::UnlockAccess(name, qdw::EncodeKeyText("secret", 12));
    ASSERT_TRUE(a.ok) << a.text;
  }
};

TEST_F(AccessListTest, ChecksAnswerAsTheModeAndEntryDecide) {
  ASSERT_TRUE(qdw::AddAccessEntry("One", "secret", 1));
  ASSERT_TRUE(qdw::AddAccessEntry("two", "secret", 2));
  struct Case {
    int32_t mode;
    const char* who;
    bool unlock, allowLevel2;
    const char* command;
    const char* admin;
  };
  // Two entries give the levels: "one" is level 1, "two" level 2. In mode 2 the unlocked "one" may
  // send commands but not administer, while mode 1 refuses it both. In mode 3 a stranger's command
  // passes, yet administration still asks for a listed, unlocked entry. Turning allowLevel2 off
  // changes the administration answer alone, and the blank at the front of that text is part of
  // it.
  const Case cases[] = {
      {0, "two", true, true, "nobody can send commands/files here", "nobody can send commands/files here"},
      {3, "stranger", false, true, "ok", "not in list"},
      {3, "two", false, true, "ok", "you need to unlock your access"},
      {2, "one", true, true, "ok", "only second level are allowed"},
      {1, "one", true, true, "only second level are allowed", "only second level are allowed"},
      {1, "TWO", true, true, "ok", "ok"},
      {2, "two", true, false, "ok", " second level is not allowed here"},
      {2, "two", false, true, "you need to unlock your access", "you need to unlock your access"},
  };
  for (const Case& c : cases) {
    // Unlocking lasts from row to row. The row with "TWO" leaves that entry open, so without this
    // the last row, which expects a locked one, would get "ok".
    qdw::LockAllAccessEntries();
    qdw::AccessList.acceptMode = c.mode;
    qdw::AccessList.allowLevel2 = c.allowLevel2;
    if (c.unlock) Unlock(c.who);
    EXPECT_EQ(qdw::CheckCommandAccess(c.who).text, c.command) << c.mode << " " << c.who;
    EXPECT_EQ(qdw::CheckAdminAccess(c.who).text, c.admin) << c.mode << " " << c.who;
  }
}

TEST_F(AccessListTest, UnlockAndLockAnswers) {
  ASSERT_TRUE(qdw::AddAccessEntry("ann", "secret", 1));
  EXPECT_EQ(qdw::UnlockAccess("ann", qdw::EncodeKeyText("wrong", 12)).text, ":P");
  // An unknown name gets the same answer as a wrong key.
  EXPECT_EQ(qdw::UnlockAccess("bob", qdw::EncodeKeyText("secret", 12)).text, ":P");
  EXPECT_EQ(qdw::LockAccess("ann", "").text, "it was locked");
  EXPECT_EQ(qdw::UnlockAccess("ann", qdw::EncodeKeyText("secret", 12)).text, "ok 1");
  // A refused new key still locks the entry, as the level of 0 on the next line shows.
  EXPECT_EQ(qdw::LockAccess("ann", qdw::EncodeKeyText("abcd", 12)).text, "too short key");
  EXPECT_EQ(qdw::GetUnlockedLevel("ann"), 0);
  Unlock("ann");
  const qdw::AccessAnswer same = qdw::LockAccess("ann", qdw::EncodeKeyText("secret", 12));
  // Here ok is false although the text reports the lock, so ok cannot be read as "the request
  // worked".
  EXPECT_FALSE(same.ok);
  EXPECT_EQ(same.text, "locked");
  Unlock("ann");
  // Locking with a different key of sufficient length replaces the stored key, so the next unlock
  // has to use "newkey1".
  EXPECT_EQ(qdw::LockAccess("ann", qdw::EncodeKeyText("newkey1", 12)).text, "locked new key");
  EXPECT_TRUE(qdw::UnlockAccess("ann", qdw::EncodeKeyText("newkey1", 12)).ok);
  qdw::AccessList.allowKeyChange = false;
  EXPECT_EQ(qdw::LockAccess("ann", qdw::EncodeKeyText("other12", 12)).text, "doesn't allow change");
}

TEST_F(AccessListTest, EntriesAreUniqueLowerCaseAndNeedAKeyOfFive) {
  EXPECT_TRUE(qdw::AddAccessEntry("Ann", "12345", 1));
  EXPECT_FALSE(qdw::AddAccessEntry("ANN", "12345", 2));
  EXPECT_FALSE(qdw::AddAccessEntry("bob", "1234", 1));
  EXPECT_FALSE(qdw::AddAccessEntry("bob", "12345", 0));
  EXPECT_EQ(qdw::AccessList.entries[0].name, "ann");
  // With "ann" at index 0, u1 onwards fill the remaining places, so the next addition is refused
  // for lack of room, not for its name or key.
  for (int i = 1; i < qdw::kAccessListSize; ++i) EXPECT_TRUE(qdw::AddAccessEntry("u" + std::to_string(i), "12345", 1));
  EXPECT_FALSE(qdw::AddAccessEntry("full", "12345", 1));
  EXPECT_TRUE(qdw::RemoveAccessEntry("u1"));
  EXPECT_EQ(qdw::AccessList.count, 99);
  // Removal closes the gap: u2 moves down into the place u1 had at index 1.
  EXPECT_EQ(qdw::AccessList.entries[1].name, "u2");
}

TEST_F(AccessListTest, AdminCommandsAddRemoveAndRekey) {
  // Encodes the command first, since ApplyAdminCommand expects the wire form; the plain text sent
  // at the end of the test changes nothing.
  auto admin = [](const std::string& t) { qdw::ApplyAdminCommand(qdw::EncodeKeyText(t, qdw::kCommandWireLength)); };
  admin("add carol keyke");
  admin("ADD dave abcd");
  EXPECT_NE(qdw::FindAccessEntry("carol"), 0);
  EXPECT_EQ(qdw::FindAccessEntry("dave"), 0);
  admin("KEY carol ab");  // too short to be a key
  EXPECT_EQ(qdw::AccessList.entries[0].key, "keyke");
  admin("KEY carol fresh1");
  EXPECT_EQ(qdw::AccessList.entries[0].key, "fresh1");
  admin("REM carol");
  EXPECT_EQ(qdw::AccessList.count, 0);
  qdw::ApplyAdminCommand("ADD eve secret");  // not in the wire form
  EXPECT_EQ(qdw::AccessList.count, 0);
}

TEST_F(AccessListTest, WireFormRoundTripsAndNeverCarriesACr) {
  for (int c = 0; c < 256; ++c)
    for (int len = 0; len <= 12; len += 3) {
      // Lengths 0 to 9 leave room for the closing "k". At 12 copies the text has 13 characters, so
      // the encoder drops the "k" and the expected text is the 12 copies, trimmed.
      const std::string t = std::string(static_cast<size_t>(len), static_cast<char>(c)) + "k";
      const std::string e = qdw::EncodeKeyText(t, 12);
      // The length depends on the field and not on the text: 2 * 12 + 2 = 26, even for the single
      // "k".
      ASSERT_EQ(e.size(), 26u);
      // A CR ends a protocol line, so one inside an encoded key would split the message.
      ASSERT_EQ(e.find('\r'), std::string::npos);
      std::string back;
      ASSERT_TRUE(qdw::DecodeKeyText(e, 12, back));
      EXPECT_EQ(back, qdw::TrimBlanksLong(t.substr(0, 12)));
    }
}

TEST_F(AccessListTest, ShortOrMalformedWireTextsAreRefused) {
  const std::string good = qdw::EncodeKeyText("secret", 12);
  std::string out;
  // A good text has 26 characters. The CR case and the last one keep that length (12 + 1 + 13 and
  // 13 + 12 + 1), so they have to be refused for their content.
  const std::vector<std::string> bad = {"", "short", good.substr(0, 13), good + "x", good.substr(0, 12) + "\x0d" + good.substr(13),
                                        good.substr(0, 13) + std::string(12, '\7') + "."};
  for (const std::string& b : bad) EXPECT_FALSE(qdw::DecodeKeyText(b, 12, out)) << b.size();
  EXPECT_FALSE(qdw::DecodeKeyText(good, 0, out));
  EXPECT_FALSE(qdw::DecodeKeyText(good, 200, out));
  // A relay trims blanks at the front of the body; the fixed tail restores them.
  for (int c = 0; c < 256; ++c) {
    const std::string e = qdw::EncodeKeyText(std::string(1, static_cast<char>(c)) + "abcdef", 12);
    size_t k = 0;
    while (k < e.size() && e[k] == ' ') ++k;
    // Losing k blanks at the front is accepted, unlike the text cut at its end above.
    ASSERT_TRUE(qdw::DecodeKeyText(e.substr(k), 12, out));
  }
}

TEST_F(AccessListTest, ListLinesKeepTwelveCharactersEach) {
  qdw::AccessEntry e{"abcdefghijkl", "123456789012", 2, false};
  const std::string line = qdw::FormatAccessLine(e);
  // Name and key both fill their twelve characters, which leaves twelve of the 36 for the level
  // and padding.
  EXPECT_EQ(line.size(), 36u);
  const qdw::AccessEntry back = qdw::ParseAccessLine(line);
  EXPECT_EQ(back.name, e.name);
  EXPECT_EQ(back.key, e.key);
  EXPECT_EQ(back.level, 2);
}

TEST_F(AccessListTest, StateFileRoundTripsAndLocksEveryEntry) {
  qdw::ConfiguredNick = "Nicky";
  qdw::ClientPort = 9000;
  qdw::ClientColours[3].colour = 0x123456;
  qdw::ShowUserAddresses = true;
  qdw::SearchName = "finder";
  qdw::HardStackPushText(*qdw::LightServerList, "10.0.0.1/8201");
  qdw::AccessList.acceptMode = 2;
  qdw::ReceiveFolder = "C:\\in";
  qdw::ShareFolder = "shared";
  ASSERT_TRUE(qdw::AddAccessEntry("ann", "secret", 2));
  // Saved while unlocked, so that finding the entry locked after the load proves something.
  Unlock("ann");
  const std::string file = dir.path() + "/state.ini";
  ASSERT_TRUE(qdw::SaveClientState(file));
  const std::string bytes = qdw::ClientStateBytes();
  // The sum is 9270 bytes, and the two folders of 256 bringing it to 9782 come last. That order
  // lets a file of the first 9270 bytes still load.
  const size_t older = 256u * 3 + 4 + 4 + 1 + 1560 + 1 + 6617 + 1 + 4 + 256 + 4 + 13 + 6 + 31;
  EXPECT_EQ(bytes.size(), older + 2 * 256);  // the transfer folders trail
  // The key is not readable in the file.
  EXPECT_EQ(bytes.find("secret"), std::string::npos);

  // Clears what was just saved, so that the values checked below have to come from the file.
  qdw::ClientSettingsReset(10);
  qdw::ResetAccessList();
  qdw::HardStackClear(*qdw::LightServerList);
  qdw::LoadClientState(file);
  EXPECT_EQ(qdw::ConfiguredNick, "Nicky");
  EXPECT_EQ(qdw::ClientPort, 9000);
  EXPECT_EQ(qdw::ClientColours[3].colour, 0x123456u);
  EXPECT_TRUE(qdw::ShowUserAddresses);
  EXPECT_EQ(qdw::SearchName, "finder");
  EXPECT_EQ(qdw::HardStackTextAt(*qdw::LightServerList, 0), "10.0.0.1/8201");
  EXPECT_EQ(qdw::AccessList.acceptMode, 2);
  // Positions found by name count from 1, with 0 for "not found", while entries counts from 0.
  ASSERT_EQ(qdw::FindAccessEntry("ann"), 1);
  EXPECT_EQ(qdw::AccessList.entries[0].key, "secret");
  EXPECT_FALSE(qdw::AccessList.entries[0].unlocked);
  EXPECT_EQ(qdw::ReceiveFolder, "C:\\in");
  EXPECT_EQ(qdw::ShareFolder, "shared");

  // A file from before the folders were kept loads whole and leaves them alone.
  dir.write("older.ini", bytes.substr(0, older));
  qdw::ClientSettingsReset(10);
  qdw::ReceiveFolder = "kept";
  qdw::LoadClientState(dir.path() + "/older.ini");
  EXPECT_EQ(qdw::ConfiguredNick, "Nicky");
  EXPECT_EQ(qdw::SearchName, "finder");
  EXPECT_EQ(qdw::ReceiveFolder, "kept");
  // The reset emptied this folder and the shorter file holds nothing to replace it.
  EXPECT_EQ(qdw::ShareFolder, "");
  EXPECT_EQ(qdw::ErrorCount(), 0);

  // A cut file keeps what it holds whole and leaves the rest at the defaults, silently.
  dir.write("cut.ini", bytes.substr(0, 256 * 2 + 8 + 100));
  qdw::ClientSettingsReset(10);
  qdw::ResetAccessList();
  qdw::LoadClientState(dir.path() + "/cut.ini");
  EXPECT_EQ(qdw::ServerHostName, "");
  EXPECT_EQ(qdw::ClientPort, 9000);
  // The cut leaves 512 + 8 + 100 = 620 bytes. The port lies whole within them, the nick does not,
  // so the nick keeps its default instead of a partial text.
  EXPECT_EQ(qdw::ConfiguredNick, "Guest");
  EXPECT_EQ(qdw::AccessList.count, 0);
  EXPECT_EQ(qdw::ErrorCount(), 0);
}

}  // namespace
}  // namespace qdwtest
