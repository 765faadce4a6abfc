/*
 * Puts a map picture behind the chart, taken from a disk cache or downloaded over HTTP.
 * BuildMapBackground reads the config that belongs to the current file, picks a zoom, turns the
 * view origin into a geographic position and looks for the cached picture; if it is absent,
 * CountMapRequest must allow a request before StartDownload runs. Socket and timer callbacks then
 * drive the download through the shared Active, ending in FinishDownload, which stores the picture
 * and calls MapPictureReadyHook, or in an error status. While WebMap.status is not kMapReady,
 * BuildMapBackground draws nothing.
 */
#include "kv/editors/exchange/WebMap.h"

#include <QTimer>
#include <charconv>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <memory>
#include <vector>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartDocument.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/exchange/ExchangeFiles.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "platform/net/NetSockets.h"
#include "platform/DecimalText.h"

namespace kv {

MapState WebMap;
int32_t MapConnectTimeoutMs = 10000;
int32_t MapTransferTimeoutMs = 30000;
void (*MapPictureReadyHook)() = nullptr;

namespace {

// A million chart units come to 0.009 degrees of latitude.
constexpr double kDegreesPerUnit = 0.000000009;
constexpr double kEarthRadius = 6366197.7236758135;
constexpr size_t kMaxStampLines = 1000;
constexpr size_t kMaxMapHeaderBytes = 65536;
// Zoom levels a map service can have; a configuration beyond them is cut to them.
constexpr int32_t kMaxZoomLevel = 30;

std::string FixedDecimals(double v, int decimals) { return platform::FixedDecimalText(v, 0, decimals); }

// Pascal's Val: invalid text gives 0.
int32_t IntegerOf(std::string_view text) {
  // The whole text must be a number, so "80x" gives 0, while 3000000000 is cut to 2147483647.
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return 0;
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

std::string ImageFolder() {
  const std::string& f = WebMap.imgpath;
  // A leading slash or backslash, or a colon in second place as in a drive letter, marks a full
  // path; other folders are taken under the work folder.
  const bool absolute = !f.empty() && (f[0] == '/' || f[0] == '\\' || (f.size() > 1 && f[1] == ':'));
  return absolute ? f : MakeWorkDirPath(f);
}

std::string CounterFile() { return ImageFolder() + "/REQUESTCOUNTER.TXT"; }

std::vector<double> ReadStamps() {
  std::vector<double> stamps;
  std::string bytes;
  // A counter file that cannot be read counts as no requests so far.
  if (platform::ReadWholeFile(CounterFile(), bytes, 1 << 20) != 0) return stamps;
  for (std::string_view line : SplitExchangeLines(bytes)) {
    if (stamps.size() >= kMaxStampLines) break;
    double v = 0;
    if (TryTextToReal(TrimText(line.substr(0, 12)), v)) stamps.push_back(v);
  }
  return stamps;
}

void WriteStamps(const std::vector<double>& stamps) {
  std::string text;
  // A stamp such as 45000.12345 has 11 characters, which fits the 12 that ReadStamps takes from a
  // line.
  for (double s : stamps) text += FixedDecimals(s, 5) + "\r\n";
  platform::CreateFolder(ImageFolder());
  platform::WriteFileReplacing(CounterFile(), text);
}

// ---- The download ----

struct MapDownload {
  std::unique_ptr<platform::net::TcpSocket> socket;
  std::unique_ptr<QTimer> timer;
  std::string received;
  size_t bodyStart = 0;
  bool header = false;
  int64_t length = -1;  // -1: the body ends when the server closes
  std::string cacheFile;
};
// Set only while a download runs, so there is at most one. The callbacks test it first, because
// the download may have ended before they are called.
std::unique_ptr<MapDownload> Active;
// Lets BuildMapBackground tell the picture just fetched (source 1) from one already in the cache
// (source 2).
std::string LastDownloaded;

void EndDownload(int32_t status) {
  if (!Active) return;
  // Active is emptied before the socket is destroyed, so a callback raised by the closing finds no
  // download and returns.
  std::unique_ptr<MapDownload> d = std::move(Active);
  if (status != kMapReady) WebMap.status = status;
  d->timer->stop();
  d->socket.reset();
  // Deleted once the timer's own signal has returned.
  d->timer.release()->deleteLater();
}

// The picture is whole: it is checked and only then becomes the cache file.
void FinishDownload() {
  const std::string body = Active->received.substr(Active->bodyStart);
  const std::string file = Active->cacheFile;
  BMFast picture;
  try {
    DecodeBMFastJpeg(picture, body);
  } catch (const BMFastFileError&) {
    return EndDownload(kMapPictureUnreadable);
  }
  platform::CreateFolder(ImageFolder());
  if (platform::WriteFileReplacing(file, body) != 0) return EndDownload(kMapPictureUnreadable);
  WebMap.pictureWidth = picture.width;
  LastDownloaded = file;
  EndDownload(kMapReady);
  // Called last, when the file is written and Active is empty, so a redraw from the hook finds the
  // picture in the cache and may start another download.
  if (MapPictureReadyHook) MapPictureReadyHook();
}

void ReadHeader() {
  MapDownload& d = *Active;
  const size_t end = d.received.find("\r\n\r\n");
  if (end == std::string::npos) {
    // Without this limit, a server that never ends its header would make the buffer grow until the
    // timer stops it.
    if (d.received.size() > kMaxMapHeaderBytes) EndDownload(kMapPictureUnreadable);
    return;
  }
  d.header = true;
  // The body begins after the four characters of the blank line.
  d.bodyStart = end + 4;
  bool picture = false;
  if (!ParseMapAnswerHeader(std::string_view(d.received).substr(0, end), picture, d.length))
    return EndDownload(kMapPictureUnreadable);
  if (!picture) EndDownload(kMapNotJpeg);
}

void OnReadyRead() {
  if (!Active) return;
  Active->received += Active->socket->ReadAll();
  if (!Active->header) ReadHeader();
  // ReadHeader may have ended the download, or the header may still be incomplete; in both cases
  // there is no body to look at yet.
  if (!Active || !Active->header) return;
  const int64_t body = int64_t(Active->received.size() - Active->bodyStart);
  if (body > kMaxMapPictureBytes) return EndDownload(kMapPictureUnreadable);
  if (Active->length >= 0 && body >= Active->length) {
    // Bytes past the announced length are dropped: with a length of 100 and 120 received, 100 are
    // kept.
    Active->received.resize(Active->bodyStart + size_t(Active->length));
    FinishDownload();
  }
}

void OnClosed() {
  if (!Active) return;
  // Takes in bytes that are still unread at the close. This may complete or end the download,
  // hence the second test of Active.
  OnReadyRead();
  if (!Active) return;
  // Without a length the body is what came before the close; with one it is short.
  if (Active->header && Active->length < 0) return FinishDownload();
  EndDownload(kMapPictureUnreadable);
}

void StartDownload(const std::string& request, const std::string& cacheFile) {
  platform::net::Network* network = platform::net::OpenNetwork();
  // Without the network module no picture can come: the map is off for the run.
  if (!network) {
    WebMap.status = kMapHostNotFound;
    return;
  }
  Active = std::make_unique<MapDownload>();
  MapDownload& d = *Active;
  d.cacheFile = cacheFile;
  d.socket = network->NewTcpSocket();
  d.timer = std::make_unique<QTimer>();
  d.timer->setSingleShot(true);
  platform::net::TcpSocket* s = d.socket.get();
  QObject::connect(d.timer.get(), &QTimer::timeout, [] { EndDownload(kMapPictureUnreadable); });
  s->onConnected = [s, request] {
    // Restarting the timer replaces the connect limit with the transfer limit. It is not restarted
    // as data arrives, so the limit covers the whole transfer.
    Active->timer->start(MapTransferTimeoutMs);
    s->Write(request);
  };
  s->onReadyRead = [] { OnReadyRead(); };
  s->onDisconnected = [] { OnClosed(); };
  s->onError = [](int e) {
    // A close by the server can be the normal end of a body without a length, so it is handled
    // like a disconnect. If both callbacks come, the second finds Active empty.
    if (e == platform::net::kRemoteHostClosed) return OnClosed();
    EndDownload(e == platform::net::kHostNotFound ? kMapHostNotFound : kMapPictureUnreadable);
  };
  // Started before connecting, so an attempt that gets no answer ends as well.
  d.timer->start(MapConnectTimeoutMs);
  s->ConnectToHost(WebMap.host, uint16_t(WebMap.port));
}

// ---- Drawing ----

// Nearest pixels of the source rectangle over the whole target, faded toward black.
void StretchInto(const BMFast& source, const IRectObj& r, BMFast& target, double fade) {
  const int64_t sw = int64_t(r.x2) - r.x1, sh = int64_t(r.y2) - r.y1;
  if (sw <= 0 || sh <= 0 || target.width <= 0 || target.height <= 0) return;
  for (int32_t y = 0; y < target.height; ++y)
    for (int32_t x = 0; x < target.width; ++x) {
      // A source 100 wide drawn onto a target 200 wide reads column 3 * 100 / 200 = 1 for x = 3.
      // The product is 64-bit because it can exceed int32_t.
      const int32_t sx = int32_t(r.x1 + int64_t(x) * sw / target.width);
      const int32_t sy = int32_t(r.y1 + int64_t(y) * sh / target.height);
      int32_t c = GetBMFastPixel(source, sx, sy);
      if (c < 0) c = 0;
      if (fade > 0) {
        // Each colour channel is scaled on its own: a fade of 0.4 turns 200 into 120.
        const auto part = [&](int shift) { return int32_t(std::lround(((c >> shift) & 0xFF) * (1 - fade))) << shift; };
        c = part(0) | part(8) | part(16);
      }
      SetBMFastPixel(target, x, y, c);
    }
}

}  // namespace

bool ParseMapAnswerHeader(std::string_view header, bool& picture, int64_t& length) {
  picture = false;
  length = -1;
  for (std::string_view line : SplitExchangeLines(header)) {
    const std::string lower = TextToLower(line);
    if (lower.rfind("content-type:", 0) == 0)
      picture = lower.find("jpeg") != std::string::npos || lower.find("jpg") != std::string::npos;
    if (lower.rfind("content-length:", 0) == 0) {
      double v = -1;
      // A length that is negative, fractional or above the picture limit fails the whole header,
      // while an absent one leaves length at -1.
      if (!TryTextToReal(TrimText(lower.substr(15)), v) || v < 0 || v > double(kMaxMapPictureBytes) || v != std::floor(v))
        return false;
      length = int64_t(v);
    }
  }
  return true;
}

std::string MapRootFolder() { return WebMap.rootpath == "." ? WorkDir : WebMap.rootpath; }

std::string MapConfigFileOf(std::string_view chartFile) { return ApplyFileExtension(chartFile, "KVI", true); }

void ReadMapConfig(std::string_view fileName) {
  MapState& m = WebMap;
  // These four go back to their defaults before each read; the other settings keep their values
  // when the file does not name them.
  m.status = kMapReady;
  m.port = 80;
  m.imgpath = "JPGTEMP";
  m.rootpath.clear();
  std::string bytes;
  if (platform::ReadWholeFile(fileName, bytes, 1 << 20) != 0) {
    m.status = kMapConfigUnreadable;
    return;
  }
  ParseMapConfig(bytes);
}

void ParseMapConfig(std::string_view bytes) {
  MapState& m = WebMap;
  for (std::string_view line : SplitExchangeLines(bytes)) {
    // The key ends at the first space and its case does not matter; a line with an unknown key is
    // ignored.
    const TextSplit kv = SplitTextAtChar(TrimText(line), ' ');
    const std::string key = TextToLower(kv.head);
    const std::string& value = kv.tail;
    if (key == "webserver") {
      const TextSplit hp = SplitTextAtChar(value, ':');
      m.host = hp.head;
      // A host without a port leaves the port as it was, which is 80 when ReadMapConfig is the
      // caller.
      if (!hp.tail.empty()) m.port = IntegerOf(hp.tail);
    } else if (key == "xmapfactor") {
      m.xmapfactor = IntegerOf(value);
    } else if (key == "ixmapscale") {
      m.ixmapscale = IntegerOf(value);
    } else if (key == "xminmapfactor") {
      m.xminmapfactor = IntegerOf(value);
    } else if (key == "xmaxmapfactor") {
      m.xmaxmapfactor = IntegerOf(value);
    } else if (key == "gbcxgr") {
      m.gbcxgr = TextToReal(value);
    } else if (key == "gbcygr") {
      m.gbcygr = TextToReal(value);
    } else if (key == "gssize") {
      m.gssize = IntegerOf(value);
    } else if (key == "imgpath") {
      m.imgpath = value;
    } else if (key == "rootpath") {
      m.rootpath = value;
    }
  }
  // Values no server, picture or map can have switch the map off like missing ones. The
  // zoom base is a zoom level and the divisor a count, so every zoom's scale is a finite
  // positive number; at a pole a degree of longitude has no length.
  if (m.port <= 0 || m.port > 65535 || m.xmapfactor == 0 || m.xmapfactor < -kMaxZoomLevel ||
      m.xmapfactor > kMaxZoomLevel || m.ixmapscale <= 0 || m.gssize <= 0 || m.gssize > 4096 || m.imgpath.empty() ||
      m.host.empty() || !(std::fabs(m.gbcygr) < 90))
    m.status = kMapConfigIncomplete;
  // Until a picture is loaded, the requested size serves as the width from which ChooseMapZoom
  // works out the coverage.
  m.pictureWidth = m.gssize;
}

GeoPoint ChartToGeo(double x, double y) {
  const MapState& m = WebMap;
  // A degree of longitude shortens with the cosine of the latitude: at latitude 60, a million
  // units span 0.018 degrees of longitude against 0.009 of latitude.
  const double p = m.gbcxgr + kDegreesPerUnit * x / std::cos(m.gbcygr * std::numbers::pi / 180);
  // Subtracted because a greater chart y lies further south.
  const double q = m.gbcygr - kDegreesPerUnit * y;
  const double c = std::cos(m.gbcygr * std::numbers::pi / 180) * kEarthRadius;
  const double d = (p - m.gbcxgr) / c;
  const double f = (q - m.gbcygr) / kEarthRadius;
  // The added terms are a correction that is zero at the reference point, where d and f are 0, and
  // grows with the distance from it.
  return {p + std::sin(d) * (c / std::cos(d) - c), q + std::sin(f) * (kEarthRadius / std::cos(f) - kEarthRadius)};
}

std::string GeoPositionText(double x, double y) {
  const GeoPoint g = ChartToGeo(x, y);
  return "w=" + FixedDecimals(g.latitude, 6) + " l=" + FixedDecimals(g.longitude, 6);
}

std::string MapPointerReport(IPoint p) {
  // Nothing is reported unless the shown picture is the one last downloaded or requests have been
  // counted.
  if (WebMap.source != 1 && WebMap.stamps <= 0) return {};
  return GeoPositionText(p.x, p.y) + " n=" + std::to_string(WebMap.stamps);
}

std::string MapCoordinateText(double v) {
  const std::string s = FixedDecimals(v, 6);
  // Pads to ten characters, so 42.5 becomes 042.500000. File names and requests share this form.
  return s.size() < 10 ? std::string(10 - s.size(), '0') + s : s;
}

void WriteMapConfig(std::string_view fileName, IPoint point) {
  const MapState& m = WebMap;
  // The given point becomes the reference position of the new config; the other settings are
  // carried over from the current one.
  const GeoPoint g = ChartToGeo(point.x, point.y);
  std::string t;
  t += "webserver " + m.host + ":" + std::to_string(m.port) + "\r\n";
  t += "xmapfactor " + std::to_string(m.xmapfactor) + "\r\n";
  t += "ixmapscale " + std::to_string(m.ixmapscale) + "\r\n";
  t += "xminmapfactor " + std::to_string(m.xminmapfactor) + "\r\n";
  t += "xmaxmapfactor " + std::to_string(m.xmaxmapfactor) + "\r\n";
  t += "gbcxgr " + FixedDecimals(g.longitude, 9) + "\r\n";
  t += "gbcygr " + FixedDecimals(g.latitude, 9) + "\r\n";
  t += "gssize " + std::to_string(m.gssize) + "\r\n";
  t += "imgpath " + m.imgpath + "\r\n";
  t += "rootpath " + MapRootFolder() + "\r\n";
  WriteExchangeFile(fileName, t);
}

void ExportMapFileData() {
  const IArrayObj& sel = *ChartEdit.selection;
  if (sel.count == 0) return;
  // The selection and the object set both count from 1, so this is the first selected object.
  const int32_t n = sel.values[1];
  if (n < 1 || n > ChartEdit.mainSet->count) return;
  const KvChartObject& o = ChartEdit.mainSet->at(n);
  if (o.attr.command.size() < 2) return;
  // The linked file name is the command without its first character, which is why at least two
  // characters are required.
  std::string name = ApplyFileExtension(o.attr.command.substr(1), "KVC", false);
  ResolveLinkedChartPath(name);
  if (!platform::FileExists(name)) return;
  IRectObj b;
  ChartObjectBounds(o, b);
  // Summed in 64 bits, since two large coordinates of the same sign could overflow int32_t.
  const IPoint c{int32_t((int64_t(b.x1) + b.x2) / 2), int32_t((int64_t(b.y1) + b.y2) / 2)};
  WriteMapConfig(MapConfigFileOf(name), c);
}

void ChooseMapZoom(double w, double h) {
  MapState& m = WebMap;
  const int32_t high = std::clamp(m.xmaxmapfactor, -kMaxZoomLevel, kMaxZoomLevel);
  // Bounded above by high, because std::clamp below needs a range whose lower end does not exceed
  // the upper.
  const int32_t low = std::clamp(m.xminmapfactor, -kMaxZoomLevel, high);
  const auto scaleAt = [&](int32_t z) { return std::pow(2.0, double(z) - m.xmapfactor) / m.ixmapscale; };
  // Searches from the most detailed zoom down for the first picture that covers the view. With
  // xmapfactor 17, ixmapscale 100 and a width of 640, zoom 17 covers 64000 units and zoom 16
  // covers 128000, so a view of 100000 gets 16.
  int32_t z = high;
  for (; z >= low; --z) {
    const double b = scaleAt(z);
    if (m.pictureWidth / b >= w && m.pictureWidth / b >= h) break;
  }
  // When no zoom covers the view, the loop leaves z one below low, and the clamp brings it back to
  // low.
  m.zoom = std::clamp(z, low, high);
  m.scale = scaleAt(m.zoom);
}

IRectObj MapSourceRect(double w, double h) {
  // A map factor far beyond any zoom gives a scale no map has; the rectangle stays one
  // whose size can be counted.
  const auto side = [](double v) { return std::min(RoundClampInt32(v * WebMap.scale), INT32_MAX - 1); };
  const int32_t pw = side(w), ph = side(h);
  IRectObj r;
  // The right and bottom sides take the odd pixel: a width of 5 runs from -2 to 3 and keeps its
  // full size.
  InitIRect(r, -(pw / 2), -(ph / 2), pw - pw / 2, ph - ph / 2);
  return r;
}

std::string MapTileFileName(GeoPoint origin, int32_t zoom) {
  // Position and zoom together identify a cached picture, so any change to this format makes
  // existing files go unfound.
  std::string z = std::to_string(zoom);
  if (z.size() < 2) z = "0" + z;
  return ImageFolder() + "/X" + MapCoordinateText(origin.longitude) + "Y" + MapCoordinateText(origin.latitude) + "Z" +
         z + ".JPG";
}

std::string BuildMapRequest(GeoPoint origin) {
  const std::string size = std::to_string(WebMap.gssize);
  // With "Connection: close" the server ends its answer by closing, which OnClosed needs to
  // recognise the end of a body sent without a length.
  return "GET /maps/api/staticmap?center=" + MapCoordinateText(origin.latitude) + "," +
         MapCoordinateText(origin.longitude) + "&zoom=" + std::to_string(WebMap.zoom) + "&size=" + size + "x" + size +
         "&maptype=hybrid&format=jpg&language=bg&sensor=false HTTP/1.1\r\n"
         "Host: " + WebMap.host + "\r\n"
         "User-Agent: Kv Velka Vector Editor\r\n"
         "Connection: close\r\n"
         "\r\n";
}

// Returns true when the limit is reached and the request must not be sent. Otherwise the request
// is stamped before it starts, so a download that fails later still counts.
bool CountMapRequest() {
  const double now = platform::DateTimeNow();
  std::vector<double> stamps = ReadStamps();
  // New stamps are appended at the end, so the first is the oldest and tells whether the file
  // needs thinning out.
  if (!stamps.empty() && now - stamps.front() > 1.0) {
    std::vector<double> kept;
    for (double s : stamps)
      if (now - s <= 1.0) kept.push_back(s);
    WriteStamps(kept);
    stamps = ReadStamps();
  }
  WebMap.stamps = int32_t(stamps.size());
  if (stamps.size() >= size_t(kMapDailyRequests)) return true;
  stamps.push_back(now);
  WriteStamps(stamps);
  return false;
}

bool MapDownloadRunning() { return Active != nullptr; }

void BuildMapBackground(bool toScreen) {
  MapState& m = WebMap;
  m.source = 0;
  if (m.status != kMapReady || CurrentEditorFile.empty()) return;
  m.zoom = 0;
  const std::string config = MapConfigFileOf(CurrentEditorFile);
  if (!platform::FileExists(config)) return;
  ReadMapConfig(config);
  if (m.status != kMapReady) return;
  // The view's size in chart units: 800 pixels at zoom 2 are 400 units.
  const double w = ScreenClipRect.width / (ViewZoom > 0 ? ViewZoom : 1);
  const double h = ScreenClipRect.height / (ViewZoom > 0 ? ViewZoom : 1);
  ChooseMapZoom(w, h);
  IRectObj source = MapSourceRect(w, h);
  const GeoPoint origin = ChartToGeo(ViewOrigin.x, ViewOrigin.y);
  const std::string cache = MapTileFileName(origin, m.zoom);
  if (!platform::FileExists(cache)) {
    // Only one download runs at a time; a picture missing now is looked for again at the next
    // build.
    if (Active) return;
    if (CountMapRequest()) {
      m.status = kMapLimitReached;
      return;
    }
    // No map is drawn in this call; the hook announces the picture once it is in the cache.
    return StartDownload(BuildMapRequest(origin), cache);
  }
  BMFast picture;
  try {
    LoadBMFastJpeg(picture, cache);
  } catch (const BMFastFileError&) {
    return;
  }
  m.pictureWidth = picture.width;
  m.source = cache == LastDownloaded ? 1 : 2;
  // The target: the plot bitmap, or a bitmap put onto the canvas afterwards.
  const bool intoBitmap = PlotContext.targetMode == 1 && PlotContext.bitmap;
  BMFast own;
  if (!intoBitmap) {
    if (!PlotContext.canvas) return;
    InitBMFast(own, PlotContext.canvas->Width(), PlotContext.canvas->Height(), 4);
  }
  BMFast& target = intoBitmap ? *PlotContext.bitmap : own;
  BMFast centred;
  // Large enough for both target and picture, with the picture in the middle: 640 pixels within
  // 800 start at 80.
  InitBMFast(centred, std::max(target.width, picture.width), std::max(target.height, picture.height), 4);
  const int32_t dx = (centred.width - picture.width) / 2, dy = (centred.height - picture.height) / 2;
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x) SetBMFastPixel(centred, x + dx, y + dy, GetBMFastPixel(picture, x, y));
  // MapSourceRect builds the rectangle around (0, 0); the shift puts its middle on the middle of
  // the picture.
  ShiftIRect(source, centred.width / 2, centred.height / 2);
  // On screen the map is dimmed to 60 percent; other output keeps its full colours.
  StretchInto(centred, source, target, toScreen ? 0.4 : 0);
  if (!intoBitmap) PlotContext.canvas->DrawBitmap(own, 0, 0, own.width, own.height, 0, 0);
}

}  // namespace kv
