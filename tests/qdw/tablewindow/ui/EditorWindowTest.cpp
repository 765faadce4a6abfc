/*
 * Drives the editor window by synthetic keys, mouse events and menu words, and checks the text,
 * tabs, status panels, painted pixels and files that result. Open builds a form whose dialogs are
 * replaced by lambdas, so a test sets the answer or the chosen name before the step that asks, and
 * reads the recorded questions after it. Closing a window keeps its list of files per editor kind
 * in global state, which SetUp clears and some tests rely on by opening the same kind again. The
 * language, the editor kind and the hooks are global too, so tests that change them put them back.
 * The last fixture starts from the main window, where the editor runs modally and timers must act
 * from inside its event loop.
 */
#include "qdw/tablewindow/ui/EditorWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <filesystem>

#include "platform/Cp1251.h"
#include "platform/RecordFile.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/tablewindow/ui/EditorView.h"
#include "qdw/tablewindow/ui/MainWindow.h"
#include "tests/qdw/tablewindow/EditorFixture.h"

namespace qdwtest {
namespace {

using namespace qdw;

class EditorWindowTest : public EditorTest {
 protected:
  // Owned here because its callbacks capture the fixture; TearDown destroys it while the members
  // they use still exist.
  std::unique_ptr<TEditForm1> form;
  // Texts of both questions and information messages, in the order shown; Open does not clear it,
  // so counts run over the whole test.
  std::vector<std::string> questions;
  // Returned for every question until a test changes it; 2 is Cancel, which makes close() refuse.
  int answer = 3;  // No
  // What the file dialog returns, for loading and saving alike; it may lack an extension or be a
  // full path.
  std::string chosen;

  void SetUp() override {
    EditorTest::SetUp();
    // Without this a file list left by an earlier test would be restored in place of the single
    // Noname tab. EditorStateStack may return null for a kind, hence the check.
    for (int k : {2, 3, 6, 7})
      if (HardStack* st = EditorStateStack(k)) HardStackClear(*st);
    LastCurrentEditorFile.clear();
  }
  void TearDown() override {
    // Closing goes the normal way and may ask about changed files. With answer at 2 the close is
    // refused, but the reset below still destroys the form.
    if (form) form->close();
    form.reset();
    EditorKind = -1;
    EditorTest::TearDown();
  }

  // Shows a form of the given editor kind. The callbacks are set before OpenEditor so that
  // anything it asks or reports is already caught. The new form is constructed before the
  // assignment destroys the previous one, so a test that needs the old window's state kept calls
  // close() first.
  TEditForm1& Open(int32_t kind, const std::string& file = "") {
    form = std::make_unique<TEditForm1>();
    form->askYesNoCancel = [this](const std::string&, const std::string& text) {
      questions.push_back(text);
      return answer;
    };
    form->showInfo = [this](const std::string&, const std::string& text) { questions.push_back(text); };
    form->chooseFile = [this](const std::string&, int32_t, bool) { return chosen; };
    // A fixed size keeps the number of visible lines steady for the scrolling and pixel tests.
    form->resize(640, 420);
    form->OpenEditor(file, kind);
    form->show();
    return *form;
  }
  // Every tab ends with a bar, so two tabs give "A.TXT|B.TXT|" and one comparison checks names,
  // order and count. The result is in the program's byte encoding, not UTF-8.
  std::string TabTexts() const {
    std::string out;
    for (int i = 0; i < form->Tabs()->count(); ++i) out += platform::FromQString(form->Tabs()->tabText(i)) + "|";
    return out;
  }
  // Needs an open form with a current file; the reference is to the session's own record, so
  // writing through it changes the editor's state.
  TCFile& Current() { return *form->Session().Current(); }
  void Word(const char* word) { form->ExecEditorWord(LookupEditorWord(word)); }
  // Pixels of about a colour (0x00BBGGRR) in a line of the surface; text is smoothed, so
  // only the cores of the letters have the colour itself.
  int CountColour(int line, uint32_t bgr) {
    const QImage& img = form->View()->Surface();
    // Red is the lowest byte: 0xFF0000 gives r=0, g=0, b=255, which is blue.
    const int r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
    int n = 0;
    const int lh = form->View()->LineHeight();
    // The line is counted from 0 at the top of the surface, not from the start of the text, and
    // must lie within the image.
    for (int y = EditorView::kTopMargin + line * lh; y < EditorView::kTopMargin + (line + 1) * lh; ++y) {
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        // The three differences are added up: for pure blue, a pixel (8, 8, 248) is 8+8+7=23 away
        // and counts, while (8, 8, 247) is 24 away and does not.
        n += std::abs(c.red() - r) + std::abs(c.green() - g) + std::abs(c.blue() - b) < 24;
      }
    }
    return n;
  }
};

TEST_F(EditorWindowTest, FirstUseShowsOneEmptyNonameFileAndTheKindsMenu) {
  TEditForm1& f = Open(3);
  EXPECT_EQ(TabTexts(), "Noname_1.TXT|");
  // An empty text still has one line.
  EXPECT_EQ(Current().text.lineCount, 1);
  ASSERT_NE(f.FindItemByWord(LookupEditorWord("SAVE")), nullptr);
  EXPECT_EQ(f.FindItemByWord(LookupEditorWord("SAVE"))->shortcut(), QKeySequence("F2"));
  EXPECT_EQ(f.FindItemByWord(LookupEditorWord("RUNPROG")), nullptr);  // a program editor's word
  EXPECT_FALSE(f.FindItemByWord(LookupEditorWord("CLOSE"))->isEnabled());
  EXPECT_FALSE(f.FindItemByWord(LookupEditorWord("EXPORT"))->isEnabled());
}

TEST_F(EditorWindowTest, EveryEditorMenuItemCarriesAnEditorWordInBothLanguages) {
  for (int lang : {1, 2}) {
    InterfaceLanguage = lang;
    SetupLanguageFiles();
    LoadInterfaceCaptions();
    for (int kind : {3, 6, 7}) {
      Open(kind);
      EXPECT_EQ(Errors(), "") << lang << "/" << kind;
      int items = 0;
      for (QAction* a : form->menuBar()->findChildren<QAction*>()) {
        // Separators and submenu titles run no command, so they are left out of the count.
        if (a->isSeparator() || a->menu()) continue;
        ++items;
        EXPECT_FALSE(a->text().isEmpty());
      }
      // A lower bound, so that a menu that failed to load cannot pass with no items checked.
      EXPECT_GT(items, 30) << lang << "/" << kind;
      EXPECT_NE(form->FindItemByWord(LookupEditorWord("FONTSTYLE2I")), nullptr);
      form->close();
    }
  }
  InterfaceLanguage = 1;
}

TEST_F(EditorWindowTest, TypingChangesTheTextTabAndStatus) {
  TEditForm1& f = Open(3);
  QTest::keyClicks(f.View(), "abc");
  EXPECT_EQ(Current().text.text, "abc");
  // Line and column count from 1, so after three letters the cursor stands at column 4.
  EXPECT_EQ(f.findChild<QLabel*>("StatusPanel0")->text(), "1:4");
  EXPECT_EQ(f.findChild<QLabel*>("StatusPanel1")->text(), "1/3");
  // Blue marks a changed file; saving brings back the palette's text colour.
  EXPECT_EQ(f.Tabs()->tabTextColor(0), QColor(0, 0, 255));
  QTest::keyClick(f.View(), Qt::Key_Return);
  QTest::keyClick(f.View(), Qt::Key_Tab);
  // Ctrl+N enters the control character itself: N is the 14th letter, hence 0x0E.
  QTest::keyClick(f.View(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Current().text.text, "abc\r\n  \x0E");  // TAB went under the end of "abc"
  // Deleting the whole selection is one step, so a single undo below brings back both lines.
  QTest::keyClick(f.View(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(f.View(), Qt::Key_Delete);
  EXPECT_EQ(Current().text.text, "");
  QTest::keyClick(f.View(), Qt::Key_Backspace, Qt::AltModifier);  // undo
  EXPECT_EQ(Current().text.text, "abc\r\n  \x0E");
}

// One undo takes back one keystroke and Redo does it again, by keys and by the Edit menu,
// in the text, program and menu editors of both languages; a new change leaves nothing
// to redo.
TEST_F(EditorWindowTest, OneUndoTakesBackOneStepAndRedoDoesItAgainInEveryEditor) {
  for (int lang : {1, 2}) {
    InterfaceLanguage = lang;
    SetupLanguageFiles();
    LoadInterfaceCaptions();
    for (int kind : {3, 6, 7}) {
      SCOPED_TRACE(std::to_string(lang) + "/" + std::to_string(kind));
      TEditForm1& f = Open(kind);
      QAction* undo = f.FindItemByWord(LookupEditorWord("UNDO"));
      QAction* redo = f.FindItemByWord(LookupEditorWord("REDO"));
      ASSERT_TRUE(undo && redo);
      EXPECT_EQ(redo->text(), lang == 1 ? QString("Redo") : QString::fromUtf8("Повтори"));
      QTest::keyClick(f.View(), Qt::Key_A);
      // The texts are read back rather than written out, so the same steps serve all three kinds
      // of editor.
      const std::string one = Current().text.text;
      QTest::keyClick(f.View(), Qt::Key_B);
      const std::string two = Current().text.text;
      const QString place = f.findChild<QLabel*>("StatusPanel0")->text();
      ASSERT_NE(one, two);
      EXPECT_FALSE(redo->isEnabled());
      // Alt+Backspace undoes and the same keys with Shift redo; the menu items then repeat the
      // round trip.
      QTest::keyClick(f.View(), Qt::Key_Backspace, Qt::AltModifier);
      EXPECT_EQ(Current().text.text, one);
      EXPECT_FALSE(undo->isEnabled()) << "one step back only";
      EXPECT_TRUE(redo->isEnabled());
      QTest::keyClick(f.View(), Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier);
      EXPECT_EQ(Current().text.text, two);
      EXPECT_EQ(f.findChild<QLabel*>("StatusPanel0")->text(), place) << "the cursor as the step left it";
      undo->trigger();
      EXPECT_EQ(Current().text.text, one);
      redo->trigger();
      EXPECT_EQ(Current().text.text, two);
      // Undone again first, so that there is a step to redo which the next key must discard.
      undo->trigger();
      QTest::keyClick(f.View(), Qt::Key_C);
      const std::string three = Current().text.text;
      EXPECT_NE(three, two);
      EXPECT_FALSE(redo->isEnabled()) << "a new change leaves nothing to redo";
      // A disabled QAction ignores trigger(), so the text must stay as it is.
      redo->trigger();
      EXPECT_EQ(Current().text.text, three);
      // Marks the text as unchanged so that closing has nothing to ask.
      Current().text.modified = false;
      form->close();
    }
  }
  InterfaceLanguage = 1;
  SetupLanguageFiles();
  LoadInterfaceCaptions();
}

TEST_F(EditorWindowTest, NewCloseAndLoadManageTheTabs) {
  TEditForm1& f = Open(3);
  Word("NEWTEXT");
  Word("NEWTEXT");
  EXPECT_EQ(TabTexts(), "Noname_1.TXT|Noname_2.TXT|Noname_3.TXT|");
  // The session counts its files from 1, so this is the first tab; SelectEditorTab then brings the
  // window in line before CLOSE acts on it.
  f.Session().current = 1;
  f.SelectEditorTab(true);
  Word("CLOSE");
  EXPECT_EQ(TabTexts(), "Noname_2.TXT|Noname_3.TXT|");
  Word("NEWTEXT");
  // The freed number 1 is used again, but the new tab goes to the end.
  EXPECT_EQ(TabTexts(), "Noname_2.TXT|Noname_3.TXT|Noname_1.TXT|");
  form->close();
  Open(3);
  // The closed window's three files come back, although none of them was ever saved.
  ASSERT_EQ(form->Session().Count(), 3);
  // LOAD into a lone empty Noname_1 takes its tab.
  form.reset();
  // Forgets the three files, so the next window starts with the lone Noname_1 that LOAD may
  // replace.
  HardStackClear(*EditorStateStack(3));
  Open(3);
  dir.write("A.TXT", "alpha\r\n");
  // The missing extension is added, giving a.TXT, which finds A.TXT. The tab and title take the
  // spelling on disk, while the file's name keeps the typed one.
  chosen = "a";
  Word("LOAD");
  EXPECT_EQ(TabTexts(), "A.TXT|") << "the file as it is on disk";
  EXPECT_EQ(form->windowTitle(), "A.TXT");
  EXPECT_EQ(Current().name, "a.TXT");
  // The line end after the last line is not kept as part of the text.
  EXPECT_EQ(Current().text.text, "alpha");
  chosen = "missing";
  Word("LOAD");
  EXPECT_EQ(Errors(), ReadMessageText(1) + " missing.TXT\n") << "the name as typed";
}

TEST_F(EditorWindowTest, AThirtyThirdFileNeverTakesTheCurrentTab) {
  TEditForm1& f = Open(3);
  // Starts at 2 because Noname_1 is already open, so the loop fills the session exactly to its
  // limit.
  for (int i = 2; i <= kMaxEditorFiles; ++i) Word("NEWTEXT");
  Errors();
  TCFile* before = &Current();
  QTest::keyClicks(f.View(), "keep");
  dir.write("B.TXT", "other");
  f.OpenEditorFile("B.TXT", true);
  // The address is compared, so a different record with equal contents would not pass.
  EXPECT_EQ(&Current(), before);
  EXPECT_EQ(Current().text.text, "keep");
  EXPECT_EQ(f.Session().Count(), kMaxEditorFiles);
  // The message names the Noname text that would have been the 33rd, not B.TXT, and it is the sole
  // one.
  EXPECT_EQ(Errors(), ReadMessageText(35) + " Noname_33.TXT (32)\n");
}

TEST_F(EditorWindowTest, SavingAsksForANameForNonameFilesAndReplacesTheFile) {
  TEditForm1& f = Open(3);
  QTest::keyClicks(f.View(), "text");
  chosen = "saved";
  Word("SAVE");
  EXPECT_EQ(dir.read("saved.TXT"), "text") << "the name as typed";
  EXPECT_EQ(Current().name, "saved.TXT");
  EXPECT_FALSE(Current().text.modified);
  EXPECT_EQ(f.Tabs()->tabTextColor(0), f.palette().color(QPalette::WindowText));
}

TEST_F(EditorWindowTest, ClosingAsksForChangedFilesAndKeepsTheState) {
  dir.write("P1.PRG", "x\r\n");
  dir.write("P2.PRG", "y\r\n");
  TEditForm1& f = Open(6, "P1.PRG");
  f.OpenEditorFile("P2.PRG", true);
  QTest::keyClicks(f.View(), "z");
  answer = 2;  // Cancel keeps the window
  EXPECT_FALSE(f.close());
  // Three tabs are open but P2.PRG alone was changed, so there is one question.
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "\"P2.PRG\" " + TrimBlanks(CaptionText(125)));
  answer = 3;
  EXPECT_TRUE(f.close());
  EXPECT_EQ(dir.read("P2.PRG"), "y\r\n");  // No: not saved
  Open(6, "P1.PRG");  // already among the restored files: its tab, no new one
  EXPECT_EQ(TabTexts(), "Noname_1.PRG|P1.PRG|P2.PRG|");
  // P2.PRG was current at closing; the name given on opening decides the current tab instead.
  EXPECT_EQ(Current().name, "P1.PRG");
}

TEST_F(EditorWindowTest, ProgramLinesAreDrawnInTheirColours) {
  std::string use;
  // The command word comes from the word table, so the test does not depend on its spelling.
  GetTableWord(1, 1, use);
  dir.write("C.PRG", TrimBlanks(use) + " T: remark remark\r\nX='string' 12345\r\n");
  TEditForm1& f = Open(6, "C.PRG");
  // The values below are red, yellow, green and blue in 0x00BBGGRR order, at least 255 apart by
  // CountColour's measure, whose limit is 24. They are written straight into the record, so the
  // view has to be redrawn by hand.
  TAttrComplect& c = *Current().colours;
  // Colours apart from each other and from the smoothing's greys.
  c.c6 = 0x0000FF;
  c.c3 = 0x00FFFF;
  c.c7 = 0x00FF00;
  c.c8 = 0xFF0000;
  f.View()->DrawEditorView();
  EXPECT_GT(CountColour(0, c.c6), 30);  // the remark
  EXPECT_GT(CountColour(0, c.c3), 10);  // the command word
  EXPECT_GT(CountColour(1, c.c7), 10);  // the string
  EXPECT_GT(CountColour(1, c.c8), 5);   // the number
  QTest::keyClick(f.View(), Qt::Key_M, Qt::ControlModifier);  // highlighting off
  EXPECT_EQ(CountColour(0, c.c6), 0);
}

TEST_F(EditorWindowTest, AColourItemAsksThroughTheColourDialog) {
  TEditForm1& f = Open(6);
  TAttrComplect& c = *Current().colours;
  c.c2 = 0;
  // ExecEditorWord does not return while the modal dialog is open, so this timer, running in the
  // dialog's event loop, has to operate it. It ticks until a modal window exists, then stops
  // before clicking so that it acts once.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    answer.stop();
    w->findChild<QSlider*>("RedBar")->setValue(200);
    QTest::mouseClick(w->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
  });
  answer.start(1);
  f.ExecEditorWord(25);  // the background
  // Red alone was moved from 0 and it is the low byte, so the whole colour equals 200.
  EXPECT_EQ(c.c2, 200u);
}

TEST_F(EditorWindowTest, TheCaretBlinksByXorAndTheBlockIsDrawn) {
  TEditForm1& f = Open(3);
  QTest::keyClicks(f.View(), "hello");
  // A snapshot to compare with: hiding and showing the caret inverts the same pixels twice, which
  // must give back the identical image.
  const QImage before = f.View()->Surface();
  const bool shown = f.View()->CaretShown();
  const bool t = f.View()->HideCaret();
  EXPECT_NE(shown, f.View()->CaretShown());
  f.View()->ShowCaret(t);
  EXPECT_EQ(f.View()->Surface(), before);
  QTest::keyClick(f.View(), Qt::Key_Home, Qt::NoModifier);
  QTest::keyClick(f.View(), Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(f.View(), Qt::Key_Right, Qt::ShiftModifier);
  // Two steps right from the line's start cover "he".
  EXPECT_EQ(Current().blockEndColumn, 2);
  EXPECT_GT(CountColour(0, Current().colours->c5), 20);
}

TEST_F(EditorWindowTest, HoldingTheMouseBelowTheSurfaceScrollsAndExtendsTheBlock) {
  std::string many;
  for (int i = 0; i < 200; ++i) many += "line " + std::to_string(i) + "\r\n";
  dir.write("L.TXT", many);
  TEditForm1& f = Open(3, "L.TXT");
  EditorView* v = f.View();
  QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // The move reports the left button as held and lies 30 pixels below the view, which is what
  // starts the automatic scrolling.
  QMouseEvent move(QEvent::MouseMove, QPointF(10, v->height() + 30), v->mapToGlobal(QPointF(10, v->height() + 30)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(v, &move);
  ASSERT_TRUE(v->AutoScrolling());
  // Taken after the move, and the steps are called directly instead of waiting for a timer, so the
  // two calls must add exactly two lines.
  const int32_t top = Current().topLine;
  v->AutoScrollStep();
  v->AutoScrollStep();
  EXPECT_EQ(Current().topLine, top + 2);
  EXPECT_TRUE(HasBlock(Current()));
  // The end of the block follows the scrolling down to the last visible line, give or take one.
  EXPECT_GE(Current().blockEndLine, Current().bottomLine - 1);
  QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, QPoint(10, v->height() + 30));
  EXPECT_FALSE(v->AutoScrolling());
}

TEST_F(EditorWindowTest, ReplaceAllThroughTheMenuWordsEndsAndCounts) {
  TEditForm1& f = Open(3);
  QTest::keyClicks(f.View(), "ab ab");
  QTest::keyClick(f.View(), Qt::Key_Home);
  // The replacement contains the text searched for, so inserted text must not be searched again,
  // or replacing would never end.
  f.runSearchDialog = [](SearchTextSettings& s, bool replace) {
    s.searchText = "ab";
    s.replaceText = "xab";
    EXPECT_TRUE(replace);
    return true;
  };
  Word("REPLACE");  // one step: the occurrence at the cursor
  EXPECT_EQ(Current().text.text, "xab ab");
  QTest::keyClick(f.View(), Qt::Key_End);
  Word("SEARCHALL");  // every one in the text, wherever the cursor
  // From "xab ab" both occurrences gain an x, giving "xxab xab" and a count of 2, even though the
  // cursor was at the end.
  EXPECT_EQ(Current().text.text, "xxab xab");
  EXPECT_EQ(questions.back(), TrimBlanks(CaptionText(2)) + " 2 \"ab\"");
}

TEST_F(EditorWindowTest, RunprogAsksOnceAndClosesWithTheRunRequest) {
  dir.write("R.PRG", "x\r\n");
  TEditForm1& f = Open(6, "R.PRG");
  QTest::keyClicks(f.View(), "y");
  answer = 3;
  Word("RUNPROG");
  // The question came from RUNPROG itself; the closing that follows must not ask a second time.
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_TRUE(f.RunRequested());
  EXPECT_FALSE(f.isVisible());
  // The name is left in this global, where the main window finds the program to run.
  EXPECT_EQ(LastProgramFile, "R.PRG");
}

TEST_F(EditorWindowTest, TheFileToolHookConvertsProgramsAndMenus) {
  InstallEditorHooks();
  dir.write("P.PRG", ": note\r\n");
  // 31 converts a program and 32 a menu. The names are given in lower case but still find the
  // files.
  Hooks().OpenFileToolHook(31, "p.prg", "P.HTM");
  EXPECT_NE(dir.read("P.HTM").find("<font color=\"#C0C0C0\">: note</font>"), std::string::npos);
  dir.write("M.MNU", "MENU File (1)\r\nMENU Open (1,1) OPEN\r\n");
  // The word after the file name becomes the session id in the links, with & written as &amp; for
  // HTML. With no target name the result goes to RESULT_FILE.HTM.
  Hooks().OpenFileToolHook(32, "m.mnu abc", "");
  EXPECT_NE(dir.read("RESULT_FILE.HTM").find("sessionid=abc&amp;"), std::string::npos);
  // A number with no conversion leaves its message in RunErrorText and reports nothing through the
  // usual errors.
  Hooks().OpenFileToolHook(5, "P.PRG", "");
  EXPECT_EQ(RunErrorText, ReadMessageText(70));
  EXPECT_EQ(Errors(), "");
  // The hook is global and would otherwise stay set for later tests.
  Hooks().OpenFileToolHook = nullptr;
}

// The table window's menu commands open the editor modally; the program editor comes
// back after each RUNPROG, with the program run in between.
class EditorFromMainWindowTest : public TableWindowTest {};

// Outside the test, so that the hook's lambda needs no capture.
std::vector<std::string> gEditorLines;

TEST_F(EditorFromMainWindowTest, ProgramEditorRunsTheProgramAndOpensAgain) {
  dir.write("RUN.PRG", "x\r\n");
  TForm4 main({dir.file("qdw")});
  main.endProcess = [](int) {};
  main.show();
  ASSERT_TRUE(main.Started());
  gEditorLines.clear();
  Hooks().ExecuteCommandHook = [](const std::string& line) { gEditorLines.push_back(line); };
  LastProgramFile = "RUN.PRG";
  ProgramParameters = "7";
  int opened = 0;
  // Looks every 5 ms for the modal editor and schedules itself again until it finds one. It
  // captures itself by reference, so it must outlive the pending timers; RunBuiltinMenuCommand
  // returns after the second editor has closed.
  std::function<void()> step = [&] {
    auto* editor = qobject_cast<TEditForm1*>(QApplication::activeModalWidget());
    if (!editor) {
      QTimer::singleShot(5, step);
      return;
    }
    ++opened;
    EXPECT_EQ(editor->Session().Current()->name, "RUN.PRG");
    EXPECT_EQ(EditorKind, 6);
    // The first editor asks for a run, the second leaves, which ends the loop inside the menu
    // command.
    editor->ExecEditorWord(LookupEditorWord(opened == 1 ? "RUNPROG" : "EXIT"));
    // Armed again once, for the editor that comes back after the run; after EXIT no timer is left.
    if (opened == 1) QTimer::singleShot(5, step);
  };
  QTimer::singleShot(5, step);
  main.RunBuiltinMenuCommand(700);
  EXPECT_EQ(opened, 2);
  // One line for two editors: EXIT runs nothing. The line is the file name, a blank and the
  // parameters.
  ASSERT_EQ(gEditorLines.size(), 1u);
  EXPECT_EQ(gEditorLines[0], "RUN.PRG 7");
  EXPECT_EQ(EditorKind, -1);
}

}  // namespace
}  // namespace qdwtest

namespace qdwtest {
namespace {

// A Save as that could not write (the disk full) leaves the tab, the title and the next
// save on the file that is there, with the changes still to save; in Bulgarian a text
// never saved is named in Bulgarian on its tab and in the question.
TEST_F(EditorWindowTest, ASaveAsThatFailsLeavesTheNameOfTheFileThatIsThere) {
  // By default a write past the size limit raises SIGXFSZ, which ends the process, so this has to
  // come before the limit is lowered.
  platform::FailWritesPastFileSizeLimit();
  TEditForm1& f = Open(3);
  QTest::keyClicks(f.View(), "abc");
  chosen = dir.file("FIRST.TXT");
  Word("SAVEAS");
  ASSERT_EQ(TabTexts(), "FIRST.TXT|");
  // Changes the text again after the good save, so there is something the failed one could lose.
  QTest::keyClicks(f.View(), "d");
  rlimit was{};
  ::getrlimit(RLIMIT_FSIZE, &was);
  // Zero as the soft limit makes any write that would extend a file fail. The hard limit stays,
  // since an ordinary process could not raise it again. The limit covers the whole process, so it
  // is put back before the checks.
  const rlimit full{0, was.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &full);
  chosen = dir.file("SECOND.TXT");
  Word("SAVEAS");
  ::setrlimit(RLIMIT_FSIZE, &was);
  EXPECT_FALSE(std::filesystem::exists(dir.file("SECOND.TXT")));
  EXPECT_EQ(TabTexts(), "FIRST.TXT|");
  EXPECT_EQ(f.windowTitle(), "FIRST.TXT");
  // The name keeps the full path it was saved under, while the tab shows the last part.
  EXPECT_TRUE(Current().name.ends_with("FIRST.TXT")) << Current().name;
  EXPECT_TRUE(Current().text.modified);
  EXPECT_NE(Errors().find("SECOND.TXT"), std::string::npos) << Errors();
}

TEST_F(EditorWindowTest, ATextNeverSavedIsNamedInTheInterfacesLanguage) {
  // The language is set first, then its files and captions are loaded, and the form is opened last
  // so that it is built from them.
  InterfaceLanguage = 2;
  SetupLanguageFiles();
  LoadInterfaceCaptions();
  TEditForm1& f = Open(6);
  // The literal is UTF-8 in the source, while TabTexts returns code page 1251 bytes.
  EXPECT_EQ(TabTexts(), platform::Utf8ToCp1251("Безименен_1.PRG|"));
  QTest::keyClicks(f.View(), "x");
  answer = 2;  // Cancel
  f.close();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find(platform::Utf8ToCp1251("\"Безименен_1.PRG\"")), std::string::npos) << questions[0];
  // The cancelled window is still open with its change; No lets TearDown close it.
  answer = 3;
  InterfaceLanguage = 1;
  SetupLanguageFiles();
  LoadInterfaceCaptions();
}

}  // namespace
}  // namespace qdwtest
