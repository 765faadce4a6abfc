/*
 * Keeps named number and text variables in a fixed-capacity table, saves and loads the global
 * table as a compact binary file, and makes and releases the process-wide objects of the command
 * machine. Variables go by 1-based numbers, found by name and then passed to the setters; a
 * deletion moves later variables down, so such numbers hold only while VariableNamesGeneration is
 * unchanged. Each text variable owns a counted block that must be released before its slot is
 * wiped or reused. Loading replaces the global table's contents through the same add and set
 * calls, and the run error they share is what ends it early. StartVariables must come before work
 * that needs the global objects.
 */
#include "qdw/foundation/language/VarObj.h"

#include <bit>
#include <cstring>

#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/language/FuncObj.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"

// Counts and doubles go to and from the file as raw memory bytes, so the host's byte order is the
// file's.
static_assert(std::endian::native == std::endian::little, "the variables file is little-endian");

namespace qdw {

uint64_t VariableNamesGeneration = 0;
VarObj* GlobalVariables = nullptr;
FuncObj* FunctionTable = nullptr;
HardStack* RecentTableList = nullptr;
HardStack* EditorStateStacks[kEditorStateStackCount] = {};
HardStack* SpareTextStack = nullptr;

namespace {

// A variables file holds at most a few hundred variables of about 512 bytes; anything
// far larger is not one.
constexpr size_t kMaxVariablesFileBytes = 64u << 20;

// Only the length byte says where the name ends; there is no terminator. A name of 35 characters
// is stored as its first 30.
void SetName(VarEntry& e, std::string_view name) {
  const size_t n = name.size() < kVariableNameLength ? name.size() : kVariableNameLength;
  e.name[0] = static_cast<unsigned char>(n);
  std::memcpy(e.name + 1, name.data(), n);
}

// The block's size is worked out from its own length byte, so that byte must stay as it was when
// the block was allocated.
void FreeText(VarEntry& e) {
  if (e.text) FreeCountedMem(e.text, e.text[0] + 1);
}

// The old block goes before the new one is filled, so `text` must not point into this entry's own
// text. An empty text still gets a block of one byte, its zero length.
void SetText(VarEntry& e, std::string_view text) {
  FreeText(e);
  const size_t n = text.size() < kMaxText ? text.size() : kMaxText;
  GetCountedMem(e.text, static_cast<int32_t>(n + 1));
  e.text[0] = static_cast<unsigned char>(n);
  std::memcpy(e.text + 1, text.data(), n);
}

// Does not look for an equal name: a second variable of the same name is a new entry that hides
// the older one until it is removed. The slot comes zeroed, because removals wipe what they
// vacate, so the caller only has to set the type and value.
VarEntry* Append(VarObj& var, std::string_view name) {
  if (!var.entries || var.count >= var.capacity) {
    SetRunErrorWithText(92, name);
    return nullptr;
  }
  VarEntry& e = var.entries[var.count++];
  SetName(e, name);
  ++VariableNamesGeneration;
  return &e;
}

void PutByte(std::string& out, uint8_t b) { out.push_back(static_cast<char>(b)); }

// A null block is written like an empty text, as a single zero byte.
void PutCounted(std::string& out, const unsigned char* counted) {
  const uint8_t n = counted ? counted[0] : 0;
  PutByte(out, n);
  if (n) out.append(reinterpret_cast<const char*>(counted + 1), n);
}

// Reads the file image; false when it ends early.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Bytes(void* out, size_t n) {
    // pos_ never passes the end, so the subtraction cannot wrap; comparing pos_ + n instead could
    // overflow for a large n.
    if (bytes_.size() - pos_ < n) return false;
    std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool Short(std::string& text) {
    uint8_t n = 0;
    if (!Bytes(&n, 1) || bytes_.size() - pos_ < n) return false;
    text.assign(bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

}  // namespace

// A table already in use is released first, so its texts and block are not lost. A negative
// capacity counts as 0, and every append to such a table then gives run error 92.
void VarObjInit(VarObj& var, int32_t capacity) {
  if (var.entries) VarObjDone(var);
  if (capacity < 0) capacity = 0;
  ++VariableNamesGeneration;
  var.capacity = capacity;
  var.count = 0;
  var.blockSize = capacity * static_cast<int32_t>(sizeof(VarEntry));
  var.namesFlag = kVariableNamesOption;
  GetCountedMem(var.entries, var.blockSize);
}

void VarObjDone(VarObj& var) {
  // The texts have to go while the entries still exist, as the entries hold the only pointers to
  // them. blockSize is likewise needed unchanged for the release below.
  ClearVariables(var);
  ++VariableNamesGeneration;
  FreeCountedMem(var.entries, var.blockSize);
  var.capacity = 0;
  var.blockSize = 0;
}

void AddNumberVariable(VarObj& var, std::string_view name, double number) {
  if (VarEntry* e = Append(var, name)) {
    e->type = kVarNumber;
    e->number = number;
  }
}

void AddStringVariable(VarObj& var, std::string_view name, std::string_view text) {
  if (VarEntry* e = Append(var, name)) {
    e->type = kVarText;
    SetText(*e, text);
  }
}

void SetNumberVariable(VarObj& var, int i, double number) {
  if (i >= 1 && i <= var.count) var.entries[i - 1].number = number;
}

// Name and position stay the same, so the generation does not change and numbers looked up earlier
// remain good.
void ResetVariable(VarObj& var, int i) {
  if (i < 1 || i > var.count) return;
  VarEntry& e = var.entries[i - 1];
  FreeText(e);
  e.type = kVarNumber;
  e.number = 0;
}

void SetStringVariable(VarObj& var, int i, std::string_view text) {
  if (i < 1 || i > var.count || var.entries[i - 1].type != kVarText) {
    // Setting "abc" into variable 7 of a table of 5 reports "abc/7/5".
    SetRunErrorWithText(84, std::string(text) + "/" + NumberToText(i) + "/" + NumberToText(var.count));
    return;
  }
  SetText(var.entries[i - 1], text);
}

void DropLastVariable(VarObj& var) {
  if (var.count <= 0) return;
  VarEntry& e = var.entries[var.count - 1];
  FreeText(e);
  std::memset(&e, 0, sizeof e);
  --var.count;
  ++VariableNamesGeneration;
}

// Deleting variable 2 of 5 moves three entries down, so variables 3, 4 and 5 become 2, 3 and 4.
void DeleteVariable(VarObj& var, int i) {
  if (i < 1 || i > var.count) {
    SetRunErrorWithText(70, NumberToText(i));
    return;
  }
  FreeText(var.entries[i - 1]);
  std::memmove(&var.entries[i - 1], &var.entries[i], static_cast<size_t>(var.count - i) * sizeof(VarEntry));
  // After the move the last slot still holds a copy of the text pointer now owned by the entry
  // before it. It is wiped without freeing; a free here would release a text still in use.
  std::memset(&var.entries[var.count - 1], 0, sizeof(VarEntry));
  --var.count;
  ++VariableNamesGeneration;
}

// Removes from the newest end, so variables 1..n keep their numbers. An n of zero or less empties
// the table.
void TruncateVariables(VarObj& var, int n) {
  while (var.count > n && var.count > 0) DropLastVariable(var);
}

void ClearVariables(VarObj& var) { TruncateVariables(var, 0); }

int FindVariable(const VarObj& var, std::string_view name) {
  const std::string_view key = name.substr(0, kVariableNameLength);
  // Searching from the newest back makes a later variable hide earlier ones of the same name.
  for (int i = var.count; i >= 1; --i) {
    const unsigned char* n = var.entries[i - 1].name;
    if (n[0] == key.size() && std::memcmp(n + 1, key.data(), key.size()) == 0) return i;
  }
  return 0;
}

// Only the name asked for is upper-cased, not the stored ones, so a variable added under a
// lower-case name is not found here.
bool GetStringVariable(const VarObj& var, std::string_view name, std::string& text) {
  text.clear();
  const int i = FindVariable(var, UpcaseCyrText(name));
  if (i == 0 || var.entries[i - 1].type != kVarText) return false;
  text = VariableText(var.entries[i - 1]);
  return true;
}

// The pointer is to a slot, not to a variable: deleting this or a lower-numbered variable leaves
// another one, or a wiped entry, behind it.
const VarEntry* VariableAt(const VarObj& var, int i) {
  return i >= 1 && i <= var.count ? &var.entries[i - 1] : nullptr;
}

std::string VariableName(const VarEntry& e) { return std::string(reinterpret_cast<const char*>(e.name + 1), e.name[0]); }

std::string VariableText(const VarEntry& e) {
  if (e.type != kVarText || !e.text) return {};
  return std::string(reinterpret_cast<const char*>(e.text + 1), e.text[0]);
}

// The image is the 4-byte count, the names flag, then for each variable its counted name, a type
// byte and either 8 bytes of number or a counted text. A single number variable X takes 4 + 1 + 2
// + 1 + 8 = 16 bytes. Without a global table the file is a zero count and the flag.
void SaveVariablesFile(std::string_view fileName) {
  std::string out;
  const VarObj* var = GlobalVariables;
  const int32_t n = var ? var->count : 0;
  char count[4];
  std::memcpy(count, &n, 4);
  out.append(count, 4);
  PutByte(out, 1);
  for (int i = 0; i < n; ++i) {
    const VarEntry& e = var->entries[i];
    PutCounted(out, e.name);
    // Empty entries do not occur in a table; written as 0 they would make the file unreadable.
    const uint8_t type = e.type == kVarText ? kVarText : kVarNumber;
    PutByte(out, type);
    if (type == kVarNumber) {
      char d[8];
      std::memcpy(d, &e.number, 8);
      out.append(d, 8);
    } else {
      PutCounted(out, e.text);
    }
  }
  if (const int io = platform::WriteFileReplacing(fileName, out)) SetRunWriteError(fileName, io);
}

// A missing file leaves the present variables alone. Past that check they are dropped before
// reading, so a later failure leaves the table empty or holding the records read so far.
void LoadVariablesFile(std::string_view fileName) {
  if (!IsFilePresent(fileName)) {
    SetRunErrorWithText(1, fileName);
    return;
  }
  if (!GlobalVariables) GlobalVariables = new VarObj;
  VarObj& var = *GlobalVariables;
  VarObjDone(var);
  VarObjInit(var, kGlobalVariableCapacity);

  std::string bytes;
  // The reader is allowed one byte more than the limit, so that a file over it shows by its size
  // instead of passing as one that just fits.
  if (platform::ReadWholeFile(fileName, bytes, kMaxVariablesFileBytes + 1) != 0 || bytes.size() > kMaxVariablesFileBytes) {
    SetRunErrorWithText(8, fileName);
    return;
  }
  Reader in(bytes);
  int32_t n = 0;
  uint8_t flag = kVariableNamesOption;
  // The empty file is the count alone (four zero bytes), without the names flag.
  if (!in.Bytes(&n, 4) || (!in.Bytes(&flag, 1) && n > 0)) {
    SetRunErrorWithText(8, fileName);
    return;
  }
  var.namesFlag = flag;
  // Counted by records read, not by variables held: a file with a name twice still
  // ends where its count says.
  for (int32_t k = 0; k < n && !IsRunErrorSet(); ++k) {
    std::string name, text;
    uint8_t type = 0;
    double number = 0;
    bool ok = (flag != 1 || in.Short(name)) && in.Bytes(&type, 1);
    if (ok && type == kVarNumber) ok = in.Bytes(&number, 8);
    if (ok && type == kVarText) ok = in.Short(text);
    if (!ok) {
      SetRunErrorWithText(8, fileName);
      break;
    }
    // The length of a value of unknown type cannot be told, so the next record cannot be found and
    // reading ends.
    if (type != kVarNumber && type != kVarText) {
      SetRunErrorNumber(43);
      break;
    }
    const int i = FindVariable(var, name);
    if (i > 0) {
      if (type == kVarNumber) {
        // The reset frees a text held under this name and makes the variable a number, so a later
        // number may replace a text. The other way round is refused: a text for a number variable
        // is run error 84, which ends the loop.
        ResetVariable(var, i);
        SetNumberVariable(var, i, number);
      } else {
        SetStringVariable(var, i, text);
      }
    } else if (type == kVarNumber) {
      AddNumberVariable(var, name, number);
    } else {
      AddStringVariable(var, name, text);
    }
  }
}

void CreateZeroCountFile(std::string_view fileName) {
  // The length is given because a view made from the literal alone would end at its first zero
  // byte and be empty.
  const int io = platform::WriteFileReplacing(fileName, std::string_view("\0\0\0\0", 4));
  if (io != 0) SetRunWriteError(fileName, io);
}

void StartVariables() {
  StopVariables();  // a second start must not leak the first set
  ClearRunError();
  SpareTextStack = NewHardStack(100, 256);
  GlobalVariables = new VarObj;
  VarObjInit(*GlobalVariables, kGlobalVariableCapacity);
  FunctionTable = new FuncObj;
  FuncObjInit(*FunctionTable);
  RecentTableList = NewHardStack(32, 256);
  for (HardStack*& s : EditorStateStacks) s = NewHardStack(32, 256);
  // StateStacks only borrows these stacks; they are still released through the globals here.
  StateStacks.recentTables = RecentTableList;
  for (int i = 0; i < kEditorStateStackCount; ++i) StateStacks.editorRecentFiles[static_cast<size_t>(i)] = EditorStateStacks[i];
}

void StopVariables() {
  // The borrowed pointers are cleared before the stacks are freed, so StateStacks is not left
  // pointing at released memory.
  StateStacks.recentTables = nullptr;
  StateStacks.editorRecentFiles = {};
  for (int i = kEditorStateStackCount - 1; i >= 0; --i) FreeHardStack(EditorStateStacks[i]);
  FreeHardStack(RecentTableList);
  if (FunctionTable) {
    FuncObjDone(*FunctionTable);
    delete FunctionTable;
    FunctionTable = nullptr;
  }
  FreeHardStack(SpareTextStack);
  if (GlobalVariables) {
    VarObjDone(*GlobalVariables);
    delete GlobalVariables;
    GlobalVariables = nullptr;
  }
}

}  // namespace qdw
