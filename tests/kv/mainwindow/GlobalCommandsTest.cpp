// The global-command dispatcher without a window: unknown numbers, argument checks,
// event bindings, window settings, and the roads from menu texts and buttons; the frame
// clock and the zoom slider's scale.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/link/LinkFrames.h"
#include "platform/link/LocalLink.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/MenuFile.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFast.h"
#include "kv/mainwindow/behaviour/FrameClock.h"
#include "kv/mainwindow/events/ProgramStart.h"
#include "kv/mainwindow/events/SceneEvents.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/process/Processes.h"
#include "kv/foundation/Checked.h"
#include "kv/language/dialogs/DialogForms.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/kv/language/ProgramFolderFixture.h"
#include "tests/support/SharedTables.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

// Hands numbered commands with argument texts to ExecGlobalCommand, then checks the error text and
// what the handlers in WindowActions were asked to do. Run takes the direct road; other tests come
// in through menu texts, the button queue, or a compiled program's GLOBAL statement, for which a
// second fixture records the window's side. Errors, queues, object sets and handlers are globals,
// so they are set up, cleared or restored around the tests. The last tests call chat expiry, the
// frame clock and the zoom scale directly.
class GlobalCommands : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    LoadBuiltCommandWords();
    QuietErrors = 1;  // collected errors land in LastErrorText
    NewHardStack(NetHandlerStack, 300, 260);
    CreateEventQueues();
  }
  void TearDown() override {
    FreeHardStack(NetHandlerStack);
    FreeEventQueues();
    // Handlers set by the tests capture local variables by reference, so they must be gone before
    // another test can call them.
    WindowActions = MainWindowActions{};
    LanguageTest::TearDown();
  }
  // Runs the command and gives the error it left ("" when none).
  std::string Run(int32_t number, std::string_view text) {
    // Cleared first, so the returned text can only come from this command.
    LastErrorText.clear();
    GlobalCommand c;
    c.number = number;
    c.text = std::string(text);
    ExecGlobalCommand(c);
    return LastErrorText;
  }
};

TEST_F(GlobalCommands, TheEditorCommandsOpenTheEditorsTheWindowServes) {
  std::string opened;
  WindowActions.chartEditor = [&](const std::string& file) { opened = file; };
  EXPECT_EQ(Run(3, "'PLAN.KVC'"), "");
  EXPECT_EQ(opened, "PLAN.KVC");
  // Numbers where a file name belongs give message 28, and the editor is not called.
  EXPECT_EQ(Run(3, "1, 2"), TrimText(GetErrorMessage(28)));
  WindowActions.fontEditor = [&](const std::string& file) { opened = file; };
  EXPECT_EQ(Run(5, "'F.KVV'"), "");
  EXPECT_EQ(opened, "F.KVV");
  // No pixel editor handler was set, so command 7 reports that instead of calling an empty
  // function.
  EXPECT_NE(Run(7, "'P.VPE'").find("is not available"), std::string::npos);
}

TEST_F(GlobalCommands, NumbersWithoutACommandAndBadArgumentsAreReported) {
  EXPECT_EQ(Run(4, ""), "unknown global command 4");
  EXPECT_EQ(Run(31, ""), "unknown global command 31");
  // Number 26 is accepted without an error, unlike 4 and 31 around it.
  EXPECT_EQ(Run(26, ""), "");
  EXPECT_EQ(Run(8, "1, 2"), TrimText(GetErrorMessage(28)));
  EXPECT_NE(Run(8, "'NOSUCH.PCC', ''").find("NOSUCH.PCC"), std::string::npos);
  // A leading 0 before the name is a second accepted form of the arguments, and it leads to the
  // same missing program.
  EXPECT_NE(Run(8, "0, 'NOSUCH.PCC', ''").find("NOSUCH.PCC"), std::string::npos) << "the same program";
  EXPECT_NE(Run(3, "'a.kvc'").find("is not available"), std::string::npos);
  EXPECT_EQ(Run(17, "'x'"), TrimText(GetErrorMessage(28)));
  // The message names only the program: the parameter --x after the first blank is left out.
  EXPECT_EQ(Run(17, "0, 'NOSUCHPROGRAM --x', ''"), TrimText(GetErrorMessage(40)) + " NOSUCHPROGRAM");
  EXPECT_EQ(Run(19, "1, 'a'"), TrimText(GetErrorMessage(28)));
}

TEST_F(GlobalCommands, EventBindingsAreAddedKeptReplacedAndDeleted) {
  EXPECT_EQ(Run(27, "5, 'first'"), "");
  Run(27, "5, 'second'");
  EXPECT_EQ(TrimText(EventCommandText(5)), "first") << "the first form keeps a binding";
  // The stored text is filled up to 255 characters, which is why the comparisons here trim it.
  EXPECT_EQ(EventCommandText(5).size(), 255u) << "padded with blanks";
  // The leading 0 selects the form that replaces a binding already there.
  Run(27, "0, 5, 'third'");
  EXPECT_EQ(TrimText(EventCommandText(5)), "third");
  Run(27, "0, 5, ''");
  EXPECT_EQ(EventCommandText(5), "");
  Run(27, "'x'");
  EXPECT_EQ(CurrentError.flag, 0);  // moved onto the stack and collected
}

TEST_F(GlobalCommands, WindowSettingsKeepTheirLimitsExclusive) {
  int32_t height = 0;
  std::string title;
  WindowActions.setMinHeight = [&](int32_t h) { height = h; };
  WindowActions.setTitle = [&](std::string_view t) { title = t; };
  // 600 is already outside the limit, so the handler is not called and height stays 0. The next
  // call passes with 599, and its keyword is in lower case.
  Run(28, "1, 'MINHEIGHT 600'");
  EXPECT_EQ(height, 0);
  Run(28, "1, 'minheight 599'");
  EXPECT_EQ(height, 599);
  Run(28, "1, 'TITLE My scene'");
  // Only the keyword is read without regard to case; the title keeps its capitals and its inner
  // blank.
  EXPECT_EQ(title, "My scene");
}

TEST_F(GlobalCommands, MenuTextsRunAndButtonsQueue) {
  bool quit = false;
  WindowActions.quit = [&] { quit = true; };
  ExecCommandText("QUIT");
  EXPECT_TRUE(quit);
  ProgramClosing = 0;
  LastErrorText.clear();
  ExecCommandText("BEGIN x");
  // BEGIN is a known word but not a global command, so its message differs from the one for an
  // unknown word, which repeats the whole text.
  EXPECT_EQ(LastErrorText, "global command expected \"BEGIN\"");
  ExecCommandText("NOSUCHWORD 1");
  EXPECT_EQ(LastErrorText, TrimText(GetErrorMessage(38)) + " NOSUCHWORD 1");

  quit = false;
  // The return value says only that the command was queued. It runs when RunNextGlobalCommand
  // takes it from the queue.
  EXPECT_TRUE(QueueButtonCommand("QUIT", 3, 4));
  EXPECT_FALSE(quit) << "a button never runs its command at once";
  RunNextGlobalCommand();
  EXPECT_TRUE(quit);
}

// Every edit and editor item of the shipped main menus reaches its command with arguments
// it takes; the Bulgarian configuration item names the Bulgarian configuration.
TEST_F(GlobalCommands, TheShippedMainMenusEditItemsReachTheirCommand) {
  for (const char* file : {"KvMain.mnu", "KvMainBG.mnu"}) {
    SCOPED_TRACE(file);
    MenuTree menu;
    MenuCommandStore store;
    ReadMenuFile(menu, store, testsupport::BinDir() + "/" + file);
    ASSERT_FALSE(HasPendingError());
    std::vector<std::string> edits;
    // A std::function, because the lambda has to call itself for submenus. It takes the hint up to
    // its first blank as the command word; a hint without a blank is taken whole, since find then
    // gives npos.
    std::function<void(const std::vector<std::unique_ptr<MenuItemDef>>&)> walk = [&](const auto& items) {
      for (const auto& i : items) {
        const std::string word = TextToUpper(i->hint.substr(0, i->hint.find(' ')));
        if (i->tag != 0 && (word == "EDIT" || word == "CHARTEDIT" || word == "FONTEDIT" || word == "PIXELEDIT"))
          edits.push_back(i->hint);
        walk(i->items);
      }
    };
    walk(menu.items);
    // Fixes the number of matching items in both menus. Adding or removing such an item means
    // changing this number, and a walk that missed a submenu would show here.
    ASSERT_EQ(edits.size(), 7u);
    for (const std::string& command : edits) {
      LastErrorText.clear();
      ExecCommandText(command);
      // No editor handler is set, so a command whose arguments were accepted ends with "is not
      // available". Wrong arguments would end earlier with another message, so this text proves
      // the item is well formed.
      EXPECT_NE(LastErrorText.find("is not available"), std::string::npos) << command << ": " << LastErrorText;
    }
    const bool bulgarian = std::string(file) == "KvMainBG.mnu";
    EXPECT_TRUE(std::any_of(edits.begin(), edits.end(), [&](const std::string& e) {
      return e.find(bulgarian ? "'KvDefaultBG.cfg'" : "'KvDefault.cfg'") != std::string::npos;
    }));
    // The store is a hard stack held by the caller, so it is freed here by hand.
    if (store) FreeHardStack(store);
  }
}

TEST_F(GlobalCommands, ACopiedObjectTakesTheWholeBehaviourRecord) {
  CreateObjectSet();
  auto o = std::make_unique<TKvObject>();
  InitKvObject(*o);
  // The values below differ from one another and from a fresh object's, so a field left out of the
  // copy shows up as a mismatch.
  o->Goal = {5, 6};
  o->HitDist = 7;
  o->StateMovies[3] = {"ATTACK.VPE", 12, 255, "HIT.WAV"};
  o->Explosion.File = "BOOM.VPE";
  o->ShotImage = "SHOT.VPE";
  o->Shooter = "unit 4";
  o->Damage = 2.5;
  o->AutoPlay = 1;
  InsertKvObject(*ObjectSet, 1, std::move(o));
  // Copies object 1, moved by 10 across and 0 down. The copy becomes number 2, and its X is 0 + 10
  // = 10.
  EXPECT_EQ(Run(6, "1, 'COPYREL', 1, 10, 0"), "");
  // An ASSERT, because At(2) below needs the second object to exist.
  ASSERT_EQ(ObjectSet->Count, 2);
  const TKvObject& copy = *ObjectSet->At(2);
  EXPECT_EQ(copy.X, 10);
  EXPECT_EQ(copy.Goal.x, 5);
  EXPECT_EQ(copy.HitDist, 7);
  EXPECT_EQ(copy.StateMovies[3].File, "ATTACK.VPE");
  EXPECT_EQ(copy.StateMovies[3].Sound, "HIT.WAV");
  EXPECT_EQ(copy.Explosion.File, "BOOM.VPE");
  EXPECT_EQ(copy.ShotImage, "SHOT.VPE");
  EXPECT_EQ(copy.Shooter, "unit 4");
  EXPECT_EQ(copy.Damage, 2.5);
  EXPECT_EQ(copy.AutoPlay, 1);
  FreeObjectSet();
}

TEST_F(GlobalCommands, AnOverflowEndsTheCommandWithAMessage) {
  CreateObjectSet();
  auto o = std::make_unique<TKvObject>();
  InitKvObject(*o);
  // Adding 1000 gives 2147484000, which is 353 above the largest 32-bit value, 2147483647. Moving
  // by -1000 stays in range and gives 2147482000.
  o->X = 2147483000;
  InsertKvObject(*ObjectSet, 1, std::move(o));
  EXPECT_EQ(Run(6, "1, 'MOVEREL', 1, 1000, 0"), kOverflowErrorText);
  EXPECT_EQ(ObjectSet->At(1)->X, 2147483000) << "the object did not move";
  EXPECT_EQ(Run(6, "1, 'MOVEREL', 1, -1000, 0"), "");
  EXPECT_EQ(ObjectSet->At(1)->X, 2147482000);
  EXPECT_EQ(Run(6, "1, 2"), TrimText(GetErrorMessage(28)) + " objects ..");

  // With a picture the bounds overflow first: nothing of the object moves.
  auto pictured = std::make_unique<TKvObject>();
  InitKvObject(*pictured);
  BMFast image;
  InitBMFast(image, 8, 8, 4);
  MakeStillPicture(*pictured->Picture, image, 0, 0, 0);
  // A copy of the bounds, taken before the object is moved into the set and the local pointer
  // becomes empty.
  const IRectObj bounds = pictured->Picture->Bounds;
  InsertKvObject(*ObjectSet, 2, std::move(pictured));
  // X alone would fit, since 0 + 2147483647 is exactly the largest value. A right edge greater
  // than 0 does not, so this case fails if X is changed before the bounds are checked.
  EXPECT_EQ(Run(6, "1, 'MOVEREL', 2, 2147483647, 0"), kOverflowErrorText);
  EXPECT_EQ(ObjectSet->At(2)->X, 0);
  EXPECT_EQ(ObjectSet->At(2)->Picture->Bounds.x2, bounds.x2);
  EXPECT_EQ(ObjectSet->At(2)->Picture->Bounds.x1, bounds.x1);
  FreeObjectSet();
}

TEST_F(GlobalCommands, TheEditorFontWindowAndTransporterGoToTheWindowOrSaySo) {
  // A type without an editor is named in the message, while a single argument fails earlier as a
  // bad argument list.
  EXPECT_EQ(Run(1, "'NOSUCHTYPE', 'a.kvp'"), "EDIT: no editor for the file type NOSUCHTYPE");
  EXPECT_EQ(Run(1, "'a.kvp'"), TrimText(GetErrorMessage(28)));
  EXPECT_NE(Run(1, "'KVP', 'a.kvp'").find("is not available"), std::string::npos) << "no editor of our own yet";
  EXPECT_NE(Run(2, "").find("is not available"), std::string::npos);
  EXPECT_NE(Run(24, "").find("is not available"), std::string::npos);
  // Counters rather than flags, so a command that called its handler twice would be noticed.
  int fontWindows = 0, transporters = 0;
  WindowActions.fontWindow = [&] { ++fontWindows; };
  WindowActions.cabinetTransporter = [&] { ++transporters; };
  EXPECT_EQ(Run(2, ""), "");
  EXPECT_EQ(Run(24, ""), "");
  EXPECT_EQ(fontWindows, 1);
  EXPECT_EQ(transporters, 1);
}

TEST_F(GlobalCommands, AskingQdWSendsTheWindowBackFirst) {
  std::vector<std::string> steps;
  // Notes whether an error was already set at the moment of the call. Run clears the error first,
  // so a plain "back" proves that the window moved before the request failed.
  WindowActions.sendToBack = [&] { steps.push_back(LastErrorText.empty() ? "back" : "back after an error"); };
  EXPECT_EQ(Run(18, ""), TrimText(GetErrorMessage(28))) << "no values";
  // Arguments are checked before the window is touched, so a bad request does not send it back.
  EXPECT_TRUE(steps.empty());
  // No QdW answers here: the request is still made, from behind.
  EXPECT_EQ(Run(18, "1, 6, '1+1'"), kNoAnswerFromQdW);
  EXPECT_EQ(steps, std::vector<std::string>{"back"});
}

// A QdW that takes the link's connection and never answers (here: a server of this
// process, which has no event loop) costs the request its deadline, not the program.
TEST_F(GlobalCommands, AQdWThatNeverAnswersCostsTheRequestOnlyItsDeadline) {
  platform::LinkServer silent;
  // Must succeed, or the command would find nobody listening and this test would only repeat the
  // one before it.
  ASSERT_TRUE(silent.Listen(platform::LocalLinkName("QdW"), "QdW"));
  EXPECT_EQ(Run(18, "1, 6, '1+1'"), kNoAnswerFromQdW);
}

TEST_F(GlobalCommands, TheOutsideTextEditorGetsTheFile) {
  testsupport::TempDir dir;
  // Stands in for the editor: a script that writes its arguments into a file named edited beside
  // itself. It needs the execute permission set below, and ProgramDir has to point to its folder.
  dir.write("vte", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/edited\"\n");
  std::filesystem::permissions(dir.file("vte"), std::filesystem::perms::owner_all);
  const std::string savedDir = ProgramDir;
  ProgramDir = dir.path();
  MainOptions.outsideTextEditor = 1;
  SetWaitForProcess("**");  // the editor has ended when the command returns
  // This form starts with 0, then gives the file type and the file.
  EXPECT_EQ(Run(1, "0, 'KVP', 'DEMO.KVP'"), "");
  SetWaitForProcess("");
  MainOptions.outsideTextEditor = 0;
  ProgramDir = savedDir;
  // The script received the file name alone, without the type; echo added the line end.
  EXPECT_EQ(dir.read("edited"), "DEMO.KVP\n");
}

TEST_F(GlobalCommands, ObjectPopupsEnableWhatTheSelectionAndClipboardAllow) {
  CreateObjectSet();
  CreateClipSet();
  for (int i = 1; i <= 3; ++i) {
    auto o = std::make_unique<TKvObject>();
    InitKvObject(*o);
    // Only object 1 gets a command line, so position 0 of the first menu is enabled for object 1
    // and disabled for object 3.
    if (i == 1) o->CommandLine = "PROGRAM 'x', ''";
    InsertKvObject(*ObjectSet, i, std::move(o));
  }
  using States = std::vector<std::pair<int32_t, bool>>;
  // Reduces the result to pairs of position and enabled state, so a whole menu can be compared at
  // once.
  auto adjust = [](std::string_view file, int32_t items) {
    States s;
    for (const PopupItemState& i : ObjectPopupMenuAdjustments(file, items)) s.push_back({i.position, i.enabled});
    return s;
  };
  SelectedObjects = {1};
  // The menu is recognised in lower case and without its extension. With three objects, position 8
  // is enabled for the first and position 9 for the last.
  EXPECT_EQ(adjust("kvlbeditmenu1", 10), (States{{0, true}, {3, false}, {8, true}, {9, false}}));
  // A menu of eight items has no position 8 or 9 when counted from 0, so nothing is adjusted.
  EXPECT_EQ(adjust("KVLBEDITMENU1.MNU", 8), States{}) << "a short menu is left alone";
  SelectedObjects = {3};
  EXPECT_EQ(adjust("KVLBEDITMENU1.MNU", 10), (States{{0, false}, {3, false}, {8, false}, {9, true}}));
  SelectedObjects = {1, 2};
  // Position 4 is enabled while two of the three objects are selected, and disabled once the
  // selection covers the whole set.
  EXPECT_EQ(adjust("KVLBEDITMENU2.MNU", 5), (States{{4, true}}));
  SelectedObjects = {1, 2, 3};
  EXPECT_EQ(adjust("KVLBEDITMENU2.MNU", 5), (States{{4, false}}));
  SelectedObjects.clear();
  EXPECT_EQ(adjust("KVLBNEWMENU.MNU", 3), (States{{1, false}}));
  auto copy = std::make_unique<TKvObject>();
  InitKvObject(*copy);
  InsertKvObject(*ClipSet, 1, std::move(copy));
  // One object in ClipSet is enough to turn position 1 on; it was off while the set was empty.
  EXPECT_EQ(adjust("KVLBNEWMENU.MNU", 3), (States{{1, true}}));
  EXPECT_EQ(adjust("/kv/KvlbNewMenuBG.mnu", 3), (States{{1, true}})) << "the Bulgarian copy";
  EXPECT_EQ(adjust("OTHER.MNU", 12), States{});
  FreeClipSet();
  FreeObjectSet();
}

// Kept outside the test because RecordDialog is a plain function and cannot capture a local
// variable.
std::string DialogLine;
void RecordDialog(std::string_view line, bool& ok, std::string& result) {
  DialogLine = std::string(line);
  ok = true;
  result = "chosen";
}

// A form whose description is missing is named, not taken for a dialog word.
TEST_F(GlobalCommands, ADialogRunsOnTheTextWithoutItsParenthesesAndQuotes) {
  testsupport::TempDir dir;
  dir.write("FORM.DLG", "SHOW\r\n");
  const std::string saved = platform::CurrentFolder();
  // The form is given without a folder, so it is looked for in the current one. The old folder is
  // restored at the end.
  platform::SetCurrentFolder(dir.path());
  LineExecutorHook = RecordDialog;
  DialogLine.clear();
  // A name without an extension gets .DLG before the search. The executor is not reached, so
  // DialogLine stays empty.
  EXPECT_EQ(Run(16, "('NOSUCH')"), GetErrorMessage(40) + " NOSUCH.DLG");
  EXPECT_EQ(DialogLine, "");
  EXPECT_EQ(Run(16, "('FORM.DLG')"), "");
  EXPECT_EQ(DialogLine, "FORM.DLG");
  // The result the executor filled in is kept in LastDialogResult for later use.
  EXPECT_EQ(LastDialogResult, "chosen");
  LineExecutorHook = nullptr;
  platform::SetCurrentFolder(saved);
}

TEST_F(GlobalCommands, TheStartProgramSplitsIntoNameAndParameters) {
  std::string name, params;
  // Blanks around the name and just inside the parentheses go, while the quotes around 'a' stay in
  // the parameters.
  SplitStartProgram(" DEMO ( 1, 'a' ) ", name, params);
  EXPECT_EQ(name, "DEMO");
  EXPECT_EQ(params, "1, 'a'");
  // Uses the same two strings again, so it also shows that old parameters are cleared when the
  // text has none.
  SplitStartProgram("PLAIN", name, params);
  EXPECT_EQ(name, "PLAIN");
  EXPECT_EQ(params, "");
}

// A program's GLOBAL statement, run at once (mode 1) or queued for the window (mode 0):
// the window's side records what each command was asked to do.
class GlobalStatements : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    GlobalCommandHook = ExecGlobalCommand;
    QuietErrors = 1;
    LastErrorText.clear();
    // The hooks that take lambdas without captures reach the running fixture through this static
    // pointer.
    self_ = this;
    WindowActions.textEditor = [this](std::string& name, int32_t type, bool& run, std::string&) {
      seen_ = "edit " + name + " type " + std::to_string(type);
      run = false;
      return true;
    };
    WindowActions.chartEditor = [this](const std::string& file) { seen_ = "chart " + file; };
    WindowActions.fontEditor = [this](const std::string& file) { seen_ = "font " + file; };
    WindowActions.pixelEditor = [this](const std::string& file) { seen_ = "pixel " + file; };
    WindowActions.popupMenu = [this](std::string_view file, int32_t, int32_t) { seen_ = "popup " + std::string(file); };
    WindowActions.openConfiguration = [this](std::string_view file) { seen_ = "configuration " + std::string(file); };
    WindowActions.fullRedraw = [this] { seen_ = "redraw all"; };
    WindowActions.redrawObject = [this](int32_t n) { seen_ = "redraw " + std::to_string(n); };
    WindowActions.setTitle = [this](std::string_view t) { seen_ = "title " + std::string(t); };
    WindowActions.aboutBox = [this] { seen_ = "about"; };
    LineExecutorHook = [](std::string_view line, bool& ok, std::string&) {
      self_->seen_ = "dialog " + std::string(line);
      ok = false;
    };
  }
  void TearDown() override {
    // These handlers capture this, so they are dropped before the fixture object is destroyed.
    WindowActions = MainWindowActions{};
    QuietErrors = 0;
    ProgramFolderTest::TearDown();
  }
  // Runs GLOBAL(mode, 'command') from a program; what the window was asked, or the error.
  std::string Global(int mode, std::string_view command) {
    seen_.clear();
    LastErrorText.clear();
    const std::string name = "G" + std::to_string(++programs_);
    const std::string result = Program(name, "MODULE " + name + ": TEXT;\rBEGIN\r  GLOBAL(" + std::to_string(mode) +
                                                 ", '" + std::string(command) + "');\rEND.\r");
    if (!result.empty()) return result;
    while (GlobalCommandQueue && !GlobalCommandQueue->empty) RunNextGlobalCommand();
    return LastErrorText.empty() ? seen_ : "error: " + LastErrorText;
  }
  static inline GlobalStatements* self_ = nullptr;
  int programs_ = 0;

 public:
  std::string seen_;
};

TEST_F(GlobalStatements, EachCommandGetsItsOwnArgumentsInBothModes) {
  // The form has to exist, because a missing one is reported before the dialog executor is called.
  dir_.write("FORM.DLG", "SHOW\r\n");
  const std::string kvp = std::to_string(FileTypeOfExtension("KVP"));
  CompileHook = [](std::string_view source) { self_->seen_ = "compile " + std::string(source); };
  struct Case {
    const char* command;
    std::string expected;
  };
  // The arguments come quoted, bare, in parentheses or after a blank, and lead to the same kind of
  // call. Two names get an extension on the way: KVLBNEWMENU becomes KVLBNEWMENU.MNU and KvDefault
  // becomes KvDefault.CFG.
  const Case cases[] = {
      {"EDIT(''KVP'', ''X.KVP'')", "edit X.KVP type " + kvp},
      {"EDIT(KVP, Y.KVP)", "edit Y.KVP type " + kvp},
      {"CHARTEDIT(KvMap.kvc)", "chart KvMap.kvc"},
      {"CHARTEDIT ''PLAN.KVC''", "chart PLAN.KVC"},
      {"FONTEDIT(''F.KVV'')", "font F.KVV"},
      {"PIXELEDIT(P.VPE)", "pixel P.VPE"},
      {"POPUP(KVLBNEWMENU)", "popup KVLBNEWMENU.MNU"},
      {"BASE(KvDefault)", "configuration KvDefault.CFG"},
      {"DIALOG(''FORM.DLG'')", "dialog FORM.DLG"},
      {"REDRAW", "redraw all"},
      {"REDRAW(3)", "redraw 3"},
      {"WINDOW(TITLE Mine)", "title Mine"},
      {"BUILD(SUB.KVP)", "compile SUB.KVP"},
      {"ABOUTBOX", "about"},
  };
  for (const Case& c : cases) {
    for (int mode : {0, 1}) EXPECT_EQ(Global(mode, c.command), c.expected) << "GLOBAL(" << mode << ", " << c.command << ")";
  }
  // An empty text written doubled stays empty.
  EXPECT_EQ(Global(1, "EDIT(''KVP'', '''')"), "edit  type " + kvp);
  EXPECT_EQ(Global(1, "ONEVENT(5, PROGRAM X)"), "");
  EXPECT_EQ(TrimText(EventCommandText(5)), "PROGRAM X");
  // The numbered command with the arguments 5, 'second' would keep the older text; the ONEVENT
  // word in a program takes the replacing road.
  EXPECT_EQ(Global(1, "ONEVENT(5, PROGRAM Y)"), "");
  EXPECT_EQ(TrimText(EventCommandText(5)), "PROGRAM Y") << "a program's binding replaces";
}

TEST_F(GlobalStatements, ProgramsRunAndHelpOpensWithTheGivenNames) {
  // SUB issues a GLOBAL of its own in mode 1, so the title shows both that the program ran and
  // that its parameter arrived.
  dir_.write("SUB.KVP", "MODULE SUB(P: TEXT): TEXT;\rBEGIN\r  GLOBAL(1, 'WINDOW(TITLE ' + P + ')');\rEND.\r");
  CompileProgramFile(dir_.file("SUB.KVP"));
  ASSERT_FALSE(CompileError.flag) << CompileError.text;
  for (int mode : {0, 1}) EXPECT_EQ(Global(mode, "PROGRAM(SUB.PCC, ran)"), "title ran") << mode;

  // The help viewer gets the file and topic the program named, nothing in front of them.
  const std::string viewer = dir_.write("viewer", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/asked.tmp\"\n"
                                                  "mv \"$(dirname \"$0\")/asked.tmp\" \"$(dirname \"$0\")/asked\"\n");
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  const std::string savedViewer = HelpViewerPath;
  HelpViewerPath = viewer;
  for (int mode : {0, 1}) {
    // Without this the second round would find the first round's file and pass without the viewer
    // having been called.
    std::filesystem::remove(dir_.file("asked"));
    EXPECT_EQ(Global(mode, "SHOWHELP(''KvMain.kvh'', Start)"), "") << mode;
    // The command does not wait for the viewer, so the test waits for its file to appear.
    EXPECT_TRUE(testsupport::WaitUntil(dir_.path(), [&] { return std::filesystem::exists(dir_.file("asked")); })) << mode;
    EXPECT_EQ(dir_.read("asked"), "/F KvMain.kvh /S Start\n") << mode;
  }
  // Ends a viewer still counted as running, then clears the record, so later tests do not take it
  // for an open one.
  if (HelpViewerInstance.counter > 0) platform::EndDetachedProcess({HelpViewerInstance.pid, HelpViewerInstance.startTime});
  HelpViewerInstance = ProcessInstance{};
  HelpViewerPath = savedViewer;
}

// The messages are 21, 22 and 19 seconds old at the chosen time. The first call removes the one at
// the front although the second is older: the front is judged by its place, and at most one
// message goes per call.
TEST(ChatMessages, OnlyTheOldestGoesOncePastTwentySeconds) {
  NewHardStack(TimedMessageStack, 25, 256);
  const double now = platform::ToDateTime({2024, 3, 12, 10, 0, 30, 0, 2});
  PushHardStackText(*TimedMessageStack, "12.03.2024 10:00:09 first one");  // 21 s
  PushHardStackText(*TimedMessageStack, "12.03.2024 10:00:08 second");     // 22 s
  PushHardStackText(*TimedMessageStack, "12.03.2024 10:00:11 third");      // 19 s
  EXPECT_TRUE(ExpireChatMessages(now));
  EXPECT_EQ(TimedMessageStack->count, 2);
  // The stamp of date and time in front of the message is cut off by TimedMessageText.
  EXPECT_EQ(TimedMessageText(HardStackText(*TimedMessageStack, 0)), "second");
  EXPECT_TRUE(ExpireChatMessages(now));
  EXPECT_FALSE(ExpireChatMessages(now)) << "19 seconds old stays";
  EXPECT_EQ(TimedMessageText(HardStackText(*TimedMessageStack, 0)), "third");
  FreeHardStack(TimedMessageStack);
  EXPECT_FALSE(ExpireChatMessages(now)) << "no stack, nothing to do";
}

TEST(FrameClock, AFrameIsDueAfterTenMillisecondsWithAnEmptyQueue) {
  FrameClock c;
  // The first pass is 11 ms after the clock's start at 0, so a frame is due. At 20 only 9 ms have
  // gone by since then; at 51 it is 40 ms.
  EXPECT_TRUE(c.Pass(11, true));
  EXPECT_FALSE(c.Pass(20, true));
  EXPECT_FALSE(c.Pass(40, false)) << "queued commands come first";
  EXPECT_TRUE(c.Pass(51, true));
  // 101 calls from 0 to 500 ms enclose 100 gaps of 5 ms. The average divides by the calls, not the
  // gaps: 500 / 101, about 4.95.
  for (int i = 0; i <= 100; ++i) c.CountFrame(i * 5.0);
  EXPECT_DOUBLE_EQ(c.averageFrameMs, 5.0 * 100 / 101);
}

TEST(ZoomSlider, PositionsAndZoomsMapBothWays) {
  const double zmin = 0.000001, zmax = 1, r = zmax / zmin;
  // The scale runs backwards: the highest position gives the smallest zoom. Here r is 1000000, so
  // the expected value is 0.000002 less 0.000000000001. The tolerance has to be far below that, or
  // any tiny zoom would pass.
  EXPECT_NEAR(SliderPositionToZoom(1000, 1, 1000, zmin, zmax), 2 * zmin - zmin / r, 1e-15);
  EXPECT_NEAR(SliderPositionToZoom(0, 1, 1000, zmin, zmax), 1, 1e-12);
  // The way back must return the same whole position, so a slider set from its own zoom does not
  // creep.
  for (int p : {1, 10, 250, 500, 999})
    EXPECT_EQ(ZoomToSliderPosition(SliderPositionToZoom(p, 1, 1000, zmin, zmax), 1, 1000, zmin, zmax), p) << p;
  // With equal limits one zoom belongs to every position, so a fixed answer is needed: (1 + 1000)
  // / 2 in whole numbers is 500.
  EXPECT_EQ(ZoomToSliderPosition(0.5, 1, 1000, 0.5, 0.5), 500) << "equal limits: the middle";
}

}  // namespace
}  // namespace kvtest
