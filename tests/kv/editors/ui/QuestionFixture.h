#pragma once
// The chart editor without its window, its questions asked by the real dialogs and
// answered offscreen as a user types: the text question of the window and the integer
// question of the chart dialogs.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

#include <string>

#include "kv/chart/editing/NodeCommands.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "platform/Cp1251.h"
#include "platform/qt/QtText.h"
#include "tests/kv/editors/NodeEditFixture.h"
#include "tests/support/ModalWindow.h"  // Retype

namespace kvtest {

// Whether the prompt is shown uncut and the proposed answer from its first character to
// its last, as the dialog stands when it is asked.
inline bool ShownWholeIn(kv::TKvOKGeneralDlg& d) {
  const QLabel& l = *d.Label1;
  const bool prompt = l.wordWrap() ? l.heightForWidth(l.width()) <= l.height()
                                   : l.sizeHint().width() <= l.width() && l.sizeHint().height() <= l.height();
  const bool inside = d.Bevel1->rect().contains(l.geometry()) && d.rect().contains(d.Bevel1->geometry());
  d.Edit1->end(false);
  const bool answer = d.Edit1->cursorPositionAt(QPoint(d.Edit1->height() / 4, d.Edit1->height() / 2)) == 0;
  d.Edit1->home(false);
  return prompt && inside && answer;
}

class QuestionTest : public NodeEditTest {
 protected:
  void SetUp() override {
    NodeEditTest::SetUp();
    kv::EditorWindow.askText = [](std::string_view caption, std::string_view prompt, std::string& text) {
      return kv::AskText(caption, prompt, text);
    };
    kv::AskChartInteger = kv::AskInteger;
  }
  void TearDown() override {
    EXPECT_FALSE(pending_) << "a question was expected and never asked";
    pending_ = false;
    timer_.reset();
    kv::AskChartInteger = nullptr;
    NodeEditTest::TearDown();
  }

  // The next question is answered by typing `typed` (null: the start text as it is)
  // and OK, or by Cancel.
  void Answer(const char* typed, bool ok = true) {
    asked_ = {};
    pending_ = true;
    typed_ = typed;
    ok_ = ok;
    if (timer_) return;
    // The fixture's own poll, so an answer never outlives the test.
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(0);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
      auto* d = qobject_cast<kv::TKvOKGeneralDlg*>(QApplication::activeModalWidget());
      if (!pending_ || !d || !d->isVisible()) return;
      pending_ = false;
      asked_.caption = platform::FromQString(d->windowTitle());
      asked_.prompt = platform::FromQString(d->Label1->text());
      asked_.start = platform::FromQString(d->Edit1->text());
      if (typed_) testsupport::Retype(d->Edit1, typed_);
      // With KVSUITE_SHOTS set, each question is saved as the user saw it.
      if (const QByteArray folder = qgetenv("KVSUITE_SHOTS"); !folder.isEmpty())
        d->grab().save(QString::fromLocal8Bit(folder) + "/question-" + QString::number(++shots_) + ".png");
      (ok_ ? d->OKBtn : d->CancelBtn)->click();
    });
    timer_->start();
  }
  void Run(const char* word, const char* typed, bool ok = true) {
    Answer(typed, ok);
    kv::ExecChartEditorCommand(word);
  }

  static std::string Box(int32_t p) {
    const kv::IRectObj b = Bounds(p);
    return std::to_string(b.x1) + "," + std::to_string(b.y1) + " " + std::to_string(b.x2) + "," +
           std::to_string(b.y2);
  }
  static std::string Cp(const char* utf8) { return platform::Utf8ToCp1251(utf8); }

  struct {
    std::string caption, prompt, start;
  } asked_;
  bool pending_ = false;
  const char* typed_ = nullptr;
  bool ok_ = true;
  std::unique_ptr<QTimer> timer_;
  int shots_ = 0;
};

}  // namespace kvtest
