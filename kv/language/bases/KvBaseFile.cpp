#include "kv/language/bases/KvBaseFile.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kv/foundation/BaseOperation.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/elements/SmallTextBufObj.h"
#include "platform/DecimalText.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {

BaseFileObj* CurrentBase = nullptr;
std::unique_ptr<HardStack> TableStack;
std::string StartTableName;

namespace {

bool ErrorSet() { return CurrentError.flag != 0; }

// The cells marked "*" since SayMarkedNumbers last said them.
struct MarkedCells {
  int64_t count = 0;
  std::string firstCell, firstNumber;
};
MarkedCells gMarkedCells;
int64_t gMarkedNumberCount = 0;

void NoteMarkedNumber(const BaseFileObj& base, int32_t row, int32_t column, std::string_view number) {
  ++gMarkedNumberCount;
  if (gMarkedCells.count++ > 0) return;
  gMarkedCells.firstCell = BaseCellName(base.dataFileName, row, column);
  gMarkedCells.firstNumber = TrimText(number);
}

bool ReadsAsNumber(std::string_view text) { return platform::IsWrittenNumber(text); }

// The text cut or padded with spaces to the column's width, a number fitted to it; true
// when a text was cut.
bool PutCellText(const BaseFileObj& base, char* to, int32_t column, std::string_view text, int32_t row,
                 CellKind kind) {
  const size_t width = base.format->columns[static_cast<size_t>(column)].width;
  while (text.size() > width && text.back() == ' ') text.remove_suffix(1);
  if (text.size() > width &&
      (kind == CellKind::kNumber || (kind == CellKind::kAsItReads && ReadsAsNumber(text)))) {
    std::string fit = platform::FitNumberText(text, width);
    if (fit.empty()) {
      fit.assign(width, '*');
      NoteMarkedNumber(base, row, column, text);
    }
    std::memcpy(to, fit.data(), fit.size());
    std::memset(to + fit.size(), ' ', width - fit.size());
    return false;
  }
  const size_t n = std::min(text.size(), width);
  std::memcpy(to, text.data(), n);
  std::memset(to + n, ' ', width - n);
  return n < text.size();
}

// Decimal digits only, 1..65535; the column and record limits are checked by the caller.
bool ReadWidth(std::string_view word, int32_t& width) {
  if (word.empty() || word.size() > 5) return false;
  int32_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 65535) return false;
  width = v;
  return true;
}

// Digits before a wrong character count; nothing read counts 0.
int32_t LenientInteger(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

std::string DefaultTitle(int32_t n) {
  std::string t = std::to_string(n);
  if (n >= 1 && n <= 26) t += static_cast<char>('A' + n - 1);
  return t;
}

// Centred in the column; columns wider than a short text keep blanks after it.
void StoreTitle(BaseFormatObj& f, int32_t n, std::string_view title) {
  const BaseColumn& c = f.columns[static_cast<size_t>(n)];
  std::string t = CenterText(title, std::min<int>(c.width, static_cast<int>(kShortTextMax)));
  t.resize(c.width, ' ');
  if (c.offset + t.size() <= f.titleLine.size()) std::memcpy(f.titleLine.data() + c.offset, t.data(), t.size());
}

void NewKeyRects(BaseFormatObj& f) {
  f.keyRects = std::make_unique<HardStack>();
  InitHardStack(*f.keyRects, kKeyRectCapacity, static_cast<int32_t>(sizeof(TGridRect)));
}

void ClearFormat(BaseFormatObj& f) {
  f.name.clear();
  f.recordLength = 0;
  f.columnCount = 0;
  f.columns.fill(BaseColumn{});
  f.titleLine.fill(' ');
}

void RecomputeOffsets(BaseFormatObj& f) {
  int32_t length = 0;
  f.columns[0] = BaseColumn{};
  for (int32_t n = 1; n <= f.columnCount; ++n) {
    f.columns[static_cast<size_t>(n)].offset = static_cast<uint16_t>(length);
    length += f.columns[static_cast<size_t>(n)].width;
  }
  for (int32_t n = f.columnCount + 1; n <= kBaseMaxColumns; ++n) f.columns[static_cast<size_t>(n)] = BaseColumn{};
  f.recordLength = length;
}

// The titles of columns 1..count as they stand, index 0 unused.
std::vector<std::string> ColumnTitles(const BaseFormatObj& f) {
  std::vector<std::string> titles(static_cast<size_t>(f.columnCount) + 1);
  for (int32_t n = 1; n <= f.columnCount; ++n) titles[static_cast<size_t>(n)] = TrimText(ColumnTitle(f, n));
  return titles;
}

// Column edits lose the key rectangles. Each column keeps the title it had (`titles`,
// already moved with the columns); a new column's is blank, which the file leaves
// implicit like a default title, so both read back as the default of their place.
void AfterColumnEdit(BaseFormatObj& f, const std::vector<std::string>& titles) {
  if (f.keyRects) ClearHardStack(*f.keyRects);
  RecomputeOffsets(f);
  f.titleLine.fill(' ');
  for (int32_t n = 1; n <= f.columnCount; ++n) {
    const std::string& t = static_cast<size_t>(n) < titles.size() ? titles[static_cast<size_t>(n)] : std::string();
    StoreTitle(f, n, t.empty() || (t[0] >= '0' && t[0] <= '9') ? DefaultTitle(n) : t);
  }
}

void ParseLine(BaseFormatObj& f, std::string_view line, std::string_view fmtName) {
  const platform::FormatLine l = platform::ReadFormatLine(line);
  switch (l.kind) {
    case platform::FormatLine::Kind::Width: {
      int32_t width = 0;
      // A file from elsewhere never takes the column table or the title line past their ends.
      if (!ReadWidth(l.widthWord, width) || !platform::FormatColumnFits(f.columnCount, f.recordLength, width))
        return SetCurrentErrorNumberText(69, platform::OnDiskName(fmtName));
      const int32_t n = ++f.columnCount;
      f.columns[static_cast<size_t>(n)] = BaseColumn{static_cast<uint16_t>(width), static_cast<uint16_t>(f.recordLength)};
      f.recordLength += width;
      StoreTitle(f, n, l.text.empty() ? DefaultTitle(n) : l.text);
      return;
    }
    case platform::FormatLine::Kind::Key: {
      if (l.keyEmpty) return;
      TGridRect r;
      r.top = LenientInteger(l.keyParts[0]);
      r.left = LenientInteger(l.keyParts[1]);
      r.bottom = LenientInteger(l.keyParts[2]);
      r.right = LenientInteger(l.keyParts[3]);
      AddKeyRect(f, r);
      return;
    }
    // Cut, then trimmed again, so the name reads back the same after a rewrite.
    case platform::FormatLine::Kind::Name: f.name = TrimTextSide(CutText(l.text, kBaseNameMax), kSideRight); return;
    case platform::FormatLine::Kind::Value: return;
    case platform::FormatLine::Kind::Bad: SetCurrentErrorNumberText(69, platform::OnDiskName(fmtName)); return;
  }
}

void FreeParts(BaseFileObj& base) {
  if (base.format) FreeKeyRects(*base.format);
  base.format.reset();
  base.status.reset();
}

void ForgetOpenBaseFile(const BaseFileObj& base) {
  platform::FileIdentity id;
  if (!base.open || base.kept || !base.file.Identity(id)) return;
  ForgetOpenBaseIdentity(id);
}

}  // namespace

BaseFormatObj::BaseFormatObj() { titleLine.fill(' '); }
BaseFormatObj::~BaseFormatObj() = default;
BaseFileObj::BaseFileObj() = default;
BaseFileObj::~BaseFileObj() {
  if (open) {
    EndBasePass(*this);
    FreeParts(*this);
    ForgetOpenBaseFile(*this);
    file.Close();
  }
}
TFileBufObj::~TFileBufObj() { DoneFileBuf(*this); }

void SetStatusRecord(kvFileStatusObj& s, const StatusRecord& r) {
  s = kvFileStatusObj{r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9]};
}

StatusRecord GetStatusRecord(const kvFileStatusObj& s) {
  return {s.firstShownRow,  s.firstShownColumn, s.currentRow,      s.currentColumn, s.blockFirstRow,
          s.blockLastRow,   s.blockFirstColumn, s.blockLastColumn, s.lockedRow,     s.lockedColumn};
}

bool IsStatusBlockSet(const kvFileStatusObj& s) {
  return s.blockFirstRow > 0 && s.blockFirstColumn > 0 && s.blockFirstRow <= s.blockLastRow &&
         s.blockFirstColumn <= s.blockLastColumn;
}

// ---- formats ----

void ParseBaseFormatText(BaseFormatObj& f, std::string_view text, std::string_view fmtName) {
  platform::ForEachFormatLine(text, [&](std::string_view line) {
    if (ErrorSet()) return false;
    ParseLine(f, line, fmtName);
    return true;
  });
}

void ParseBaseFormat(BaseFormatObj& f, std::string_view name) {
  ClearFormat(f);
  NewKeyRects(f);
  const std::string fmtName = ApplyFileExtension(name, "FMT", true);
  if (!platform::FileExists(fmtName)) {
    SetCurrentErrorNumberText(40, platform::OnDiskName(fmtName));
  } else {
    std::string bytes;
    const int io = platform::ReadWholeFile(fmtName, bytes, static_cast<size_t>(kTextBufMaxBytes) + 1);
    if (io != 0) {
      SetCurrentErrorNumberText(34, std::to_string(io) + ":" + platform::OnDiskName(fmtName));
    } else if (bytes.size() > static_cast<size_t>(kTextBufMaxBytes)) {
      // More than any format of 180 columns can hold: damaged, and never cut silently.
      SetCurrentErrorNumberText(69, platform::OnDiskName(fmtName));
    } else {
      ParseBaseFormatText(f, bytes, fmtName);
      if (!ErrorSet() && f.recordLength == 0) SetCurrentErrorNumberText(69, platform::OnDiskName(fmtName));
    }
  }
  if (ErrorSet()) FreeKeyRects(f);
  IoErrorCode = 0;
}

std::string ColumnTitle(const BaseFormatObj& f, int32_t column) {
  if (column < 1 || column > f.columnCount) return {};
  const BaseColumn& c = f.columns[static_cast<size_t>(column)];
  if (c.offset + c.width > kBaseMaxRecordLength) return {};
  return std::string(f.titleLine.data() + c.offset, c.width);
}

std::string BaseFormatText(const BaseFormatObj& f) {
  std::string out;
  for (int32_t n = 1; n <= f.columnCount; ++n) {
    std::string title = CutText(TrimText(ColumnTitle(f, n)), 30);
    // Default titles begin with a digit and are left implicit, so they follow the column.
    if (!title.empty() && title[0] >= '0' && title[0] <= '9') title.clear();
    out += platform::WidthLineText(f.columns[static_cast<size_t>(n)].width, title, 4);
  }
  for (int32_t i = 0; i < KeyRectCount(f); ++i) {
    const TGridRect r = KeyRectAt(f, i);
    out += platform::KeyLineText(r.top, r.left, r.bottom, r.right);
  }
  if (!f.name.empty()) out += platform::NameLineText(f.name);
  return out;
}

void WriteBaseFormat(const BaseFormatObj& f, std::string_view baseName) {
  const std::string fmtName = ApplyFileExtension(baseName, "FMT", true);
  platform::ReplaceFile out;
  out.AsTableRewrite();
  if (!out.Begin(fmtName)) return SetBaseWriteError(fmtName, out.IoResult());
  if (!out.Write(BaseFormatText(f)) || !out.Commit()) {
    const int io = out.IoResult();
    out.Abort();
    SetBaseWriteError(fmtName, io);
  }
}

void BuildBaseFormat(BaseFormatObj& f, const IArrayObj& widths, std::string_view name) {
  ClearFormat(f);
  NewKeyRects(f);
  f.name = CutText(name, kBaseNameMax);
  bool ok = widths.count >= 1 && widths.count <= kBaseMaxColumns;
  for (int32_t i = 1; ok && i <= widths.count; ++i) {
    const int32_t w = widths.values[static_cast<size_t>(i)];
    ok = w <= 65535 && platform::FormatColumnFits(i - 1, f.recordLength, w);
    if (ok) f.recordLength += w;
  }
  if (!ok) {
    ClearFormat(f);
    return SetCurrentErrorNumberText(69, name);
  }
  f.columnCount = widths.count;
  for (int32_t n = 1; n <= f.columnCount; ++n)
    f.columns[static_cast<size_t>(n)].width = static_cast<uint16_t>(widths.values[static_cast<size_t>(n)]);
  RecomputeOffsets(f);
  for (int32_t n = 1; n <= f.columnCount; ++n) StoreTitle(f, n, DefaultTitle(n));
}

void CopyBaseFormat(BaseFormatObj& target, const BaseFormatObj& source) {
  if (&target == &source) return;
  target.recordLength = source.recordLength;
  target.columns = source.columns;
  target.columnCount = source.columnCount;
  target.name = source.name;
  target.titleLine = source.titleLine;
  NewKeyRects(target);
}

void InsertFormatColumn(BaseFormatObj& f, int32_t index, int32_t width) {
  if (!platform::FormatColumnFits(f.columnCount, f.recordLength, width) || width > 65535) return;
  index = std::clamp(index, 1, f.columnCount + 1);
  std::vector<std::string> titles = ColumnTitles(f);
  titles.insert(titles.begin() + index, std::string());
  for (int32_t n = f.columnCount; n >= index; --n) f.columns[static_cast<size_t>(n) + 1] = f.columns[static_cast<size_t>(n)];
  f.columns[static_cast<size_t>(index)].width = static_cast<uint16_t>(width);
  ++f.columnCount;
  AfterColumnEdit(f, titles);
}

void DeleteFormatColumns(BaseFormatObj& f, int32_t first, int32_t last) {
  if (!IsFormatColumnRange(f, first, last)) return;
  const int32_t removed = last - first + 1;
  std::vector<std::string> titles = ColumnTitles(f);
  titles.erase(titles.begin() + first, titles.begin() + last + 1);
  for (int32_t n = last + 1; n <= f.columnCount; ++n)
    f.columns[static_cast<size_t>(n - removed)] = f.columns[static_cast<size_t>(n)];
  f.columnCount -= removed;
  AfterColumnEdit(f, titles);
}

void SplitFormatColumn(BaseFormatObj& f, int32_t column, int32_t width, std::string_view baseName) {
  if (column < 1 || column > f.columnCount || f.columnCount >= kBaseMaxColumns || width < 1 ||
      width >= f.columns[static_cast<size_t>(column)].width)
    return;
  const int32_t rest = f.columns[static_cast<size_t>(column)].width - width;
  std::vector<std::string> titles = ColumnTitles(f);
  titles.insert(titles.begin() + column + 1, std::string());
  for (int32_t n = f.columnCount; n > column; --n) f.columns[static_cast<size_t>(n) + 1] = f.columns[static_cast<size_t>(n)];
  f.columns[static_cast<size_t>(column)].width = static_cast<uint16_t>(width);
  f.columns[static_cast<size_t>(column) + 1].width = static_cast<uint16_t>(rest);
  ++f.columnCount;
  AfterColumnEdit(f, titles);
  WriteBaseFormat(f, baseName);
}

void JoinFormatColumns(BaseFormatObj& f, int32_t column, std::string_view baseName) {
  if (column < 1 || column >= f.columnCount) return;
  std::vector<std::string> titles = ColumnTitles(f);
  titles.erase(titles.begin() + column + 1);
  f.columns[static_cast<size_t>(column)].width = static_cast<uint16_t>(
      f.columns[static_cast<size_t>(column)].width + f.columns[static_cast<size_t>(column) + 1].width);
  for (int32_t n = column + 1; n < f.columnCount; ++n) f.columns[static_cast<size_t>(n)] = f.columns[static_cast<size_t>(n) + 1];
  --f.columnCount;
  AfterColumnEdit(f, titles);
  WriteBaseFormat(f, baseName);
}

void AddKeyRect(BaseFormatObj& f, const TGridRect& rect) {
  if (!f.keyRects) NewKeyRects(f);
  if (f.keyRects->count < kKeyRectCapacity) PushHardStack(*f.keyRects, &rect);  // a 41st is ignored
}

int32_t KeyRectCount(const BaseFormatObj& f) { return f.keyRects ? f.keyRects->count : 0; }

TGridRect KeyRectAt(const BaseFormatObj& f, int32_t i) {
  TGridRect r;
  if (f.keyRects && i >= 0 && i < f.keyRects->count) GetHardStackItem(*f.keyRects, i, &r);
  return r;
}

bool IsInKeyRect(const BaseFormatObj& f, int32_t row, int32_t column) {
  for (int32_t i = KeyRectCount(f) - 1; i >= 0; --i)
    if (IsCellInGridRect(KeyRectAt(f, i), column, row)) return true;
  return false;
}

void FreeKeyRects(BaseFormatObj& f) {
  if (f.keyRects) DoneHardStack(*f.keyRects);
  f.keyRects.reset();
}

bool IsFormatColumnRange(const BaseFormatObj& f, int32_t first, int32_t last) {
  return 1 <= first && first <= last && last <= f.columnCount;
}

// ---- one base ----

namespace {

// Paths stay valid when a program changes the working folder.
std::string WholeNativePath(const std::string& native) {
  if (native.empty() || native[0] == '/') return native;
  return platform::CurrentFolder() + "/" + native;
}

// A record cut short is made whole by blanks and said once, as the base opens to be worked
// on; on a file that cannot be written the whole rows are read and the rest is named each
// time.
void SayPartialRecord(BaseFileObj& base) {
  const platform::LastRecord last = platform::CompleteLastRecord(base.file, base.rowCount);
  if (last == platform::LastRecord::Whole) return;
  const std::string name = platform::OnDiskName(base.dataFileName);
  ShowMessageWindow(name, last == platform::LastRecord::Completed
                              ? GetErrorMessage(kErrPartialRecord) + " " + name + " (" + std::to_string(base.rowCount) + ")"
                              : GetErrorMessage(34) + " " + name);
}

void NoteBaseFiles(BaseFileObj& base) {
  if (base.open) platform::NoteTableFiles(base.seen, base.file, ApplyFileExtension(base.dataFileName, "FMT", true));
}


}  // namespace

void ReopenBase(BaseFileObj& base) {
  const std::string name = base.dataFileName;
  // Under the path it had when the working folder has changed since.
  const std::string& seen = base.seen.dataPath;
  const std::string path =
      WholeNativePath(platform::ResolvePath(name)) == seen || seen.empty() ? name : platform::NativeToSuiteName(seen);
  const StatusRecord status = base.status ? GetStatusRecord(*base.status) : GetStatusRecord(kvFileStatusObj{});
  const ErrorSlot saved = CurrentError;
  CurrentError = ErrorSlot{};
  CloseBase(base);
  OpenBase(base, path, base.opening);
  base.dataFileName = name;
  if (saved.flag) CurrentError = saved;
  if (!base.open) return;
  SetStatusRecord(*base.status, status);
  ClampBaseStatus(base);
}

bool FollowBaseFiles(BaseFileObj& base) {
  if (!base.open || !base.format) return base.open != 0;
  ++base.followTurn;
  if (platform::LookAtTableFiles(base.seen, base.file) == platform::TableLook::InPlace) {
    // Written in place, grown or cut (below its header too, by a program outside the suite):
    // the whole records are the rows.
    const int64_t records = base.file.Size();
    if (records >= 0) base.rowCount = static_cast<int32_t>(std::clamp<int64_t>(records - 1, 0, INT32_MAX - 1));
    ClampBaseStatus(base);
    return true;
  }
  // New files under the names: read into the format and status objects the base has, so
  // that what points at them (a grid drawing its rows) stays valid.
  const std::string& seen = base.seen.dataPath;
  const std::string name = WholeNativePath(platform::ResolvePath(base.dataFileName)) == seen || seen.empty()
                               ? base.dataFileName
                               : platform::NativeToSuiteName(seen);
  const bool pending = ErrorSet();
  BaseFormatObj fresh;
  ParseBaseFormat(fresh, ApplyFileExtension(name, "FMT", true));
  if (ErrorSet()) {
    if (pending) return false;
    ForgetOpenBaseFile(base);
    base.file.Close();
    return false;
  }
  BaseFormatObj& f = *base.format;
  const bool same = f.recordLength == fresh.recordLength && f.columnCount == fresh.columnCount && f.columns == fresh.columns;
  f.name = std::move(fresh.name);
  f.recordLength = fresh.recordLength;
  f.columnCount = fresh.columnCount;
  f.titleLine = fresh.titleLine;
  f.columns = fresh.columns;
  f.keyRects.swap(fresh.keyRects);
  FreeKeyRects(fresh);
  ForgetOpenBaseFile(base);
  base.file.Close();
  if (!platform::OpenTableRecords(base.file, EnsureBsfExtension(name), f.recordLength, base.rowCount)) {
    base.rowCount = 0;
    if (!pending) SetCurrentErrorNumberText(35, base.dataFileName);
    return false;
  }
  platform::FileIdentity id;
  if (!base.kept && base.file.Identity(id)) NoteOpenBaseIdentity(id);
  if (base.kept) base.file.HideOpen();
  NoteBaseFiles(base);
  ClampBaseStatus(base);
  return same;
}

bool BaseStillOurs(BaseFileObj& base) {
  if (!base.open || !BaseFilesMoved(base)) return true;
  if (FollowBaseFiles(base)) return true;
  if (base.open) SetCurrentErrorNumberText(kErrBaseChanged, platform::OnDiskName(base.dataFileName));
  return false;
}

BaseWriteHold::BaseWriteHold(BaseFileObj& base) : base_(base) {
  const int held = platform::HoldTableWrites(base.file, base.seen, [&] { return BaseStillOurs(base); });
  held_ = held == 0;
  if (held > 0) SetBaseWriteError(base.dataFileName, held);
  if (held < 0 && base.open && !CurrentError.flag)
    SetCurrentErrorNumberText(kErrBaseChanged, platform::OnDiskName(base.dataFileName));
}

BaseWriteHold::~BaseWriteHold() { Release(); }

void BaseWriteHold::Release() {
  if (held_) base_.file.ReleaseWrites();
  held_ = false;
}

bool HoldBaseReads(BaseFileObj& base, platform::TableReadHold& hold) {
  if (!base.open) return true;
  const int io = hold.Take(base.file, base.seen, [&] { FollowBaseFiles(base); });
  if (io > 0) SetBaseReadError(base.dataFileName, io);
  return io == 0;
}

bool FindBaseFile(std::string& file) {
  // The working folder first, so that a program reads the base it made; then beside the
  // program, where an application's own bases may lie.
  return platform::FileExists(file) || FindBesideAskingProgram(file);
}

void OpenBase(BaseFileObj& base, std::string_view named, platform::TableOpening opening) {
  if (base.open) CloseBase(base);
  base.opening = opening;
  std::string found(named);
  if (!FindBaseFile(found)) return SetCurrentErrorNumberText(40, platform::OnDiskName(named));
  const std::string_view name = found;
  const std::string fmtName = ApplyFileExtension(name, "FMT", true);
  base.dataFileName = EnsureBsfExtension(name);
  if (SameFileName(base.dataFileName, fmtName)) return SetCurrentErrorNumberText(70, name);
  base.format = std::make_unique<BaseFormatObj>();
  base.status = std::make_unique<kvFileStatusObj>();
  ParseBaseFormat(*base.format, fmtName);
  if (ErrorSet()) return FreeParts(base);
  if (!platform::OpenTableRecords(base.file, base.dataFileName, base.format->recordLength, base.rowCount)) {
    // The system's reason when it gave one (a base whose operation over several files
    // cannot be put back yet says so, and the note in the way), read before anything else.
    const int io = base.file.IoResult();
    const int err = platform::IoResultErrno(io);
    const std::string reason = err != 0 && err != ENOENT ? " (" + platform::IoResultReason(io) + ")" : std::string();
    FreeParts(base);
    base.rowCount = 0;
    // An empty file is the usual cause (a copy cut short, a file made by hand): say so.
    int64_t size = -1;
    const bool empty = platform::FileSizeOf(base.dataFileName, size) == platform::kIoOk && size == 0;
    return SetCurrentErrorNumberText(
        35, base.dataFileName + (empty ? ConfigurationSays(": the file is empty", ": файлът е празен") : reason));
  }
  base.open = 1;
  platform::FileIdentity id;
  if (!base.kept && base.file.Identity(id)) NoteOpenBaseIdentity(id);
  // A base a program only names is no one's beyond the access: others may delete, rename or
  // replace it meanwhile, which the next access follows.
  if (base.kept) base.file.HideOpen();
  NoteBaseFiles(base);
  if (opening == platform::TableOpening::ToWork) SayPartialRecord(base);
}

void CloseBase(BaseFileObj& base) {
  EndBasePass(base);
  FreeParts(base);
  ForgetOpenBaseFile(base);
  const bool failed = base.file.IsOpen() && !base.file.Close();
  if (failed && !ErrorSet()) SetCurrentErrorNumberText(71, base.dataFileName);
  base.open = 0;
}

void CreateBase(BaseFileObj& base, std::string_view name, std::string_view formatName, const IArrayObj& widths) {
  // A new file in its place would leave the open base writing into the old one.
  if (RefuseOpenBaseFile(EnsureBsfExtension(name))) return;
  // The format and the records come together, or neither.
  const BaseOperation whole;
  base.format = std::make_unique<BaseFormatObj>();
  BuildBaseFormat(*base.format, widths, formatName);
  if (!ErrorSet()) WriteBaseFormat(*base.format, name);
  if (!ErrorSet()) {
    base.dataFileName = EnsureBsfExtension(name);
    std::memset(base.record.data(), ' ', static_cast<size_t>(base.format->recordLength));
    const int io = platform::CreateBlankTableRecords(base.dataFileName, base.format->recordLength);
    if (io != 0) SetBaseWriteError(base.dataFileName, io);
  }
  FreeParts(base);
}

namespace {

// Row `row` of `base` that did not read, said with the base and why: a row the base does
// not have as out of range, one cut away by another program as such.
void SayRowNotRead(BaseFileObj& base, int32_t row) {
  const int io = base.file.TakeIoResult();
  if (!base.open) return SetBaseReadError(base.dataFileName, platform::kIoFileNotOpen);
  // Only a row the base has can have been cut away under it.
  if (row < 0 || row > base.rowCount)
    return SetCurrentErrorNumberText(72, std::to_string(row) + " (" + platform::OnDiskName(base.dataFileName) + ")");
  SetBaseReadError(base.dataFileName, platform::ResultOfRowRead(io != 0 ? io : platform::kIoReadError));
}

}  // namespace

bool ReadBaseRecord(BaseFileObj& base, int32_t row, char* buffer) {
  SeeBaseFiles(base);
  if (base.open && base.file.Seek(row) && base.file.Read(buffer, 1)) return true;
  SayRowNotRead(base, row);
  return false;
}

bool WriteBaseRecord(BaseFileObj& base, int32_t row, const char* buffer) {
  // A file replaced meanwhile (rows inserted or deleted) is followed, as for a cell.
  platform::ReplacedTries tries;
  for (;;) {
    if (base.open && row >= 0 && base.file.Seek(row) && base.file.Write(buffer, 1)) return true;
    if (!base.open || base.file.IoResult() != platform::kIoFileReplaced || !tries.Again()) break;
    base.file.TakeIoResult();
    if (!BaseStillOurs(base)) return false;
  }
  const int io = base.file.TakeIoResult();
  SetBaseWriteError(base.dataFileName, io != 0 ? io : platform::kIoFileNotOpen);
  return false;
}

void SetBaseWriteError(std::string_view file, int io) { SetCurrentError(WriteErrorText(file, io)); }

void SetBaseReadError(std::string_view file, int io) { SetCurrentError(ReadErrorText(file, io)); }

std::string GetRecordCell(const BaseFileObj& base, const char* record, int32_t column) {
  if (!base.format || column < 1 || column > base.format->columnCount) return {};
  const BaseColumn& c = base.format->columns[static_cast<size_t>(column)];
  return std::string(record + c.offset, c.width);
}

bool SetRecordCell(const BaseFileObj& base, char* record, int32_t column, std::string_view text, int32_t row,
                   CellKind kind) {
  if (!base.format || column < 1 || column > base.format->columnCount) return false;
  return PutCellText(base, record + base.format->columns[static_cast<size_t>(column)].offset, column, text, row, kind);
}

int64_t MarkedNumberCount() { return gMarkedNumberCount; }

std::string BaseCellName(std::string_view dataFile, int32_t row, int32_t column) {
  return platform::OnDiskName(dataFile) + "(" + std::to_string(row) + ", " + std::to_string(column) + ")";
}

bool IsMarkedNumberCell(std::string_view cell) {
  while (!cell.empty() && cell.front() == ' ') cell.remove_prefix(1);
  while (!cell.empty() && cell.back() == ' ') cell.remove_suffix(1);
  return platform::IsOverflowMark(cell);
}

void SayMarkedCellRead(std::string_view dataFile, int32_t row, int32_t column, int64_t more) {
  if (ErrorSet()) return;
  std::string text = BaseCellName(dataFile, row, column);
  if (more > 0) text += " (+" + std::to_string(more) + ")";
  SetCurrentErrorNumberText(kErrMarkedCellRead, text);
}

bool NumberFitsColumn(const BaseFileObj& base, int32_t column, std::string_view text) {
  if (!base.format || column < 1 || column > base.format->columnCount) return true;
  const size_t width = base.format->columns[static_cast<size_t>(column)].width;
  while (text.size() > width && text.back() == ' ') text.remove_suffix(1);
  return text.size() <= width || !ReadsAsNumber(text) || !platform::FitNumberText(text, width).empty();
}

void SayNumberRefused(const BaseFileObj& base, int32_t row, int32_t column, std::string_view number,
                      std::string_view kept) {
  const size_t width =
      base.format && column >= 1 && column <= base.format->columnCount ? base.format->columns[static_cast<size_t>(column)].width : 0;
  SetCurrentError(ConfigurationSays("Number wider than its column (", "Числото е по-широко от колоната (") +
                  std::to_string(width) + "): " + BaseCellName(base.dataFileName, row, column) + " = " + TrimText(number) +
                  ConfigurationSays("; the cell keeps ", "; клетката остава ") +
                  (TrimText(kept).empty() ? ConfigurationSays("nothing", "празна") : "\"" + TrimText(kept) + "\""));
}

void SayCutFields(int64_t count) {
  if (count > 0 && !ErrorSet()) SetCurrentErrorNumberText(kErrFieldsCut, std::to_string(count));
}

bool SayMarkedNumbers() {
  if (gMarkedCells.count == 0) return false;
  std::string text = gMarkedCells.firstCell + " = " + gMarkedCells.firstNumber;
  if (gMarkedCells.count > 1) text += " (+" + std::to_string(gMarkedCells.count - 1) + ")";
  gMarkedCells = MarkedCells{};
  // An error already pending is the one said; the cells still show their "*".
  if (!ErrorSet()) SetCurrentErrorNumberText(kErrNumberTooWide, text);
  return true;
}

// Only the cell's own bytes go to and from the file: a read from the file's shared mapping
// once the handle has read a few (no system call), a write by one positioned write, whole
// under a kill (the file's end is looked up first, in the mapping where it shows it, so that
// a cut record is not made again). Other programs (QdW answering a DDE request, another Kv)
// write the same base at the same time, so nothing is kept from one call to the next and
// the rest of the record stays theirs.
bool ReadBaseCellInto(BaseFileObj& base, int32_t row, int32_t column, char* cell, int32_t& width) {
  width = 0;
  SeeBaseFiles(base);
  if (!base.format || column < 1 || column > base.format->columnCount) {
    char record[kBaseRecordBufferSize];
    return ReadBaseRecord(base, row, record);  // a cell of no column is empty, once its row is read
  }
  if (base.open && row >= 0) {
    const BaseColumn& c = base.format->columns[static_cast<size_t>(column)];
    if (base.file.ReadPart(row, c.offset, cell, c.width)) {
      width = c.width;
      return true;
    }
  }
  SayRowNotRead(base, row);
  return false;
}

std::string ReadBaseCell(BaseFileObj& base, int32_t row, int32_t column) {
  char cell[kBaseRecordBufferSize];
  int32_t width = 0;
  if (!ReadBaseCellInto(base, row, column, cell, width)) return {};
  return std::string(cell, static_cast<size_t>(width));
}

namespace {

[[gnu::noinline]] void CellWriteFailed(BaseFileObj& base, int32_t row) {
  gMarkedCells = MarkedCells{};
  const int io = base.file.TakeIoResult();
  if (!base.open) return SetBaseReadError(base.dataFileName, platform::kIoFileNotOpen);
  if (row < 0) return SetCurrentErrorNumberText(72, std::to_string(row));
  // A row another program cut away reads as missing, as when the record was read first.
  if (io == platform::kIoReadError) return SetBaseReadError(base.dataFileName, platform::ResultOfRowRead(io));
  SetBaseWriteError(base.dataFileName, io);
}

// Inlined into the current base's write, which the cell loop makes once per cell.
// `looked`: the caller has just looked at the base's files (BaseStillOurs).
[[gnu::always_inline]] inline void WriteCell(BaseFileObj& base, int32_t row, int32_t column, std::string_view text,
                                             CellKind kind, bool looked) {
  if (!base.format || column < 1 || column > base.format->columnCount) {
    ReadBaseCell(base, row, column);  // no column: only the read's errors, as before
    return;
  }
  if (!looked && !BaseStillOurs(base)) return;
  char cell[kBaseRecordBufferSize];
  PutCellText(base, cell, column, text, row, kind);
  // A write that waited for another program's hold may find its file replaced (rows
  // inserted or deleted): the base follows its files, and the cell goes into the new one
  // when its cells lie where they lay, however often the other program does it again.
  platform::ReplacedTries tries;
  for (;;) {
    const BaseColumn& c = base.format->columns[static_cast<size_t>(column)];
    if (base.open && row >= 0 && base.file.WritePartInside(row, c.offset, cell, c.width)) {
      if (gMarkedCells.count != 0) SayMarkedNumbers();
      return;
    }
    // The failure's own result stays for its message.
    if (base.file.IoResult() != platform::kIoFileReplaced || !tries.Again()) break;
    base.file.TakeIoResult();
    if (!BaseStillOurs(base) || !base.format || column > base.format->columnCount) {
      gMarkedCells = MarkedCells{};
      return;
    }
  }
  CellWriteFailed(base, row);
}

[[gnu::noinline]] void NoSuchCell(int32_t row, int32_t column) {
  SetCurrentErrorNumberText(kErrCellRange, std::to_string(row) + "," + std::to_string(column));
}

}  // namespace

void WriteBaseCell(BaseFileObj& base, int32_t row, int32_t column, std::string_view text, CellKind kind) {
  WriteCell(base, row, column, text, kind, false);
}

bool WriteCurrentBaseCell(int32_t row, int32_t column, std::string_view text, CellKind kind) {
  if (!CurrentBase || !CurrentBase->open) {
    SetCurrentErrorNumber(kErrNoBase);
    return false;
  }
  // Before the cell is looked for: another program may have changed the columns.
  if (!BaseStillOurs(*CurrentBase)) return false;
  if (!IsBaseCell(*CurrentBase, row, column)) {
    NoSuchCell(row, column);
    return false;
  }
  WriteCell(*CurrentBase, row, column, text, kind, true);
  return !CurrentError.flag;
}

int32_t BaseColumnCount(const BaseFileObj& base) { return base.format ? base.format->columnCount : 0; }
int32_t BaseRecordLength(const BaseFileObj& base) { return base.format ? base.format->recordLength : 0; }

bool IsBaseCell(const BaseFileObj& base, int32_t row, int32_t column) {
  return base.format && row >= 1 && row <= base.rowCount && column >= 1 && column <= base.format->columnCount;
}

bool IsBaseBlock(const BaseFileObj& base, int32_t row1, int32_t column1, int32_t row2, int32_t column2) {
  return IsBaseCell(base, row1, column1) && IsBaseCell(base, row2, column2) && row1 <= row2 && column1 <= column2;
}

void ClampBaseStatus(BaseFileObj& base) {
  if (!base.status) return;
  kvFileStatusObj& s = *base.status;
  const int32_t columns = BaseColumnCount(base);
  auto clamp = [&](int32_t& row, int32_t& column) {
    column = std::min(column, columns);
    row = std::min(row, base.rowCount);
    row = std::max(row, 1);
    column = std::max(column, 1);
  };
  clamp(s.firstShownRow, s.firstShownColumn);
  clamp(s.currentRow, s.currentColumn);
  if (IsStatusBlockSet(s)) {
    s.blockLastColumn = std::min(s.blockLastColumn, columns);
    s.blockLastRow = std::min(s.blockLastRow, base.rowCount);
  }
}

// ---- the block buffer ----

void InitFileBuf(TFileBufObj& buf, int32_t recordSize, int32_t firstRow, int32_t count, uint8_t direction) {
  DoneFileBuf(buf);
  buf.bufferSize = kFileBufSize;
  buf.storage.assign(static_cast<size_t>(kFileBufSize), ' ');
  buf.buffer = buf.storage.data();
  CountAllocation(kFileBufSize);
  platform::StartBlockWalk(buf, recordSize, firstRow, count, direction);
}

void ReadFileBufBlock(TFileBufObj& buf, platform::RecordFile& file) { IoErrorCode = platform::ReadBlockWalk(buf, file); }
void WriteFileBufBlock(TFileBufObj& buf, platform::RecordFile& file) { IoErrorCode = platform::WriteBlockWalk(buf, file); }
char* FileBufRecord(TFileBufObj& buf, int32_t i) { return platform::BlockWalkRecord(buf, i); }
int32_t FileBufBlockSize(const TFileBufObj& buf, int32_t n) { return std::min(platform::BlockWalkFit(buf, n), 65535); }

void DoneFileBuf(TFileBufObj& buf) {
  if (!buf.buffer) return;
  CountRelease(kFileBufSize);
  buf.storage.clear();
  buf.storage.shrink_to_fit();
  buf.buffer = nullptr;
  buf.blockCount = 0;
}

void StartBasePass(BaseFileObj& base, int32_t firstRow, int32_t count, uint8_t direction) {
  if (base.dataFileName.empty() || !base.format) return;
  base.blockBuffer = std::make_unique<TFileBufObj>();
  InitFileBuf(*base.blockBuffer, base.format->recordLength, firstRow, count, direction);
}

void EndBasePass(BaseFileObj& base) { base.blockBuffer.reset(); }

// ---- the current base ----

namespace {

void EnsureTableStack() {
  if (!TableStack) NewHardStack(TableStack, kTableStackCapacity, static_cast<int32_t>(sizeof(BaseFileObj*)));
}

void FreeBase(BaseFileObj*& base) {
  if (!base) return;
  if (base->open) CloseBase(*base);
  delete base;
  base = nullptr;
}

}  // namespace

void PushCurrentBase(std::string_view name) {
  EnsureTableStack();
  // A push past the stack would leave the current base open and out of reach.
  if (CurrentBase && TableStack->count >= kTableStackCapacity) return SetCurrentErrorNumberText(35, name);
  BaseFileObj* previous = CurrentBase;
  if (previous) PushHardStack(*TableStack, &previous);
  CurrentBase = new BaseFileObj;
  OpenBase(*CurrentBase, name);
  if (!CurrentBase->open) {
    FreeBase(CurrentBase);
    if (previous) PopHardStack(*TableStack, &CurrentBase, true);
  }
}

void PopCurrentBase() {
  FreeBase(CurrentBase);
  if (TableStack && TableStack->count > 0) PopHardStack(*TableStack, &CurrentBase, true);
}

void ReopenCurrentBase(std::string_view name) {
  if (!CurrentBase) return PushCurrentBase(name);
  BaseFileObj& base = *CurrentBase;
  const std::string old = base.dataFileName;
  CloseBase(base);
  OpenBase(base, name);
  if (base.open) return;
  const ErrorSlot saved = CurrentError;
  CurrentError = ErrorSlot{};
  OpenBase(base, old);
  CurrentError = saved;
  // Neither file opens: a closed base must not stay current.
  if (!base.open) PopCurrentBase();
}

void OpenStartTable() {
  EnsureTableStack();
  if (platform::FileExists(StartTableName))
    PushCurrentBase(StartTableName);
  else
    SetCurrentError("\"" + StartTableName + ConfigurationSays("\" not found - cannot continue", "\" не е намерен - работата не може да продължи"));
}

void CloseStartTable() {
  PopCurrentBase();
  FreeHardStack(TableStack);
}

// ---- cells of any base by name ----

namespace {

// A program names one base over and over, often in a loop: the name with its extension and
// in capitals is made once for the last name asked, not at every cell.
struct NamedAs {
  std::string asked;
  std::string file;   // with its extension
  std::string upper;  // `file` in capitals
};
const NamedAs& NameOfBase(std::string_view name) {
  thread_local NamedAs last;
  thread_local bool made = false;
  if (!made || last.asked != name) {
    last.asked.assign(name);
    last.file = EnsureBsfExtension(name);
    last.upper = TextToUpper(last.file);
    made = true;
  }
  return last;
}

// The current base's file name in capitals, made again only when it is another.
const std::string& UpperCurrentFile() {
  thread_local std::string file, upper;
  if (file != CurrentBase->dataFileName) {
    file = CurrentBase->dataFileName;
    upper = TextToUpper(file);
  }
  return upper;
}

bool NamesCurrentBase(std::string_view name) {
  return CurrentBase && CurrentBase->open && (name == "." || NameOfBase(name).upper == UpperCurrentFile());
}

struct KeptBase {
  std::vector<std::string> names;  // as asked, each with the asking program's folder
  platform::FileIdentity id;
  std::unique_ptr<BaseFileObj> base;
  uint64_t used = 0;
  bool foundBeside = false;  // not in the working folder, where a base of the name may come
  uint64_t askedTurn = 0;
  int64_t askedTick = 0;
};

struct KeptBases {
  bool on = false;
  std::vector<KeptBase> list;
  uint64_t turn = 0;
  uint64_t folders = 0;  // platform::FolderChanges() when the names were noted
};
// Never destroyed: a process that ends in the middle of a program leaves its files to the
// system, not to destructors of other statics that may be gone.
KeptBases& gKept = *new KeptBases;

// A file command of this program reaches the file: nothing may hold it meanwhile.
void CloseKeptBasesOf(const platform::FileIdentity& id) {
  std::erase_if(gKept.list, [&](const KeptBase& k) { return k.id == id; });
}

// Whether the name a kept base was found by now reaches another file first: a base of
// that name made in the working folder since it was found beside the asking program. Asked
// of the system once the process looked outside itself since, or the clock ticked, as the
// base's own files are (TableFilesMoved).
bool FoundElsewhereNow(KeptBase& k, const NamedAs& named) {
  if (!k.foundBeside) return false;
  if (k.askedTurn == platform::OutsideLooks() && k.askedTick == platform::CoarseTick()) return false;
  k.askedTurn = platform::OutsideLooks();
  k.askedTick = platform::CoarseTick();
  struct stat st;
  return ::stat(platform::ResolvePath(named.file).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether `key` is the asking program's folder, "|" and `upper`, without making it.
bool IsKeyOf(const std::string& key, const std::string& folder, const std::string& upper) {
  return key.size() == folder.size() + 1 + upper.size() && key[folder.size()] == '|' &&
         key.compare(0, folder.size(), folder) == 0 && key.compare(folder.size() + 1, upper.size(), upper) == 0;
}

// The most bases kept open: each takes a few of the process's files (its records and the
// pages its changes are told by), and a fifth of them are left to everything else.
size_t KeptBaseLimit() {
  static const size_t limit = [] {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return size_t{4096};
    return std::clamp<size_t>(static_cast<size_t>(files.rlim_cur) / 5, kKeptBaseCount, 4096);
  }();
  return limit;
}

// The base `named` reaches, kept open; null with the opening's error when it does not open,
// or with error 161 when a write comes to a base whose cells no longer lie where they lay.
BaseFileObj* KeptBaseNamed(const NamedAs& named, platform::TableOpening opening) {
  if (gKept.folders != platform::FolderChanges()) {
    gKept.list.clear();
    gKept.folders = platform::FolderChanges();
  }
  for (auto it = gKept.list.begin(); it != gKept.list.end(); ++it) {
    if (std::none_of(it->names.begin(), it->names.end(),
                     [&](const std::string& k) { return IsKeyOf(k, AskingProgramFolder, named.upper); }))
      continue;
    BaseFileObj& b = *it->base;
    // Another base answers to the name now: the next access is its own.
    if (!b.open || FoundElsewhereNow(*it, named)) {
      gKept.list.erase(it);
      break;
    }
    // Followed as the current base is: a write into cells that moved is refused once, and
    // the base then shows its files as they are.
    if (opening == platform::TableOpening::ToWork) {
      if (!BaseStillOurs(b)) return nullptr;
      // One opened only to be read is worked on from now: a record cut short is made whole.
      if (b.opening == platform::TableOpening::ToRead) {
        b.opening = platform::TableOpening::ToWork;
        SayPartialRecord(b);
      }
    } else {
      SeeBaseFiles(b);
    }
    if (!b.open) {
      gKept.list.erase(it);
      break;
    }
    it->used = ++gKept.turn;
    return &b;
  }
  // Opening may ask for another name: this one is kept apart from the last-name memo.
  const NamedAs asked = named;
  auto base = std::make_unique<BaseFileObj>();
  base->kept = true;
  OpenBase(*base, asked.file, opening);
  platform::FileIdentity id;
  if (!base->open || !base->file.Identity(id)) return nullptr;
  // Found beside the asking program: a base of the name made in the working folder later
  // is the one the name reaches then.
  const bool beside = !platform::FileExists(asked.file);
  std::vector<std::string> names{AskingProgramFolder + "|" + asked.upper};
  // Another name of the same file: one base of it, under both names.
  for (auto it = gKept.list.begin(); it != gKept.list.end(); ++it) {
    if (!(it->id == id)) continue;
    for (std::string& n : it->names) names.push_back(std::move(n));
    gKept.list.erase(it);
    break;
  }
  if (gKept.list.size() >= KeptBaseLimit())
    gKept.list.erase(std::min_element(gKept.list.begin(), gKept.list.end(),
                                      [](const KeptBase& a, const KeptBase& b) { return a.used < b.used; }));
  CloseKeptBasesHook = CloseKeptBasesOf;
  gKept.list.push_back(KeptBase{std::move(names), id, std::move(base), ++gKept.turn, beside});
  return gKept.list.back().base.get();
}

}  // namespace

void KeepNamedBases(bool on) {
  gKept.on = on;
  if (!on) gKept.list.clear();
}

std::string BaseFileNamedInCode(std::string_view name, bool quoted) {
  if (quoted && name.size() >= 2 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
  return EnsureBsfExtension(TrimText(name));
}

namespace {

// A cell outside a base named in the code: which bound, the number, and the base.
void SayCellOutside(const BaseFileObj& base, std::string_view name, int32_t row, int32_t column) {
  const bool badRow = row < 1 || row > base.rowCount;
  SetCurrentErrorNumberText(badRow ? 72 : 73, std::to_string(badRow ? row : column) + " (" +
                                                   platform::OnDiskName(EnsureBsfExtension(TrimText(name))) + ")");
}

}  // namespace

std::string GetExEl(std::string_view name, int32_t row, int32_t column) {
  std::string result;
  bool ok = false;
  std::string shown(name);
  // A cell that does not read says why itself, with its base.
  const auto read = [&](BaseFileObj& base) {
    if (!IsBaseCell(base, row, column)) return SayCellOutside(base, shown, row, column);
    char cell[kBaseRecordBufferSize];
    int32_t width = 0;
    ok = ReadBaseCellInto(base, row, column, cell, width);
    if (ok) result.assign(cell, static_cast<size_t>(width));
  };
  if (NamesCurrentBase(name)) {
    SeeBaseFiles(*CurrentBase);
    shown = CurrentBase->dataFileName;
    read(*CurrentBase);
  } else if (gKept.on) {
    BaseFileObj* base = KeptBaseNamed(NameOfBase(name), platform::TableOpening::ToRead);
    if (!base) return {};
    read(*base);
  } else {
    BaseFileObj base;
    OpenBase(base, EnsureBsfExtension(name), platform::TableOpening::ToRead);
    if (!base.open) return {};
    read(base);
    CloseBase(base);
  }
  if (IoErrorCode != 0) {
    if (ok) SetBaseReadError(EnsureBsfExtension(TrimText(shown)), IoErrorCode);
    ok = false;
    IoErrorCode = 0;
  }
  return ok ? result : std::string();
}

void PutExEl(std::string_view name, int32_t row, int32_t column, std::string_view text, CellKind kind) {
  if (NamesCurrentBase(name)) {
    BaseFileObj& base = *CurrentBase;
    if (!BaseStillOurs(base)) return;
    if (IsBaseCell(base, row, column)) return WriteCell(base, row, column, text, kind, true);
    return SayCellOutside(base, base.dataFileName, row, column);
  }
  // Outside a running program the base is opened for this one cell.
  std::optional<BaseFileObj> opened;
  BaseFileObj* kept = nullptr;
  if (gKept.on) {
    // One that does not open leaves its error, and there is no base to write.
    kept = KeptBaseNamed(NameOfBase(name), platform::TableOpening::ToWork);
    if (!kept) return;
  } else {
    OpenBase(opened.emplace(), EnsureBsfExtension(name));
  }
  BaseFileObj& base = kept ? *kept : *opened;
  if (!base.open) return;
  if (IsBaseCell(base, row, column)) {
    WriteBaseCell(base, row, column, text, kind);
  } else {
    SayCellOutside(base, name, row, column);
  }
  if (opened) CloseBase(*opened);
  if (IoErrorCode != 0) {
    SetBaseWriteError(EnsureBsfExtension(TrimText(name)), IoErrorCode);
    IoErrorCode = 0;
  }
}

bool CurrentBaseCell(int32_t row, int32_t column, std::string& text) {
  if (CurrentBase) SeeBaseFiles(*CurrentBase);
  if (!CurrentBase || !CurrentBase->open || !IsBaseCell(*CurrentBase, row, column)) return false;
  const BaseColumn& c = CurrentBase->format->columns[static_cast<size_t>(column)];
  char cell[kBaseRecordBufferSize];
  if (!CurrentBase->file.ReadPart(row, c.offset, cell, c.width)) {
    CurrentBase->file.TakeIoResult();
    return false;
  }
  text.assign(cell, c.width);
  if (!IsMarkedNumberCell(text)) return true;
  SayMarkedCellRead(CurrentBase->dataFileName, row, column);
  return false;
}

std::unique_ptr<HardStack> ReadBaseColumnList(std::string_view name, bool& ok) {
  ok = false;
  std::string file = EnsureBsfExtension(name);
  std::unique_ptr<HardStack> list;
  if (!FindBaseFile(file)) return list;
  BaseFileObj base;
  OpenBase(base, file, platform::TableOpening::ToRead);
  if (!base.open) return list;
  // A list holds at most the stack's 16,000 records: the first rows of a longer base.
  const int32_t rows = std::min(base.rowCount, kMaxStackCapacity - 1);
  NewHardStack(list, std::max(rows, 1), 256);
  for (int32_t row = rows; row >= 1 && !ErrorSet(); --row)
    PushHardStackText(*list, CutText(ReadBaseCell(base, row, 1)));
  CloseBase(base);
  ok = !ErrorSet() && list != nullptr;
  return list;
}

}  // namespace kv
