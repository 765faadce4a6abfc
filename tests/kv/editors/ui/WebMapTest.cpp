// The web-map background against a small HTTP server of the test's own on loopback:
// the configuration beside the chart, the picture fetched once and then drawn from the
// cache, bodies with and without a length, answers that are no picture, servers that
// stop or never answer, the daily request limit, and the texts of positions and names.
#include "kv/editors/exchange/WebMap.h"

#include <QDir>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "platform/Clock.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "tests/kv/editors/EditorFixture.h"
#include "tests/kv/editors/ui/EditorWindowFixture.h"
#include "tests/support/QtWait.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using namespace kv;

// Each value picks a branch in MapServer::Read. Silent takes the request and sends nothing, so
// only the client's own time limit ends that download.
enum class Answer { Picture, PictureWithoutLength, NotAPicture, ShortBody, Silent };

// Answers every request the way the test asks, keeping what it was sent.
class MapServer {
 public:
  // Answers with `picture`, or with a red JPEG of our own when none is given.
  explicit MapServer(Answer answer, std::string picture = {}) : answer_(answer) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        ++connections;
        QObject::connect(s, &QTcpSocket::readyRead, [this, s] { Read(s); });
      }
    });
    BMFast red;
    InitBMFast(red, 64, 64, 4);
    FillBMFastRect(red, 0, 0, 63, 63, 0x0000FF);
    jpeg_ = picture.empty() ? EncodeBMFastJpeg(red) : std::move(picture);
  }
  int port() const { return server_.serverPort(); }
  int connections = 0;
  std::string request;

 private:
  // A request may arrive in pieces, so the text is gathered until the blank line that ends the
  // headers, and only then is an answer sent.
  void Read(QTcpSocket* s) {
    request += s->readAll().toStdString();
    if (request.find("\r\n\r\n") == std::string::npos) return;
    const std::string length = "Content-Length: " + std::to_string(jpeg_.size()) + "\r\n";
    switch (answer_) {
      case Answer::Picture:
        Send(s, "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n" + length + "\r\n" + jpeg_);
        break;
      case Answer::PictureWithoutLength:
        Send(s, "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + jpeg_);
        // With no length given, closing the connection is the only mark of the body's end. Qt
        // sends what is still waiting to be written before it closes.
        s->disconnectFromHost();
        break;
      case Answer::NotAPicture:
        // The length matches the five bytes of the body, so the answer is complete and can only be
        // refused for its status or content.
        Send(s, "HTTP/1.1 403 Forbidden\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nno!!!");
        break;
      case Answer::ShortBody:
        // Announces the full length but sends only the first 100 bytes, so the close comes before
        // the promised end.
        Send(s, "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n" + length + "\r\n" + jpeg_.substr(0, 100));
        s->disconnectFromHost();
        break;
      case Answer::Silent:
        break;
    }
  }
  static void Send(QTcpSocket* s, const std::string& bytes) { s->write(bytes.data(), qint64(bytes.size())); }
  QTcpServer server_;
  Answer answer_;
  std::string jpeg_;
};

class WebMapTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // WebMap is global and keeps its status between draws, so a map switched off by one test would
    // stay off in the next without this reset.
    WebMap = MapState{};
    MapTransferTimeoutMs = 2000;
    MapPictureReadyHook = [] { ++Ready(); };
    Ready() = 0;
    // Configure writes CITY.KVI in the same folder, since the configuration is looked for under
    // the chart's name with the other extension.
    CurrentEditorFile = dir_.file("CITY.KVC");
    kv::EditorViewMode = 1;
    // The view's origin is the chart's geographic origin.
    ViewOrigin = {0, 0};
    SetEditorViewRect();
  }
  void TearDown() override {
    // The wait comes first, since a download finishing later would still use the hook and the map
    // state that the next lines and the next test change.
    ASSERT_TRUE(testsupport::WaitFor([] { return !MapDownloadRunning(); }));
    MapPictureReadyHook = nullptr;
    MapTransferTimeoutMs = 30000;
    platform::ResetClock();
    CurrentEditorFile.clear();
    EditorTest::TearDown();
  }
  static int& Ready() {
    static int n = 0;
    return n;
  }
  // Writes a full configuration with the chart's origin at longitude 23.3 and latitude 42.7. Its
  // last line is a key the reader does not know, so the tests that expect a ready map also show
  // that such a line is passed over.
  void Configure(int port, const std::string& host = "127.0.0.1") {
    const std::string text = "webserver " + host + ":" + std::to_string(port) +
                             "\nxmapfactor 10\nixmapscale 1\nxminmapfactor 1\nxmaxmapfactor 20\n"
                             "gbcxgr 23.3\ngbcygr 42.7\ngssize 64\nimgpath " +
                             dir_.file("JPG") + "\nrootpath .\nunknown key\n";
    ASSERT_EQ(platform::WriteFileReplacing(dir_.file("CITY.KVI"), text), 0);
  }
  // Redraws the editor, then waits for a download it started.
  void Redraw() {
    // The server lives in this same thread and answers only while Qt events are processed, which
    // the wait must do. The picture arrives after this drawing is done, so a test that looks at
    // its pixels redraws once more.
    RedrawChartEditor();
    ASSERT_TRUE(testsupport::WaitFor([] { return !MapDownloadRunning(); }));
  }
  std::vector<std::string> CacheFiles() {
    std::vector<std::string> names;
    QDir d(QString::fromStdString(dir_.file("JPG")));
    for (const QString& n : d.entryList({"*.JPG"}, QDir::Files)) names.push_back(n.toStdString());
    return names;
  }
  int32_t CentreRed() { return GetBMFastPixel(bitmap_, 100, 75) & 0xFF; }
};

TEST_F(WebMapTest, WithoutAConfigurationNothingIsAsked) {
  MapServer server(Answer::Picture);
  Redraw();
  EXPECT_EQ(server.connections, 0);
  EXPECT_EQ(WebMap.status, kMapReady);
  EXPECT_EQ(CentreRed(), 0);
}

TEST_F(WebMapTest, APictureIsFetchedOnceThenDrawnFromTheCacheFaded) {
  MapServer server(Answer::Picture);
  Configure(server.port());
  Redraw();
  EXPECT_EQ(server.connections, 1);
  EXPECT_EQ(Ready(), 1) << "the editor is told to redraw";
  EXPECT_EQ(WebMap.zoom, 8);
  // The name holds longitude, latitude and zoom, each number padded with zeros, while the request
  // below puts latitude first. 23.3 and 42.7 come straight from the configuration because the view
  // stands at the chart's origin.
  ASSERT_EQ(CacheFiles(), std::vector<std::string>{"X023.300000Y042.700000Z08.JPG"});
  EXPECT_EQ(server.request.substr(0, server.request.find("\r\n")),
            "GET /maps/api/staticmap?center=042.700000,023.300000&zoom=8&size=64x64"
            "&maptype=hybrid&format=jpg&language=bg&sensor=false HTTP/1.1");
  EXPECT_NE(server.request.find("Host: 127.0.0.1\r\n"), std::string::npos);

  Redraw();
  EXPECT_EQ(server.connections, 1) << "the cache answers";
  EXPECT_EQ(WebMap.source, 1) << "the picture of this run's download";
  // Full red is 255, and 60 % of it is 153. The margin allows for what JPEG compression changes.
  EXPECT_NEAR(CentreRed(), 153, 12) << "red, 40 % toward black";
  EXPECT_EQ(WebMap.stamps, 0) << "one stamp was there before the only request";
}

// A server's picture in the CMYK of print tools, inks stored inverted as Adobe's tools
// store them, is read and drawn like any other.
TEST_F(WebMapTest, ACmykPictureIsDrawnInItsColours) {
  const std::string made = dir_.file("CMYK.JPG");
  // The echo runs only when the conversion succeeded, so any other output means the tool cannot
  // make the picture and the test is skipped.
  if (testsupport::ToolOutput("convert -size 64x64 xc:red -colorspace CMYK " + made + " && echo ok") != "ok\n")
    GTEST_SKIP() << "no ImageMagick";
  std::string cmyk;
  ASSERT_EQ(platform::ReadWholeFile(made, cmyk), 0);
  MapServer server(Answer::Picture, cmyk);
  Configure(server.port());
  Redraw();
  EXPECT_EQ(WebMap.status, kMapReady);
  Redraw();
  EXPECT_NEAR(CentreRed(), 153, 12) << "red, 40 % toward black";
}

TEST_F(WebMapTest, ABodyWithoutALengthEndsWithTheConnection) {
  MapServer server(Answer::PictureWithoutLength);
  Configure(server.port());
  Redraw();
  EXPECT_EQ(CacheFiles().size(), 1u);
  EXPECT_EQ(WebMap.status, kMapReady);
}

TEST_F(WebMapTest, FailedDownloadsLeaveNoCacheFileAndSwitchTheMapOff) {
  const std::pair<Answer, int32_t> cases[] = {
      {Answer::NotAPicture, kMapNotJpeg}, {Answer::ShortBody, kMapPictureUnreadable}, {Answer::Silent, kMapPictureUnreadable}};
  MapTransferTimeoutMs = 300;
  for (const auto& [answer, status] : cases) {
    SCOPED_TRACE(int(answer));
    WebMap = MapState{};
    MapServer server(answer);
    Configure(server.port());
    Redraw();
    EXPECT_EQ(WebMap.status, status);
    EXPECT_TRUE(CacheFiles().empty());
    Redraw();
    EXPECT_EQ(server.connections, 1) << "the map stays off";
  }
}

TEST_F(WebMapTest, AnUnknownHostSwitchesTheMapOff) {
  // The ending .invalid is reserved and never resolves, so the failure is the name lookup and port
  // 80 is never tried.
  Configure(80, "no-such-host.invalid");
  Redraw();
  EXPECT_EQ(WebMap.status, kMapHostNotFound);
}

// One value no map can have in an otherwise good configuration: the editor asks nothing
// and the map stays off.
TEST_F(WebMapTest, AConfigurationOfAMapThatCannotBeSwitchesTheMapOff) {
  // Each pair spoils one value. A factor of 31 is refused while the last test here accepts -30,
  // and latitude 90 is refused itself, not only what lies beyond it.
  const std::pair<std::string, std::string> cases[] = {
      {"xmapfactor 10", "xmapfactor -666699995000"},  // read as the lowest int32
      {"xmapfactor 10", "xmapfactor 31"},
      {"ixmapscale 1", "ixmapscale -1"},
      {"gbcygr 42.7", "gbcygr 90"},
      {"gbcygr 42.7", "gbcygr -91"},
  };
  MapServer server(Answer::Picture);
  for (const auto& [good, bad] : cases) {
    SCOPED_TRACE(bad);
    // Writes the good file anew, so that each pass has just one wrong value in it.
    Configure(server.port());
    std::string text;
    ASSERT_EQ(platform::ReadWholeFile(dir_.file("CITY.KVI"), text), 0);
    text.replace(text.find(good), good.size(), bad);
    ASSERT_EQ(platform::WriteFileReplacing(dir_.file("CITY.KVI"), text), 0);
    WebMap = MapState{};
    Redraw();
    EXPECT_EQ(WebMap.status, kMapConfigIncomplete);
  }
  EXPECT_EQ(server.connections, 0);
  // The same configuration with its good values draws the map.
  Configure(server.port());
  // The last bad case left the map switched off, which would hide that the good file works.
  WebMap = MapState{};
  Redraw();
  EXPECT_EQ(WebMap.status, kMapReady);
  EXPECT_EQ(server.connections, 1);
}

TEST_F(WebMapTest, TheDayAllowsEightHundredRequests) {
  MapServer server(Answer::Silent);
  Configure(server.port());
  ReadMapConfig(dir_.file("CITY.KVI"));
  ASSERT_EQ(WebMap.status, kMapReady);
  platform::LocalDateTime t;
  t.year = 2025, t.month = 6, t.day = 1, t.hour = 12;
  const double day = platform::ToDateTime(t);
  // Turns a date counted in days into clock time: the distance from the clock's zero, taken as
  // local time too, times 86,400,000 milliseconds a day. Rounding keeps a tiny fraction error from
  // losing a millisecond.
  const auto at = [](double dateTime) {
    const double epoch = platform::ToDateTime(platform::ToLocal(platform::ClockTime{}));
    return platform::ClockTime(std::chrono::milliseconds(int64_t(std::llround((dateTime - epoch) * 86400000.0))));
  };
  platform::SetClock(at(day - 1.5));
  EXPECT_FALSE(CountMapRequest());
  platform::SetClock(at(day));
  for (int i = 0; i < 799; ++i) ASSERT_FALSE(CountMapRequest()) << i;
  // WebMap.stamps is the number of stamps found before the latest request was added. The 799th
  // request finds 798 from this day, the next one brings the day to 800, and the one after is
  // refused.
  EXPECT_EQ(WebMap.stamps, 798) << "the day-and-a-half old stamp was dropped";
  EXPECT_FALSE(CountMapRequest());
  EXPECT_TRUE(CountMapRequest()) << "the 801st of the day";
  // A step of 1.01 days puts all 800 stamps more than a day back, so the count starts again.
  platform::SetClock(at(day + 1.01));
  EXPECT_FALSE(CountMapRequest()) << "a day later the old stamps are gone";
  EXPECT_EQ(WebMap.stamps, 0);
}

TEST_F(WebMapTest, ALinkedChartGetsAConfigurationForItsPlaceholder) {
  Configure(8080);
  ReadMapConfig(dir_.file("CITY.KVI"));
  ASSERT_EQ(platform::WriteFileReplacing(dir_.file("PART.KVC"), "x"), 0);
  AddSquare(0, 0, 2000, 1000, "part", "#" + dir_.file("PART"));
  Select({1});
  ExecChartEditorCommand("EXPORTMAPFILEDATA");
  std::string text;
  ASSERT_EQ(platform::ReadWholeFile(dir_.file("PART.KVI"), text), 0);
  EXPECT_EQ(text.substr(0, text.find("gbcxgr")),
            "webserver 127.0.0.1:8080\r\nxmapfactor 10\r\nixmapscale 1\r\nxminmapfactor 1\r\nxmaxmapfactor 20\r\n");
  // The placeholder's middle lies 500 units south, and 500 / 111,111,111 is about 0.0000045
  // degrees, so 42.7 becomes 42.6999955.
  EXPECT_NE(text.find("gbcygr 42.699995"), std::string::npos) << text;
  EXPECT_NE(text.find("rootpath " + WorkDir + "\r\n"), std::string::npos) << "\".\" is the work folder";
}

TEST_F(WebMapTest, LinkedChartsAreFoundInTheMapsRootFolder) {
  ASSERT_EQ(platform::WriteFileReplacing(dir_.file("ONLYROOT.KVC"), "x"), 0);
  std::string name = "ONLYROOT.KVC";
  ResolveLinkedChartPath(name);
  EXPECT_EQ(name, "ONLYROOT.KVC") << "no configuration read yet";
  Configure(8080);  // root folder ".": the work folder
  ReadMapConfig(dir_.file("CITY.KVI"));
  ResolveLinkedChartPath(name);
  EXPECT_EQ(name, WorkDir + "/ONLYROOT.KVC");
}

class MapEditorWindow : public ChartEditorWindow {};

// The user's road: a chart with a configuration beside it opens in the editor, which asks
// the server once and then shows the picture, faded, behind the chart.
TEST_F(MapEditorWindow, TheEditorShowsTheMapBehindTheChart) {
  WebMap = MapState{};
  MapServer server(Answer::Picture);
  const std::string chart = ChartOf("CITY.KVC", {Square(20, 20, 80, 60)});
  const std::string config = "webserver 127.0.0.1:" + std::to_string(server.port()) +
                             "\nxmapfactor 10\nixmapscale 1\nxminmapfactor 1\nxmaxmapfactor 20\n"
                             "gbcxgr 23.3\ngbcygr 42.7\ngssize 64\nimgpath " + dir_.file("JPG") + "\n";
  ASSERT_EQ(platform::WriteFileReplacing(dir_.file("CITY.KVI"), config), 0);
  Edit(chart, [&](TVEForm& f) {
    // Source 1 says the downloaded picture has been drawn, which happens in a redraw after the
    // download, so the end of the download alone would be too early to grab the view.
    ASSERT_TRUE(testsupport::WaitFor([] { return !MapDownloadRunning() && WebMap.source == 1; }));
    QApplication::processEvents();
    const QImage view = f.cbox->grab().toImage();
    const QColor c = view.pixelColor(view.width() / 2, view.height() / 2);
    EXPECT_NEAR(c.red(), 153, 15) << "the red picture, 40 % toward black";
    EXPECT_LT(c.green(), 30);
    // The pointer's report gives its geographic place and the day's requests.
    QTest::mouseMove(f.cbox, Screen(0, 0));
    // n shows 0 though one request was made, because the count is taken before that request is
    // added.
    EXPECT_EQ(f.rcoordlabel->text().toStdString(), "w=42.700000 l=23.300000 n=0");
    const QByteArray folder = qgetenv("KVSUITE_SHOTS");
    if (!folder.isEmpty()) f.Snapshot().save(QString::fromUtf8(folder) + "/chart-editor-map.png");
  });
  EXPECT_EQ(server.connections, 1);
  WebMap = MapState{};
}

TEST(WebMapTexts, PositionsNamesAndTheConfigurationBesideALinkedChart) {
  WebMap = MapState{};
  WebMap.gbcxgr = 23.3;
  WebMap.gbcygr = 42.7;
  // Texts are filled to ten characters with zeros in front, before the sign too: -5.123456 has
  // nine and gets one zero.
  EXPECT_EQ(MapCoordinateText(-5.123456), "0-5.123456");
  EXPECT_EQ(MapCoordinateText(123.5), "123.500000");
  EXPECT_EQ(GeoPositionText(0, 0), "w=42.700000 l=23.300000");
  const GeoPoint south = ChartToGeo(0, 111111111);
  EXPECT_NEAR(south.latitude, 41.7, 1e-3) << "a degree of latitude is 111,111,111 units southward";
  EXPECT_EQ(MapConfigFileOf("C:\\MAPS\\CITY.KVC"), "C:\\MAPS\\CITY.KVI");
  WebMap = MapState{};
}

// The lowest zoom base with zoom limits left out asks a scale of 2^30 picture pixels
// per unit, and the source rectangle must still be one the chart can measure.
TEST(WebMapTexts, TheWidestScaleStillGivesAMeasurableSourceRectangle) {
  WebMap = MapState{};
  ParseMapConfig("webserver 127.0.0.1:8080\r\nxmapfactor -30\r\nixmapscale 1\r\ngssize 64\r\n"
                 "imgpath .\r\n");
  ASSERT_EQ(WebMap.status, kMapReady);
  ChooseMapZoom(1000, 800);
  IRectObj r{};
  // At 2^30 pixels a unit, 1000 pixels cover about 0.0000009 of a unit, so plain rounding would
  // give a width of zero. The rectangle starts as zeros, so a throw fails the size checks too.
  EXPECT_NO_THROW(r = MapSourceRect(1000, 800));
  EXPECT_GT(r.width, 0);
  EXPECT_GT(r.height, 0);
  WebMap = MapState{};
}

}  // namespace
}  // namespace kvtest
