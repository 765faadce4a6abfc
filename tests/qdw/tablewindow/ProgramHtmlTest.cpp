/*
 * Checks how program text and menu files become HTML. The line and menu checks pass strings
 * straight to the converters. The page checks write an input file into the fixture's temporary
 * folder, convert it, read the result back and search its bytes. Failures show up in the shared
 * run error state, so a test looks there after a conversion instead of at a return value. Finished
 * pages also go through tidy.
 */
#include "qdw/tablewindow/ProgramHtml.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "qdw/tablewindow/HtmlMenu.h"
#include "tests/qdw/tablewindow/EditorFixture.h"

namespace qdwtest {
namespace {

using namespace qdw;

class ProgramHtmlTest : public EditorTest {
 protected:
  std::string Word(int table, int n) {
    std::string w;
    GetTableWord(table, n, w);
    return TrimBlanks(w);
  }
  // tidy's verdict on a page: empty when it has nothing to say. The pages are cp1251,
  // which tidy reads as raw bytes.
  std::string Validate(const std::string& file) {
    // Without tidy the answer is not empty, so a test expecting an empty verdict fails instead of
    // passing unchecked.
    if (std::system("command -v tidy >/dev/null 2>&1") != 0) return "no tidy";
    const std::string report = dir.file("tidy.txt");
    // tidy writes its messages to stderr, hence the redirection; the exit status is ignored
    // because the report's text is the verdict.
    std::system(("tidy -q -e -raw '" + dir.file(file) + "' 2>'" + report + "'").c_str());
    return dir.read("tidy.txt");
  }
};

std::string Font(const char* colour) { return std::string("<font color=\"#") + colour + "\">"; }

TEST_F(ProgramHtmlTest, LinesAreColouredByTheirOwnRules) {
  const std::string use = Word(1, 1);
  // The pairs show where colouring stops: 12 in X=12 is a number but in A12B part of a name, a
  // command word followed by X is no command word, an unclosed quote colours the rest of the line,
  // and trailing blanks go.
  const struct {
    std::string line, html;
  } cases[] = {
      {": a remark", Font("C0C0C0") + ": a remark</font>"},
      {"'a:b'", Font("FFFF40") + "'a:b'</font>"},
      {"a<<b>", "a&lt;&lt;b&gt;"},
      {"x & y", "x &amp; y"},
      {"X=12", "X=" + Font("D0FFD0") + "12</font>"},
      {"A12B", "A12B"},
      {use + "(1)", Font("FFFFD0") + "<b>" + use + "</b></font>(" + Font("D0FFD0") + "1</font>)"},
      {use + "X", use + "X"},
      {"'open", Font("FFFF40") + "'open</font>"},
      {"x   ", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertProgramLineToHtml(c.line), c.html) << c.line;
}

TEST_F(ProgramHtmlTest, ThePageFramesTheLinesAndValidates) {
  dir.write("P.PRG", Word(1, 1) + " T\r\nX='<b>' : done & gone\r\n");
  ProgramTextToHtml("P.PRG", "OUT.HTM");
  EXPECT_FALSE(IsRunErrorSet()) << RunErrorText;
  const std::string page = dir.read("OUT.HTM");
  EXPECT_NE(page.find("<body bgcolor=\"#6080A0\" text=\"#FFFFFF\" link=#FFFFFF alink=\"#FFFFFF\" vlink=\"#FFFFFF\">\r\n"
                      "<PRE>\r\n"),
            std::string::npos);
  EXPECT_NE(page.find("'&lt;b&gt;'"), std::string::npos);
  // The closing text is 20 characters plus CR LF, so comparing the last 22 proves that nothing
  // follows it.
  EXPECT_EQ(page.substr(page.size() - 22), "</PRE></BODY></HTML>\r\n");
  EXPECT_EQ(Validate("OUT.HTM"), "");
  dir.write("E.PRG", "");
  // An empty output name selects RESULT_FILE.HTM, and an empty program still gets the whole frame
  // with no line inside PRE.
  ProgramTextToHtml("E.PRG", "");
  const std::string empty = dir.read("RESULT_FILE.HTM");
  EXPECT_NE(empty.find("<PRE>\r\n</PRE>"), std::string::npos);
}

TEST_F(ProgramHtmlTest, AMissingOutputFolderIsAWriteErrorWithItsReason) {
  dir.write("P.PRG", "x");
  ProgramTextToHtml("P.PRG", "NOFOLDER/OUT.HTM");
  EXPECT_TRUE(IsRunErrorSet());
  EXPECT_EQ(RunErrorText, ReadMessageText(26) + " NOFOLDER/OUT.HTM (" + ReadMessageText(258) + ") ");
}

TEST_F(ProgramHtmlTest, MenuLinesMakeTopMenusAndItems) {
  HtmlMenuList list;
  // One number and no command starts a top menu, two numbers make an item. Bad and Nocomma have
  // one number and a command, so they are dropped, as are the line with @ and the remark. Dir
  // (2,1) lands in Tools, the second menu, although Tools was written with 7.
  for (const char* line : {"MENU File (1)", "MENU Open (1,1) OPEN", "MENU Close (1,2)", "MENU - (1,3)",
                           "MENU Bad (1) X", "MENU Nocomma (1) CMD", "MENU Tools (7)", "MENU x @(2,1) X",
                           ": MENU note (1,1) Y", "MENU Dir (2,1) DIR *.BSF"})
    AddHtmlMenuLine(list, line);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "File");
  ASSERT_EQ(list[0].items.size(), 3u);
  EXPECT_EQ(list[1].name, "Tools");
  ASSERT_EQ(list[1].items.size(), 1u);
  MakeHtmlMenuLinks(list, "s 1");
  // The blank in the session name becomes %20, and the ampersands are written as entities because
  // the link stands in an attribute.
  EXPECT_EQ(list[0].items[0].link, "wqd.rws?sessionid=s%201&amp;execute=1&amp;co=2&amp;&amp;com=OPEN");
  EXPECT_EQ(list[0].items[1].link, "#");
  EXPECT_EQ(list[1].items[0].link.substr(list[1].items[0].link.find("com=")), "com=DIR%20%2A.BSF");
  const std::string html = HtmlMenuText(list);
  EXPECT_NE(html.find("<dd class=\"line\">&nbsp;</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dt class=\"one\"><a href=\"#\">File</a></dt>"), std::string::npos);
}

TEST_F(ProgramHtmlTest, TheMenuFragmentEscapesCaptionsAndValidates) {
  dir.write("M.MNU", "MENU <Files> & \"more\" (1)\r\nMENU Open \xE0 (1,1) OPEN \"A&B\" <x>\r\n");
  WriteMenuFileHtml("M.MNU", "42", "FRAG.HTM");
  ASSERT_FALSE(IsRunErrorSet()) << RunErrorText;
  const std::string frag = dir.read("FRAG.HTM");
  EXPECT_NE(frag.find("&lt;Files&gt; &amp; &quot;more&quot;"), std::string::npos);
  EXPECT_EQ(frag.find("<x>"), std::string::npos);
  // The fragment is no page by itself; the doctype, head and title around it leave tidy only the
  // fragment to complain about.
  dir.write("PAGE.HTM", "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1251\"><title>m</title></head><body>\n" +
                            frag + "</body></html>\n");
  EXPECT_EQ(Validate("PAGE.HTM"), "");
  WriteHtmlMenu("NONE.MNU", "1", "X.HTM");
  EXPECT_EQ(RunErrorText, ReadMessageText(34) + " NONE.MNU");
}

}  // namespace
}  // namespace qdwtest
