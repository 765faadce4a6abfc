/*
 * Gives the format readers and writers a common way in and out of files: input is read whole under
 * a size cap and cut into numbered lines, and finished text goes out in one call. During an
 * import, the Note methods keep running totals and the first five places of trouble, and
 * SkippedRecords::Text turns them into a single message at the end. Read and write failures are
 * put on the error stack before false is returned, so a caller has only to stop.
 */
#include "kv/editors/exchange/ExchangeFiles.h"

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {

namespace {
constexpr int32_t kErrExchangeUnreadable = 34;
constexpr size_t kShownSkips = 5;

std::string QuotedName(std::string_view name) { return QuotedFileName(name); }
}  // namespace

// The views point into `text`, so its bytes must outlive them unchanged. Empty lines are kept,
// which makes index + 1 the line number: "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string_view> SplitExchangeLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // Without stepping over the LF of a CR LF pair, an empty line would follow and the later line
    // numbers would be off.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

void SkippedRecords::Note(int32_t line) {
  ++count;
  if (first.size() < kShownSkips) first.push_back(line);
}

// `count` adds up items while `runs` adds up stretches of them: 4000 points refused one by one by
// the same contour give count 4000, runs 1 and one stored place.
void LeftOutItems::Note(int32_t place, int32_t n, bool newRun) {
  count += n;
  // `runs` is raised even when its place is no longer stored, since PlacesText compares the two to
  // decide on the dots.
  if (newRun && ++runs <= int32_t(kShownSkips)) first.push_back(place);
}

namespace {

// " (lines 4, 9, 12, ...)": the places shown, and dots for those that are not.
std::string PlacesText(const std::vector<int32_t>& first, int32_t count, bool records) {
  const bool one = first.size() == 1;
  std::string s = records ? ConfigurationSays(one ? " (record" : " (records", one ? " (запис" : " (записи")
                          : ConfigurationSays(one ? " (line" : " (lines", one ? " (ред" : " (редове");
  for (size_t i = 0; i < first.size(); ++i) s += (i ? ", " : " ") + std::to_string(first[i]);
  // `count` is the number of places, not of items: 7 runs with 5 shown get the dots, while 4001
  // points lost in 2 runs do not.
  if (size_t(count) > first.size()) s += ", ...";
  return s + ")";
}

}  // namespace

std::string SkippedRecords::Text() const {
  std::vector<std::string> parts;
  if (count > 0) {
    const bool one = count == 1;
    parts.push_back(std::to_string(count) +
                    (records ? ConfigurationSays(one ? " damaged record skipped" : " damaged records skipped",
                                                 one ? " повреден запис е пропуснат" : " повредени записа са пропуснати")
                             : ConfigurationSays(one ? " damaged line skipped" : " damaged lines skipped",
                                                 one ? " повреден ред е пропуснат" : " повредени реда са пропуснати")) +
                    PlacesText(first, count, records));
  }
  if (points.count > 0) {
    const bool one = points.count == 1;
    parts.push_back(std::to_string(points.count) +
                    ConfigurationSays(one ? " point left out: " : " points left out: ",
                                      one ? " точка пропусната: " : " точки пропуснати: ") +
                    (records ? ConfigurationSays("a record is read up to ", "от един запис се четат до ") +
                                   std::to_string(points.limit) + ConfigurationSays(" points", " точки")
                             : ConfigurationSays("a contour holds at most ", "един контур побира най-много ") +
                                   std::to_string(points.limit)) +
                    PlacesText(points.first, points.runs, records));
  }
  if (objects.count > 0) {
    const bool one = objects.count == 1;
    parts.push_back(std::to_string(objects.count) +
                    ConfigurationSays(one ? " object left out: a chart holds at most "
                                          : " objects left out: a chart holds at most ",
                                      one ? " обект пропуснат: един чертеж побира най-много "
                                          : " обекта пропуснати: един чертеж побира най-много ") +
                    std::to_string(objects.limit) + PlacesText(objects.first, objects.runs, records));
  }
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : "; ") + p;
  return s;
}

std::string NothingSelectedText() {
  return ConfigurationSays("No object is selected: nothing was written", "Няма избран обект: нищо не е записано");
}

bool ReadExchangeFile(std::string_view name, std::string& bytes) {
  int64_t size = 0;
  // The size is asked first so that an oversized file is refused before it is loaded; the read
  // gets the same cap again.
  if (platform::FileSizeOf(name, size) != 0 || size > int64_t(kMaxExchangeFileBytes) ||
      platform::ReadWholeFile(name, bytes, kMaxExchangeFileBytes) != 0) {
    // Nothing of a failed read is left for the caller to parse.
    bytes.clear();
    PushErrorNumberText(kErrExchangeUnreadable, QuotedName(name));
    return false;
  }
  return true;
}

bool WriteExchangeFile(std::string_view name, std::string_view text) {
  const int io = platform::WriteFileReplacing(name, text);
  if (io == 0) return true;
  PushErrorText(WriteErrorText(name, io));
  return false;
}

}  // namespace kv
