#pragma once
// The four word tables of the command machine: command words (1) and block sub-words (2)
// from the language files of the current language, editor commands (3) and network
// commands (4) built in. The rest of the system stores and dispatches on the numbers.
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

constexpr int kCommandWordCount = 80;
constexpr int kSubWordCount = 16;
constexpr int kEditorWordCount = 44;
constexpr int kNetWordCount = 46;
constexpr size_t kTableWordLength = 12;

// Fills tables 1 to 4 in that order; a table is skipped while an error is pending.
void LoadWordTables();
// Hidden, like all of QdW, so that the program loops reach these without the GOT.
// Changes whenever a table is filled again, so that words looked up once may be kept.
[[gnu::visibility("hidden")]] extern uint32_t WordTablesGeneration;

// word -> its number, 0 when absent. The key is upper-cased but not trimmed; a word held
// twice is found at its higher number.
int LookupCommandWord(std::string_view word);
int LookupSubWord(std::string_view word);
int LookupEditorWord(std::string_view word);
int LookupNetWord(std::string_view word);

// Word n of table 1..4; `word` is left unchanged for another table or an n outside it.
void GetTableWord(int table, int n, std::string& word);
// Number of entries of table 1..4 (0 for another table).
int TableWordCount(int table);

// A received network line: the command number of its first word and the trimmed rest
// (up to 255 characters). 0 with the whole trimmed line as rest when the first word is
// no network word; 0 with `rest` untouched for an empty line.
int SplitNetLine(std::string_view line, std::string& rest);

}  // namespace qdw
