/*
 * Keeps named, typed values in capacity-bound tables, parses the lines that declare them, and
 * holds a similar set of labels with positions. A table must pass through InitVarTable before it
 * accepts entries, because a fresh one has capacity 0. Indexes handed out are 1-based and 0 means
 * "not found", so a failed lookup can go straight into the getters, which treat 0 as out of range.
 * Declaration lines are split at separators outside quotes, each piece is checked as a name and
 * then stored through AddVariable. Tables and label sets can be written to a stream and read back,
 * and each reader must follow the field order of its writer.
 */
#include "kv/language/elements/KvVarType.h"

#include <algorithm>
#include <cstring>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"

namespace kv {

KvVarType Globals;
KvVarType* ScriptVarTable = nullptr;

namespace {

// Holds bare pointers, and null may be among them. ResetGlobals deletes whatever is left here, so
// a pushed table must come from `new`, as NewVarTable makes it, and not be a static such as
// Globals.
std::vector<KvVarType*> VarTableStack;

// Storing and looking up both go through this key, so case is ignored and two names that differ
// only after the first kVarNameMax characters count as the same name.
std::string VarNameKey(std::string_view name) { return TextToUpper(CutText(name, kVarNameMax)); }

void ReleaseEntries(KvVarType& table) {
  table.entries.clear();
  table.count = 0;
}

// Splits at the first `c` outside single quotes; npos when there is none.
size_t FindOutsideQuotes(std::string_view text, char c) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // A doubled quote inside a quoted text flips the state twice and so leaves it quoted. An
    // unclosed quote hides every separator after it.
    if (text[i] == '\'') quoted = !quoted;
    else if (!quoted && text[i] == c) return i;
  }
  return std::string_view::npos;
}

// Yields at least one piece, and empty pieces are kept: "a,'b,c',d" gives a, 'b,c' and d, while
// "a," gives a and an empty piece. Callers decide what an empty piece means.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, char c) {
  std::vector<std::string> parts;
  while (true) {
    const size_t at = FindOutsideQuotes(text, c);
    // When no separator is left, `at` is npos and substr takes the whole remainder as the last
    // piece.
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text = text.substr(at + 1);
  }
  return parts;
}

std::string SlashedError(int32_t message, std::string_view name) {
  return GetErrorMessage(message) + "/" + std::string(name) + "/";
}

}  // namespace

// DoneVarTable sets entryBytes to 0, so a table closed before its destruction is not released
// twice in the memory count.
KvVarType::~KvVarType() { CountRelease(entryBytes); }

void InitVarTable(KvVarType& table, int32_t capacity, std::string_view name) {
  // Closing first gives back the bytes counted by an earlier InitVarTable, so a table may be
  // initialised again and the count stays balanced.
  DoneVarTable(table);
  table.name = CutText(name);
  table.capacity = std::clamp(capacity, 0, kVarTableCapacity);
  table.count = 0;
  // Reserving the full capacity up front means that later additions never move the entries, so
  // pointers from GetVarTableItem survive AddVariable.
  table.entries.reserve(static_cast<size_t>(table.capacity));
  // The count covers the capacity, not the entries in use: 500 entries of 16 bytes count as 8000
  // from the start.
  table.entryBytes = table.capacity * kVarEntryBytes;
  CountAllocation(table.entryBytes);
  // Names are switched on at each initialisation; CopyVarTable and ReadVarTable therefore set
  // their own flag after this call.
  table.keepNames = 1;
}

// Leaves capacity 0, so AddVariable refuses everything until the next InitVarTable. The table's
// name and its keepNames flag remain.
void DoneVarTable(KvVarType& table) {
  ClearVarTable(table);
  table.entries.shrink_to_fit();
  CountRelease(table.entryBytes);
  table.entryBytes = 0;
  table.capacity = 0;
}

void NewVarTable(KvVarType*& variable, std::string_view name) {
  if (variable) {
    PushErrorNumber(22);
    return;
  }
  variable = new KvVarType;
  InitVarTable(*variable, kVarTableCapacity, name);
}

void FreeVarTable(KvVarType*& variable) {
  if (!variable) {
    PushErrorNumber(22);
    return;
  }
  DoneVarTable(*variable);
  delete variable;
  variable = nullptr;
}

// Does not look for an existing entry of the same name; callers that need unique names run
// CheckNewVarName first.
bool AddVariable(KvVarType& table, std::string_view name, const TypedValue& value) {
  if (table.count >= table.capacity) {
    PushErrorNumber(1);
    return false;
  }
  KvVarEntry& e = table.entries.emplace_back();
  if (table.keepNames) NewHeapString(e.name, VarNameKey(name));
  CopyValue(value, e.value);
  table.count = static_cast<int32_t>(table.entries.size());
  return true;
}

void RemoveVariable(KvVarType& table, int32_t n) {
  if (n < 1 || n > table.count) {
    PushErrorNumber(2);
    return;
  }
  // The entries behind n move down one place, so indexes above n and pointers to entries from n on
  // are stale afterwards.
  table.entries.erase(table.entries.begin() + (n - 1));
  table.count = static_cast<int32_t>(table.entries.size());
}

void ClearVarTable(KvVarType& table) {
  while (!table.entries.empty()) table.entries.pop_back();
  ReleaseEntries(table);
}

int32_t FindVarIndex(const KvVarType& table, std::string_view name) {
  if (!table.keepNames) return 0;
  const std::string key = VarNameKey(name);
  // Searching from the end makes the newest entry win when a name was added twice.
  for (int32_t i = table.count; i >= 1; --i) {
    if (HeapStringText(table.entries[static_cast<size_t>(i - 1)].name) == key) return i;
  }
  return 0;
}

double GetVarNumber(const KvVarType& table, int32_t n) {
  if (n < 1 || n > table.count) return 0.0;
  const TypedValue& v = table.entries[static_cast<size_t>(n - 1)].value;
  return v.kind == kValueNumber ? v.number : 0.0;
}

std::string GetVarText(const KvVarType& table, int32_t n) {
  if (n < 1 || n > table.count) return {};
  return ValueText(table.entries[static_cast<size_t>(n - 1)].value);
}

std::string GetVarTextByName(const KvVarType& table, std::string_view name) {
  // An unknown name gives index 0, which GetVarText answers with the empty text.
  return GetVarText(table, FindVarIndex(table, name));
}

bool SetVarValue(KvVarType& table, int32_t n, std::string_view text, double number) {
  KvVarEntry* e = GetVarTableItem(table, n);
  if (!e) return true;
  // The kind of an entry is never changed here. An entry of kind none keeps its value, and the
  // result is still false because the index was valid.
  if (e->value.kind == kValueNumber) SetValueNumber(e->value, number);
  else if (e->value.kind == kValueText) SetValueText(e->value, text);
  return false;
}

void CopyVarTable(KvVarType& target, const KvVarType& source) {
  if (&target == &source) return;
  // This empties the target and turns its names on, so the source's flag has to be copied after
  // it. The source must be a different table, which the test above ensures.
  InitVarTable(target, source.capacity, source.name);
  target.keepNames = source.keepNames;
  for (const KvVarEntry& e : source.entries) {
    if (target.count >= target.capacity) break;
    KvVarEntry& c = target.entries.emplace_back();
    if (e.name) NewHeapString(c.name, HeapStringText(e.name));
    CopyValue(e.value, c.value);
    target.count = static_cast<int32_t>(target.entries.size());
  }
}

// Without a table the script table is used, and with neither, or with a table that has no name of
// its own, `out` is left untouched. Callers should pass an empty value to be able to tell a miss
// from a hit.
void FindVarValue(KvVarType* table, std::string_view name, TypedValue& out) {
  if (!table) table = ScriptVarTable;
  if (!table || !table->keepNames || table->name.empty()) return;
  const int32_t n = FindVarIndex(*table, name);
  if (n > 0) CopyValue(table->entries[static_cast<size_t>(n - 1)].value, out);
}

void FindGlobalValue(std::string_view name, TypedValue& out) {
  const int32_t n = FindVarIndex(Globals, name);
  if (n > 0) CopyValue(Globals.entries[static_cast<size_t>(n - 1)].value, out);
}

std::string GetVarTextByHook(KvVarType* table, std::string_view name) {
  // With no hook installed the answer is the empty text. The table pointer is handed on as it is,
  // null included.
  if (!FindVarValueHook) return {};
  TypedValue v;
  FindVarValueHook(table, name, v);
  return ValueText(v);
}

void PushVarTable(KvVarType* table) {
  if (static_cast<int32_t>(VarTableStack.size()) >= kVarTableStackCapacity) {
    SetInternalError("Kv Hard stack over");
    return;
  }
  VarTableStack.push_back(table);
}

KvVarType* PopVarTable() {
  // A null result can mean an empty stack or a null that was pushed; a loop that drains the stack
  // has to test the stack itself, as ResetGlobals does.
  if (VarTableStack.empty()) return nullptr;
  KvVarType* t = VarTableStack.back();
  VarTableStack.pop_back();
  return t;
}

void ResetGlobals() {
  while (!VarTableStack.empty()) {
    KvVarType* t = PopVarTable();
    if (t) FreeVarTable(t);
  }
  // Only the entries go; the capacity stays, so InitGlobals can fill the table again without
  // another InitVarTable.
  ClearVarTable(Globals);
}

// Globals must have been given a capacity by InitVarTable before this, or each of the additions is
// refused with error 1.
void InitGlobals() { AddPredefinedVariables(Globals); }

void AddPredefinedVariables(KvVarType& table) {
  // One value is refilled for each addition, which relies on AddVariable storing a copy of its
  // own.
  TypedValue v;
  SetValueNumber(v, 3.141592653589793);
  AddVariable(table, "PI", v);
  SetValueNumber(v, 2.718281828459045);
  AddVariable(table, "E", v);
  SetValueText(v, "'");
  AddVariable(table, "STRINGDELIMITER", v);
}

// Layout: capacity, count, table name, the names flag, then per entry the name if names are kept,
// a kind byte and the value. An entry of kind none ends after its kind byte. Numbers go out as raw
// memory, so the image has the byte order of the machine.
void WriteVarTable(const KvVarType& table, TKvStream& stream) {
  WriteStreamBytes(stream, &table.capacity, 4);
  WriteStreamBytes(stream, &table.count, 4);
  WriteStreamText(stream, table.name);
  WriteStreamBytes(stream, &table.keepNames, 1);
  for (const KvVarEntry& e : table.entries) {
    if (table.keepNames) WriteStreamText(stream, HeapStringText(e.name));
    WriteStreamBytes(stream, &e.value.kind, 1);
    if (e.value.kind == kValueNumber) WriteStreamBytes(stream, &e.value.number, 8);
    else if (e.value.kind == kValueText) WriteStreamText(stream, ValueText(e.value));
  }
}

void ReadVarTable(KvVarType& table, TKvStream& stream) {
  int32_t capacity = 0, count = 0;
  std::string name;
  if (!ReadStreamBytes(stream, &capacity, 4) || !ReadStreamBytes(stream, &count, 4)) return;
  ReadStreamText(stream, name);
  if (stream.flag != 0) return;
  // A capacity or count no table can have: the image is refused and the table stays as
  // it was, with the flag set, since the entries that follow cannot be skipped.
  if (capacity < 0 || capacity >= 65536 || count < 0 || count > std::min(capacity, kVarTableCapacity)) {
    stream.flag = 1;
    return;
  }
  // Up to this read a failure leaves the table as it was. From InitVarTable on the old content is
  // gone, and a failure leaves the entries read so far with a matching count.
  uint8_t keepNames = 1;
  if (!ReadStreamBytes(stream, &keepNames, 1)) return;
  // A stored capacity above 500 is accepted but clamped here: 600 with 500 entries gives a full
  // table of capacity 500.
  InitVarTable(table, capacity, name);
  table.keepNames = keepNames ? 1 : 0;
  for (int32_t i = 0; i < count; ++i) {
    std::string entryName;
    if (table.keepNames) ReadStreamText(stream, entryName);
    uint8_t kind = 0;
    // ReadStreamText returns nothing, so a failed name read is noticed through the flag in this
    // test.
    if (!ReadStreamBytes(stream, &kind, 1) || stream.flag != 0) return;
    TypedValue v;
    if (kind == kValueNumber) {
      double x = 0.0;
      if (!ReadStreamBytes(stream, &x, 8)) return;
      SetValueNumber(v, x);
    } else if (kind == kValueText) {
      std::string text;
      ReadStreamText(stream, text);
      if (stream.flag != 0) return;
      SetValueText(v, text);
    } else if (kind != kValueNone) {
      stream.flag = 1;
      return;
    }
    KvVarEntry& e = table.entries.emplace_back();
    if (table.keepNames) NewHeapString(e.name, entryName);
    e.value = std::move(v);
    table.count = static_cast<int32_t>(table.entries.size());
  }
}

bool CheckVarName(std::string_view name, std::string& errorText) {
  // The checks see the cut, trimmed, upper-case form, and the same form appears in the error text.
  const std::string n = TextToUpper(TrimText(CutText(name, kVarNameMax)));
  errorText.clear();
  if (n.empty() || !IsValidIdentifier(n)) {
    errorText = SlashedError(56, n);
    return false;
  }
  // Later tests overwrite earlier ones: a word found in all three command lists reports 60, not
  // 58. The built-in lookup runs only when no list matched.
  int32_t message = 0;
  // A statement that begins with the Block word is the block command, never an assignment.
  if (FindBaseCommandWord(n) != 0 || FindBlockCommandWord(n) != 0) message = 58;
  if (FindGlobalCommandWord(n) != 0) message = 59;
  if (FindCompCommandWord(n) != 0) message = 60;
  if (message == 0 && BuiltinLookupHook) {
    int32_t index = 0;
    BuiltinLookupHook(n, index);
    if (index != 0) message = 61;
  }
  if (message == 0) return true;
  errorText = SlashedError(message, n);
  return false;
}

bool CheckNewVarName(std::string_view name, const KvVarType* table, std::string& errorText) {
  if (!CheckVarName(name, errorText)) return false;
  // A null table skips the duplicate test and leaves only the rules of CheckVarName.
  if (table && FindVarIndex(*table, name) != 0) {
    errorText = GetErrorMessage(57) + " " + TextToUpper(TrimText(CutText(name, kVarNameMax)));
    return false;
  }
  return true;
}

namespace {

// Leaves `kind` untouched when the text is no type word, which lets Declare fall through to the
// value form.
bool IsTypeWord(std::string_view text, uint8_t& kind) {
  const std::string t = TextToUpper(TrimText(text));
  if (t.empty()) return false;
  if (t == GetCommandWord(kCompWords, 7)) kind = kValueNumber;
  else if (t == GetCommandWord(kCompWords, 8) || t == "STRING") kind = kValueText;
  else return false;
  return true;
}

// Strips a leading "@" (a reference parameter) and trims.
bool TakeReferenceMark(std::string& text) {
  text = TrimText(text);
  if (text.empty() || text[0] != '@') return false;
  text = TrimText(std::string_view(text).substr(1));
  return true;
}

char SignatureChar(bool reference, uint8_t kind) {
  if (!reference) return '0';
  return kind == kValueText ? '2' : '1';
}

// The entry of `name` when it may be declared again (and is now), else none.
KvVarEntry* RedeclaredEntry(KvVarType& table, const std::string& name, std::vector<std::string>* redeclarable) {
  if (!redeclarable) return nullptr;
  const auto it = std::find(redeclarable->begin(), redeclarable->end(), name);
  const int32_t n = FindVarIndex(table, name);
  if (it == redeclarable->end() || n == 0) return nullptr;
  redeclarable->erase(it);
  return GetVarTableItem(table, n);
}

// One declaration of a line; false on an error (in `r`).
bool Declare(std::string_view declaration, KvVarType& table, DeclarationResult& r,
             std::vector<std::string>* redeclarable) {
  const size_t colon = FindOutsideQuotes(declaration, ':');
  uint8_t kind = kValueNone;
  if (colon != std::string_view::npos && IsTypeWord(declaration.substr(colon + 1), kind)) {
    std::string list(declaration.substr(0, colon));
    // The mark is taken once and holds for the whole list: "@a, b : STRING" adds "22" to the
    // signature.
    const bool reference = TakeReferenceMark(list);
    // A trailing comma gets its own message here; otherwise the empty last piece would be reported
    // as an invalid name.
    if (!list.empty() && list.back() == ',') {
      r.errorText = GetErrorMessage(63) + " " + list;
      return false;
    }
    for (const std::string& part : SplitOutsideQuotes(list, ',')) {
      const std::string name = TextToUpper(TrimText(part));
      TypedValue v;
      if (kind == kValueNumber) SetValueNumber(v, 0.0);
      else SetValueText(v, "");
      if (KvVarEntry* again = RedeclaredEntry(table, name, redeclarable)) {
        CopyValue(v, again->value);
        r.signature += SignatureChar(reference, kind);
        ++r.count;
        continue;
      }
      if (!CheckNewVarName(name, &table, r.errorText)) return false;
      // Tested here so that a full table is reported in the error text; AddVariable would push
      // error 1 instead.
      if (table.count >= table.capacity) {
        r.errorText = SlashedError(1, name);
        return false;
      }
      AddVariable(table, name, v);
      r.signature += SignatureChar(reference, kind);
      ++r.count;
    }
    return true;
  }
  std::string rest(declaration);
  const bool reference = TakeReferenceMark(rest);
  // The name ends at the first blank or "=", whichever comes first.
  const size_t cut = rest.find_first_of(" =");
  const std::string name = TextToUpper(TrimText(std::string_view(rest).substr(0, cut)));
  std::string value = cut == std::string::npos ? std::string() : TrimText(std::string_view(rest).substr(cut));
  // Only looks, without taking the name off the list, so a value that fails to parse leaves the
  // name redeclarable. RedeclaredEntry removes it once the value is known.
  const bool again = redeclarable && FindVarIndex(table, name) != 0 &&
                     std::find(redeclarable->begin(), redeclarable->end(), name) != redeclarable->end();
  if (!again && !CheckNewVarName(name, &table, r.errorText)) return false;
  TypedValue v;
  if (!value.empty() && value[0] == '=') value = TrimText(std::string_view(value).substr(1));
  const bool errorBefore = CurrentError.flag != 0;
  if (value.empty() || !TakeValueToken(value, v, SeparatorSet()) || v.kind == kValueNone) {
    // The declaration reports through its error text, not a current error of the parser.
    if (!errorBefore && CurrentError.flag) ClearCurrentError();
    r.errorText = GetErrorMessage(62) + " " + name;
    return false;
  }
  if (KvVarEntry* entry = again ? RedeclaredEntry(table, name, redeclarable) : nullptr) {
    CopyValue(v, entry->value);
  } else {
    if (table.count >= table.capacity) {
      r.errorText = SlashedError(1, name);
      return false;
    }
    AddVariable(table, name, v);
  }
  r.signature += SignatureChar(reference, v.kind);
  ++r.count;
  return true;
}

}  // namespace

DeclarationResult ParseDeclarationLine(std::string_view line, KvVarType& table,
                                       std::vector<std::string>* redeclarable) {
  DeclarationResult r;
  // Empty pieces are skipped, so "a=1;;b=2" declares two variables. The first error ends the line,
  // but declarations before it remain in the table.
  for (const std::string& part : SplitOutsideQuotes(line, ';')) {
    const std::string declaration = TrimText(part);
    if (declaration.empty()) continue;
    if (!Declare(declaration, table, r, redeclarable)) {
      r.error = true;
      break;
    }
  }
  return r;
}

void InitLabelSet(TLabelSet& set) {
  // Returns the bytes of an earlier initialisation first, so that repeated calls do not add up in
  // the memory count.
  DoneLabelSet(set);
  set.labels.reserve(kLabelSetCapacity);
  set.allocatedBytes = kLabelSetCapacity * 85;
  CountAllocation(set.allocatedBytes);
}

void DoneLabelSet(TLabelSet& set) {
  set.labels.clear();
  set.labels.shrink_to_fit();
  set.count = 0;
  CountRelease(set.allocatedBytes);
  set.allocatedBytes = 0;
}

bool AddLabel(TLabelSet& set, std::string_view name) {
  if (set.count >= kLabelSetCapacity) return false;
  // The position stays -1 until SetLabelPosition fills it in, so -1 marks a label that is known
  // but not placed yet.
  set.labels.push_back({TextToUpper(TrimText(CutText(name, kVarNameMax))), -1});
  set.count = static_cast<int32_t>(set.labels.size());
  return true;
}

int32_t FindLabel(const TLabelSet& set, std::string_view name) {
  const std::string key = TextToUpper(TrimText(CutText(name, kVarNameMax)));
  for (int32_t i = set.count; i >= 1; --i) {
    if (set.labels[static_cast<size_t>(i - 1)].name == key) return i;
  }
  return 0;
}

void SetLabelPosition(TLabelSet& set, std::string_view name, int32_t position) {
  const int32_t n = FindLabel(set, name);
  if (n > 0) set.labels[static_cast<size_t>(n - 1)].position = position;
}

// Writes the count, then name and position for each label, in the order ReadLabelSet expects.
void WriteLabelSet(const TLabelSet& set, TKvStream& stream) {
  WriteStreamBytes(stream, &set.count, 4);
  for (const TLabelEntry& l : set.labels) {
    WriteStreamText(stream, l.name);
    WriteStreamBytes(stream, &l.position, 4);
  }
}

void ReadLabelSet(TLabelSet& set, TKvStream& stream) {
  int32_t count = 0;
  if (!ReadStreamBytes(stream, &count, 4)) return;
  // Refused before the set is touched, so a bad count leaves the old labels in place. A read that
  // breaks off later leaves the labels read up to then.
  if (count < 0 || count > kLabelSetCapacity) {
    stream.flag = 1;
    return;
  }
  set.labels.clear();
  set.count = 0;
  for (int32_t i = 0; i < count; ++i) {
    TLabelEntry l;
    ReadStreamText(stream, l.name);
    if (stream.flag != 0 || !ReadStreamBytes(stream, &l.position, 4)) return;
    // Names are cut but not converted to upper case; FindLabel matches them because AddLabel had
    // stored them in upper case before they were written.
    l.name = CutText(l.name, kVarNameMax);
    set.labels.push_back(std::move(l));
    set.count = static_cast<int32_t>(set.labels.size());
  }
}

bool ParseLabelLine(std::string_view line, TLabelSet& set, int32_t& count) {
  count = 0;
  for (const std::string& part : SplitOutsideQuotes(line, ',')) {
    const std::string name = TextToUpper(TrimText(part));
    std::string errorText;
    // True means failure here, and labels added earlier on the line stay in the set. An empty
    // piece, as in "a,,b", also fails the name check.
    if (!CheckVarName(name, errorText)) return true;
    // A label refused by a full set is not an error, so `count` can be lower than the number of
    // names on the line.
    if (AddLabel(set, name)) ++count;
  }
  return false;
}

int32_t TypeSize(uint8_t kind) {
  if (kind == kValueNumber) return 8;
  if (kind == kValueText) return 256;
  return 0;
}

}  // namespace kv
