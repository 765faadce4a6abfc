/*
 * Feeds tables of expressions to the command machine and compares each outcome, a value or a run
 * error, with one expected text. The base fixture gives a test its own folder, started variables
 * and the small current table T.BSF, and the checks lean on these. Between one table of cases and
 * the next, tests change shared globals such as the block marks, the held record or the hooks, so
 * the same call can rightly give another result further down. The order of the steps inside a test
 * therefore matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/Clock.h"
#include "qdw/commands/BuiltinFunctions.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/CommandServices.h"
#include "tests/qdw/commands/CommandMachineFixture.h"

using namespace qdw;

namespace {

// Every function is called from a command line: SRESULT$ takes the value, whatever its
// kind, and is read back as its literal ('text' or the number).
class BuiltinFunctionsTest : public qdwtest::CommandMachineTest {
 protected:
  // A text result carries its quotes, so '5' as a text and 5 as a number are different
  // expectations.
  struct Case {
    const char* expression;
    const char* result;  // "error: <run error>" for a failure
  };

  // On an error SRESULT$ is not read, because it could still hold the value of an earlier case.
  // Run has cleared the error state by then, so one failing expression does not spoil the next.
  static std::string Line(const std::string& expression) {
    const std::string error = Run("SRESULT$=" + expression);
    if (!error.empty()) return "error: " + error;
    return Eval("SRESULT$");
  }

  // EXPECT_EQ does not stop at a mismatch, so the remaining cases still run and the expression
  // printed tells which one differed.
  static void Check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(Line(c.expression), c.result) << c.expression;
  }
};

TEST_F(BuiltinFunctionsTest, Numbers) {
  // Halves round to the even neighbour (2.5 gives 2, 3.5 gives 4), while INT and DIV cut toward
  // zero. DIV and MOD agree with each other: -7 by 2 gives -3 and -1, and -3*2-1 is -7 again. The
  // operands of DIV are cut to whole numbers first, so a divisor of 0.4 counts as zero.
  Check({
      {"SIN(0)", "0"},
      {"COS(0)", "1"},
      {"TAN(0)", "0"},
      {"ARCTAN(1)*4", "3.14159265358979"},
      {"LN(1)", "0"},
      {"LN(0)", "error: Bad argument"},
      {"EXP(0)", "1"},
      {"EXP(1000)", "error: Bad argument"},
      {"ROUND(2.5)", "2"},
      {"ROUND(3.5)", "4"},
      {"ROUND(-2.5)", "-2"},
      {"ABS(0-3)", "3"},
      {"INT(0-2.7)", "-2"},
      {"RND(1)", "0"},
      {"RND(0)", "0"},
      {"POZI(0-1)", "0"},
      {"POZI(2)", "2"},
      {"NEGA(2)", "0"},
      {"NEGA(0-2)", "-2"},
      {"FUNC(9)", "0"},
      {"DIV(7, 2)", "3"},
      {"DIV(0-7, 2)", "-3"},
      {"MOD(0-7, 2)", "-1"},
      {"MOD(7, 0-2)", "1"},
      {"DIV(5, 0.4)", "error: Division by zero"},
      {"MOD(5, 0)", "error: Division by zero"},
      {"SIN(1, 2)", "error: Bad argument"},
      {"SIN('a')", "error: Bad argument"},
      {"UMMENU(1, 2, 3, 4)", "error: Unknown function number"},
  });
  // RND(n) gives whole numbers from 0 to n-1, which is why RND(1) above can be compared with a
  // fixed 0.
  for (int i = 0; i < 50; ++i) {
    const double r = qdw::EvalExprNumber("RND(3)");
    EXPECT_TRUE(r == 0 || r == 1 || r == 2) << r;
  }
  // Making the system variables anew seeds RND from the clock: the same moment gives the
  // same numbers, another moment others.
  const auto draws = [](int seconds) {
    // The clock is held still just while CLEARVARS takes its seed, then released. The draws that
    // follow depend on the seed alone.
    platform::SetClock(platform::ClockTime{} + std::chrono::seconds(seconds));
    EXPECT_EQ(Run("CLEARVARS"), "");
    platform::ResetClock();
    std::string r;
    // The blank after each number keeps the draws apart, otherwise 1 then 23 and 12 then 3 would
    // join into the same text.
    for (int i = 0; i < 4; ++i) r += NumberToText(qdw::EvalExprNumber("RND(1000000)")) + " ";
    return r;
  };
  EXPECT_EQ(draws(1000), draws(1000));
  EXPECT_NE(draws(1000), draws(2000));
}

TEST_F(BuiltinFunctionsTest, Texts) {
  // Positions count from one and zero means not found, also for an empty text sought. SCOPY gives
  // what there is when the length runs past the end. A byte such as \xE0 must not be followed by a
  // character that is a hex digit, since C++ would read it into the same escape; here a quote ends
  // it. For the two number checks, a changed last digit alone turns 1 into 0.
  Check({
      {"LENSTR('abc')", "3"},
      {"LENSTR('')", "0"},
      {"WORDN('a b c', 2)", "'b'"},
      {"WORDN('  a   b  ', 2)", "'b'"},
      {"WORDN('a b', 5)", "''"},
      {"WORDN('a b', 0)", "''"},
      {"RTOST(1.5)", "'1.5'"},
      {"RTOST(1/4)", "'0.25'"},
      {"STTOR(' 2.5 ')", "2.5"},
      {"STTOR('x')", "0"},
      {"SCOPY('abcdef', 2, 3)", "'bcd'"},
      {"SCOPY('abc', 2, 9)", "'bc'"},
      {"SCOPY('abc', 5, 1)", "''"},
      {"CONTAINSL('ab1', 1)", "1"},
      {"CONTAINSL('12', 1)", "0"},
      {"CONTAINSL('a\xE0', 2)", "1"},
      {"CONTAINSL('ab1', 3)", "0"},
      {"CONTAINSL('ab', 3)", "1"},
      {"CONTAINSL('\xC0\xE0', 4)", "1"},
      {"CONTAINSL('ab', 9)", "0"},
      {"FORMATN(3.5, 6, 2, 1)", "'003.50'"},
      {"FORMATN(3.5, 6, 2, 3)", "'3.5'"},
      {"FORMATN(3, 6, 2, 3)", "'3'"},
      {"FORMATN(3.5, 6, 2, 100)", "'  3.50'"},
      {"FORMATN(3.5, 6, 2, 0)", "'3.50'"},
      {"STRPOS('b', 'abc')", "2"},
      {"STRPOS('B', 'abc')", "0"},
      {"STRPOS('', 'abc')", "0"},
      {"CHECKBULEGN('7501020018')", "1"},
      {"CHECKBULEGN('7501020017')", "0"},
      {"CHECKBULSTAT('123456786')", "1"},
      {"CHECKBULSTAT('123456789')", "0"},
      {"CHECKBULNDR('123')", "0"},
  });
}

TEST_F(BuiltinFunctionsTest, ExecDllCallsTheLibraryInTheProgramFolder) {
  // SetUp made this folder the program folder, so the library has to be in it before the first
  // EXECDLL. A failed copy throws and ends the test here.
  std::filesystem::copy_file(testsupport::BinDir() + "/libqdlib.so", dir.file("libqdlib.so"));
  // The library's own complaints come back as ordinary texts beginning with "error", in quotes; a
  // run error arises here just for the argument that is no text. The long division is 2^128 by
  // 2^64, which gives 2^64, more than a 64-bit integer holds. Numbers out of range are quoted by
  // their first 40 digits and dots.
  Check({
      {"EXECDLL('IDIV 17 5')", "'3'"},
      {"EXECDLL('IMOD 29 4')", "'1'"},
      {"EXECDLL('IDIV 340282366920938463463374607431768211456 18446744073709551616')", "'18446744073709551616'"},
      {"EXECDLL('NOSUCH')", "'error unknown command: NOSUCH'"},
      // 2^600 + 7, beyond the 512 bits, and a text that is no number are refused, never divided
      // as some other number.
      {"EXECDLL('IDIV 414951556888099295851240786369116115101244623224243689999565732969065281141290814639970704"
       "8947103794288197886611300789182395151075411775307886874834113963687061181803401509523685383 3')",
       "'error beyond 512 bits: 4149515568880992958512407863691161151012...'"},
      {"EXECDLL('IMOD 12x 3')", "'error not an integer: 12x'"},
      // -2^511 is held and divides; its quotient by -1, 2^511, is not.
      {"EXECDLL('IDIV -67039039649712985497870124991029230637396829102961966888617807218608820150367"
       "73488400937149083451713845015929093243025426876941405973284973216824503042048 1')",
       "'-67039039649712985497870124991029230637396829102961966888617807218608820150367"
       "73488400937149083451713845015929093243025426876941405973284973216824503042048'"},
      {"EXECDLL('IDIV -67039039649712985497870124991029230637396829102961966888617807218608820150367"
       "73488400937149083451713845015929093243025426876941405973284973216824503042048 -1')",
       "'error beyond 512 bits: 6703903964971298549787012499102923063739...'"},
      {"EXECDLL(1)", "error: Bad argument"},
  });
}

TEST_F(BuiltinFunctionsTest, Dates) {
  // Days are numbered from 0 but the names are stored from 1, so WEEK(0) reads DayNames[1]. The
  // stored text carries the day number, which makes a shift by one visible.
  for (int i = 1; i <= 7; ++i) DayNames[i] = "Day" + std::to_string(i - 1);
  for (int i = 1; i <= 12; ++i) MonthNames[i] = "Month" + std::to_string(i);
  // A zero argument stands for today's part of the date: MONTH(0) gives month 2, and DMONTH(0, 0)
  // gives 29 because February 2004 is in a leap year.
  TodayDay = 15, TodayMonth = 2, TodayYear = 2004;
  // An unknown month name gives 0 but an unknown day name gives -1, since 0 is already a valid
  // day. In the date number the fraction is the time of day, so .5 is noon, and the last two cases
  // go there and back. DMYTODATE pads the day and month to two digits and leaves the year as
  // given.
  Check({
      {"WEEK(0)", "'Day0'"},
      {"WEEK(6)", "'Day6'"},
      {"WEEK(7)", "error: Bad argument"},
      {"MONTH(5)", "'Month5'"},
      {"MONTH(0)", "'Month2'"},
      {"MONTH(13)", "error: Bad argument"},
      {"MONTHN('MONTH5')", "5"},
      {"MONTHN('x')", "0"},
      {"MONTHN(' january ')", "1"},  // either language's names, whatever the interface's
      {"WEEKN('day3')", "3"},
      {"WEEKN('SATURDAY')", "6"},
      {"WEEKN('x')", "-1"},
      {"GWEEK(1, 1, 2001)", "1"},
      {"GWEEK(0, 0, 0)", "0"},  // 15.2.2004, a Sunday
      {"GWEEK(32, 1, 2001)", "error: Bad argument"},
      {"DMONTH(2, 2000)", "29"},
      {"DMONTH(2, 1900)", "28"},
      {"DMONTH(0, 0)", "29"},
      {"DMONTH(13, 2000)", "error: Bad argument"},
      {"DATETODMYW(' 5.3.2001 ', 1)", "5"},
      {"DATETODMYW('5.3.2001', 2)", "3"},
      {"DATETODMYW('5.3.2001', 3)", "2001"},
      {"DATETODMYW('1.1.2001', 4)", "1"},
      {"DATETODMYW('1.1.2001', 9)", "0"},
      {"DMYTODATE(5, 3, 2001)", "'05.03.2001'"},
      {"DMYTODATE(5, 3, 1)", "'05.03.1'"},
      {"DMYTODATE(15, 11, 1999)", "'15.11.1999'"},
      {"DHTONUM('1.1.2001 12:00:00')", "730486.5"},
      {"NUMTODH(730486.5)", "'01.01.2001 12:00:00'"},
  });
}

TEST_F(BuiltinFunctionsTest, CurrentTable) {
  // T: 1 apple 2.5 / 2 pear -3 / 3 it's x / 40 plum 1e3, widths 5, 8, 4.
  TableSearch.option[2] = 1;  // PRESENT compares as the last search did: without case
  // Four different places are marked, two rows and two columns, so that BLOCKR and BLOCKC can be
  // told apart by their results.
  CurrentTable->status->blockFirstRow = 2, CurrentTable->status->blockLastRow = 3;
  CurrentTable->status->blockFirstColumn = 1, CurrentTable->status->blockLastColumn = 2;
  CurrentTable->status->topRow = 2;
  // Cells that are no numbers add nothing: column 1 sums to 46, column 2 to 0 and column 3 to
  // 2.5-3+1000, together 1045.5. LENBASE(n) is the width up to and including column n, so 2 gives
  // 5+8=13. PRESENT with a last argument of 0 matches the start of a cell: 'PL' finds plum in row
  // 4 and passes over apple, which has it in the middle. With 1 the whole cell must match.
  Check({
      {"COUNTRR(0)", "4"},
      {"COUNTCC(0)", "3"},
      {"COUNTR(3)", "4"},
      {"COUNTC(1)", "3"},
      {"COUNTRNZ(1, 4)", "4"},
      {"COUNTCNZ(2, 3)", "2"},
      {"BCOUNT(1, 1, 4, 3)", "12"},
      {"BCOUNT(1, 1, 9, 3)", "error: Bad block"},
      {"SUM(1, 1, 4, 1)", "46"},
      {"SUM(1, 1, 4, 3)", "1045.5"},
      {"SORTED(1, 1, 4, 1, 1, '>')", "1"},
      {"SORTED(1, 1, 4, 1, 1, '<')", "0"},
      {"SORTED(1, 1, 4, 1, 2, '+')", "0"},
      {"SORTED(1, 1, 4, 1, 1, '1')", "1"},
      {"SORTED(1, 1, 4, 1, 1, '2')", "40"},
      {"SORTED(1, 1, 4, 1, 2, '3')", "5"},
      {"SORTED(1, 1, 4, 1, 1, 'q')", "error: Missing or wrong option: +-<>123"},
      {"BLOCKR(1)", "2"},
      {"BLOCKR(2)", "3"},
      {"BLOCKC(2)", "2"},
      {"BLOCKC(3)", "0"},
      {"LENBASE(0)", "17"},
      {"LENBASE(1)", "5"},
      {"LENBASE(2)", "13"},
      {"LENBASE(3)", "17"},
      {"LENCELL(2)", "8"},
      {"LENCELL(4)", "error: Bad column: 4"},
      {"LENBASE(0-1)", "error: Bad column: -1"},
      {"CURR(0)", "1"},
      {"CURR(5)", "1"},
      {"CURR(0-1)", "2"},
      {"CURC(0-1)", "1"},
      {"TYP(1, 1)", "2"},
      {"TYP(1, 3)", "3"},
      {"TYP(4, 3)", "2"},
      {"TYP(3, 3)", "1"},
      {"TYP(0-1, 2)", "5"},
      {"TYP(9, 1)", "error: Cell outside the table"},
      {"POSIT(1, 1, 4, 1)", "0"},
      {"POSIT(2, 2, 2, 2)", "1"},
      {"EQU(1, 2, 1, 2)", "1"},
      {"EQU(1, 2, 2, 2)", "0"},
      {"EQU(1, 2, 9, 2)", "error: Bad argument"},
      {"PRESENT('pear', 1, 2, 1)", "2"},
      {"PRESENT('PL', 1, 2, 0)", "4"},
      {"PRESENT('pl', 1, 2, 1)", "0"},
      {"PRESENT('pear', 3, 2, 1)", "0"},
      {"SCELL(1, 2)", "'apple'"},
      {"SCELL(9, 2)", "error: Bad argument"},
      {"EXIST(1, 2)", "0"},
      {"EXISTP(1, 2)", "0"},
      {"RU(1)", "error: Bad argument"},
      {"UCELL(1)", "error: Invalid user row"},
      {"CHECKHTML(0)", "''"},
  });
  // The name comes with a folder that differs from run to run, so just the file part is looked
  // for.
  EXPECT_NE(Line("CBASENAME(0)").find("T.BSF"), std::string::npos);
  EXPECT_EQ(Line("CBASENAME(5)"), "error: Input/output error");

  // The held record: the row last loaded for the user.
  CurrentTable->heldRow = 2;
  // The record has no separators and is 5+8+4=17 characters, so the blanks in this text place the
  // fields. Exactly 17 bytes are copied, without the closing zero.
  std::memcpy(CurrentTable->heldRecord.data(), "7    fig     12  ", 17);
  // RU reads a field as a number and UCELL as a text. The table has three columns, so a fourth is
  // refused.
  Check({{"RU(1)", "7"}, {"RU(3)", "12"}, {"UCELL(2)", "'fig'"}, {"RU(4)", "error: Bad argument"}});

  // A cell naming a table file: EXIST adds ".BSF".
  PutTableCell(*CurrentTable, 3, 2, "T");
  Check({{"EXIST(3, 2)", "1"}});
}

TEST_F(BuiltinFunctionsTest, HtmlCheckOfTheTable) {
  // The tag that is not allowed stands in the second of three rows, so a report of the first or
  // last row would show.
  WriteTable("H", {20}, {"<B>bold</B>", "<SCRIPT>", "text"});
  ASSERT_EQ(Run("OPEN H"), "");
  const std::string r = Line("CHECKHTML(0)");
  // The closing quote in the sought text ties the row number to the end of the result, so a row
  // such as 20 would not pass.
  EXPECT_NE(r.find("/2'"), std::string::npos) << r;
  // A tag that is never closed is reported with 0 in place of a row number.
  WriteTable("H2", {20}, {"<TABLE BORDER=1"});
  ASSERT_EQ(Run("OPEN H2"), "");
  EXPECT_EQ(Line("CHECKHTML(0)"), "'unbalanced tags/0'");
}

// What a browser would still run is refused however it is written: an event attribute
// with a tab or a line break before "=", a scheme spelled in character entities or split
// by a tab, and links to data pages.
TEST_F(BuiltinFunctionsTest, HtmlCheckSeesThroughEntitiesAndSpaceInTags) {
  // Once the entities are read, the third and fourth links both say javascript:go(), as &#106; and
  // &#x6A; are j, &#x73; is s and &colon; is the colon. WriteTable cuts a cell at the column
  // width, so a longer entry here needs more than the 60 used below.
  const char* const refused[] = {
      "<IMG SRC=x onerror\t=go()>",
      "<IMG SRC=x onerror\n=go()>",
      "<A HREF=\"&#106;avascript:go()\">x</A>",
      "<A HREF=\"&#x6A;ava&#x73;cript&colon;go()\">x</A>",
      "<A HREF=\"jav\tascript:go()\">x</A>",
      "<A HREF=\"data:text/html,x\">x</A>",
      "<A HREF=\"DATA:text/html;base64,PGI+\">x</A>",
  };
  for (const char* cell : refused) {
    // The expected text is the same for each cell, so the trace is what names the one that failed.
    SCOPED_TRACE(cell);
    // The first row holds an allowed tag and an ordinary entity, which must pass for the report to
    // name row 2.
    WriteTable("H", {60}, {"<B>fine &amp; well</B>", cell});
    ASSERT_EQ(Run("OPEN H"), "");
    EXPECT_EQ(Line("CHECKHTML(0)"), "'disallowed tag/2'");
  }
  // The word "data:" counts in a link's address, not in the text shown to the reader.
  WriteTable("H", {60}, {"<A HREF=\"page.htm\">Tom &amp; Jerry, data: 5</A>"});
  ASSERT_EQ(Run("OPEN H"), "");
  EXPECT_EQ(Line("CHECKHTML(0)"), "''");
}

TEST_F(BuiltinFunctionsTest, NoCurrentTable) {
  // The table must be current again before TearDown stops the table engine. Check does not leave
  // the test on a mismatch, so the restoring line is reached.
  BaseFileObj* kept = CurrentTable;
  CurrentTable = nullptr;
  Check({{"COUNTRR(0)", "error: No current table"},
         {"SUM(1, 1, 1, 1)", "error: No current table"},
         {"PRESENT('a', 1, 1, 1)", "error: No current table"}});
  CurrentTable = kept;
}

std::string TestServerAddress() { return "10.0.0.7"; }
// The answer for "bob" also sets the code to 0, while "ann" leaves it as it came. This shows what
// NICKADDRESS does with the code: called with 101, bob's address is withheld, and called with 100
// it is returned.
std::string TestNickAddress(const std::string& nick, int32_t& code) {
  if (nick == "bob") code = 0;
  return nick == "ann" || nick == "bob" ? "10.0.0." + nick : std::string();
}

TEST_F(BuiltinFunctionsTest, SystemAndFiles) {
  // Writing the file also provides the folder SUB, which EXISTPS finds. T.BSF is there too, but as
  // a file it does not count as a folder.
  dir.write("SUB/X.TXT", "x");
  // These cases must come before the network functions and hooks are installed below: without them
  // the addresses are empty and the dialogs answer 0.
  Check({
      {"EXISTFS('T.BSF')", "1"},
      {"EXISTFS('NONE.BSF')", "0"},
      {"EXISTPS('SUB')", "1"},
      {"EXISTPS('T.BSF')", "0"},
      {"GETWIND('%Xabc')", "'abc'"},
      {"GETWIND('%X1abc')", "''"},
      {"GETWIND('%Q')", "''"},
      {"GETWIND('%W')", "'C:\\WINDOWS'"},
      {"GETWIND('%Ssub')", "'C:\\WINDOWS\\SYSTEM32\\sub'"},
      {"GETWIND('x.ini')", "'C:\\WINDOWS\\x.ini'"},
      {"LOCALSRVADR(0)", "''"},
      {"NICKADDRESS('ann', 101)", "''"},
      {"FPARAM(0)", "0"},
      {"FPARAM(1)", "error: Bad argument"},
      {"MENU(0)", "0"},
      {"PMENU('NONE.MNU', 1, 1)", "error: File not found: NONE.MNU"},
      {"GETOK('a', 'b', 1)", "0"},
  });
  setenv("QDW_TEST_FOLDER", "/tmp/x", 1);
  EXPECT_EQ(Line("GETWIND('%EQDW_TEST_FOLDER')"), "'/tmp/x'");
  EXPECT_EQ(Line("GETWIND('%B')"), "'" + qdw::ProgramFolder() + "'");

  NetworkFunctions().LocalServerAddress = TestServerAddress;
  NetworkFunctions().NickAddress = TestNickAddress;
  Check({{"LOCALSRVADR(0)", "'10.0.0.7'"},
         {"NICKADDRESS('ann', 0)", "'10.0.0.ann'"},
         {"NICKADDRESS('ann', 101)", "'10.0.0.ann'"},
         {"NICKADDRESS('bob', 101)", "''"},
         {"NICKADDRESS('bob', 100)", "'10.0.0.bob'"}});
  NetworkFunctions() = {};

  // The dialogs go through the table window's hooks.
  Hooks().AskUser = [](const std::string&, const std::string& text, int32_t kind, int32_t& result) {
    // Giving the kind back, and just for this text, shows that both arguments reach the hook and
    // that its result becomes the value of GETOK.
    result = text == "ok?" ? kind : -1;
  };
  Hooks().RunRuntimeMenuHook = [](int32_t& chosen) -> int32_t { return chosen = 3; };
  // PMENU refuses a menu file that does not exist, as seen above, so the hook needs a real one.
  dir.write("POP.MNU", "item\r\n");
  // The sum shows that both coordinates arrive: 2 and 3 give 5.
  Hooks().ShowPopupFileMenuHook = [](const std::string&, int32_t x, int32_t y, int32_t& chosen) { chosen = x + y; };
  Check({{"GETOK('c', 'ok?', 5)", "5"}, {"MENU(0)", "3"}, {"PMENU('POP.MNU', 2, 3)", "5"}});
}

TEST_F(BuiltinFunctionsTest, ProgramArguments) {
  // FPARAM(0) is the number of arguments and FPARAM(2) the second of them, so two arguments with 7
  // last give 2*100+7=207. What the program leaves in SRESULT$ is its value when called as a
  // function.
  dir.write("P.PRG", "SRESULT$=FPARAM(0)*100+FPARAM(2)\r\n");
  ASSERT_EQ(Run("P.PRG('a', 7)"), "");
  EXPECT_EQ(Eval("SRESULT$"), "207");
  // Called as a function from a command line, the program runs under the report window.
  static std::vector<std::string> shown;
  // The list is static so that hooks without captures can reach it, and it therefore has to be
  // emptied by hand.
  shown.clear();
  Hooks().ShowReportHook = [](const std::string& text) { shown.push_back("show " + text); };
  Hooks().CloseReportHook = [] { shown.push_back("close"); };
  ASSERT_EQ(Run("X=P.PRG('a', 7)+1"), "");
  EXPECT_EQ(Number("X"), 208);
  // The window opens before the program runs and closes after it. Its text is the call alone,
  // without the "+1" and without the blank typed after the comma.
  EXPECT_EQ(shown, (std::vector<std::string>{"show P.PRG('a',7)", "close"}));
  // Inside a running program the window is already the program's.
  shown.clear();
  // The inner call again has two arguments, so Y is 2*100+3=203, and the first argument, 2.5,
  // plays no part in it.
  dir.write("Q.PRG", "Y=P.PRG(2.5, 3)\r\n");
  ASSERT_EQ(Run("Q.PRG"), "");
  EXPECT_EQ(Number("Y"), 203);
  EXPECT_TRUE(shown.empty());
}

}  // namespace
