// The chart editor's hole settings and picture commands by their words, with the answers
// of its text entry given by the test.
#include "kv/editors/chartedit/ChartImageCommands.h"

#include <gtest/gtest.h>

#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/chartedit/ChartPrinting.h"
#include "platform/Cp1251.h"
#include "tests/kv/editors/EditorFixture.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using namespace kv;

// Fixture with a text entry that answers at once: it notes the caption and the text offered, then
// replies with answer_, or as cancelled when that is empty. HoleSettings is global, so it is put
// back to its start values before and after each test.
class ChartImageCommands : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    HoleSettings = HoleSettingsRec{};
    EditorWindow.askText = [this](std::string_view caption, std::string_view, std::string& text) {
      caption_ = std::string(caption);
      offered_ = text;
      if (answer_.empty()) return false;
      text = answer_;
      return true;
    };
  }
  void TearDown() override {
    HoleSettings = HoleSettingsRec{};
    EditorTest::TearDown();
  }
  std::string answer_, offered_, caption_;
};

TEST_F(ChartImageCommands, HoleSettingsAreOneLineOfFilePrefixAndSize) {
  // The blanks around the slashes are dropped and the missing extension is added to the name.
  answer_ = "holes1 / * / 3000";
  ExecChartEditorCommand("SETHOLEOBJECTPREFIX");
  EXPECT_EQ(offered_, "\\HOLES.TAP/*/2000") << "the start values";
  EXPECT_EQ(caption_, "File[.TAP]/prefix/size");
  EXPECT_EQ(HoleSettings.file, "holes1.TAP") << "the name as typed";
  EXPECT_EQ(HoleSettings.prefix, "*");
  EXPECT_EQ(HoleSettings.size, 3000);
  answer_ = "other.tap/DR/size";
  ExecChartEditorCommand("SETHOLEOBJECTPREFIX");
  // The line is taken as a whole or not at all: the good file name and prefix before the bad size
  // are ignored too.
  EXPECT_EQ(HoleSettings.file, "holes1.TAP") << "a size that is no number changes nothing";
  // The offered text was noted before the second answer, so it shows the settings the first one
  // left.
  EXPECT_EQ(offered_, "holes1.TAP/*/3000");
}

TEST_F(ChartImageCommands, AnObjectIsExportedAtTheViewsZoomOnWhiteForANegativeBackground) {
  const int32_t n = AddSquare(20, 20, 60, 40);
  const std::string file = dir_.file("OBJ.BMP");
  ASSERT_TRUE(ExportChartObjectImage(file, Set().at(n), 0, 0, -1));
  // Zoom 1: the square's bounds of 41 x 21 units, two more rows below them.
  EXPECT_EQ(testsupport::ToolOutput("identify -format '%w %h' " + file), "41 23") << "an odd width as well";
  // Column 40 and row 22 are the last of the 41 by 23 picture, below the square, so this pixel
  // shows the background.
  const std::string corner = testsupport::ToolOutput("convert " + file + " -format '%[pixel:p{40,22}]' info:");
  EXPECT_EQ(corner, "srgb(255,255,255)");
}

}  // namespace
}  // namespace kvtest
