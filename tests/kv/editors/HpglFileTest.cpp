// HPGL plotter files through IMPORTHPGL2 and EXPORTHPGL2: what the reader builds from
// command sequences, the exported text, the round trip, damaged lines, and files read and
// drawn by hp2xx.
#include "kv/editors/exchange/HpglFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "tests/kv/editors/ExchangeFixture.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using namespace kv;

class Hpgl : public ExchangeTest {};

struct ImportCase {
  const char* name;
  const char* file;
  const char* contours;  // as AllContours shows them
};

TEST_F(Hpgl, ImportBuildsOneFigurePerPenDownRun) {
  const ImportCase cases[] = {
      {"a pen-up ends the run", "IN;\r\nPU0,0;\r\nPD100,0;\r\nPD100,100;\r\nPU;\r\n", "0,0>100,0>100,-100"},
      {"blank or comma between x and y", "PU10 20;\nPD30,40;\n", "10,-20>30,-40"},
      {"pen-down without pen-up starts at 0,0", "PD5,5;\nPD6,6\n", "0,0>5,-5>6,-6"},
      {"pen-up after pen-up adds nothing", "PU1,1;\nPU2,2;\nPD3,3;\n", "2,-2>3,-3"},
      {"IN drops the run being drawn", "PU1,1;\nPD2,2;\nIN;\nPD3,3;\n", "0,0>3,-3"},
      {"several commands on a line", "IN;SP1;PU0,0;PD10,0,10,10;PU;PD20,20;\n", "0,0>10,0>10,-10 / 10,-10>20,-20"},
      {"lower case words, fractions rounded", "pu0.4,0.6;pd 2.5,-3.5;\n", "0,-1>2,4"},
      {"other words are read and ignored", "CO \"a;b\";SP1;PA;PW0.3;PU1,2;PD3,4\n", "1,-2>3,-4"},
      {"two runs", "PU0,0;PD1,0;PU5,5;PD6,5;SP0;", "0,0>1,0 / 5,-5>6,-5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kv::ObjSetClear(Set());
    WriteFile("in.plt", c.file);
    Run("IMPORTHPGL2", "in.plt");
    EXPECT_EQ(AllContours(), c.contours);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
  }
}

// Plotter files mostly move with PA and PR and carry labels: the moves are drawn as a
// plotter draws them and a label's text is never read as commands.
TEST_F(Hpgl, AbsoluteAndRelativeMovesAndLabelsReadAsAPlotterReadsThem) {
  const ImportCase cases[] = {
      {"PA moves with the pen down draw", "IN;SP1;PA;PU0,0;PD;PA100,0,100,100;PU;", "0,0>100,0>100,-100"},
      {"PR moves draw from the pen", "IN;PU10,10;PR;PD5,0,0,5;PU;", "10,-10>15,-10>15,-15"},
      {"PU and PD move relatively after PR", "IN;PR;PU10,10;PD5,0;PU10,0;PD0,5;", "10,-10>15,-10 / 25,-10>25,-15"},
      {"PA switches back", "IN;PR;PU10,10;PA;PD20,20;", "10,-10>20,-20"},
      {"a label draws nothing, whatever it holds", "IN;PU0,0;PD10,0;PU;LBA;PD99,99;B\x03;PU5,5;PD6,6;",
       "0,0>10,0 / 5,-5>6,-6"},
      {"DT sets the label's terminator", "DT*;PU0,0;LBno;PD;here*PD1,1;", "0,0>1,-1"},
      {"parameters run on over lines", "PU0,0;PD10,0,\n10,10\r\n,0,10;", "0,0>10,0>10,-10>0,-10"},
      {"mnemonics without separators", "PU0,0PD3,4PU", "0,0>3,-4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kv::ObjSetClear(Set());
    WriteFile("in.plt", c.file);
    Run("IMPORTHPGL2", "in.plt");
    EXPECT_EQ(AllContours(), c.contours);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
  }
}

// The segments hp2xx draws from a plotter file, read from its own HPGL output at true size
// (hp2xx moves the drawing to start at 0,0), as "x1,y1-x2,y2" with the smaller end first.
std::multiset<std::string> Hp2xxSegments(const std::string& file) {
  const std::string text =
      testsupport::ToolOutput("hp2xx -q -t -m hpgl -f - " + file + " </dev/null 2>/dev/null");
  std::multiset<std::string> segments;
  double x = 0, y = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string cmd = text.substr(at, end - at);
    at = end + 1;
    if (cmd.size() < 3 || (cmd.compare(0, 2, "PU") != 0 && cmd.compare(0, 2, "PD") != 0)) continue;
    const double nx = std::stod(cmd.substr(2)), ny = std::stod(cmd.substr(cmd.find(',') + 1));
    if (cmd[1] == 'D') {
      std::pair<long, long> a{std::lround(x), std::lround(y)}, b{std::lround(nx), std::lround(ny)};
      if (b < a) std::swap(a, b);
      segments.insert(std::to_string(a.first) + "," + std::to_string(a.second) + "-" + std::to_string(b.first) + "," +
                      std::to_string(b.second));
    }
    x = nx;
    y = ny;
  }
  return segments;
}

// Ours the same way: y turned back up and the drawing moved to start at 0,0.
std::multiset<std::string> ImportedSegments() {
  long minX = LONG_MAX, minY = LONG_MAX;
  std::vector<std::pair<std::pair<long, long>, std::pair<long, long>>> all;
  const kv::ObjSetType& set = *kv::ChartEdit.mainSet;
  for (int32_t i = 1; i <= set.count; ++i)
    for (const auto& c : set.at(i).poly->contours) {
      std::pair<long, long> from{long(c->start.x), -long(c->start.y)};
      for (const TNodeObj* n = c->first; n; n = n->next) {
        const std::pair<long, long> to{long(n->anchor.x), -long(n->anchor.y)};
        all.push_back({from, to});
        from = to;
      }
    }
  for (const auto& [a, b] : all) {
    minX = std::min({minX, a.first, b.first});
    minY = std::min({minY, a.second, b.second});
  }
  std::multiset<std::string> segments;
  for (auto [a, b] : all) {
    a = {a.first - minX, a.second - minY};
    b = {b.first - minX, b.second - minY};
    if (b < a) std::swap(a, b);
    segments.insert(std::to_string(a.first) + "," + std::to_string(a.second) + "-" + std::to_string(b.first) + "," +
                    std::to_string(b.second));
  }
  return segments;
}

TEST_F(Hpgl, Hp2xxDrawsTheSameSegmentsFromAbsoluteAndRelativeMoves) {
  if (testsupport::RunTool("command -v hp2xx >/dev/null").status != 0) GTEST_SKIP() << "hp2xx not installed";
  WriteFile("HAND.PLT",
            "IN;SP1;\nPA;PU1000,1000;PD2000,1000,2000,2000;\n"
            "PR;PD-1000,0,0,-1000;PU500,500;PD200,0;\n"
            "PA;PU3000,3000;PR;PD100,100;PA;PD3000,3500;PU;\n"
            "pu4000,4000;pd4000,4500,\n4500,4500;PU;SP0;\n");
  const auto reference = Hp2xxSegments(dir_.file("HAND.PLT"));
  ASSERT_EQ(reference.size(), 9u);
  Run("IMPORTHPGL2", "hand.plt");
  EXPECT_EQ(ImportedSegments(), reference);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  // hp2xx's own file of the same drawing: absolute moves with fractions, on one line.
  testsupport::RunTool("hp2xx -q -t -m hpgl -f " + dir_.file("HP.PLT") + " " + dir_.file("HAND.PLT") +
                       " </dev/null 2>&1");
  ObjSetClear(Set());
  Run("IMPORTHPGL2", "hp.plt");
  EXPECT_EQ(ImportedSegments(), reference);
}

TEST_F(Hpgl, DamagedPenMovesAreSkippedAndReported) {
  WriteFile("bad.plt", "PU0,0;\nPD#,1;\nPD10,0;\nPD1,2,3;\nPD99999999999,1;\nPD10,10;\nPU\n");
  Run("IMPORTHPGL2", "bad.plt");
  EXPECT_EQ(AllContours(), "0,0>10,0>10,-10");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("3 damaged lines skipped (lines 2, 4, 5)"), std::string::npos) << messages_[0];
}

// A contour holds 16,000 points: a longer pen-down run keeps its first 16,000, and the
// import says how many were left out and on which line each run passed the cap, beside
// the damaged lines it names.
TEST_F(Hpgl, PointsPastAContoursCapAreLeftOutAndSaid) {
  std::string file = "PU0,0;\n";
  for (int i = 1; i <= 20000; ++i) file += "PD" + std::to_string(i) + ",0;\n";
  // Line 20002: a damaged move; line 20003: a run of 16,001 points on one line.
  file += "PD#,1;\nPU0,5;PD";
  for (int i = 1; i <= 16001; ++i) file += (i > 1 ? "," : "") + std::to_string(i) + ",5";
  file += ";\nPU0,9;PD1,9;PU;\n";
  WriteFile("long.plt", file);
  Run("IMPORTHPGL2", "long.plt");
  ASSERT_EQ(Set().count, 3);
  EXPECT_EQ(Set().at(1).poly->contour(1).count, 16000);
  EXPECT_EQ(Set().at(1).poly->contour(1).last->anchor.x, 16000) << "the run's first points are kept";
  EXPECT_EQ(Set().at(2).poly->contour(1).count, 16000);
  EXPECT_EQ(Set().at(3).poly->contour(1).count, 1) << "a short run after them is whole";
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("1 damaged line skipped (line 20002); "
                              "4001 points left out: a contour holds at most 16000 (lines 16002, 20003)"),
            std::string::npos)
      << messages_[0];
}

TEST_F(Hpgl, ImportWithoutAnExtensionAddsPltAndCanBeUndone) {
  AddSquare(0, 0, 10, 10);
  WriteFile("DRAW.PLT", "PU0,0;\nPD1,1;\n");
  Run("IMPORTHPGL2", "draw");
  EXPECT_EQ(Set().count, 2);
  EXPECT_EQ(dialogs_, std::vector<std::string>{"28 open "});
  EditorButtonClick(SBUndo, false);
  EXPECT_EQ(Set().count, 1);
}

TEST_F(Hpgl, AMissingFileIsReported) {
  Run("IMPORTHPGL2", "none.plt");
  EXPECT_EQ(Set().count, 0);
  EXPECT_NE(shown_.find("Cannot read file"), std::string::npos) << shown_;
}

TEST_F(Hpgl, ExportWritesEveryFigureAsPenMoves) {
  auto f = Figure({{{100, 200}, {300, 200}, {300, 400}}});
  ASSERT_TRUE(ObjSetAddPoly(Set(), f));
  CurrentEditorFile = "C:\\CH\\A.KVC";
  Run("EXPORTHPGL2", "out");
  EXPECT_EQ(dialogs_, std::vector<std::string>{"28 save C:\\CH\\A.PLT"});
  EXPECT_EQ(Written("OUT.PLT"),
            "CO \"Exported by Velka Vector Editor C:\\CH\\A.KVC\"\r\n"
            "SP1;\r\nPU100,-200;\r\nPD300,-200;\r\nPD300,-400;\r\nSP0;\r\n");
}

TEST_F(Hpgl, AnExportedDrawingReadsBackInPlace) {
  auto f = Figure({Square(-50, -60, 70, 80), {{1, 2}, {-3, 4}, {5, -6}}});
  ASSERT_TRUE(ObjSetAddPoly(Set(), f));
  AddSquare(1000, 1000, 1200, 1100);
  const std::string before = AllContours();
  Run("EXPORTHPGL2", "round.plt");
  ObjSetClear(Set());
  Run("IMPORTHPGL2", "round.plt");
  // Each contour comes back as a figure of its own.
  std::string joined = before;
  for (size_t at; (at = joined.find('|')) != std::string::npos;) joined.replace(at, 1, " / ");
  EXPECT_EQ(AllContours(), joined);
}

TEST_F(Hpgl, AnExistingFileIsReplacedOnlyAfterYes) {
  WriteFile("KEEP.PLT", "old");
  EditorWindow.askYesNo = [this](std::string_view, std::string_view text) {
    questions_.emplace_back(text);
    return false;
  };
  Run("EXPORTHPGL2", "keep.plt");
  EXPECT_EQ(Written("KEEP.PLT"), "old");
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_NE(questions_[0].find("KEEP.PLT"), std::string::npos);
}

TEST_F(Hpgl, AFileThatCannotBeCreatedIsReported) {
  AddSquare(0, 0, 10, 10);
  Run("EXPORTHPGL2", "nofolder/x.plt");
  // The file and the system's reason.
  EXPECT_NE(shown_.find("Cannot write file "), std::string::npos) << shown_;
  EXPECT_NE(shown_.find("nofolder/x.plt (No such file or directory)"), std::string::npos) << shown_;
}

// hp2xx rasterises what we write to the same pixels as the same shapes written by hand,
// and its own HPGL output (every command on one line, fractions) reads back here.
TEST_F(Hpgl, Hp2xxDrawsAndWritesWhatWeReadAndWrite) {
  if (testsupport::RunTool("command -v hp2xx >/dev/null").status != 0) GTEST_SKIP() << "hp2xx not installed";
  auto f = Figure({Square(0, 0, 4000, 3000), {{500, 500}, {3500, 2500}, {500, 2500}}});
  ASSERT_TRUE(ObjSetAddPoly(Set(), f));
  Run("EXPORTHPGL2", "ours.plt");
  WriteFile("REF.PLT",
            "IN;SP1;PU0,0;PD4000,0,4000,-3000,0,-3000,0,0;PU500,-500;PD3500,-2500,500,-2500;PU;SP0;\n");
  const auto pixels = [&](const std::string& file) {
    const std::string pbm = dir_.file(file + ".pbm");
    testsupport::RunTool("hp2xx -q -m pbm -f " + pbm + " " + dir_.file(file) + " </dev/null 2>&1");
    std::string bytes;
    platform::ReadWholeFile(pbm, bytes);
    int64_t black = 0;
    // P4 header: three lines of text, then packed bits.
    size_t at = 0;
    for (int lines = 0; lines < 2 && at != std::string::npos; ++lines) at = bytes.find('\n', at + 1);
    for (size_t i = at == std::string::npos ? bytes.size() : at + 1; i < bytes.size(); ++i)
      black += __builtin_popcount(uint8_t(bytes[i]));
    return black;
  };
  const int64_t ours = pixels("ours.plt");
  EXPECT_GT(ours, 100);
  EXPECT_EQ(ours, pixels("REF.PLT"));

  testsupport::RunTool("hp2xx -q -m hpgl -f " + dir_.file("BACK.PLT") + " " + dir_.file("ours.plt") +
                       " </dev/null 2>&1");
  ObjSetClear(Set());
  Run("IMPORTHPGL2", "back.plt");
  ASSERT_EQ(Set().count, 2);
  EXPECT_EQ(Set().at(1).poly->contour(1).count, 4);
  EXPECT_EQ(Set().at(2).poly->contour(1).count, 2);
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace kvtest
