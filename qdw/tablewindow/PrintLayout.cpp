/*
 * Carries two kinds of printing up to the point where a display or device takes over. For the
 * graphic print it turns paper, printer and screen sizes into one set of scales and splits rows
 * into pages. For the text print it builds each row as a line of bytes and sends it through a
 * sink, which is opened once, written to and then closed as complete or not. Both keep their
 * settings in the global SavedState, while the text print works on CurrentTable and uses the
 * pending error as its signal to stop.
 */
#include "qdw/tablewindow/PrintLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "kv/foundation/Checked.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "platform/process/Processes.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/SavedState.h"

namespace qdw {

int32_t PrintBorderLineKind = 0;
// Lines written since the last full page, frame lines included; PrintCurrentTableTo starts it at
// zero for each print that opens its sink.
int32_t PrintedLinesOnPage = 0;

// The settings sit in the saved arrays by position, so this order and that of
// StoreTextPrintSettings must change together. Nothing is range-checked here; the users guard
// themselves, as where the orientation is tested before it picks a code.
TextPrintSettings LoadTextPrintSettings() {
  const SavedStateData& d = SavedState;
  TextPrintSettings s;
  s.pageLength = d.printInts[0];
  s.font = d.printInts[1];
  s.destination = d.printInts[2];
  s.orientation = d.printInts[3];
  s.delimiterStyle = d.printInts[4];
  s.blockOnly = d.printBytes[0];
  s.throwPage = d.printBytes[1];
  s.startDriver = d.printBytes[2];
  s.stopAtEveryPage = d.printBytes[3];
  s.convertLetters = d.printBytes[4];
  s.driverCommand = Text256Get(d.printTexts[0]);
  s.characterTable = Text256Get(d.printTexts[1]);
  return s;
}

void StoreTextPrintSettings(const TextPrintSettings& s) {
  SavedStateData& d = SavedState;
  d.printInts = {s.pageLength, s.font, s.destination, s.orientation, s.delimiterStyle};
  d.printBytes = {s.blockOnly, s.throwPage, s.startDriver, s.stopAtEveryPage, s.convertLetters};
  Text256Set(d.printTexts[0], s.driverCommand);
  Text256Set(d.printTexts[1], s.characterTable);
}

// Fields not named here take the struct's initial values, such as 60 lines with page stops on. The
// result goes straight into the saved state, replacing what was there.
void SetPrintDefaults() {
  TextPrintSettings s;
  s.delimiterStyle = 2;
  s.driverCommand = "Print_Driver.bat";
  s.characterTable = "Print_Characters.bsf";
  StoreTextPrintSettings(s);
}

std::string PrintOptionSummary(const TextPrintSettings& s) {
  // With page stops off the length is written as 0, whatever length is stored. The first port and
  // the text file add no mark of their own below.
  std::string t = std::to_string(s.stopAtEveryPage ? s.pageLength : 0);
  if (s.font == 1) t += "/C";
  if (s.font == 2) t += "/G";
  if (s.destination == 1) t += "/LPT2";
  if (s.destination == 3) t += "/LPT3";
  if (s.throwPage) t += "/P";
  return t;
}

int32_t BorderLineKind(int32_t delimiterStyle) {
  return delimiterStyle == 5 ? 1 : delimiterStyle == 6 ? 2 : 0;
}

PreviewSettings LoadPreviewSettings() {
  const SavedStateData& d = SavedState;
  PreviewSettings s;
  // A damaged state file must not give a layout that cannot be drawn.
  s.paperKind = d.previewInts[0];
  // The limits apply on loading only; StorePreviewSettings writes what it is given, so a font size
  // of 100 stored there comes back as 72.
  s.fontSize = std::clamp(d.previewInts[1], 3, 72);
  s.delimiter = d.previewInts[2];
  s.border = d.previewInts[3];
  s.orientation = d.previewInts[4];
  s.blockOnly = d.previewBytes[0];
  s.horizontalLines = d.previewBytes[1];
  // Zero rows passes this limit; PageCount then answers 0 pages and PageRows an empty range, so
  // neither divides by it.
  s.rowsPerPage = std::clamp(d.previewInts2[0], 0, 1000);
  s.topOffset = std::clamp(d.previewInts2[1], 0, 8000);
  s.leftOffset = std::clamp(d.previewInts2[2], 0, 8000);
  s.fontStyle = d.previewInts2[3];
  return s;
}

void StorePreviewSettings(const PreviewSettings& s) {
  SavedStateData& d = SavedState;
  d.previewInts = {s.paperKind, s.fontSize, s.delimiter, s.border, s.orientation};
  d.previewBytes = {s.blockOnly, s.horizontalLines};
  d.previewInts2 = {s.rowsPerPage, s.topOffset, s.leftOffset, s.fontStyle};
}

void ResetPreviewDefaults(PreviewSettings& s) {
  // Saved first because the next assignment overwrites the whole struct, font style included.
  const int32_t style = s.fontStyle;
  s = PreviewSettings{};
  s.fontStyle = style;
}

bool PaperForKind(int32_t kind, PaperSize& paper) {
  switch (kind) {
    case 0: paper = {201, 287, 287}; return true;
    case 1: paper = {350, 287, 350}; return true;
    case 3: paper = {150, 200, 200}; return true;
    // The size is filled in even on failure, which lets ComputePageMetrics ignore the result and
    // still have a paper to lay out.
    default: paper = {201, 287, 287}; return false;
  }
}

int32_t PaperKindForItem(int index) {
  static constexpr int32_t kKinds[kPaperItemCount] = {0, 1, 3};
  return index >= 0 && index < kPaperItemCount ? kKinds[index] : 0;
}

// Searches the item list through PaperKindForItem, so a new paper needs its kind there, a larger
// kPaperItemCount and a case in PaperForKind.
int PaperItemForKind(int32_t kind) {
  for (int i = 0; i < kPaperItemCount; ++i)
    if (PaperKindForItem(i) == kind) return i;
  return 0;
}

// Works in three steps: printer pixels per millimetre, then the size of the preview, then the font
// seen through both. The paper table is in portrait, so landscape swaps the sides before any scale
// is taken.
PageMetrics ComputePageMetrics(int32_t paperKind, bool landscape, double printerPageWidth, double printerPageHeight,
                               double screenDpi, int32_t fontSize) {
  PaperSize paper;
  PaperForKind(paperKind, paper);
  double w = paper.width, h = paper.height;
  PageMetrics m;
  m.pageHeight = printerPageHeight;
  m.pageWidth = printerPageWidth;
  if (landscape) std::swap(w, h);
  m.pixelsPerMmV = m.pageHeight / h;
  m.pixelsPerMmH = m.pageWidth / w;
  // Scales less than 2.5% apart count as equal, and the width is then refitted to the vertical
  // one. For A4 portrait on 4800 x 6780 pixels they are 23.88 and 23.62, so the horizontal scale
  // becomes 23.62 and the page width about 4748.
  if (std::fabs(m.pixelsPerMmV - m.pixelsPerMmH) < 0.025 * m.pixelsPerMmV) {
    m.pixelsPerMmH = m.pixelsPerMmV;
    m.pageWidth = w * m.pixelsPerMmH;
  } else if (landscape) {
    std::swap(m.pixelsPerMmV, m.pixelsPerMmH);
  }
  // Taken only after the step above, since that may have exchanged the two scales; the resolution
  // and font heights below depend on it.
  m.pixelsPerMm = m.pixelsPerMmV;
  m.printerDpi = 25.4 * m.pixelsPerMm;
  m.screenPixelsPerMm = screenDpi / 25.4;
  m.screenToPrinter = m.pixelsPerMm > 0 ? m.screenPixelsPerMm / m.pixelsPerMm : 0;
  // The factor uses the paper's fixed reference side, not the turned height, so turning the page
  // keeps the preview's scale. A4 gives 330 / 287, about 1.15: 231 x 330 pixels in portrait, 330 x
  // 231 in landscape.
  const double t = 330.0 / paper.reference;
  m.previewHeight = kv::RoundClampInt32(h * t);
  m.previewWidth = kv::RoundClampInt32(w * t);
  // Preview pixels per printer pixel; a page without height has no scale and gets 0 in place of a
  // division by zero.
  m.previewScale = m.pixelsPerMm > 0 ? m.previewHeight / (h * m.pixelsPerMm) : 0;
  // A point is 1/72 inch, so 12 points at 600 dpi give -100. The height is kept negative, and the
  // minus sign in the preview font size below turns it back.
  m.printerFontHeight = -fontSize * m.printerDpi / 72;
  m.previewFontHeight = m.printerFontHeight * m.previewScale;
  m.previewFontSize = screenDpi > 0 ? std::max(1, kv::RoundClampInt32(-m.previewFontHeight * 72 / screenDpi)) : 1;
  return m;
}

int32_t FitRowsPerPage(double pageHeight, int32_t topOffset, double borderGap, double lineHeight) {
  if (lineHeight <= 0) return 1;
  // The space left over is made whole before it is divided: a height of 1000 with offset 100 and
  // gap 10 leaves 891, and lines of 40 give 22 rows. At least one row is returned even when the
  // offsets use up the page, so pages can still advance.
  return std::max(1, kv::RoundClampInt32(kv::RoundClampInt32(pageHeight - topOffset - borderGap + 1) / lineHeight));
}

int32_t PageCount(int32_t firstRow, int32_t lastRow, int32_t rowsPerPage) {
  const int32_t rows = lastRow - firstRow + 1;
  if (rows <= 0 || rowsPerPage <= 0) return 0;
  // The last page may be partly filled: rows 1 to 125 at 60 a page give 2 full pages and one more,
  // 3 in all.
  return rows / rowsPerPage + (rows % rowsPerPage ? 1 : 0);
}

// Pages count from 1 and both rows are inclusive. With rows 1 to 125 at 60 a page, page 3 is 121
// to 125. A page past the end gives a first row above the last, which like the default 0 to -1 is
// an empty range.
PageRange PageRows(int32_t firstRow, int32_t lastRow, int32_t rowsPerPage, int32_t page) {
  PageRange r;
  if (page < 1 || rowsPerPage <= 0) return r;
  r.firstRow = firstRow + (page - 1) * rowsPerPage;
  r.lastRow = std::min(lastRow, r.firstRow + rowsPerPage - 1);
  return r;
}

void SetFlagByMode(uint8_t& flag, int32_t mode) {
  if (mode == 0) flag = flag ? 0 : 1;
  if (mode == 1) flag = 1;
  if (mode == 2) flag = 0;
}

}  // namespace qdw

// ---- Text print ----------------------------------------------------------------------

namespace qdw {

bool TextPrintRange(const TextPrintSettings& s, int32_t& r1, int32_t& c1, int32_t& r2, int32_t& c2) {
  const BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format || !t->status) {
    ReportErrorNumber(6);
    return false;
  }
  // The whole table is filled in before the block is looked at, so after error 7 the outputs hold
  // rows and columns that must not be used; go by the return value.
  r1 = 1, c1 = 1, r2 = t->rowCount, c2 = t->format->columnCount;
  if (!s.blockOnly) return true;
  if (!IsBlockSet(*t)) {
    ReportErrorNumber(7);
    return false;
  }
  r1 = t->status->blockFirstRow, r2 = t->status->blockLastRow;
  c1 = t->status->blockFirstColumn, c2 = t->status->blockLastColumn;
  return true;
}

// Puts a separator before each cell and one more after the last, so widths 3 and 2 with style 2
// give "|abc|de|". A frame line has the same shape with fill characters in place of the fields and
// does not look at the record.
std::string TextPrintLine(const BaseFileObj& t, const TextPrintSettings& s, const char* record, int32_t c1, int32_t c2,
                          int kind, const std::string& tableDelimiter, std::string_view translation) {
  const int32_t frame = BorderLineKind(s.delimiterStyle);
  std::string sep;
  switch (s.delimiterStyle) {
    // At most one character is taken, and an empty table delimiter gives no separator at all.
    case 0: sep = tableDelimiter.substr(0, 1); break;
    case 1: sep = "!"; break;
    case 2: sep = "|"; break;
    case 3: sep = " "; break;
    case 5: sep = kind == 1 ? "\xAA" : kind == 2 ? "\xB8" : "L"; break;
    case 6: sep = kind == 1 ? "T" : kind == 2 ? "\xA6" : "\xA2"; break;
    default: break;
  }
  std::string line;
  for (int32_t c = c1; c <= c2; ++c) {
    line += sep;
    if (kind == 0)
      line += GetRecordField(t, record, c);
    else
      line.append(t.format->columns[static_cast<size_t>(c)].width, frame == 1 ? '\xAF' : '=');
  }
  if (line.size() > kMaxText) line.resize(kMaxText);
  // The letter conversion comes first, so the character table is indexed by the converted bytes,
  // not by those stored in the table.
  if (s.convertLetters) line = ConvertWinToDos(line);
  // A map of any other length is ignored, which is how the empty one means no translation. The
  // cast keeps bytes from 128 up from becoming negative indexes.
  if (translation.size() == 256)
    for (char& ch : line) ch = translation[static_cast<unsigned char>(ch)];
  line += sep;
  // The end characters are replaced last, after conversion and mapping, so they go out exactly as
  // written here. The test for an empty line guards front() and back().
  if (kind != 0 && !line.empty()) {
    if (frame == 2) line.front() = kind == 1 ? '\xE3' : 'L', line.back() = '+';
    if (frame == 1) line.front() = kind == 1 ? '-' : '\xA8', line.back() = kind == 1 ? '\xA6' : '-';
  }
  return line;
}

std::string TextPrintFileName(const BaseFileObj& t) {
  std::string name = TrimBlanks(t.dataFileName);
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of("\\/");
  // A dot counts as the start of an extension only after the last slash: "dir.1/TAB" becomes
  // "dir.1/TAB.PRN" and keeps its folder whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  name += ".PRN";
  if (name.size() > 150) name.resize(150);
  return name;
}

std::string LoadPrintTranslation(std::string_view tableName) {
  const std::string name = TrimBlanks(tableName);
  if (name.empty()) return {};
  const std::string file = AddBsfExtension(name);
  if (!IsFilePresent(file)) return {};
  std::string map(256, '\0');
  // Starts with each byte standing for itself, so rows that are absent, unreadable or outside 1 to
  // 255 change nothing.
  for (int i = 0; i < 256; ++i) map[static_cast<size_t>(i)] = static_cast<char>(i);
  // A bad table never stops the print: whatever it posts is dropped again.
  BaseFileObj t;
  OpenTableFile(t, file, platform::TableOpening::ToRead);
  // The row number is the byte to replace: row 65 holding 97 prints "A" as "a". Byte 0 has no row
  // and stays as it is.
  for (int32_t r = 1; t.open && r <= t.rowCount && r <= 255 && !IsErrorPending(); ++r) {
    int32_t code = 0;
    if (ReadIntegerText(TrimBlanks(GetTableCell(t, r, 1)), code) && code >= 1 && code <= 255)
      map[static_cast<size_t>(r)] = static_cast<char>(code);
  }
  CloseTableFile(t);
  ClearErrorState();
  return map;
}

namespace {

// The print is written beside the file and takes its place only when it ended whole: a
// failed or stopped print leaves the old file as it was.
class FileSink : public TextPrintSink {
 public:
  explicit FileSink(std::string name) : name_(std::move(name)) {}
  bool Open(std::string& error) override {
    if (out_.Begin(name_)) return true;
    error = name_;
    return false;
  }
  bool Write(std::string_view bytes) override { return out_.Write(bytes); }
  bool Close(bool complete, int32_t& message, std::string& text) override {
    if (!complete) {
      out_.Abort();
      // Dropping an unfinished print is the wanted outcome, not a failure, so no message is
      // returned.
      return true;
    }
    if (out_.Commit()) return true;
    message = 53, text = "EOF";
    return false;
  }
  std::string FailureText() const override {
    return out_.IoResult() != 0 ? WriteErrorText(name_, out_.IoResult()) : std::string();
  }

 private:
  std::string name_;
  platform::ReplaceFile out_;
};

// Gathers the print in a temporary file that the sink owns and removes. Write and Close use the
// stream unchecked, so they may be called only after Open has succeeded.
class PortSink : public TextPrintSink {
 public:
  explicit PortSink(int32_t destination) : destination_(destination) {}
  ~PortSink() override { Discard(); }
  bool Open(std::string& error) override {
    error = PortName();
    // The path must be a writable string because mkstemp puts the unique name into it. It reaches
    // spool_ only once the file exists, so Discard never removes a name that was not created.
    std::string path = (std::filesystem::temp_directory_path() / "qdw-print-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return false;
    spool_ = path;
    f_ = ::fdopen(fd, "wb");
    // Without a stream nothing else owns the descriptor, so it is closed here; the file itself
    // goes with the destructor's Discard.
    if (!f_) ::close(fd);
    return f_ != nullptr;
  }
  bool Write(std::string_view bytes) override {
    return std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size();
  }
  bool Close(bool complete, int32_t& message, std::string& text) override {
    // Closing flushes the buffered bytes, so a full disk may show only here; the result is checked
    // before anything is queued. The pointer is cleared even on failure, or Discard would close
    // the stream twice.
    const bool closed = std::fclose(f_) == 0;
    f_ = nullptr;
    bool ok = closed;
    if (!closed) {
      message = 53, text = "EOF";
    } else if (complete) {
      platform::PrintJobOptions job;
      job.queue = PortPrintQueue(destination_);
      job.raw = true;
      std::string why;
      ok = platform::PrintDocument(spool_, why, job);
      if (!ok) message = 55, text = PortName() + " " + platform::Utf8ToCp1251(why);
    }
    // The spool is deleted as soon as the hand-over returns, so PrintDocument must be finished
    // with the file by then.
    Discard();
    return ok;
  }

 private:
  std::string PortName() const { return destination_ == 1 ? "LPT2" : destination_ == 3 ? "LPT3" : "LPT1"; }
  // Can be called repeatedly: the pointer and the name are cleared, so the destructor finds
  // nothing left to do after Close.
  void Discard() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
    if (!spool_.empty()) std::remove(spool_.c_str());
    spool_.clear();
  }
  int32_t destination_;
  std::string spool_;
  std::FILE* f_ = nullptr;
};

}  // namespace

std::unique_ptr<TextPrintSink> MakeFileTextPrintSink(const std::string& fileName) {
  return std::make_unique<FileSink>(fileName);
}

std::string PortPrintQueue(int32_t destination) {
  return destination == 1 ? "LPT2" : destination == 3 ? "LPT3" : "";
}

std::unique_ptr<TextPrintSink> MakePortTextPrintSink(int32_t destination) {
  return std::make_unique<PortSink>(destination);
}

// Checks the range, starts the driver if asked, loads the character table and only then opens the
// sink. From there on an error does not return: it stays pending, the later steps skip themselves
// and control still reaches Close.
void PrintCurrentTableTo(TextPrintSink& sink, const TextPrintSettings& s, const std::string& tableDelimiter,
                         bool (*confirmPage)()) {
  int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  if (!TextPrintRange(s, r1, c1, r2, c2)) return;
  BaseFileObj& t = *CurrentTable;
  if (s.startDriver && !TrimBlanks(s.driverCommand).empty()) {
    LaunchWaitFlag = true;
    LaunchProcess(TrimBlanks(s.driverCommand));
  }
  const std::string translation = LoadPrintTranslation(s.characterTable);
  // A sink that knows the system's reason for a failure says it, with its file, in place
  // of the step's own message.
  auto failed = [&sink](int32_t message, const std::string& step) {
    const std::string why = sink.FailureText();
    if (!why.empty()) return ReportErrorText(why);
    if (step.empty()) return ReportErrorNumber(message);
    ReportErrorWithText(message, step);
  };
  std::string error;
  // Close is not called for a sink that failed to open; what it had begun is left to its
  // destructor.
  if (!sink.Open(error)) return failed(55, error);
  static constexpr std::string_view kOrientation[3] = {"", "\x1B&l0O", "\x1B&l1O"};
  if ((s.orientation == 1 || s.orientation == 2) && !sink.Write(kOrientation[s.orientation])) failed(53, "");
  PrintedLinesOnPage = 0;
  const std::string_view pitch = s.font == 1 ? "\x0F" : s.font == 2 ? "\x0E" : "";
  // Writes one line with its pitch codes and counts it. It returns nothing, so callers learn of a
  // failed write or a refused page from the pending error.
  auto put = [&](const std::string& line) {
    if (!pitch.empty() && !sink.Write(pitch)) return failed(53, "PMode");
    if (!sink.Write(line + "\r\n")) return failed(53, "PLine");
    if (!pitch.empty() && !sink.Write("\x12")) return failed(53, "EOL");
    // The count goes up before the tests, so with length 60 the 60th line ends the page; a top
    // frame line leaves room for 59 rows on the first. A length of zero or less never ends a page.
    if (++PrintedLinesOnPage < s.pageLength || s.pageLength <= 0 || IsErrorPending()) return;
    PrintedLinesOnPage = 0;
    // A null confirmPage prints on without asking.
    if (s.stopAtEveryPage && confirmPage && !confirmPage()) ReportErrorNumber(56);
  };
  std::string record(kRecordBufferSize, ' ');
  const bool frame = BorderLineKind(s.delimiterStyle) != 0;
  if (frame && !IsErrorPending()) put(TextPrintLine(t, s, record.data(), c1, c2, 1, tableDelimiter, translation));
  const int32_t rows = std::max(1, r2 - r1 + 1);
  bool stopped = false;
  for (int32_t r = r1; r <= r2 && !IsErrorPending(); ++r) {
    if (!ReadTableRecord(t, r, record.data())) break;
    // Progress is shown at table row numbers divisible by 5. In a print of rows 1 to 200, row 50
    // is 25%, and the position, on a scale to 65535, becomes 16383.
    if (r % 5 == 0 && Hooks().ShowProgressText) {
      const int32_t percent = kv::RoundClampInt32((r - r1 + 1) * 100.0 / rows);
      Hooks().ShowProgressText(CaptionText(33) + " " + std::to_string(percent) + "%");
      if (Hooks().SetProgressPosition) Hooks().SetProgressPosition(percent * 65535 / 100);
    }
    put(TextPrintLine(t, s, record.data(), c1, c2, 0, tableDelimiter, translation));
    // Tested after the line is written, so the current row is still sent. The flag, not the text,
    // tells the bottom frame and Close that the print did not end whole.
    if (StopRequest == 1) {
      PendingErrorText = ReadMessageText(56);
      stopped = true;
      break;
    }
  }
  if (frame && !stopped && !IsErrorPending())
    put(TextPrintLine(t, s, record.data(), c1, c2, 2, tableDelimiter, translation));
  if (s.throwPage && !IsErrorPending() && !sink.Write("\f")) failed(53, "EOF");
  int32_t message = 0;
  std::string text;
  // Close stands first in the condition so that it also runs after an error, with false for an
  // incomplete print. Its own failure is reported only if nothing is pending yet, which keeps the
  // first cause.
  if (!sink.Close(!stopped && !IsErrorPending(), message, text) && !IsErrorPending()) failed(message, text);
  RecordedIoError = 0;
}

}  // namespace qdw
