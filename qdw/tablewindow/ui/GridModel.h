#pragma once
// The shown table as a Qt model: rows and columns from the open table, cells read on
// demand through a small cache of whole records, so a view of a million rows reads only
// the rows it shows. Writes go through the table engine and drop the cached row; a write
// of the file by anyone else (its change mark) drops them all.
// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

class GridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit GridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void SetTable(BaseFileObj* table);  // nullptr: no table
  BaseFileObj* Table() const { return table_; }
  // Re-reads the row count from the record file (other instances may append rows).
  void RefreshRowCount();
  // The table as its files are now, when another program (or another table object of
  // this one) changed them: the rows cached are dropped, the rows counted again, new
  // files read again, and the model reset. True when anything moved; the view then lays
  // itself out and redraws.
  bool FollowTable();

  // The raw record of a row (record size bytes), nullptr when it cannot be read.
  const char* Record(int32_t row) const;
  // The cell's text, blanks kept (cp1251).
  std::string Cell(int32_t row, int32_t column) const;
  // Stores through the engine; false and the error pending when the write failed.
  bool StoreCell(int32_t row, int32_t column, const std::string& text);
  void ForgetRows();

  int64_t RecordReads() const { return reads_; }  // records read from the file so far

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  static constexpr size_t kCachedRows = 512;
  BaseFileObj* table_ = nullptr;
  mutable std::unordered_map<int32_t, std::pair<std::string, std::list<int32_t>::iterator>> cache_;
  mutable std::list<int32_t> order_;  // most recent first
  mutable uint64_t cachedMark_ = 0;   // the file's change mark when the rows were read
  uint32_t seenTurn_ = 0;             // the table's followTurn the model was reset for
  mutable int64_t reads_ = 0;
};

}  // namespace qdw
