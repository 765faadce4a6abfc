// Keystroke latency of Kv's program editor on a 64 KB program, beside QPlainTextEdit with
// a QSyntaxHighlighter that colours with the same line classifier and keyword lists. One
// iteration is one key (a letter, then Backspace, so the text keeps its size) delivered
// to the window as a key event, followed by a synchronous repaint of the text area;
// Enter and Backspace show a keystroke that moves every line below. Both views are
// 1000 x 700 with the caret in the middle of the text.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QWindow>

#include <string>
#include <vector>

#include "kv/foundation/TextRoutines.h"
#include "kv/language/editor/KvTextEdit.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "platform/Cp1251.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/FontTable.h"

namespace {

// About as many words as the program editor's lists hold (59 and 78).
std::vector<std::string> Words(const char* stem, int n) {
  std::vector<std::string> w;
  for (int i = 0; i < n; ++i) w.push_back(stem + std::to_string(i));
  // These three go into both lists, making 56 + 3 = 59 words and 75 + 3 = 78; ProgramText uses all
  // three.
  w.push_back("BEGIN");
  w.push_back("END");
  w.push_back("IF");
  return w;
}

kv::TEditorMode Mode() {
  kv::TEditorMode m;
  m.fileType = 1;
  m.keywords1 = Words("CMD", 56);
  m.keywords2 = Words("FN", 75);
  return m;
}

// 64 KB of program lines, CR LF between them.
std::string ProgramText() {
  const char* lines[] = {"BEGIN { open the table }", "  X := 'some text' + 12.5;", "  IF X > 1 THEN",
                         "    CMD12 A, B, 'c'; // a call", "    Y := FN7(X) * 3.25;", "END;"};
  std::string t;
  // Six lines with their CR LF take 134 bytes, so the pattern runs about 477 times. Size is tested
  // before a line is added, so the text ends with the line that reaches 64000.
  for (int i = 0; t.size() < 64000; ++i) {
    if (!t.empty()) t += "\r\n";
    t += lines[i % 6];
  }
  return t;
}

// sendEvent runs the handlers before it returns and does not take ownership, so both events can
// live on the stack.
void Press(QWidget* w, Qt::Key key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// The native window may not exist yet, hence the null test. After 50 rounds it goes on regardless;
// the last call handles what the expose left queued.
void Expose(QWidget* w) {
  for (int i = 0; i < 50 && !(w->windowHandle() && w->windowHandle()->isExposed()); ++i) QApplication::processEvents();
  QApplication::processEvents();
}

// Installed as an event filter on the painted widget. Returning false lets the event go on, so
// counting does not stop the painting.
struct PaintCounter : QObject {
  long paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
} gPaints;

class SameHighlighter : public QSyntaxHighlighter {
 public:
  SameHighlighter(QTextDocument* d, const kv::TAttrComplect& c) : QSyntaxHighlighter(d), mode_(Mode()) {
    // The order must match the numbers slot() returns: 0 plain text, 1 remark, 2 string, 3 number,
    // 4 and 5 the keyword lists.
    const int32_t colours[6] = {c.text, c.remark, c.string, c.number, c.keyword1, c.keyword2};
    for (int i = 0; i < 6; ++i) formats_[i].setForeground(platform::ColorRefToQColor(static_cast<uint32_t>(colours[i])));
    for (int i = 4; i < 6; ++i) formats_[i].setFontWeight(QFont::Bold);
  }

 protected:
  void highlightBlock(const QString& text) override {
    kv::CommentState state;
    kv::ResetCommentState(state);
    // A block with no predecessor reports -1, so the first line starts outside a comment.
    state.bytes[0] = previousBlockState() == 1;
    const std::string line = platform::Utf8ToCp1251(text.toStdString());
    const std::vector<uint8_t> a = kv::LineAttributes(line, mode_, state);
    // A remark or string mark on the previous byte also counts here, stretching such a run by one
    // character. Remark wins over string, then number, then the keyword lists.
    auto slot = [&](size_t i) {
      const uint8_t x = a[i] | (i > 0 ? a[i - 1] & (kv::kAttrRemark | kv::kAttrString) : 0);
      return x & kv::kAttrRemark ? 1 : x & kv::kAttrString ? 2 : x & kv::kAttrNumber ? 3 : x & kv::kAttrKeyword1 ? 4
             : x & kv::kAttrKeyword2 ? 5 : 0;
    };
    size_t start = 0;
    // The pass at i == a.size() flushes the last run: slots 0 0 2 2 give setFormat(0, 2), then
    // setFormat(2, 2). An empty line never enters the loop, so a[0] is not read.
    for (size_t i = 1; i <= a.size(); ++i) {
      if (i < a.size() && slot(i) == slot(start)) continue;
      setFormat(static_cast<int>(start), static_cast<int>(i - start), formats_[slot(start)]);
      start = i;
    }
    // When this value changes, Qt highlights the next block too, which carries an opened or closed
    // comment down the text.
    setCurrentBlockState(state.InComment() ? 1 : 0);
  }

 private:
  kv::TEditorMode mode_;
  QTextCharFormat formats_[6];
};

struct OurEditor {
  kv::TKvEditForm1 form{false};
  kv::TCFile* f = nullptr;
  OurEditor() {
    form.resize(1000, 760);
    form.OpenTextEditor(1, "");
    f = form.CurrentFile();
    f->mode = Mode();
    kv::SetTextBufText(f->text, ProgramText());
    form.show();
    Expose(&form);
    // The caret fields are written directly, so the form must then be told to scroll to the caret
    // and paint.
    f->caretLine = f->text.lineCount / 2;
    f->caretColumn = 8;
    form.MakeCaretVisible();
    form.PaintFile();
  }
  void Key(Qt::Key key, const QString& text) {
    Press(&form, key, text);
    form.ebox->repaint();
  }
};

struct ReferenceEditor {
  QPlainTextEdit edit;
  ReferenceEditor() {
    const kv::TAttrComplect colours = kv::DefaultAttrComplect();
    edit.setFont(platform::MakeFont("Courier New", colours.fontSize));
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    std::string t = ProgramText();
    // After the erase, i stands on the LF that followed, and the search resumes there.
    for (size_t i = t.find('\r'); i != std::string::npos; i = t.find('\r', i)) t.erase(i, 1);
    edit.setPlainText(QString::fromStdString(platform::Cp1251ToUtf8(t)));
    // The document is the highlighter's parent and deletes it.
    new SameHighlighter(edit.document(), colours);
    edit.resize(1000, 700);
    edit.show();
    Expose(&edit);
    QTextCursor c(edit.document()->findBlockByNumber(edit.document()->blockCount() / 2));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 8);
    edit.setTextCursor(c);
    edit.centerCursor();
    edit.viewport()->repaint();
  }
  void Key(Qt::Key key, const QString& text) {
    Press(&edit, key, text);
    // The text is painted on the viewport, so that is the widget to repaint.
    edit.viewport()->repaint();
  }
};

template <typename Editor>
void TypeLetter(benchmark::State& state, Editor& e, QWidget* painted) {
  gPaints.paints = 0;
  // Installed once the editor is built, so paints during set-up are not counted.
  painted->installEventFilter(&gPaints);
  bool type = true;
  for (auto _ : state) {
    e.Key(type ? Qt::Key_X : Qt::Key_Backspace, type ? "x" : "\b");
    type = !type;
  }
  state.SetLabel("64 KB program, letter / Backspace");
  // Divided by the iterations: 2000 paints over 1000 keys show as 2, meaning each key painted
  // twice on average.
  state.counters["paints"] = benchmark::Counter(static_cast<double>(gPaints.paints), benchmark::Counter::kAvgIterations);
}

template <typename Editor>
void EnterAndJoin(benchmark::State& state, Editor& e) {
  // Backspace undoes the split Enter made, so the line count does not grow with the iterations.
  bool enter = true;
  for (auto _ : state) {
    e.Key(enter ? Qt::Key_Return : Qt::Key_Backspace, enter ? "\r" : "\b");
    enter = !enter;
  }
  state.SetLabel("64 KB program, Enter / Backspace");
}

void BM_KvEditorTypeLetter(benchmark::State& state) {
  // Built afresh on each call and outside the timed loop, so a letter left by an odd number of
  // iterations does not reach the next run.
  OurEditor e;
  TypeLetter(state, e, e.form.ebox);
}
BENCHMARK(BM_KvEditorTypeLetter)->Unit(benchmark::kMicrosecond);

void BM_QPlainTextEditTypeLetter(benchmark::State& state) {
  ReferenceEditor e;
  TypeLetter(state, e, e.edit.viewport());
}
BENCHMARK(BM_QPlainTextEditTypeLetter)->Unit(benchmark::kMicrosecond);

void BM_KvEditorEnterAndJoin(benchmark::State& state) {
  OurEditor e;
  EnterAndJoin(state, e);
}
BENCHMARK(BM_KvEditorEnterAndJoin)->Unit(benchmark::kMicrosecond);

void BM_QPlainTextEditEnterAndJoin(benchmark::State& state) {
  ReferenceEditor e;
  EnterAndJoin(state, e);
}
BENCHMARK(BM_QPlainTextEditEnterAndJoin)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Widgets need a living QApplication, so it is created before any benchmark runs.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
