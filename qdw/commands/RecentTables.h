#pragma once
// The recent-tables list as a two-column table file, and the current table's work record
// put into the table as a new row.
#include <cstdint>
#include <string_view>

namespace qdw {

struct HardStack;

// Row i holds the i-th newest entry: its file name in column 1, the status texts in
// column 2. Errors of the table routines stay posted.
void WriteTableStackFile(const HardStack& list, std::string_view fileName);
// The work record becomes row count + 1 (error 26 posted when it cannot be written).
void AppendWorkRecord();
// The work record becomes row round(x); later rows move down one. Run error 25 outside
// 0..row count + 1, 8 when moving the rows fails.
void InsertWorkRecordAt(double x);

}  // namespace qdw
