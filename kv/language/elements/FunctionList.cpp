/*
 * Keeps one list of callable functions for the level being compiled or run, and a stack of the
 * lists of the levels around it. PushFunctionList parks the current list and starts a new one
 * filled from the built-in table; PopFunctionList drops it and brings the parked one back, so the
 * two must be paired. Between them AddFunction appends further entries, and the Find functions
 * turn a name into a 1-based number that FunctionAt turns into the entry. The current list and the
 * stack are shared by the whole process without locking.
 */
#include "kv/language/elements/FunctionList.h"

#include "kv/foundation/Errors.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/elements/RunEl.h"

namespace kv {

namespace {

std::unique_ptr<FuncListType> CurrentList;
std::vector<std::unique_ptr<FuncListType>> Parked;  // may hold none for a level without a list

}  // namespace

// Defined here because the header merely declares RunElType, and the unique_ptr to it needs the
// full type to be destroyed.
FuncType::FuncType() = default;
FuncType::~FuncType() = default;

// A row's position is its function number in a new list, so inserting or moving a row renumbers
// those after it. The row count must equal kBuiltinFunctionCount: missing rows would be null
// pointers that LoadBuiltinFunctions would read.
const BuiltinFunctionRecord BuiltinFunctionTable[kBuiltinFunctionCount] = {
    {"SIN", "\x01", "1", ""},  // 1
    {"COS", "\x01", "1", ""},  // 2
    {"TAN", "\x01", "1", ""},  // 3
    {"ARCTAN", "\x01", "1", ""},  // 4
    {"LN", "\x01", "1", ""},  // 5
    {"EXP", "\x01", "1", ""},  // 6
    {"ROUND", "\x01", "1", ""},  // 7
    {"INT", "\x01", "1", ""},  // 8
    {"FRAC", "\x01", "1", ""},  // 9
    {"RANDOM", "\x01", "1", ""},  // 10
    {"ABS", "\x01", "1", ""},  // 11
    {"POZI", "\x01", "1", ""},  // 12
    {"NEGA", "\x01", "1", ""},  // 13
    {"STTOR", "\x02", "1", ""},  // 14
    {"RTOST", "\x01", "2", ""},  // 15
    {"DATETONUM", "\x02", "1", ""},  // 16
    {"NUMTODATE", "\x01", "2", ""},  // 17
    {"SCOPY", "\x02\x01\x01", "2", ""},  // 18
    {"STRINS", "\x02\x02\x01", "2", ""},  // 19
    {"STRDEL", "\x02\x01\x01", "2", ""},  // 20
    {"STRPOS", "\x02\x02", "1", ""},  // 21
    {"LENSTR", "\x02", "1", ""},  // 22
    {"WORDN", "\x02\x01", "2", ""},  // 23
    {"HOURNOW", "\x01", "2", ""},  // 24
    {"DATETODAY", "\x01", "2", ""},  // 25
    {"DATETODMYW", "\x02\x01", "1", ""},  // 26
    {"DMYTODATE", "\x01\x01\x01", "2", ""},  // 27
    {"WEEK", "\x01", "2", ""},  // 28
    {"MONTH", "\x01", "2", ""},  // 29
    {"GWEEK", "\x01\x01\x01", "1", ""},  // 30
    {"DMONTH", "\x01\x01", "1", ""},  // 31
    {"MONTHN", "\x02", "1", ""},  // 32
    {"WEEKN", "\x02", "1", ""},  // 33
    {"DHTONUM", "\x02", "1", ""},  // 34
    {"NUMTODH", "\x01", "2", ""},  // 35
    {"NUMFORMAT", "\x01\x01\x01\x01", "2", ""},  // 36
    {"EXISTSF", "\x02", "1", ""},  // 37
    {"EXISTSP", "\x02", "1", ""},  // 38
    {"FILEDLG", "\x02\x01", "2", ""},  // 39
    {"TBASE", "\x02", "1", ""},  // 40
    {"SCELL", "\x01\x01", "2", ""},  // 41
    {"NCELL", "\x01\x01", "1", ""},  // 42
    {"EXSCELL", "\x02\x01\x01", "2", ""},  // 43
    {"EXNCELL", "\x02\x01\x01", "1", ""},  // 44
    {"COUNTRR", "\x01", "1", ""},  // 45
    {"COUNTCC", "\x01", "1", ""},  // 46
    {"BCOUNT", "\x01\x01\x01\x01", "1", ""},  // 47
    {"BSUM", "\x01\x01\x01\x01", "1", ""},  // 48
    {"BLOCKR", "\x01", "1", ""},  // 49
    {"BLOCKC", "\x01", "1", ""},  // 50
    {"LENBASE", "\x01", "1", ""},  // 51
    {"LENCELL", "\x01", "1", ""},  // 52
    {"CURR", "\x01", "1", ""},  // 53
    {"CURC", "\x01", "1", ""},  // 54
    {"CBASENAME", "\x01", "2", ""},  // 55
    {"APPENDROW", "\x01", "1", ""},  // 56
    {"INSROW", "\x01\x01", "1", ""},  // 57
    {"INSCOL", "\x01\x01", "1", ""},  // 58
    {"DELCOL", "\x01\x01", "1", ""},  // 59
    {"SPLITCOL", "\x01\x01", "1", ""},  // 60
    {"UNSPLITC", "\x01", "1", ""},  // 61
    {"TRUNCATE", "\x01", "1", ""},  // 62
    {"SHOWMSG", "\x02\x02", "1", ""},  // 63
    {"DIALOG", "\x02\x02", "1", ""},  // 64
    {"FUNCNUM", "\x02", "1", ""},  // 65
    {"FUNCNAME", "\x01", "2", ""},  // 66
    {"FUNCCOUNT", "\x01", "1", ""},  // 67
    {"GETGLOBALV", "\x02", "2", ""},  // 68
    {"GETOBJECT", "\x01\x02\x01", "2", ""},  // 69
    {"GETCHART", "\x01", "1", ""},  // 70
    {"HEXTODEC", "\x02", "1", ""},  // 71
    {"GETDIALOG", "\x02\x01\x01\x01", "2", ""},  // 72
    {"PRESENT", "\x02\x01\x01\x01", "1", ""},  // 73
    {"GETCHARTINFO", "\x02\x01\x01\x01", "2", ""},  // 74
    {"NET", "\x02\x01\x01\x01", "2", ""},  // 75
    {"MODICOLOR", "\x02\x01\x01\x01\x01", "1", ""},  // 76
    {"GETDIR", "\x01", "2", ""},  // 77
    {"LCASE", "\x02\x01", "2", ""},  // 78
};

// The list stays owned here; the pointer dies when its level is popped or the lists are freed.
FuncListType* CurrentFunctionList() { return CurrentList.get(); }

void PushFunctionList() {
  if (static_cast<int32_t>(Parked.size()) >= kFunctionListStackCapacity) {
    SetInternalError("Kv Hard stack over");
    return;
  }
  // Not reset by FreeFunctionLists, so a serial kept from an earlier level cannot match a newer
  // list.
  static uint64_t serials = 0;
  auto list = std::make_unique<FuncListType>();
  list->serial = ++serials;
  LoadBuiltinFunctions(*list);
  // The new list is complete before anything is parked. The outermost push parks a null, which
  // keeps one parked entry per open level.
  Parked.push_back(std::move(CurrentList));
  CurrentList = std::move(list);
}

// The current list goes before the stack is checked, so an unpaired call also ends with no current
// list.
void PopFunctionList() {
  CurrentList.reset();
  if (Parked.empty()) {
    PushErrorNumber(kErrFunctionStackEmpty);
    return;
  }
  // For the outermost level this is the parked null, so no list is current afterwards.
  CurrentList = std::move(Parked.back());
  Parked.pop_back();
}

int32_t FunctionListDepth() { return static_cast<int32_t>(Parked.size()); }

void FreeFunctionLists() {
  CurrentList.reset();
  while (!Parked.empty()) Parked.pop_back();
}

// Does not check for duplicates, since a later entry is meant to hide an earlier one. The name is
// stored in upper case and cut to 80 bytes, so a lookup must use the same form to match.
int32_t AddFunction(FuncListType& list, std::string_view name, std::string_view signature, int32_t origin,
                    int32_t resultKind, std::string_view byRefMask) {
  // A list may set a lower capacity of its own, but a higher one does not lift the limit of 300.
  if (list.count() >= list.capacity || list.count() >= kFunctionListCapacity) {
    SetCompileErrorText(kErrFunctionListFull, name);
    return 0;
  }
  auto f = std::make_unique<FuncType>();
  f->name = TextToUpper(CutText(name, kFunctionNameMax));
  f->signature = CutText(signature);
  f->byRefMask = CutText(byRefMask);
  f->origin = origin;
  f->resultKind = resultKind;
  list.entries.push_back(std::move(f));
  // After the append the count is also the number of the new entry: the first one after the 78
  // built-ins gets 79.
  return list.count();
}

// Searches from the end: if a program adds its own ABS as number 79, that is found before the
// built-in number 11.
int32_t FindFunction(const FuncListType& list, std::string_view name) {
  for (int32_t i = list.count(); i >= 1; --i) {
    if (list.entries[static_cast<size_t>(i - 1)]->name == name) return i;
  }
  return 0;
}

int32_t FindCurrentFunction(std::string_view name) { return CurrentList ? FindFunction(*CurrentList, name) : 0; }

// Writes index in either case, with 0 for a name not found or no current list.
void LookupCurrentFunction(std::string_view name, int32_t& index) { index = FindCurrentFunction(name); }

// The pointer survives later additions, because the vector moves its unique_ptrs and not the
// entries themselves.
FuncType* FunctionAt(const FuncListType& list, int32_t n) {
  if (n < 1 || n > list.count()) return nullptr;
  return list.entries[static_cast<size_t>(n - 1)].get();
}

// Expects an empty list; otherwise the numbers would not match the table and the fixed count would
// be wrong. The digit text "2" becomes the kind 2 by subtracting '0'.
void LoadBuiltinFunctions(FuncListType& list) {
  for (const auto& r : BuiltinFunctionTable) {
    AddFunction(list, r.name, r.signature, kOriginBuiltin, r.resultKind[0] - '0', r.byRefMask);
  }
  list.fixedCount = kBuiltinFunctionCount;
}

}  // namespace kv
