/*
 * Prints the current table, or only its marked block, as lines of text into a PRN file or into a
 * spool file that goes to the printer. PrintTable checks the table, opens the target, sends each
 * row through PrintRecordLine and closes the target. The settings are globals read again for each
 * line, so they must be set before the job and left alone during it. Failures stay pending as
 * errors; later steps look for one first, so the earliest is the one reported and the remaining
 * rows are skipped.
 */
#include "qdw/commands/TablePrinting.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/RecordFile.h"
#include "platform/process/Processes.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

PrintSettings PrintOptions;
// Modes 1 and 2 add a top and a bottom line and override the separator chosen in PrintOptions;
// other values draw no frame.
int16_t PrintFrameMode = 0;

namespace {

enum FrameLine { kBody, kTop, kBottom };

struct PrintJob {
  platform::RecordFile file;
  std::string spoolPath;  // a port's job, handed to lp at the end
  std::string translation;  // 256 bytes when a character table is in use
  // Lines since the last page question, frame lines included.
  int16_t lineCount = 0;
};

std::string Separator(FrameLine line) {
  if (PrintFrameMode == 1) return line == kTop ? "\xAA" : line == kBottom ? "\xB8" : "L";
  if (PrintFrameMode == 2) return line == kTop ? "T" : line == kBottom ? "\xA6" : "\xA2";
  switch (PrintOptions.separatorKind) {
    case 0: return PrintOptions.separator.substr(0, 1);
    case 1: return "!";
    case 2: return "|";
    case 3: return " ";
    default: return "";
  }
}

// The translation of every byte through the table, read once per job.
std::string LoadTranslation(std::string_view tableName) {
  // Starts as the identity, so a character without a valid replacement prints as itself.
  std::string map(256, '\0');
  for (int i = 0; i < 256; ++i) map[static_cast<size_t>(i)] = static_cast<char>(i);
  const std::string name = AddBsfExtension(tableName);
  if (!IsFilePresent(name)) return map;
  BaseFileObj t;
  OpenTableFile(t, name);
  if (!IsErrorPending() && t.open)
    for (int32_t r = 1; r <= t.rowCount && r <= 255; ++r) {
      // The row number is the character code and column 1 holds its replacement: 97 in row 65
      // prints "A" as "a". Text that is no number, or a number outside 1 to 255, changes nothing.
      int32_t code = 0;
      if (ReadIntegerText(TrimBlanks(GetTableCell(t, r, 1)), code) && code >= 1 && code <= 255)
        map[static_cast<size_t>(r)] = static_cast<char>(code);
    }
  CloseTableFile(t);
  // An unreadable character table does not stop the job; it prints with whatever was mapped so
  // far.
  ClearErrorState();
  return map;
}

bool Emit(PrintJob& job, std::string_view bytes, const char* step) {
  if (job.file.Write(bytes.data(), bytes.size())) return true;
  if (!IsErrorPending()) ReportErrorWithText(53, step);
  return false;
}

void PrintRecordLine(PrintJob& job, const BaseFileObj& t, const char* record, int32_t first, int32_t last,
                     FrameLine frame) {
  const std::string sep = Separator(frame);
  std::string line;
  for (int32_t c = first; c <= last; ++c) line += sep + std::string(RecordFieldView(t, record, c));
  // The cut comes before the closing separator: three columns of width 100 with one-byte
  // separators make 303 bytes, cut to 255, and the separator brings the line to 256.
  line = line.substr(0, 255);
  if (PrintOptions.convertCodePage) line = ConvertWinToDos(line);
  // Runs after the code page conversion, so with both in use the character table is indexed by the
  // converted codes.
  if (!job.translation.empty())
    for (char& ch : line) ch = job.translation[static_cast<unsigned char>(ch)];
  line += sep;
  // The corners overwrite the first and last bytes, which keeps the frame as wide as the rows.
  if (!line.empty() && frame != kBody) {
    if (PrintFrameMode == 2) {
      line.front() = frame == kTop ? '\xE3' : 'L';
      line.back() = '+';
    } else if (PrintFrameMode == 1) {
      line.front() = frame == kTop ? '-' : '\xA8';
      line.back() = frame == kTop ? '\xA6' : '-';
    }
  }
  const bool pitch = PrintOptions.pitch == 1 || PrintOptions.pitch == 2;
  if (pitch && !Emit(job, PrintOptions.pitch == 1 ? "\x0F" : "\x0E", "PMode")) return;
  if (!Emit(job, line + "\r\n", "PLine")) return;
  if (pitch && !Emit(job, "\x12", "EOL")) return;
  // The question comes after each full page, and any answer but 1 leaves error 56, which ends the
  // row loop. Without an AskUser hook the answer stays 1 and printing runs on. A page length of 0
  // asks after every line.
  if (++job.lineCount >= PrintOptions.pageLength && !IsErrorPending()) {
    job.lineCount = 0;
    int32_t answer = 1;
    if (Hooks().AskUser) Hooks().AskUser("", ReadMessageText(54), 1, answer);
    if (answer != 1) ReportErrorNumber(56);
  }
}

bool OpenPrintTarget(PrintJob& job) {
  const std::string name = PrintTargetName();
  bool opened;
  if (PrintOptions.target == 2) {
    opened = job.file.Open(name, platform::RecordFile::Mode::Create);
  } else {
    // The port's bytes are gathered in a spool file of their own and printed at the end.
    std::string path = (std::filesystem::temp_directory_path() / "qdw-print-XXXXXX").string();
    // mkstemp creates the file under a unique name; its descriptor is closed at once because the
    // job opens the file again by path.
    const int fd = ::mkstemp(path.data());
    if (fd >= 0) {
      ::close(fd);
      job.spoolPath = path;
    }
    opened = fd >= 0 && job.file.OpenNative(path, platform::RecordFile::Mode::Create);
  }
  if (!opened) {
    ReportErrorNumber(55);
    return false;
  }
  // Orientation is the index, with entry 0 as filler, and both sequences are exactly the five
  // bytes written below.
  const char* codes[] = {"", "\x1B&l0O", "\x1B&l1O"};
  if (PrintOptions.orientation == 1 || PrintOptions.orientation == 2)
    if (!job.file.Write(codes[PrintOptions.orientation], 5) && !IsErrorPending()) ReportErrorNumber(53);
  return true;
}

// After an error the form feed is left out and the spool file is deleted unprinted; a PRN file
// keeps what was written. The file is closed before printing so that its buffered bytes are there
// to be read.
void ClosePrintTarget(PrintJob& job) {
  if (!job.file.IsOpen()) return;
  if (!IsErrorPending() && PrintOptions.formFeed) Emit(job, "\x0C", "EOF");
  if (!job.file.Close() && !IsErrorPending()) ReportErrorWithText(53, "EOF");
  if (job.spoolPath.empty()) return;
  std::string why;
  if (!IsErrorPending() && !platform::PrintDocument(job.spoolPath, why)) ReportErrorWithText(55, why);
  std::remove(job.spoolPath.c_str());
}

}  // namespace

void SetPrintDefaults() {
  PrintOptions = PrintSettings{};
  PrintFrameMode = 0;
}

std::string PrintTargetName() {
  switch (PrintOptions.target) {
    case 1: return "LPT2";
    case 3: return "LPT3";
    case 2: {
      const std::string table = CurrentTable ? CurrentTable->dataFileName : std::string();
      return UpcaseCyrText(TrimBlanks(SetFileExtension(table, "PRN", true))).substr(0, 150);
    }
    default: return "LPT1";
  }
}

std::string TranslatePrintCharacters(std::string_view line, std::string_view tableName) {
  if (line.empty()) return {};
  // The table is read again on every call, unlike in a print job, which keeps its map.
  const std::string map = LoadTranslation(tableName);
  std::string r(line);
  for (char& ch : r) ch = map[static_cast<unsigned char>(ch)];
  return r;
}

void PrintTable() {
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format || !t->status) return ReportErrorNumber(6);
  int32_t r1 = 1, r2 = t->rowCount, c1 = 1, c2 = t->format->columnCount;
  if (PrintOptions.blockOnly) {
    if (!IsBlockSet(*t)) return ReportErrorNumber(7);
    r1 = t->status->blockFirstRow, r2 = t->status->blockLastRow;
    c1 = t->status->blockFirstColumn, c2 = t->status->blockLastColumn;
  }
  if (PrintOptions.runDriver && !PrintOptions.driver.empty()) {
    LaunchWaitFlag = true;
    LaunchProcess(PrintOptions.driver);
  }
  PrintJob job;
  if (!PrintOptions.characterTable.empty()) job.translation = LoadTranslation(PrintOptions.characterTable);
  // Closing here too removes the spool file when the target opened but the orientation code
  // failed.
  if (!OpenPrintTarget(job) || IsErrorPending()) return ClosePrintTarget(job);
  // A made-up record filled with one character goes through the same line routine as the rows, so
  // the frame follows the column widths and separators.
  std::vector<char> frame(static_cast<size_t>(t->format->recordSize), PrintFrameMode == 1 ? '\xAF' : '=');
  if (PrintFrameMode == 1 || PrintFrameMode == 2) PrintRecordLine(job, *t, frame.data(), c1, c2, kTop);
  const int32_t total = r2 - r1 + 1;
  BlockWalk walk(*t, r1, r2);
  bool stopped = false;
  while (!stopped && !IsErrorPending() && walk.Next())
    for (int32_t i = 0; i < walk.Count() && !IsErrorPending(); ++i) {
      const int32_t row = walk.StartRow() + i;
      if (row % 5 == 0) {
        // Counted from the first printed row: row 50 of 11 to 210 is 40 of 200, or 20%. Only row
        // numbers divisible by 5 report.
        const int percent = static_cast<int>(std::nearbyint((row - r1 + 1) * 100.0 / total));
        ReportWindowCaption(CaptionText(33) + " " + std::to_string(percent) + "%");
        ReportWindowProgressMain(percent);
      }
      PrintRecordLine(job, *t, walk.Record(i), c1, c2, kBody);
      // Checked after the row is written, so the last line is whole; the flag also ends the outer
      // loop and leaves out the bottom frame.
      if (StopRequest == 1) {
        PendingErrorText = ReadMessageText(56);
        stopped = true;
        break;
      }
    }
  if (walk.Failed() && !IsErrorPending()) ReportErrorNumber(53);
  if (!IsErrorPending() && !stopped && (PrintFrameMode == 1 || PrintFrameMode == 2))
    PrintRecordLine(job, *t, frame.data(), c1, c2, kBottom);
  ClosePrintTarget(job);
  RecordedIoError = 0;
}

}  // namespace qdw
