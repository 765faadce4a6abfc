#pragma once
// IMPLODE: a table compressed column by column. A plain column keeps its text; a
// dictionary column stores the position of its value in a sorted dictionary of the
// column's distinct values, in one or two bytes. An implosion writes the code table
// NAME.IMP, the description NAME.IFM and the dictionaries, as table files or all in one
// bag NAME.BAG; an explosion reads them back into the table they came from.
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

enum ImpColumnType : int32_t {
  kImpPlain = 0,
  kImpDict = 1,        // "D": a dictionary table of its own
  kImpDictShared = 2,  // "D2": the dictionary of an earlier "D" column
  kImpMemory = 10,     // "M": an index in memory, written out as a dictionary
  kImpMemoryWide = 11, // "M1": the same with room for twice the rows
  kImpMemoryShared = 12
};

constexpr int32_t kImpMaxColumns = 180;

// The verbs; failures are run errors.
void ImplodeInit(std::string_view name, bool bagMode);
void ImplodeOpen(std::string_view name);
void ImplodeColumn(int32_t index, std::string_view name, int32_t offset, std::string_view typeWord);
void ImplodePass(int pass);  // 1 ANALIZE, 2 WRITE
void ImplodeRead();
void ImplodeClose();
bool IsImplosionOpen();

// Checks an .IFM image; the column count, or -1 when it is damaged. For the fuzzer and
// the reader alike.
int32_t ParseIfmImage(std::string_view bytes);

}  // namespace qdw
