// The surface commands in the chart editor window, their questions asked by the real
// dialog and answered as a user types: every prompt shows its whole text and proposed
// answer; a sphere raster too long for any machine is refused before it is built, in
// the configuration's language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/exchange/Surfaces.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "tests/kv/editors/ui/EditorWindowFixture.h"
#include "tests/kv/editors/ui/QuestionFixture.h"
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
    answers_ = std::make_unique<QTimer>();
    answers_->setInterval(0);
    QObject::connect(answers_.get(), &QTimer::timeout, [this] {
      auto* d = qobject_cast<TKvOKGeneralDlg*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible()) return;
      shownWhole_.push_back(ShownWholeIn(*d));
      ShotOf(*d, ("surface-question-" + std::to_string(++shots_)).c_str());
      if (typed_.empty()) return d->CancelBtn->click();
      testsupport::Retype(d->Edit1, typed_.front());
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

}  // namespace
}  // namespace kvtest
