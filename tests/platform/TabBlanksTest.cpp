// Tabs outside quotes read as blanks, line by line; inside quotes they stay.
#include <gtest/gtest.h>

#include <string>

#include "platform/TabBlanks.h"

namespace {

TEST(TabBlanks, TabsOutsideQuotesBecomeBlanksAndInsideThemStay) {
  struct Case {
    const char* line;
    const char* quotes;
    const char* read;
  };
  // A doubled quote closes and reopens, so a tab after it is still inside. A character not listed
  // in `quotes` opens nothing. A quote left open ends with its line: the tab after CR LF becomes a
  // blank.
  const Case cases[] = {
      {"\tIF\tX=1", "'\"", " IF X=1"},
      {"PUT T(1, 1) \"a\tb\"\t'c\td'\t", "'\"", "PUT T(1, 1) \"a\tb\" 'c\td' "},
      {"R := 'it''s\there'\t;", "'", "R := 'it''s\there' ;"},
      {"\"not a quote in Kv\t\"", "'", "\"not a quote in Kv \""},
      {"'open\tquote\r\n\tnext line", "'", "'open\tquote\r\n next line"},
      {"no tabs at all", "'", "no tabs at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(platform::TabsAsBlanks(c.line, c.quotes), c.read);
  }
}

}  // namespace
