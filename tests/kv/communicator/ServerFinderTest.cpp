/*
 * Checks the texts exchanged with the signal server: parsing its "address:port" setting, building
 * the question, and splitting the answer into lines and a label. The parsers are called directly,
 * with no socket involved.
 */
#include "kv/communicator/ServerFinder.h"

#include <gtest/gtest.h>

#include "platform/Cp1251.h"
#include "tests/kv/communicator/Utf8Text.h"

namespace kv::communicator {
namespace {

using kv::communicator::testing::U;

TEST(ServerFinder, TheSignalServerTextNeedsANumericPort) {
  const struct {
    const char* text;
    const char* address;
    int32_t port;
  } cases[] = {{"127.0.0.1:8201", "127.0.0.1", 8201},
               {"directory.example.org:80", "directory.example.or", 80},  // the address keeps 20 characters
               {"127.0.0.1", "", 0},
               {"127.0.0.1:x", "", 0},
               {"127.0.0.1:99999", "", 0},
               {"", "", 0}};
  // A missing, non-numeric or too large port, such as 99999, voids the address as well, so a
  // half-valid pair does not come out.
  for (const auto& c : cases) {
    const SignalServerAddress a = ParseSignalServer(c.text);
    EXPECT_EQ(a.address, c.address) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
  }
}

TEST(ServerFinder, QuestionsAndAnswersOfBothModes) {
  // A name asks for that one server with "A"; without a name "B" asks for the list.
  EXPECT_EQ(SignalQuestion("main"), "A, main");
  EXPECT_EQ(SignalQuestion(""), "B,");
  const struct {
    const char* answer;
    std::vector<std::string> lines;
    const char* label;
  } cases[] = {{"A, 10.0.0.5 ", {"10.0.0.5"}, "Намерен е сървър \"main\""},
               {"A,", {}, ""},
               {"B,x:p,,y:q", {"x:p", "y:q"}, "Намерени сървъри 2"},
               {"B,", {}, "Намерени сървъри 0"},
               {"C,x", {}, ""},
               {"", {}, ""}};
  // Empty pieces are dropped, so "x:p,,y:q" counts as 2 servers. Labels come in cp1251 and are
  // compared as UTF-8.
  for (const auto& c : cases) {
    const SignalAnswer a = ParseSignalAnswer(c.answer, "main");
    EXPECT_EQ(a.lines, c.lines) << c.answer;
    EXPECT_EQ(U(a.label), c.label) << c.answer;
  }
}

}  // namespace
}  // namespace kv::communicator
