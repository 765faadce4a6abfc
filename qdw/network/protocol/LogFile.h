#pragma once
// The server's ring log: a file of 137-byte text records, a header record and a fixed
// number of line records overwritten in turn, so the file never grows. Each line record
// holds the time of writing (a date-time value in exponent form) and up to 107 characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RecordFile.h"

namespace qdw {

constexpr int32_t kLogRecordSize = 137;
constexpr int32_t kLogTextWidth = 107;
constexpr int32_t kLogSettingsBytes = 264;
// A log never holds more line records than this: a damaged setting or header must not
// make a file of gigabytes.
constexpr int32_t kLogMaxLines = 1000000;

struct LogSettings {
  uint8_t active = 1;
  uint8_t timeStamped = 0;  // a new file name per opening
  uint8_t rewrite = 1;      // the file is created anew at every opening
  std::string fileName = "SERVER.LOG";
  int32_t maxLines = 1000;
};
// The 264-byte layout of the state file.
std::string LogSettingsBytes(const LogSettings& s);
void LogSettingsFromBytes(LogSettings& s, const unsigned char* bytes);

struct LogFileObj {
  LogSettings settings;
  platform::RecordFile file;
  std::string fileName;  // the name actually opened
  int32_t currentIndex = 1;
  int32_t lineCount = 0;
  // Lines held back while a burst is written (HoldLogLines), from record heldFrom on,
  // all with the time the burst began.
  int32_t holding = 0;
  int32_t heldFrom = 0;
  std::string held, heldTime;
  // The table another program has open that the log's name reaches: not opened.
  std::string openElsewhere;
};

// The name with "_yyyy_mm_dd_hh_nn_ss_zzz.log" in place of its extension.
std::string TimeStampedLogName(std::string_view name, double dateTime);
// 23 characters: sign or blank, d.dddddddddddddd, "E", sign, four digits.
std::string LogTimeText(double dateTime);
// "yyyy.mm.dd hh.nn.ss.zzz"
std::string LogTableTimeText(double dateTime);

// Opens (or, with rewrite or when missing, creates) the file; also when the log is not
// active. False with the I/O result in `file` when the file cannot be made or read.
bool OpenLogFile(LogFileObj& log, const LogSettings& settings);
// One line record with the current time. False when it could not be written.
bool WriteLogLine(LogFileObj& log, std::string_view text);
// Between these the lines collect in memory and go to the file together at the release
// (a burst of lines costs a few writes, not two each), stamped with the time the burst
// began. Pairs nest.
void HoldLogLines(LogFileObj& log);
bool ReleaseLogLines(LogFileObj& log);
void CloseLogFile(LogFileObj& log);

struct LogLine {
  double time = 0;
  std::string text;  // the three text fields, each trimmed, joined
};
// Every line record in record order; false when the file or its header is damaged.
// Counts from the header are checked against the file's size.
bool ReadLogLines(LogFileObj& log, std::vector<LogLine>& lines);
// The same on bytes in memory (the reader the fuzzer drives).
bool ReadLogBytes(std::string_view bytes, int32_t& currentIndex, std::vector<LogLine>& lines);

// Appends the log's lines to an existing table (time column and text column), then puts
// all its rows in time order with repeated lines made blank and blank rows removed at both
// ends. Errors are posted; nothing is written when the table cannot be opened.
bool LogToTable(LogFileObj& log, std::string_view tableFileName);

}  // namespace qdw
