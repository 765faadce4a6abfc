#pragma once
// Variable tables, the rules for variable and label names, the declaration lines shared by
// the configuration file, scripts and the compiler, and the label table of a compiled
// program. Tables never grow beyond their capacity: the next entry is refused.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/KvStream.h"
#include "kv/foundation/ValueList.h"

namespace kv {

constexpr int32_t kVarTableCapacity = 500;
constexpr size_t kVarNameMax = 80;
constexpr int32_t kLabelSetCapacity = 100;
constexpr int32_t kVarTableStackCapacity = 100;
// Bytes one entry stands for in the managed-memory count.
constexpr int32_t kVarEntryBytes = 16;

struct KvVarEntry {
  HeapString name;  // upper case; none when the table keeps no names
  TypedValue value;
};

struct KvVarType {
  std::string name;
  std::vector<KvVarEntry> entries;  // entry n is entries[n - 1]
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t entryBytes = 0;
  uint8_t keepNames = 1;

  KvVarType() = default;
  ~KvVarType();
  KvVarType(const KvVarType&) = delete;
  KvVarType& operator=(const KvVarType&) = delete;
};

// The system's own variables, from start to stop.
extern KvVarType Globals;
// The running script's table (none outside scripts); FindVarValue without a table uses it.
extern KvVarType* ScriptVarTable;

void InitVarTable(KvVarType& table, int32_t capacity, std::string_view name);
void DoneVarTable(KvVarType& table);
// Creates a 500-entry table into an empty variable / frees and clears it; a variable in
// the wrong state gets error 22.
void NewVarTable(KvVarType*& variable, std::string_view name);
void FreeVarTable(KvVarType*& variable);

// False (error 1 pushed) when the table is full.
bool AddVariable(KvVarType& table, std::string_view name, const TypedValue& value);
void RemoveVariable(KvVarType& table, int32_t n);
void ClearVarTable(KvVarType& table);
int32_t FindVarIndex(const KvVarType& table, std::string_view name);
// Entry n (1-based); nullptr outside 1..count.
inline KvVarEntry* GetVarTableItem(KvVarType& table, int32_t n) {
  if (n < 1 || n > table.count) return nullptr;
  return &table.entries[static_cast<size_t>(n - 1)];
}
double GetVarNumber(const KvVarType& table, int32_t n);
// The text of a text entry; a number entry or n out of range gives the empty text.
std::string GetVarText(const KvVarType& table, int32_t n);
std::string GetVarTextByName(const KvVarType& table, std::string_view name);
// The entry's own kind decides which of the two is stored. True when n is out of range.
bool SetVarValue(KvVarType& table, int32_t n, std::string_view text, double number);
void CopyVarTable(KvVarType& target, const KvVarType& source);

// The value-list resolvers: `out` keeps kind 0 when nothing is found.
void FindVarValue(KvVarType* table, std::string_view name, TypedValue& out);
void FindGlobalValue(std::string_view name, TypedValue& out);
std::string GetVarTextByHook(KvVarType* table, std::string_view name);

// Saves the current script table while a program runs. A full stack posts the internal
// error and keeps the table out.
void PushVarTable(KvVarType* table);
KvVarType* PopVarTable();
// Frees every table still on that stack and empties Globals.
void ResetGlobals();
// Adds PI, E and STRINGDELIMITER to Globals / to a table (every script has them too).
void InitGlobals();
void AddPredefinedVariables(KvVarType& table);

void WriteVarTable(const KvVarType& table, TKvStream& stream);
void ReadVarTable(KvVarType& table, TKvStream& stream);

bool CheckVarName(std::string_view name, std::string& errorText);
bool CheckNewVarName(std::string_view name, const KvVarType* table, std::string& errorText);

struct DeclarationResult {
  bool error = false;
  int32_t count = 0;
  // One character per declared variable: '0' plain, '1' @number, '2' @text.
  std::string signature;
  std::string errorText;
};
// A name on `redeclarable` that the table holds already is declared once more: it takes the
// declaration's value and kind, and leaves the list (so a second declaration is refused).
DeclarationResult ParseDeclarationLine(std::string_view line, KvVarType& table,
                                       std::vector<std::string>* redeclarable = nullptr);

struct TLabelEntry {
  std::string name;
  int32_t position = -1;
};

struct TLabelSet {
  std::vector<TLabelEntry> labels;
  int32_t allocatedBytes = 0;
  int32_t count = 0;
};

void InitLabelSet(TLabelSet& set);
void DoneLabelSet(TLabelSet& set);
// False when the set already holds 100 labels (the label is not added).
bool AddLabel(TLabelSet& set, std::string_view name);
int32_t FindLabel(const TLabelSet& set, std::string_view name);
void SetLabelPosition(TLabelSet& set, std::string_view name, int32_t position);
void WriteLabelSet(const TLabelSet& set, TKvStream& stream);
void ReadLabelSet(TLabelSet& set, TKvStream& stream);
// True on an invalid name (which stops the line); `count` gets the labels added.
bool ParseLabelLine(std::string_view line, TLabelSet& set, int32_t& count);

int32_t TypeSize(uint8_t kind);

}  // namespace kv
