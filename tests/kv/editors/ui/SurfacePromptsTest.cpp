// The surface commands in the chart editor window, their questions asked by the real
// dialog and answered as a user types: every prompt shows its whole text and proposed
// answer; a sphere raster too long for any machine is refused before it is built, in
// the configuration's language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>

#include <memory>
#include <string>
#include <vector>

#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/exchange/Surfaces.h"
#include "kv/editors/ui/EditorDialogs.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "tests/kv/editors/ui/EditorWindowFixture.h"
#include "tests/kv/editors/GCodeReader.h"
#include "tests/kv/editors/ui/QuestionFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ModalWindow.h"

namespace kvtest {
namespace {

using namespace kv;

class SurfacePrompts : public ChartEditorWindow {
 protected:
  void TearDown() override {
    answers_.reset();
    SurfaceSet = 0;
    Surface = SurfaceParameters{};
    ChartEditorWindow::TearDown();
  }
  // Each question the editor asks takes the next text typed and OK; with none left, Cancel.
  void Answer(std::vector<const char*> typed) {
    typed_ = std::move(typed);
    shownWhole_.clear();
    proposed_.clear();
    answers_ = std::make_unique<QTimer>();
    answers_->setInterval(0);
    QObject::connect(answers_.get(), &QTimer::timeout, [this] {
      auto* d = qobject_cast<TKvOKGeneralDlg*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible()) return;
      shownWhole_.push_back(ShownWholeIn(*d));
      proposed_.push_back(d->Edit1->text().toStdString());
      ShotOf(*d, ("surface-question-" + std::to_string(++shots_)).c_str());
      if (typed_.empty()) return d->CancelBtn->click();
      // Null: the proposed answer as it stands.
      if (typed_.front()) testsupport::Retype(d->Edit1, typed_.front());
      typed_.erase(typed_.begin());
      d->OKBtn->click();
    });
    answers_->start();
  }
  static void ShotOf(QWidget& w, const char* name) {
    const QByteArray folder = qgetenv("KVSUITE_SHOTS");
    if (!folder.isEmpty()) w.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
  }

  std::unique_ptr<QTimer> answers_;
  std::vector<const char*> typed_;
  std::vector<bool> shownWhole_;
  std::vector<std::string> proposed_;
  int shots_ = 0;
};

TEST_F(SurfacePrompts, EveryPromptShowsItsWholeTextAndProposedAnswer) {
  const std::string file = ChartOf("PROMPTS.KVC", {Square(60, 60, 100, 100)});
  Edit(file, [&](TVEForm&) {
    for (const char* word :
         {"SPHERE", "COLORSURFACERELIEF", "CYLINDER", "ELLIPSOIDE", "SLANTSURFACE", "TRIANGLEBYDISTANCES"}) {
      SCOPED_TRACE(word);
      Answer({});
      ExecChartEditorCommand(word);
      ASSERT_EQ(shownWhole_.size(), 1u);
      EXPECT_TRUE(shownWhole_[0]);
    }
  });
  EXPECT_EQ(SurfaceSet, 0) << "every prompt was cancelled";
}

TEST_F(SurfacePrompts, ARasterOfTooManyLinesIsRefusedBeforeItIsBuiltInTheConfigurationsLanguage) {
  const std::string file = ChartOf("RASTER.KVC", {Square(60, 60, 100, 100)});
  struct Case {
    const char* configuration;
    std::string message;
  } cases[] = {
      {"KvDefault.cfg", "The raster would take more than 10,000,000 lines: nothing was written"},
      {"KvDefaultBG.cfg", platform::Utf8ToCp1251("Растерът би имал над 10 000 000 реда: нищо не е записано")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configuration);
    ASSERT_NO_FATAL_FAILURE(RestartIn(c.configuration));
    errors_.clear();
    Edit(file, [&](TVEForm&) {
      // A step of one unit around a sphere of 100 km: some 10^15 lines.
      Answer({"x0, y0, z-100000000, r100000000, s1", "45"});
      ExecChartEditorCommand("SPHERE");
      const auto dialog = EditorWindow.fileDialog;
      EditorWindow.fileDialog = [this](int32_t, std::string_view, bool) { return dir_.file("BIG.TAP"); };
      ExecChartEditorCommand("SPHERERASTER");
      EditorWindow.fileDialog = dialog;
    });
    EXPECT_EQ(errors_, std::vector<std::string>{c.message});
    EXPECT_FALSE(platform::FileExists(dir_.file("BIG.TAP")));
  }
}

// Each generator of machine files that has no path to write says so, before it asks for
// a file, and writes none; its questions propose what they accept, and its save dialog
// names its type. Each row runs on an empty chart from the shipped defaults.
TEST_F(SurfacePrompts, AGeneratorWithNothingToWriteSaysSoAndItsQuestionsSayWhatTheyAre) {
  const std::string file = ChartOf("NOTHING.KVC", {});
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::vector<const char*>>> commands;  // a word and what is typed
    const char* said;                                                         // null: nothing
    bool written;
  } cases[] = {
      {"a sphere smaller than its step", {{"SPHERE", {"x0, y0, z-10, r10, s62"}}, {"SPHERERASTER", {nullptr}}},
       "The spiral has no point: the step is too large for the radius", false},
      {"the sphere as proposed", {{"SPHERE", {nullptr}}, {"SPHERERASTER", {nullptr}}}, nullptr, true},
      {"a pyramid shorter than its step", {{"PYRAMID", {}}, {"PYRAMIDRASTER", {nullptr}}},
       "The spiral has no point: the step is too large for the pyramid", false},
      {"the pyramid as proposed", {{"PYRAMID", {}}, {"PYRAMIDRASTER", {nullptr}}}, nullptr, true},
      {"HPGL of a chart without figures", {{"EXPORTHPGL2", {}}}, "The chart holds no figure to plot", false},
      {"the holes file of no hole", {{"CREATEHOLEFILE", {}}}, "No object is selected: nothing was written", false},
      {"marking no hole", {{"CREATEHOLEFILE1", {}}}, "No object is selected: no hole was marked", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface = SurfaceParameters{};
    SurfaceSet = 0;
    errors_.clear();
    const std::string out = dir_.file("OUT.TAP");
    std::filesystem::remove(out);
    std::vector<QStringList> filters;  // of each file dialog shown
    QTimer files;
    QObject::connect(&files, &QTimer::timeout, [&] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible()) return;
      filters.push_back(d->nameFilters());
      d->selectFile(QString::fromStdString(out));
      static_cast<QDialog*>(d)->accept();
    });
    files.start(5);
    Edit(file, [&](TVEForm&) {
      for (const auto& [word, typed] : c.commands) {
        Answer(typed);
        const bool pyramid = std::string(word) == "PYRAMID";
        if (pyramid)
          testsupport::WhenModal<TConfirmPolyDlg>([&c](TConfirmPolyDlg* d) {
            // The step: longer than the pyramid's side, for the row that wants no path.
            if (c.said) testsupport::Retype(d->Edit3, "50000");
            d->OKBtn->click();
          });
        ExecChartEditorCommand(word);
        answers_.reset();
        for (const std::string& p : proposed_)
          if (std::string(word).find("RASTER") != std::string::npos) {
            double v = 0;
            EXPECT_TRUE(TryTextToReal(p, v) && v > 0) << word << " proposed " << p;
          }
      }
    });
    files.stop();
    EXPECT_EQ(platform::FileExists(out), c.written);
    if (c.said) {
      ASSERT_EQ(errors_.size(), 1u);
      EXPECT_EQ(errors_[0].rfind(c.said, 0), 0u) << errors_[0];
      if (std::string(c.commands.back().first).find("RASTER") != std::string::npos) {
        EXPECT_TRUE(filters.empty()) << "no file is asked for a raster of no point";
      }
    } else {
      EXPECT_TRUE(errors_.empty()) << errors_.front();
      ASSERT_EQ(filters.size(), 1u);
      EXPECT_TRUE(filters[0].value(0).startsWith("G-code files (*.TAP")) << filters[0].value(0).toStdString();
      EXPECT_GT(std::filesystem::file_size(out), 1000u);
    }
  }
}

// Every surface kind, set through its menu item and prompt, then a selected square
// exported through Exchange > Export G-code: a G-code reader finds every cut at the same
// depth below the surface, the depth of #511 that a flat export cuts at. The heights are
// the surfaces' own, worked out here from their definitions (the pyramid's from the
// surface itself).
TEST_F(SurfacePrompts, EverySurfaceKindCutsAtTheCuttingLevelBelowItsSurface) {
  const auto sphere = [](double x, double y) {
    const double q = 200000.0 * 200000.0 - x * x - y * y;
    return (q > 0 ? std::sqrt(q) : 0) - 200000;
  };
  const auto cylinder = [](double x, double y) {
    const double a = 30 * std::numbers::pi / 180, r = std::cos(a) * y - std::sin(a) * x, q = 40000.0 * 40000.0 - r * r;
    return (q > 0 ? std::sqrt(q) : 0) - 20000;
  };
  const auto ellipsoid = [](double x, double y) {
    const double q = 50000.0 * 50000.0 - x * x - (y / 0.5) * (y / 0.5);
    return (q > 0 ? std::sqrt(q) : 0) - 10000;
  };
  const auto slant = [](double x, double y) {
    // A plane through the y axis' parallel at the origin with height -5000 at (20000, 5000).
    return -5000 * (std::round(x) * 20000 + std::round(y) * 5000) / (20000.0 * 20000 + 5000.0 * 5000);
  };
  const auto pyramid = [](double x, double y) { return SurfaceHeight(0, x, y); };
  struct Case {
    const char* item;
    const char* typed;
    std::function<double(double, double)> height;  // chart units; none: flat
  } cases[] = {
      {"&No surface bodies", nullptr, nullptr},
      {"&Sphere...", "x0, y0, z-200000, r200000, s5000", sphere},
      {"&Cylinder...", "a30, x0, y0, z-20000, r40000, s5000", cylinder},
      {"&Ellipsoid...", "a1, b0.5, x0, y0, z-10000, r50000, s5000", ellipsoid},
      {"S&lant plane...", "x20000, y5000, z-5000, s5000", slant},
      {"&Pyramid...", nullptr, pyramid},
  };
  const std::string file = ChartOf("MILL.KVC", {Square(-30000, -30000, 30000, 30000)});
  Edit(file, [&](TVEForm& f) {
    f.buttons[SBSelectAG]->click();
    ASSERT_EQ(SelectionText(), "1");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.item);
      Item(f, "&No surface bodies")->trigger();
      if (c.typed) Answer({c.typed});
      if (std::string(c.item) == "&Pyramid...")
        testsupport::WhenModal<TConfirmPolyDlg>([](TConfirmPolyDlg* d) { d->OKBtn->click(); });
      Item(f, c.item)->trigger();
      answers_.reset();
      ASSERT_EQ(SurfaceSet != 0, c.height != nullptr);
      const std::string tap = dir_.file("MILL.TAP");
      std::filesystem::remove(tap);
      testsupport::WhenModal<QFileDialog>([&tap](QFileDialog* d) {
        d->selectFile(QString::fromStdString(tap));
        static_cast<QDialog*>(d)->accept();
      });
      Item(f, "Export &G-code...")->trigger();
      const GCodeMoves program(testsupport::ReadFile(tap));
      ASSERT_EQ(program.vars.count(511), 1u);
      const double level = program.vars.at(511);
      // Every cutting move, the flat plunge too, with the depth it is made at.
      int cuts = 0;
      for (const auto& m : program.moves) {
        if (m.g != 1) continue;
        const double surface = c.height ? c.height(m.x * 1000, -m.y * 1000) / 1000 : 0;
        EXPECT_NEAR(m.z - surface, level, 0.01) << "at " << m.x << ", " << m.y;
        ++cuts;
      }
      EXPECT_GE(cuts, c.height ? 40 : 4);
    }
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

}  // namespace
}  // namespace kvtest
