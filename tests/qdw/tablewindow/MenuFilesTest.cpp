/*
 * Feeds small menu files to the main menu, utility menu and popup readers and compares the result
 * with a one-line text form of the tree. A line is first prepared, then parsed into caption,
 * level, command and shortcut, and the readers hang the items under their headings. Command texts
 * go into a list shared through one pointer, and a menu item keeps its place in that list as its
 * tag. Errors are compared as text, so the order in which they are posted counts too.
 */
#include "qdw/tablewindow/MenuFiles.h"

#include <gtest/gtest.h>

#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/RunError.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"

using namespace qdw;

namespace {

// The language files and captions are loaded first because the expected errors and captions are
// built from them. TearDown frees the command list while the foundation stacks still exist.
class MenuFilesTest : public qdwtest::TableWindowTest {
 protected:
  void SetUp() override {
    TableWindowTest::SetUp();
    CreateFoundationStacks();
    SetProgramFolder(dir.path());
    SetupLanguageFiles();
    LoadInterfaceCaptions();
    ClearErrorState();
  }
  void TearDown() override {
    FreeMenuCommands(commands);
    ClearErrorState();
    ClearRunError();
    FreeFoundationStacks();
    TableWindowTest::TearDown();
  }
  // Reading the errors does not clear them, so a test that goes on to provoke another error has to
  // call ClearErrorState in between.
  std::string Errors() const {
    std::string all;
    for (int i = 0; i < ErrorCount(); ++i) all += ErrorTextAt(i) + "\n";
    return all;
  }
  // The tree as text: caption[tag,key,shift] with children in braces.
  static std::string Tree(const MenuNode& n) {
    std::string s = n.caption;
    // The brackets are left out when tag and key are both 0, which is how a submenu without a
    // command shows: Sub{Deep[2,0,0];}.
    if (n.tag || n.key) s += "[" + std::to_string(n.tag) + "," + std::to_string(n.key) + "," + std::to_string(n.shiftState) + "]";
    if (!n.children.empty()) {
      s += "{";
      for (const auto& c : n.children) s += Tree(*c) + ";";
      s += "}";
    }
    return s;
  }
  std::string Bar(const std::vector<std::unique_ptr<MenuNode>>& bar) {
    std::string s;
    for (const auto& h : bar) s += Tree(*h) + "|";
    return s;
  }
  // Stays null until a first command is stored. Tests also free it halfway and go on with the same
  // pointer, so freeing must leave it ready for the next reader.
  HardStack* commands = nullptr;
};

TEST_F(MenuFilesTest, ItemLinesGiveCaptionLevelCommandAndShortcut) {
  struct Case {
    const char* line;
    const char* caption;
    int level;
    const char* command;
    int key, shift;
  };
  // The level is the count of numbers before the zeros: (1,2) is level 2, (2,0,0) level 1. CTRL
  // counts 4 and SHIFT 1 in the shift state, together 5, and a comma or a blank may separate them.
  // A caption starting with a dash is cut to the dash alone.
  const Case cases[] = {
      {"MENU &Open (1,1) OPEN;114", "&Open", 2, "OPEN", 114, 0},
      {"MENU Two (2,0,0) T", "Two", 1, "T", 0, 0},
      {"MENU All (1,2) A;65,CTRL,SHIFT", "All", 2, "A", 65, 5},
      {"MENU Blank (1,2) A;65 CTRL", "Blank", 2, "A", 65, 4},
      {"MENU - (1,3)", "-", 2, "", 0, 0},
      {"MENU -dash (1,3)", "-", 2, "", 0, 0},
      {"MENU @hint (2,0) the hint", "@hint", 1, "", 0, 0},
  };
  for (const Case& c : cases) {
    MenuLine l;
    ASSERT_TRUE(PrepareMenuLine(c.line, 1, true, l)) << c.line;
    ParseMenuItem(l, commands);
    EXPECT_EQ(l.caption, c.caption) << c.line;
    EXPECT_EQ(l.level, c.level) << c.line;
    // Tags count from 1 and 0 means no command, while the list itself counts from 0; hence the
    // step back by one.
    EXPECT_EQ(l.tag > 0 ? HardStackTextAt(*commands, l.tag - 1) : "", c.command) << c.line;
    EXPECT_EQ(l.key, c.key) << c.line;
    EXPECT_EQ(l.shiftState, c.shift) << c.line;
  }
  EXPECT_EQ(Errors(), "");
}

TEST_F(MenuFilesTest, CommentsEmptyAndDashLinesAreSkipped) {
  MenuLine l;
  EXPECT_FALSE(PrepareMenuLine(": a comment", 1, true, l));
  EXPECT_FALSE(PrepareMenuLine("   ", 2, true, l));
  // A dash without a number in parentheses is dropped, unlike "MENU - (1,3)", which is kept as an
  // item.
  EXPECT_FALSE(PrepareMenuLine("MENU -", 3, true, l));
  // A word before the keyword is taken as a label and comes back in quotes.
  ASSERT_TRUE(PrepareMenuLine("12 MENU X (1)", 4, true, l));
  EXPECT_TRUE(l.labelled);
  EXPECT_EQ(l.label, "\"12\"");
  // The popup reader keeps the first word unless it is the local keyword.
  ASSERT_TRUE(PrepareMenuLine("Open (1) O", 5, false, l));
  EXPECT_EQ(l.text, "Open (1) O");
}

TEST_F(MenuFilesTest, BadModifierAndUnmatchedParenthesisAreErrors) {
  MenuLine l;
  // Preparing the line succeeds even with an unknown modifier; the error is posted when the item
  // is parsed.
  ASSERT_TRUE(PrepareMenuLine("MENU A (1,1) X;65,META", 1, true, l));
  ParseMenuItem(l, commands);
  EXPECT_EQ(Errors(), ReadMessageText(58) + " META\n");
  ClearErrorState();
  ASSERT_TRUE(PrepareMenuLine("MENU A ) (1,1) X", 1, true, l));
  ParseMenuItem(l, commands);
  EXPECT_NE(Errors(), "");
}

TEST_F(MenuFilesTest, MainMenuTreeFromHeadingsItemsAndEndMarkers) {
  // Sub has no command and so opens a submenu, which the captionless (1,2,9) closes; (1,1) and
  // (2,1) without captions close their headings. Tags run on across headings, skipping Sub: Open
  // 1, Deep 2, Cut 3.
  dir.write("m.mnu",
            "MENU &File (1)\r\nMENU &Open (1,1) OPEN;114\r\nMENU Sub (1,2)\r\nMENU Deep (1,2,1) DEEP\r\n"
            "MENU (1,2,9)\r\nMENU (1,1)\r\nMENU &Edit (2)\r\nMENU Cut (2,1) CUT;88,CTRL\r\nMENU (2,1)\r\n");
  std::vector<std::unique_ptr<MenuNode>> bar;
  ReadMainMenuFile("m.mnu", bar, commands);
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(Bar(bar), "&File{&Open[1,114,0];Sub{Deep[2,0,0];};}|&Edit{Cut[3,88,4];}|");
  EXPECT_EQ(GetMenuCommandText(2, commands), "DEEP");
  EXPECT_EQ(bar[0]->children[0]->name, "M1");
}

TEST_F(MenuFilesTest, UnfinishedMainMenuIsRefusedWithTheLine) {
  // The closing line for File is missing. The error names the last line read, 2, and the
  // half-built bar is not handed out.
  dir.write("m.mnu", "MENU &File (1)\r\nMENU &Open (1,1) OPEN\r\n");
  std::vector<std::unique_ptr<MenuNode>> bar;
  ReadMainMenuFile("m.mnu", bar, commands);
  EXPECT_EQ(Errors(), "bad main menu\nm.mnu(2)\n");
  EXPECT_TRUE(bar.empty());
  ClearErrorState();
  ReadMainMenuFile("none.mnu", bar, commands);
  EXPECT_EQ(Errors(), ReadMessageText(1) + " none.mnu\n");
}

TEST_F(MenuFilesTest, ItemWithoutOpenHeadingIsATreeError) {
  // The item arrives before a heading is open. The error quotes the item and is followed by the
  // file name and line.
  dir.write("m.mnu", "MENU &Open (1,1) OPEN\r\n");
  std::vector<std::unique_ptr<MenuNode>> bar;
  ReadMainMenuFile("m.mnu", bar, commands);
  EXPECT_EQ(Errors(), ReadMessageText(65) + " /&Open (1,1) OPEN\nm.mnu(1)\n");
}

TEST_F(MenuFilesTest, MenuCommandOutOfRangeIsError64) {
  // Without a list a tag gives an empty text and no error. Once a list exists, a tag past its end,
  // here 2 with one entry, posts error 64.
  EXPECT_EQ(GetMenuCommandText(1, nullptr), "");
  EXPECT_EQ(Errors(), "");
  commands = NewHardStack(kMenuCommandCount, 256);
  HardStackPushText(*commands, "ONE");
  EXPECT_EQ(GetMenuCommandText(1, commands), "ONE");
  EXPECT_EQ(GetMenuCommandText(2, commands), "");
  EXPECT_EQ(Errors(), ReadMessageText(64) + " 2\n");
}

// Stands in for real font measuring: 8 wide for each character and 12 high, so button places can
// be worked out by hand.
void FixedMeasure(const std::string& text, int32_t& w, int32_t& h) {
  w = static_cast<int32_t>(text.size()) * 8;
  h = 12;
}

TEST_F(MenuFilesTest, UtilMenuButtonsHintsAndDropDowns) {
  dir.write("u.mnu",
            "MENU One (1) RUN1\r\nMENU @hint (1,0) first button\r\nMENU Two (2)\r\nMENU @hint (2,0) second\r\n"
            "MENU A (2,1) DO-A\r\nMENU B (2,2) DO-B\r\n");
  UMenuSet set;
  ReadUtilMenuFile("u.mnu", set, commands, FixedMeasure);
  EXPECT_EQ(Errors(), "");
  ASSERT_EQ(set.items.size(), 2u);
  EXPECT_EQ(set.items[0]->command, "RUN1");
  EXPECT_EQ(set.items[0]->hint, "first button");
  EXPECT_EQ(set.items[1]->hint, "second");
  EXPECT_EQ(set.items[0]->left, 4);
  // The button starts at 4, "One" takes 3*8=24 and 4 more follow, giving 32; the next button
  // starts 2 further on, at 34.
  EXPECT_EQ(set.items[0]->right, 4 + 3 * 8 + 4);
  EXPECT_EQ(set.items[1]->left, set.items[0]->right + 2);
  ASSERT_TRUE(set.items[1]->popup);
  // The drop-down tags start at 2 because RUN1 already took the first place in the list.
  EXPECT_EQ(Tree(*set.items[1]->popup), "{A[2,0,0];B[3,0,0];}");
  // Read without a measure and placed afterwards, the buttons land in the same places.
  FreeMenuCommands(commands);
  UMenuSet later;
  ReadUtilMenuFile("u.mnu", later, commands, nullptr);
  // With no measure the text counts as 0 wide, which leaves just the margin of 4 until the buttons
  // are placed.
  EXPECT_EQ(later.items[1]->right, later.items[1]->left + 4);
  PlaceUserButtons(later, FixedMeasure);
  for (size_t i = 0; i < 2; ++i) {
    const UMenuItem &a = *set.items[i], &b = *later.items[i];
    EXPECT_EQ(std::vector<int32_t>({b.left, b.top, b.right, b.bottom}), std::vector<int32_t>({a.left, a.top, a.right, a.bottom})) << i;
  }
}

TEST_F(MenuFilesTest, PopupItemsNestByLevel) {
  // Popup lines have no keyword and no closing lines: the numbers alone set the depth, and a
  // smaller level ends the submenu. The letter passed in becomes the start of the item names.
  dir.write("p.mnu", "Top (1) T\r\nInner (1,1) I\r\nNext (1) :\r\n");
  MenuNode root;
  ReadPopupMenuSection("p.mnu", root, commands, 'U');
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(Tree(root), "{Top[1,0,0]{Inner[2,0,0];};Next[3,0,0];}");
  EXPECT_EQ(root.children[0]->name, "U1");
}

TEST_F(MenuFilesTest, ShippedMenusReadInBothLanguages) {
  for (const char* s : {"E", "L"}) {
    std::vector<std::unique_ptr<MenuNode>> bar;
    ReadMainMenuFile(std::string("QdWTableMenu") + s + ".mnu", bar, commands);
    EXPECT_EQ(Errors(), "") << s;
    EXPECT_EQ(bar.size(), 8u) << s;
    EXPECT_GT(commands ? commands->count : 0, 80) << s;
    // The list is freed between readers so that the tags of the next menu start again at 1.
    FreeMenuCommands(commands);
    UMenuSet set;
    ReadUtilMenuFile(std::string("QdWUtilMenu") + s + ".mnu", set, commands, FixedMeasure);
    EXPECT_EQ(Errors(), "") << s;
    EXPECT_EQ(set.items.size(), 3u) << s;
    FreeMenuCommands(commands);
    MenuNode root;
    ReadPopupMenuSection(std::string("QdWPopupMenu") + s + ".mnu", root, commands, 'U');
    EXPECT_EQ(Errors(), "") << s;
    EXPECT_EQ(root.children.size(), 4u) << s;
    FreeMenuCommands(commands);
  }
}

TEST_F(MenuFilesTest, BuiltinMenuHasEveryHeadingAndItsShortcuts) {
  const auto bar = BuildBuiltinMenu();
  ASSERT_EQ(bar.size(), 8u);
  EXPECT_EQ(bar[0]->caption, CaptionText(27));
  // The built-in menu takes no command list; its tags are fixed item numbers such as 102 and 601,
  // not places in a list.
  EXPECT_EQ(bar[0]->children[1]->tag, 102);
  EXPECT_EQ(ShortcutText(bar[0]->children[1]->key, bar[0]->children[1]->shiftState), "F3");
  EXPECT_EQ(ShortcutText(bar[0]->children.back()->key, bar[0]->children.back()->shiftState), "Alt+X");
  EXPECT_EQ(bar[6]->children[0]->tag, 601);
  EXPECT_EQ(ShortcutText(bar[6]->children[0]->key, bar[6]->children[0]->shiftState), "Shift+F10");
}

}  // namespace

namespace {

// Inputs the menu fuzzer found, kept beside the tests: each reads without a crash and
// leaves no item whose tag points past its command list.
TEST_F(MenuFilesTest, FuzzerFindsReadCleanly) {
  namespace fs = std::filesystem;
  const fs::path finds = fs::path(testsupport::TestSourceDir()) / "qdw/tablewindow/fuzz-finds";
  int files = 0;
  for (const auto& e : fs::directory_iterator(finds)) {
    ++files;
    // The same name is used for each input, so the copy must be allowed to overwrite the one
    // before.
    fs::copy_file(e.path(), dir.file("in.mnu"), fs::copy_options::overwrite_existing);
    UMenuSet set;
    ReadUtilMenuFile("in.mnu", set, commands, FixedMeasure);
    // A refused file must leave nothing behind, neither buttons nor a command list.
    if (IsErrorPending()) {
      EXPECT_TRUE(set.items.empty()) << e.path();
      EXPECT_EQ(commands, nullptr) << e.path();
    }
    for (const auto& b : set.items) {
      if (!b->popup) continue;
      for (const auto& c : b->popup->children) EXPECT_LE(c->tag, commands ? commands->count : 0) << e.path();
    }
    FreeMenuCommands(commands);
    ClearErrorState();
  }
  // An empty folder would pass the loop without checking anything.
  EXPECT_GE(files, 1);
}

// A menu file indented and spaced with tabs reads as one with blanks; a quoted text in a
// command keeps its tab.
TEST_F(MenuFilesTest, TabsIndentAndSeparateAsBlanksDo) {
  // The (1, 1) inside the command belongs to the command text, since the item's own numbers were
  // already read from the first parentheses.
  dir.write("m.mnu",
            "MENU\t&File\t(1)\r\n\tMENU\t&Open (1,1)\tPUT T(1, 1) 'a\tb';114\r\n\tMENU (1,1)\r\n");
  std::vector<std::unique_ptr<MenuNode>> bar;
  ReadMainMenuFile("m.mnu", bar, commands);
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(Bar(bar), "&File{&Open[1,114,0];}|");
  EXPECT_EQ(GetMenuCommandText(1, commands), "PUT T(1, 1) 'a\tb'");
}

}  // namespace
