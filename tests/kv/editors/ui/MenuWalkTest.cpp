// Every item of the editors' shipped menus and popups, chosen as a person chooses it, in
// both languages from the shipped program folder: none ends in a missing file, a missing
// feature, an unknown word or an error window, and no Bulgarian item or window the items
// open shows the English text. Dialogs the items open are cancelled.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kv/chart/ui/CollectionBrowser.h"
#include "kv/editors/chartedit/ChartEditorMouse.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/fontedit/FontEditor.h"
#include "kv/editors/pixeledit/PixelEditor.h"
#include "kv/editors/ui/PEditForm.h"
#include "kv/editors/ui/VEForm.h"
#include "kv/editors/ui/VFMain.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/PixColl.h"
#include "kv/language/ui/ConfigurationText.h"
#include "kv/language/ui/KvExprWindow.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "platform/qt/QtText.h"
#include "tests/kv/editors/ui/EditorWindowSupport.h"
#include "tests/kv/foundation/ui/ShownTexts.h"
#include "tests/kv/language/ui/WhenModal.h"

namespace kvtest {
namespace {

using namespace kv;

std::string Text(const QString& s) { return ReadText(s); }

std::vector<QAction*> Leaves(const QList<QAction*>& actions) {
  std::vector<QAction*> items;
  for (QAction* a : actions) {
    if (a->menu()) {
      const std::vector<QAction*> inner = Leaves(a->menu()->actions());
      items.insert(items.end(), inner.begin(), inner.end());
    } else if (!a->isSeparator()) {
      items.push_back(a);
    }
  }
  return items;
}

// Answers what the walked items open as a person would: popups run the item asked for or
// are closed, modal windows other than the walked one are cancelled (or, while the
// editor closes, its save question is answered No). What they showed is kept.
class Closer {
 public:
  Closer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
    timer_.start();
  }
  const QWidget* walked = nullptr;
  std::function<bool(const QWidget*)> awaited;  // the window about to be walked
  int popupPick = -1;
  bool answerNo = false;
  std::vector<QAction*> popupItems;  // valid only while the popup shows
  std::vector<std::string> popupTexts, popupWords;
  std::vector<std::string> said;   // all texts of the windows closed since the last clear
  std::vector<std::string> shown;  // their captions, labels and buttons

  void Clear() {
    said.clear();
    shown.clear();
  }

 private:
  void Step() {
    if (QWidget* p = QApplication::activePopupWidget()) {
      auto* menu = qobject_cast<QMenu*>(p);
      const int pick = popupPick;
      popupPick = -1;
      if (menu && pick >= 0) {
        popupItems = Leaves(menu->actions());
        popupTexts.clear();
        popupWords.clear();
        for (QAction* a : popupItems) {
          popupTexts.push_back(Text(a->text()));
          popupWords.push_back(Text(a->statusTip()));
        }
        if (size_t(pick) < popupItems.size() && popupItems[size_t(pick)]->isEnabled())
          popupItems[size_t(pick)]->trigger();
        popupItems.clear();
      }
      p->close();
      return;
    }
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w == walked || (awaited && awaited(w)) || !w->isVisible()) return;
    ShotOf(*w, ("walked-window-" + std::to_string(++shots_)).c_str());
    for (const std::string& t : ShownTexts(*w)) {
      said.push_back(t);
      shown.push_back(t);
    }
    for (const QPlainTextEdit* e : w->findChildren<QPlainTextEdit*>()) said.push_back(Text(e->toPlainText()));
    for (const QTextEdit* e : w->findChildren<QTextEdit*>()) said.push_back(Text(e->toPlainText()));
    auto* question = qobject_cast<TOkDialog*>(w);
    if (answerNo && question && question->NoBtn->isVisible()) {
      question->NoBtn->click();
      return;
    }
    if (auto* d = qobject_cast<QDialog*>(w))
      d->reject();
    else
      w->close();
  }
  QTimer timer_;
  int shots_ = 0;
};

// One walked item: the text in English and what its windows showed there.
struct Seen {
  std::string text;
  std::set<std::string> shown;
};
using SeenTable = std::map<std::string, Seen>;

class MenuWalk : public EditorWindowTest {
 protected:
  // The language stays with the process: the next tests start in English.
  void TearDown() override {
    RestartIn("KvDefault.cfg");
    ApplyQtLanguage();
    EditorWindowTest::TearDown();
  }

  void ExpectClean(const std::string& item) {
    std::vector<std::string> lines = closer_.said;
    lines.insert(lines.end(), errors_.begin(), errors_.end());
    for (const std::string& l : lines) {
      const std::string upper = TextToUpper(l);
      for (const char* bad : {"CANNOT FIND FILE", "NOT AVAILABLE", "UNKNOWN COMMAND", "UNKNOWN WORD", "EXCEPTION",
                              "RUN ERROR", "RUN-TIME ERROR"})
        EXPECT_EQ(upper.find(bad), std::string::npos) << item << ": " << l;
    }
    // NEW has emptied the chart before the view is copied as a metafile: its import
    // rightly says there is nothing in it to bring in. Marking the holes of nothing
    // selected says so.
    if (item.rfind("chart PASTEFROMEMFCLIP", 0) == 0 || item.rfind("chart CREATEHOLEFILE1", 0) == 0) {
      EXPECT_EQ(errors_.size(), 1u) << item;
      return;
    }
    EXPECT_TRUE(errors_.empty()) << item << ": " << errors_.front();
  }

  // In English the item and its windows are noted; in Bulgarian they must differ.
  void Compare(const std::string& key, const std::string& text, bool bulgarian) {
    Seen& seen = seen_[key];
    if (!bulgarian) {
      seen.text = text;
      seen.shown.insert(closer_.shown.begin(), closer_.shown.end());
      return;
    }
    EXPECT_FALSE(HasForeignWords(text)) << key << " stays English: " << text;
    for (const std::string& t : closer_.shown)
      EXPECT_FALSE(HasForeignWords(t)) << key << " opens a window that shows English: " << t;
  }

  // The window's own captions, labels, buttons and their hints.
  void CompareWindow(const std::string& key, const QWidget& window, bool bulgarian) {
    closer_.Clear();
    closer_.shown = ShownTexts(window);
    for (const QAbstractButton* b : window.findChildren<QAbstractButton*>())
      if (b->isVisibleTo(&window)) closer_.shown.push_back(Text(b->toolTip()));
    Compare(key, "", bulgarian);
  }

  // Chooses every item of `bar` in turn but those that leave the window; the window
  // `open` finds must stay open.
  void WalkMenuBar(const char* editor, QWidget& window, QMenuBar& bar, const std::function<QWidget*()>& open,
                   bool bulgarian) {
    closer_.walked = &window;
    CompareWindow(std::string(editor) + " window", window, bulgarian);
    std::map<std::string, int> counts;
    const std::vector<QAction*> items = Leaves(bar.actions());
    EXPECT_GE(items.size(), 3u) << editor;
    for (QAction* a : items) {
      const std::string word = Text(a->statusTip());
      const std::string key = std::string(editor) + " " + word + "#" + std::to_string(counts[word]++);
      if (Leaving(word)) {
        Compare(key, Text(a->text()), bulgarian);
        continue;
      }
      errors_.clear();
      closer_.Clear();
      if (a->isEnabled()) a->trigger();
      QCoreApplication::processEvents();
      ExpectClean(key);
      Compare(key, Text(a->text()), bulgarian);
      ASSERT_TRUE(open() == &window && window.isVisible()) << key << " closed the window";
      closer_.walked = &window;
    }
    // Now with a changed document and whatever the items left shown.
    CompareWindow(std::string(editor) + " window after", window, bulgarian);
  }

  // Every item of the popup `show` opens, one showing each.
  void WalkPopup(const std::string& popup, const std::function<void()>& show, bool bulgarian) {
    for (int item = 0;; ++item) {
      errors_.clear();
      closer_.Clear();
      closer_.popupTexts.clear();
      closer_.popupPick = item;
      show();
      QCoreApplication::processEvents();
      ASSERT_FALSE(closer_.popupTexts.empty()) << popup << " showed no items";
      if (size_t(item) >= closer_.popupTexts.size()) break;
      const std::string key = popup + " " + closer_.popupWords[size_t(item)] + "#" + std::to_string(item);
      ExpectClean(key);
      Compare(key, closer_.popupTexts[size_t(item)], bulgarian);
    }
  }

  // Words not chosen: those that end the editor, and help, which starts the outside
  // help viewer the suite does not ship.
  static bool Leaving(const std::string& word) {
    for (const char* w : {"EXIT", "CLOSE", "QUIT", "HELP"})
      if (TextToUpper(word).rfind(w, 0) == 0) return true;
    return false;
  }

  // Runs `walk` on the modal window `open` finds once `run` has opened it, then closes
  // it answering No to its save question.
  template <class Form>
  void WhenOpen(Form* (*open)(), std::function<void(Form&)> walk) {
    closer_.awaited = [](const QWidget* w) { return qobject_cast<const Form*>(w) != nullptr; };
    StepWhenOpen<Form>(
        open,
        [this, walk](Form& f) {
          closer_.awaited = nullptr;
          walk(f);
        },
        [this](Form& f) {
      closer_.walked = nullptr;
      closer_.answerNo = true;
      f.close();
    });
  }

  Closer closer_;
  SeenTable seen_;
};

TVCollForm* OpenCollectionBrowser() { return qobject_cast<TVCollForm*>(QApplication::activeModalWidget()); }

TEST_F(MenuWalk, EveryEditorMenuAndPopupItemRunsCleanlyInBothLanguages) {
  for (const bool bulgarian : {false, true}) {
    SCOPED_TRACE(bulgarian ? "Bulgarian" : "English");
    ASSERT_NO_FATAL_FAILURE(RestartIn(bulgarian ? "KvDefaultBG.cfg" : "KvDefault.cfg"));
    // As the main window does at its start.
    InstallExpressionWindow();
    InstallCollectionBrowser();
    ApplyQtLanguage();
    closer_.answerNo = false;
    WhenOpen<TVEForm>(OpenChartEditorForm, [&](TVEForm& f) {
      WalkMenuBar("chart", f, *f.MainMenu1, [] { return OpenChartEditorForm(); }, bulgarian);
      WalkPopup("chart options", [&f] { f.ReperBtn->click(); }, bulgarian);
      WalkPopup("chart view", [] { EditorWindow.viewPopup(10, 10); }, bulgarian);
      WalkPopup("chart line style", [] { EditorWindow.stylePopup(false); }, bulgarian);
      WalkPopup("chart fill style", [] { EditorWindow.stylePopup(true); }, bulgarian);
      WalkPopup("chart node", [] { EditorWindow.nodePopup(false, 10, 10); }, bulgarian);
      WalkPopup("chart channel node", [] { EditorWindow.nodePopup(true, 10, 10); }, bulgarian);
      EditorClosing = 1;
    });
    RunChartEditor(dir_.file(bulgarian ? "KvMapBG.kvc" : "KvMap.kvc"));

    closer_.answerNo = false;
    WhenOpen<TVFMain>(OpenFontEditorForm, [&](TVFMain& f) {
      WalkMenuBar("font", f, *f.MainMenu1, [] { return OpenFontEditorForm(); }, bulgarian);
      WalkPopup("font options", [&f] { f.ReperBtn->click(); }, bulgarian);
      WalkPopup("font view", [] { FontWindow.regionPopup(10, 10); }, bulgarian);
      WalkPopup("font node", [] { FontWindow.nodePopup(10, 10); }, bulgarian);
      WalkPopup("font line style", [] { FontWindow.stylePopup(false); }, bulgarian);
      WalkPopup("font fill style", [] { FontWindow.stylePopup(true); }, bulgarian);
    });
    RunFontEditor(dir_.file("VFontSimple.KvV"));

    closer_.answerNo = false;
    const auto pixelForm = +[]() -> TPEditForm* { return PixEd.coll ? OpenPixelEditorForm() : nullptr; };
    WhenOpen<TPEditForm>(pixelForm, [&](TPEditForm& f) {
      WalkMenuBar("pixel", f, *f.MainMenu1, [pixelForm] { return pixelForm(); }, bulgarian);
    });
    RunPixelEditor(dir_.file("KvFirstShip.VPE"));

    // The text editor in each of its modes, on a file of the mode's type.
    const struct {
      const char* mode;
      int32_t type;
      const char* file;
    } modes[] = {{"program", 1, "BRANCH.KVP"},
                 {"text", 2, "WALK.TXT"},
                 {"menu", 4, "KvMain.mnu"},
                 {"configuration", 11, "KvDefault.cfg"}};
    dir_.write("WALK.TXT", "A line to walk the menus on\r\n");
    for (const auto& m : modes) {
      closer_.answerNo = false;
      WhenOpen<TKvEditForm1>(OpenEditorForm, [&](TKvEditForm1& f) {
        WalkMenuBar(m.mode, f, *f.MainMenu1, [] { return OpenEditorForm(); }, bulgarian);
      });
      std::string name = dir_.file(m.file);
      bool runDialog = false;
      std::string parameters;
      EXPECT_TRUE(RunTextEditor(name, m.type, runDialog, parameters)) << m.mode;
    }

    closer_.answerNo = false;
    WhenOpen<TVCollForm>(OpenCollectionBrowser, [&](TVCollForm& f) {
      WalkMenuBar("collection", f, *f.MainMenu1, [] { return OpenCollectionBrowser(); }, bulgarian);
      Compare("collection ok", Text(f.OkBtn->text()), bulgarian);
      Compare("collection cancel", Text(f.CancelBtn->text()), bulgarian);
    });
    bool chosen = false;
    std::string collection = dir_.file("WALK.KVM");
    int32_t index = 0;
    BrowseChartCollection(chosen, collection, index);
  }
}

// The items that ask a number of what is chosen (nothing is chosen in the walk above):
// their prompts are Bulgarian too.
TEST_F(MenuWalk, WhatTheChartItemsAskOfAChoiceIsBulgarian) {
  ASSERT_NO_FATAL_FAILURE(RestartIn("KvDefaultBG.cfg"));
  InstallExpressionWindow();
  ApplyQtLanguage();
  closer_.answerNo = false;
  WhenOpen<TVEForm>(OpenChartEditorForm, [&](TVEForm& f) {
    closer_.walked = &f;
    const std::vector<QAction*> items = Leaves(f.MainMenu1->actions());
    for (const char* word : {"CREATECONVEXENV", "CONTTOCHANEL", "RASTERINPOLY"}) {
      SCOPED_TRACE(word);
      const auto item = std::find_if(items.begin(), items.end(), [word](QAction* a) { return Text(a->statusTip()) == word; });
      ASSERT_NE(item, items.end());
      SelectAllObjects();
      closer_.Clear();
      (*item)->trigger();
      QCoreApplication::processEvents();
      EXPECT_FALSE(closer_.shown.empty()) << "nothing was asked";
      for (const std::string& t : closer_.shown) EXPECT_FALSE(HasForeignWords(t)) << t;
    }
    EditorClosing = 1;
  });
  RunChartEditor(dir_.file("KvMapBG.kvc"));
}

}  // namespace
}  // namespace kvtest
