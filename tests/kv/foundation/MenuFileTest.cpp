// Menu files into menu trees: nesting, commands and shortcuts, comments, labels and the
// faults that leave an empty menu.
#include <gtest/gtest.h>

#include <functional>

#include "ErrorStateReset.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/MenuFile.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

// Fixture for both menu readers. GoogleTest builds a new object for each test, so the folder, the
// tree and the command store start fresh, while the error state is global and has to be reset
// before and after.
class MenuFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorState();
    // Expected texts are built with GetErrorMessage, so the message file is named before a test
    // body runs.
    ErrorMessageFileName = testsupport::BinDir() + "/KvErrorMessages.bsf";
  }
  void TearDown() override { ResetErrorState(); }

  // The file name stays the same on each call: a later text replaces the earlier one, and error
  // texts that quote the path can be compared exactly.
  std::string Write(std::string_view text) { return dir_.write("TEST.MNU", text); }
  // The error stack, oldest first, one text a line.
  static std::string Errors() {
    std::string out;
    // The stack pointer may be null when nothing has been reported, which gives an empty text;
    // HardStackText counts entries from 0.
    for (int32_t i = 0; ErrorTextStack && i < ErrorTextStack->count; ++i) out += HardStackText(*ErrorTextStack, i) + "\n";
    return out;
  }
  // The tree as text: caption[tag,name,hint,key+mods]{items}.
  static std::string Describe(const std::vector<std::unique_ptr<MenuItemDef>>& items) {
    // Works by recursion: a submenu is described inside the braces of its owner. Hint, shortcut
    // and braces are left out when empty or zero, so a plain head reads "File[0,M0]".
    std::string out;
    for (const auto& i : items) {
      out += i->caption + "[" + std::to_string(i->tag) + "," + i->name;
      if (!i->hint.empty()) out += "," + i->hint;
      if (i->keyCode) out += "," + std::to_string(i->keyCode) + "+" + std::to_string(i->modifiers);
      out += "]";
      if (!i->items.empty()) out += "{" + Describe(i->items) + "}";
    }
    return out;
  }

  testsupport::TempDir dir_;
  MenuTree menu_;
  MenuCommandStore store_;
};

TEST_F(MenuFile, AHeadItsItemAndTheClosingLineMakeAMenuOnTheBar) {
  ReadMenuFile(menu_, store_, Write("M File (1)\nM Open (0,1) OPEN X ; 79 CTRL\nM (0,1)\n"));
  EXPECT_EQ(Errors(), "");
  // The tag is the 1-based place of the command in the store, and 0 marks an item without one.
  // CTRL shows up as modifier value 1.
  EXPECT_EQ(Describe(menu_.items), "File[0,M0]{Open[1,M1,OPEN X,79+1]}");
  std::string called;
  CallMenuItemCommand(store_, 1, [&](const std::string& c) { called = c; });
  EXPECT_EQ(called, "OPEN X");
  called.clear();
  // Tag 0 has no command, so the callback must not run; clearing the text first keeps the earlier
  // result from hiding a call.
  CallMenuItemCommand(store_, 0, [&](const std::string& c) { called = c; });
  EXPECT_EQ(called, "");
}

TEST_F(MenuFile, CaptionsLevelsCommentsAndSubMenus) {
  ReadMenuFile(menu_, store_,
               Write(": a comment\n"
                     "\n"
                     "M Edit (1,0,0)\n"
                     "M ---- (0,1)\n"
                     "M Two\xB7words (0,1) TWO ; 65 CTRL,ALT, SHIFT\n"
                     "M More (0,1)\n"
                     "M Deep (0,0,1) DEEP\n"
                     "M (0,0,1)\n"
                     "M Last (0,1) LAST\n"
                     "M (0,1)\n"
                     "M @note (0,1) just a note\n"));
  EXPECT_EQ(Errors(), "");
  // A run of dashes becomes the caption "-", byte B7 becomes a blank, and the @note line adds no
  // item. CTRL, ALT and SHIFT together give 7. Names may repeat, since "-" and "Two words" are
  // both M1; tags of items with commands do not.
  EXPECT_EQ(Describe(menu_.items),
            "Edit[0,M0]{-[0,M1]Two words[1,M1,TWO,65+7]More[0,M2]{Deep[2,M2,DEEP]}Last[3,M3,LAST]}");
}

TEST_F(MenuFile, FaultsLeaveAnEmptyMenuAndNameTheLine) {
  struct Case {
    const char* text;
    std::string errors;
  };
  const std::string file = dir_.file("TEST.MNU");
  // Each fault leaves two entries: the message, then the file with its place. The place is the
  // counted line, or the number the line itself starts with, in quotes, as for "12". A menu
  // without its closing line is reported at the last line read.
  const Case cases[] = {
      {"M File (1)\nM Open (0,1) OPEN\n", "bad main menu\n" + file + "(2)\n"},
      {"M File (1)\n12 M Open (0,1) OPEN ; 79 META\n",
       GetErrorMessage(38) + " META\n" + file + "(\"12\")\n"},
      {"M File) (1)\n", GetErrorMessage(23) + " M File) (1)\n" + file + "(1)\n"},
      {"M Open (0,0,1) OPEN\n", GetErrorMessage(39) + " /M Open (0,0,1) OPEN\n" + file + "(1)\n"},
      // Levels beyond the menu's eleven are the file's fault.
      {"M Deep (0,0,0,0,0,0,0,0,0,0,0,1) DEEP\n",
       GetErrorMessage(39) + " /M Deep (0,0,0,0,0,0,0,0,0,0,0,1) DEEP\n" + file + "(1)\n"},
      {"M Deep (0,0,0,0,0,0,0,0,0,0,1)\n", GetErrorMessage(39) + " /M Deep (0,0,0,0,0,0,0,0,0,0,1)\n" + file + "(1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Errors pile up on one stack, so it is emptied before each case; otherwise the exact
    // comparison would include the previous fault.
    ResetErrorState();
    ReadMenuFile(menu_, store_, Write(c.text));
    EXPECT_EQ(Errors(), c.errors);
    EXPECT_TRUE(menu_.items.empty());
  }
  ResetErrorState();
  ReadMenuFile(menu_, store_, dir_.file("NONE.MNU"));
  EXPECT_EQ(Errors(), GetErrorMessage(40) + " " + dir_.file("NONE.MNU") + "\n");
}

TEST_F(MenuFile, PopupLinesMayBeginWithTheMenuWordAndNestByLevel) {
  ReadPopupMenuFile(Write("\xCC\xC5\xCD\xDE Copy (1) COPY\n"
                          "Copy (1) COPY\n"
                          "Other Copy (1) COPY\n"
                          "Sub (1)\n"
                          "Inner (0,1) INNER\n"
                          "@hint (0,1) a note\n"),
                    menu_, store_, 'P');
  EXPECT_EQ(Errors(), "");
  // The leading Cyrillic menu word is dropped from the caption, but "Other" stays. Unlike in the
  // main menu, an @ line becomes an item here, with tag 0 and its text as the hint.
  EXPECT_EQ(Describe(menu_.items),
            "Copy[1,P1,COPY]Copy[2,P2,COPY]Other Copy[3,P3,COPY]Sub[0,P0]{Inner[4,P4,INNER]}@hint[0,P1,a note]");
}

// A level list too long for a value list stops the file and clears the command store:
// no item is left whose command is gone.
TEST_F(MenuFile, ALevelListOfManyEmptyEntriesLeavesNoItemWithoutItsCommand) {
  for (const int commas : {70, 110}) {
    SCOPED_TRACE(commas);
    const std::string text = "Open (1) OPEN\nSave (1) SAVE\nMENU (0,1" + std::string(static_cast<size_t>(commas), ',') + ") CMD\n";
    ResetErrorState();
    MenuTree popup;
    MenuCommandStore store;
    ReadPopupMenuFile(Write(text), popup, store, 'P');
    EXPECT_NE(Errors().find("Bad Popup Menu"), std::string::npos);
    // Held in a std::function so that the lambda can call itself for the items below. A tag above
    // the store's count would point at a command that is gone; with no store, only tag 0 passes.
    std::function<void(const std::vector<std::unique_ptr<MenuItemDef>>&)> check = [&](const auto& items) {
      for (const auto& i : items) {
        EXPECT_LE(i->tag, store ? store->count : 0) << i->caption;
        check(i->items);
      }
    };
    check(popup.items);
    if (store) FreeHardStack(store);
  }
}

TEST_F(MenuFile, TheStoreHoldsAHundredCommands) {
  // The return value is the 1-based place that items keep as their tag, so 0 is free to mean that
  // nothing was stored.
  for (int i = 1; i <= 100; ++i) EXPECT_EQ(StoreMenuCommand("C" + std::to_string(i), store_), i);
  EXPECT_EQ(StoreMenuCommand("  ", store_), 0);
  EXPECT_EQ(StoreMenuCommand("ONE MORE", store_), 0);
  EXPECT_EQ(InternalError.text, "Kv Hard stack over");
}

// Lines indented and spaced with tabs read as those with blanks.
TEST_F(MenuFile, TabsIndentAndSeparateAsBlanksDo) {
  ReadMenuFile(menu_, store_, Write("M\tFile\t(1)\n\tM\tOpen (0,1)\tOPEN X ; 79 CTRL\n\tM (0,1)\n"));
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(Describe(menu_.items), "File[0,M0]{Open[1,M1,OPEN X,79+1]}");
}

}  // namespace
}  // namespace kvtest
