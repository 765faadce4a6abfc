#pragma once
// Block operations on the current base: sums, counts, fills, numbering, number formats,
// column arithmetic, searches and text export and import (KvBlockPro.cpp); rows,
// columns, block moves, copies between bases and sorting (KvBlockProRows.cpp).
// Blocks are first row, first column, last row, last column, counted from 1.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct BaseFileObj;
struct IArrayObj;

// Cells and values (KvBlockPro.cpp).
double BlockSum(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
int32_t BlockCount(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
// Every cell of the block gets the value: a number's text (`number`) keeps the number
// rule of cells, a text is cut to the column.
void FillBlock(std::string_view text, int32_t r1, int32_t c1, int32_t r2, int32_t c2, bool number = false);
void NumberBlockRows(char direction, std::string_view suffix, int32_t r1, int32_t r2, int32_t column);
void FormatBlockNumbers(bool cutZeros, bool zeroPad, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t width,
                        int32_t decimals);
void ColumnArithmetic(char op, int32_t a, int32_t b, int32_t result, int32_t r1, int32_t r2);
double ApplyArithmetic(char op, double x, double y);
int32_t FindColumnValue(std::string_view key, int32_t startRow, int32_t column, int32_t mode);
bool SearchBaseText(std::string_view key, int32_t& row);
void ExportBlockText(std::string_view fileName, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t separator);
void ImportBlockText(std::string_view fileName, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t separator);
void DeleteBase(std::string_view name);
void DeleteBaseFile(std::string_view name);

// A cell that reads as a decimal number (trimmed: sign, digits, point, exponent).
bool CellNumber(std::string_view cell, double& value);

// Rows, columns, moves and sorting (KvBlockProRows.cpp).
// The most block bytes a sort holds in memory; larger blocks are put in order on disk.
extern uint64_t SortMemoryBudget;
void AppendBaseRows(BaseFileObj*& cell, int32_t k);
void TruncateBase(BaseFileObj*& cell, int32_t n);
void InsertBaseRows(int32_t row, int32_t n);
void DeleteBaseRows(int32_t row, int32_t n);
void ChangeBaseColumns(int32_t kind, int32_t p, int32_t q);
void SplitBaseColumn(int32_t column, int32_t width);
void JoinBaseColumns(int32_t column);
void ShiftBlockColumns(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t k);
void MoveBlockRows(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t dr, int32_t dc);
void CopyBlockWithin(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t dr, int32_t dc);
void CopyBlock(std::string_view source, std::string_view target, int32_t r1, int32_t c1, int32_t r2, int32_t c2,
               int32_t dr, int32_t dc);
void SortBlock(char order, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t key1, int32_t key2, int32_t key3);
void CreateBaseFromColumns(BaseFileObj& source, std::string_view name, int32_t c1, int32_t c2);
void CreateBaseFromList(std::string_view name, std::string_view formatName, const IArrayObj& widths);
void RenameBase(std::string_view oldName, std::string_view newName);

}  // namespace kv
