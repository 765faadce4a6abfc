// One undo takes back one step and Redo brings it forward again, in every Kv editor that
// has an undo, in both languages: the chart, vector-font and pixel editors and the text
// editor with each of its menus (text, program, menu, configuration, dialog). Each editor
// makes two steps through its own mouse or keys; the Undo and Redo items then undo the
// second alone, redo it, and undo it again; a new step leaves nothing to redo. The items
// are found by the keys they are bound to.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <string>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/fontedit/FontEditor.h"
#include "kv/editors/pixeledit/PixelEditor.h"
#include "kv/editors/ui/PEditForm.h"
#include "kv/editors/ui/VEForm.h"
#include "kv/editors/ui/VFMain.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/graphics/BMFast.h"
#include "kv/language/editor/KvTextEdit.h"
#include "kv/language/ui/ConfigurationText.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "tests/kv/editors/ui/EditorWindowFixture.h"

namespace kvtest {
namespace {

using namespace kv;

// The items and the button show what the history holds.
void ExpectHistoryShown(const QAction* undo, const QAction* redo, const QAbstractButton* button, bool back,
                        bool forward, const char* when) {
  EXPECT_EQ(undo->isEnabled(), back) << "the undo item " << when;
  EXPECT_EQ(redo->isEnabled(), forward) << "the redo item " << when;
  if (button) {
    EXPECT_EQ(!button->isHidden() && button->isEnabled(), back) << "the undo button " << when;
  }
}

// The item of the window's menu bar that `keys` reach.
QAction* ItemOfKeys(QMenuBar* bar, const QKeySequence& keys) {
  for (QAction* a : bar->findChildren<QAction*>())
    if (a->shortcut() == keys) return a;
  return nullptr;
}

// Every contour of a set, in order: what a glyph or a chart is drawn of.
std::string ContoursOf(const ObjSetType& set) {
  std::string s;
  for (int32_t i = 1; i <= set.count; ++i) {
    const TPolyObj* p = set.at(i).poly.get();
    if (!p) continue;
    for (int32_t k = 1; k <= p->count(); ++k) {
      const TContObj& c = p->contour(k);
      s += std::to_string(c.count) + ":" + std::to_string(c.bounds.x1) + "," + std::to_string(c.bounds.y1) + "," +
           std::to_string(c.bounds.x2) + "," + std::to_string(c.bounds.y2) + ";";
    }
  }
  return s;
}

// One editor: it opens, runs `inside` on its window from its own loop and closes without
// asking; `step` makes the n-th step (1, 2, 3) as a person does; `state` is what it edits.
struct EditorRow {
  std::string name;
  std::function<void(std::function<void(QWidget&, QMenuBar*)>)> open;
  std::function<void(QWidget&, int)> step;
  std::function<std::string()> state;
  QKeySequence undo, redo;
  // The window's undo button, for editors that have one.
  std::function<QAbstractButton*(QWidget&)> button = [](QWidget&) -> QAbstractButton* { return nullptr; };
  // The roads by which a person begins anew in it, each run on the open window.
  std::vector<std::pair<std::string, std::function<void(QWidget&)>>> starts = {};
};

// The item of the window's menu bar captioned `text`.
QAction* ItemOfText(QWidget& w, const char* text) {
  for (QAction* a : w.findChildren<QAction*>())
    if (a->text() == QString::fromUtf8(text)) return a;
  ADD_FAILURE() << "no menu item " << text;
  return nullptr;
}

void Trigger(QWidget& w, const char* text) {
  if (QAction* a = ItemOfText(w, text)) a->trigger();
}

// Whether the strip shows anything in the open glyph's slot.
bool OpenGlyphShown() {
  const TVFMain* f = OpenFontEditorForm();
  if (!f || f->fbox->image.isNull()) return false;
  const QImage& strip = f->fbox->image;
  const int x0 = (CurrentGlyphCode - FirstStripCode) * kGlyphSlotWidth;
  const QRgb background = strip.pixel(x0 + kGlyphSlotWidth / 2, 2);
  for (int y = 2; y < strip.height() - 2; ++y)
    for (int x = x0 + 2; x < x0 + kGlyphSlotWidth - 2; ++x)
      if (strip.pixel(x, y) != background) return true;
  return false;
}

class UndoRedo : public ChartEditorWindow {
 protected:
  std::vector<EditorRow> Rows() {
    std::vector<EditorRow> rows;
    const std::string chart = ChartOf("UNDO.KVC", {Square(60, 60, 100, 100)});
    rows.push_back({"chart editor",
                    [this, chart](std::function<void(QWidget&, QMenuBar*)> inside) {
                      Edit(chart, [inside](TVEForm& f) {
                        f.buttons[SBNew]->click();
                        f.buttons[SBRect]->click();
                        inside(f, f.MainMenu1);
                        ChartEdit.mainSet->modified = 0;
                      });
                    },
                    [](QWidget& w, int n) {
                      auto& f = static_cast<TVEForm&>(w);
                      Drag(f.cbox, {20 + 60 * n, 150}, {60 + 60 * n, 190});
                    },
                    [] { return ContoursOf(*ChartEdit.mainSet); }, QKeySequence("Ctrl+Z"), QKeySequence("Ctrl+Y"),
                    [](QWidget& w) -> QAbstractButton* { return static_cast<TVEForm&>(w).buttons[SBUndo]; }});
    rows.back().starts = {{"as it opens", [](QWidget&) {}},
                          {"File > New", [](QWidget& w) {
                             auto& f = static_cast<TVEForm&>(w);
                             Trigger(f, "&New");
                             f.buttons[SBNew]->click();
                             f.buttons[SBRect]->click();
                           }}};
    rows.push_back({"font editor",
                    [](std::function<void(QWidget&, QMenuBar*)> inside) {
                      StepWhenOpen<TVFMain>(
                          OpenFontEditorForm,
                          [inside](TVFMain& f) {
                            f.buttons[FBNew]->click();
                            inside(f, f.MainMenu1);
                          },
                          [](TVFMain& f) {
                            FontSet().modified = 0;
                            f.done(0);
                          });
                      RunFontEditor("NEWFONT.KVV");
                    },
                    [](QWidget& w, int n) {
                      // A rectangle, then an ellipse, then a rectangle again.
                      auto& f = static_cast<TVFMain&>(w);
                      f.buttons[n == 2 ? FBEllipse : FBRect]->click();
                      Drag(f.cbox, {20 + 60 * n, 20}, {60 + 60 * n, 60});
                    },
                    [] { return ContoursOf(FontSet()) + (OpenGlyphShown() ? " shown" : " not shown"); },
                    QKeySequence("Ctrl+Z"), QKeySequence("Ctrl+Y"),
                    [](QWidget& w) -> QAbstractButton* { return static_cast<TVFMain&>(w).buttons[FBUndo]; }});
    rows.back().starts = {
        {"as it opens", [](QWidget&) {}},
        {"File > New", [](QWidget& w) { Trigger(w, "&New"); }},
        {"an empty glyph picked in the strip",
         [](QWidget& w) {
           auto& f = static_cast<TVFMain&>(w);
           QTest::mouseClick(f.fbox, Qt::LeftButton, {},
                             QPoint((CurrentGlyphCode + 2 - FirstStripCode) * kGlyphSlotWidth + 5, 5));
         }},
        {"a drawn font saved and opened again (File > Open...)",
         [this](QWidget& w) {
           auto& f = static_cast<TVFMain&>(w);
           const auto dialog = FontWindow.fileDialog;
           FontWindow.fileDialog = [this](int32_t, std::string_view, bool) { return dir_.file("AGAIN.KVV"); };
           f.buttons[FBRect]->click();
           Drag(f.cbox, {20, 100}, {60, 140});
           Trigger(f, "&Save");
           Trigger(f, "&Open...");
           FontWindow.fileDialog = dialog;
           f.buttons[FBNew]->click();
         }},
    };
    rows.push_back({"pixel editor",
                    [](std::function<void(QWidget&, QMenuBar*)> inside) {
                      StepWhenOpen<TPEditForm>(
                          +[]() -> TPEditForm* { return PixEd.coll ? OpenPixelEditorForm() : nullptr; },
                          [inside](TPEditForm& f) {
                            PixelTool = kPixelRect;
                            PixelLeftColor = 0x0000FF;
                            inside(f, f.MainMenu1);
                          },
                          [](TPEditForm& f) {
                            // The drawing was never stored in the frame: dropped, as unchanged.
                            ShowCurrentFrame();
                            PixEd.coll->modified = 0;
                            f.close();
                          });
                      RunPixelEditor("");
                    },
                    [](QWidget& w, int n) {
                      auto& f = static_cast<TPEditForm&>(w);
                      const int32_t z = PixEd.pic.zoom;
                      const auto at = [z](int32_t x, int32_t y) {
                        return QPoint((x - PixEd.pic.firstColumn) * z + z / 2, (y - PixEd.pic.firstRow) * z + z / 2);
                      };
                      Drag(f.pbox, at(2 + 12 * n, 2), at(10 + 12 * n, 10));
                    },
                    [] {
                      const BMFast& b = *PixEd.pic.picture;
                      return std::string(reinterpret_cast<const char*>(b.pixels), size_t(b.dataSize));
                    },
                    QKeySequence("Ctrl+Z"), QKeySequence("Ctrl+Y"),
                    [](QWidget& w) -> QAbstractButton* { return static_cast<TPEditForm&>(w).SBUndo; }});
    // Glyphs inserted and frames added are steps of their own, which one undo takes back
    // (FontEditorWindow and PixelEditorForm test them): no fresh start.
    rows.back().starts = {{"as it opens", [](QWidget&) {}}};
    struct TextKind {
      const char* name;
      const char* file;
      int32_t type;
    };
    for (const TextKind& k : {TextKind{"text editor", "NOTE.TXT", 2}, TextKind{"program editor", "PROG.KVP", 1},
                              TextKind{"menu editor", "MINE.MNU", 4}, TextKind{"configuration editor", "MINE.CFG", 11},
                              TextKind{"dialog editor", "FORM.DLG", 12}}) {
      dir_.write(k.file, "line\r\n");
      const std::string file = k.file;
      const int32_t type = k.type;
      rows.push_back({k.name,
                      [file, type](std::function<void(QWidget&, QMenuBar*)> inside) {
                        StepWhenOpen<TKvEditForm1>(
                            OpenEditorForm,
                            [inside](TKvEditForm1& f) {
                              f.CurrentFile()->caretColumn = 4;
                              inside(f, f.MainMenu1);
                            },
                            [](TKvEditForm1& f) {
                              f.CurrentFile()->text.modified = 0;
                              QTest::keyClick(&f, Qt::Key_Escape);
                            });
                        std::string name = file, parameters;
                        bool run = false;
                        RunTextEditor(name, type, run, parameters);
                      },
                      [](QWidget& w, int n) { QTest::keyClick(&w, char('a' + n - 1)); },
                      [] {
                        TKvEditForm1* f = OpenEditorForm();
                        return f && f->CurrentFile() ? f->CurrentFile()->text.block : std::string();
                      },
                      QKeySequence("Ctrl+Z"), QKeySequence("Ctrl+Shift+Z")});
      rows.back().starts = {{"as it opens", [](QWidget&) {}}};
      if (type == 2) rows.back().starts.push_back({"File > New text", [](QWidget& w) { Trigger(w, "&New text"); }});
      if (type == 1) rows.back().starts.push_back({"File > New program", [](QWidget& w) { Trigger(w, "&New program"); }});
    }
    return rows;
  }

  // The language stays with the process: the next tests start in English.
  void TearDown() override {
    RestartIn("KvDefault.cfg");
    ApplyQtLanguage();
    ChartEditorWindow::TearDown();
  }
};

TEST_F(UndoRedo, OneUndoTakesBackOneStepAndRedoBringsItForwardInEveryEditor) {
  for (const char* configuration : {"KvDefault.cfg", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(configuration);
    const bool bulgarian = std::string(configuration) == "KvDefaultBG.cfg";
    ASSERT_NO_FATAL_FAILURE(RestartIn(configuration));
    ApplyQtLanguage();
    for (const EditorRow& row : Rows()) {
      SCOPED_TRACE(row.name);
      bool ran = false;
      row.open([&](QWidget& w, QMenuBar* bar) {
        ran = true;
        QAction* undo = ItemOfKeys(bar, row.undo);
        QAction* redo = ItemOfKeys(bar, row.redo);
        ASSERT_TRUE(undo) << "the Edit menu has an undo on " << row.undo.toString().toStdString();
        ASSERT_TRUE(redo) << "the Edit menu has a redo on " << row.redo.toString().toStdString();
        QAbstractButton* button = row.button(w);
        const auto holds = [&](bool back, bool forward, const char* when) {
          ExpectHistoryShown(undo, redo, button, back, forward, when);
        };
        row.step(w, 1);
        const std::string one = row.state();
        row.step(w, 2);
        const std::string two = row.state();
        ASSERT_NE(one, two) << "the second step changed something";
        holds(true, false, "after a step");
        undo->trigger();
        EXPECT_TRUE(row.state() == one) << "one undo takes back the second step alone";
        holds(false, true, "after the undo");
        EXPECT_TRUE(redo->text().remove('&').contains(bulgarian ? QString::fromUtf8("Повтори") : QString("Redo")))
            << "the redo item speaks the configuration's language: " << redo->text().toStdString();
        // The name of the step the items carry too.
        for (const QAction* item : {undo, redo}) {
          EXPECT_FALSE(bulgarian && item->text().contains(QRegularExpression("[A-Za-z]")))
              << "no English in " << item->text().toStdString();
          EXPECT_TRUE(item->text().contains(QRegularExpression("&[^&\\s]")))
              << "the item keeps its Alt letter: " << item->text().toStdString();
        }
        redo->trigger();
        EXPECT_TRUE(row.state() == two) << "redo brings it forward";
        holds(true, false, "after the redo");
        undo->trigger();
        EXPECT_TRUE(row.state() == one) << "and undo takes it back again";
        row.step(w, 3);
        const std::string three = row.state();
        ASSERT_NE(three, one);
        redo->trigger();
        EXPECT_TRUE(row.state() == three) << "after a new step there is nothing to redo";
        undo->trigger();
        EXPECT_TRUE(row.state() == one) << "the new step is the one undone";
      });
      EXPECT_TRUE(ran);
      EXPECT_TRUE(errors_.empty()) << errors_.front();
      errors_.clear();
    }
  }
}

// However the editor was begun anew, nothing is offered to undo or redo until a step is
// made; the first step is one of its own, which one undo takes back whole; and after a
// second step one undo takes back the second alone. The strip's thumbnail of the open
// glyph follows each step.
TEST_F(UndoRedo, FromEveryFreshStartTheFirstStepIsOneUndoAndTheItemsSayWhatIsLeft) {
  for (const EditorRow& row : Rows()) {
    for (const auto& [road, start] : row.starts) {
      SCOPED_TRACE(row.name + ", " + road);
      bool ran = false;
      row.open([&, start = start](QWidget& w, QMenuBar* bar) {
        ran = true;
        QAction* undo = ItemOfKeys(bar, row.undo);
        QAction* redo = ItemOfKeys(bar, row.redo);
        ASSERT_TRUE(undo && redo);
        QAbstractButton* button = row.button(w);
        const auto holds = [&](bool back, bool forward, const char* when) {
          ExpectHistoryShown(undo, redo, button, back, forward, when);
        };
        // Short states are shown when they differ; a picture's bytes are not.
        const auto same = [](const std::string& a, const std::string& b, const char* why) {
          if (a.size() < 300 && b.size() < 300) EXPECT_EQ(a, b) << why;
          else EXPECT_TRUE(a == b) << why;
        };
        start(w);
        ASSERT_TRUE(errors_.empty()) << errors_.front();
        const std::string fresh = row.state();
        holds(false, false, "at the fresh start");
        row.step(w, 1);
        const std::string one = row.state();
        ASSERT_NE(one, fresh) << "the first step changed something";
        holds(true, false, "after the first step");
        undo->trigger();
        same(row.state(), fresh, "one undo takes back the first step whole");
        holds(false, true, "after it was undone");
        redo->trigger();
        same(row.state(), one, "redo brings it forward");
        holds(true, false, "after the redo");
        row.step(w, 2);
        const std::string two = row.state();
        ASSERT_NE(two, one);
        undo->trigger();
        same(row.state(), one, "one undo takes back the second step alone");
        holds(false, true, "after the second step was undone");
        redo->trigger();
        same(row.state(), two, "redo brings the second step forward");
      });
      EXPECT_TRUE(ran);
      EXPECT_TRUE(errors_.empty()) << errors_.front();
      errors_.clear();
    }
  }
}

}  // namespace
}  // namespace kvtest
