#pragma once
// Small services on top of the platform: the system's number text, its date-time numbers
// and their texts, file copy/move/rename, the search of program and dialog folders,
// cursor and sound files, the option records and the run frame reset.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

struct ValueList;
struct TProg;

// ---- Numbers ----

// The system's one grammar of a decimal number: optional sign, digits with an optional
// point (at least one digit in all), optional exponent with digits, nothing else and no
// blanks. False (and `value` untouched) for anything else or a value beyond the real range.
bool ReadDecimalReal(std::string_view text, double& value);
// The trimmed text as ReadDecimalReal reads it; anything else gives 0.
double TextToReal(std::string_view text);
// The same rules; false when the text is no number (TextToReal then gives 0).
bool TryTextToReal(std::string_view text, double& value);
// The one number-to-text form of the system: up to 20 decimals with trailing zeros cut;
// numbers of about 37 digits and more in exponent form (" 1.0E+0040").
std::string RealToText(double x);
// RealToText's text of a whole number below 10^15 in `buffer`, without a string for a
// cell written in a loop; empty for any other number.
std::string_view WholeRealText(double x, char (&buffer)[20]);
int32_t ClampToByte(int32_t v);

struct TGridRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
bool IsCellInGridRect(const TGridRect& rect, int32_t column, int32_t row);

// ---- Time and date ----

int32_t GetTimeOfDayMs();
std::string GetTimeText(int32_t mode);
int32_t GetDatePart(int32_t code);
std::string GetDateText(bool withWeekday);
// Weekday name in cp1251, 1 = Sunday .. 7 = Saturday; empty outside.
std::string WeekdayName(int32_t weekday);
// The platform date-time of now: days since 30 December 1899 with the day's fraction.
double PlatformNow();

// Zeros go in after any sign: (-5, 4) gives "-005".
std::string PadNumberZeros(int64_t value, int32_t width);
std::string FormatMilliseconds(int64_t ms);
std::string FormatSecondsHMS(int64_t seconds);
bool CheckLeapYear(int64_t year);
int64_t DayOfYear(int32_t month, int64_t day, bool leap);
// Day count of a «dd.mm.yyyy» text, 1 = 1 January of the year 1 (proleptic Gregorian).
int64_t DateTextToDays(std::string_view text);
std::string DaysToDateText(int64_t days);
double DateTimeTextToReal(std::string_view text);
std::string RealToDateTimeText(double value);

// ---- Files ----
// Failures go to IoErrorCode (Errors.h); names go through the path resolver.

// Creates or replaces the file with exactly the text. Returns the I/O result; a failure
// is also left in IoErrorCode. An empty name does nothing.
int WriteTextToFile(std::string_view text, std::string_view fileName);
// The target is replaced only once the whole source has been read, so a failed copy, or
// a copy of a file onto itself, never loses either file. Failure: IoErrorCode 1, and the
// I/O result of the target returned when writing it failed (0 otherwise).
int CopyDiskFile(std::string_view source, std::string_view target);
// Moves the file, also into another folder; an existing target is not overwritten.
// Failure: IoErrorCode 1, and the text that says it returned ("File not found NAME", or
// "Cannot move file NAME (reason)" naming the source or the target the refusal is about).
std::string MoveDiskFile(std::string_view source, std::string_view target);
// IoErrorCode := the I/O result (0 on success); an existing new name is refused (5). A
// failure returns its text, as MoveDiskFile's.
std::string RenameDiskFile(std::string_view file, std::string_view newName);
// A base's two files (records, then format) renamed or moved as one step (platform
// RenamePair): both or neither, even when the program is killed in between. False when
// they cannot go so (another file system): the caller moves them one by one. `failure`:
// empty, or the text of the failure, as MoveDiskFile's; IoErrorCode as there.
bool RenameDiskFilePair(bool move, std::string_view from1, std::string_view to1, std::string_view from2,
                        std::string_view to2, std::string& failure);

// Comma-separated folder lists searched for program-type files (KVP, VPE, KVV, PCC) and
// dialog files (DLG) that do not exist under the name written.
extern std::string ProgramSearchList;
extern std::string DialogSearchList;
// The folder of the program that runs or compiles now, absolute (cp1251); empty when none.
extern std::string AskingProgramFolder;
// Makes the folder of `programFile` the asking program's while it lives.
class AskingProgramScope {
 public:
  explicit AskingProgramScope(std::string_view programFile);
  ~AskingProgramScope();
  AskingProgramScope(const AskingProgramScope&) = delete;
  AskingProgramScope& operator=(const AskingProgramScope&) = delete;

 private:
  std::string saved_;
};
// A relative name that lies beside the program that asks, when that is not the working
// folder: `name` becomes the file there. False (and `name` unchanged) otherwise.
bool FindBesideAskingProgram(std::string& name);
// The one order in which a file a program names is found: a relative name beside the
// program that asks first, then as written (from the working folder), then, for program
// and dialog files, in the folders of their search list. `name` becomes the name found;
// false (and `name` unchanged) when none holds it: a new file gets the name as written.
bool FindFileOnSearchPath(std::string& name, int32_t fileType);

// Installs a cursor file (native path) as screen cursor `number`; set by the window
// layer. LoadCursorFile does nothing while it is unset.
extern std::function<void(int32_t number, const std::string& nativePath)> CursorFileHook;
void LoadCursorFile(int32_t number, std::string_view fileName);
// Plays a sound file without waiting; a missing file or player is skipped silently.
void PlaySoundFile(std::string_view fileName);

// ---- Options ----

struct VEOptions {
  int32_t canvasKind = 0;  // 0 the system canvas, 1 the program's own
  uint8_t smoothLines = 0;
  uint8_t showPrintPage = 0;
  int32_t orientation = 0;  // 0 portrait, 1 landscape
  uint8_t channelAxesOnly = 0;
};

struct MainOptionsType {
  uint8_t viewFlags[5] = {0, 0, 0, 0, 0};
  VEOptions ve;
  // A set flag means the outside editor program is used.
  uint8_t outsidePixelEditor = 0;
  uint8_t outsideTextEditor = 0;
  uint8_t outsideChartEditor = 0;
  uint8_t outsideFontEditor = 0;
  uint8_t objectMarking = 0;
  uint8_t realCoordinates = 0;
  uint8_t printPage = 0;
  int32_t printSetting2 = 0;
};

extern MainOptionsType MainOptions;

void ResetVEOptions(VEOptions& options);
void ResetMainOptions(MainOptionsType& options);
void ParseVEOptionText(VEOptions& options, std::string_view text);
void SetMainOptionFlags(MainOptionsType& options, const ValueList& list);
void SetVEOptionValues(MainOptionsType& options, const ValueList& list);

// ---- Run frame ----

// The run machine's frame: error flag with its text, exit flag, state, the running
// program and its caller.
struct RunFrame {
  uint8_t errorFlag = 0;
  std::string text;
  int32_t exitFlag = 0;
  int32_t state = 0;
  TProg* program = nullptr;
  TProg* caller = nullptr;
};
void ClearRunFrame(RunFrame& frame);

}  // namespace kv
