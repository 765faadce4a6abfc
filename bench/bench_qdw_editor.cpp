// Keystroke latency of the editor on a 64 KB program, beside QPlainTextEdit with a
// QSyntaxHighlighter that colours with the same classifier. One iteration is one key
// (a letter, then Backspace, so the text stays the same size) followed by a synchronous
// repaint of the view; Enter and its undo show a keystroke that moves every line below.
// Both views are 1000 x 700 with the cursor in the middle of the text.
// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QKeyEvent>
#include <QWindow>
#include <QTextBlock>

#include <string>
#include <vector>

#include "platform/Cp1251.h"
#include "platform/qt/FontTable.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/tablewindow/EditorCommands.h"
#include "qdw/tablewindow/EditorHighlight.h"
#include "qdw/tablewindow/ui/EditorView.h"

namespace {

// About as many words as the program editor's lists hold.
std::vector<std::string> Words(const char* stem, int n) {
  std::vector<std::string> w;
  for (int i = 0; i < n; ++i) w.push_back(stem + std::to_string(i));
  // Both lists get the three real words, so the USE, IF and ENDIF lines of ProgramText match.
  // CMD12 and FN7 match the generated words, which run from 0 to n-1: CMD0 to CMD79 and FN0 to
  // FN134.
  w.push_back("USE");
  w.push_back("IF");
  w.push_back("ENDIF");
  return w;
}
// At namespace scope, as SameHighlighter hands the addresses of both lists to its index.
const std::vector<std::string> kList1 = Words("CMD", 80);
const std::vector<std::string> kList2 = Words("FN", 135);

// 64 KB of program lines, CR LF between them.
std::string ProgramText() {
  const char* lines[] = {"USE TABLE: open the table", "X='some text' + 12.5", "IF X>1", "  CMD12 A, B, 'c'",
                         "  FN7(X) = 3.25 * Y", "ENDIF"};
  std::string t;
  // The size is checked before a line is added, so the text ends between 64,000 and 64,026 bytes.
  // The break goes in front of each line but the first, so none follows the last.
  for (int i = 0; t.size() < 64000; ++i) {
    if (!t.empty()) t += "\r\n";
    t += lines[i % 6];
  }
  return t;
}

// A key as the window system delivers it: press and release.
void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers m, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, m, text);
  // sendEvent returns only when the widget has handled the key, so the edit falls inside the timed
  // iteration; a posted event would wait for the event loop.
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, m, text);
  QApplication::sendEvent(w, &release);
}

// Paint events counted, so a run shows that every key really painted.
struct PaintCounter : QObject {
  long paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    // False lets the event go on to the widget; true would swallow the paint and nothing would be
    // drawn.
    return false;
  }
} gPaints;

// Shown and exposed: only an exposed window paints on repaint().
void Expose(QWidget* w) {
  // Call show() first: before it windowHandle() may be null. The wait gives up after 50 rounds,
  // and the last processEvents takes what is still queued, so that it isn't charged to the first
  // key.
  for (int i = 0; i < 50 && !w->windowHandle()->isExposed(); ++i) QApplication::processEvents();
  QApplication::processEvents();
}

// The lowest byte is red: 0x0000FF gives pure red, 0xFF0000 pure blue.
QColor Bgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

class SameHighlighter : public QSyntaxHighlighter {
 public:
  SameHighlighter(QTextDocument* d, const qdw::TAttrComplect& c) : QSyntaxHighlighter(d) {
    index_.Build(&kList1, &kList2);
    // The order is that of the slots EditorCellColourSlot returns, since highlightBlock uses the
    // slot as an index into formats_. Slots 4 and 5 are also bold.
    const uint32_t colours[6] = {c.c2, c.c6, c.c7, c.c8, c.c3, c.c4};
    for (int i = 0; i < 6; ++i) formats_[i].setForeground(Bgr(colours[i]));
    for (int i = 4; i < 6; ++i) formats_[i].setFontWeight(QFont::Bold);
  }

 protected:
  void highlightBlock(const QString& text) override {
    qdw::EditorLineState state;
    // Qt gives -1 for the block before the first one, so only 1 means that a remark is still open
    // from the line above.
    state.blockRemark = previousBlockState() == 1;
    // ClassifyEditorLine gets state to update for the next line; the colour of a cell also depends
    // on how this line began, so that is kept apart.
    const qdw::EditorLineState before = state;
    // CP1251 has one byte per character, so an index into line is also a position for setFormat.
    // In UTF-8 a Cyrillic letter takes two bytes and the colours would shift.
    const std::string line = platform::Utf8ToCp1251(text.toStdString());
    const std::vector<uint8_t> bits = qdw::ClassifyEditorLine(line, index_, state);
    int start = 0;
    // Neighbouring cells of one slot are coloured in one call. The loop goes one past the end to
    // close the last run: slots 0 0 4 4 0 give runs (0,2), (2,2) and (4,1). An empty line makes no
    // call.
    for (int i = 1; i <= static_cast<int>(line.size()); ++i) {
      const int slot = qdw::EditorCellColourSlot(bits, static_cast<size_t>(start), before);
      if (i < static_cast<int>(line.size()) && qdw::EditorCellColourSlot(bits, static_cast<size_t>(i), before) == slot)
        continue;
      setFormat(start, i - start, formats_[slot]);
      start = i;
    }
    // When this value changes, Qt highlights the next block too, so an opened remark spreads
    // downwards; a letter that leaves it alone costs one block.
    setCurrentBlockState(state.blockRemark ? 1 : 0);
  }

 private:
  qdw::EditorKeywordIndex index_;
  QTextCharFormat formats_[6];
};

struct OurEditor {
  qdw::EditorSession s;
  // Built from s, so s has to stay declared above it: members are initialised in the order of
  // declaration.
  qdw::EditorView view{s};
  qdw::TCFile* f = nullptr;
  OurEditor() {
    s.editorKind = 6;
    qdw::TAttrComplectInit(s.colourSets[1]);
    s.programMode.list1 = kList1;
    s.programMode.list2 = kList2;
    f = qdw::AddEditorFile(s, "BENCH.PRG", 6);
    s.current = 1;
    f->text.text = ProgramText();
    // The text was put in directly, so the lines are counted before lineCount places the cursor
    // below.
    qdw::EditBufCountLines(f->text);
    view.resize(1000, 700);
    view.show();
    Expose(&view);
    view.ApplyColourSet();
    f->cursorLine = f->text.lineCount / 2;
    f->cursorColumn = 8;
    qdw::ScrollEditorCursorIntoView(s, *f);
    view.DrawEditorView();
  }
  // A ch of 0 means delete; backward is used only then.
  void Key(char ch, bool backward) {
    if (ch) qdw::TypeCharacter(s, *f, ch);
    else qdw::DeleteCharacter(s, *f, backward);
    view.RepaintChanges();
    // repaint() draws before it returns, where update() would only queue the drawing.
    view.repaint();
  }
};

struct ReferenceEditor {
  QPlainTextEdit edit;
  qdw::TAttrComplect colours;
  // Owned by the document, which is its parent, so it isn't deleted here.
  SameHighlighter* highlighter;
  ReferenceEditor() {
    qdw::TAttrComplectInit(colours);
    edit.setFont(platform::MakeFont("Courier New", colours.fontSize));
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    std::string t = ProgramText();
    // After an erase the LF has moved to position i, so the search goes on from there.
    for (size_t i = t.find('\r'); i != std::string::npos; i = t.find('\r', i)) t.erase(i, 1);
    edit.setPlainText(QString::fromStdString(platform::Cp1251ToUtf8(t)));
    highlighter = new SameHighlighter(edit.document(), colours);
    edit.resize(1000, 700);
    edit.show();
    Expose(&edit);
    QTextCursor c(edit.document()->findBlockByNumber(edit.document()->blockCount() / 2));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 8);
    edit.setTextCursor(c);
    edit.centerCursor();
    edit.viewport()->repaint();
  }
  void Key(Qt::Key key, const QString& text, Qt::KeyboardModifiers m = Qt::NoModifier) {
    Press(&edit, key, m, text);
    // The text is drawn on the viewport, not on the frame around it; the paint counter is
    // installed there for the same reason.
    edit.viewport()->repaint();
  }
};

void BM_OurEditorTypeLetter(benchmark::State& state) {
  OurEditor e;
  // The library may call this function several times with growing iteration counts, so the shared
  // counter starts from zero each time. The filter goes on after the editor is built, which leaves
  // the paints of the setup out.
  gPaints.paints = 0;
  e.view.installEventFilter(&gPaints);
  bool type = true;
  for (auto _ : state) {
    e.Key(type ? 'x' : 0, true);
    type = !type;
  }
  state.SetLabel("64 KB program, letter / Backspace");
  // Divided by the iterations: 1 means one paint per key on average.
  state.counters["paints"] = benchmark::Counter(static_cast<double>(gPaints.paints), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OurEditorTypeLetter)->Unit(benchmark::kMicrosecond);

void BM_QPlainTextEditTypeLetter(benchmark::State& state) {
  ReferenceEditor e;
  gPaints.paints = 0;
  e.edit.viewport()->installEventFilter(&gPaints);
  bool type = true;
  for (auto _ : state) {
    e.Key(type ? Qt::Key_X : Qt::Key_Backspace, type ? "x" : "\b");
    type = !type;
  }
  state.SetLabel("64 KB program, letter / Backspace");
  state.counters["paints"] = benchmark::Counter(static_cast<double>(gPaints.paints), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_QPlainTextEditTypeLetter)->Unit(benchmark::kMicrosecond);

void BM_OurEditorEnterAndUndo(benchmark::State& state) {
  OurEditor e;
  bool enter = true;
  for (auto _ : state) {
    if (enter) {
      e.Key('\r', false);
    } else {
      // The same two repaint calls as in Key follow, so both halves of the pair are timed alike.
      qdw::UndoLastChange(e.s, *e.f);
      e.view.RepaintChanges();
      e.view.repaint();
    }
    enter = !enter;
  }
  state.SetLabel("64 KB program, Enter / undo");
}
BENCHMARK(BM_OurEditorEnterAndUndo)->Unit(benchmark::kMicrosecond);

void BM_QPlainTextEditEnterAndUndo(benchmark::State& state) {
  ReferenceEditor e;
  bool enter = true;
  for (auto _ : state) {
    // Ctrl+Z takes back the Return of the iteration before, so the document doesn't grow.
    if (enter) e.Key(Qt::Key_Return, "\r");
    else e.Key(Qt::Key_Z, "", Qt::ControlModifier);
    enter = !enter;
  }
  state.SetLabel("64 KB program, Enter / undo");
}
BENCHMARK(BM_QPlainTextEditEnterAndUndo)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt reads QT_QPA_PLATFORM as the application starts, so it is set before this line. The 0 keeps
  // a value already in the environment, which lets the benchmark run on a real display.
  QApplication app(argc, argv);
  qdw::CreateFoundationStacks();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  qdw::FreeFoundationStacks();
  return 0;
}
