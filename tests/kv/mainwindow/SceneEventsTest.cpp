// Events for the user's programs as ONEVENT binds them: an object moved, the mouse pressed
// on the main chart, a paste announced, a unit hurt. Each handler is a program of the
// test's folder; what it does shows that it ran and with which text.
#include <gtest/gtest.h>

#include "kv/foundation/EventQueues.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/ValueList.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/commands/ChartSubCommands.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/events/SceneEvents.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "tests/kv/language/ProgramFolderFixture.h"

namespace kvtest {
namespace {

// Runs small handler programs against real scene commands and reads the result from the scene
// itself. SetUp routes the global command hook to ExecGlobalCommand and builds two objects;
// Handler writes a program and binds it to an event code; a command or a direct call then raises
// the event. Handlers mostly answer by moving object 2 a distance peculiar to them, so its X tells
// which one ran and how often, while the mouse handlers answer through their result text. The
// scene, selection and bindings are global state, so binding must come before the event.
class SceneEvents : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    LoadBuiltCommandWords();
    GlobalCommandHook = ExecGlobalCommand;
    CreateEventQueues();
    InitChartScope();
    ViewZoom = 1;
    ViewOrigin = {0, 0};
    ScreenCentre = {0, 0};
    ScreenClipRect = IRectObj{0, 0, 199, 199, 200, 200};
    CreateObjectSet();
    SelectedObjects.clear();
    // Object 1 covers chart point (0, 0), where the mouse tests press; object 2 starts at X 100,
    // so an X of 107 means it was moved by 7 in all.
    for (int32_t x : {0, 100}) {
      auto o = std::make_unique<TKvObject>();
      InitKvObject(*o);
      BMFast image;
      InitBMFast(image, 10, 10, 4);
      MakeStillPicture(*o->Picture, image, -1, x, 0);
      o->X = x;
      LayoutObjectAtScreenPoint(*o);
      InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(o));
    }
  }
  void TearDown() override {
    // The selection holds positions in the set, so it is emptied together with the set it points
    // into.
    SelectedObjects.clear();
    FreeObjectSet();
    FreeClipSet();
    FreeEventQueues();
    WindowActions = MainWindowActions{};
    InitChartScope();
    ProgramFolderTest::TearDown();
  }
  void Global(int32_t number, std::string_view text) {
    GlobalCommand c;
    c.number = number;
    c.text = std::string(text);
    ExecGlobalCommand(c);
  }
  // A handler program: `body` sees the event code as C and its text as T; Z is a spare.
  void Handler(int32_t code, std::string_view name, std::string_view body) {
    // The module takes the name of its file, and the body stands between BEGIN and END, so a body
    // has to set RESULT itself.
    dir_.write(std::string(name) + ".KVP", "MODULE " + std::string(name) + "(C: NUMBER; T: TEXT): TEXT;\r\nVAR Z: NUMBER;\r\nBEGIN\r\n" +
                                               std::string(body) + "\r\nEND.\r\n");
    // Command 27 binds a code to a program: Handler(20001, "MOVED", ...) sends the text
    // 20001,'MOVED'.
    Global(27, std::to_string(code) + ",'" + std::string(name) + "'");
  }
  int32_t X(int32_t n) { return ObjectSet->At(n)->X; }
};

// The handler moves object 2 by 7 for the expected text and by 1000 for any other. Were its own
// move reported too, that text would differ and X would pass 1000, so 107 proves both the text and
// the single run.
TEST_F(SceneEvents, AMoveRunsItsHandlerWithThePlaceAndTheHandlersOwnMoveRaisesNone) {
  Handler(20001, "MOVED",
          "  IF T = '.:M 1 40 0' THEN GLOBAL(1, 'SCENE(MOVEREL, 2, 7, 0)') "
          "ELSE GLOBAL(1, 'SCENE(MOVEREL, 2, 1000, 0)');\r\n  RESULT 'ok';");
  Global(6, "0,'MOVEREL',1,40,0");
  EXPECT_EQ(X(1), 40);
  EXPECT_EQ(X(2), 107) << "once, with the text of the first move";
  EXPECT_FALSE(HasPendingError());
  EXPECT_EQ(LastErrorText, "");
  // A locked object does not move, so nothing is reported.
  ObjectSet->At(1)->Locked = 1;
  // Object 1 stands at 40, so this would be a real move if it were not locked. A report of it
  // would carry another text and push object 2 by 1000.
  Global(6, "0,'MOVETOXY',1,0,0");
  EXPECT_EQ(X(2), 107);
}

// Handlers that check the text answer '0' when it is wrong, so a bad text shows up as a press not
// taken. A handler that fails by dividing by zero still takes the press, and its error must not
// stay pending.
TEST_F(SceneEvents, AChartPressIsTakenOverUnlessTheHandlerAnswersZero) {
  struct Case {
    const char* name;
    int32_t code;
    const char* body;
    bool taken;
  } cases[] = {
      {"no handler", 0, "", false},
      {"answers the text", 20010, "  IF T = '.:0 0 L 1 ' THEN RESULT 'mine' ELSE RESULT '0';", true},
      {"answers zero", 20010, "  RESULT '0';", false},
      {"fails", 20010, "  Z := 0;\r\n  RESULT 1 / Z;", true},
      {"right button", 20011, "  IF T = '.:0 0 R' THEN RESULT 'mine' ELSE RESULT '0';", true},
  };
  int32_t k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new name for each case keeps every body in a program file of its own.
    const std::string name = "CLICK" + std::to_string(++k);
    if (c.code) Handler(c.code, name, c.body);
    // Screen (0, 0) is chart (0, 0), inside the first object.
    EXPECT_EQ(ReportChartMouse(c.code ? c.code : 20010, 0, 0), c.taken);
    EXPECT_FALSE(HasPendingError());
    if (c.code) Global(27, "1," + std::to_string(c.code) + ",' '");  // unbound again
  }
  // While a command runs, the mouse raises nothing.
  Handler(20010, "CLICKN", "  RESULT 'mine';");
  // Raised by hand to stand for a running command. The same press is taken once the count is back,
  // which shows that the nesting and not the binding held it off.
  ++GlobalCommandNesting;
  EXPECT_FALSE(ReportChartMouse(20010, 0, 0));
  --GlobalCommandNesting;
  EXPECT_TRUE(ReportChartMouse(20010, 0, 0));
}

// The selection is filled when the paste starts and empty when the handler returns, so the paste
// has to look at it again after the handler.
TEST_F(SceneEvents, APasteHandlerThatEmptiesTheSelectionCallsThePasteOff) {
  SelectedObjects = {1};
  Global(6, "'COPY',0,0,0");
  Handler(20006, "PASTING", "  IF T = '*:1' THEN GLOBAL(1, 'SCENE(CLEARSELECTION, 0, 0, 0)');\r\n  RESULT '';");
  Global(6, "'PASTE',0,0,0");
  EXPECT_EQ(ObjectSet->Count, 2) << "nothing replaced, nothing pasted";
  EXPECT_FALSE(HasPendingError());
  // Without a selection the paste is not announced and goes ahead.
  Global(6, "'PASTE',0,0,0");
  EXPECT_EQ(ObjectSet->Count, 3);
}

// The two handlers move object 2 by 5 and by 50, so the sums tell them apart: 100 + 5 = 105 after
// the blow, 105 + 50 = 155 after the kill.
TEST_F(SceneEvents, AHurtAndAKilledUnitRunTheirHandlers) {
  Handler(20012, "HURT", "  IF T = '.:1' THEN GLOBAL(1, 'SCENE(MOVEREL, 2, 5, 0)');\r\n  RESULT '';");
  Handler(20013, "KILLED", "  IF T = '.:1' THEN GLOBAL(1, 'SCENE(MOVEREL, 2, 50, 0)');\r\n  RESULT '';");
  TKvObject& u = *ObjectSet->At(1);
  SetObjectSKind(u, 1);
  // Both handlers act only on the text '.:1', so the unit must be known as number 1.
  u.Index = 1;
  u.Health = 1;
  TakeDamage(*ObjectSet, u, 0.25, 0);
  EXPECT_EQ(X(2), 105);
  KillObject(*ObjectSet, u, 0);
  EXPECT_EQ(X(2), 155);
  EXPECT_FALSE(HasPendingError());
}

TEST_F(SceneEvents, ASentChatLineIsAnnouncedThenShownWithTheNick) {
  // The handler gets the placeholder &P& where the shown line has the nick, so the two texts are
  // checked separately.
  Handler(20002, "SAID", "  IF T = '*:&P& hello' THEN GLOBAL(1, 'SCENE(MOVEREL, 2, 3, 0)');\r\n  RESULT '';");
  SceneDialogActions.chatNick = [] { return std::string("ann"); };
  ChatLine = "hello";
  Global(6, "'SENDCHATMSG',0,0,0");
  // Put back before the checks, since a failed ASSERT leaves the test at once and TearDown does
  // not restore these actions.
  SceneDialogActions = SceneDialogs{};
  EXPECT_EQ(X(2), 103);
  EXPECT_EQ(ChatLine, "");
  ASSERT_GT(TimedMessageStack->count, 0);
  // The newest message is at count - 1, which is why the count is asserted to be above zero first.
  const std::string shown = HardStackText(*TimedMessageStack, TimedMessageStack->count - 1);
  EXPECT_NE(shown.find(" ann:hello"), std::string::npos) << shown;
}

}  // namespace
}  // namespace kvtest
