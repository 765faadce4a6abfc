// Kv started as a Bulgarian user starts it, `kv KvDefaultBG.cfg`, on the roads a person
// takes from its main window: every text a window shows on the way (captions, labels,
// buttons and their tips, menus, message and error windows, status panels) is Bulgarian,
// but for the names and the texts the program shows as they stand everywhere.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kv/editors/ui/PEditForm.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/ui/AboutBox.h"
#include "kv/foundation/ui/ErrorForm.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ui/MovieForm.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "kv/language/ui/RunMonitorForm.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Cp1251.h"
#include "platform/qt/QtText.h"
#include "tests/kv/foundation/ui/ShownTexts.h"
#include "tests/kv/language/ui/WhenModal.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"

namespace kvtest {
namespace {

using namespace kv;

// Reads every window that shows while it lives, as a person does, and notes each text
// in English with the window that showed it. A modal window a road goes through is
// handed to that road once; any other is read and cancelled, as a person's Esc would,
// and a question is answered No.
class WindowReader {
 public:
  WindowReader() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
    timer_.start();
  }
  // A modal window of the road: `matches` tells it, `act` takes it once.
  struct Road {
    std::function<bool(QWidget&)> matches;
    std::function<void(QWidget&)> act;
  };
  std::vector<Road> roads;
  std::string fileToChoose;                  // what a file dialog is answered with
  std::map<std::string, std::string> english;  // a text, and the window that showed it
  std::set<std::string> captions;              // the captions of the windows read
  std::set<std::string> names;                 // names the person gave, such as a program's

  void ReadAll() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) Read(*w);
  }

  void Read(const QWidget& w) {
    const std::string where = platform::FromQString(w.windowTitle()) + " (" + w.metaObject()->className() + ")";
    captions.insert(where);
    for (const std::string& t : ShownTexts(w))
      for (const std::string& word : ForeignWords(t))
        if (!names.count(word)) {
          english.emplace(t, where);
          break;
        }
  }

 private:
  void Step() {
    if (QWidget* p = QApplication::activePopupWidget()) {
      Read(*p);
      p->close();
      return;
    }
    ReadAll();
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    if (taken_.count(w)) return;
    for (const Road& r : roads) {
      if (!r.matches(*w)) continue;
      taken_.insert(w);
      QObject::connect(w, &QObject::destroyed, [this, w] { taken_.erase(w); });
      r.act(*w);
      return;
    }
    if (auto* d = qobject_cast<QFileDialog*>(w); d && !fileToChoose.empty()) {
      d->selectFile(QString::fromStdString(fileToChoose));
      fileToChoose.clear();
      static_cast<QDialog*>(d)->accept();
      return;
    }
    // A question is answered No: what the road changed is left unsaved.
    if (auto* q = qobject_cast<TOkDialog*>(w); q && q->NoBtn->isVisible())
      q->NoBtn->click();
    else if (auto* d = qobject_cast<QDialog*>(w))
      d->reject();
    else
      w->close();
  }
  QTimer timer_;
  std::set<const QWidget*> taken_;
};

QAction* MenuItem(const QWidget& w, const char* utf8) {
  const QString caption = QString::fromUtf8(utf8);
  // A menu's own title may be an item's too ("Помощ"): the item is the one without a menu.
  for (QAction* a : w.findChildren<QAction*>())
    if (!a->menu() && QString(a->text()).remove('&') == caption) return a;
  ADD_FAILURE() << "no menu item " << utf8;
  return nullptr;
}

class KvInBulgarian : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    CommandLineArguments = {"KvDefaultBG.cfg"};
    TForm1::endProcess = [](int) {};
    // As the program's start does: errors show in their windows.
    InstallErrorWindows();
  }
  void TearDown() override {
    TForm1::endProcess = nullptr;
    ShippedFolderTest::TearDown();
  }
  void ExpectNoEnglish() {
    for (const auto& [text, where] : reader_.english)
      ADD_FAILURE() << platform::Cp1251ToUtf8(where) << " shows English: " << platform::Cp1251ToUtf8(text);
  }
  // Whether a window of the class was read.
  bool Read(const char* windowClass) const {
    return std::any_of(reader_.captions.begin(), reader_.captions.end(),
                       [windowClass](const std::string& c) { return c.find(windowClass) != std::string::npos; });
  }
  // Chooses a main-menu item and waits until every window it opened is closed again.
  void Choose(TForm1& form, const char* item, int timeoutMs = 20000) {
    QAction* a = MenuItem(form, item);
    ASSERT_NE(a, nullptr);
    a->trigger();
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, timeoutMs)) << item;
    QTest::qWait(20);
  }
  WindowReader reader_;
};

// The main window, its about box, a file that is no program run from the menu, and the
// communicator.
TEST_F(KvInBulgarian, TheMainWindowItsAboutBoxARefusedProgramAndTheCommunicator) {
  dir_.write("BAD.PCC", "not a compiled program at all");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  reader_.Read(form);
  Choose(form, "За програмата");
  EXPECT_TRUE(Read("TKvAboutBox"));
  reader_.fileToChoose = dir_.file("BAD.PCC");
  Choose(form, "Изпълни програма...");
  EXPECT_TRUE(Read("TErrorForm")) << "the refusal";
  // The communicator's window stays beside the main window.
  MenuItem(form, "Комуникатор...")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Read("ChatClientWindow"); }, 5000));
  ExpectNoEnglish();
  form.close();
}

// Every item of the main window's Tools and Help menus, and the windows they open: the
// calculator, the search, the print preview, the configuration's file dialog, the
// communicator, the archive transporter, the bitmap font and the help's refusal.
TEST_F(KvInBulgarian, TheWindowsOfTheToolsAndHelpMenus) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  for (const char* item : {"Калкулатор", "Намери обект...", "Прерисувай", "Преглед за печат...",
                           "Отвори конфигурация...", "Комуникатор...", "Пренасяне с архиви...", "Растерен шрифт...",
                           "Помощ"})
    Choose(form, item);
  QTest::qWait(50);
  reader_.ReadAll();
  for (const char* window : {"TKvForm6", "TKvPreviewDlg", "QFileDialog", "ChatClientWindow", "TKvCabForm", "TBFontForm",
                             "TErrorForm"})
    EXPECT_TRUE(Read(window)) << window;
  // The search is a plain dialog; the help, with no viewer to show it, says so.
  EXPECT_TRUE(reader_.captions.count(platform::Utf8ToCp1251("Търсене (QDialog)"))) << "the search";
  ExpectNoEnglish();
  // The windows that stay beside the main window go with it, as a person closes them.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &form && w->isVisible()) w->close();
  form.close();
}

// A file of no kind a configuration comes in, chosen to open as one, is refused in the
// configuration's language and named.
TEST_F(KvInBulgarian, AConfigurationOfAnUnknownKindIsRefused) {
  dir_.write("NOTE.TXT", "a note");
  reader_.names.insert("NOTE.TXT");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  reader_.fileToChoose = dir_.file("NOTE.TXT");
  Choose(form, "Отвори конфигурация...");
  EXPECT_TRUE(std::any_of(reader_.captions.begin(), reader_.captions.end(), [](const std::string& c) {
    return c.starts_with(platform::Utf8ToCp1251("Файлът не може да се отвори"));
  }));
  ExpectNoEnglish();
  form.close();
}

// A damaged configuration chosen to open is refused in the configuration's language, and
// the one in use stays whole: its buttons, menus, caption and language, in the windows
// opened after.
TEST_F(KvInBulgarian, ADamagedConfigurationIsRefusedAndTheOneInUseStaysWhole) {
  dir_.write("BAD.CFG", "MAINMENU KvMain.mnu\r\n%%%% 12345\r\n");
  reader_.names.insert("BAD.CFG");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(ButtonSet);
  const size_t buttons = ButtonSet->buttons.size();
  const QString title = form.windowTitle(), menu = form.menuBar()->actions().front()->text();
  const std::string configuration = ConfigFileName;
  ASSERT_GT(buttons, 0u);
  reader_.fileToChoose = dir_.file("BAD.CFG");
  Choose(form, "Отвори конфигурация...");
  EXPECT_TRUE(Read("TErrorForm")) << "the refusal";
  EXPECT_EQ(ButtonSet->buttons.size(), buttons);
  EXPECT_EQ(form.windowTitle(), title);
  EXPECT_EQ(form.menuBar()->actions().front()->text(), menu);
  EXPECT_EQ(ConfigFileName, configuration);
  EXPECT_TRUE(ConfigurationIsBulgarian());
  Choose(form, "За програмата");
  EXPECT_TRUE(Read("TKvAboutBox"));
  ExpectNoEnglish();
  form.close();
}

// The pixel editor's refusal of a damaged collection, and the movie window of the
// collection it keeps.
TEST_F(KvInBulgarian, ThePixelEditorRefusesADamagedCollectionAndShowsItsMovie) {
  // A collection's header whose sides and depth no picture has: -1 x -1, depth -1.
  const std::string magic = kPicCollectionMagic;
  std::string damaged = char(magic.size()) + magic;
  damaged.resize(81 * 2, '\0');
  damaged.resize(81 * 2 + 64, '\xFF');
  dir_.write("DAMAGED.VPE", damaged);
  std::string refusal;
  reader_.roads.push_back({[](QWidget& w) { return qobject_cast<TErrorForm*>(&w) != nullptr; },
                           [this, &refusal](QWidget& w) {
                             reader_.Read(w);
                             refusal = platform::FromQString(static_cast<TErrorForm&>(w).Memo1->toPlainText());
                             static_cast<TErrorForm&>(w).reject();
                           }});
  reader_.roads.push_back({[](QWidget& w) { return qobject_cast<TPEditForm*>(&w) != nullptr; },
                           [this](QWidget& w) {
                             reader_.fileToChoose = dir_.file("DAMAGED.VPE");
                             QTimer::singleShot(0, &w, [&w] {
                               MenuItem(w, "Отвори...")->trigger();
                               MenuItem(w, "Добави кадър")->trigger();
                               MenuItem(w, "Филм")->trigger();
                               QTimer::singleShot(0, &w, [&w] { w.close(); });
                             });
                           }});
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  Choose(form, "Редактор на пиксели...");
  // The box's caption names the editor, which "Pixel Editor" does only as an about box's.
  EXPECT_TRUE(reader_.captions.count(platform::Utf8ToCp1251("Редактор на пиксели (kv::TErrorForm)"))) << "the refusal";
  // The file is called damaged, without sizes it does not have.
  EXPECT_EQ(refusal, platform::Utf8ToCp1251("Грешен формат на файла ") + dir_.file("DAMAGED.VPE"));
  EXPECT_TRUE(Read("TMovieForm"));
  ExpectNoEnglish();
  form.close();
}

// The program editor: a program opened, compiled and run with its run monitor, then
// stopped at the caret line in the debugger, a variable pointed at, and run on.
TEST_F(KvInBulgarian, TheProgramEditorItsRunMonitorAndTheDebugger) {
  reader_.names.insert("WALK");
  dir_.write("WALK.KVP",
             "MODULE WALK: NUMBER;\r\n"
             "VAR N: NUMBER;\r\n"
             "BEGIN\r\n"
             "  MONITOR('&&N', 1);\r\n"
             "  N := 0;\r\n"
             "  WHILE N < 10 DO BEGIN\r\n"
             "    WAIT(1, 10);\r\n"
             "    N := N + 1;\r\n"
             "  END;\r\n"
             "  RESULT N;\r\n"
             "END.\r\n");
  bool monitorRead = false, stopped = false;
  QString tip;
  const auto monitor = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TKvForm7*>(w) && w->isVisible()) return true;
    return false;
  };
  reader_.roads.push_back({[](QWidget& w) { return qobject_cast<TKvEditForm1*>(&w) != nullptr; }, [&](QWidget& w) {
                             auto& f = static_cast<TKvEditForm1&>(w);
                             reader_.fileToChoose = dir_.file("WALK.KVP");
                             QTimer::singleShot(0, &f, [&] {
                               MenuItem(f, "Отвори...")->trigger();
                               MenuItem(f, "Компилирай")->trigger();
                               reader_.ReadAll();
                               QTimer watch;
                               QObject::connect(&watch, &QTimer::timeout, [&] { monitorRead = monitorRead || monitor(); });
                               watch.start(1);
                               MenuItem(f, "Изпълни")->trigger();
                               watch.stop();
                               // Stopped on "    N := N + 1;", the variable under the mouse.
                               for (int i = 0; i < 7; ++i) QTest::keyClick(&f, Qt::Key_Down);
                               QTimer stop;
                               QObject::connect(&stop, &QTimer::timeout, [&] {
                                 if (!f.Stopped()) return;
                                 if (!stopped) reader_.ReadAll();
                                 stopped = true;
                                 if (f.ebox->tip.isEmpty()) {
                                   // Straight to the text: the run monitor may stand over it.
                                   const QPointF at = f.PlacePixel(7, 4) + QPoint(f.CharWidth() / 2, f.LineHeight() / 2);
                                   QMouseEvent move(QEvent::MouseMove, at, f.ebox->mapToGlobal(at), Qt::NoButton, {}, {});
                                   QApplication::sendEvent(f.ebox, &move);
                                 } else {
                                   tip = f.ebox->tip;
                                   stop.stop();
                                   MenuItem(f, "Изпълни")->trigger();
                                 }
                               });
                               stop.start(5);
                               MenuItem(f, "До курсора")->trigger();
                               stop.stop();
                               f.close();
                             });
                           }});
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  Choose(form, "Редактирай програма...", 60000);
  EXPECT_TRUE(monitorRead) << "the run monitor showed while the program ran";
  EXPECT_TRUE(stopped) << "the program stopped at the caret line";
  EXPECT_FALSE(HasForeignWords(ReadText(tip))) << tip.toStdString();
  EXPECT_TRUE(tip.startsWith(QString::fromUtf8("глобална "))) << tip.toStdString();
  ExpectNoEnglish();
  form.close();
}

}  // namespace
}  // namespace kvtest
