#pragma once
// Values brought into the current table from another table, rows matched by a key column
// in each: a nested scan, row numbers, a binary search in the current table sorted by
// its key (with or without inserting missing keys and adding values), a validity-date
// lookup, double-entry posting to account rows, and balance columns.
#include <cstdint>
#include <string_view>

namespace qdw {

// Operation codes: 0 equal keys, 10 keys differing from other row r1O, 1 row numbers,
// 200 sorted lookup, 100 sorted sum-insert, 110 by date, 101 and 102 posting (102 then
// balances), 104 balances only.
void LookupFromTable(std::string_view other, int32_t keyO, int32_t c1O, int32_t c2O, int32_t keyC, int32_t destC,
                     int32_t r1C, int32_t r2C, int32_t operation, int32_t r1O, int32_t r2O);
// Rows first..last of the current table: debit/credit pairs netted and closing balances
// from column b on. A mode above 10 subtracts the turnover; above 1 two series.
void BalanceColumns(int32_t b, int32_t firstRow, int32_t lastRow, int32_t mode);
// One row: columns k, k+s, .., k+5s; returns the closing difference e. `remembered` is the
// first series' e when this is the second series of a pair, else null; `row` is the
// record's row, named when a number does not fit.
double BalanceRow(const struct BaseFileObj& t, char* record, int32_t k, int32_t s, bool format, bool subtract,
                  int32_t width, const double* remembered, int32_t row = 0);

}  // namespace qdw
