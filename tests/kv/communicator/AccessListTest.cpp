/*
 * Checks the access list that decides what other chat users may ask of this client. A far request
 * arrives as a code and a text such as "from bob:1 REDRAW"; the handler checks the sender against
 * the SecurityBlock, then acts or answers through the callbacks of a FarRequestHost, which
 * Recorder fills in to log each call. The block is shared state: a lock request with the right key
 * unlocks an entry, and a command that was refused before then goes through. Texts from the
 * handlers pass through U() before they are compared with the UTF-8 literals.
 */
#include "kv/communicator/AccessList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <vector>

#include "platform/Cp1251.h"
#include "tests/kv/communicator/Utf8Text.h"
#include "tests/support/TempDir.h"

namespace kv::communicator {
namespace {

using kv::communicator::testing::U;

// Records what the far requests ask of the client.
struct Recorder {
  // These nicks count as online unless a test changes the set. Being online is separate from being
  // listed, and the tests vary the two independently.
  std::set<std::string> online{"ann", "bob"};
  std::vector<std::pair<int, std::string>> sent;
  std::vector<std::string> lines, opened, offered, queued, runNow;
  FarRequestHost host;
  // The callbacks capture this, so a Recorder has to stay where it was built; a copy would go on
  // writing into the original.
  Recorder() {
    host.isOnline = [this](std::string_view n) { return online.count(std::string(n)) > 0; };
    host.send = [this](OutCode c, const std::string& p) { sent.push_back({static_cast<int>(c), U(p)}); };
    host.chatLine = [this](const std::string& n, const std::string& t, int) { lines.push_back(U(n) + "|" + U(t)); };
    host.openDocument = [this](const std::string& f) { opened.push_back(f); };
    host.offerFile = [this](std::string_view, const std::string& f) { offered.push_back(f); };
    host.queueGlobal = [this](const std::string& c) { queued.push_back(c); };
    host.runGlobalNow = [this](const std::string& c) { runNow.push_back(c); };
    // Looks up the first word only, so "REDRAW 5" and "REDRAW" both give 20. An unknown word gives
    // 0. LAUNCH and RUN are known here on purpose, so that their refusal below cannot come from a
    // failed lookup.
    host.globalNumber = [](std::string_view c) {
      const std::string w(c.substr(0, c.find(' ')));
      return w == "LAUNCH" ? 17 : w == "RUN" ? 8 : w == "REDRAW" ? 20 : 0;
    };
  }
};

// Mode 1 admits listed nicks only, and each entry has a lock of its own, which the caller chooses
// here.
SecurityBlock ListWithBob(bool unlocked) {
  SecurityBlock b;
  b.mode = 1;
  std::string reason;
  EXPECT_TRUE(AddSecUser(b, "Bob", "key1", reason));
  b.entries[0].unlocked = unlocked;
  return b;
}

TEST(AccessList, NickRuleAndReasons) {
  std::string reason;
  EXPECT_TRUE(CheckNick("Ann7", reason));
  EXPECT_FALSE(CheckNick("", reason));
  EXPECT_EQ(U(reason), "Empty nick");
  EXPECT_FALSE(CheckNick("7ann", reason));
  EXPECT_EQ(U(reason), "Invalid first character 7ann");
  EXPECT_FALSE(CheckNick("an'n", reason));
  EXPECT_EQ(U(reason), "Invalid nick an'n");
  // The name breaks no rule about characters; it is refused as a nick in its own right.
  EXPECT_FALSE(CheckNick("SERVER", reason));
  EXPECT_FALSE(CheckNickAndKey("ann", "1key", reason));
  EXPECT_EQ(U(reason), "Invalid key");
}

TEST(AccessList, PermissionByModeAndLock) {
  std::string reason;
  SecurityBlock b;
  // A fresh block admits nobody. Permission has to be given by choosing a mode.
  EXPECT_FALSE(MayRunFarCommand(b, "bob", reason));
  EXPECT_EQ(U(reason), "За никой не е разрешено");  // the reasons go to the peer in the protocol's words
  b.mode = 2;
  b.allowAutoReceive = false;
  EXPECT_TRUE(MayRunFarCommand(b, "anyone", reason));
  EXPECT_TRUE(MayReceiveFile(b, "anyone", reason));  // mode 2 does not look at the flag
  b = ListWithBob(false);
  // The nick was added as "Bob" and asked for as "BOB": the reason is the lock and not a missing
  // entry, so the lookup ignores case.
  EXPECT_FALSE(MayRunFarCommand(b, "BOB", reason));
  EXPECT_EQ(U(reason), "Заключен");
  EXPECT_FALSE(MayRunFarCommand(b, "carol", reason));
  EXPECT_EQ(U(reason), "Не е в списъка");
  b.entries[0].unlocked = true;
  EXPECT_TRUE(MayRunFarCommand(b, "bob", reason));
  // In mode 1 the flag for automatic receiving counts on top of the list. An unlocked bob may
  // still run commands but may not send files.
  b.allowAutoReceive = false;
  EXPECT_FALSE(MayReceiveFile(b, "bob", reason));
  EXPECT_EQ(U(reason), "Забранен е автоматичен прием на файлове");
  // An unknown mode refuses even a listed and unlocked nick.
  b.mode = 7;
  EXPECT_FALSE(MayRunFarCommand(b, "bob", reason));
}

TEST(AccessList, AddReplacesAndDeleteKeepsOrderAndLocks) {
  SecurityBlock b;
  std::string reason;
  ASSERT_TRUE(AddSecUser(b, "ann", "one1", reason));
  ASSERT_TRUE(AddSecUser(b, "bob", "two2", reason));
  // Only ann is unlocked before she is deleted. Bob then moves up to index 0 and has to bring his
  // own lock along; a delete that moved the nicks alone would leave him unlocked in her place.
  b.entries[0].unlocked = true;
  DeleteSecUser(b, 1);
  ASSERT_EQ(b.count, 1);
  EXPECT_EQ(b.entries[0].nick, "bob");
  EXPECT_FALSE(b.entries[0].unlocked);
  ASSERT_TRUE(AddSecUser(b, "BOB", "three3", reason));  // same nick: replaced, not doubled
  EXPECT_EQ(b.count, 1);
  EXPECT_EQ(b.entries[0].key, "three3");
  EXPECT_FALSE(AddSecUser(b, "x y", "k", reason));
  // More nicks are offered than the list can hold, with bob already in it. The surplus adds must
  // fail without pushing the count past kMaxSecUsers.
  for (int i = 0; i < kMaxSecUsers + 5; ++i) AddSecUser(b, "u" + std::to_string(i), "key", reason);
  EXPECT_EQ(b.count, kMaxSecUsers);
}

TEST(AccessList, UnlockWithTheRightKeyThenFarCommandRuns) {
  Recorder r;
  SecurityBlock b = ListWithBob(false);
  HandleRemoteCommand(b, "", 24, "from bob:1 REDRAW", r.host);
  EXPECT_EQ(r.sent.back().second, "bob:Заключен");
  EXPECT_TRUE(r.runNow.empty());

  EXPECT_FALSE(HandleLockRequestMessage(b, 20, "from bob:wrong", r.host));
  EXPECT_EQ(r.sent.back().second, "bob:Не е същото");
  EXPECT_FALSE(b.entries[0].unlocked);
  EXPECT_TRUE(HandleLockRequestMessage(b, 20, "from bob:key1", r.host));
  EXPECT_EQ(r.sent.back(), (std::pair<int, std::string>{7, "bob:Отключен успешно"}));
  EXPECT_EQ(r.lines.back(), "bob|Tries to unlock/confirmed");

  r.sent.clear();
  // The three forms take different ways: a leading "1" runs the command at once, no number puts it
  // in the queue, and "3" does neither here but is still noted in the chat. None of them sends an
  // answer, which is why the log was cleared first.
  HandleRemoteCommand(b, "", 24, "from bob:1 REDRAW", r.host);
  HandleRemoteCommand(b, "", 24, "from bob:REDRAW 5", r.host);
  HandleRemoteCommand(b, "", 24, "from bob:3 REDRAW", r.host);
  EXPECT_EQ(r.runNow, std::vector<std::string>{"REDRAW"});
  EXPECT_EQ(r.queued, std::vector<std::string>{"REDRAW 5"});
  EXPECT_TRUE(r.sent.empty());
  EXPECT_EQ(r.lines.back(), "from bob remote far cmd|3 REDRAW/confirmed");

  // A listed nick that is not online gets no answer.
  r.online.erase("bob");
  EXPECT_FALSE(HandleLockRequestMessage(b, 19, "from bob:key1", r.host));
  EXPECT_TRUE(r.sent.empty());
}

TEST(AccessList, FarRequestsNeverStartProgramsOrLeaveTheShareFolder) {
  testsupport::TempDir dir;
  const std::string share = dir.path() + "/share";
  dir.write("share/doc.txt", "hello");
  dir.write("share/sub/a.txt", "a");
  // This file lies next to the share folder, not in it. The relative paths and the link below all
  // lead to it.
  dir.write("secret.txt", "no");
  dir.write("share/tool.sh", "#!/bin/sh\n");
  dir.write("share/plain", "x");
  ::chmod((share + "/plain").c_str(), 0755);
  ::symlink((dir.path() + "/secret.txt").c_str(), (share + "/link.txt").c_str());

  EXPECT_NE(ResolveSharedFile(share, "doc.txt"), "");
  EXPECT_NE(ResolveSharedFile(share, "sub/a.txt"), "");
  // Each entry fails for its own reason: climbing out with "..", absolute and drive paths,
  // backslashes, a link whose target lies outside, a folder instead of a file, and a missing name.
  // "sub/../../secret.txt" starts inside the folder, so looking at the first part alone would not
  // be enough.
  for (const char* bad : {"../secret.txt", "sub/../../secret.txt", "/etc/passwd", "C:\\x", "..\\secret.txt",
                          "link.txt", "sub", "missing.txt", ""})
    EXPECT_EQ(ResolveSharedFile(share, bad), "") << bad;
  EXPECT_EQ(ResolveSharedFile("", "doc.txt"), "");

  Recorder r;
  SecurityBlock b;
  // Mode 2 admits everyone, so the refusals below must come from the checks on files and commands
  // and not from the list.
  b.mode = 2;
  HandleRemoteCommand(b, share, 21, "from ann:doc.txt", r.host);
  EXPECT_EQ(r.opened.size(), 1u);
  EXPECT_EQ(r.sent.back().second, "ann:ok");
  HandleRemoteCommand(b, share, 21, "from ann:tool.sh", r.host);
  // This name has no extension; the execute permission set above is what marks the file as a
  // program. The count of opened files stays at 1 after both tries.
  HandleRemoteCommand(b, share, 21, "from ann:plain", r.host);
  EXPECT_EQ(r.opened.size(), 1u);
  EXPECT_EQ(r.sent.back().second, "ann:not possible");
  HandleRemoteCommand(b, share, 22, "from ann:../secret.txt", r.host);
  EXPECT_EQ(r.sent.back().second, "ann:File Not found ../secret.txt");
  HandleRemoteCommand(b, share, 22, "from ann:sub/a.txt", r.host);
  EXPECT_EQ(r.offered.size(), 1u);
  HandleRemoteCommand(b, share, 23, "from ann:.", r.host);
  EXPECT_EQ(r.sent.back().second, "ann:not possible");
  // LAUNCH and RUN have numbers and NOSUCH has none, yet all three get the same answer and nothing
  // is run or queued. The leading "1" does not help RUN either.
  for (const char* cmd : {"from ann:LAUNCH 'rm -rf /'", "from ann:1 RUN x", "from ann:NOSUCH"}) {
    HandleRemoteCommand(b, share, 24, cmd, r.host);
    EXPECT_EQ(r.sent.back().second, "ann:not possible") << cmd;
  }
  EXPECT_TRUE(r.queued.empty() && r.runNow.empty());
  r.sent.clear();
  // Carol is not online in the Recorder. Even in mode 2 she is turned away, but unlike in a lock
  // request she gets an answer.
  HandleRemoteCommand(b, share, 21, "from carol:doc.txt", r.host);
  EXPECT_EQ(r.sent.back().second, "carol:you are not here");
}

}  // namespace
}  // namespace kv::communicator
