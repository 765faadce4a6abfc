#pragma once
// The named variables of the command language (numbers and texts), their file form, and
// the process-wide objects of the command machine made at system start.
#include <cstdint>
#include <string>
#include <string_view>

#include "qdw/foundation/core/HardStack.h"

namespace qdw {

constexpr int kVariableNameLength = 30;
constexpr int kGlobalVariableCapacity = 500;
// Names always go into the variables file.
constexpr uint8_t kVariableNamesOption = 1;

enum : uint8_t { kVarEmpty = 0, kVarNumber = 1, kVarText = 2 };

struct VarEntry {
  unsigned char name[kVariableNameLength + 1];  // length byte + characters
  uint8_t type;
  double number;
  unsigned char* text;  // counted block of length + 1 bytes, only for type 2
};

// Variables 1..count of a zero-filled block of `capacity` entries; the newest is last.
struct VarObj {
  VarEntry* entries = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t blockSize = 0;
  uint8_t namesFlag = 0;
};

// Hidden, like all of QdW, so that the program loops reach these without the GOT.
// Changes whenever a variable is added or removed in any table, or a table is made or
// freed: a variable's number found under an unchanged generation is still its number.
[[gnu::visibility("hidden")]] extern uint64_t VariableNamesGeneration;

void VarObjInit(VarObj& var, int32_t capacity);
void VarObjDone(VarObj& var);

// Append; the name is cut to 30. Full: run error 92 + name.
void AddNumberVariable(VarObj& var, std::string_view name, double number);
void AddStringVariable(VarObj& var, std::string_view name, std::string_view text);
// Stores into variable i (1..count); the caller makes it a number with ResetVariable.
void SetNumberVariable(VarObj& var, int i, double number);
void ResetVariable(VarObj& var, int i);
// Variable i must be a text variable, else run error 84 + text/i/count.
void SetStringVariable(VarObj& var, int i, std::string_view text);
void DropLastVariable(VarObj& var);
void DeleteVariable(VarObj& var, int i);  // run error 70 + i outside 1..count
void TruncateVariables(VarObj& var, int n);
void ClearVariables(VarObj& var);
// Highest i whose name equals the name cut to 30 (case-sensitive); 0 when none.
int FindVariable(const VarObj& var, std::string_view name);
// By the upper-cased name: true with the text for a text variable, else false and "".
bool GetStringVariable(const VarObj& var, std::string_view name, std::string& text);

// Reading variables: null or a default outside 1..count.
const VarEntry* VariableAt(const VarObj& var, int i);
std::string VariableName(const VarEntry& e);
std::string VariableText(const VarEntry& e);

// The global variables in their file form. Failures set the run error: 1 (missing file),
// 8 (unreadable or cut short), 26 (cannot be written), 43 (bad type), 84, 92.
void SaveVariablesFile(std::string_view fileName);
void LoadVariablesFile(std::string_view fileName);
void CreateZeroCountFile(std::string_view fileName);  // a failed write is the run error

struct FuncObj;

// Made by StartVariables, released by StopVariables.
[[gnu::visibility("hidden")]] extern VarObj* GlobalVariables;
extern FuncObj* FunctionTable;
extern HardStack* RecentTableList;  // 32 x 256, most recent on top
// The text editor's per-kind state stacks, kinds 6, 3, 7 and 2 in this order (32 x 256).
constexpr int kEditorStateStackCount = 4;
extern HardStack* EditorStateStacks[kEditorStateStackCount];
extern HardStack* SpareTextStack;  // 100 x 256

void StartVariables();
void StopVariables();

}  // namespace qdw
