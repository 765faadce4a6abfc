#include "kv/editors/exchange/ExchangeFiles.h"

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {

namespace {
constexpr int32_t kErrExchangeUnreadable = 34;
constexpr int32_t kErrExchangeCannotOpen = 35;
constexpr size_t kShownSkips = 5;

std::string QuotedName(std::string_view name) { return QuotedFileName(name); }
}  // namespace

std::vector<std::string_view> SplitExchangeLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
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

std::string SkippedRecords::Text() const {
  if (count == 0) return {};
  std::string s = std::to_string(count) +
                  (count == 1 ? ConfigurationSays(" damaged line skipped (line", " повреден ред е пропуснат (ред")
                              : ConfigurationSays(" damaged lines skipped (lines", " повредени реда са пропуснати (редове"));
  for (size_t i = 0; i < first.size(); ++i) s += (i ? ", " : " ") + std::to_string(first[i]);
  if (size_t(count) > first.size()) s += ", ...";
  return s + ")";
}

std::string NothingSelectedText() {
  return ConfigurationSays("No object is selected: nothing was written", "Няма избран обект: нищо не е записано");
}

bool ReadExchangeFile(std::string_view name, std::string& bytes) {
  int64_t size = 0;
  if (platform::FileSizeOf(name, size) != 0 || size > int64_t(kMaxExchangeFileBytes) ||
      platform::ReadWholeFile(name, bytes, kMaxExchangeFileBytes) != 0) {
    bytes.clear();
    PushErrorNumberText(kErrExchangeUnreadable, QuotedName(name));
    return false;
  }
  return true;
}

bool WriteExchangeFile(std::string_view name, std::string_view text) {
  if (platform::WriteFileReplacing(name, text) == 0) return true;
  PushErrorNumberText(kErrExchangeCannotOpen, QuotedName(name));
  return false;
}

}  // namespace kv
