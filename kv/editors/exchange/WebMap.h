#pragma once
// The static web-map background: a chart with a configuration file beside it (same
// folder and name, ".kvi") is drawn over a JPEG picture of its place, asked from a
// static-map web server for the view origin's longitude and latitude at a zoom level that
// covers the visible chart. Pictures are cached as files; a counter file limits the
// requests per day. The download runs beside the window, bounded by time-outs, and the
// editor redraws when the picture is whole; a failed one leaves no cache file.
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/graphics/IRect.h"

namespace kv {

struct BMFast;

enum MapStatus : int32_t {
  kMapReady = 0,
  kMapConfigUnreadable = 1,
  kMapConfigIncomplete = 3,
  kMapHostNotFound = 4,
  kMapPictureUnreadable = 10,
  kMapNotJpeg = 21,
  kMapLimitReached = 41,
};

struct MapState {
  std::string host;
  int32_t port = 80;
  int32_t xmapfactor = 0, ixmapscale = 0, xminmapfactor = 0, xmaxmapfactor = 0;
  double gbcxgr = 0, gbcygr = 0;  // longitude and latitude of chart point (0, 0)
  int32_t gssize = 0;
  int32_t pictureWidth = 0;
  std::string imgpath = "JPGTEMP";
  std::string rootpath;
  int32_t status = kMapReady;  // anything else switches the map off for the run
  int32_t zoom = 0;
  double scale = 0;  // picture pixels per chart unit
  int32_t source = 0;  // of the last drawing: 0 none, 1 downloaded, 2 cache
  int32_t stamps = 0;  // request stamps the last count found
};
extern MapState WebMap;

constexpr int32_t kMapDailyRequests = 800;
// Time-outs of one download, milliseconds.
extern int32_t MapConnectTimeoutMs;
extern int32_t MapTransferTimeoutMs;
// The most bytes a map picture may have.
constexpr int64_t kMaxMapPictureBytes = int64_t(20) << 20;

// The status is 0 after a good read; 1 unreadable, 3 incomplete.
void ReadMapConfig(std::string_view fileName);
// The lines of a configuration over the state ReadMapConfig starts from.
void ParseMapConfig(std::string_view text);
// The header of the server's answer (without its blank line): whether it announces a
// JPEG picture and the body's length (-1 none); false for a length that is no number or
// passes the picture limit.
bool ParseMapAnswerHeader(std::string_view header, bool& picture, int64_t& length);
void WriteMapConfig(std::string_view fileName, IPoint point);
// The root folder of linked charts from the last configuration read; empty before.
std::string MapRootFolder();
// EXPORTMAPFILEDATA: the configuration of the first selected placeholder's chart.
void ExportMapFileData();
// The configuration file of a chart file: its folder and name with ".kvi".
std::string MapConfigFileOf(std::string_view chartFile);

struct GeoPoint {
  double longitude = 0, latitude = 0;
};
GeoPoint ChartToGeo(double x, double y);
// "w=" + latitude + " l=" + longitude, 6 decimals each.
std::string GeoPositionText(double x, double y);
// The editor's pointer report of a chart point: its position and the day's request count
// while the last picture came from the server or requests were counted; else empty.
std::string MapPointerReport(IPoint p);
// The number padded with "0" in front to 10 characters, 6 decimals: 0-5.123456.
std::string MapCoordinateText(double v);

// For the visible chart area of w x h chart units.
void ChooseMapZoom(double w, double h);
IRectObj MapSourceRect(double w, double h);
std::string MapTileFileName(GeoPoint origin, int32_t zoom);
std::string BuildMapRequest(GeoPoint origin);
// Records this request unless the day's limit is reached; true when it is.
bool CountMapRequest();

// Draws the map behind the chart into the view's plot target: faded toward black for the
// screen, as it is for a plot. Starts a download when the picture is not cached yet.
void BuildMapBackground(bool toScreen);
// Whether a download is under way.
bool MapDownloadRunning();
// Called when a downloaded picture is in the cache (the editor redraws).
extern void (*MapPictureReadyHook)();

}  // namespace kv
