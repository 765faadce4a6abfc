// The run machine's built-in commands (statement code 7) and its global command word
// (statement code 30): files and folders, bases, cabinets and bags, the run monitor, the
// wait loop, and the scene objects, view and charts through their hook slots.
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "kv/foundation/BaseOperation.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/OpenBaseFiles.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/foundation/archives/Bags.h"
#include "platform/WholeFiles.h"
#include "kv/foundation/archives/CabTransporter.h"
#include "kv/language/run/ExpressionEvaluation.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/bases/KvBlockPro.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/run/RunMonitor.h"
#include "kv/language/programs/TProg.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "platform/SystemReasons.h"

namespace kv {

namespace {

constexpr int32_t kCommandCount = 37;
constexpr int32_t kErrBadName = 50;
constexpr int32_t kErrBadBaseName = 70;
constexpr int32_t kErrCannotDelete = 75;
constexpr int32_t kErrColumnRange = 73;
constexpr int32_t kErrColumnWidth = 106;
constexpr int32_t kErrBadBlock = 112;
constexpr int32_t kErrWidthAfterEnd = 123;
constexpr int32_t kErrFolderExists = 140;
constexpr int32_t kErrNoFolder = 141;
constexpr int32_t kErrCannotRemoveFolder = 142;
constexpr int32_t kErrSameFolder = 144;
constexpr int32_t kErrCannotMakeFolder = 223;
constexpr int32_t kErrUnknownWord = 38;
constexpr int32_t kErrOperator = 14;
constexpr int32_t kErrSortOrder = 116;

bool Failed() { return CurrentError.flag != 0; }

// The operands of one command, read in order; after the first error every read gives
// an empty value.
struct Operands {
  TProg& p;

  int32_t W() { return Failed() ? 0 : ReadCodeWord(p); }

  int32_t X(std::string& text, double& number) {
    if (Failed()) {
      text.clear();
      number = 0.0;
      return 0;
    }
    return EvaluateCodeExpression(p, text, number);
  }
  double Number() {
    std::string t;
    double n = 0.0;
    const int32_t type = X(t, n);
    if (!Failed() && type != kTypeNumber) SetCurrentErrorNumberText(kErrNumberExpected, t);
    return Failed() ? 0.0 : n;
  }
  int32_t Whole() { return RoundToInt32(Number()); }
  std::string Text() {
    std::string t;
    double n = 0.0;
    const int32_t type = X(t, n);
    if (!Failed() && type != kTypeText) SetCurrentErrorNumberText(kErrTextExpected, RealToText(n));
    return Failed() ? std::string() : t;
  }
  // A number given where a text is meant reads as its text; `number` says it was one.
  std::string AnyText(bool* number = nullptr) {
    std::string t;
    double n = 0.0;
    const int32_t type = X(t, n);
    if (number) *number = type == kTypeNumber;
    if (Failed()) return {};
    return type == kTypeNumber ? RealToText(n) : t;
  }
  // The statement arguments the back-ends read without asking their kind: a number where
  // a text is meant is an empty text, a text where a number is meant is 0.
  std::string LooseText() {
    std::string t;
    double n = 0.0;
    const int32_t type = X(t, n);
    return Failed() || type != kTypeText ? std::string() : t;
  }
  double LooseNumber() {
    std::string t;
    double n = 0.0;
    const int32_t type = X(t, n);
    return Failed() || type != kTypeNumber ? 0.0 : n;
  }
};

bool Exists(std::string_view name) { return platform::FileExists(name); }

std::string Native(std::string_view name) { return platform::ResolvePath(name); }

// Removes a file; false with its failure said.
bool RemoveFile(std::string_view name) {
  const int err = platform::RemoveNativeFile(Native(name));
  if (err != 0) SetCurrentError(platform::CannotText(GetErrorMessage(kErrCannotDelete), name, err));
  return err == 0;
}

bool HaveBase(int32_t missingError = kErrNoBase) {
  if (CurrentBase && CurrentBase->open) return true;
  SetCurrentErrorNumber(missingError);
  return false;
}

void FileTransfer(int32_t command, std::string_view from, std::string_view to) {
  const bool copy = command == 24 || command == 1;
  if ((!copy && RefuseOpenBaseFile(from)) || RefuseOpenBaseFile(to)) return;
  IoErrorCode = 0;
  if (copy) {
    // A target that could not be written is the target's failure, with the system's reason.
    if (const int io = CopyDiskFile(from, to)) {
      IoErrorCode = 0;
      return SetBaseWriteError(to, io);
    }
    const int io = IoErrorCode;
    IoErrorCode = 0;
    if (io == platform::kIoFileNotFound || io == platform::kIoPathNotFound)
      return SetCurrentErrorNumberText(kErrFileNotFound, std::string(from));
    if (io != 0) SetCurrentError(ReadErrorText(from, io));
    return;
  }
  const std::string failure = command == 26 || command == 2 ? RenameDiskFile(from, to) : MoveDiskFile(from, to);
  IoErrorCode = 0;
  if (!failure.empty()) SetCurrentError(failure);
}

// Commands 1, 2 and 4: the BSF file, then the FMT file beside it when the source has one.
void BaseFileTransfer(int32_t command, Operands& o) {
  o.W();
  const std::string from = EnsureBsfExtension(o.Text());
  const std::string to = EnsureBsfExtension(o.Text());
  if (Failed()) return;
  const std::string fromFmt = MakeFormatFileName(from);
  const bool hasFormat = Exists(fromFmt);
  // A rename or move takes both files as one step where it can.
  if (command != 1 && hasFormat && Exists(from) && !RefuseOpenBaseFile(from) && !RefuseOpenBaseFile(to)) {
    std::string failure;
    const bool paired = RenameDiskFilePair(command == 4, from, to, fromFmt, MakeFormatFileName(to), failure);
    IoErrorCode = 0;
    if (!failure.empty()) SetCurrentError(failure);
    if (paired) return;
  }
  if (Failed()) return;
  // A copy's records and format come together, or neither.
  std::optional<BaseOperation> whole;
  if (command == 1) whole.emplace();
  // Both targets are looked at before either is written: a refusal at the format would
  // leave records behind that no format describes.
  const std::string toFmt = MakeFormatFileName(to);
  for (const std::string& target : {to, toFmt})
    if ((target == to || hasFormat) && (RefuseOpenBaseFile(target) || RefuseHeldElsewhere(Native(target)))) return;
  // A copy takes the rows and the format as they stand together: another program's column
  // change waits until both are copied. A base that cannot be held so says why as it is copied.
  platform::RecordFile together;
  if (command == 1 && hasFormat) platform::OpenToReadWhole(together, from);
  FileTransfer(command, from, to);
  if (Failed() || !hasFormat) return;
  FileTransfer(command, fromFmt, MakeFormatFileName(to));
  if (!Failed() || command == 1) return;
  // The records go back to the name whose format describes them; the first failure is said.
  const ErrorSlot said = CurrentError;
  ClearCurrentError();
  FileTransfer(command, to, from);
  ClearCurrentError();
  CurrentError = said;
}

void DeleteBaseCommand(Operands& o) {
  o.W();
  const std::string name = EnsureBsfExtension(o.Text());
  if (Failed()) return;
  const std::string fmt = MakeFormatFileName(name);
  // A folder under either name is no base of ours, and is said as DELETEFILE says it.
  for (const std::string& file : {fmt, name})
    if (platform::RemovalMismatch(file, false) == EISDIR)
      return SetCurrentError(platform::CannotText(GetErrorMessage(kErrCannotDelete), file, EISDIR));
  // Only a base with its format goes: one that is not there is gone already, and records
  // without their format are left alone, unsaid, so a program may clear its work bases first.
  if (!Exists(fmt) || RefuseOpenBaseFile(name)) return;
  if (Exists(name)) {
    // Both as one step: a kill in between leaves no records without their format.
    std::string failed;
    if (const int err = platform::RemovePair(Native(name), Native(fmt), failed))
      SetCurrentError(platform::CannotText(GetErrorMessage(kErrCannotDelete), failed == Native(fmt) ? fmt : name, err));
    return;
  }
  RemoveFile(fmt);
}

void CreateBaseCommand(Operands& o) {
  const int32_t n = o.W();
  const std::string name = o.Text();
  const std::string format = o.Text();
  IArrayObj widths;
  InitIArray(widths, kBaseMaxColumns);
  bool ended = false;
  for (int32_t i = 0; i < n - 2 && !Failed(); ++i) {
    const int32_t w = o.Whole();
    if (Failed()) break;
    if (w > 150) return SetCurrentErrorNumberText(kErrColumnWidth, name);
    if (w <= 0) {
      ended = true;
      continue;
    }
    if (ended) return SetCurrentErrorNumberText(kErrWidthAfterEnd, name);
    PushIArray(widths, w);
  }
  if (Failed()) return;
  if (!IsPlainName(StripFileExtension(GetFileBaseName(name)))) return SetCurrentErrorNumberText(kErrBadName, name);
  CreateBaseFromList(EnsureBsfExtension(name), format, widths);
}

std::string TableOperand(Operands& o) {
  const int32_t kind = o.W();
  if (Failed()) return {};
  auto inlineText = [&]() {
    uint8_t n = 0;
    FetchCode(o.p, 1, &n);
    std::string t(n, '\0');
    if (n) FetchCode(o.p, n, t.data());
    return t;
  };
  std::string name;
  switch (kind) {
    case 0:
      return {};
    case 1:
    case 4:
      name = inlineText();
      break;
    case 2:
    case 3: {
      const int32_t v = o.W();
      KvVarType* table = kind == 2 ? &RunningCode()->variables : &CurrentTopTable();
      name = GetVarText(*table, v);
      break;
    }
    default:
      SetCurrentErrorNumberText(kErrBadBaseName, std::to_string(kind));
      return {};
  }
  // A loop writes into one base by name: its file name is made once.
  thread_local std::string lastName, lastTable;
  thread_local int32_t lastKind = 0;
  if (name != lastName || kind != lastKind || lastTable.empty()) {
    lastTable = BaseFileNamedInCode(name, kind == 4);
    lastName = std::move(name);
    lastKind = kind;
  }
  return lastTable;
}

void WriteCellCommand(Operands& o) {
  const std::string table = TableOperand(o);
  o.W();
  const int32_t row = o.Whole();
  const int32_t column = o.Whole();
  o.W();
  bool number = false;
  const std::string value = o.AnyText(&number);
  if (Failed()) return;
  const CellKind kind = number ? CellKind::kNumber : CellKind::kText;
  if (!table.empty()) return PutExEl(table, row, column, value, kind);
  WriteCurrentBaseCell(row, column, value, kind);
}

void CopyVariableToGlobal(Operands& o) {
  o.W();
  const std::string global = TextToUpper(TrimText(o.Text()));
  const std::string local = TextToUpper(TrimText(o.Text()));
  if (Failed()) return;
  const int32_t g = FindVarIndex(Globals, global);
  if (g == 0) return SetCurrentErrorNumberText(kErrNoVariable, ConfigurationSays("-there is not a global v \"", "-няма глобална променлива \"") + global + "\"");
  KvVarType* table = &RunningCode()->variables;
  int32_t v = FindVarIndex(*table, local);
  if (v == 0) {
    table = &CurrentTopTable();
    v = FindVarIndex(*table, local);
  }
  if (v == 0) return SetCurrentErrorNumberText(kErrNoVariable, ConfigurationSays("-there is not local  \"", "-няма локална променлива \"") + local + "\"");
  KvVarEntry* from = GetVarTableItem(*table, v);
  KvVarEntry* to = GetVarTableItem(Globals, g);
  if (from->value.kind != to->value.kind) return SetCurrentErrorNumberText(kErrValueKind, global + "=/=" + local);
  CopyValue(from->value, to->value);
}

void ProcessMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// The scene's frame interval: it steps when more than this has passed.
constexpr auto kWaitFrameInterval = std::chrono::milliseconds(10);

void WaitCommand(Operands& o) {
  o.W();
  const int32_t mode = o.Whole();
  const double ms = o.Number();
  if (Failed()) return;
  const auto start = platform::Now();
  const auto length = std::chrono::milliseconds(RoundClampInt64(std::max(ms, 0.0)));
  if (mode == 1) MainTimingFlag = 1;
  if (mode == 4) MainRedrawFlag = 1;
  // The scene goes on while a program waits: the window's messages (its paints among
  // them) are processed, and the scene steps one frame whenever more than the frame
  // interval has passed since its last one. A live wait sleeps until a message comes or
  // the next millisecond tick, so a socket or a timer is answered at once.
  const bool live = mode >= 1 && mode <= 4;
  std::optional<QTimer> tick;
  if (live && QCoreApplication::instance()) tick.emplace().start(1);
  auto lastFrame = start;
  while (platform::Now() - start < length && !RunStopRequested()) {
    if (live) {
      if (tick)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      else
        ProcessMessages();
      const auto now = platform::Now();
      if (RepaintHook && !ProgramClosing && now - lastFrame > kWaitFrameInterval) {
        lastFrame = now;
        RepaintHook();
      }
    }
    if (!tick) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (mode == 3) {
    MainRedrawFlag = 1;
    if (RepaintHook) RepaintHook();
  }
}

void NotAvailable(std::string_view what) { SetCurrentError(std::string(what) + ConfigurationSays(" are not available", " не са налични")); }

void ObjectCommand(Operands& o) {
  o.W();
  const int32_t a = RoundToInt32(o.LooseNumber());
  const int32_t b = RoundToInt32(o.LooseNumber());
  const std::string text = o.AnyText();
  if (Failed()) return;
  if (!ObjectCommandHook) return NotAvailable("scene objects");
  ObjectCommandHook(a, b, text);
}

void ViewCommand(Operands& o) {
  o.W();
  const std::string word = o.LooseText();
  double v[4];
  for (double& x : v) x = o.LooseNumber();
  if (Failed()) return;
  if (!ViewStatementHook) return NotAvailable("views");
  ViewStatementHook(word, v[0], v[1], v[2], v[3]);
}

void CollectionCommand(Operands& o) {
  o.W();
  // Words are read in any case, as the global words are.
  const std::string word = TextToUpper(TrimText(o.LooseText()));
  const std::string file = o.LooseText();
  const int32_t n = RoundToInt32(o.LooseNumber());
  if (Failed()) return;
  if (!CollectionStatementHook) return NotAvailable("chart collections");
  CollectionStatementHook(word, file, n);
}

void ChartCommand(Operands& o) {
  o.W();
  const std::string word = TextToUpper(TrimText(o.LooseText()));
  const std::string text = o.LooseText();
  double v[4];
  for (double& x : v) x = o.LooseNumber();
  if (Failed()) return;
  if (!ChartStatementHook) return NotAvailable("charts");
  ChartStatementHook(word, text, v[0], v[1], v[2], v[3]);
}

void FillBlockCommand(Operands& o) {
  o.W();
  const int32_t r1 = o.Whole(), c1 = o.Whole(), r2 = o.Whole(), c2 = o.Whole();
  bool number = false;
  const std::string text = o.AnyText(&number);
  if (Failed() || !HaveBase()) return;
  const bool inside = IsBaseCell(*CurrentBase, r1, c1) && IsBaseCell(*CurrentBase, r2, c2);
  if (c2 < c1 || (inside && r2 < r1)) return SetCurrentErrorNumber(kErrBadBlock);
  FillBlock(text, r1, c1, r2, c2, number);
}

void PackCommand(Operands& o) {
  o.W();
  const std::string table = o.Text();
  const int32_t first = o.Whole();
  const int32_t last = o.Whole();
  const int32_t column = o.Whole();
  const std::string cabinet = o.Text();
  const int32_t option = o.Whole();
  if (Failed()) return;
  HardStack files;
  InitHardStack(files, 16000, 256);
  if (first == 0) {
    // A folder or a device is named by the packer with what it is.
    if (!Exists(table) && !platform::FolderExists(table)) return SetCurrentErrorNumberText(kErrFileNotFound, platform::OnDiskName(table));
    PushHardStackText(files, table);
  } else {
    const std::string base = EnsureBsfExtension(table);
    for (int32_t row = first; row <= last && !Failed(); ++row) {
      const std::string file = TrimText(GetExEl(base, row, column));
      if (Failed()) break;
      if (!Exists(file))
        return SetCurrentErrorNumberText(kErrFileNotFound, "\"" + file + ConfigurationSays("\" from table \"", "\" от таблица \"") + base + "\"");
      PushHardStackText(files, file);
    }
  }
  if (!Failed()) CreateCabinet(files, cabinet, option);
}

// A folder that is not there, or a file in its place, which is said as the cause.
void SayNoFolder(int32_t message, const std::string& folder) {
  if (platform::FileExists(folder)) return SetCurrentError(platform::CannotText(GetErrorMessage(message), folder, ENOTDIR));
  SetCurrentErrorNumberText(kErrNoFolder, folder);
}

void UnpackCommand(Operands& o) {
  o.W();
  const std::string cabinet = o.Text();
  const std::string folder = o.Text();
  if (Failed()) return;
  if (!Exists(cabinet)) return SetCurrentErrorNumberText(kErrFileNotFound, platform::OnDiskName(cabinet));
  const std::string target = TrimText(folder).empty() ? WorkDir : folder;
  if (!platform::FolderExists(target)) return SayNoFolder(kErrNoFolder, target);
  ExtractCabinet(cabinet, target);
}

void MakeFolderCommand(Operands& o) {
  o.W();
  const std::string folder = o.Text();
  if (Failed()) return;
  if (platform::FolderExists(folder)) return SetCurrentErrorNumberText(kErrFolderExists, folder);
  if (::mkdir(Native(folder).c_str(), 0777) != 0) {
    const int err = errno;  // before the message is read, which may set it
    SetCurrentError(platform::CannotText(GetErrorMessage(kErrCannotMakeFolder), folder, err));
  }
}

void RemoveFolderCommand(Operands& o) {
  o.W();
  const std::string folder = o.Text();
  if (Failed()) return;
  // A folder that is not there is said ("Folder not found"), a file in its place refused.
  const int mismatch = platform::RemovalMismatch(folder, true);
  if (mismatch == ENOENT) return SetCurrentErrorNumberText(kErrNoFolder, folder);
  if (mismatch != 0) return SetCurrentError(platform::CannotText(GetErrorMessage(kErrCannotRemoveFolder), folder, mismatch));
  if (::rmdir(Native(folder).c_str()) != 0) {
    const int err = errno;
    SetCurrentError(platform::CannotText(GetErrorMessage(kErrCannotRemoveFolder), folder, err));
  }
}

int32_t SeparatorCode(std::string_view text) {
  if (text.size() == 1) return static_cast<uint8_t>(text[0]);
  if (text.size() > 1 && text[0] == '#') {
    double v = 0.0;
    return TryTextToReal(text.substr(1), v) ? RoundClampInt32(v) : 0;
  }
  return 0;
}

void TextBlockCommand(int32_t command, Operands& o) {
  o.W();
  const std::string file = o.Text();
  const int32_t r1 = o.Whole(), c1 = o.Whole(), r2 = o.Whole(), c2 = o.Whole();
  const std::string separator = o.AnyText();
  if (Failed() || !HaveBase()) return;
  const int32_t code = SeparatorCode(separator);
  if (command == 20) ImportBlockText(file, r1, c1, r2, c2, code);
  else ExportBlockText(file, r1, c1, r2, c2, code);
}

void AddRowsCommand(Operands& o) {
  o.W();
  const int32_t n = o.Whole();
  if (Failed() || !HaveBase()) return;
  AppendBaseRows(CurrentBase, n);
}

bool RowIsBlank(int32_t row) {
  const int32_t columns = BaseColumnCount(*CurrentBase);
  for (int32_t c = 1; c <= columns; ++c)
    if (!TrimText(ReadBaseCell(*CurrentBase, row, c)).empty()) return false;
  return true;
}

void TrimRowsCommand(Operands& o) {
  o.W();
  const int32_t mode = o.Whole();
  if (Failed() || !HaveBase()) return;
  if (mode != 1 && mode != 2) return SetCurrentError(ConfigurationSays("invalid code ", "невалиден код ") + std::to_string(mode) + ConfigurationSays(" /must be 1/2/", " /трябва да е 1 или 2/"));
  BaseFileObj& base = *CurrentBase;
  int32_t firstFull = 0, lastFull = 0;
  for (int32_t r = 1; r <= base.rowCount && !Failed(); ++r) {
    if (RowIsBlank(r)) continue;
    if (firstFull == 0) firstFull = r;
    lastFull = r;
  }
  if (Failed()) return;
  if (firstFull == 0) {
    return SetCurrentError(mode == 1 ? ConfigurationSays("Table must begin with a row - Cannot cut the table", "Таблицата трябва да започва с ред - не може да се изреже")
                                     : ConfigurationSays("Table must end with a row - Cannot cut the table", "Таблицата трябва да завършва с ред - не може да се изреже"));
  }
  if (mode == 1 && firstFull > 1) DeleteBaseRows(1, firstFull - 1);
  if (mode == 2 && lastFull < base.rowCount) TruncateBase(CurrentBase, lastFull);
}

void SimpleFileCommand(int32_t command, Operands& o) {
  o.W();
  const std::string from = o.Text();
  const std::string to = o.Text();
  if (!Failed()) FileTransfer(command, from, to);
}

void DeleteFileCommand(Operands& o) {
  o.W();
  const std::string name = o.Text();
  if (Failed()) return;
  // A file that is not there is gone already; a folder is refused with its reason.
  const int mismatch = platform::RemovalMismatch(name, false);
  if (mismatch == ENOENT) return;
  if (mismatch != 0) return SetCurrentError(platform::CannotText(GetErrorMessage(kErrCannotDelete), name, mismatch));
  if (RefuseOpenBaseFile(name)) return;
  RemoveFile(name);
}

void BagCommand(Operands& o) {
  o.W();
  const std::string bag = o.Text();
  const std::string mode = o.Text();
  const std::string member = o.Text();
  if (Failed()) return;
  const char m = mode.empty() ? '\0' : CharToUpper(mode[0]);
  switch (m) {
    case '+':
      AddToBag(bag, member);
      break;
    case '-':
      ExtractBag(bag);
      break;
    case 'E':
      if (!ExtractBagAndDelete(bag) && !Failed()) SetCurrentErrorNumberText(kErrCannotExecute, bag);
      break;
    case 'N':
      // Written whole with its member, or not at all: never an empty bag under the name.
      AddFilesToBag(bag, {member}, true);
      break;
    default:
      SetCurrentErrorNumberText(kErrOperator, "BAG " + mode);
  }
}

void ChangeFolderCommand(Operands& o) {
  o.W();
  const std::string folder = o.Text();
  if (Failed()) return;
  if (!platform::FolderExists(folder) || !platform::SetCurrentFolder(folder)) return SayNoFolder(kErrNoFolder, folder);
  WorkDir = platform::NativeToSuiteName(platform::CurrentFolder());
}

// "*" and "?" against a name, ignoring case as the file system of the programs does.
bool MaskMatches(std::string_view mask, std::string_view name) {
  if (mask == "*.*") return true;
  size_t m = 0, n = 0, star = std::string_view::npos, back = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || CharToUpper(mask[m]) == CharToUpper(name[n]))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      back = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++back;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// The entries of a folder that match the mask, in name order; "." and ".." never.
std::vector<std::filesystem::directory_entry> FolderEntries(std::string_view folder, std::string_view mask) {
  std::vector<std::filesystem::directory_entry> out;
  std::error_code ec;
  const std::string native = Native(folder.empty() ? std::string_view(".") : folder);
  for (const auto& e : std::filesystem::directory_iterator(native, ec)) {
    const std::string name = platform::NativeToSuiteName(e.path().filename().string());
    if (MaskMatches(mask, name)) out.push_back(e);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  return out;
}

// What a folder copy makes: the folders, each before what it holds, and the files.
struct TreeCopyPlan {
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, std::string>> files;  // from, to
};

void PlanTreeCopy(const std::string& source, const std::string& target, const std::string& mask,
                  TreeCopyPlan& plan) {
  plan.folders.push_back(target);
  for (const auto& e : FolderEntries(source, mask)) {
    const std::string name = platform::NativeToSuiteName(e.path().filename().string());
    std::error_code ec;
    // A linked folder is not followed: it could lead back into the copy.
    if (e.is_symlink(ec) && e.is_directory(ec)) continue;
    if (e.is_directory(ec)) {
      if (name.empty() || name[0] == '.') continue;
      PlanTreeCopy(source + "\\" + name, target + "\\" + name, mask, plan);
    } else {
      plan.files.emplace_back(source + "\\" + name, target + "\\" + name);
    }
  }
}

void CopyTree(const std::string& source, const std::string& target, const std::string& mask) {
  TreeCopyPlan plan;
  PlanTreeCopy(source, target, mask, plan);
  // Every target is looked at before anything is written: a copy that would land on an
  // open base, this program's or another's, is refused whole.
  for (const auto& file : plan.files)
    if (RefuseOpenBaseFile(file.second) || RefuseHeldElsewhere(Native(file.second))) return;
  for (const std::string& folder : plan.folders)
    if (!platform::FolderExists(folder) && ::mkdir(Native(folder).c_str(), 0777) != 0) {
      const int err = errno;
      return SetCurrentError(platform::CannotText(GetErrorMessage(kErrCannotMakeFolder), folder, err));
    }
  for (const auto& [from, to] : plan.files) {
    if (Failed()) return;
    FileTransfer(24, from, to);
  }
}

void CopyFolderCommand(Operands& o) {
  o.W();
  const std::string source = o.Text();
  const std::string target = o.Text();
  std::string mask = TrimText(o.Text());
  if (Failed()) return;
  if (mask.empty() || mask == "*") mask = "*.*";
  std::error_code ec;
  const auto full = [&](std::string_view f) {
    return TextToUpper(std::filesystem::weakly_canonical(Native(f), ec).string());
  };
  if (full(source) == full(WorkDir.empty() ? std::string_view(".") : std::string_view(WorkDir)))
    return SetCurrentErrorNumberText(kErrSameFolder, source);
  if (!platform::FolderExists(source)) return SayNoFolder(kErrNoFolder, source);
  // A target inside the source would grow while it is copied.
  const std::string from = full(source), to = full(target);
  const std::string inside = from.empty() || from.back() != '/' ? from + "/" : from;
  if (to == from || to.rfind(inside, 0) == 0)
    return SetCurrentErrorNumberText(kErrSameFolder, target);
  // Every file of the copy comes, or none.
  const BaseOperation whole;
  CopyTree(source, target, mask);
}

void ListFilesCommand(Operands& o) {
  o.W();
  const std::string mask = o.Text();
  const int32_t column = o.Whole();
  if (Failed() || !HaveBase()) return;
  if (column < 1 || column > BaseColumnCount(*CurrentBase))
    return SetCurrentErrorNumberText(kErrColumnRange, std::to_string(column));
  const std::string trimmed = TrimText(mask);
  const size_t cut = trimmed.find_last_of("\\/:");
  const std::string folder = cut == std::string::npos ? std::string() : trimmed.substr(0, cut);
  std::string pattern = cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
  if (pattern.empty()) pattern = "*.*";
  for (const auto& e : FolderEntries(folder, pattern)) {
    if (Failed()) return;
    AppendBaseRows(CurrentBase, 1);
    if (Failed()) return;
    WriteBaseCell(*CurrentBase, CurrentBase->rowCount, column,
                  platform::NativeToSuiteName(e.path().filename().string()), CellKind::kText);
  }
}

void CopyBlockCommand(Operands& o) {
  o.W();
  std::string source = TrimText(o.Text());
  const int32_t r1 = o.Whole(), c1 = o.Whole(), r2 = o.Whole(), c2 = o.Whole();
  std::string target = TrimText(o.Text());
  const int32_t dr = o.Whole(), dc = o.Whole();
  if (Failed()) return;
  if (source.empty() || target.empty()) {
    if (!HaveBase()) return;
    if (source.empty()) source = CurrentBase->dataFileName;
    if (target.empty()) target = CurrentBase->dataFileName;
  }
  CopyBlock(EnsureBsfExtension(source), EnsureBsfExtension(target), r1, c1, r2, c2, dr, dc);
}

void ColumnArithmeticCommand(Operands& o) {
  o.W();
  int32_t v[5];
  for (int32_t& x : v) x = o.Whole();
  const std::string op = o.Text();
  if (Failed() || !HaveBase()) return;
  const char c = op.empty() ? '\0' : op[0];
  if (c != '*' && c != '+' && c != '-' && c != '/') return SetCurrentErrorNumberText(kErrOperator, op);
  ColumnArithmetic(c, v[0], v[1], v[2], v[3], v[4]);
}

void NumberRowsCommand(Operands& o) {
  o.W();
  const int32_t r1 = o.Whole(), r2 = o.Whole(), column = o.Whole();
  const std::string direction = TrimText(o.AnyText());
  const std::string suffix = o.AnyText();
  if (Failed() || !HaveBase()) return;
  NumberBlockRows(direction.empty() ? '+' : direction[0], suffix, r1, r2, column);
}

void FormatNumbersCommand(Operands& o) {
  o.W();
  int32_t v[8];
  for (int32_t& x : v) x = o.Whole();
  if (Failed() || !HaveBase()) return;
  FormatBlockNumbers(v[7] == 1, v[6] == 1, v[0], v[1], v[3], v[2], v[4], v[5]);
}

void ProgressCommand(Operands& o) {
  o.W();
  const int32_t what = o.Whole();
  const int32_t value = RoundClampInt32(o.Number());
  if (Failed()) return;
  if (what == 1) SetRunProgress2(value);
  else if (what == 2) SetRunProgress1(value);
}

void MonitorCommand(Operands& o) {
  o.W();
  const std::string text = o.Text();
  const int32_t what = o.Whole();
  if (Failed()) return;
  switch (what) {
    case 1: SetRunMessage(text); break;
    case 2: SetRunNote(text); break;
    case 3: ShowRunMonitor(false); break;
    case 4: ShowRunMonitor(true); break;
    default: break;
  }
}

// Command 36, the Block word: BLOCK('SORT', order, r1, c1, r2, c2, k1, k2, k3) sorts the
// rows of a block of the current base by up to three key columns.
void BlockCommand(Operands& o) {
  o.W();
  const std::string operation = TextToUpper(TrimText(o.Text()));
  const std::string order = TrimText(o.AnyText());
  int32_t v[7];
  for (int32_t& x : v) x = o.Whole();
  if (Failed()) return;
  if (operation != "SORT") return SetCurrentErrorNumberText(kErrOperator, GetCommandWord(kBlockWords, 1) + " " + operation);
  if (!HaveBase()) return;
  if (order.size() != 1) return SetCurrentErrorNumberText(kErrSortOrder, order);
  SortBlock(order[0], v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}

// The global commands whose own arguments begin with the mode a program runs them in
// (the scene sub-commands, outside programs, QdW, event bindings, window settings, UDP).
// The others take their arguments as a menu item gives them.
bool GlobalTakesRunMode(int32_t number) {
  switch (number) {
    case 6: case 17: case 18: case 19: case 27: case 28: case 29: return true;
    default: return false;
  }
}

// A program writes a quote inside its text doubled, so a command text whose quotes all
// come in pairs gets one of each pair. A text built with lone quotes (CHR(39)) stays as
// it is, as does one whose pairs would leave a quote open.
std::string GlobalCommandQuotes(const std::string& text) {
  std::string single;
  size_t quotes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\'') {
      single += text[i];
      continue;
    }
    if (i + 1 == text.size() || text[i + 1] != '\'') return text;
    single += '\'';
    ++quotes;
    ++i;
  }
  return quotes % 2 == 0 ? single : text;
}

}  // namespace

void ExecRunCommand(TProg& program) {
  const int32_t command = ReadCodeWord(program);
  if (Failed()) return;
  if (command < 0 || command >= kCommandCount)
    return SetCurrentErrorNumberText(kErrUnknownOpcode, std::to_string(command));
  Operands o{program};
  switch (command) {
    case 0: break;
    case 1: case 2: case 4: BaseFileTransfer(command, o); break;
    case 3: DeleteBaseCommand(o); break;
    case 5: CreateBaseCommand(o); break;
    case 6: WriteCellCommand(o); break;
    case 7: ProgressCommand(o); break;
    case 8: MonitorCommand(o); break;
    case 9: CopyVariableToGlobal(o); break;
    case 10: ObjectCommand(o); break;
    case 11: WaitCommand(o); break;
    case 12: ViewCommand(o); break;
    case 13: CollectionCommand(o); break;
    case 14: ChartCommand(o); break;
    case 15: FillBlockCommand(o); break;
    case 16: PackCommand(o); break;
    case 17: UnpackCommand(o); break;
    case 18: MakeFolderCommand(o); break;
    case 19: RemoveFolderCommand(o); break;
    case 20: case 21: TextBlockCommand(command, o); break;
    case 22: AddRowsCommand(o); break;
    case 23: TrimRowsCommand(o); break;
    case 24: case 26: case 27: SimpleFileCommand(command, o); break;
    case 25: DeleteFileCommand(o); break;
    case 28: BagCommand(o); break;
    case 29: ChangeFolderCommand(o); break;
    case 30: CopyFolderCommand(o); break;
    case 31: ListFilesCommand(o); break;
    case 32: CopyBlockCommand(o); break;
    case 33: ColumnArithmeticCommand(o); break;
    case 34: NumberRowsCommand(o); break;
    case 35: FormatNumbersCommand(o); break;
    case 36: BlockCommand(o); break;
    default: break;
  }
}

void ExecGlobalCommandWord(TProg& program) {
  Operands o{program};
  std::string codeText, text;
  double code = 0.0, ignored = 0.0;
  const int32_t codeType = o.X(codeText, code);
  if (!Failed() && codeType != kTypeNumber) return SetCurrentErrorNumberText(kErrNumberExpected, codeText);
  const int32_t textType = o.X(text, ignored);
  if (Failed()) return;
  if (textType != kTypeText) return SetCurrentErrorNumberText(kErrTextExpected, RealToText(ignored));
  const std::string line = GlobalCommandQuotes(TrimText(text));
  const size_t cut = line.find_first_of(" (=");
  const std::string word = TextToUpper(line.substr(0, cut));
  std::string rest = cut == std::string::npos ? std::string() : TrimText(line.substr(cut));
  if (rest.size() >= 2 && rest.front() == '(' && rest.back() == ')') rest = TrimText(rest.substr(1, rest.size() - 2));
  const int32_t number = FindGlobalCommandWord(word);
  if (number == 0) return SetCurrentErrorNumberText(kErrUnknownWord, text);
  int32_t c = RoundToInt32(code);
  if (number == 14 || number == 15 || number == 18 || number == 19) c = 1;
  GlobalCommand command;
  command.kind = kGlobalCommandByNumber;
  command.number = number;
  command.fromStatement = true;
  const std::string withMode = std::to_string(c) + "," + rest;
  command.text = CutText(GlobalTakesRunMode(number) ? withMode : rest);
  switch (c) {
    case 0:
      QueueGlobalCommand(0, 0, number, command.text);
      RunState.stopFlag = 1;  // the program ends so that the main window can act
      break;
    case 1:
      if (GlobalCommandHook) GlobalCommandHook(command);
      else NotAvailable("global commands");
      break;
    case 2: {
      ValueList list;
      ParseValueList(CutText(withMode), list, MakeSeparatorSet(","));
      if (Failed() || list.count < 2 || list.values[1].kind != kValueText) break;
      std::string target = ValueText(list.values[1]);
      if (target.empty()) break;
      if (list.count >= 3 && list.values[2].kind == kValueText && !ValueText(list.values[2]).empty())
        target += "," + ValueText(list.values[2]);
      OpenWithShell("open", target);
      break;
    }
    default:
      // 0 queues, 1 runs now, 2 opens with the system: another mode is a typo.
      SetCurrentError(ConfigurationSays("GLOBAL: no mode ", "GLOBAL: няма режим ") + std::to_string(c) +
                      ConfigurationSays(" (0, 1 or 2)", " (0, 1 или 2)"));
      break;
  }
}

}  // namespace kv
