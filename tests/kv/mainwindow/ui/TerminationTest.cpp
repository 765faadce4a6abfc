// Kv ended by a termination signal, whatever window shows, a box over it or not, on a disk
// with room or full: it ends by itself without anybody answering, and what it says on the
// standard error stream about the changes it held is true (the copy it names is there and
// holds them; a copy it could not write is said so, and not named).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kv/chart/files/ChartFile.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/fontedit/FontEditor.h"
#include "kv/editors/pixeledit/PixelEditor.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/ui/ErrorForm.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/TerminatedChild.h"

namespace kvtest {
namespace {

using namespace kv;

// One window of the table: how a person opens it, the change made in it once it shows,
// and how a kept copy is known to hold that change ("" when the window holds no document).
struct TerminatedWindow {
  const char* name;
  const char* command;  // a menu item's command; "" for a window a program opens
  // When false, the first visible top-level window other than the main one is taken as opened,
  // without waiting for it to become the active modal window.
  bool modal = true;  // the window waits in a loop of its own
  // Runs in the child, once, as soon as the window is found.
  std::function<void(QWidget&)> change = [](QWidget&) {};
  // A leading '*' stands for a document without a file of its own, so there is no earlier content
  // to compare.
  const char* document = "";
  // Runs in the parent after the child has ended, on the full path of the copy named in its
  // output. The default accepts any copy.
  std::function<bool(const std::string& copy)> holds = [](const std::string&) { return true; };
};

constexpr uint32_t kRed = 0x0000FF;

// Returns the number of figures in a chart file, or -1 if it cannot be read, so an unreadable copy
// cannot pass for one with the expected count.
int32_t KeptChartCount(const std::string& file) {
  ObjSetType set;
  ObjSetInit(set, kMaxObjSetCapacity);
  std::string scope;
  const int32_t n = ReadChartFile(set, file, 64 << 20, scope, false) ? set.count : -1;
  ObjSetFree(set);
  return n;
}

// Parent and child are separate processes that each build this table. Only the row's name passes
// between them, so names must be unique, and those of the main window, dialog form and table grid
// must match the strings compared in the child.
const std::vector<TerminatedWindow>& TerminatedWindows() {
  static const std::vector<TerminatedWindow> rows = {
      {"main window", ""},
      {"text editor", "EDIT 'TXT', 'NOTE.TXT'", true, [](QWidget& w) { QTest::keyClick(&w, 'x'); }, "NOTE.TXT",
       [](const std::string& copy) { return platform::FileExists(copy); }},
      {"program editor", "EDIT 'KVP', 'PROG.KVP'", true, [](QWidget& w) { QTest::keyClick(&w, 'x'); }, "PROG.KVP"},
      {"chart editor", "CHARTEDIT 'Map'", true,
       [](QWidget&) {
         // The parent's Map.KVC holds one square, so this second one makes the count of 2 that the
         // row looks for in the copy.
         auto f = Figure({Square(0, 0, 40, 40)});
         ObjSetAddPoly(*ChartEdit.mainSet, f);
         ChartEdit.mainSet->modified = 1;
       },
       "Map.KVC", [](const std::string& copy) { return KeptChartCount(copy) == 2; }},
      {"font editor", "FONTEDIT 'NEWFONT'", true, [](QWidget&) { FontSet().modified = 1; }, "NEWFONT.KvV"},
      {"pixel editor", "PIXELEDIT ''", true,
       [](QWidget&) {
         // The pixel is set straight in the picture, past the editor's own input handling, so the
         // modified flag has to be set by hand for the change to count as unsaved.
         SetBMFastPixel(*PixEd.pic.picture, 3, 3, kRed);
         PixEd.coll->modified = 1;
       },
       "*.VPE",
       [](const std::string& copy) {
         PixCollObj kept;
         LoadPicCollection(kept, copy);
         bool red = false;
         // Pixels are read through the frame view, so the collection needs a view attached and
         // frame 1 selected first. The mask leaves the top byte out of the comparison with kRed.
         if (kept.frameCount == 1) {
           AttachPicCollectionView(kept);
           SelectPicCollectionFrame(kept, 1);
           red = (GetBMFastPixel(*kept.frameView, 3, 3) & 0xFFFFFF) == kRed;
         }
         DonePicCollection(kept);
         return red;
       }},
      {"communicator", "CHAT", false},
      {"expression window", "EXPRESS"},
      {"find an object", "FIND"},
      {"print preview", "PREVIEW"},
      {"open a configuration", "BASE"},
      {"cabinet transporter", "TRANSPORT"},
      {"bitmap font", "BITMAPFONT", false},
      {"dialog form", ""},
      {"table grid", ""},
  };
  return rows;
}

// The child: the window of its row, from the shipped folder the parent made, ended as the
// program ends it.
TEST(TerminatedKv, ChildShowsItsRow) {
  const testsupport::TerminatedRow asked = testsupport::ChildRow();
  // In an ordinary run no row is asked for and the test skips. It does its work only when the
  // parent test starts it as a child.
  if (asked.row.empty()) GTEST_SKIP() << "started by TerminatedKv.EveryWindowEndsAndSaysTrulyWhatItKept";
  const TerminatedWindow* row = nullptr;
  for (const TerminatedWindow& r : TerminatedWindows())
    if (asked.row == r.name) row = &r;
  ASSERT_NE(row, nullptr);
  platform::FailWritesPastFileSizeLimit();  // as the program's start does
  const std::string folder = platform::CurrentFolder();
  ExecutablePath = folder + "/kv";
  // These two rows have no menu command: their windows come from the programs ASK.KVP and
  // GRID.KVP, which the parent wrote and which each call DIALOG.
  if (asked.row == "dialog form") CommandLineArguments = {"/PROG", "ASK"};
  if (asked.row == "table grid") CommandLineArguments = {"/PROG", "GRID"};
  InstallErrorWindows();
  // std::_Exit ends the child at once with the given code, without running static destructors or
  // exit handlers.
  TForm1::endProcess = [](int code) { std::_Exit(code); };
  {
    TForm1 form;
    CloseOnTermination(form);
    form.show();
    QWidget* opened = nullptr;
    bool boxAsked = false, ready = false;
    QTimer poll;
    // Each tick moves the child one stage on: find the window, make the change, put up the box if
    // asked, then report ready. A timer is used because its ticks also arrive inside the loop of a
    // modal window, where code after the opening command would have to wait until that window
    // closed.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (ready) return;
      if (!opened) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (w == &form || !w->isVisible()) continue;
          if (asked.row == "main window") continue;
          // A modal window counts only once it is the active one, so the change is not made in a
          // window that is merely visible.
          if (!row->modal || QApplication::activeModalWidget() == w) opened = w;
        }
        // The main window's row opens nothing further, so the form itself takes the part of the
        // opened window.
        if (!*row->command && asked.row == "main window" && form.isVisible()) opened = &form;
        if (!opened) return;
        row->change(*opened);
      }
      if (asked.box && !boxAsked) {
        boxAsked = true;
        // The box is started from a later event because it waits for an answer. Called directly,
        // it would hold this handler, and the polling with it, until somebody pressed OK.
        QTimer::singleShot(0, [] { ShowMessageWindow("Box", "a box that waits for OK"); });
        return;
      }
      // The box is up once the active modal widget is something other than the row's own window.
      // With no modal widget at all, as over the main window before the box shows, the poll goes
      // on waiting.
      if (asked.box && (!QApplication::activeModalWidget() || QApplication::activeModalWidget() == opened)) return;
      ready = true;
      // The parent may signal from here on, so this comes only after the change is made and the
      // box, if any, is showing.
      testsupport::ChildIsReady(asked);
    });
    poll.start(10);
    // Queued rather than called, so the command runs inside exec(); a modal window would otherwise
    // hold up this line and the event loop would start only after it closed.
    if (*row->command) QTimer::singleShot(0, &form, [row] { ExecCommandText(row->command); });
    QApplication::exec();
  }
  platform::RemoveLiveTemporaries();
  // std::_Exit need not flush the standard streams, and the parent reads what the child wrote, so
  // they are flushed first.
  std::fflush(nullptr);
  std::_Exit(0);
}

// Runs a child for each row with and without a box, and again with a full disk where that matters.
// Each time the folder is prepared, the child started and signalled, and its error output compared
// with the files it left.
TEST(TerminatedKv, EveryWindowEndsAndSaysTrulyWhatItKept) {
  for (const TerminatedWindow& row : TerminatedWindows()) {
    for (const bool box : {false, true}) {
      for (const bool full : {false, true}) {
        // A full disk matters only where there is something to keep, so other rows run twice
        // instead of four times. The main window is included although it holds no document.
        if (full && !*row.document && row.name != std::string("main window")) continue;
        SCOPED_TRACE(std::string(row.name) + (box ? ", a box up" : "") + (full ? ", the disk full" : ""));
        testsupport::TempDir dir;
        const std::string saved = EnterShippedFolder(dir);
        dir.write("NOTE.TXT", "a note\r\n");
        dir.write("PROG.KVP", "MODULE PROG: TEXT;\r\nBEGIN\r\nEND.\r\n");
        dir.write("ASK.DLG", "FORM ('Ask', 100, 100, 220, 100)\r\nBUTTON (10, 10, 80, 25, 'OK', 1, '')\r\nSHOW\r\n");
        dir.write("ASK.KVP", "MODULE ASK: TEXT;\r\nVAR N: NUMBER;\r\nBEGIN\r\n  N := DIALOG('ASK', '');\r\n"
                             "  RESULT 'done';\r\nEND.\r\n");
        dir.write("T.FMT", "8\r\n4\r\n");
        dir.write("T.BSF", "12345678abcd");
        dir.write("GRID.DLG", "FORM ('Grid', 50, 50, 400, 300)\r\nOPTIONS TABLE (READONLY:0)\r\n"
                              "TABLE (10, 10, 360, 200, 'T')\r\nBUTTON (10, 230, 80, 25, 'OK', 1, '')\r\nSHOW\r\n");
        dir.write("GRID.KVP", "MODULE GRID: TEXT;\r\nVAR N: NUMBER;\r\nBEGIN\r\n  N := DIALOG('GRID', '');\r\n"
                              "  RESULT 'done';\r\nEND.\r\n");
        {
          InitChartScope();
          ObjSetType set;
          ObjSetInit(set, kMaxObjSetCapacity);
          // The chart starts with exactly one figure, which lets a count of 2 in the copy prove
          // that the added square was kept.
          auto f = Figure({Square(-5, -5, 5, 5)});
          ObjSetAddPoly(set, f);
          TKvStream s;
          InitKvStream(s, 100000);
          WriteChartFileHeader(s, kChartMagic);
          ObjSetWrite(set, s);
          SaveKvStreamFile(s, dir.file("Map.KVC"));
        }
        // Stays empty for a row without a document, for a '*' name and for a file not yet on disk.
        // Empty also turns off the final comparison with the document.
        const std::string before = *row.document && row.document[0] != '*' && platform::FileExists(dir.file(row.document))
                                       ? dir.read(row.document)
                                       : std::string();
        // The parent returns to its own folder before the child starts. The child gets the
        // prepared folder by path and makes its own settings from it.
        LeaveShippedFolder(saved);
        const testsupport::TerminatedEnd e =
            testsupport::TerminateChild("TerminatedKv.ChildShowsItsRow", {row.name, box, full}, dir.path());
        ASSERT_TRUE(e.ready) << e.err;
        EXPECT_TRUE(e.ended) << "still running " << e.ms << " ms after the signal\n" << e.err;
        // Death by the signal's default action would also end the process, but without keeping any
        // changes, so the child has to exit by itself.
        EXPECT_FALSE(e.bySignal) << e.err;
        EXPECT_EQ(e.err.find("Sanitizer"), std::string::npos) << e.err;
        EXPECT_EQ(e.err.find("runtime error"), std::string::npos) << e.err;
        // What it says it kept is there and holds the change.
        const std::string keptMark = "\" are kept in \"";
        std::vector<std::string> copies;
        // Collects each name between the mark and the next quote: from `" are kept in "A"` it
        // takes A. The search resumes one character past the last match, so several messages give
        // several names.
        for (size_t at = e.err.find(keptMark); at != std::string::npos; at = e.err.find(keptMark, at + 1)) {
          const size_t from = at + keptMark.size();
          copies.push_back(e.err.substr(from, e.err.find('"', from) - from));
        }
        // Copies are also counted on the disk, independently of the messages, so one that was left
        // behind but never named is noticed.
        std::vector<std::string> saves;
        for (const auto& f : std::filesystem::directory_iterator(dir.path()))
          if (f.path().filename().string().find(".save") != std::string::npos) saves.push_back(f.path().filename().string());
        if (!*row.document) {
          EXPECT_TRUE(copies.empty()) << e.err;
          EXPECT_TRUE(saves.empty()) << e.err;
        } else if (full) {
          // On a full disk neither a named copy nor a partly written one may remain, and the
          // message must admit the failure.
          EXPECT_TRUE(copies.empty()) << e.err;
          EXPECT_TRUE(saves.empty()) << e.err;
          EXPECT_NE(e.err.find("\" could not be kept: "), std::string::npos) << e.err;
        } else {
          // An assertion, because the next line uses the first name and there must be one.
          ASSERT_EQ(copies.size(), 1u) << e.err;
          const std::string copy = dir.file(copies[0]);
          EXPECT_TRUE(platform::FileExists(copy)) << e.err;
          EXPECT_EQ(saves.size(), 1u) << e.err;
          EXPECT_TRUE(row.holds(copy)) << copy;
          if (std::string(row.document).ends_with(".TXT") || std::string(row.document).ends_with(".KVP")) {
            // The key was typed at the start of the text, so the note "a note" must be kept as "xa
            // note", with its line ending unchanged.
            EXPECT_EQ(dir.read(copies[0]), "x" + before) << "the change, and the document left as it was";
          }
        }
        if (!before.empty()) {
          EXPECT_EQ(dir.read(row.document), before) << "the document itself stays as it was";
        }
      }
    }
  }
}

}  // namespace
}  // namespace kvtest
