// Two clients with their windows, joined by a line pipe as the server relays, sending a
// file over a real loopback file connection: the offer and send windows in both
// languages, the byte progress, Save As, Open, the automatic windows and the refusal.
#include "qdw/network/ui/NetFileForms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Cp1251.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/QtLanguage.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/network/protocol/NetProtocol.h"
#include "qdw/network/ui/NetClientForm.h"
#include "qdw/network/ui/NetOutput.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/ShownTexts.h"
#include "tests/qdw/network/NetworkFixture.h"

namespace qdwtest {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

// What one client sends reaches the other on the next turn of the event loop, with the
// sender put in front as the server does when a line names another.
struct Pipe : qdw::NetConnection {
  qdw::NetClient* to = nullptr;
  std::string nick;
  QObject* context = nullptr;
  bool Send(std::string_view line) override {
    if (!to) return false;  // the peer is gone
    std::string l(line);
    const size_t sp = l.find(' ');
    if (l.compare(sp + 1, nick.size() + 1, nick + ":") != 0) l = l.substr(0, sp + 1) + nick + ":" + l.substr(sp + 1);
    QTimer::singleShot(0, context, [to = to, l] { to->Received(l + "\r"); });
    return true;
  }
  void Close() override {}
  bool IsOpen() const override { return true; }
  std::string PeerAddress() const override { return "127.0.0.1"; }
  int32_t PeerPort() const override { return 8202; }
};

// Counts Show events of the widgets it is asked about, for as long as it lives.
struct ShowCounter : QObject {
  std::function<bool(QObject*)> watched;
  int shows = 0;
  explicit ShowCounter(std::function<bool(QObject*)> w) : watched(std::move(w)) { qApp->installEventFilter(this); }
  ~ShowCounter() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && watched(o)) ++shows;
    return false;
  }
};

struct Side {
  qdw::NetClient client;
  qdw::TNetClientForm form{client};
  Pipe pipe;
};

class NetFileFormsTest : public NetworkTest {
 protected:
  QObject relay;  // lines still on their way when a test ends die with it
  std::unique_ptr<Side> ann, bob;

  void SetUp() override {
    NetworkTest::SetUp();
    for (int n : {1, 2, 3, 4})
      for (const char* lang : {"Eng", "Lan"}) {
        const std::string f = std::string("qdw") + lang + std::to_string(n) + ".BSF";
        std::filesystem::copy_file(testsupport::BinDir() + "/" + f, dir.file(f),
                                   std::filesystem::copy_options::overwrite_existing);
      }
    Language(1);
    qdw::ClientSettingsReset(10);
    qdw::ClientMessages = qdw::NewHardStack(qdw::kMessageListSize, 256);
    qdw::ResetAccessList();
    qdw::FilePort = 0;
    qdw::ReceiveFolder = dir.path() + "/in";
    std::filesystem::create_directories(qdw::ReceiveFolder);
    ann = Join("ann");
    bob = Join("bob");
    ann->pipe.to = &bob->client;
    bob->pipe.to = &ann->client;
  }
  void TearDown() override {
    for (Side* s : {ann.get(), bob.get()}) {
      if (!s) continue;
      s->client.AttachConnection(nullptr);
      s->client.view = nullptr;
    }
    ann.reset();
    bob.reset();
    qdw::ResetAccessList();
    qdw::ShowAutoReceive = qdw::ShowAutoSend = true;
    qdw::ReceiveFolder.clear();
    qdw::TNetFileForm::openFile = &platform::OpenWithDesktop;
    qdw::FreeHardStack(qdw::ClientMessages);
    Language(1);
    NetworkTest::TearDown();
  }
  // As the table window sets the language: QdW's texts and Qt's own dialogs.
  static void Language(int n) {
    qdw::InterfaceLanguage = n;
    qdw::SetupLanguageFiles();
    qdw::LoadInterfaceCaptions();
    platform::ApplyQtLanguage(n == 2);
  }
  std::unique_ptr<Side> Join(const std::string& nick) {
    auto s = std::make_unique<Side>();
    s->pipe.context = &relay;
    s->pipe.nick = nick;
    s->client.view = &s->form;
    s->client.AttachConnection(&s->pipe);
    s->client.Connected();
    s->client.CurrentNick = nick;
    s->client.Received("WELCOME_QDW " + nick + " - host\r");
    for (const char* n : {"ann", "bob"}) s->client.AddUser(n, "127.0.0.1");
    return s;
  }
  static void WaitFor(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll, deadline;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (done()) loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    deadline.start(30000);
    if (!done()) loop.exec();
  }
  static void Grab(QWidget* w, const std::string& name) {
    if (const char* out = getenv("GRAB_FOLDER")) w->grab().save(QString::fromStdString(std::string(out) + "/" + name + ".png"));
  }
  // Ann offers `size` bytes to bob the way the Send File button does.
  std::string Offer(size_t size, int32_t mode = qdw::kNormalSend) {
    const std::string src = dir.write("out/report.txt", std::string(size, 'r'));
    EXPECT_TRUE(ann->client.OfferFile("bob", "127.0.0.1", src, mode));
    return src;
  }
};

TEST_F(NetFileFormsTest, AnOfferTakenShowsItsBytesAsTheyComeAndOpensTheFile) {
  struct Case {
    int language;
    const char *title, *save, *cancel, *received, *sent;
  } cases[] = {{1, "File offered by ann", "Save &as", "Cancel", "File received ", "File sent "},
               {2, "Предложен файл от ann", "Запиши &като", "Отказ", "Файлът е получен ", "Файлът е изпратен "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Language(c.language);
    // An older file of the chosen name stays as it is.
    const std::string kept = dir.write("elsewhere/mine.txt", "older");
    const std::string src = Offer(40000);
    ASSERT_NE(ann->form.senderForm, nullptr);
    EXPECT_TRUE(ann->form.senderForm->isVisible());
    WaitFor([&] { return bob->form.fileForm && bob->form.fileForm->isVisible(); });
    qdw::TNetFileForm& f = *bob->form.fileForm;
    EXPECT_EQ(f.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(f.Button1->text(), QString::fromUtf8(c.save));
    EXPECT_EQ(f.CancelBtn->text(), QString::fromUtf8(c.cancel));
    EXPECT_TRUE(f.OKBtn->isVisible());
    EXPECT_FALSE(f.OpenBtn->isVisible());
    Grab(&f, "offer-" + std::to_string(c.language));
    f.ChooseReceivePath(kept);
    const std::string target = dir.path() + "/elsewhere/mine1.txt";
    EXPECT_EQ(f.Label3->text().toStdString(), target);

    // Each step of the bars moves the clock on a second, so the rates have a time.
    std::vector<int> sendSteps, receiveSteps;
    std::vector<QString> receiveTexts;
    QObject::connect(ann->form.ProgressBar1, &QProgressBar::valueChanged, &relay, [&](int v) {
      sendSteps.push_back(v);
      Advance(1);
    });
    QObject::connect(bob->form.ProgressBar2, &QProgressBar::valueChanged, &relay, [&](int v) {
      if (bob->client.transfer.TransferState != 7) return;
      receiveSteps.push_back(v);
      receiveTexts.push_back(f.Label2->text());
      if (receiveSteps.size() == 2) Grab(&f, "receiving-" + std::to_string(c.language));
      Advance(1);
    });
    std::vector<std::pair<int, QString>> counted;  // the window's bar and the text above it
    QObject::connect(f.ProgressBar1, &QProgressBar::valueChanged, &relay, [&](int v) {
      if (bob->client.transfer.TransferState == 7 && v > 0) counted.emplace_back(v, f.Label2->text());
    });
    f.OKBtnClick();
    WaitFor([&] { return bob->client.transfer.EndState == 8 && ann->client.transfer.EndState == 6; });
    QObject::disconnect(ann->form.ProgressBar1, nullptr, &relay, nullptr);
    QObject::disconnect(bob->form.ProgressBar2, nullptr, &relay, nullptr);
    QObject::disconnect(f.ProgressBar1, nullptr, &relay, nullptr);
    EXPECT_TRUE(ReadFile(target) == ReadFile(src));
    EXPECT_EQ(ReadFile(kept), "older");
    // The receiver reports each portion; the sender's bar follows the reports.
    EXPECT_NE(std::find(sendSteps.begin(), sendSteps.end(), 16392), sendSteps.end());
    EXPECT_NE(std::find(sendSteps.begin(), sendSteps.end(), 40000), sendSteps.end());
    ASSERT_FALSE(receiveSteps.empty());
    EXPECT_TRUE(std::is_sorted(receiveSteps.begin(), receiveSteps.end()));
    EXPECT_NE(std::find(receiveSteps.begin(), receiveSteps.end(), 40000), receiveSteps.end());
    ASSERT_GE(receiveTexts.size(), 2u);
    const QString& text = receiveTexts[1];
    EXPECT_TRUE(text.startsWith(platform::ToQString(qdw::ReadMessageText(124)) + ": ")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.language == 1 ? " of 40000 " : " от 40000 ") +
                              platform::ToQString(qdw::ReadMessageText(125)) + " "))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(" kb/s")) << text.toStdString();
    // What has come, never what is still to come, stands under "Received", as the bar
    // beneath it shows.
    ASSERT_FALSE(counted.empty());
    for (const auto& [value, shown] : counted)
      EXPECT_TRUE(shown.startsWith(platform::ToQString(qdw::ReadMessageText(124)) + ": " + QString::number(value) +
                                   QString::fromUtf8(c.language == 1 ? " of " : " от ")))
          << shown.toStdString() << " at " << value;

    EXPECT_EQ(f.Label1->text().toStdString().rfind(c.received, 0), 0u) << f.Label1->text().toStdString();
    EXPECT_NE(f.Label1->text().toStdString().find("kb/s"), std::string::npos);
    EXPECT_TRUE(f.Label1->text().contains(" " + platform::ToQString(qdw::ReadMessageText(125)) + " / "));
    EXPECT_TRUE(f.OpenBtn->isVisible());
    EXPECT_FALSE(f.OKBtn->isVisible());
    Grab(&f, "received-" + std::to_string(c.language));
    qdw::TFileSenderForm& s = *ann->form.senderForm;
    EXPECT_EQ(s.Label3->text().toStdString().rfind(c.sent, 0), 0u) << s.Label3->text().toStdString();
    EXPECT_EQ(s.ProgressBar1->value(), 40000);
    Grab(&s, "sent-" + std::to_string(c.language));
    // Between transfers the bars are back to the queues' fill.
    EXPECT_EQ(bob->form.ProgressBar2->maximum(), qdw::kInQueueSize);

    std::string opened;
    qdw::TNetFileForm::openFile = [&](const std::string& path, std::string&) {
      opened = path;
      return true;
    };
    QTest::mouseClick(f.OpenBtn, Qt::LeftButton);
    EXPECT_EQ(opened, target);
    EXPECT_FALSE(f.isVisible());
    s.close();
    std::filesystem::remove_all(dir.path() + "/elsewhere");
  }
}

// "Save to:" names a folder that exists as the file system spells it: the working folder
// the program starts in when no receive folder is set, and a receive folder typed in
// capitals or Windows-style.
TEST_F(NetFileFormsTest, TheOfferSaysWhereTheFileGoesAsAPathOnDisk) {
  std::string upper = dir.path();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string folder, target;
  } cases[] = {{"", dir.path() + "/report.txt"}, {upper + "\\IN", dir.path() + "/in/report.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    qdw::SetSystemPaths();  // as the program starts, in the folder it was started from
    qdw::ReceiveFolder = c.folder;
    Offer(100);
    WaitFor([&] { return bob->form.fileForm && bob->form.fileForm->isVisible(); });
    qdw::TNetFileForm& f = *bob->form.fileForm;
    EXPECT_EQ(f.Label4->text(), "Save to:");
    EXPECT_EQ(f.Label3->text().toStdString(), c.target);
    Grab(&f, "offer-folder");
    f.close();
    WaitFor([&] { return ann->client.transfer.TransferState == 0 && bob->client.transfer.TransferState == 0; });
  }
}

TEST_F(NetFileFormsTest, AutomaticTransfersShowTheirWindowsOnlyWhenAsked) {
  qdw::AccessList.acceptMode = qdw::kAcceptEveryone;
  qdw::AccessList.autoFileReceiving = true;
  for (bool show : {false, true}) {
    SCOPED_TRACE(show);
    qdw::ShowAutoReceive = qdw::ShowAutoSend = show;
    // A quick transfer shows and hides its window between two looks, so count the shows.
    ShowCounter receiveShows([&](QObject* o) { return o == bob->form.fileForm; });
    Offer(20000, qdw::kAutoSend);
    EXPECT_EQ(ann->form.senderForm != nullptr && ann->form.senderForm->isVisible(), show);
    WaitFor([&] { return bob->client.transfer.EndState == 8 && ann->client.transfer.EndState == 6; });
    EXPECT_EQ(receiveShows.shows > 0, show);
    // Done: an automatic transfer's windows go by themselves.
    EXPECT_FALSE(bob->form.fileForm != nullptr && bob->form.fileForm->isVisible());
    EXPECT_FALSE(ann->form.senderForm != nullptr && ann->form.senderForm->isVisible());
  }
}

// A report comes for every portion; repainting both windows' bars for each took most of
// an automatic transfer's time. With the clock standing still the bars show the first
// and the last report and, between them, one held back report per tenth of a second.
TEST_F(NetFileFormsTest, AFileOfManyPortionsMovesTheBarsAtAPaceNotAtEveryReport) {
  qdw::AccessList.acceptMode = qdw::kAcceptEveryone;
  qdw::AccessList.autoFileReceiving = true;
  constexpr int kPortions = 100;
  constexpr int kSize = kPortions * 16392;
  std::vector<int> sendSteps, receiveSteps;
  QObject::connect(ann->form.ProgressBar1, &QProgressBar::valueChanged, &relay, [&](int v) {
    if (ann->client.transfer.TransferState != 0) sendSteps.push_back(v);
  });
  QObject::connect(bob->form.ProgressBar2, &QProgressBar::valueChanged, &relay, [&](int v) {
    if (bob->client.transfer.TransferState == 7) receiveSteps.push_back(v);
  });
  QElapsedTimer elapsed;
  elapsed.start();
  const std::string src = Offer(kSize, qdw::kAutoSend);
  WaitFor([&] { return bob->client.transfer.EndState == 8 && ann->client.transfer.EndState == 6; });
  const qint64 paced = 3 + elapsed.elapsed() / 100;
  EXPECT_TRUE(ReadFile(qdw::ReceiveFolder + "/report.txt") == ReadFile(src));
  ASSERT_FALSE(sendSteps.empty());
  EXPECT_EQ(sendSteps.back(), kSize);  // the last report at once
  EXPECT_LE(static_cast<qint64>(sendSteps.size()), paced);
  EXPECT_LE(static_cast<qint64>(receiveSteps.size()), paced);
  EXPECT_TRUE(std::is_sorted(receiveSteps.begin(), receiveSteps.end()));
}

TEST_F(NetFileFormsTest, TheSendersCancelShowsTheRefusalAndABarBringsTheSendWindowForward) {
  Language(2);
  Offer(5);
  WaitFor([&] { return bob->form.fileForm && bob->form.fileForm->isVisible(); });
  ann->form.show();
  QTest::mouseClick(ann->form.ProgressBar1, Qt::LeftButton);
  WaitFor([&] { return QApplication::activeWindow() == ann->form.senderForm; });
  EXPECT_EQ(QApplication::activeWindow(), ann->form.senderForm);
  Grab(ann->form.senderForm, "sending-2");

  ann->form.senderForm->Button1Click();  // cancel
  WaitFor([&] { return bob->client.transfer.TransferState == 0; });
  qdw::TNetFileForm& f = *bob->form.fileForm;
  EXPECT_EQ(f.Label1->text(), QString::fromUtf8("Прехвърлянето е отказано / ann"));
  EXPECT_TRUE(f.Label4->text().isEmpty());
  EXPECT_FALSE(f.CancelBtn->isVisible());
  EXPECT_TRUE(f.OKBtn->isVisible());
  Grab(&f, "refused-2");
  f.OKBtnClick();
  EXPECT_FALSE(f.isVisible());
  EXPECT_TRUE(std::filesystem::is_empty(qdw::ReceiveFolder));
}

// The server says the sender has left while its offer waits: the offer's window says so
// in the interface's language, its OK closes it, and the next offer shows as the first.
TEST_F(NetFileFormsTest, AnOfferWhoseSenderLeftSaysSoAndTheNextOneShows) {
  const char* said[] = {"Transfer cancelled / ann has left", "Прехвърлянето е прекратено / ann напусна"};
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    Language(language);
    Offer(5);
    WaitFor([&] { return bob->form.fileForm && bob->form.fileForm->isVisible(); });
    ann->client.view = nullptr;  // ann is gone for bob; her own side is not looked at
    bob->client.Received("USER_EXITS ann leaves\r");
    qdw::TNetFileForm& f = *bob->form.fileForm;
    EXPECT_EQ(bob->client.transfer.TransferState, 0);
    EXPECT_EQ(f.Label1->text(), QString::fromUtf8(said[language - 1]));
    EXPECT_FALSE(f.Button1->isVisible());
    EXPECT_FALSE(f.CancelBtn->isVisible());
    Grab(&f, "sender-left-" + std::to_string(language));
    QTest::mouseClick(f.OKBtn, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
    // Ann comes back and offers again.
    ann->client.transfer.EndFileSend();
    ann->client.view = &ann->form;
    bob->client.AddUser("ann", "127.0.0.1");
    Offer(5);
    WaitFor([&] { return bob->client.transfer.TransferState == 3 && f.isVisible(); });
    EXPECT_TRUE(f.OKBtn->isVisible());
    EXPECT_TRUE(f.Label1->text().startsWith("ann (127.0.0.1) ")) << f.Label1->text().toStdString();
    f.CancelBtnClick();
    WaitFor([&] { return ann->client.transfer.TransferState == 0; });
  }
  EXPECT_TRUE(std::filesystem::is_empty(qdw::ReceiveFolder));
}

// A sender that gives its offer up (a program whose wait ran out) leaves the offer's
// window saying the transfer was cancelled, not refused, and nothing to take.
TEST_F(NetFileFormsTest, AnOfferItsSenderGaveUpSaysCancelled) {
  const char* said[] = {"Transfer cancelled / ann", "Прехвърлянето е прекратено / ann"};
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    Language(language);
    Offer(5);
    WaitFor([&] { return bob->form.fileForm && bob->form.fileForm->isVisible(); });
    ann->client.transfer.GiveUpSend("time out");
    WaitFor([&] { return bob->client.transfer.TransferState == 0; });
    qdw::TNetFileForm& f = *bob->form.fileForm;
    EXPECT_EQ(f.Label1->text(), QString::fromUtf8(said[language - 1]));
    EXPECT_TRUE(f.OKBtn->isVisible());
    EXPECT_FALSE(f.Button1->isVisible());
    Grab(&f, "sender-gave-up-" + std::to_string(language));
    QTest::mouseClick(f.OKBtn, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(ann->client.transfer.TransferState, 0);
  }
  EXPECT_TRUE(std::filesystem::is_empty(qdw::ReceiveFolder));
}

// Escape in a transfer's window ends the transfer as its Cancel does, at either end: the
// window never goes while the transfer runs on unseen.
TEST_F(NetFileFormsTest, EscapeInATransfersWindowEndsItAsCancelDoes) {
  for (const bool atSender : {true, false}) {
    SCOPED_TRACE(atSender ? "sender" : "receiver");
    Offer(5);
    WaitFor([&] { return bob->form.fileForm && bob->form.fileForm->isVisible(); });
    ASSERT_EQ(ann->client.transfer.TransferState, 1);
    ASSERT_EQ(bob->client.transfer.TransferState, 3);
    QWidget* window = atSender ? static_cast<QWidget*>(ann->form.senderForm) : bob->form.fileForm;
    QTest::keyClick(window, Qt::Key_Escape);
    WaitFor([&] { return ann->client.transfer.TransferState == 0 && bob->client.transfer.TransferState == 0; });
    EXPECT_EQ(ann->client.transfer.TransferState, 0);
    EXPECT_EQ(bob->client.transfer.TransferState, 0);
    EXPECT_FALSE(window->isVisible());
    bob->form.fileForm->close();
  }
  EXPECT_TRUE(std::filesystem::is_empty(qdw::ReceiveFolder));
}

// The client window's own dialogs in Bulgarian: its settings, the file a person picks to
// send, and the box that says a picked file cannot be sent (it went before the offer).
TEST_F(NetFileFormsTest, TheClientWindowsDialogsShowNoEnglishInBulgarian) {
  Language(2);
  std::vector<std::string> foreign;
  int read = 0;
  const auto readWindow = [&](QWidget* w) {
    ++read;
    for (const std::string& f : testsupport::ForeignWordsShown(*w, [](std::string_view word) {
           return word == "ann" || word == "bob";
         }))
      foreign.push_back(platform::Cp1251ToUtf8(f));
  };
  {
    qdw::NetClient offline;
    qdw::TNetClientForm form(offline);
    testsupport::WhenModal<QDialog>([&](QDialog* d) {
      readWindow(d);
      d->reject();
    });
    QTest::mouseClick(form.Button4, Qt::LeftButton);
  }
  ann = Join("ann");
  bob = Join("bob");
  ann->pipe.to = &bob->client;
  bob->pipe.to = &ann->client;
  bob->form.ListBox1->findItems("ann", Qt::MatchStartsWith).value(0)->setSelected(true);
  const std::string gone = dir.write("out/gone.txt", "gone");
  testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
    readWindow(d);
    d->selectFile(QString::fromStdString(gone));
    std::filesystem::remove(gone);
    testsupport::WhenModal<QMessageBox>([&](QMessageBox* box) {
      readWindow(box);
      box->accept();
    });
    static_cast<QDialog*>(d)->done(QDialog::Accepted);
  });
  QTest::mouseClick(bob->form.Button5, Qt::LeftButton);
  EXPECT_EQ(read, 3) << "the settings, the file dialog and the refusal";
  std::string all;
  for (const std::string& f : foreign) all += f + "\n";
  EXPECT_TRUE(foreign.empty()) << all;
}

// A transfer whose peer breaks off halfway (its program ends, and its sockets with it)
// leaves the Bulgarian client's chat box and transfer windows saying why in Bulgarian, at
// the receiving and at the sending end: no word of Latin letters but the nicks and the
// network's own words.
TEST_F(NetFileFormsTest, ATransferThePeerBreaksOffSaysWhyInBulgarian) {
  // The nicks, the server's name, and the network's words of the lines the pane shows as they came.
  const auto readBack = [](std::string_view word) {
    return word == "ann" || word == "bob" || word == "host" || qdw::LookupNetWord(word) > 0 ||
           qdw::IsProtocolLineWord(word);
  };
  // The windows are made in the interface's language, as a person opens them.
  Language(2);
  ann.reset();
  bob.reset();
  for (const bool senderBreaks : {true, false}) {
    SCOPED_TRACE(senderBreaks ? "the sender breaks off" : "the receiver breaks off");
    if (!ann || !bob) {
      ann = Join("ann");
      bob = Join("bob");
      ann->pipe.to = &bob->client;
      bob->pipe.to = &ann->client;
    }
    Offer(8 << 20);
    WaitFor([&] { return bob->form.fileForm && bob->form.fileForm->isVisible(); });
    bob->form.fileForm->OKBtnClick();
    WaitFor([&] { return bob->client.transfer.TransferState == 7 && bob->client.transfer.DoneBytes > 0; });
    ASSERT_EQ(bob->client.transfer.TransferState, 7);
    std::unique_ptr<Side>& gone = senderBreaks ? ann : bob;
    Side& stays = senderBreaks ? *bob : *ann;
    stays.pipe.to = nullptr;
    gone->client.view = nullptr;
    gone.reset();
    WaitFor([&] { return stays.client.transfer.TransferState == 0; });
    ASSERT_EQ(stays.client.transfer.TransferState, 0);
    qdw::FlushNetOutput(stays.form.RichEdit1);
    const QString chat = stays.form.RichEdit1->toPlainText();
    EXPECT_TRUE(chat.contains(QString::fromUtf8("пренос на файл: ")) || chat.contains(QString::fromUtf8("Грешка на сокета")))
        << chat.toStdString();
    std::vector<std::string> foreign;
    for (QWidget* w : std::initializer_list<QWidget*>{&stays.form, stays.form.fileForm, stays.form.senderForm})
      if (w)
        for (const std::string& f : testsupport::ForeignWordsShown(*w, readBack)) foreign.push_back(platform::Cp1251ToUtf8(f));
    std::string all;
    for (const std::string& f : foreign) all += f + "\n";
    EXPECT_TRUE(foreign.empty()) << all;
    Grab(&stays.form, std::string("broken-") + (senderBreaks ? "receiver" : "sender"));
    stays.client.view = nullptr;
    (senderBreaks ? bob : ann).reset();
  }
  EXPECT_TRUE(std::filesystem::is_empty(qdw::ReceiveFolder));
}

}  // namespace
}  // namespace qdwtest
