#include "qdw/commands/BlockSort.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/RecordFile.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

int64_t DateSortKey(std::string_view text) {
  const std::string t = TrimBlanks(text);
  std::string day, rest, month, year;
  if (t.find('.') == std::string::npos) return 0;
  SplitAtChar(t, '.', day, rest);
  SplitAtChar(rest, '.', month, year);
  auto part = [](const std::string& s) -> int64_t {
    int32_t v = 0;
    return ReadIntegerText(s, v) ? v : 0;
  };
  const int64_t d = part(day), m = part(month);
  if (d == 0 && m == 0) return 0;
  return d + 100 * m + 10000 * part(year);
}

namespace {

// The rows are sorted in memory and written back in place once, in large writes: a sort
// read record by record would cost a positioned read per comparison, and one stopped
// half way through its exchanges would leave rows lost or doubled.
// A sort item is a row's key and its index in the rows read: 16 bytes, so that the
// partition moves little; text keys keep their first 8 bytes here, big-endian.
template <class Key>
struct SortItem {
  Key key;
  int32_t row;
};

// Whether a sorts after b, for each order; text keys past their first 8 bytes are
// compared in the key texts.
struct TextAfter {
  const char* keys;
  size_t keyWidth;
  bool descending;
  bool operator()(const SortItem<uint64_t>& a, const SortItem<uint64_t>& b) const {
    int c = a.key < b.key ? -1 : (a.key > b.key ? 1 : 0);
    if (c == 0 && keyWidth > 8)
      c = std::memcmp(keys + static_cast<size_t>(a.row) * keyWidth + 8, keys + static_cast<size_t>(b.row) * keyWidth + 8,
                      keyWidth - 8);
    return descending ? c < 0 : c > 0;
  }
};
template <class Key>
struct KeyAfter {
  bool descending;
  bool operator()(const SortItem<Key>& a, const SortItem<Key>& b) const {
    return descending ? a.key < b.key : a.key > b.key;
  }
};

// Progress goes to the window when its percentage changes, not every 100th call: each
// report repaints the gauge and takes the window's events, which made a long sort in the
// window many times slower than the sort itself.
struct SortProgress {
  int64_t calls = 0;
  int64_t base = 1;
  int64_t shown = -1;
  bool aborted = false;
  void Step() {
    if (++calls % 100 != 0) return;
    const int64_t percent = calls * 100 / base;
    if (percent != shown && percent <= 100) {
      shown = percent;
      ReportWindowProgressMain(static_cast<int>(percent));
    }
    if (AbortFlag != 0) aborted = true;
  }
};

// Hoare's partition around the middle row; the smaller part recurses, the larger is
// taken by the loop, so the depth stays below log2 of the row count. The comparison is
// a type of its own, so that each order compiles to its own loop.
template <class Item, class After>
void QuickSortRows(Item* a, int64_t low, int64_t high, const After& after, SortProgress& p) {
  while (low < high) {
    p.Step();
    if (p.aborted) return;
    const Item pivot = a[low + (high - low) / 2];
    int64_t i = low, j = high;
    do {
      while (after(pivot, a[i])) ++i;
      while (after(a[j], pivot)) --j;
      if (i <= j) {
        if (i < j) std::swap(a[i], a[j]);
        ++i, --j;
      }
    } while (i <= j);
    if (j - low < high - i) {
      if (low < j) QuickSortRows(a, low, j, after, p);
      low = i;
    } else {
      if (i < high) QuickSortRows(a, i, high, after, p);
      high = j;
    }
  }
}

// The rows' order after the sort, as indexes into the rows read; empty when the user
// stopped it.
template <class Key, class After, class KeyOf>
std::vector<int32_t> SortedOrder(int32_t n, const After& after, KeyOf keyOf, SortProgress& p) {
  auto items = std::make_unique_for_overwrite<SortItem<Key>[]>(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) items[static_cast<size_t>(i)] = SortItem<Key>{keyOf(i), i};
  QuickSortRows(items.get(), 0, n - 1, after, p);
  std::vector<int32_t> order;
  if (p.aborted) return order;
  order.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = items[static_cast<size_t>(i)].row;
  return order;
}

bool IsOrder(char c) { return c == '+' || c == '-' || c == '>' || c == '<' || c == '/' || c == '\\'; }

uint64_t BigEndianPrefix(const char* key, size_t width) {
  uint64_t p = 0;
  for (size_t k = 0; k < 8; ++k) p = (p << 8) | (k < width ? static_cast<unsigned char>(key[k]) : 0u);
  return p;
}

}  // namespace

void SortBlock(char order, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t key1, int32_t key2, int32_t key3) {
  // No order at all is a missing option, not a character to show.
  if (order == '\0') return SetRunErrorWithText(12, "+ - > < / \\");
  if (!IsOrder(order)) return SetRunErrorWithText(27, std::string(1, order));
  const bool text = order == '+' || order == '-';
  if (!text && (key2 != 0 || key3 != 0)) return SetRunErrorNumber(28);
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return;
  auto inBlock = [&](int32_t k) { return k >= c1 && k <= c2; };
  if (!inBlock(key1) || (text && ((key2 != 0 && !inBlock(key2)) || (key3 != 0 && !inBlock(key3)))))
    return SetRunErrorNumber(29);
  // From the first row read to the last written no other program writes the table, and
  // every program that holds it keeps its file: the rows are put back in place.
  TableWriteHold hold(*t);
  if (!hold || !IsBlockInTable(*t, r1, c1, r2, c2)) {
    if (hold && !IsRunErrorSet()) SetRunErrorNumber(7);
    return MoveErrorsToRunError("");
  }
  std::vector<int32_t> keyColumns{key1};
  if (text && key2 > 0) {
    keyColumns.push_back(key2);
    if (key3 > 0) keyColumns.push_back(key3);
  }

  const int32_t n = r2 - r1 + 1;
  const size_t rs = static_cast<size_t>(t->format->recordSize);
  const ColumnEntry& first = t->format->columns[static_cast<size_t>(c1)];
  const ColumnEntry& last = t->format->columns[static_cast<size_t>(c2)];
  const size_t from = first.offset, span = static_cast<size_t>(last.offset + last.width) - first.offset;
  size_t keyWidth = 0;
  for (int32_t k : keyColumns) keyWidth += t->format->columns[static_cast<size_t>(k)].width;

  // Every byte of these is written before it is read: no time goes into clearing them.
  std::unique_ptr<char[]> rows, keys;
  try {
    rows = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(n) * rs);
    if (text) keys = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(n) * keyWidth);
  } catch (const std::bad_alloc&) {
    return SetRunErrorWithText(237, t->dataFileName);  // not a fault of the disk
  }
  if (StoppedByUser()) return;
  // The block's rows in one read, straight into place.
  if (!t->file.Seek(r1) || !t->file.Read(rows.get(), static_cast<size_t>(n))) {
    const int io = t->file.TakeIoResult();
    RecordedIoError = 0;
    return SetRunError(ReadErrorText(t->dataFileName, platform::ResultOfRowRead(io != 0 ? io : platform::kIoReadError)));
  }

  auto record = [&](int32_t i) { return rows.get() + static_cast<size_t>(i) * rs; };
  SortProgress progress;
  progress.base = (r2 - r1) / 2 + 1;
  std::vector<int32_t> sorted;
  try {
    if (text) {
      for (int32_t i = 0; i < n; ++i) {
        char* key = keys.get() + static_cast<size_t>(i) * keyWidth;
        for (int32_t k : keyColumns) {
          const std::string_view cell = RecordFieldView(*t, record(i), k);
          std::memcpy(key, cell.data(), cell.size());
          key += cell.size();
        }
      }
      const TextAfter after{keys.get(), keyWidth, order == '-'};
      sorted = SortedOrder<uint64_t>(
          n, after, [&](int32_t i) { return BigEndianPrefix(keys.get() + static_cast<size_t>(i) * keyWidth, keyWidth); },
          progress);
    } else if (order == '>' || order == '<') {
      sorted = SortedOrder<double>(n, KeyAfter<double>{order == '<'}, [&](int32_t i) {
        double x = 0;
        CellNumber(RecordFieldView(*t, record(i), key1), x);
        return x;
      }, progress);
    } else {
      sorted = SortedOrder<int64_t>(n, KeyAfter<int64_t>{order == '\\'},
                                   [&](int32_t i) { return DateSortKey(RecordFieldView(*t, record(i), key1)); }, progress);
    }
  } catch (const std::bad_alloc&) {
    return SetRunErrorWithText(237, t->dataFileName);  // not a fault of the disk
  }
  if (progress.aborted) return;  // stopped by the user: the table stays as it was
  // A cell of "*" has no number to sort by: the rows stay, and the line says why.
  if (NumberCellNotes != 0 && (order == '>' || order == '<')) return;

  // The rows take their places in memory, one cycle of the order at a time, and go back
  // in place with one write: the file stays the file every program holding the table has
  // open, and a write that fails leaves every row where it was. Each row keeps its own
  // columns outside the block.
  std::vector<bool> placed(static_cast<size_t>(n));
  std::vector<char> held(span);
  for (int32_t start = 0; start < n; ++start) {
    if (placed[static_cast<size_t>(start)] || sorted[static_cast<size_t>(start)] == start) continue;
    std::memcpy(held.data(), record(start) + from, span);
    for (int32_t j = start;;) {
      placed[static_cast<size_t>(j)] = true;
      const int32_t k = sorted[static_cast<size_t>(j)];
      if (k == start) {
        std::memcpy(record(j) + from, held.data(), span);
        break;
      }
      std::memcpy(record(j) + from, record(k) + from, span);
      j = k;
    }
  }
  if (!t->file.Seek(r1) || !t->file.Write(rows.get(), static_cast<size_t>(n))) {
    RecordedIoError = 0;
    return SetRunWriteError(t->dataFileName, t->file.TakeIoResult());
  }
  MoveErrorsToRunError("");
}

}  // namespace qdw
