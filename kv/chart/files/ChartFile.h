#pragma once
// The chart file (".KVC"): the image of one stream holding a header (the magic, the
// "SCOPE:" line, the view origin and zoom) and the object set; written whole, as the
// selection, or as the private region around the first selected figure.
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct TKvStream;
struct ObjSetType;

constexpr std::string_view kChartMagic = "Velka_Kv_chart_file_";
// A chart file is an int32 byte count and that many bytes, so this is the most it holds.
// Streams take memory as their bytes come, so charts far below it cost nothing for it;
// every road reads what every road writes.
constexpr int32_t kChartFileCapacity = INT32_MAX;

// The name of the chart the main window shows.
extern std::string CurrentChartFileName;

void ObjSetWriteSelection(TKvStream& stream);
// Its own view origin and zoom, then the objects around the first selected figure,
// moved so that the region's centre is the origin.
void ObjSetWriteRegion(TKvStream& stream);
// Mode 1 the whole main set, 2 the selection, 3 the private region.
void WriteChartStream(TKvStream& stream, int32_t mode);

// Reads a chart file image into `set`, replacing what it held; false when the magic is
// wrong, the header is short or the object part is cut or damaged, and then `set`,
// `scopeLine` and the view are left as they were. A file that ends before its object
// part reads as an empty set.
bool ReadChartStream(ObjSetType& set, TKvStream& stream, std::string& scopeLine, bool takeView);
// Reads the file into a stream of `capacity` bytes (a larger file is refused) and then
// as above.
bool ReadChartFile(ObjSetType& set, std::string_view fileName, int32_t capacity, std::string& scopeLine,
                   bool takeView);
// The main window's chart: replaces the main set, its file name and the view; a missing,
// unreadable, foreign or damaged file leaves everything as it was, and all but the
// missing one are reported on the error stack.
bool LoadChartFile(std::string_view fileName);
// Writes the chart in the mode into a stream of `capacity` bytes and replaces the file
// with it in one step. A chart that does not fit, or a failed write, leaves the old
// file, reports on the error stack (the one as too large, the other as the file that
// could not be made or written), keeps the modified flag and returns false.
bool SaveChartFile(std::string_view fileName, int32_t mode, int32_t capacity = kChartFileCapacity);
// Replaces the file with what was written into the stream, or says why not and keeps the
// old file: a stream that overflowed is too large (`tooLarge` says what, in the
// configuration's language, up to the number of bytes), a file that could not be made or
// written is named as such.
bool SaveWrittenChartStream(TKvStream& stream, std::string_view fileName, std::string_view tooLarge);

}  // namespace kv
