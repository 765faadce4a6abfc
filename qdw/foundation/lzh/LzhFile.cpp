// Packing and unpacking whole files, with the progress reports of the table window.
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "platform/WholeFiles.h"
#include "qdw/foundation/lzh/Lzh.h"
#include "qdw/foundation/system/MachineHooks.h"

namespace qdw {

// The code and the name go into the what() text as well as the fields, so a handler that knows
// only runtime_error still shows both, as in "I/O error 2: A.BSF".
LzhIoError::LzhIoError(int ioResult, const std::string& fileName)
    : std::runtime_error("I/O error " + std::to_string(ioResult) + ": " + fileName),
      ioResult_(ioResult),
      fileName_(fileName) {}

namespace {

constexpr int64_t kReportStep = 10000;
constexpr int64_t kMaxSource = 0x7FFFFFFF;  // the size field is signed 32-bit

void Caption(const std::string& text) { ReportWindowCaption(text); }

// Counts transferred bytes the way the status report always has (the 4-byte size field
// included) and reports after every 10,000 more.
class Progress {
 public:
  // The total is the unpacked size in both directions; zero is allowed and only suppresses the
  // percentage.
  explicit Progress(int64_t total) : total_(total) {}
  // Called before bytes move; `limit` is lowered so that a report falls exactly where
  // a byte-by-byte transfer would make it.
  size_t Before(size_t limit) {
    // The report belongs to bytes moved earlier, so it comes at the start of the next call.
    // Counting from 4, the first one falls at 10,005; with a total of 20,000 it shows 50. Messages
    // are pumped even when no percentage can be computed.
    if (count_ - reported_ > kReportStep) {
      if (total_ > 0) ReportWindowProgressMain(static_cast<int>(std::lround(static_cast<double>(count_) * 100.0 / total_)));
      reported_ = count_;
      ProcessWindowMessages();
    }
    // This is the distance to the first count that passes the step: 10,001 right after a report, 1
    // when exactly 10,000 have moved. The floor of 1 keeps a nonzero limit from becoming zero,
    // which a reader would take for the end of input and a writer would loop on.
    const int64_t untilReport = reported_ + kReportStep + 1 - count_;
    return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(limit), std::max<int64_t>(untilReport, 1)));
  }
  // Must follow each Before with the count really transferred, which may be less than Before
  // allowed.
  void Moved(size_t n) { count_ += static_cast<int64_t>(n); }

 private:
  int64_t total_;
  int64_t count_ = 4;
  int64_t reported_ = 4;
};

// Feeds the coder from an open file it does not own; the file and the progress object must outlive
// it.
class FileSource : public LzhByteReader {
 public:
  // A negative limit means read to the end of the file, and a null progress means no reports.
  FileSource(platform::RecordFile& file, std::string name, int64_t limit, Progress* progress)
      : file_(file), name_(std::move(name)), left_(limit), progress_(progress) {}
  size_t Read(unsigned char* buf, size_t max) override {
    if (progress_) max = progress_->Before(max);
    // A source never gives more than its size when the transfer began.
    if (left_ >= 0) max = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(max), left_));
    // An exhausted limit is reported as the end of input without touching the file, even if the
    // file has grown since.
    if (max == 0) return 0;
    size_t done = 0;
    if (!file_.ReadSome(buf, max, done)) throw LzhIoError(file_.IoResult(), name_);
    if (left_ >= 0) left_ -= static_cast<int64_t>(done);
    if (progress_) progress_->Moved(done);
    return done;
  }

 private:
  platform::RecordFile& file_;
  std::string name_;
  int64_t left_;
  Progress* progress_;
};

class FileSink : public LzhByteWriter {
 public:
  FileSink(platform::ReplaceFile& file, std::string name, Progress* progress)
      : file_(file), name_(std::move(name)), progress_(progress) {}
  // One block from the coder may be split into several file writes so that reports fall between
  // them: 15,000 bytes at the start go out as 10,001 and then 4,999.
  void Write(const unsigned char* buf, size_t n) override {
    while (n > 0) {
      const size_t part = progress_ ? progress_->Before(n) : n;
      if (!file_.Write(buf, part)) throw LzhIoError(file_.IoResult(), name_);
      if (progress_) progress_->Moved(part);
      buf += part;
      n -= part;
    }
  }

 private:
  platform::ReplaceFile& file_;
  std::string name_;
  Progress* progress_;
};

// Clears the status line however the transfer ends.
struct CaptionGuard {
  ~CaptionGuard() {
    // The guard also runs while a transfer error unwinds the stack, where a second exception
    // leaving a destructor would end the program.
    try {
      Caption("");
    } catch (...) {
    }
  }
};

}  // namespace

void CompressFileLzh(std::string_view sourceName, std::string_view archiveName) {
  const std::string source(sourceName), archive(archiveName);
  Caption("compressing " + archive + " ..");
  CaptionGuard guard;
  platform::RecordFile in;
  if (!platform::OpenToReadWhole(in, source)) throw LzhIoError(in.IoResult(), source);
  const int64_t size = in.Size();
  if (size < 0) throw LzhIoError(in.IoResult(), source);
  // Refused before Begin, so an oversized source never starts a replacement of the archive.
  if (size > kMaxSource) throw ElzhException(kLzhTooLarge);
  platform::ReplaceFile out;
  if (!out.Begin(archive)) throw LzhIoError(out.IoResult(), archive);
  const uint32_t u = static_cast<uint32_t>(size);
  // Bytes are taken by shifts, so the field is little-endian on every host: 70,000 (0x11170) is
  // stored as 70 11 01 00 in hex.
  const unsigned char header[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                   static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
  if (!out.Write(header, 4)) throw LzhIoError(out.IoResult(), archive);
  Progress progress(size);
  // Progress sits on the reader because only the source length is known in advance; the packed
  // length is not.
  FileSource reader(in, source, size, &progress);
  FileSink writer(out, archive, nullptr);
  const uint64_t read = LzhEncode(reader, writer);
  // The source shrank while it was read: the size field would lie.
  if (read != static_cast<uint64_t>(size)) throw LzhIoError(platform::kIoReadError, source);
  if (!out.Commit()) throw LzhIoError(out.IoResult(), archive);
  in.Close();
}

void UncompressFileLzh(std::string_view archiveName, std::string_view targetName) {
  const std::string archive(archiveName), target(targetName);
  Caption("uncompressing " + target + " ..");
  CaptionGuard guard;
  platform::RecordFile in;
  if (!in.Open(archive, platform::RecordFile::Mode::Read, 1)) throw LzhIoError(in.IoResult(), archive);
  unsigned char header[4];
  if (!in.Read(header, 4)) throw LzhIoError(in.IoResult(), archive);
  const int32_t size = static_cast<int32_t>(static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
                                            (static_cast<uint32_t>(header[2]) << 16) |
                                            (static_cast<uint32_t>(header[3]) << 24));
  // A set top bit cannot come from the packer, whose limit is 0x7FFFFFFF, so it marks damage. The
  // test precedes Begin, leaving the target untouched.
  if (size < 0) throw ElzhException(kLzhDamaged);
  platform::ReplaceFile out;
  if (!out.Begin(target)) throw LzhIoError(out.IoResult(), target);
  Progress progress(size);
  // The packed length is not stored, so the reader runs unlimited and progress is counted on the
  // unpacked bytes written.
  FileSource reader(in, archive, -1, nullptr);
  FileSink writer(out, target, &progress);
  LzhDecode(static_cast<uint32_t>(size), reader, writer);
  if (!out.Commit()) throw LzhIoError(out.IoResult(), target);
  in.Close();
}

}  // namespace qdw
