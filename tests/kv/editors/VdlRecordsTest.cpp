// Record files through IMPORTVDL: single lines and table rows become selected vector
// texts at the view's zoom, words in any case, value counts that place nothing, and
// damaged records skipped with a report.
#include "kv/editors/exchange/VdlRecords.h"

#include <gtest/gtest.h>

#include "kv/chart/objects/RunText.h"
#include "tests/kv/editors/ExchangeFixture.h"

namespace kvtest {
namespace {

using namespace kv;

// Writes small record files, imports them through the IMPORTVDL command and compares the text
// objects that appear in the chart set. Each object is flattened into one string of text, position
// and height, so a case can state its whole result in a line. Positions come from the record's y
// less the font size, divided by the view's zoom.
class Vdl : public ExchangeTest {
 protected:
  // "text@x,y h<height>" for every object, joined by " / ".
  static std::string Texts() {
    std::string s;
    for (int32_t i = 1; i <= Set().count; ++i) {
      const KvChartObject& o = Set().at(i);
      EXPECT_EQ(o.attr.kind, kKindRunText);
      const TRunTextObj& t = *o.runText;
      s += (i > 1 ? " / " : "") + t.text + "@" + std::to_string(t.position.x) + "," + std::to_string(t.position.y) +
           " h" + std::to_string(t.block.options.textHeight);
    }
    return s;
  }
  // Set and messages are emptied first, so each import is judged alone; dialogs_ is not cleared
  // and keeps growing over the cases.
  void Import(const std::string& records) {
    ObjSetClear(Set());
    messages_.clear();
    WriteFile("in.vdl", records);
    Run("IMPORTVDL", "in");
  }
};

TEST_F(Vdl, LinesAndTableRowsBecomeSelectedTexts) {
  // y is the record's y less the size: 50 - 12 = 38. SETBLOCK 100 to 200 with 4 rows steps by 25,
  // so the second row is at 125 - 12 = 113, and a cell without a tab stop, like c, is dropped. The
  // order of cases matters too: the size of 24 and the tabs of one file must not carry over into
  // the next.
  const struct {
    const char* name;
    const char* records;
    const char* texts;
  } cases[] = {
      {"one line, the default size 12", "WRITETEXT\t100\t50\tHello\r\n", "Hello@100,38 h4"},
      {"words in any case, blanks around", "  writeText \t1\t20\ta\nWriteText\t2\t20\tb\n", "a@1,8 h4 / b@2,8 h4"},
      {"a size of 24", "FONTSIZE\t24\nWRITETEXT\t0\t24\tx\n", "x@0,0 h9"},
      {"empty text, two or four values place nothing",
       "WRITETEXT\t1\t2\t\nWRITETEXT\t1\t2\nWRITETEXT\t1\t2\tx\ty\nWRITETEXT\n", ""},
      {"rows one step apart from the first row",
       "SETBLOCK\t100\t200\t4\nSETTABS\t10\t50\nWBLOCK\ta\tb\tc\nWBLOCK\t\td\n",
       "a@10,88 h4 / b@50,88 h4 / d@50,113 h4"},
      {"rows before tabs place nothing but count",
       "SETBLOCK\t0\t100\t10\nWBLOCK\tlost\nSETTABS\t5\nWBLOCK\tkept\n", "kept@5,-2 h4"},
      {"a text rectangle moves the first row, not the step",
       "SETBLOCK\t0\t100\t10\nSETTABS\t5\nTEXTRECT\t1\t2\t40\t90\nWBLOCK\tr\n", "r@5,28 h4"},
      {"other words and lines are ignored", "TITLE\tx\nFONTBOLD\t1\nnothing here\n\nDRAWLINE\t1\t2\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Import(c.records);
    EXPECT_EQ(Texts(), c.texts);
    EXPECT_EQ(ChartEdit.selection->count, Set().count);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
  }
  EXPECT_EQ(dialogs_.front(), "22 open ");
}

TEST_F(Vdl, PositionsAndSizesFollowTheZoom) {
  ViewZoom = 0.5;
  Import("WRITETEXT\t100\t50\tHello\n");
  // Zoom 0.5 doubles the chart units: x = 100 / 0.5 = 200 and y = (50 - 12) / 0.5 = 76. The height
  // matches that of size 24 at zoom 1.
  EXPECT_EQ(Texts(), "Hello@200,76 h9");
  int32_t color = 0;
  ASSERT_TRUE(GetSolidFill(Set().at(1).runText->outline, color));
  EXPECT_EQ(color, 0xFFFFFF);
}

TEST_F(Vdl, DamagedRecordsAreSkippedAndReported) {
  // Five lines fail for different reasons: no rows to divide by, a coordinate that is no number, a
  // negative size, 51 tab stops and a position far out of range. The sixth must still be placed,
  // at y = 13 - 12 = 1.
  Import(
      "SETBLOCK\t0\t100\t0\n"  // no rows: no step
      "WRITETEXT\tx\t1\tbad\n"
      "FONTSIZE\t-5\n"
      "SETTABS\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16\t17\t18\t19\t20\t21\t22\t23\t24\t25\t26"
      "\t27\t28\t29\t30\t31\t32\t33\t34\t35\t36\t37\t38\t39\t40\t41\t42\t43\t44\t45\t46\t47\t48\t49\t50\t51\n"
      "WRITETEXT\t1e300\t1\tfar\n"
      "WRITETEXT\t1\t13\tgood\n");
  EXPECT_EQ(Texts(), "good@1,1 h4") << "the size stays 12";
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("5 damaged lines skipped (lines 1, 2, 3, 4, 5)"), std::string::npos) << messages_[0];
}

}  // namespace
}  // namespace kvtest
