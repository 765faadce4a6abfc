#pragma once
// Kv's error state. Program errors are not exceptions: a failing operation posts a text,
// every caller tests the state and stops, and at the end of a user action the collected
// texts are shown together in one modal error window.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemReasons.h"

namespace kv {

struct HardStack;

struct ErrorSlot {
  uint8_t flag = 0;
  std::string text;  // at most 255 characters
};

extern std::unique_ptr<HardStack> ErrorTextStack;  // 100 texts, newest on top
extern ErrorSlot CurrentError;   // the sticky error of the running action
extern ErrorSlot InternalError;  // bookkeeping errors; the first text wins
extern ErrorSlot CompileError;
extern int32_t IoErrorCode;      // pending I/O result, 0 none
extern uint8_t QuietErrors;      // collected errors go to LastErrorText, not a window
extern std::string LastErrorText;
extern uint8_t ProgramClosing;

constexpr int kErrorStackCapacity = 100;
constexpr int kErrorTextItemSize = 256;
constexpr int kMessageRecordSize = 50;

// Message files. Empty names stand for the files of the same names in ProgramDir.
extern std::string SystemMessageFileName;
extern std::string ErrorMessageFileName;
std::string SystemMessageFile();
std::string ErrorMessageFile();

std::string ReadMessageRecord(std::string_view fileName, int32_t recordSize, int32_t n);
// Records first to first + count - 1 with one opening of the file, each as ReadMessageRecord
// gives it.
std::vector<std::string> ReadMessageRecords(std::string_view fileName, int32_t recordSize, int32_t first,
                                            int32_t count);
std::string GetSystemMessage(int32_t n);
std::string GetErrorMessage(int32_t n);
// The error message file's text of a reason the system gives (platform/SystemReasons.h),
// empty when the file has none: the reader Kv gives the platform as the system starts.
std::string SystemReasonMessage(platform::SystemReason reason);
// "The file "NAME" already exists. Overwrite it?", the file spelt as it is on disk.
std::string ReplaceFileQuestion(std::string_view fileName);

// "Cannot write file NAME (reason)" (error 42) and "Cannot read file NAME (reason)" (34):
// the file as the disk has it and the system's reason for the I/O result `io`, in the
// configuration's language. What every failed write or read of a file says.
std::string WriteErrorText(std::string_view file, int io);
std::string ReadErrorText(std::string_view file, int io);
std::string OpenErrorText(std::string_view file, int io);
// "Cannot create file NAME (reason)": a file that could not be made at all.
std::string CreateErrorText(std::string_view file, std::string_view reason);

// The file `file` may grow by `bytes` where `room` (-1 unknown, RecordFile::RoomToGrow or
// RoomForNewFile, `why` the system error they give for it) holds them; else "Cannot write
// file NAME (reason), bytes needed, left: X, Y" (errors 42 and 172), before anything is
// written, and false.
bool DiskRoomFor(std::string_view file, int64_t bytes, int64_t room, int why);
// That text, for a road that says it in a window of its own.
std::string DiskRoomText(std::string_view file, int64_t bytes, int64_t room, int why);

void PushErrorText(std::string_view text);
void PushErrorNumber(int32_t n);
void PushErrorNumberText(int32_t n, std::string_view detail);
void SetCurrentError(std::string_view text);
void SetCurrentErrorNumber(int32_t n);
void SetCurrentErrorNumberText(int32_t n, std::string_view detail);
void SetInternalError(std::string_view text);
// A statement's word it does not know: "Unknown command" with the statement and the word,
// so a misspelt one stops its program where it stands instead of doing nothing.
void SayUnknownWord(std::string_view statement, std::string_view word);
void ClearCurrentError();
void ClearAllErrors();
void FlushCurrentError();
void CollectErrors(std::string_view text);
bool HasPendingError();

// A step run for a program's statement (a global command, a scene, chart or collection
// statement) may leave its failure listed or as the internal error; taken, it becomes the
// statement's current error, so the program stops there and says it with its line.
struct PendingErrorMark {
  int32_t listed = 0;
  bool internal = false;
};
PendingErrorMark MarkPendingErrors();
// The texts listed since the mark and an internal error set since become the current
// error, joined in the order the error list shows them (the newest first); the list is
// as it was at the mark.
void TakePendingErrorsSince(const PendingErrorMark& mark);

// What an error window shows. Built here so that engines without a display can report;
// the window library installs the hook that shows it as TErrorForm.
struct ErrorWindowContent {
  enum class Kind { Fatal, List, Message };
  Kind kind = Kind::Message;
  std::string formCaption;
  std::string buttonCaption;
  std::string label1;
  std::string label2;
  std::vector<std::string> memoLines;
  bool beep = false;
};

// Shows one window modally and returns when the user has closed it. Unset, the content
// goes to standard error so that nothing is lost.
extern std::function<void(const ErrorWindowContent&)> ErrorWindowHook;

ErrorWindowContent MakeFatalWindow();
ErrorWindowContent MakeErrorListWindow(std::string_view caption, const HardStack* stack);
ErrorWindowContent MakeMessageWindow(std::string_view caption, std::string_view text);

void ShowInternalError();
void ShowErrorListWindow(std::string_view caption, const HardStack* stack);
void ShowErrorStack();
void ShowCollectedErrors();
void ShowMessageWindow(std::string_view caption, std::string_view text);
void ReportIoError(std::string_view fileName);

// While one lives, a message window is not shown: its caption and text go to the error
// list, where the caller finds why its work failed.
class MessagesAsErrors {
 public:
  MessagesAsErrors();
  ~MessagesAsErrors();
  MessagesAsErrors(const MessagesAsErrors&) = delete;
  MessagesAsErrors& operator=(const MessagesAsErrors&) = delete;
};

}  // namespace kv
