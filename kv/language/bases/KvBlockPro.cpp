/*
 * Carries out operations over a rectangular block of the current base (sums, counts, fills, row
 * numbers, number formatting, column arithmetic, searches, text export and import) and deletes a
 * base's files. An operation that walks rows first follows changes in the files and checks its
 * range, then gives RunBasePass a callback that sees one record at a time inside the block buffer.
 * Writing callbacks edit that record in place and the pass writes the block back. A callback that
 * returns false stops the pass without making it a failure, so outcomes travel through captured
 * locals, CurrentError and IoErrorCode.
 */
#include "kv/language/bases/KvBlockPro.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/bases/KvBlockPass.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "kv/foundation/InterfaceTexts.h"
#include "platform/DecimalText.h"

namespace kv {

namespace {

// Bytes kept of a separated line on import; what follows on a longer line is read past and
// dropped, so the next line still starts in the right place.
constexpr size_t kImportLineMax = 65536;

// Only the space character counts as blank; a zero byte or a tab makes the cell filled.
bool IsBlankCell(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != ' ') return false;
  return true;
}

// A view into the record itself, padding included: it shows later writes to the cell and must not
// outlive the block buffer. The column is not checked here, so callers check the block first.
std::string_view CellView(const BaseFileObj& base, const char* record, int32_t column) {
  const BaseColumn& c = base.format->columns[static_cast<size_t>(column)];
  return std::string_view(record + c.offset, c.width);
}

std::string TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// Lines of a text file read a block at a time, so a file of any size is never held
// whole; only the first `keep` bytes of a line are kept.
class LineReader {
 public:
  // On failure the reason is moved to IoErrorCode, which the caller turns into an error text and
  // clears.
  bool Open(std::string_view name) {
    if (file_.Open(name, platform::RecordFile::Mode::Read, 1)) return true;
    IoErrorCode = file_.TakeIoResult();
    return false;
  }
  // False on a read failure; at the end of the file every line is empty.
  bool Next(std::string& line, size_t keep) {
    // A last line without a line end is still returned: its bytes are in `line` when the read that
    // finds nothing more sets eof_. A failed read sets eof_ too, so the failure is reported once
    // and later calls give empty lines.
    line.clear();
    for (;;) {
      if (pos_ == end_) {
        if (eof_) return true;
        size_t done = 0;
        if (!file_.ReadSome(buffer_.data(), buffer_.size(), done)) {
          file_.TakeIoResult();
          eof_ = true;
          return false;
        }
        pos_ = 0;
        end_ = done;
        if (done == 0) {
          eof_ = true;
          return true;
        }
      }
      const char c = buffer_[pos_++];
      // CR, LF and CR LF each end one line. The flag is a member because the LF of a pair may come
      // only with the next call or the next buffer; without it that LF would count as an extra
      // empty line.
      if (afterCR_) {
        afterCR_ = false;
        if (c == '\n') continue;
      }
      if (c == '\r' || c == '\n') {
        afterCR_ = c == '\r';
        return true;
      }
      // Bytes past `keep` are still consumed up to the line end, so a long line never spills into
      // the next row.
      if (line.size() < keep) line += c;
    }
  }

 private:
  platform::RecordFile file_;
  std::vector<char> buffer_ = std::vector<char>(65536);
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false, afterCR_ = false;
};

void ShowStatus(std::string_view text) {
  if (StatusTextHook) StatusTextHook(text);
}

}  // namespace

// The files are followed before the range is tested, since another program may have added or cut
// rows and the test must use the present row count. Following may also leave the base closed,
// hence the test of `open` after it.
bool CheckCurrentBlock(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  if (CurrentBase) SeeBaseFiles(*CurrentBase);
  if (!CurrentBase || !CurrentBase->open) {
    SetCurrentErrorNumber(76);
    return false;
  }
  if (!IsBaseBlock(*CurrentBase, r1, c1, r2, c2)) {
    SetCurrentErrorNumber(77);
    return false;
  }
  return true;
}

// The order matters: BaseStillOurs dereferences CurrentBase, which only the first check proves to
// be there.
bool CheckBlockToWrite(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  return CheckCurrentBlock(r1, c1, r2, c2) && BaseStillOurs(*CurrentBase);
}

// Only blanks around the number are removed; false means the cell does not read as a number, and
// callers then skip it or look for a "*" cell.
bool CellNumber(std::string_view cell, double& value) {
  while (!cell.empty() && cell.front() == ' ') cell.remove_prefix(1);
  while (!cell.empty() && cell.back() == ' ') cell.remove_suffix(1);
  return ReadDecimalReal(cell, value);
}

// Cells that are not numbers are passed over, but a cell of "*" stops the pass and makes the
// result 0 with error 163, so a partial sum is never returned for it. The 0 of a refused block is
// told from a true zero by the error set.
double BlockSum(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  if (!CheckCurrentBlock(r1, c1, r2, c2)) return 0;
  BaseFileObj& b = *CurrentBase;
  platform::DecimalTotal sum;
  bool marked = false;
  RunBasePass(b, r1, r2, false, [&](char* rec, int32_t row) {
    for (int32_t c = c1; c <= c2; ++c) {
      const std::string_view cell = CellView(b, rec, c);
      double v;
      if (CellNumber(cell, v)) {
        sum.Add(v);
      } else if (IsMarkedNumberCell(cell)) {
        // A number that did not fit: the sum would be another one.
        SayMarkedCellRead(b.dataFileName, row, c);
        marked = true;
        return false;
      }
    }
    return true;
  });
  return marked ? 0 : sum.Value();
}

// Counts cells that hold anything but blanks, so texts and "*" cells count as well as numbers.
int32_t BlockCount(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  if (!CheckCurrentBlock(r1, c1, r2, c2)) return 0;
  BaseFileObj& b = *CurrentBase;
  int32_t count = 0;
  RunBasePass(b, r1, r2, false, [&](char* rec, int32_t) {
    for (int32_t c = c1; c <= c2; ++c) {
      const std::string_view cell = CellView(b, rec, c);
      if (!IsBlankCell(cell.data(), cell.size())) ++count;
    }
    return true;
  });
  return count;
}

// `number` decides what happens to a value that is too wide: a number is fitted or marked with
// "*", a text is cut to the column.
void FillBlock(std::string_view text, int32_t r1, int32_t c1, int32_t r2, int32_t c2, bool number) {
  if (!CheckBlockToWrite(r1, c1, r2, c2)) return;
  BaseFileObj& b = *CurrentBase;
  const CellKind kind = number ? CellKind::kNumber : CellKind::kText;
  RunBasePass(b, r1, r2, true, [&](char* rec, int32_t row) {
    for (int32_t c = c1; c <= c2; ++c) SetRecordCell(b, rec, c, text, row, kind);
    return true;
  });
}

// With '-' the numbers run down to 1 at the last row, otherwise up from 1 at the first: for rows 5
// to 9, row 5 gets 5 with '-' and 1 without.
void NumberBlockRows(char direction, std::string_view suffix, int32_t r1, int32_t r2, int32_t column) {
  if (!CheckBlockToWrite(r1, column, r2, column)) return;
  BaseFileObj& b = *CurrentBase;
  const bool down = direction == '-';
  const size_t width = b.format->columns[static_cast<size_t>(column)].width;
  RunBasePass(b, r1, r2, true, [&](char* rec, int32_t row) {
    // Widened to 64 bits before subtracting, so the row arithmetic cannot overflow.
    const int64_t n = down ? static_cast<int64_t>(r2) - row + 1 : static_cast<int64_t>(row) - r1 + 1;
    // The suffix gives way to the number; a number wider than the cell is marked.
    const std::string number = std::to_string(n);
    // In a column 3 wide, 100 with the suffix "." goes in as a text and is cut to "100". In a
    // column 2 wide the same number goes in as kNumber and is marked, as a text would be cut to
    // "10", another row's number.
    SetRecordCell(b, rec, column, number.size() > width ? number : number + std::string(suffix), row,
                  number.size() > width ? CellKind::kNumber : CellKind::kText);
    return true;
  });
}

// Rewrites the cells that read as numbers and leaves the others as they are. The text is built for
// `width`, which need not be the column's own width; SetRecordCell then fits it to the column.
void FormatBlockNumbers(bool cutZeros, bool zeroPad, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t width,
                        int32_t decimals) {
  if (!CheckBlockToWrite(r1, c1, r2, c2)) return;
  BaseFileObj& b = *CurrentBase;
  width = std::clamp(width, 0, 80);
  decimals = std::clamp(decimals, 0, 20);
  RunBasePass(b, r1, r2, true, [&](char* rec, int32_t row) {
    for (int32_t c = c1; c <= c2; ++c) {
      double v;
      if (!CellNumber(CellView(b, rec, c), v)) continue;
      std::string s = CutText(platform::FixedDecimalText(v, width, decimals), 80);
      // The test for a point protects whole numbers: "12.500" becomes "12.5" and "3.000" becomes
      // "3", but "100" keeps its zeros.
      if (cutZeros && s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
      }
      if (zeroPad) {
        // Leading blanks must go first, or the zeros would be put before them: with width 8, "
        // 12.5" becomes "000012.5".
        s = TrimText(s);
        if (static_cast<int32_t>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
      }
      SetRecordCell(b, rec, c, s, row, CellKind::kNumber);
    }
    return true;
  });
}

// Errors are left in CurrentError with a result of 0: 19 for a zero divisor, 14 for an unknown
// operator. A caller must look at the flag, since 0 is also a valid result.
double ApplyArithmetic(char op, double x, double y) {
  switch (op) {
    case '+': return platform::DecimalSum(x, y);
    case '-': return platform::DecimalDifference(x, y);
    case '*': return platform::DecimalProduct(x, y);
    case '/':
      if (y == 0) {
        SetCurrentErrorNumber(19);
        return 0;
      }
      return platform::DecimalQuotient(x, y);
    default: SetCurrentErrorNumberText(14, std::string(1, op)); return 0;
  }
}

// Computes `result` from columns `a` and `bCol` row by row. The three columns are checked one by
// one because they need not be adjacent or in order; `result` may be one of the operands, as both
// are read before it is written.
void ColumnArithmetic(char op, int32_t a, int32_t bCol, int32_t result, int32_t r1, int32_t r2) {
  if (CurrentBase) SeeBaseFiles(*CurrentBase);
  if (!CurrentBase || !CurrentBase->open) return SetCurrentErrorNumber(76);
  BaseFileObj& b = *CurrentBase;
  if (!IsBaseBlock(b, r1, a, r2, a) || !IsBaseBlock(b, r1, bCol, r2, bCol) || !IsBaseBlock(b, r1, result, r2, result))
    return SetCurrentErrorNumber(77);
  if (!BaseStillOurs(b)) return;
  // Rows with a "*" operand keep their result cell too, but are said at the end.
  int64_t marked = 0;
  int32_t markedRow = 0, markedColumn = 0;
  RunBasePass(b, r1, r2, true, [&](char* rec, int32_t row) {
    for (const int32_t c : {a, bCol}) {
      if (!IsMarkedNumberCell(CellView(b, rec, c))) continue;
      if (marked++ == 0) {
        markedRow = row;
        markedColumn = c;
      }
      // Leaves the row at its first "*" operand, so a row with two of them is counted once.
      return true;
    }
    double x, y;
    // A row that cannot be computed keeps its result cell and leaves no error behind.
    if (!CellNumber(CellView(b, rec, a), x) || !CellNumber(CellView(b, rec, bCol), y)) return true;
    const double r = ApplyArithmetic(op, x, y);
    // A division such as 5 / 0 sets the flag; it is cleared here because a flag left standing
    // would make the following good rows look failed too.
    if (CurrentError.flag) {
      ClearCurrentError();
      return true;
    }
    SetRecordCell(b, rec, result, RealToText(r), row, CellKind::kNumber);
    return true;
  });
  // Said after the pass, so an error the pass itself set stays in place. With three such rows the
  // first is named and 2 are passed as further ones.
  if (marked > 0) SayMarkedCellRead(b.dataFileName, markedRow, markedColumn, marked - 1);
}

// Returns the first matching row from startRow on, or 0. Mode 0 matches the start of the cell, 1
// the whole cell, 2 any part of it, without regard to case: key "ab" finds "ABC" in modes 0 and 2
// but not in 1. Only trailing blanks are dropped, so leading blanks in key or cell count.
int32_t FindColumnValue(std::string_view key, int32_t startRow, int32_t column, int32_t mode) {
  // Key and cells are compared whole: keys that differ only far to the right are two keys.
  const std::string k = LongTextToUpper(TrimRight(key));
  if (CurrentBase) SeeBaseFiles(*CurrentBase);
  if (!CurrentBase || !CurrentBase->open) {
    SetCurrentErrorNumber(76);
    return 0;
  }
  BaseFileObj& b = *CurrentBase;
  if (!IsBaseBlock(b, startRow, column, b.rowCount, column)) {
    SetCurrentErrorNumber(77);
    return 0;
  }
  int32_t found = 0;
  const std::string status = GetSystemMessage(4) + " ";
  RunBasePass(
      b, startRow, b.rowCount, false,
      [&](char* rec, int32_t row) {
        const std::string cell = LongTextToUpper(TrimRight(CellView(b, rec, column)));
        const bool match = (mode == 0 && cell.compare(0, k.size(), k) == 0 && cell.size() >= k.size()) ||
                           (mode == 1 && cell == k) || (mode == 2 && cell.find(k) != std::string::npos);
        if (match) found = row;
        return !match;
      },
      [&](int32_t first) {
        ShowStatus(status + std::to_string(first));
        ReportBaseProgress(first - startRow, static_cast<int64_t>(b.rowCount) - startRow + 1);
      });
  ShowStatus("");
  return found;
}

// `row` is both the starting row, itself searched, and the answer; it changes only when a match is
// found. The record is searched as one text, so a match may run across neighbouring columns. A
// missing base or a row out of range gives false with no error set here.
bool SearchBaseText(std::string_view key, int32_t& row) {
  if (CurrentBase) SeeBaseFiles(*CurrentBase);
  if (!CurrentBase || !CurrentBase->open || row < 1 || row > CurrentBase->rowCount) return false;
  BaseFileObj& b = *CurrentBase;
  const std::string k = LongTextToUpper(TrimText(key));
  const std::string status = GetSystemMessage(4) + " ";
  // A copy, because the callback overwrites `row` while progress is still measured from the start.
  const int32_t start = row;
  const auto length = static_cast<size_t>(BaseRecordLength(b));
  bool found = false;
  RunBasePass(
      b, start, b.rowCount, false,
      [&](char* rec, int32_t r) {
        // Records longer than a short text are searched whole.
        if (LongTextToUpper(TrimText(std::string_view(rec, length))).find(k) == std::string::npos) return true;
        row = r;
        found = true;
        return false;
      },
      [&](int32_t first) {
        ShowStatus(status + std::to_string(first));
        ReportBaseProgress(first - start, static_cast<int64_t>(b.rowCount) - start + 1);
      });
  return found;
}

// Writes one line per row, with fields right-trimmed between separators or, without a separator,
// at their full column width. The text goes through ReplaceFile and takes the target's name only
// on Commit; the failure paths after Begin call Abort instead.
void ExportBlockText(std::string_view fileName, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t separator) {
  if (!CheckCurrentBlock(r1, c1, r2, c2)) return;
  // Not even into the base it reads: the text would take the place of its rows.
  if (RefuseOpenBaseFile(fileName)) return;
  BaseFileObj& b = *CurrentBase;
  const bool withSeparator = separator > 1 && separator <= 255;
  platform::ReplaceFile out;
  if (!out.Begin(fileName)) {
    IoErrorCode = out.IoResult();
  } else {
    std::string line;
    const bool read = RunBasePass(b, r1, r2, false, [&](char* rec, int32_t) {
      line.clear();
      for (int32_t c = c1; c <= c2; ++c) {
        if (withSeparator) {
          line += TrimRight(CellView(b, rec, c));
          if (c < c2) line += static_cast<char>(separator);
        } else {
          line += CellView(b, rec, c);
        }
      }
      line = TrimRight(line) + "\r\n";
      if (!out.Write(line)) {
        // Stopping the pass this way still makes RunBasePass return true, so a failed write is
        // recognised below by IoErrorCode, while a failed read comes back as false with its error
        // already set.
        IoErrorCode = out.IoResult();
        return false;
      }
      return true;
    });
    // A base that could not be read whole gives no file: its error is said.
    if (!read) {
      out.Abort();
      return;
    }
    if (IoErrorCode == 0 && !out.Commit()) IoErrorCode = out.IoResult();
    if (IoErrorCode != 0) out.Abort();
  }
  if (IoErrorCode != 0 && !CurrentError.flag) {
    SetBaseWriteError(fileName, IoErrorCode);
    IoErrorCode = 0;
  }
}

// Line n of the text goes into row r1 + n - 1; lines beyond the block are not read into it. The
// text file is opened before the pass begins, so a file that does not open leaves the base
// untouched.
void ImportBlockText(std::string_view fileName, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t separator) {
  if (!CheckBlockToWrite(r1, c1, r2, c2)) return;
  BaseFileObj& b = *CurrentBase;
  const char sep = static_cast<char>(separator);
  const bool withSeparator = separator > 0 && separator <= 255;
  LineReader in;
  if (!in.Open(fileName)) {
    if (!CurrentError.flag) SetCurrentError(ReadErrorText(fileName, IoErrorCode));
    IoErrorCode = 0;
    return;
  }
  const BaseFormatObj& f = *b.format;
  const size_t from = f.columns[static_cast<size_t>(c1)].offset;
  const size_t last = f.columns[static_cast<size_t>(c2)].offset;
  // Bytes from the start of column c1 to the end of c2: offsets 10 and 20 with a last width of 5
  // give a span of 15.
  const size_t span = last + f.columns[static_cast<size_t>(c2)].width - from;
  // Separated lines are split whole, so that no field is cut off before it is seen; a
  // line of fixed places is read a little past the block, where a number of the last
  // column may run on.
  const size_t keep = withSeparator ? kImportLineMax : span + kShortTextMax;
  auto nextLine = [&]() {
    std::string line;
    if (!in.Next(line, keep)) {
      SetCurrentError(ConfigurationSays("timp", "Грешка при четене на ") + std::string(fileName));
      IoErrorCode = 0;
    }
    return line;
  };
  // A field written as a number keeps the number rule (fitted or marked, never cut into
  // another); any other (a phone number 0888123456 too) is a text, cut to its column, and
  // how many were cut is said.
  int64_t cutFields = 0;
  RunBasePass(b, r1, r2, true, [&](char* rec, int32_t row) {
    std::string line = nextLine();
    // Gives the copy below its full `span` bytes and overwrites old contents with blanks when the
    // line is short.
    if (line.size() < span) line.resize(span, ' ');
    if (!withSeparator) {
      // The places are copied as they stand. When the line runs on, the last column is written
      // again from its whole tail: "1234567" in 5 places would be left as 12345 by the copy, but
      // is marked as a number too wide by SetRecordCell.
      std::memcpy(rec + from, line.data(), span);
      if (line.size() > span)
        cutFields += SetRecordCell(b, rec, c2, std::string_view(line).substr(last - from), row);
      return true;
    }
    // The padded line is never empty, so a missing line blanks the first column.
    std::string_view rest = line;
    // Stops when the fields run out, so columns after the last field keep what they held; fields
    // beyond c2 are ignored.
    for (int32_t c = c1; c <= c2 && !rest.empty(); ++c) {
      const size_t cut = rest.find(sep);
      cutFields += SetRecordCell(b, rec, c, rest.substr(0, cut), row);
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    return true;
  });
  SayCutFields(cutFields);
}

// The name is cut to 80 characters, and error 75 carries that same name when the file cannot be
// removed.
void DeleteBaseFile(std::string_view name) {
  const std::string n = CutText(name, 80);
  if (platform::RemoveNativeFile(platform::ResolvePath(n)) != 0) SetCurrentErrorNumberText(75, n);
}

// Removes the data file first and the format only if no error is pending, so a data file that
// could not be deleted keeps the format needed to read it. A file that does not exist is passed
// over without an error, and an open base is refused before anything is removed.
void DeleteBase(std::string_view name) {
  const std::string n = CutText(EnsureBsfExtension(name), 80);
  if (RefuseOpenBaseFile(n)) return;
  if (platform::FileExists(n)) DeleteBaseFile(n);
  const std::string fmt = ApplyFileExtension(n, "FMT", true);
  if (!CurrentError.flag && platform::FileExists(fmt)) DeleteBaseFile(fmt);
}

}  // namespace kv
