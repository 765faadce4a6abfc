#include "qdw/commands/BlockSort.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/TableRebuild.h"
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

// The rows are sorted in memory and the table written anew once: a sort read record by
// record would cost a positioned read per comparison, and one interrupted half way
// through its exchanges would leave rows lost or doubled.
struct SortItem {
  uint64_t prefix;  // text orders: the first 8 key bytes, big-endian; else unused
  int64_t whole;    // date orders
  double number;    // number orders
  int32_t row;      // index into the rows read
};

struct SortRun {
  const char* keys = nullptr;  // text keys, keyWidth bytes per row
  size_t keyWidth = 0;
  char order = '+';
  int64_t calls = 0;
  int64_t progressBase = 1;
  bool aborted = false;

  // 1 when a sorts after b by the order, else 0.
  bool After(const SortItem& a, const SortItem& b) const {
    switch (order) {
      case '+':
      case '-': {
        int c = a.prefix < b.prefix ? -1 : (a.prefix > b.prefix ? 1 : 0);
        if (c == 0 && keyWidth > 8)
          c = std::memcmp(keys + static_cast<size_t>(a.row) * keyWidth + 8, keys + static_cast<size_t>(b.row) * keyWidth + 8,
                          keyWidth - 8);
        return order == '+' ? c > 0 : c < 0;
      }
      case '>': return a.number > b.number;
      case '<': return a.number < b.number;
      case '/': return a.whole > b.whole;
      default: return a.whole < b.whole;
    }
  }

  // Hoare's partition around the middle row; the smaller part recurses, the larger is
  // taken by the loop, so the depth stays below log2 of the row count.
  void QuickSortRows(SortItem* a, int64_t low, int64_t high) {
    while (low < high) {
      if (++calls % 100 == 0) {
        ReportWindowProgressMain(static_cast<int>(calls * 100 / progressBase));
        if (AbortFlag != 0) aborted = true;
      }
      if (aborted) return;
      const SortItem pivot = a[low + (high - low) / 2];
      int64_t i = low, j = high;
      do {
        while (After(pivot, a[i])) ++i;
        while (After(a[j], pivot)) --j;
        if (i <= j) {
          if (i < j) std::swap(a[i], a[j]);
          ++i, --j;
        }
      } while (i <= j);
      if (j - low < high - i) {
        if (low < j) QuickSortRows(a, low, j);
        low = i;
      } else {
        if (i < high) QuickSortRows(a, i, high);
        high = j;
      }
    }
  }
};

bool IsOrder(char c) { return c == '+' || c == '-' || c == '>' || c == '<' || c == '/' || c == '\\'; }

uint64_t BigEndianPrefix(const char* key, size_t width) {
  uint64_t p = 0;
  for (size_t k = 0; k < 8; ++k) p = (p << 8) | (k < width ? static_cast<unsigned char>(key[k]) : 0u);
  return p;
}

}  // namespace

void SortBlock(char order, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t key1, int32_t key2, int32_t key3) {
  if (!IsOrder(order)) return SetRunErrorWithText(27, std::string(1, order));
  const bool text = order == '+' || order == '-';
  if (!text && (key2 != 0 || key3 != 0)) return SetRunErrorNumber(28);
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return;
  auto inBlock = [&](int32_t k) { return k >= c1 && k <= c2; };
  if (!inBlock(key1) || (text && ((key2 != 0 && !inBlock(key2)) || (key3 != 0 && !inBlock(key3)))))
    return SetRunErrorNumber(29);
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

  std::vector<char> rows, keys;
  std::vector<SortItem> items;
  try {
    rows.resize(static_cast<size_t>(n) * rs);
    items.resize(static_cast<size_t>(n));
    if (text) keys.resize(static_cast<size_t>(n) * keyWidth);
  } catch (const std::bad_alloc&) {
    return SetRunErrorWithText(8, "(memory)");
  }

  {
    BlockWalk walk(*t, r1, r2);
    size_t at = 0;
    while (walk.Next()) {
      const size_t bytes = static_cast<size_t>(walk.Count()) * rs;
      std::memcpy(rows.data() + at, walk.Record(0), bytes);
      at += bytes;
    }
    if (walk.Failed() || at != rows.size()) {
      RecordedIoError = 0;
      return SetRunErrorNumber(8);
    }
  }

  for (int32_t i = 0; i < n; ++i) {
    const char* record = rows.data() + static_cast<size_t>(i) * rs;
    SortItem& item = items[static_cast<size_t>(i)];
    item = SortItem{0, 0, 0, i};
    if (text) {
      char* key = keys.data() + static_cast<size_t>(i) * keyWidth;
      for (int32_t k : keyColumns) {
        const std::string_view cell = RecordFieldView(*t, record, k);
        std::memcpy(key, cell.data(), cell.size());
        key += cell.size();
      }
      item.prefix = BigEndianPrefix(keys.data() + static_cast<size_t>(i) * keyWidth, keyWidth);
    } else if (order == '>' || order == '<') {
      CellNumber(RecordFieldView(*t, record, key1), item.number);
    } else {
      item.whole = DateSortKey(RecordFieldView(*t, record, key1));
    }
  }

  SortRun run;
  run.keys = keys.data();
  run.keyWidth = keyWidth;
  run.order = order;
  run.progressBase = (r2 - r1) / 2 + 1;
  run.QuickSortRows(items.data(), 0, n - 1);
  if (run.aborted) return;  // stopped by the user: the table stays as it was

  // The sorted rows: each keeps its own columns outside the block.
  std::vector<char> sorted;
  try {
    sorted = rows;
  } catch (const std::bad_alloc&) {
    return SetRunErrorWithText(8, "(memory)");
  }
  for (int32_t i = 0; i < n; ++i) {
    const size_t source = static_cast<size_t>(items[static_cast<size_t>(i)].row);
    if (source != static_cast<size_t>(i))
      std::memcpy(sorted.data() + static_cast<size_t>(i) * rs + from, rows.data() + source * rs + from, span);
  }
  // The table is written anew beside its file and replaces it only when whole: a write
  // that fails half way (a full disk) leaves every row where it was.
  TableRebuild out;
  const bool ok = out.Begin(t->dataFileName, static_cast<int32_t>(rs), nullptr) && CopyRecords(*t, 0, r1 - 1, out) &&
                  out.Write(sorted.data(), n) && CopyRecords(*t, r2 + 1, t->rowCount, out) && out.Commit();
  RecordedIoError = 0;
  if (!ok) return SetRunErrorNumber(8);
  ReloadCurrentTable();
  MoveErrorsToRunError("");
}

}  // namespace qdw
