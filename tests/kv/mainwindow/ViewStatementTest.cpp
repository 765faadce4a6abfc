// The view statement's keywords on a chart box of 1,000 x 500 pixels, without a window:
// the move request is recorded instead of redrawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/statements/ViewStatement.h"
#include "tests/kv/language/ProgramFolderFixture.h"

namespace kvtest {
namespace {

using namespace kv;

// The view state every test starts from.
void StartView() {
  // Fixes every value the keywords calculate from, so the expected zooms can be worked out by
  // hand. WorldViewRect is centred on ViewOrigin: (-990 + 1010) / 2 = 10 and (-480 + 520) / 2 =
  // 20.
  MinZoom = 1e-6;
  MaxZoom = 1.0;
  ViewZoom = 0.5;
  ViewOrigin = {10, 20};
  ScreenViewRect = {0, 0, 999, 499};
  WorldViewRect = {-990, -480, 1010, 520};  // 2,000 x 1,000 chart units visible
  WorldHalfExtent = 250000000;
}

class ViewStatement : public ::testing::Test {
 protected:
  void SetUp() override {
    StartView();
    // Clears the window's other actions first, so that only the move request is connected.
    WindowActions = MainWindowActions{};
    WindowActions.moveView = [this](int32_t x, int32_t y) { moves.push_back({x, y}); };
    // MARKONE puts its mark on this stack, so it has to exist before a statement runs.
    CreateMarkedRects();
  }
  void TearDown() override {
    // The recorder holds a pointer to this fixture, so it must go before the fixture does. The
    // options, background and redraw flag are global too and would carry over into the next test.
    WindowActions = MainWindowActions{};
    FreeMarkedRects();
    ResetMainOptions(MainOptions);
    BackgroundColor = 0;
    MainRedrawFlag = 0;
  }
  std::vector<IPoint> moves;
};

TEST_F(ViewStatement, MovesAndZoomsTheViewThroughTheWindow) {
  struct Case {
    const char* name;
    const char* word;
    double a2, a3, a4, a5;
    IPoint origin;
    double zoom;
  };
  // Zoom is pixels over chart units. A width of 5000 gives 1000 / 5000 = 0.2; a height of 2500
  // gives 500 / 2500 = 0.2, although the width of 2000 alone would give 0.5. REL adds to the
  // origin and to the visible width: 2000 - 1000 leaves 1000 units, zoom 1.0, while 2000 - 2000
  // leaves nothing to show and the zoom stays. SCALE is a divisor: 1 / 1000 = 0.001, and 1 / 0.25
  // = 4 is cut to MaxZoom.
  const Case cases[] = {
      {"abs keeps the zoom", "ABS", 1000, 2000, 0, 0, {1000, 2000}, 0.5},
      {"abs width", "ABS", 0, 0, 5000, 0, {0, 0}, 0.2},
      {"abs height wins", "ABS", 0, 0, 2000, 2500, {0, 0}, 0.2},
      {"lower case", "abs", 1, 2, 0, 0, {1, 2}, 0.5},
      {"rel zooms in", "REL", 5, -5, -1000, 0, {15, 15}, 1.0},
      {"rel out of the view keeps the zoom", "REL", 0, 0, -2000, 0, {10, 20}, 0.5},
      {"scale", "SCALE", 1000, 0, 0, 0, {10, 20}, 0.001},
      {"clamped", "SCALE", 0.25, 0, 0, 0, {10, 20}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the zoom needs resetting. The recorder does not shift ViewOrigin, so the REL rows still
    // count from {10, 20} after the ABS rows.
    ViewZoom = 0.5;
    moves.clear();
    ExecViewStatement(c.word, c.a2, c.a3, c.a4, c.a5);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, c.origin.x);
    EXPECT_EQ(moves[0].y, c.origin.y);
    EXPECT_DOUBLE_EQ(ViewZoom, c.zoom);
  }
}

TEST_F(ViewStatement, SettingsChangeWithoutMovingTheView) {
  // A scale of 0 has no reciprocal, and the statement asks for no move.
  ExecViewStatement("SCALE", 0, 0, 0, 0);
  ExecViewStatement("PRINTPAGE", 1, 1, 0, 0);
  EXPECT_EQ(MainOptions.printPage, 1);
  EXPECT_EQ(MainOptions.printSetting2, 1);
  // 0.5 leaves the flag at its earlier 1, but the second argument is still taken.
  ExecViewStatement("PRINTPAGE", 0.5, 0, 0, 0);
  EXPECT_EQ(MainOptions.printPage, 1) << "only 0 and 1 change the flag";
  EXPECT_EQ(MainOptions.printSetting2, 0);
  ExecViewStatement("BACKGROUND", 255, 0, 0, 0);
  EXPECT_EQ(BackgroundColor, 255);
  // The two arguments are divisors like SCALE's: 1 / 100 = 0.01 becomes the smallest zoom.
  ExecViewStatement("MMSCALE", 100, 0.5, 0, 0);
  EXPECT_DOUBLE_EQ(MinZoom, 0.01);
  EXPECT_DOUBLE_EQ(MaxZoom, 1.0) << "1 / 0.5 is cut to 1";
  // An unknown keyword is passed over without an exception. The check after it covers every
  // statement of this test.
  ExecViewStatement("NOSUCHWORD", 1, 1, 1, 1);
  EXPECT_TRUE(moves.empty());
}

TEST_F(ViewStatement, MarkOneMarksAChartObjectForTwoSeconds) {
  ExecViewStatement("MARKONE", 1, 7, 0, 0);
  ASSERT_EQ(MarkedRects->count, 1);
  ChartMark mark;
  GetHardStackItem(*MarkedRects, 0, &mark);
  EXPECT_EQ(mark.kind, kMarkKindChart);
  EXPECT_EQ(mark.position, 7);
  EXPECT_EQ(MainRedrawFlag, 1) << "the mark is shown at the next frame";
  MainRedrawFlag = 0;
  // A whole start time, so the two-second edge is not blurred by rounding.
  MarkClearTime = 1000;
  // 2999 - 1000 = 1999 ms is still within the two seconds; at 3000 the full 2000 ms have passed
  // and the marks go.
  EXPECT_FALSE(ExpireChartMarks(2999));
  EXPECT_TRUE(ExpireChartMarks(3000));
  EXPECT_EQ(MarkedRects->count, 0);
  EXPECT_EQ(MarkClearTime, 0) << "the mouse marks objects again";
  // Marks again, because the expiry above left the stack empty and the 0 form would have nothing
  // to clear.
  ExecViewStatement("MARKONE", 1, 7, 0, 0);
  ExecViewStatement("MARKONE", 0, 0, 0, 0);
  EXPECT_EQ(MarkedRects->count, 0) << "0 only empties the marks";
  EXPECT_THROW(ExecViewStatement("MARKONE", 1, 16001, 0, 0), RangeError);
  // 3e9 is above 2147483647, the largest value of the int32_t that moveView takes, so it is
  // refused rather than wrapped.
  EXPECT_THROW(ExecViewStatement("ABS", 3e9, 0, 0, 0), RangeError);
}

class ViewStatementProgram : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    StartView();
    // Connects the language's VIEW statement to the function under test, so a running program
    // reaches it.
    ViewStatementHook = ExecViewStatement;
    WindowActions = MainWindowActions{};
    WindowActions.moveView = [this](int32_t x, int32_t y) { moves.push_back({x, y}); };
  }
  void TearDown() override {
    WindowActions = MainWindowActions{};
    ProgramFolderTest::TearDown();
  }
  std::vector<IPoint> moves;
};

// The compiler gives each argument its kind; a library routine compiled again since can
// still hand the statement a value of the other kind: a number where a text is meant is
// an empty text, a text where a number is meant is 0, and the program runs on.
TEST_F(ViewStatementProgram, ArgumentsOfTheOtherKindAtRunTimeAreReadAndTheProgramRunsOn) {
  // The order of the rows matters: the first compiles LOOK against a text WORD and a number EAST,
  // and the later rows run that same compiled LOOK.
  struct Case {
    const char* name;
    const char *wordKind, *word, *eastKind, *east;
    std::vector<IPoint> moves;
  } cases[] = {
      {"as compiled", "TEXT", "'abs'", "NUMBER", "3", {{3, 40}}},
      {"a number as the keyword", "NUMBER", "5", "NUMBER", "3", {}},
      {"a text as a number", "TEXT", "'ABS'", "TEXT", "'east'", {{0, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the library anew for each row, changing the result kinds and values of its two
    // functions while their names and parameters stay the same.
    dir_.write("WORDS.KVP", std::string("MODULE WORDS;\rFUNCTION WORD(N: NUMBER): ") + c.wordKind +
                                ";\rBEGIN\rRESULT " + c.word + ";\rEND;\rFUNCTION EAST(N: NUMBER): " + c.eastKind +
                                ";\rBEGIN\rRESULT " + c.east + ";\rEND;\rBEGIN\rEND.\r");
    moves.clear();
    // The north argument is a plain 40 in LOOK itself, which is why each recorded move has y = 40.
    if (&c == &cases[0]) {
      EXPECT_EQ(Program("LOOK", "MODULE LOOK: TEXT;\rLIBRARY\rWORDS;\rBEGIN\rVIEW(WORD(1), EAST(1), 40, 0, 0);\r"
                                "RESULT 'ok';\rEND.\r"),
                "ok");
    } else {
      // Only the library is compiled again. Compiling LOOK too would let the compiler see the new
      // kinds, and the mismatch would no longer arise at run time.
      CompileProgramFile(dir_.file("WORDS.KVP"));
      ASSERT_FALSE(CompileError.flag) << CompileError.text;
      // The result stands after VIEW in LOOK, so "ok" shows that the program got past the
      // statement.
      EXPECT_EQ(Run("LOOK", ""), "ok");
    }
    // An empty keyword matches no word, so the second row expects no move; in the third 'east'
    // counts as 0 and the move goes to {0, 40}.
    EXPECT_EQ(moves, c.moves);
  }
}

}  // namespace
}  // namespace kvtest
