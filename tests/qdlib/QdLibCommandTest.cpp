#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdlib/QdLib.h"
#include "tests/support/TempDir.h"

namespace {

// Calls the export the way the database manager does: length-prefixed texts and a
// 256-byte answer buffer.
std::string Exec(const std::string& command, int32_t maxLength = 255) {
  std::vector<unsigned char> cmd(256, 0);
  cmd[0] = static_cast<unsigned char>(command.size());
  std::copy(command.begin(), command.end(), cmd.begin() + 1);
  std::vector<unsigned char> result(256, 0xEE);
  ExecQdLibCmd(cmd.data(), result.data(), maxLength);
  return std::string(reinterpret_cast<const char*>(result.data()) + 1, result[0]);
}

// The queue is process-wide: start every queue test from a queue that does not exist.
void DrainQueue() {
  for (int i = 0; i < 200 && Exec("GETCTX") != "error no text queued"; ++i) {
  }
}

TEST(QdLibQueue, FirstInFirstOutAndGoneWhenEmptied) {
  DrainQueue();
  EXPECT_EQ(Exec("GETCTX"), "error no text queued");
  EXPECT_EQ(Exec("addctx hello world"), "1");
  EXPECT_EQ(Exec("ADDCTX   second  text "), "2");
  EXPECT_EQ(Exec("getctx ignored"), "hello world");
  EXPECT_EQ(Exec("GETCTX"), "second  text ");
  // Taking the last item destroys the queue, so there is none, not an empty one.
  EXPECT_EQ(Exec("GETCTX"), "error no text queued");
}

TEST(QdLibQueue, HundredItemsThenFull) {
  DrainQueue();
  for (int i = 1; i <= 100; ++i) ASSERT_EQ(Exec("ADDCTX item" + std::to_string(i)), std::to_string(i));
  EXPECT_EQ(Exec("ADDCTX one too many"), "error full tail");
  for (int i = 1; i <= 100; ++i) ASSERT_EQ(Exec("GETCTX"), "item" + std::to_string(i));
  EXPECT_EQ(Exec("GETCTX"), "error no text queued");
  // The ring wraps: a refilled queue keeps its order.
  EXPECT_EQ(Exec("ADDCTX again"), "1");
  EXPECT_EQ(Exec("GETCTX"), "again");
}

TEST(QdLibQueue, LongestTextSurvivesWhole) {
  DrainQueue();
  const std::string text(248, '\xE0');  // "ADDCTX " + 248 = 255 bytes
  EXPECT_EQ(Exec("ADDCTX " + text), "1");
  EXPECT_EQ(Exec("GETCTX"), text);
}

TEST(QdLibCommand, ParsingAndAnswers) {
  struct Case {
    const char* command;
    const char* answer;
  } cases[] = {
      {"IDIV 17 5", "3"},
      {"IDIV -17 5", "-3"},
      {"IMOD -17 5", "2"},
      {"IMOD 17 0", "error division by 0"},
      {"idiv 17    5  ", "3"},
      {"IDIV    100 7", "14"},
      {"IDIV 17", "error division by 0"},           // missing divisor reads as 0
      {"IDIV(17 5)", "error unknown command: IDIV(17"},  // the blank comes first
      {"IDIV(17,5)", "error not an integer: (17,5)"},  // no blank: all of it is the dividend
      {"IDIV", "error division by 0"},
      // A verb the library does not have is refused, never answered with nothing.
      {"", "error no command"},
      {"NOSUCH 1 2", "error unknown command: NOSUCH"},
      {"IDVI 100 7", "error unknown command: IDVI"},
      {" IDIV 17 5", "error no command"},  // a leading blank leaves an empty verb
      {"IDIV -0 5", "0"},
      {"IMOD 7 -2", "1"},
      // Operands that are no whole numbers, or that the register cannot hold, are refused
      // rather than read as some other number.
      {"IDIV 1a 1", "error not an integer: 1a"},
      {"IMOD 12x 3", "error not an integer: 12x"},
      {"IMOD 12 3.0", "error not an integer: 3.0"},
      {"IDIV 12 3 4", "error not an integer: 3 4"},
      {"IDIV - 3", "error not an integer: -"},
      {"IDIV +12 3", "error not an integer: +12"},
      {"IMOD 000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000017 5", "2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Exec(c.command), c.answer) << c.command;
}

TEST(QdLibCommand, AnswerIsCutToTheMaximumLength) {
  EXPECT_EQ(Exec("IDIV 12345678901 1", 3), "123");
  EXPECT_EQ(Exec("IDIV 12345678901 1", 0), "");
  // Only a length byte and up to 255 characters are ever written.
  EXPECT_EQ(Exec("IDIV 12345678901 1", 100000), "12345678901");

  std::vector<unsigned char> cmd = {9, 'I', 'D', 'I', 'V', ' ', '9', ' ', '1', '0'};
  unsigned char result[2] = {0xAA, 0xBB};
  ExecQdLibCmd(cmd.data(), result, -1);  // no room promised: nothing written
  EXPECT_EQ(result[0], 0xAA);
  ExecQdLibCmd(cmd.data(), result, 0);
  EXPECT_EQ(result[0], 0);
  EXPECT_EQ(result[1], 0xBB);
  ExecQdLibCmd(nullptr, result, 1);
  EXPECT_EQ(result[0], 0);
  ExecQdLibCmd(cmd.data(), nullptr, 255);
}

TEST(QdLibCommand, ArbitraryBytesNeverCrash) {
  // Under the sanitizers: nothing reads or writes out of bounds, whatever the operands.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
  };
  const char* verbs[] = {"IDIV ", "IMOD ", "idiv(", "ADDCTX ", "GETCTX", ""};
  for (int i = 0; i < 3000; ++i) {
    std::string command = verbs[i % 6];
    const size_t len = next() % 256;
    while (command.size() < 255 && command.size() < len) command.push_back(static_cast<char>(next()));
    const std::string answer = Exec(command);
    EXPECT_LE(answer.size(), 255u);
  }
  DrainQueue();
}

TEST(QdLibCommand, ExportedFromTheProgramFolder) {
  const std::string path = testsupport::BinDir() + "/libqdlib.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Fn = void (*)(const unsigned char*, unsigned char*, int32_t);
  auto fn = reinterpret_cast<Fn>(dlsym(lib, "ExecQdLibCmd"));
  ASSERT_NE(fn, nullptr);
  // The library's workings stay private.
  EXPECT_EQ(dlsym(lib, "_ZN5qdlib15RunQdLibCommandESt17basic_string_viewIcSt11char_traitsIcEE"), nullptr);
  const unsigned char cmd[] = {9, 'I', 'M', 'O', 'D', ' ', '2', '9', ' ', '4'};
  unsigned char result[256] = {};
  fn(cmd, result, 255);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(result) + 1, result[0]), "1");
  dlclose(lib);
}

}  // namespace
