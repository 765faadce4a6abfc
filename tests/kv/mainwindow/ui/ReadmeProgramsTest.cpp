// The README and the guides in docs/ as a reader takes them: every program they print runs
// as printed, through scripts/run from a folder of the reader's own, without a screen,
// twice, and every menu file, program file, script and command word the
// README names is there in the build.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QAction>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "kv/foundation/GlobalStacks.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/run/RunMachine.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Cp1251.h"
#include "platform/WordsThatStay.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/DocBlocks.h"
#include "tests/support/QtWait.h"
#include "tests/support/SharedTables.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string SourceRoot() { return testsupport::TestSourceDir() + "/.."; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

using testsupport::DocBlock;
using testsupport::DocBlocks;
using testsupport::ReadCheckoutFile;

// The README, then the guides.
std::vector<std::string> Documents() {
  std::vector<std::string> docs{"README.md"};
  std::vector<std::string> guides;
  for (const auto& e : fs::directory_iterator(SourceRoot() + "/docs"))
    if (e.path().extension() == ".md") {
      guides.push_back("docs/" + e.path().filename().string());
    }
  std::sort(guides.begin(), guides.end());
  docs.insert(docs.end(), guides.begin(), guides.end());
  return docs;
}

// How the programs of one document start: as a reader starts them, with scripts/run, from
// a folder of the reader's own and by a path from there, in the copied program folder,
// linked only to each other, and once a QdW of the document stays open, on its private
// network.
struct Starter {
  std::string folder;  // the program folder
  std::string from;    // where the reader gives the command
  qint64 network = 0;  // the process whose network the programs join; 0 before one stays

  void Prepare(QProcess& p, const char* platform) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    env.insert("SUITE_LINK_SCOPE", QString::fromStdString(fs::path(folder).filename().string()));
    env.insert("SUITE_RUN_BIN", QString::fromStdString(folder));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(from));
  }
  static QString Script() { return QString::fromStdString(SourceRoot() + "/scripts/run"); }
  QStringList Command(const std::string& program, const std::string& file) const {
    const QStringList run{Script(), QString::fromStdString(program), "/PROG", QString::fromStdString(file)};
    if (network == 0) return run;
    return QStringList{"nsenter", "-t", QString::number(network), "-U", "-n", "--preserve-credentials"} + run;
  }
};

// Runs `program` on the user's file until it ends; its exit code and standard error.
int RunShippedProgram(const Starter& s, const std::string& program, const std::string& file, std::string& err) {
  QProcess p;
  s.Prepare(p, "offscreen");
  const QStringList command = s.Command(program, file);
  p.start(command.front(), command.mid(1));
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    err = "still running after 60 s";
    return -1;
  }
  err = p.readAllStandardError().toStdString();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Starts a QdW that stays open when its program ends, as it does on a screen (the minimal
// platform stands in for one), on a network of its own: the ports a guide names are free
// there, whatever else runs on this computer.
bool PrivateNetworks() {
  static const bool work = [] {
    QProcess probe;
    probe.start("unshare", {"-rn", "true"});
    return probe.waitForFinished(testsupport::kWaitMs) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
  }();
  return work;
}

// Where this computer makes no private networks (a container may forbid them), the
// programs share its own, as a user's would.
void StartApart(Starter& s, QProcess& p, const std::string& file) {
  s.Prepare(p, "minimal");
  if (!PrivateNetworks()) {
    p.start(Starter::Script(), {"qdw", "/PROG", QString::fromStdString(file)});
    ASSERT_TRUE(p.waitForStarted(testsupport::kWaitMs)) << "qdw: " << p.errorString().toStdString();
    return;
  }
  p.start("unshare", {"-rn", "sh", "-c", "ip link set lo up && exec \"$0\" qdw /PROG \"$1\"", Starter::Script(),
                      QString::fromStdString(file)});
  ASSERT_TRUE(p.waitForStarted(testsupport::kWaitMs)) << "unshare: " << p.errorString().toStdString();
  // The later programs join its network: once it has one of its own, not while it is
  // still the started process in ours.
  const pid_t pid = static_cast<pid_t>(p.processId());
  const fs::path ours = fs::read_symlink("/proc/self/ns/net");
  ASSERT_TRUE(testsupport::WaitForProcess(pid, [&] {
    std::error_code ec;
    const fs::path theirs = fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/net", ec);
    return !ec && theirs != ours;
  })) << p.readAllStandardError().toStdString();
  s.network = pid;
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::string UpperAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// What a QdW program leaves to be seen: its tables and the server's log.
std::string QdWShows(const std::string& folder) {
  std::string shown;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string ext = UpperAscii(e.path().extension().string());
    if (ext == ".BSF" || ext == ".LOG") shown += ReadFile(e.path().string());
  }
  return shown;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!Trimmed(line).empty()) lines.push_back(Trimmed(line));
  return lines;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Every program block of one document runs in a fresh program folder, in the order
// printed, so a later example may use what an earlier one made; then the whole document
// runs again, as a reader tries a page twice. The programs are saved in a folder of the
// reader's own and started with scripts/run, the first time from that folder, the second
// from another one beside it by a path going up. A block named with a file name and
// "beside" (a dialog description, a program another one calls) is saved beside the
// programs, one marked "save" into the program folder; an "output" block lists lines the
// program before it must print, or, for QdW, whose tables and server log are what it
// shows, lines those must hold. A program marked "apart" runs in a QdW that stays open
// while the later ones run; while one does, output blocks are waited for.
void RunDocument(const std::string& doc, const std::function<void(const testsupport::TempDir&)>& after = {}) {
  SCOPED_TRACE(doc);
  const std::vector<DocBlock> blocks = DocBlocks(ReadCheckoutFile(doc));
  testsupport::TempDir bin, home;
  fs::copy(testsupport::BinDir(), bin.path(), fs::copy_options::recursive);
  const std::string mine = home.path() + "/mine", elsewhere = home.path() + "/elsewhere";
  fs::create_directories(mine);
  fs::create_directories(elsewhere);
  for (const bool upAndOver : {false, true}) {
    SCOPED_TRACE(upAndOver ? "run again from ../elsewhere" : "run from the reader's folder");
    // The QdW guide ends with QdW switched to Bulgarian; the reader switches back as its
    // last entry says, by deleting the state file.
    if (upAndOver) fs::remove(bin.file("QdWInitState.sys"));
    // What the server logs this time is what the second run shows.
    if (upAndOver)
      for (const auto& e : fs::directory_iterator(bin.path()))
        if (UpperAscii(e.path().extension().string()) == ".LOG") fs::remove(e.path());
    Starter starter{bin.path(), upAndOver ? elsewhere : mine};
    const auto named = [&](const std::string& name) { return upAndOver ? "../mine/" + name : name; };
    std::vector<std::unique_ptr<QProcess>> apart;
    std::string err, shown;
    int programs = 0;
    for (const DocBlock& b : blocks) {
      SCOPED_TRACE("the block at line " + std::to_string(b.line));
      const bool program = (b.tag == "kvp" || b.tag == "prg") && b.how != "window" && b.how != "server" &&
                           b.how != "save" && b.how != "beside";
      if (program && b.how == "apart") {
        apart.push_back(std::make_unique<QProcess>());
        WriteFile(mine + "/" + b.name, b.text);
        StartApart(starter, *apart.back(), named(b.name));
        ++programs;
      } else if (program) {
        const std::string name = !b.name.empty() ? b.name : b.tag == "kvp" ? "first.kvp" : "first.prg";
        WriteFile(mine + "/" + name, b.text);
        const bool configured = b.how.size() > 4 && UpperAscii(b.how.substr(b.how.size() - 4)) == ".CFG";
        const std::string kv = configured ? named(b.how) : "kv";
        const int code = RunShippedProgram(starter, b.tag == "kvp" ? kv : "qdw", named(name), err);
        if (b.how == "fails") {
          EXPECT_EQ(code, b.tag == "kvp" ? 2 : 1) << err;
        } else {
          EXPECT_EQ(code, 0) << err;
          EXPECT_EQ(err.find("[Errors]"), std::string::npos) << err;
          EXPECT_EQ(err.find("Errors found"), std::string::npos) << err;
        }
        shown = err;
        if (b.tag == "prg") shown += QdWShows(bin.path());
        ++programs;
      } else if (b.tag == "output") {
        const std::vector<std::string> lines = Lines(b.text);
        const auto showsAll = [&] {
          for (const std::string& line : lines)
            if (shown.find(line) == std::string::npos) return false;
          return true;
        };
        // What a QdW that stays open does shows when it is done.
        if (!apart.empty()) {
          EXPECT_TRUE(testsupport::WaitFor([&] { return shown = err + QdWShows(bin.path()), showsAll(); }))
              << apart.back()->readAllStandardError().toStdString();
        }
        for (const std::string& line : lines) EXPECT_NE(shown.find(line), std::string::npos) << line << "\nin\n" << shown;
      } else if (b.how == "beside") {
        WriteFile(mine + "/" + b.name, b.text);
      } else if (!b.name.empty()) {
        bin.write(b.name, b.text);
      }
    }
    if (doc == "README.md") {
      EXPECT_EQ(programs, 2);
    }
    for (const auto& p : apart) {
      p->kill();
      p->waitForFinished(10000);
    }
  }
  if (after) after(bin);
}

TEST(ReadmePrograms, TheFirstKvAndQdWProgramsRunAsPrinted) {
  // The QdW program's table is where the README says it lands.
  RunDocument("README.md", [](const testsupport::TempDir& bin) {
    const std::string rows = ReadFile(bin.file("HELLO.BSF"));
    EXPECT_NE(rows.find("Hello"), std::string::npos) << rows;
    EXPECT_NE(rows.find("42"), std::string::npos) << rows;
    // The Kv program takes its ship away again: the sample scene stays as shipped.
    EXPECT_TRUE(ReadFile(bin.file("KvScene.kvo")) == ReadFile(testsupport::BinDir() + "/KvScene.kvo"));
  });
}

// The README's first program in Kv's window, from a folder of the reader's own, ended the
// ways a person ends it: the sample scene is as shipped when Kv has ended, and so at the
// next start.
class ReadmeProgramsInTheWindow : public kvtest::ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    kv::TForm1::endProcess = [](int) {};
    kvtest::CollectShownLines(lines_);
  }
  std::vector<std::string> lines_;
};

TEST_F(ReadmeProgramsInTheWindow, TheFirstProgramLeavesTheSampleSceneAsShippedHoweverItEnds) {
  using namespace kv;
  std::string first;
  for (const DocBlock& b : DocBlocks(ReadCheckoutFile("README.md")))
    if (b.tag == "kvp" && first.empty()) first = b.text;
  ASSERT_FALSE(first.empty());
  testsupport::TempDir mine;
  const std::string file = mine.write("first.kvp", first);
  const std::string shipped = dir_.read("KvScene.kvo");
  ASSERT_FALSE(shipped.empty());
  enum class End { RunsToItsEnd, EscapeWhileTheShipMoves, KvClosedWhileTheShipMoves };
  for (const End end : {End::EscapeWhileTheShipMoves, End::KvClosedWhileTheShipMoves, End::RunsToItsEnd}) {
    SCOPED_TRACE(static_cast<int>(end));
    lines_.clear();
    ClearStartGlobals();
    ProgramClosing = 0;
    CommandLineArguments = {"/PROG", file};
    bool ran = false;
    int beats = 0;
    {
      TForm1 form;
      QTimer beat;
      QObject::connect(&beat, &QTimer::timeout, [&] {
        if (!ProgramRunning) return;
        ran = true;
        // Some frames of the ship's way go by before the person acts.
        if (++beats != 10) return;
        if (end == End::EscapeWhileTheShipMoves) QTest::keyClick(&form, Qt::Key_Escape);
        if (end == End::KvClosedWhileTheShipMoves) form.close();
      });
      beat.start(20);
      form.show();
      EXPECT_TRUE(testsupport::WaitFor([&] { return (ran && !ProgramRunning) || !form.isVisible(); }));
      if (form.isVisible()) {
        EXPECT_TRUE(QueueButtonCommand("QUIT", 1, 1));
        EXPECT_TRUE(testsupport::WaitFor([&] { return !form.isVisible(); }));
      }
    }
    EXPECT_TRUE(ran);
    if (end == End::EscapeWhileTheShipMoves) {
      ASSERT_EQ(lines_.size(), 1u);
      EXPECT_EQ(lines_[0].rfind("Stopped by the user/", 0), 0u) << lines_[0];
    }
    EXPECT_TRUE(dir_.read("KvScene.kvo") == shipped) << "the sample scene changed";
  }
}

// The language guide's text parameters, written bare in the command of a menu item, a
// button, a configuration's COMMAND line of one's own and a program's GLOBAL, reach the
// guide's program as the texts it shows, also texts that read as numbers; quotes around a
// text, doubled too, are not part of it.
TEST_F(ReadmeProgramsInTheWindow, TheGuidesTextParametersReachTheProgramFromAMenuAButtonAndAConfiguration) {
  using namespace kv;
  const DocBlock loanday = testsupport::NamedDocBlock("docs/kv-language.md", "loanday.kvp");
  ASSERT_EQ(loanday.how, "beside");
  dir_.write("LOANDAY.KVP", loanday.text);
  dir_.write("CALLER.KVP", "MODULE CALLER: TEXT;\r\nBEGIN\r\n"
                           "  GLOBAL(1, 'PROGRAM(''LOANDAY.KVP'', ''12.2026, 007'')');\r\n  RESULT 'ok';\r\nEND.\r\n");
  dir_.write("COMMAS.KVP", "MODULE COMMAS: TEXT;\r\nBEGIN\r\n"
                           "  GLOBAL(1, 'PROGRAM(''LOANDAY.KVP'', ''01.12.2026, ''''Bell, Ana'''''')');\r\n"
                           "  RESULT 'ok';\r\nEND.\r\n");
  struct Road {
    const char* name;
    std::string command;  // as the configuration's lines hold it
    std::string shows;
  };
  const std::string bare = "PROGRAM 'LOANDAY.KVP', '01.12.2026, Ana Bell'";
  const std::string numbers = "PROGRAM 'LOANDAY.KVP', '12.2026, 007'";
  const std::string comma = "PROGRAM 'LOANDAY.KVP', '01.12.2026, ''Bell, Ana'''";
  const Road roads[] = {
      {"a menu item", bare, "Ana Bell borrows on 01.12.2026"},
      {"a button", bare, "Ana Bell borrows on 01.12.2026"},
      {"a configuration's COMMAND", bare, "Ana Bell borrows on 01.12.2026"},
      {"a menu item, texts that read as numbers", numbers, "007 borrows on 12.2026"},
      {"a button, texts that read as numbers", numbers, "007 borrows on 12.2026"},
      {"a configuration's COMMAND, texts that read as numbers", numbers, "007 borrows on 12.2026"},
      {"a menu item, quotes doubled", "PROGRAM 'LOANDAY.KVP', '''12.2026'', Ana Bell'", "Ana Bell borrows on 12.2026"},
      {"a menu item running a program's GLOBAL", "PROGRAM 'CALLER.KVP', ''", "007 borrows on 12.2026"},
      {"a menu item, a quoted text with a comma", comma, "Bell, Ana borrows on 01.12.2026"},
      {"a button, a quoted text with a comma", comma, "Bell, Ana borrows on 01.12.2026"},
      {"a configuration's COMMAND, a quoted text with a comma", comma, "Bell, Ana borrows on 01.12.2026"},
      {"a menu item, a program's GLOBAL with a comma", "PROGRAM 'COMMAS.KVP', ''", "Bell, Ana borrows on 01.12.2026"},
      {"a menu item, the last parameter empty", "PROGRAM 'LOANDAY.KVP', '01.12.2026, '", " borrows on 01.12.2026"},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.name);
    const std::string road = r.name;
    dir_.write("MYAPP.MNU", "MENU &Mine (1)\r\nMENU &Lend (0,1) " + r.command + "\r\nMENU (0,1)\r\n");
    dir_.write("MYAPP.CFG", "CAPTION Mine\r\nMAINMENU MYAPP.MNU\r\n" +
                                (road.starts_with("a configuration") ? "COMMAND " + r.command + "\r\n" : std::string()) +
                                "BUTTONS\r\nLend;;" + r.command + ";Lend a book\r\nENDBLOCK\r\n");
    lines_.clear();
    ClearStartGlobals();
    ProgramClosing = 0;
    CommandLineArguments = {dir_.file("MYAPP.CFG")};
    TForm1 form;
    form.show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return form.isVisible() && DrawEnabled; }));
    if (road.starts_with("a menu item")) {
      QAction* lend = nullptr;
      for (QAction* a : form.menuBar()->findChildren<QAction*>())
        if (a->text() == "&Lend") lend = a;
      ASSERT_NE(lend, nullptr);
      lend->trigger();
    } else if (road.starts_with("a button")) {
      auto* lend = form.findChild<QPushButton*>("b1");
      ASSERT_NE(lend, nullptr);
      QTest::mouseClick(lend, Qt::LeftButton);
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return std::find(lines_.begin(), lines_.end(), r.shows) != lines_.end(); }))
        << (lines_.empty() ? std::string("nothing shown") : lines_.back());
    form.close();
  }
}

// The guide's application of one's own, saved as printed in a folder of the reader's own
// and started as scripts/run starts it there: its title, its menu item and its button
// run its program, which shows what the guide prints.
TEST_F(ReadmeProgramsInTheWindow, TheGuidesOwnApplicationRunsFromItsMenuAndItsButton) {
  using namespace kv;
  const char* guide = "docs/kv-application.md";
  testsupport::TempDir mine;
  for (const char* name : {"register.cfg", "register.mnu", "average.kvp"}) {
    const DocBlock b = testsupport::NamedDocBlock(guide, name);
    ASSERT_FALSE(b.text.empty()) << name;
    mine.write(name, b.text);
  }
  std::string shows;
  for (const DocBlock& b : DocBlocks(ReadCheckoutFile(guide)))
    if (b.tag == "output" && shows.empty()) shows = Lines(b.text).back();  // the box's text, under its caption
  ASSERT_FALSE(shows.empty());
  ClearStartGlobals();
  ProgramClosing = 0;
  CommandLineArguments = {"/PATH", mine.path(), mine.file("register.cfg")};
  TForm1 form;
  form.show();
  ASSERT_TRUE(testsupport::WaitFor([&] { return form.isVisible() && DrawEnabled; }));
  EXPECT_EQ(form.windowTitle().toStdString(), "Class register");
  EXPECT_TRUE(lines_.empty()) << lines_.front();
  QAction* average = nullptr;
  for (QAction* a : form.menuBar()->findChildren<QAction*>())
    if (a->text() == "&Average") average = a;
  ASSERT_NE(average, nullptr);
  EXPECT_EQ(average->shortcut(), QKeySequence(Qt::Key_F6));
  const auto shown = [&] { return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), shows)); };
  average->trigger();
  EXPECT_TRUE(testsupport::WaitFor([&] { return shown() == 1; })) << (lines_.empty() ? "nothing shown" : lines_.back());
  auto* button = form.findChild<QPushButton*>("b1");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().toStdString(), "Average");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(testsupport::WaitFor([&] { return shown() == 2; })) << (lines_.empty() ? "nothing shown" : lines_.back());
  form.close();
}

TEST(ReadmePrograms, EveryProgramOfTheGuidesRunsAsPrinted) {
  for (const std::string& doc : Documents()) {
    if (doc == "README.md") continue;
    RunDocument(doc, [&](const testsupport::TempDir& bin) {
      // The network example's file arrives whole beside the one it was sent from.
      if (doc == "docs/qdw-language.md") {
        EXPECT_EQ(ReadFile(bin.file("PRICES1.BAG")), ReadFile(bin.file("PRICES.BAG")));
      }
    });
  }
}

// The QdW guide's reference holds every command word of the language and every function
// with the arguments that the calculator lists.
TEST(ReadmePrograms, TheQdWGuideListsEveryCommandWordAndFunctionWithItsArguments) {
  const std::string guide = ReadCheckoutFile("docs/qdw-language.md");
  const std::string words = ReadFile(testsupport::BinDir() + "/qdwEng3.BSF");
  int listed = 0;
  for (size_t at = 10; at + 10 <= words.size(); at += 10) {
    const std::string word = Trimmed(words.substr(at, 10));
    if (word.empty()) continue;
    EXPECT_NE(guide.find("| `" + word + "` |"), std::string::npos) << word;
    ++listed;
  }
  EXPECT_EQ(listed, 80);
  std::istringstream functions(ReadFile(testsupport::BinDir() + "/QdWFunctionsE.txt"));
  std::string line;
  int named = 0;
  while (std::getline(functions, line)) {
    line = Trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find('|'), b = line.find('|', a + 1);
    const std::string call = "| `" + line.substr(0, a) + "(" + line.substr(a + 1, b - a - 1) + ")` |";
    EXPECT_NE(guide.find(call), std::string::npos) << call;
    ++named;
  }
  EXPECT_EQ(named, 73);
}

bool IsUpperWordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The runs of upper-case letters, digits and "_" that start with a letter.
std::vector<std::string> UpperWords(const std::string& text) {
  std::vector<std::string> words;
  for (size_t i = 0; i < text.size();) {
    if (!(text[i] >= 'A' && text[i] <= 'Z') || (i > 0 && IsWordChar(text[i - 1]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && IsUpperWordChar(text[j])) ++j;
    words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

// A plain file name with an extension of two to four letters: "KvMain.mnu".
bool IsFileName(const std::string& q) {
  const size_t dot = q.find('.');
  if (dot == 0 || dot == std::string::npos || q.size() - dot - 1 < 2 || q.size() - dot - 1 > 4) return false;
  return std::all_of(q.begin(), q.begin() + static_cast<long>(dot), IsWordChar) &&
         std::all_of(q.begin() + static_cast<long>(dot) + 1, q.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

bool IsCommandWord(const std::string& q) {
  return q.size() >= 3 && q[0] >= 'A' && q[0] <= 'Z' && std::all_of(q.begin(), q.end(), IsUpperWordChar);
}

// The words a menu item, a configuration or a program may use, as the build has them: the
// command-word files of both programs (records of ten bytes), the built-in function
// names and whatever the shipped menus carry.
std::set<std::string> KnownWords(const std::string& bin) {
  std::set<std::string> words;
  for (const auto& e : fs::directory_iterator(bin)) {
    const std::string upper = UpperAscii(e.path().filename().string());
    const std::string text = ReadFile(e.path().string());
    if (upper.rfind("KVCOMMANDWORDS", 0) == 0 || upper == "QDWENG3.BSF" || upper == "QDWENG4.BSF") {
      for (size_t i = 0; i + 10 <= text.size(); i += 10) {
        const std::string word = Trimmed(text.substr(i, 10));
        if (!word.empty()) words.insert(word);
      }
    } else if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".MNU") == 0) {
      for (const std::string& w : UpperWords(text)) words.insert(w);
    }
  }
  for (const auto& f : kv::BuiltinFunctionTable) words.insert(f.name);
  return words;
}

bool InFolder(const std::string& folder, const std::string& name) {
  for (const auto& e : fs::directory_iterator(folder))
    if (UpperAscii(e.path().filename().string()) == UpperAscii(name)) return true;
  return false;
}

TEST(ReadmePrograms, EveryFileScriptAndCommandWordTheReadmeNamesIsInTheBuild) {
  const std::string readme = ReadFile(SourceRoot() + "/README.md");
  const std::string bin = testsupport::BinDir();
  const std::set<std::string> words = KnownWords(bin);
  ASSERT_TRUE(words.count("CHARTEDIT") && words.count("BITMAPFONT") && words.count("OPEN") && words.count("SCOPY"));
  // Files the README's own examples, runs and windows make, and files it says do not ship.
  const std::set<std::string> made{"first.kvp", "first.prg",  "HELLO.BSF",       "HELLO.FMT",
                                   "prices.bsf", "PRICES.BSF", "QdWInitState.sys", "KV_FOUND_OBJECTS_TMP.BSF"};
  const std::set<std::string> absent{"KvMain.kvh", "KvChartEditor.kvh"};
  for (const std::string& name : absent) {
    EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << name;
    EXPECT_FALSE(InFolder(bin, name)) << name << " ships: the README says it does not";
  }
  int files = 0, commands = 0;
  for (size_t open = readme.find('`'); open != std::string::npos; open = readme.find('`', open)) {
    const size_t close = readme.find('`', open + 1);
    if (close == std::string::npos) break;
    const std::string q = readme.substr(open + 1, close - open - 1);
    open = close + 1;
    if (IsFileName(q) && !made.count(q) && !absent.count(q)) {
      EXPECT_TRUE(InFolder(bin, q)) << q << " is not in the program folder";
      ++files;
    } else if (IsCommandWord(q) && !platform::IsWordThatStays(q)) {
      EXPECT_TRUE(words.count(q)) << q << " is no command word of the build";
      ++commands;
    } else if (q.rfind("scripts/", 0) == 0) {
      const std::string script = q.substr(0, q.find(' '));
      EXPECT_TRUE(fs::exists(SourceRoot() + "/" + script)) << script;
    }
  }
  EXPECT_GT(files, 5);
  EXPECT_GT(commands, 5);
  // Menu files named outside quotes too.
  for (size_t i = 0; i < readme.size();) {
    size_t j = i;
    while (j < readme.size() && (IsWordChar(readme[j]) || readme[j] == '.')) ++j;
    if (j == i) {
      ++i;
      continue;
    }
    const std::string token = readme.substr(i, j - i);
    if (IsFileName(token) && UpperAscii(token.substr(token.find('.'))) == ".MNU") {
      EXPECT_TRUE(InFolder(bin, token)) << token << " is not in the program folder";
    }
    i = j;
  }
  // The links to the guides, scripts and pictures.
  for (const char* start : {"](docs/", "](scripts/"}) {
    for (size_t at = readme.find(start); at != std::string::npos; at = readme.find(start, at + 1)) {
      const std::string target = readme.substr(at + 2, readme.find(')', at) - at - 2);
      EXPECT_TRUE(fs::exists(SourceRoot() + "/" + target)) << target;
    }
  }
}

// ---- The guide to Kv's windows against the shipped menu files ----

// One item of a shipped menu file: its captions from the menu bar down, without the "&"
// of the mnemonics, and its key as the guide writes it ("Ctrl+S", "F3"; empty when none).
struct GuideMenuItem {
  std::vector<std::string> path;
  std::string key;
};

std::string GuideKeyName(int code, const std::string& modifiers) {
  std::string name;
  if (modifiers.find("CTRL") != std::string::npos) name += "Ctrl+";
  if (modifiers.find("ALT") != std::string::npos) name += "Alt+";
  if (modifiers.find("SHIFT") != std::string::npos) name += "Shift+";
  if (code >= 112 && code <= 123) return name + "F" + std::to_string(code - 111);
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return name + static_cast<char>(code);
  if (code == 46) return name + "Del";
  if (code == 45) return name + "Ins";
  return name + "#" + std::to_string(code);
}

std::string GuideCaption(const std::string& caption) {
  std::string plain;
  for (char c : caption)
    if (c != '&') plain += c;
  return Trimmed(plain);
}

// The items of a menu file of the program folder: "MENU caption (levels) command ; key
// modifiers" lines of a menu bar, "caption (1) command" lines of a popup.
std::vector<GuideMenuItem> GuideMenuItems(const std::string& file) {
  std::vector<GuideMenuItem> items;
  std::vector<std::string> open;
  for (const std::string& raw : Lines(platform::Cp1251ToUtf8(ReadFile(file)))) {
    if (raw[0] == ':') continue;
    std::string line = raw.rfind("MENU ", 0) == 0 ? raw.substr(5) : raw;
    std::string key;
    const size_t semi = line.find(';');
    if (semi != std::string::npos) {
      std::istringstream k(line.substr(semi + 1));
      int code = 0;
      std::string modifiers;
      if (k >> code) {
        std::getline(k, modifiers);
        key = GuideKeyName(code, UpperAscii(modifiers));
      }
      line.resize(semi);
    }
    // The level list is the first parenthesis of digits and commas.
    size_t at = std::string::npos;
    for (size_t i = line.find('('); i != std::string::npos && at == std::string::npos; i = line.find('(', i + 1)) {
      const size_t close = line.find(')', i);
      if (close != std::string::npos && close > i + 1 && line.find_first_not_of("0123456789,", i + 1) == close) at = i;
    }
    if (at == std::string::npos) continue;
    const std::string levels = line.substr(at + 1, line.find(')', at) - at - 1);
    const size_t depth = static_cast<size_t>(std::count(levels.begin(), levels.end(), ',')) + 1;
    const std::string caption = GuideCaption(line.substr(0, at));
    if (caption.empty() || caption == "-") continue;
    open.resize(depth - 1);
    open.push_back(caption);
    items.push_back({open, key});
  }
  return items;
}

// UTF-8 Cyrillic letters lead with the bytes D0 to D3.
bool HasCyrillic(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0xD0 && b <= 0xD3;
  });
}

std::vector<std::string> SplitMenuPath(const std::string& text) {
  std::vector<std::string> parts;
  const std::string mark = " \xE2\x80\xBA ";  // " › "
  size_t from = 0;
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, from)) {
    parts.push_back(Trimmed(text.substr(from, at - from)));
    from = at + mark.size();
  }
  parts.push_back(Trimmed(text.substr(from)));
  return parts;
}

// Every menu path the guide prints in italics ("*File › Save*", in Bulgarian
// "*Файл › Запиши*") is an item of the menu file named last before it (its "BG" copy for a
// Bulgarian path), and a key in parentheses right after it is that item's key. Under a
// popup file a single italic caption is one of its items. Every picture is made by the
// screenshot script.
TEST(ReadmePrograms, EveryMenuPathAndKeyOfTheWindowsGuideIsInTheShippedMenus) {
  const std::string doc = "docs/kv-windows.md";
  const std::string text = ReadCheckoutFile(doc);
  ASSERT_FALSE(text.empty()) << doc;
  const std::string bin = testsupport::BinDir();
  std::string menu;  // the menu file named last
  bool popup = false;
  int paths = 0, keys = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`') {
      const size_t close = text.find('`', i + 1);
      if (close == std::string::npos) break;
      const std::string q = text.substr(i + 1, close - i - 1);
      if (IsFileName(q) && UpperAscii(q.substr(q.find('.'))) == ".MNU") {
        EXPECT_TRUE(InFolder(bin, q)) << q << " is not in the program folder";
        menu = q;
        popup = ReadFile(bin + "/" + q).find("MENU ") == std::string::npos;
      }
      i = close;
      continue;
    }
    // An italic run: "*" after a blank or an opening mark, up to the next "*".
    if (text[i] != '*' || (i > 0 && !std::isspace(static_cast<unsigned char>(text[i - 1])) && text[i - 1] != '(') ||
        i + 1 >= text.size() || text[i + 1] == '*' || std::isspace(static_cast<unsigned char>(text[i + 1])))
      continue;
    const size_t close = text.find('*', i + 1);
    if (close == std::string::npos) break;
    // A path may run over a line break.
    std::string run;
    for (char c : text.substr(i + 1, close - i - 1)) {
      if (c == '\n') c = ' ';
      if (c != ' ' || run.empty() || run.back() != ' ') run += c;
    }
    i = close;
    const std::vector<std::string> path = SplitMenuPath(run);
    if (path.size() < 2 && !popup) continue;
    ++paths;
    SCOPED_TRACE(run);
    ASSERT_FALSE(menu.empty()) << "no menu file is named before the path";
    // The English file or its Bulgarian copy, whichever of the two was named.
    const size_t dot = menu.find('.');
    const bool namedBulgarian = UpperAscii(menu.substr(0, dot)).size() > 2 &&
                                UpperAscii(menu.substr(dot - 2, 2)) == "BG";
    const std::string english = namedBulgarian ? menu.substr(0, dot - 2) + menu.substr(dot) : menu;
    const std::string file = HasCyrillic(run) ? english.substr(0, english.find('.')) + "BG" + english.substr(english.find('.'))
                                              : english;
    const std::vector<GuideMenuItem> items = GuideMenuItems(bin + "/" + file);
    ASSERT_FALSE(items.empty()) << file;
    const auto item = std::find_if(items.begin(), items.end(), [&](const GuideMenuItem& m) { return m.path == path; });
    if (item == items.end()) {
      ADD_FAILURE() << "no such item in " << file;
      continue;
    }
    // "(Ctrl+S)", "(F3)": the key of the item.
    if (text.compare(close + 1, 2, " (") == 0) {
      const size_t end = text.find(')', close);
      const std::string key = text.substr(close + 3, end - close - 3);
      const bool looksLikeKey = key.size() <= 12 && key.find(' ') == std::string::npos &&
                                (key.rfind("Ctrl+", 0) == 0 || key.rfind("Alt+", 0) == 0 ||
                                 key.rfind("Shift+", 0) == 0 || (key[0] == 'F' && key.size() <= 3) || key == "Del");
      if (looksLikeKey) {
        EXPECT_EQ(item->key, key) << "the key of the item in " << file;
        ++keys;
      }
    }
  }
  EXPECT_GT(paths, 10);
  EXPECT_GT(keys, 2);
  // The pictures are the screenshot script's.
  const std::string script = ReadFile(SourceRoot() + "/scripts/screenshots");
  int pictures = 0;
  for (size_t at = text.find("](images/"); at != std::string::npos; at = text.find("](images/", at + 1)) {
    const std::string target = text.substr(at + 2, text.find(')', at) - at - 2);
    EXPECT_TRUE(fs::exists(SourceRoot() + "/docs/" + target)) << target;
    const std::string name = target.substr(target.rfind('/') + 1);
    EXPECT_NE(script.find(name.substr(0, name.rfind('.'))), std::string::npos)
        << name << " is not made by scripts/screenshots";
    ++pictures;
  }
  EXPECT_GT(pictures, 3);
}

// The texts a window may show from the shipped files: every interface text of both
// message files and every caption of a shipped menu, without the "&" of the mnemonics.
std::set<std::string> ShippedWindowTexts() {
  std::set<std::string> texts;
  const std::string bin = testsupport::BinDir();
  for (const char* file : {"KvSystemMessages.bsf", "KvSystemMessagesBG.bsf"}) {
    const std::string bytes = ReadFile(bin + "/" + file);
    for (size_t at = 50; at + 50 <= bytes.size(); at += 50) texts.insert(GuideCaption(platform::Cp1251ToUtf8(bytes.substr(at, 50))));
  }
  for (const auto& e : fs::directory_iterator(bin))
    if (UpperAscii(e.path().extension().string()) == ".MNU")
      for (const GuideMenuItem& item : GuideMenuItems(e.path().string())) texts.insert(item.path.back());
  return texts;
}

// Every text the windows guide quotes as a window shows it ("Insert glyph", a button's
// tip) is one the shipped files give the windows, or names a section of the README.
TEST(ReadmePrograms, EveryWindowTextTheWindowsGuideQuotesIsShipped) {
  const std::string text = ReadCheckoutFile("docs/kv-windows.md");
  ASSERT_FALSE(text.empty());
  std::set<std::string> known = ShippedWindowTexts();
  for (const std::string& line : Lines(ReadCheckoutFile("README.md")))
    if (line.rfind("## ", 0) == 0) known.insert(Trimmed(line.substr(3)));
  int quotes = 0;
  bool code = false;
  std::string prose;  // the text outside code blocks and code spans, lines joined
  for (const std::string& line : Lines(text)) {
    if (line.rfind("```", 0) == 0) code = !code;
    if (!code) prose += line + " ";
  }
  for (size_t open = prose.find('"'); open != std::string::npos; open = prose.find('"', open + 1)) {
    const size_t close = prose.find('"', open + 1);
    ASSERT_NE(close, std::string::npos) << "an unclosed quote at " << prose.substr(open, 40);
    std::string quoted;
    for (char c : prose.substr(open + 1, close - open - 1))
      if (c != ' ' || (!quoted.empty() && quoted.back() != ' ')) quoted += c;
    EXPECT_TRUE(known.count(Trimmed(quoted))) << "\"" << quoted << "\" is no text of the shipped windows";
    ++quotes;
    open = close;
  }
  EXPECT_GT(quotes, 8);
}

// The texts the programs give: the records of the message sources of both programs, in
// both languages, and the texts in quotes of their code.
std::vector<std::string> ProgramTexts() {
  std::vector<std::string> texts;
  for (const char* folder : {"/data/kv", "/data/qdw"})
    for (const auto& e : fs::directory_iterator(SourceRoot() + folder)) {
      if (e.path().extension() != ".txt") continue;
      for (const std::string& line : Lines(ReadFile(e.path().string()))) {
        const size_t bar = line.find('|');
        if (line[0] != '#' && line[0] != '@' && bar != std::string::npos) texts.push_back(line.substr(bar + 1));
      }
    }
  for (const char* folder : {"/kv", "/qdw", "/qdlib", "/platform"})
    for (const auto& e : fs::recursive_directory_iterator(SourceRoot() + folder)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string code = ReadFile(e.path().string());
      for (size_t open = code.find('"'); open != std::string::npos; open = code.find('"', open + 1)) {
        // A quote mark as a character ('"', '\"') opens nothing.
        if (open > 0 && (code[open - 1] == '\'' || (code[open - 1] == '\\' && open > 1 && code[open - 2] == '\'')))
          continue;
        size_t close = open + 1;
        while (close < code.size() && code[close] != '"' && code[close] != '\n') close += code[close] == '\\' ? 2 : 1;
        if (close >= code.size()) break;
        texts.push_back(code.substr(open + 1, close - open - 1));
        open = close;
      }
    }
  return texts;
}

// Every message the README or a guide quotes in its text is one the programs give: it is a
// text of theirs, or one of theirs followed by the name it is said of ("Unknown command or
// word: OPEN"), or a line its own examples print. Quotes that are no message are listed.
TEST(ReadmePrograms, EveryMessageADocumentQuotesIsOneTheProgramsGive) {
  const std::vector<std::string> texts = ProgramTexts();
  ASSERT_GT(texts.size(), 1000u);
  // Names and forms the documents quote, not messages; the order and size forms' results
  // are checked where a person fills the forms in (DialogFormTest).
  const std::set<std::string> notMessages{"bases", "BG", "dd.mm.yyyy", "&", "error", "OK",
                                          "apples / Fruit&apples / apples, wrapped: 0", "1 Medium", "2 Large"};
  // A text with places ("Compiled %1 from the file on disk") is given with anything in them.
  const auto gives = [](const std::string& text, const std::string& quoted) {
    std::vector<std::string> parts{""};
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
        parts.emplace_back();
        ++i;
      } else {
        parts.back() += text[i];
      }
    }
    if (parts.size() == 1) {
      const std::string trimmed = Trimmed(text);
      // A text with the name it is said of before or after it ("bob has left").
      return text.find(quoted) != std::string::npos ||
             (trimmed.size() >= 8 && (quoted.rfind(trimmed, 0) == 0 || quoted.ends_with(trimmed)));
    }
    if (!quoted.starts_with(parts.front()) || !quoted.ends_with(parts.back())) return false;
    size_t at = parts.front().size();
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
      at = quoted.find(parts[i], at);
      if (at == std::string::npos) return false;
      at += parts[i].size();
    }
    return at + parts.back().size() <= quoted.size();
  };
  int quotes = 0;
  // The guides of the windows and for developers quote captions and names, which their own
  // tests check.
  for (const char* doc : {"README.md", "docs/kv-language.md", "docs/qdw-language.md"}) {
    SCOPED_TRACE(doc);
    std::string prose, printed;
    bool code = false, output = false;
    for (const std::string& line : Lines(ReadCheckoutFile(doc))) {
      if (line.rfind("```", 0) == 0) {
        code = !code;
        output = code && line == "```output";
        continue;
      }
      if (!code) prose += line + " ";
      else if (output) printed += line + "\n";
    }
    // Code spans are names and commands, not quotes.
    std::string plain;
    bool span = false;
    for (char c : prose) {
      if (c == '`') span = !span;
      else if (!span) plain += c;
    }
    for (size_t open = plain.find('"'); open != std::string::npos; open = plain.find('"', open + 1)) {
      const size_t close = plain.find('"', open + 1);
      ASSERT_NE(close, std::string::npos) << "an unclosed quote at " << plain.substr(open, 40);
      std::string quoted;
      for (char c : plain.substr(open + 1, close - open - 1))
        if (c != ' ' || quoted.empty() || quoted.back() != ' ') quoted += c;
      open = close;
      if (notMessages.count(quoted)) continue;
      ++quotes;
      const bool given = printed.find(quoted) != std::string::npos ||
                         std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return gives(t, quoted); });
      EXPECT_TRUE(given) << "\"" << quoted << "\" is no text the programs give";
    }
  }
  EXPECT_GT(quotes, 40);
}

// A paragraph never holds a sentence that starts with a small letter: the sign of a cut-off
// text run into the next one.
TEST(ReadmePrograms, NoSentenceOfADocumentStartsCutOff) {
  for (const std::string& doc : Documents()) {
    bool code = false;
    std::string paragraph;
    const auto check = [&] {
      // Code spans are names, which may start with a small letter: each stands as "X".
      std::string plain;
      bool span = false;
      for (char c : paragraph) {
        if (c == '`' && !span) plain += 'X';
        if (c == '`') span = !span;
        else if (!span) plain += c;
      }
      for (size_t at = plain.find(". "); at != std::string::npos; at = plain.find(". ", at + 1)) {
        size_t next = plain.find_first_not_of(' ', at + 1);
        if (at > 0 && (std::isalpha(static_cast<unsigned char>(plain[at - 1])) || plain[at - 1] == ')') &&
            next != std::string::npos &&
            std::islower(static_cast<unsigned char>(plain[next])))
          ADD_FAILURE() << doc << ": " << plain.substr(at > 40 ? at - 40 : 0, 80);
      }
      paragraph.clear();
    };
    std::istringstream in(ReadFile(SourceRoot() + "/" + doc));
    for (std::string line; std::getline(in, line);) {
      // Text after a closing fence is no paragraph in a reader's view: it stays code.
      if (code && line.rfind("```", 0) == 0 && Trimmed(line) != "```")
        ADD_FAILURE() << doc << ": text after the end of a block: " << line;
      if (line.rfind("```", 0) == 0) code = !code;
      if (code || line.rfind("```", 0) == 0) continue;
      if (Trimmed(line).empty()) check();
      else paragraph += line + " ";
    }
    check();
  }
}

// What is built is never called missing: the phrases an outdated build record used.
TEST(ReadmePrograms, NoDocumentCallsABuiltCapabilityMissing) {
  for (const std::string& doc : Documents()) {
    std::string text = ReadFile(SourceRoot() + "/" + doc);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* phrase : {"not built yet", "not available yet", "still to come", "not in the program yet"})
      EXPECT_EQ(text.find(phrase), std::string::npos) << doc << ": " << phrase;
  }
}

}  // namespace
