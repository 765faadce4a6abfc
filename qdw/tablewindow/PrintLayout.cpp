#include "qdw/tablewindow/PrintLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Paths.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/SavedState.h"

namespace qdw {

int32_t PrintBorderLineKind = 0;
int32_t PrintedLinesOnPage = 0;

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

void SetPrintDefaults() {
  TextPrintSettings s;
  s.delimiterStyle = 2;
  s.driverCommand = "Print_Driver.bat";
  s.characterTable = "Print_Characters.bsf";
  StoreTextPrintSettings(s);
}

std::string PrintOptionSummary(const TextPrintSettings& s) {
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
  s.paperKind = d.previewInts[0];
  s.fontSize = std::max(3, d.previewInts[1]);
  s.delimiter = d.previewInts[2];
  s.border = d.previewInts[3];
  s.orientation = d.previewInts[4];
  s.blockOnly = d.previewBytes[0];
  s.horizontalLines = d.previewBytes[1];
  s.rowsPerPage = d.previewInts2[0];
  s.topOffset = d.previewInts2[1];
  s.leftOffset = d.previewInts2[2];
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
  const int32_t style = s.fontStyle;
  s = PreviewSettings{};
  s.fontStyle = style;
}

bool PaperForKind(int32_t kind, PaperSize& paper) {
  switch (kind) {
    case 0: paper = {201, 287, 287}; return true;
    case 1: paper = {350, 287, 350}; return true;
    case 3: paper = {150, 200, 200}; return true;
    default: paper = {201, 287, 287}; return false;
  }
}

int32_t PaperKindForItem(int index) {
  static constexpr int32_t kKinds[kPaperItemCount] = {0, 1, 3};
  return index >= 0 && index < kPaperItemCount ? kKinds[index] : 0;
}

int PaperItemForKind(int32_t kind) {
  for (int i = 0; i < kPaperItemCount; ++i)
    if (PaperKindForItem(i) == kind) return i;
  return 0;
}

int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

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
  if (std::fabs(m.pixelsPerMmV - m.pixelsPerMmH) < 0.025 * m.pixelsPerMmV) {
    m.pixelsPerMmH = m.pixelsPerMmV;
    m.pageWidth = w * m.pixelsPerMmH;
  } else if (landscape) {
    std::swap(m.pixelsPerMmV, m.pixelsPerMmH);
  }
  m.pixelsPerMm = m.pixelsPerMmV;
  m.printerDpi = 25.4 * m.pixelsPerMm;
  m.screenPixelsPerMm = screenDpi / 25.4;
  m.screenToPrinter = m.pixelsPerMm > 0 ? m.screenPixelsPerMm / m.pixelsPerMm : 0;
  const double t = 330.0 / paper.reference;
  m.previewHeight = RoundEven(h * t);
  m.previewWidth = RoundEven(w * t);
  m.previewScale = m.pixelsPerMm > 0 ? m.previewHeight / (h * m.pixelsPerMm) : 0;
  m.printerFontHeight = -fontSize * m.printerDpi / 72;
  m.previewFontHeight = m.printerFontHeight * m.previewScale;
  m.previewFontSize = screenDpi > 0 ? std::max(1, RoundEven(-m.previewFontHeight * 72 / screenDpi)) : 1;
  return m;
}

int32_t FitRowsPerPage(double pageHeight, int32_t topOffset, double borderGap, double lineHeight) {
  if (lineHeight <= 0) return 1;
  return std::max(1, RoundEven(RoundEven(pageHeight - topOffset - borderGap + 1) / lineHeight));
}

int32_t PageCount(int32_t firstRow, int32_t lastRow, int32_t rowsPerPage) {
  const int32_t rows = lastRow - firstRow + 1;
  if (rows <= 0 || rowsPerPage <= 0) return 0;
  return rows / rowsPerPage + (rows % rowsPerPage ? 1 : 0);
}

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

std::string TextPrintLine(const BaseFileObj& t, const TextPrintSettings& s, const char* record, int32_t c1, int32_t c2,
                          int kind, const std::string& tableDelimiter) {
  const int32_t frame = BorderLineKind(s.delimiterStyle);
  std::string sep;
  switch (s.delimiterStyle) {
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
  if (s.convertLetters) line = ConvertWinToDos(line);
  line += sep;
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
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  name = UpcaseCyrText(name + ".PRN");
  if (name.size() > 150) name.resize(150);
  return name;
}

namespace {

class FileSink : public TextPrintSink {
 public:
  FileSink(std::string name, bool throwPage) : name_(std::move(name)), throwPage_(throwPage) {}
  ~FileSink() override {
    if (f_) std::fclose(f_);
  }
  bool Open(std::string& error) override {
    f_ = std::fopen(platform::ResolvePath(name_).c_str(), "wb");
    if (!f_) error = name_;
    return f_ != nullptr;
  }
  bool Write(const std::string& line) override {
    return std::fwrite(line.data(), 1, line.size(), f_) == line.size() && std::fputs("\r\n", f_) >= 0;
  }
  void EndPage() override {}
  bool Close() override {
    bool ok = !throwPage_ || std::fputc(12, f_) != EOF;
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    return ok;
  }

 private:
  std::string name_;
  bool throwPage_;
  std::FILE* f_ = nullptr;
};

}  // namespace

std::unique_ptr<TextPrintSink> MakeFileTextPrintSink(const std::string& fileName, bool throwPage) {
  return std::make_unique<FileSink>(fileName, throwPage);
}

void PrintCurrentTableTo(TextPrintSink& sink, const TextPrintSettings& s, const std::string& tableDelimiter,
                         bool (*confirmPage)()) {
  int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  if (!TextPrintRange(s, r1, c1, r2, c2)) return;
  BaseFileObj& t = *CurrentTable;
  if (s.startDriver && !TrimBlanks(s.driverCommand).empty()) {
    LaunchWaitFlag = true;
    LaunchProcess(TrimBlanks(s.driverCommand));
  }
  std::string error;
  if (!sink.Open(error)) return ReportErrorWithText(55, error);
  PrintedLinesOnPage = 0;
  auto put = [&](const std::string& line) {
    if (!sink.Write(line)) return ReportErrorWithText(53, "PLine");
    if (++PrintedLinesOnPage < s.pageLength || s.pageLength <= 0) return;
    PrintedLinesOnPage = 0;
    sink.EndPage();
    if (s.stopAtEveryPage && confirmPage && !confirmPage()) ReportErrorNumber(56);
  };
  std::string record(kRecordBufferSize, ' ');
  const bool frame = BorderLineKind(s.delimiterStyle) != 0;
  if (frame) put(TextPrintLine(t, s, record.data(), c1, c2, 1, tableDelimiter));
  const int32_t rows = std::max(1, r2 - r1 + 1);
  for (int32_t r = r1; r <= r2 && !IsErrorPending(); ++r) {
    if (!ReadTableRecord(t, r, record.data())) break;
    if (r % 5 == 0 && Hooks().ShowProgressText) {
      const int32_t percent = RoundEven((r - r1 + 1) * 100.0 / rows);
      Hooks().ShowProgressText(CaptionText(33) + " " + std::to_string(percent) + "%");
      if (Hooks().SetProgressPosition) Hooks().SetProgressPosition(percent * 65535 / 100);
    }
    put(TextPrintLine(t, s, record.data(), c1, c2, 0, tableDelimiter));
  }
  if (frame && !IsErrorPending()) put(TextPrintLine(t, s, record.data(), c1, c2, 2, tableDelimiter));
  if (!sink.Close() && !IsErrorPending()) ReportErrorWithText(53, "EOF");
}

}  // namespace qdw
