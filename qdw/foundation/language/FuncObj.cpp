/*
 * Holds the function table as a stack of entries: AddFuncEntry puts one on top, RemoveLastFunc
 * takes the top one off, and a function's number is its position counted from 1. FuncObjInit
 * enters the built-in list first, so those numbers stay fixed while later entries come and go
 * above them. Each entry owns a counted block with its argument kinds, got on adding and freed on
 * removal.
 */
#include "qdw/foundation/language/FuncObj.h"

#include <cstring>

#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {
namespace {

struct BuiltIn {
  const char* name;
  int32_t result;
  const char* args;  // "n" number, "t" text
};

// The place in this list is the function's number: SIN is 1, EXECDLL is 73. Inserting or moving a
// row renumbers those after it. A list shorter than the array would leave null argument strings,
// which FuncObjInit reads through.
constexpr BuiltIn kBuiltIns[kBuiltInFuncCount] = {
    {"SIN", 1, "n"},           {"COS", 1, "n"},          {"TAN", 1, "n"},         {"ARCTAN", 1, "n"},
    {"LN", 1, "n"},            {"EXP", 1, "n"},          {"ROUND", 1, "n"},       {"ABS", 1, "n"},
    {"INT", 1, "n"},           {"RND", 1, "n"},          {"RU", 1, "n"},          {"COUNTRR", 1, "n"},
    {"COUNTCC", 1, "n"},       {"COUNTR", 1, "n"},       {"COUNTC", 1, "n"},      {"POZI", 1, "n"},
    {"NEGA", 1, "n"},          {"BLOCKR", 1, "n"},       {"BLOCKC", 1, "n"},      {"LENBASE", 1, "n"},
    {"LENCELL", 1, "n"},       {"CURR", 1, "n"},         {"CURC", 1, "n"},        {"FPARAM", 1, "n"},
    {"FUNC", 1, "n"},          {"DIV", 1, "nn"},         {"MOD", 1, "nn"},        {"TYP", 1, "nn"},
    {"COUNTRNZ", 1, "nn"},     {"COUNTCNZ", 1, "nn"},    {"EXIST", 1, "nn"},      {"SUM", 1, "nnnn"},
    {"POSIT", 1, "nnnn"},      {"EQU", 1, "nnnn"},       {"UMMENU", 1, "nnnn"},   {"PRESENT", 1, "tnnn"},
    {"SCELL", 2, "nn"},        {"MENU", 1, "n"},         {"WEEK", 2, "n"},        {"MONTH", 2, "n"},
    {"GWEEK", 1, "nnn"},       {"DMONTH", 1, "nn"},      {"BCOUNT", 1, "nnnn"},   {"SORTED", 1, "nnnnnt"},
    {"PMENU", 1, "tnn"},       {"EXISTP", 1, "nn"},      {"LENSTR", 1, "t"},      {"GETOK", 1, "ttn"},
    {"DATETODMYW", 1, "tn"},   {"WORDN", 2, "tn"},       {"DMYTODATE", 2, "nnn"}, {"RTOST", 2, "n"},
    {"STTOR", 1, "t"},         {"EXISTPS", 1, "t"},      {"EXISTFS", 1, "t"},     {"GETWIND", 1, "t"},
    {"CBASENAME", 2, "n"},     {"MONTHN", 1, "t"},       {"WEEKN", 1, "t"},       {"LOCALSRVADR", 2, "n"},
    {"UCELL", 2, "n"},         {"SCOPY", 2, "tnn"},      {"CHECKBULEGN", 1, "t"}, {"CHECKBULSTAT", 1, "t"},
    {"CONTAINSL", 1, "tn"},    {"FORMATN", 2, "nnnn"},   {"NICKADDRESS", 2, "tn"}, {"DHTONUM", 1, "t"},
    {"NUMTODH", 2, "n"},       {"CHECKBULNDR", 1, "t"},  {"CHECKHTML", 2, "n"},   {"STRPOS", 1, "tt"},
    {"EXECDLL", 2, "t"}};

int32_t KindsBlockSize(const unsigned char* kinds) { return kinds ? kinds[0] + 1 : 0; }

}  // namespace

void FuncObjInit(FuncObj& table) {
  // Empties the table first, so a repeated start frees the earlier blocks and numbers again from
  // 1.
  FuncObjDone(table);
  for (const BuiltIn& b : kBuiltIns) {
    std::string kinds;
    // Letters become kind bytes: "tnn" gives 2, 1, 1.
    for (const char* a = b.args; *a; ++a) kinds.push_back(*a == 't' ? 2 : 1);
    AddFuncEntry(table, b.result, b.name, kinds);
  }
  table.builtInCount = table.count;
}

void FuncObjDone(FuncObj& table) {
  while (table.count > 0) RemoveLastFunc(table);
}

// The name is stored as given, apart from the cut, while FindFunctionName looks for an upper-cased
// key, so callers must pass it in upper case.
void AddFuncEntry(FuncObj& table, int32_t resultKind, std::string_view name, std::string_view kinds) {
  if (table.count >= kFuncCapacity) ReportFatalError("mfunc too much");
  FuncEntry& e = table.entries[table.count];
  e.resultKind = resultKind;
  e.name = std::string(name.substr(0, kFuncNameLength));
  const size_t n = kinds.size() < kMaxText ? kinds.size() : kMaxText;
  // One byte more than the arguments, for the length: SUM with four arguments takes 5 bytes.
  GetCountedMem(e.argKinds, static_cast<int32_t>(n + 1));
  e.argKinds[0] = static_cast<unsigned char>(n);
  std::memcpy(e.argKinds + 1, kinds.data(), n);
  ++table.count;
}

void RemoveLastFunc(FuncObj& table) {
  if (table.count <= 0) return;
  FuncEntry& e = table.entries[table.count - 1];
  // The size to free is worked out from the block's own length byte, so that byte must not change
  // after the entry is added.
  FreeCountedMem(e.argKinds, KindsBlockSize(e.argKinds));
  e.name.clear();
  e.resultKind = 0;
  --table.count;
}

int FindFunctionName(const FuncObj& table, std::string_view name) {
  const std::string key = UpcaseCyrText(name);
  // Searching from the top lets a later entry hide an earlier one of the same name, a built-in
  // included.
  for (int n = table.count; n >= 1; --n)
    if (table.entries[n - 1].name == key) return n;
  return 0;
}

const FuncEntry* FunctionAt(const FuncObj& table, int n) {
  return n >= 1 && n <= table.count ? &table.entries[n - 1] : nullptr;
}

std::string FunctionArgKinds(const FuncEntry& e) {
  if (!e.argKinds) return {};
  // These are the byte values 1 and 2, not the digits, in the form AddFuncEntry takes as its
  // kinds.
  return std::string(reinterpret_cast<const char*>(e.argKinds + 1), e.argKinds[0]);
}

}  // namespace qdw
