// QdW ended by a termination signal, whatever window shows, a box over it or not, on a disk
// with room or full: it ends by itself without anybody answering, and what it says on the
// standard error stream about the changes it held is true (the copy it names is there and
// holds them; a copy it could not write is said so, and not named).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ConsoleText.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "qdw/foundation/ui/ErrorWindow.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/tablewindow/ui/GridView.h"
#include "qdw/tablewindow/ui/MainWindow.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"
#include "tests/support/TerminatedChild.h"

namespace qdwtest {
namespace {

using namespace qdw;

// One window of the table: the menu item that opens it (0: the table window itself), the
// keys typed into it once it shows, and the document whose changes it holds ("" none).
struct TerminatedWindow {
  const char* name;
  int32_t tag;
  const char* typed = "";
  const char* document = "";
};

const std::vector<TerminatedWindow>& TerminatedWindows() {
  static const std::vector<TerminatedWindow> rows = {
      {"table window", 0, "xyz"},  {"program editor", 700, "x", "Noname_1.PRG"},
      {"text editor", 703, "x", "Noname_1.TXT"}, {"command window", 601},
      {"calculator", 602},         {"find", 501},
      {"replace", 503},            {"print preview", 108},
      {"save the table as", 104},
  };
  return rows;
}

TEST(TerminatedQdWChild, ShowsItsRow) {
  const testsupport::TerminatedRow asked = testsupport::ChildRow();
  if (asked.row.empty()) GTEST_SKIP() << "started by TerminatedQdW.EveryWindowEndsAndSaysTrulyWhatItKept";
  const TerminatedWindow* row = nullptr;
  for (const TerminatedWindow& r : TerminatedWindows())
    if (asked.row == r.name) row = &r;
  ASSERT_NE(row, nullptr);
  platform::FailWritesPastFileSizeLimit();  // as the program's start does
  const std::string folder = platform::CurrentFolder();
  SetProgramFolder(folder);
  SetWorkingFolder(folder);
  InstallErrorListWindows();
  auto form = std::make_unique<TForm4>(std::vector<std::string>{folder + "/qdw", "T"});
  form->endProcess = [](int c) { std::_Exit(c); };
  form->closed = [] { QCoreApplication::quit(); };
  QuitOnTermination(*form);
  form->show();
  QWidget* opened = nullptr;
  bool boxAsked = false, ready = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (ready) return;
    if (!opened) {
      QWidget* modal = QApplication::activeModalWidget();
      if (row->tag == 0) opened = form->Grid()->EditBox();
      else if (modal && modal != form.get() && modal->isVisible()) opened = modal;
      else {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w != form.get() && w->isVisible() && !w->inherits("QMenu") && !modal) opened = w;
      }
      if (!opened) return;
      if (*row->typed) {
        QWidget* at = opened->focusWidget() ? opened->focusWidget() : opened;
        QTest::keyClicks(at, row->typed);
      }
    }
    if (asked.box && !boxAsked) {
      boxAsked = true;
      QTimer::singleShot(0, [] { ShowInfoDialog("Box", "a box that waits for OK"); });
      return;
    }
    if (asked.box && (!QApplication::activeModalWidget() || QApplication::activeModalWidget() == opened)) return;
    ready = true;
    testsupport::ChildIsReady(asked);
  });
  poll.start(10);
  if (row->tag != 0)
    QTimer::singleShot(0, form.get(), [&form, row] {
      if (QAction* a = form->FindMenuItemByTag(row->tag)) a->trigger();
    });
  QApplication::exec();
  form->EndDatabaseManager();
  if (!form->stateNotSaved.empty()) platform::WriteErrorLine(form->stateNotSaved);
  platform::RemoveLiveTemporaries();
  std::fflush(nullptr);
  std::_Exit(0);
}

class TerminatedQdW : public TableWindowTest {};

TEST_F(TerminatedQdW, EveryWindowEndsAndSaysTrulyWhatItKept) {
  for (const TerminatedWindow& row : TerminatedWindows()) {
    for (const bool box : {false, true}) {
      for (const bool full : {false, true}) {
        SCOPED_TRACE(std::string(row.name) + (box ? ", a box up" : "") + (full ? ", the disk full" : ""));
        for (const auto& f : std::filesystem::directory_iterator(dir.path()))
          if (f.path().filename().string().find(".save") != std::string::npos) std::filesystem::remove(f.path());
        WriteTable("T", {4, 6}, {"a   b", "c   d"});
        const testsupport::TerminatedEnd e =
            testsupport::TerminateChild("TerminatedQdWChild.ShowsItsRow", {row.name, box, full}, dir.path());
        ASSERT_TRUE(e.ready) << e.err;
        EXPECT_TRUE(e.ended) << "still running " << e.ms << " ms after the signal\n" << e.err;
        EXPECT_FALSE(e.bySignal) << e.err;
        EXPECT_EQ(e.err.find("Sanitizer"), std::string::npos) << e.err;
        EXPECT_EQ(e.err.find("runtime error"), std::string::npos) << e.err;
        const std::string keptMark = "\" are kept in \"";
        std::vector<std::string> copies;
        for (size_t at = e.err.find(keptMark); at != std::string::npos; at = e.err.find(keptMark, at + 1)) {
          const size_t from = at + keptMark.size();
          copies.push_back(e.err.substr(from, e.err.find('"', from) - from));
        }
        std::vector<std::string> saves;
        for (const auto& f : std::filesystem::directory_iterator(dir.path()))
          if (f.path().filename().string().find(".save") != std::string::npos) saves.push_back(f.path().filename().string());
        if (!*row.document || full) {
          EXPECT_TRUE(copies.empty()) << e.err;
          EXPECT_TRUE(saves.empty()) << e.err;
          if (*row.document) {
            EXPECT_NE(e.err.find("\" could not be kept: "), std::string::npos) << e.err;
          }
        } else {
          ASSERT_EQ(copies.size(), 1u) << e.err;
          EXPECT_EQ(saves.size(), 1u) << e.err;
          EXPECT_NE(dir.read(copies[0]).find(row.typed), std::string::npos) << e.err;
        }
        // The cell typed into the table window is stored as the window's Exit stores it.
        if (row.tag == 0 && !full) {
          EXPECT_EQ(Row("T.BSF", 10, 1), "xyz b     ") << e.err;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qdwtest
