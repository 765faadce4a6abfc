// Dialog descriptions run through the line executor against a window that notes what it
// is asked to build and closes with a chosen button.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/dialogs/DialogForms.h"
#include "kv/language/scripts/ProgramCashObj.h"
#include "tests/kv/language/ProgramFolderFixture.h"

namespace kvtest {
namespace {

using namespace kv;

// Outlives its window, so a test can look at it after the dialog has closed. radioIndex stays at
// -2 when SelectRadioItem is never called.
struct Built {
  std::string caption;
  int32_t left = 0, top = 0;
  std::vector<DialogControlPlan> controls;
  std::map<int32_t, std::string> texts;  // entry texts by entry number
  std::vector<std::string> radioItems;
  int32_t radioIndex = -2;
};
// One record for each window in the order they are made, so an outer dialog comes before those
// nested in it.
std::vector<Built> Windows;
int32_t CloseWith = kModalOk;

// A window without a screen. It keeps an index into Windows rather than a reference, because a
// nested dialog adds a record and the vector may then move its elements.
class NotingWindow : public DialogWindow {
 public:
  explicit NotingWindow(size_t n) : n_(n) {}
  void AddControl(int32_t entry, const DialogControlPlan& plan) override {
    Windows[n_].controls.push_back(plan);
    Windows[n_].texts[entry] = plan.text;
  }
  void AddRadioItem(std::string_view caption) override { Windows[n_].radioItems.emplace_back(caption); }
  void SelectRadioItem(int32_t index) override { Windows[n_].radioIndex = index; }
  // There is no control on a screen to hold a value, so both directions work on entry.value
  // itself.
  void GetValue(const DialogControlEntry& entry, TypedValue& value) override { CopyValue(entry.value, value); }
  void SetValue(DialogControlEntry& entry, const TypedValue& value) override { CopyValue(value, entry.value); }
  void PrepareEntry(DialogControlEntry&, const TableSettings&) override {}
  // Returns at once, so SHOW never waits for a user; a test picks the answer through CloseWith
  // beforehand.
  int32_t ShowModal() override { return CloseWith; }
  // Hands back the text AddControl was given, as if the user had typed nothing. This relies on
  // entry.position being the number AddControl received; for an unknown one the map gives an empty
  // text.
  std::string FinishEntry(DialogControlEntry& entry, bool) override { return Windows[n_].texts[entry.position]; }
  void RefreshTable(const DialogControlEntry&, int32_t) override {}
  std::string TableQuery(const DialogControlEntry&, std::string_view) override { return {}; }
  void SetEnabled(bool) override {}

 private:
  size_t n_;
};

class DialogForms : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    Windows.clear();
    CloseWith = kModalOk;
    // The record is added before the window is made, so the new window's index is the size less
    // one. Width and height are dropped.
    DialogWindowFactory.make = [](std::string_view caption, int32_t left, int32_t top, int32_t, int32_t) {
      Windows.push_back({std::string(caption), left, top, {}, {}, {}, -2});
      return std::unique_ptr<DialogWindow>(new NotingWindow(Windows.size() - 1));
    };
  }
  void TearDown() override {
    // Resets the whole factory, so fixedCharWidth, which one test sets, goes as well.
    DialogWindowFactory = {};
    ProgramFolderTest::TearDown();
  }
  // Runs a line; the result text when the dialog closed with OK, else "-", or the error.
  std::string Line(const std::string& line) {
    bool ok = false;
    std::string result;
    // The form being built outlasts the call, so a test can give FORM, BUTTON and SHOW as separate
    // lines.
    LoadDialogForm(line, ok, result);
    // An error counts before ok, and is cleared so that the next line starts without one.
    if (CurrentError.flag) {
      const std::string text = "error: " + CurrentError.text;
      ClearAllErrors();
      return text;
    }
    // An empty result is not "-": a dialog closed with OK but without entries gives "", while a
    // FORM line not yet shown gives "-".
    return ok ? result : "-";
  }
};

TEST_F(DialogForms, NestedFilesCascadeAndLeaveTheOuterDialogWhole) {
  dir_.write("INNER.DLG", "FORM ('Inner', 100, 100, 50, 50)\r\nOPTIONS RESULT\r\nENTRY (1, 1, 'I', 5, 20, 'in')\r\nSHOW\r\n");
  dir_.write("MIDDLE.DLG", "FORM ('Middle', 100, 100, 50, 50)\r\nINNER\r\nSHOW\r\n");
  dir_.write("OUTER.DLG",
             "FORM ('Outer', 100, 100, 50, 50)\r\nOPTIONS RESULT\r\nENTRY (1, 1, 'O', 5, 20, 'out')\r\nMIDDLE\r\nSHOW\r\n");
  // INNER asks for a result too, but its 'in' must not replace the outer dialog's own 'out'.
  EXPECT_EQ(Line("OUTER"), "out");
  ASSERT_EQ(Windows.size(), 3u);
  EXPECT_EQ(Windows[0].left, 100);
  // Each level moves the window by 10 both ways: 100, then 110, then 120.
  EXPECT_EQ(Windows[1].left, 110) << "one level in";
  EXPECT_EQ(Windows[2].top, 120) << "two levels in";
}

TEST_F(DialogForms, RadioGroupsGetTheirItemsAndTheSelectionOnTheNextWord) {
  // The 3 selects the third item. The items follow the group's line, so the selection has to wait
  // for the first word that is no RADIOITEM, here SHOW.
  dir_.write("R.DLG",
             "FORM ('R', 1, 1, 50, 50)\r\nOPTIONS RESULT\r\nRADIOGROUP (1, 1, 40, 40, 3, 'Pick')\r\nRADIOITEM ('a')\r\n"
             "RADIOITEM ('b')\r\nRADIOITEM ('c')\r\nSHOW\r\n");
  EXPECT_EQ(Line("R"), "");
  ASSERT_EQ(Windows.size(), 1u);
  EXPECT_EQ(Windows[0].radioItems, (std::vector<std::string>{"a", "b", "c"}));
  // Counted from 0, so the third item is 2.
  EXPECT_EQ(Windows[0].radioIndex, 2);
  EXPECT_EQ(Line("FORM ('x', 1, 1, 1, 1)"), "-");
  // The group of the dialog closed earlier does not count for the new form.
  EXPECT_EQ(Line("RADIOITEM ('d')"), "error: cannot add radiocheck because there is no RadioGroup here");
  // Closes the form opened above, so that it does not stay open past this test.
  Line("SHOW");
}

TEST_F(DialogForms, MalformedLinesAndWordsSayWhatIsWrong) {
  EXPECT_EQ(Line(""), "error: " + GetSystemMessage(162));
  EXPECT_EQ(Line("LABEL (1, 1, 'x')"), "error: No form defined before this line ");
  EXPECT_EQ(Line("FORM ('F', 1, 'top', 1, 1)"), "error: bad Dialog line \"('F', 1, 'top', 1, 1)\"");
  // From here on a form is open, so the lines below fail for their own faults and not for want of
  // a form.
  EXPECT_EQ(Line("FORM ('F', 1, 1, 1, 1)"), "-");
  EXPECT_EQ(Line("BUTTON (1, 1, 1, 1, 'b', 1)"), "error: bad Button line \"(1, 1, 1, 1, 'b', 1)\"");
  EXPECT_EQ(Line("BUTTON (1, 1, 1, 1, 'b', 0, 'GO(1)')"), "error: No program code is loaded for the buttons") << "no code loaded, no program running";
  EXPECT_EQ(Line("OPTIONS NOSUCH (1)"), "error: " + GetErrorMessage(38) + " NOSUCH (1)");
  // The refused value is reported in capitals, though the line has it in small letters.
  EXPECT_EQ(Line("OPTIONS BUTTON (FONTSIZE:huge)"), "error: " + GetErrorMessage(62) + " HUGE");
  EXPECT_EQ(Line("NOTAWORD"), "error: " + GetErrorMessage(38) + " NOTAWORD");
  EXPECT_EQ(Line("LIMIT = 5"), "-") << "a name and a value set a global variable";
  // CODE adds the extension .PCC to the bare name it is given.
  EXPECT_EQ(Line("CODE ('NONE')"), "error: " + GetErrorMessage(40) + " NONE.PCC");
  Line("SHOW");
}

// A description runs whole or not at all. Its text may take 65,500 bytes, each line break
// counted as two (CR LF) whatever the file holds: one with LF line ends that passes that is
// refused before a line runs, naming the file and the line where it passed, never run cut
// (its cut last line said to be a bad line that is whole in the file).
TEST_F(DialogForms, ADescriptionPastTheTextLimitIsRefusedWholeNotRunCut) {
  // The only entry comes after the padding, so the result 'whole' shows that the text was read to
  // its end.
  const auto description = [](size_t bytes) {
    std::string text = "FORM ('Big', 1, 1, 200, 200)\nOPTIONS RESULT\n";
    while (text.size() < bytes) text += ": note\n";
    return text + "ENTRY (155, 10, 'Last', 60, 100, 'whole')\nSHOW\n";
  };
  // A note line takes 7 bytes in the file but counts as 8. So 50,000 bytes count as about 57,000
  // and fit, while 63,000 count as about 72,000 and pass the limit.
  const std::string fits = description(50000), passes = description(63000);
  // Makes sure the file's own size is below the limit, so that only the counting of line breaks
  // can refuse it.
  ASSERT_LT(passes.size(), 65500u);
  dir_.write("FITS.DLG", fits);
  EXPECT_EQ(Line("FITS"), "whole");
  dir_.write("Passes.dlg", passes);
  Windows.clear();
  // The line asks for PASSES, and the message gives the name in the file's own spelling.
  const std::string said = Line("PASSES");
  EXPECT_EQ(said.rfind("error: " + GetErrorMessage(36) + " Passes.dlg (line ", 0), 0u) << said;
  EXPECT_TRUE(Windows.empty()) << "no line ran";
}

TEST_F(DialogForms, ParametersBindTheScriptsArgumentsInLineOrder) {
  // Arguments go by the order of the PARAMETER lines, not by their numbers: FIRST has the number 2
  // but takes 'Title'. A name may stand with or without quotes.
  dir_.write("P.DLG",
             "PARAMETER 2, 'first'\r\nPARAMETER 1, second\r\nFORM (FIRST, 1, 1, 10, 10)\r\nOPTIONS RESULT\r\n"
             "ENTRY (1, 1, 'x', 1, 1, SECOND)\r\nSHOW\r\n");
  EXPECT_EQ(Line("P ('Title', 'value')"), "value");
  EXPECT_EQ(Windows.back().caption, "Title");
  // One argument for two parameters is an error, not an empty value.
  EXPECT_EQ(Line("P ('only one')").rfind("error: " + GetErrorMessage(139), 0), 0u);
}

TEST_F(DialogForms, HotKeysGoToTheNextButtonOnly) {
  dir_.write("DLGCODE.KVP", "MODULE DLGCODE;\rFUNCTION GO(N: NUMBER): TEXT;\rBEGIN\rRESULT '';\rEND;\rBEGIN\rEND.\r");
  // Has to come before CODE, which loads the compiled program, and the buttons' calls are looked
  // up in that.
  CompileProgramFile(dir_.file("DLGCODE.KVP"));
  ASSERT_FALSE(CompileError.flag) << CompileError.text;
  EXPECT_EQ(Line("FORM ('F', 1, 1, 1, 1)"), "-");
  EXPECT_EQ(Line("CODE ('DLGCODE')"), "-");
  EXPECT_EQ(Line("CODE ('DLGCODE')"), "error: already loaded \"DLGCODE\"");
  EXPECT_EQ(Line("OPTIONS BUTTON (FKEY:F5)"), "-");
  EXPECT_EQ(Line("BUTTON (1, 1, 1, 1, 'a', 0, 'GO(1)')"), "-");
  EXPECT_EQ(Line("BUTTON (1, 1, 1, 1, 'b', 0, 'NOSUCH(1)')"), "error: Bad procedure name \"NOSUCH\"");
  EXPECT_EQ(Line("BUTTON (1, 1, 1, 1, 'c', 0, 'GO(2)')"), "-");
  // Read before SHOW, which closes the form.
  TDFSet* set = CurrentDialogSet();
  ASSERT_NE(set, nullptr);
  // 116 is the key code of F5, and buttons are counted from 1, so this is button 'a'.
  EXPECT_EQ(FindHotKeyButton(*set, 116), 1);
  EXPECT_EQ(set->entries[0].source, "1");
  // Button 'c' has no key, because 'a' used up the option.
  EXPECT_EQ(set->entries.back().hotKey, 0);
  EXPECT_EQ(Line("SHOW"), "");
}

TEST_F(DialogForms, GenerateWritesADialogOfTheBasesColumns) {
  // Two columns, 8 and 4 characters wide, so a record takes 12.
  dir_.write("PEOPLE.FMT", "8\r\n4\r\n");
  // Twelve blanks, one record's length, stand before the record itself: "Ann" filled to 8 and "30"
  // filled to 4.
  dir_.write("PEOPLE.BSF", std::string(12, ' ') + "Ann     30  ");
  DialogWindowFactory.fixedCharWidth = [] { return 8; };
  EXPECT_EQ(Line("GENERATE ('PEOPLE', 'ASKPEOPLE.DLG')"), "-");
  const std::string text = dir_.read("ASKPEOPLE.DLG");
  // The width comes to 64 + 16 + 40 = 120, where 64 is the 8-character column at 8 per character,
  // as in the ENTRY line below.
  EXPECT_EQ(text.substr(0, text.find('\r')), "FORM ('PEOPLE',100,100," + std::to_string(8 * 8 + 2 * 8 + 40) + ",125)");
  EXPECT_NE(text.find("ENTRY (10,35,'1A:',30,64,'')"), std::string::npos) << text;
  EXPECT_NE(text.find("SHOW (0,0)"), std::string::npos);
  // With Cancel the line gives "-" whatever the entries hold.
  CloseWith = kModalCancel;
  EXPECT_EQ(Line("ASKPEOPLE"), "-") << "the generated file runs";
  EXPECT_EQ(Windows.back().controls.size(), 5u);
}

// A form whose lines are indented and spaced with tabs reads as one with blanks.
TEST_F(DialogForms, TabsIndentAndSeparateAsBlanksDo) {
  // The tab inside the quotes belongs to the text and must come through unchanged, unlike those
  // between words.
  dir_.write("TABS.DLG", "FORM\t('Tabs', 100, 100, 50, 50)\r\n\tOPTIONS\tRESULT\r\n"
                         "\tENTRY\t(1, 1, 'T', 5, 20, 'a\tb')\r\n\tSHOW\r\n");
  EXPECT_EQ(Line("TABS"), "a\tb");
  ASSERT_EQ(Windows.size(), 1u);
  EXPECT_EQ(Windows[0].caption, "Tabs");
}

}  // namespace
}  // namespace kvtest
