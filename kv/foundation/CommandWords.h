#pragma once
// The keyword tables of the system's languages and windows, and the loading of the
// interface texts. Most tables come from small word files beside the program; the
// editor, pixel-editor, text-object, communicator and HPGL words are built in. Lookups
// upper-case the word with the cp1251 map and compare it exactly, from the last entry of
// the table down, so a word that stands twice is found at its later entry.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// Table numbers (GetCommandWord, FindTableWord, ClassifyCommandWord kinds).
constexpr int kBaseWords = 1;
constexpr int kBlockWords = 2;
constexpr int kEditWords = 3;
constexpr int kPixelEditorWords = 4;
constexpr int kGlobalWords = 5;
constexpr int kCompWords = 6;
constexpr int kConfWords = 7;
constexpr int kDialogWords = 8;
constexpr int kTextObjectWords = 9;

// Entries searched per table; the tables hold 100 entries each.
constexpr int kBaseWordCount = 35;
constexpr int kBlockWordCount = 1;
constexpr int kEditWordCount = 55;
constexpr int kPixelEditorWordCount = 22;
constexpr int kGlobalWordCount = 30;
constexpr int kCompWordCount = 24;
constexpr int kConfWordCount = 21;
constexpr int kDialogWordCount = 21;
constexpr int kTextObjectWordCount = 14;
constexpr int kNetWordCount = 11;
constexpr int kHpglWordCount = 8;

constexpr int kWordTableSize = 100;
constexpr size_t kWordMaxLength = 12;   // an entry is a string[12]
constexpr int kWordRecordSize = 10;     // a word file record

// Entry n (1..100) in index n; index 0 is never used.
using CommandWordTable = std::array<std::string, kWordTableSize + 1>;

// The word files. Empty names stand for "KvCommandWords<area>.bsf" in ProgramDir; the
// system start sets them with the other default file names. The Edit and PixE files
// are required at start-up but no table is read from them.
extern std::string BaseWordFileName;
extern std::string BlockWordFileName;
extern std::string EditWordFileName;
extern std::string PixelEditorWordFileName;
extern std::string GlobalWordFileName;
extern std::string CompWordFileName;
extern std::string ConfWordFileName;
extern std::string DialogWordFileName;
// The effective name of a word file: area "Base", "Block", "Edit", "PixE", "Global",
// "Comp", "Conf" or "Dialog".
std::string CommandWordFile(std::string_view area);

// Fills every table: Base, Block, Edit, PixE, Comp, Global, Conf, Dialog, text objects,
// communicator, HPGL. A pending error stops the loading; a record that cannot be read
// becomes the first 12 characters of the read-error text, so that table's real words
// are not found.
void LoadCommandWords();
// Empties every table (tests start over with it).
void ClearCommandWords();

// Index (1..count) of the word among entries 1..count, the later entry winning; 0 when
// absent. The word is upper-cased, not trimmed.
int FindCommandWord(const CommandWordTable& table, int count, std::string_view word);

int FindBaseCommandWord(std::string_view word);
int FindBlockCommandWord(std::string_view word);
int FindEditCommandWord(std::string_view word);
int FindPixelEditorWord(std::string_view word);
int FindGlobalCommandWord(std::string_view word);
int FindCompCommandWord(std::string_view word);
int FindConfigWord(std::string_view word);
int FindDialogCommandWord(std::string_view word);
int FindTextObjectWord(std::string_view word);
int FindNetWord(std::string_view word);
int FindHpglWord(std::string_view word);

// Looks the word up in Global, Conf, Edit, Comp and Base, in that order; kind is the
// first table that knows it (5, 7, 3, 6 or 1) and index its entry. False, with kind and
// index 0, when none does.
bool ClassifyCommandWord(std::string_view word, int& kind, int& index);

// Word n of table 1..9; the empty text for any other table or n outside 1..100.
std::string GetCommandWord(int table, int n);
// The communicator and HPGL words, which have no table number: n outside the table
// gives the empty text.
std::string GetNetWord(int n);
std::string GetHpglWord(int n);

// The index by the finder of table 1, 2, 3, 4, 5, 6, 7 or 9; any other number (the
// Dialog table 8 included) gives 0. The shape of the word-lookup hook.
int32_t FindTableWord(std::string_view word, int32_t table);

// Reads the interface texts from the system message file (50-byte records; record 0
// leads, records 1..379 are the texts). Does nothing while an internal error is set. A
// file that cannot be opened or read, or that is not exactly 380 records long, sets the
// internal error "Error reading file" with the name in double quotes.
void LoadSystemMessages();

}  // namespace kv
