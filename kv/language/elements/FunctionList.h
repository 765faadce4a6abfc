#pragma once
// The callables that expressions reach by name: the 78 built-in functions, the routines
// of imported libraries and the program's own sub-programs, in one list per compile or
// run level. Names resolve from the newest entry back, so a later entry hides a built-in
// function of the same name.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct RunElType;

constexpr int32_t kFunctionListCapacity = 300;
constexpr int32_t kFunctionListStackCapacity = 300;
constexpr int32_t kBuiltinFunctionCount = 78;
constexpr int32_t kFunctionNameMax = 80;

constexpr int32_t kOriginBuiltin = 1;
constexpr int32_t kOriginSubProgram = 2;
constexpr int32_t kOriginLibrary = 3;
constexpr int32_t kOriginUnknown = 4;  // a number beyond the list

// Argument kinds in a signature are the bytes 1 (number) and 2 (text).
constexpr char kArgNumber = '\x01';
constexpr char kArgText = '\x02';

constexpr int32_t kErrFunctionStackEmpty = 3;
constexpr int32_t kErrFunctionListFull = 134;

// One callable; the base of a compiled program.
struct FuncType {
  std::string name;       // upper case, at most 80 bytes
  std::string signature;  // one byte per argument: 1 number, 2 text
  std::string byRefMask;  // one character per argument: "0" value, "1"/"2" reference
  int32_t resultKind = 0;  // 1 number, 2 text, 0 none
  std::unique_ptr<RunElType> runEl;  // none for built-in functions
  int32_t origin = kOriginBuiltin;

  FuncType();
  virtual ~FuncType();
  FuncType(const FuncType&) = delete;
  FuncType& operator=(const FuncType&) = delete;
};

struct FuncListType {
  int32_t capacity = kFunctionListCapacity;
  int32_t fixedCount = 0;  // 78 after loading, plus one per registered library routine
  uint64_t serial = 0;     // the level's own number: no later level has it again
  std::vector<std::unique_ptr<FuncType>> entries;  // entries[0] is function 1

  int32_t count() const { return static_cast<int32_t>(entries.size()); }
};

// The list of the current level; none outside compiles and runs.
FuncListType* CurrentFunctionList();

// Opens a level: the current list (possibly none) is parked and a new list with the
// built-in functions becomes current. A full stack posts an internal error and changes
// nothing.
void PushFunctionList();
// Closes a level: frees the current list and makes the parked one current; with nothing
// parked, error 3 goes on the error stack and no list is current.
void PopFunctionList();
int32_t FunctionListDepth();
// Frees the current and every parked list (system stop; tests).
void FreeFunctionLists();

// Appends an entry and gives its 1-based number; a full list is compile error 134 with
// the name, and gives 0.
int32_t AddFunction(FuncListType& list, std::string_view name, std::string_view signature, int32_t origin,
                    int32_t resultKind, std::string_view byRefMask);
// Number of the newest entry named exactly `name` (already upper case); 0 when absent.
int32_t FindFunction(const FuncListType& list, std::string_view name);
int32_t FindCurrentFunction(std::string_view name);
// FindCurrentFunction in the shape of BuiltinLookupHook (RunTimeHooks.h).
void LookupCurrentFunction(std::string_view name, int32_t& index);
// Entry n (1-based), nullptr outside 1..count.
FuncType* FunctionAt(const FuncListType& list, int32_t n);
// Adds the 78 built-in functions in table order and sets the fixed count to 78.
void LoadBuiltinFunctions(FuncListType& list);

// The built-in table: name, signature (bytes 1 and 2), result kind digit, by-reference mask.
struct BuiltinFunctionRecord {
  const char* name;
  const char* signature;
  const char* resultKind;
  const char* byRefMask;
};
extern const BuiltinFunctionRecord BuiltinFunctionTable[kBuiltinFunctionCount];

}  // namespace kv
