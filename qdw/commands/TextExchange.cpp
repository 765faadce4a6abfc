#include "qdw/commands/TextExchange.h"

#include <cstring>
#include <string>

#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

namespace {

constexpr size_t kTextFlushSize = 1 << 20;

void ConvertInPlace(char* p, size_t n, int32_t mode) {
  if (mode == kTextDosToWin)
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>(DosToWinChar(static_cast<unsigned char>(p[i])));
  else if (mode == kTextWinToDos)
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>(WinToDosChar(static_cast<unsigned char>(p[i])));
}

size_t RightTrimmedLength(const char* p, size_t n) {
  while (n > 0 && p[n - 1] == ' ') --n;
  return n;
}

// Lines of a text file read in large pieces; CR LF, LF or a lone CR end a line.
class LineReader {
 public:
  explicit LineReader(platform::RecordFile& f) : file_(f) {}
  // False at the end of the file or on a read failure (Failed tells which).
  bool Next(std::string& line) {
    line.clear();
    if (atEnd_) return false;
    bool any = false;
    for (;;) {
      if (pos_ == size_ && !Fill()) {
        atEnd_ = true;
        return any;
      }
      any = true;
      const char* start = buffer_ + pos_;
      const char* stop = static_cast<const char*>(std::memchr(start, '\n', size_ - pos_));
      const char* cr = static_cast<const char*>(std::memchr(start, '\r', (stop ? stop : buffer_ + size_) - start));
      if (cr) stop = cr;
      if (!stop) {
        line.append(start, size_ - pos_);
        pos_ = size_;
        continue;
      }
      line.append(start, static_cast<size_t>(stop - start));
      pos_ = static_cast<size_t>(stop - buffer_) + 1;
      if (*stop == '\r') {
        if (pos_ == size_ && !Fill()) {
          atEnd_ = true;
          return true;
        }
        if (buffer_[pos_] == '\n') ++pos_;
      }
      return true;
    }
  }
  bool Failed() const { return failed_; }

 private:
  bool Fill() {
    if (failed_) return false;
    size_t done = 0;
    if (!file_.ReadSome(buffer_, sizeof buffer_, done) && done == 0) {
      failed_ = file_.IoResult() != 0 && !file_.Eof();
      return false;
    }
    pos_ = 0;
    size_ = done;
    return done > 0;
  }
  platform::RecordFile& file_;
  char buffer_[1 << 16];
  size_t pos_ = 0, size_ = 0;
  bool atEnd_ = false, failed_ = false;
};

}  // namespace

void ExportBlockText(std::string_view fileName, int32_t finalLineEnd, int32_t r1, int32_t c1, int32_t r2, int32_t c2,
                     int32_t delimiter, int32_t codePageMode) {
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return;
  // Written beside the file and put in its place when whole: a failed export (a full
  // disk, a size limit) leaves the old file as it was and no half of the new one.
  platform::ReplaceFile out;
  int io = 0, readIo = 0;
  if (!out.Begin(fileName)) {
    io = out.IoResult();
  } else {
    const auto& columns = t->format->columns;
    const size_t from = columns[c1].offset;
    const size_t width = static_cast<size_t>(columns[c2].offset) + columns[c2].width - from;
    std::string text, line;
    text.reserve(kTextFlushSize + 4096);
    BlockWalk walk(*t, r1, r2);
    while (io == 0 && walk.Next()) {
      for (int32_t i = 0; i < walk.Count(); ++i) {
        const char* rec = walk.Record(i);
        if (delimiter > 0) {
          line.clear();
          for (int32_t c = c1; c <= c2; ++c) {
            const size_t start = line.size();
            line.append(rec + columns[c].offset, columns[c].width);
            ConvertInPlace(line.data() + start, columns[c].width, codePageMode);
            line.resize(start + RightTrimmedLength(line.data() + start, columns[c].width));
            if (c < c2) line.push_back(static_cast<char>(delimiter));
          }
        } else {
          line.assign(rec + from, width);
          ConvertInPlace(line.data(), width, codePageMode);
        }
        text.append(line.data(), RightTrimmedLength(line.data(), line.size()));
        if (walk.StartRow() + i != r2 || finalLineEnd != 0) text.append("\r\n");
      }
      if (text.size() >= kTextFlushSize) {
        if (!out.Write(text.data(), text.size())) io = out.IoResult();
        text.clear();
      }
    }
    if (io == 0 && !text.empty() && !out.Write(text.data(), text.size())) io = out.IoResult();
    if (io == 0 && walk.Failed()) readIo = RecordedIoError ? RecordedIoError : platform::kIoReadError;
    if (io == 0 && readIo == 0 && !out.Commit()) io = out.IoResult();
    if (io != 0 || readIo != 0) out.Abort();
  }
  RecordedIoError = 0;
  if (IsRunErrorSet()) return;
  if (io != 0) return SetRunWriteError(fileName, io);
  if (readIo != 0) SetRunErrorWithText(8, std::to_string(readIo));
}

void ImportBlockText(std::string_view fileName, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t delimiter,
                     int32_t codePageMode) {
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return;
  platform::RecordFile in;
  bool failed = !in.Open(fileName, platform::RecordFile::Mode::Read);
  int64_t cutFields = 0;
  if (!failed) {
    const auto& columns = t->format->columns;
    const size_t from = columns[c1].offset;
    const size_t width = static_cast<size_t>(columns[c2].offset) + columns[c2].width - from;
    LineReader reader(in);
    std::string line;
    BlockWalk walk(*t, r1, r2);
    while (!failed && walk.Next()) {
      for (int32_t i = 0; i < walk.Count(); ++i) {
        char* rec = walk.Record(i);
        if (!reader.Next(line)) line.clear();
        if (delimiter > 0) {
          // Split first, then cut each field to its own column: cutting the line to the
          // block's width first would let the delimiters take the fields' room.
          ConvertInPlace(line.data(), line.size(), codePageMode);
          std::string_view rest(line);
          for (int32_t c = c1; c <= c2; ++c) {
            const size_t cut = rest.find(static_cast<char>(delimiter));
            const std::string_view cell = rest.substr(0, cut);
            const size_t w = columns[c].width;
            std::memset(rec + columns[c].offset, ' ', w);
            std::memcpy(rec + columns[c].offset, cell.data(), cell.size() < w ? cell.size() : w);
            if (cell.size() > w && cell.find_first_not_of(' ', w) != std::string_view::npos) ++cutFields;
            // A line with fewer fields than the block leaves the cells after them alone.
            if (cut == std::string_view::npos) break;
            rest = rest.substr(cut + 1);
          }
        } else {
          line.resize(width, ' ');  // cut or blank-filled: never past the block
          ConvertInPlace(line.data(), width, codePageMode);
          std::memcpy(rec + from, line.data(), width);
        }
      }
      if (!walk.WriteBack()) failed = true;
    }
    if (walk.Failed() || reader.Failed()) failed = true;
    in.Close();
  }
  RecordedIoError = 0;
  if (failed && !IsRunErrorSet()) SetRunErrorWithText(34, fileName);
  // Text lost to narrow columns is said, with the count, once the rows are in.
  if (cutFields > 0 && !IsRunErrorSet()) SetRunErrorWithText(220, std::to_string(cutFields));
}

}  // namespace qdw
