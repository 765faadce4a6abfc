#pragma once
// The names, numbers and signatures of the command language's built-in functions.
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

constexpr int kFuncCapacity = 200;
constexpr int kBuiltInFuncCount = 73;
constexpr int kFuncNameLength = 30;

struct FuncEntry {
  int32_t resultKind = 0;  // 1 number, 2 text
  std::string name;        // upper case, at most 30
  // Counted block: length byte = argument count, then one kind (1 or 2) per argument.
  unsigned char* argKinds = nullptr;
};

struct FuncObj {
  int32_t count = 0;
  int32_t builtInCount = 0;
  FuncEntry entries[kFuncCapacity];  // function n is entries[n - 1]
};

// Enters the built-in functions 1..73 in number order.
void FuncObjInit(FuncObj& table);
void FuncObjDone(FuncObj& table);
// `kinds` holds one byte per argument. A 201st entry is an internal fault that ends the
// program ("mfunc too much").
void AddFuncEntry(FuncObj& table, int32_t resultKind, std::string_view name, std::string_view kinds);
void RemoveLastFunc(FuncObj& table);
// Highest entry number whose name equals the upper-cased name; 0 when none.
int FindFunctionName(const FuncObj& table, std::string_view name);

// Entry n (1..count), or null.
const FuncEntry* FunctionAt(const FuncObj& table, int n);
// The argument kinds of an entry as bytes, one per argument.
std::string FunctionArgKinds(const FuncEntry& e);

}  // namespace qdw
