/*
 * Serves the rows and columns of an open table to a Qt view, one cell at a time. A cell the view
 * asks for goes from data() through Cell() to Record(), which finds the whole record in a cache of
 * recent rows or reads it from the file. An edit goes from setData() to StoreCell(), which writes
 * through the engine and drops the cached row. Qt counts rows and columns from 0 and the engine
 * from 1, so the methods Qt calls add 1 on the way in.
 */
#include "qdw/tablewindow/ui/GridModel.h"

#include "platform/qt/QtText.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/tables/NumberCells.h"

namespace qdw {

void GridModel::SetTable(BaseFileObj* table) {
  beginResetModel();
  table_ = table;
  seenTurn_ = table ? table->followTurn : 0;
  cache_.clear();
  order_.clear();
  endResetModel();
}

void GridModel::RefreshRowCount() {
  if (!table_ || !table_->open) return;
  const int64_t records = table_->file.Size();
  if (records < 1 || records - 1 > INT32_MAX) return;
  // One record of the file is not a row: a file of 101 records gives 100 rows.
  const auto rows = static_cast<int32_t>(records - 1);
  if (rows == table_->rowCount) return;
  beginResetModel();
  table_->rowCount = rows;
  cache_.clear();
  order_.clear();
  endResetModel();
}

bool GridModel::FollowTable() {
  if (!table_ || !table_->open) return false;
  // A key, a click or the window's watch: the files are asked what they are now, as a
  // program outside the suite moves no mark. The table may also have followed its files
  // on a write of the grid since the model looked.
  platform::NoteOutsideLook();
  SeeTableFiles(*table_);
  if (table_->followTurn == seenTurn_) return false;
  seenTurn_ = table_->followTurn;
  beginResetModel();
  cache_.clear();
  order_.clear();
  endResetModel();
  return true;
}

// The pointer leads into the cache, so it holds only until the row is evicted or the cache is
// cleared; use or copy it before asking for other rows.
const char* GridModel::Record(int32_t row) const {
  if (!table_ || !table_->open || !table_->format || row < 1 || row > table_->rowCount) return nullptr;
  if (const uint64_t mark = table_->file.MarkNow(); mark != cachedMark_) {
    cache_.clear();
    order_.clear();
    cachedMark_ = mark;
  }
  auto it = cache_.find(row);
  if (it != cache_.end()) {
    // Moving the list node to the front leaves its iterator valid, so the one stored in the cache
    // needs no update.
    order_.splice(order_.begin(), order_, it->second.second);
    return it->second.first.data();
  }
  std::string rec(static_cast<size_t>(table_->format->recordSize) + 1, ' ');
  ++reads_;
  if (!ReadTableRecord(*table_, row, rec.data())) return nullptr;
  // The back of the list is the row unused for longest. It leaves before the new one enters, so
  // the cache stays within kCachedRows.
  if (cache_.size() >= kCachedRows) {
    cache_.erase(order_.back());
    order_.pop_back();
  }
  order_.push_front(row);
  auto& slot = cache_[row];
  slot.first = std::move(rec);
  slot.second = order_.begin();
  return slot.first.data();
}

std::string GridModel::Cell(int32_t row, int32_t column) const {
  const char* rec = Record(row);
  if (!rec || column < 1 || column > table_->format->columnCount) return {};
  return GetRecordField(*table_, rec, column);
}

bool GridModel::StoreCell(int32_t row, int32_t column, const std::string& typed) {
  if (!table_ || !table_->open) return false;
  std::string text = typed;
  if (!FitPersonsCellText(*table_, row, column, text)) return false;
  // Only the cell goes to the file: the row cached here may be older than the file's.
  PutTableCell(*table_, row, column, text);
  auto it = cache_.find(row);
  if (it != cache_.end()) {
    order_.erase(it->second.second);
    cache_.erase(it);
  }
  // An error that was already pending also makes the result false. The view is told of a change
  // either way, so after a failed write it reads the cell again and shows what the file holds.
  const bool ok = !IsErrorPending();
  const QModelIndex i = index(row - 1, column - 1);
  Q_EMIT dataChanged(i, i);
  return ok;
}

void GridModel::ForgetRows() {
  cache_.clear();
  order_.clear();
}

int GridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !table_ || !table_->open ? 0 : table_->rowCount;
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !table_ || !table_->open || !table_->format ? 0 : table_->format->columnCount;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  return platform::ToQString(TrimBlanksSide(Cell(index.row() + 1, index.column() + 1), 2));
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || !table_ || !table_->format) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= table_->format->columnCount) return {};
  // Column entries are counted from 1: section 0 takes columns[1], whose offset and width cut its
  // title out of the title record.
  const ColumnEntry& c = table_->format->columns[static_cast<size_t>(section) + 1];
  return platform::ToQString(TrimBlanks(std::string_view(table_->format->titleRecord.data() + c.offset, c.width)));
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !table_ || !table_->format) return false;
  // The same test as in flags(), repeated because setData() can be called without the view having
  // asked for the flags.
  if (IsCellProtected(*table_->format, index.row() + 1, index.column() + 1)) return false;
  return StoreCell(index.row() + 1, index.column() + 1, platform::FromQString(value.toString()));
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (table_ && table_->format && !IsCellProtected(*table_->format, index.row() + 1, index.column() + 1))
    f |= Qt::ItemIsEditable;
  return f;
}

}  // namespace qdw
