/*
 * Holds expressions as elements in lines, lines in stacks, and a main stack plus sub-stacks in an
 * ExpressionState, and converts such a state to a byte blob and back. The current state is the
 * global Expression; SaveExpressionState parks it and RestoreExpressionState brings the latest one
 * back, so the calls must nest. After a save the current state has no main stack until
 * ResetExpressionState creates one. The read and write functions pass one position and one
 * overflow flag down through all levels, and each reader mirrors the field order of its writer.
 */
#include "kv/language/elements/RunEl.h"

#include <cmath>
#include <cstring>

#include "kv/foundation/BlockIo.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/TextRoutines.h"

namespace kv {

ExpressionState Expression;

namespace {

std::vector<ExpressionState> SavedStates;

void PutI32(int32_t v, uint8_t* buffer, int32_t& position, int32_t capacity, int& overflow) {
  PutBufferBytes(overflow, &v, 4, capacity, position, buffer);
}

int32_t GetI32(const uint8_t* buffer, int32_t& position, int32_t capacity, int& overflow) {
  int32_t v = 0;
  GetBufferBytes(overflow, &v, 4, capacity, position, buffer);
  // A failed read gives 0, so no partly filled value can reach a caller as a count or a size.
  return overflow ? 0 : v;
}

void Damaged(int& overflow) {
  // Keeps a code that an earlier buffer call has set; only a clear flag becomes 1.
  if (overflow == 0) overflow = 1;
}

}  // namespace

void ClearRunEl(RunElType& el) {
  el.op = 0;
  el.type = 0;
  el.size = 0;
  el.kind = 0;
  el.number = 0.0;
  el.text.clear();
  el.index = 0;
}

void CopyRunEl(const RunElType& source, RunElType& target) {
  if (&source != &target) target = source;
}

void SetRunElText(RunElType& el, std::string_view text) { el.text = CutText(text); }

std::unique_ptr<RunElType> MakeNumberEl(double value, uint8_t op) {
  auto el = std::make_unique<RunElType>();
  el->op = op;
  el->kind = kElImmediate;
  el->type = kTypeNumber;
  el->size = 8;
  el->number = value;
  return el;
}

std::unique_ptr<RunElType> MakeTextEl(std::string_view value, uint8_t op) {
  auto el = std::make_unique<RunElType>();
  el->op = op;
  el->kind = kElImmediate;
  el->type = kTypeText;
  el->size = 0;
  SetRunElText(*el, value);
  return el;
}

// The type starts as number for each kind of reference. Globals and locals get size 4, other kinds
// 0.
std::unique_ptr<RunElType> MakeRefEl(uint8_t kind, int32_t index, uint8_t op) {
  auto el = std::make_unique<RunElType>();
  el->op = op;
  el->kind = kind;
  el->type = kTypeNumber;
  el->size = (kind == kElGlobal || kind == kElLocal) ? 4 : 0;
  el->index = index;
  return el;
}

// Also resets the line's type, which FreeRunEls leaves alone.
void ClearRunElLine(RunElLine& line) {
  line.items.clear();
  line.type = 0;
}

RunElType* RunElAt(const RunElLine& line, int32_t i) {
  if (i < 1 || i > line.count()) return nullptr;
  return line.items[static_cast<size_t>(i - 1)].get();
}

// Takes the element over only on success. When the line is full the caller still owns `el` and the
// compile error is set; a null element is refused without an error.
bool PushRunEl(RunElLine& line, std::unique_ptr<RunElType>& el) {
  if (!el) return false;
  if (line.count() >= kRunElLineCapacity) {
    SetCompileError(kErrTooManyOperands);
    return false;
  }
  line.items.push_back(std::move(el));
  return true;
}

// Positions are 1-based, as in RunElAt, and elements behind i move down one place. An i out of
// range is ignored.
void DeleteRunEl(RunElLine& line, int32_t i) {
  if (i < 1 || i > line.count()) return;
  line.items.erase(line.items.begin() + (i - 1));
}

void FreeRunEls(RunElLine& line) {
  while (!line.items.empty()) line.items.pop_back();
}

std::unique_ptr<RunElStack> NewRunElStack(int32_t capacity) {
  auto s = std::make_unique<RunElStack>();
  s->capacity = capacity;
  // Only the reservation is limited; the stack keeps the capacity it was given, and PushRunElLine
  // checks that one. A capacity of 0 gives a stack that refuses each push.
  s->lines.reserve(static_cast<size_t>(std::max(0, std::min(capacity, kRunElStackCapacity))));
  return s;
}

// On a full stack the line stays with the caller, as with PushRunEl.
bool PushRunElLine(RunElStack& stack, std::unique_ptr<RunElLine>& line) {
  if (!line) return false;
  if (stack.count() >= stack.capacity) {
    SetInternalError("Size Stack over /push ss");
    return false;
  }
  stack.lines.push_back(std::move(line));
  return true;
}

std::unique_ptr<RunElLine> PopRunElLine(RunElStack& stack) {
  if (stack.lines.empty()) {
    SetInternalError("Kv Size stack empty /pop ss");
    return nullptr;
  }
  auto line = std::move(stack.lines.back());
  stack.lines.pop_back();
  return line;
}

// Unlike RunElAt, the index here is 0-based, with 0 the bottom line.
RunElLine* RunElStackLine(const RunElStack& stack, int32_t i) {
  if (i < 0 || i >= stack.count()) return nullptr;
  return stack.lines[static_cast<size_t>(i)].get();
}

// Accepts words in any case and also a single character that already is an operator code, which
// comes back unchanged. Longer symbols are compared first, so after them any text that is not
// exactly one character long is no operator.
uint8_t OperatorCode(std::string_view word) {
  const std::string w = TextToUpper(word);
  if (w == "AND") return kOpAnd;
  if (w == "OR") return kOpOr;
  if (w == "DIV") return kOpDiv;
  if (w == "MOD") return kOpMod;
  if (w == "<>") return kOpNotEqual;
  if (w == ">=") return kOpGreaterEqual;
  if (w == "<=") return kOpLessEqual;
  if (w.size() != 1) return kOpNone;
  // Plain char may be signed; the cast keeps codes above 127 positive so that they can match the
  // constants.
  const auto c = static_cast<uint8_t>(w[0]);
  switch (c) {
    case kOpAnd: case kOpOr: case kOpDiv: case kOpMod:
    case kOpNotEqual: case kOpGreaterEqual: case kOpLessEqual:
    case '*': case '+': case '-': case '/': case '<': case '=': case '>': case '^':
      return c;
    default:
      return kOpNone;
  }
}

void SetCompileError(int32_t n) {
  // Overwrites an error set before, so the last one reported is the one that remains.
  CompileError.flag = 1;
  CompileError.text = CutText(GetErrorMessage(n));
}

void SetCompileErrorText(int32_t n, std::string_view detail) {
  CompileError.flag = 1;
  CompileError.text = CutText(GetErrorMessage(n) + " (" + std::string(detail) + ")");
}

void ClearCompileError() {
  CompileError.flag = 0;
  CompileError.text.clear();
}

void FreeExpressionState(ExpressionState& state) {
  // Lines of each stack go from the top down, as they were pushed.
  auto freeStack = [](std::unique_ptr<RunElStack>& s) {
    if (!s) return;
    while (!s->lines.empty()) s->lines.pop_back();
    s.reset();
  };
  freeStack(state.main);
  // Visits all slots, not just the first subCount, so a stack in a slot beyond the count is
  // released too.
  for (auto& s : state.subs) freeStack(s);
  state.subCount = 0;
}

void SaveExpressionState() {
  if (static_cast<int32_t>(SavedStates.size()) >= kExpressionSaveCapacity) {
    SetInternalError("Kv Hard stack over");
    return;
  }
  SavedStates.push_back(std::move(Expression));
  // Moving empties the pointers but leaves plain numbers such as subCount as they were; the fresh
  // state sets them back.
  Expression = ExpressionState{};
}

void ResetExpressionState() {
  // A state that could not be parked is released here rather than lost.
  FreeExpressionState(Expression);
  Expression.main = NewRunElStack(kRunElStackCapacity);
}

void FreeExpressionState() { FreeExpressionState(Expression); }

void RestoreExpressionState() {
  // With nothing saved the current expression is kept, because the test comes before the release.
  if (SavedStates.empty()) {
    SetInternalError("Kv Hard Stack under zero");
    return;
  }
  FreeExpressionState(Expression);
  Expression = std::move(SavedStates.back());
  SavedStates.pop_back();
}

// SaveExpressionState returns nothing, so comparing this count before and after shows whether the
// state was really parked.
int32_t SavedExpressionCount() { return static_cast<int32_t>(SavedStates.size()); }

// Six bytes of op, type, size and kind come first, then the content: 8 bytes for a reference or a
// number, or the text. An immediate number thus takes 14 bytes. An immediate of another type has
// no content, and ReadRunEl expects none.
void WriteRunEl(const RunElType& el, uint8_t* buffer, int32_t& position, int32_t capacity, int& overflow) {
  PutBufferBytes(overflow, &el.op, 1, capacity, position, buffer);
  PutBufferBytes(overflow, &el.type, 2, capacity, position, buffer);
  PutBufferBytes(overflow, &el.size, 2, capacity, position, buffer);
  PutBufferBytes(overflow, &el.kind, 1, capacity, position, buffer);
  if (el.kind != kElImmediate) {
    // The index travels as a double, which holds each int32 exactly.
    const double v = el.index;
    PutBufferBytes(overflow, &v, 8, capacity, position, buffer);
  } else if (el.type == kTypeNumber) {
    PutBufferBytes(overflow, &el.number, 8, capacity, position, buffer);
  } else if (el.type == kTypeText) {
    PutBufferText(overflow, CutText(el.text), capacity, position, buffer);
  }
}

void ReadRunEl(RunElType& el, const uint8_t* buffer, int32_t& position, int32_t capacity, int& overflow) {
  ClearRunEl(el);
  GetBufferBytes(overflow, &el.op, 1, capacity, position, buffer);
  GetBufferBytes(overflow, &el.type, 2, capacity, position, buffer);
  GetBufferBytes(overflow, &el.size, 2, capacity, position, buffer);
  GetBufferBytes(overflow, &el.kind, 1, capacity, position, buffer);
  if (overflow) return;
  if (el.kind != kElImmediate) {
    double v = 0.0;
    GetBufferBytes(overflow, &v, 8, capacity, position, buffer);
    if (overflow) return;
    // A reference is a whole number in int32; anything else is a damaged blob.
    if (!(v >= -2147483648.0 && v <= 2147483647.0) || v != std::trunc(v)) {
      Damaged(overflow);
      return;
    }
    el.index = static_cast<int32_t>(v);
  } else if (el.type == kTypeNumber) {
    GetBufferBytes(overflow, &el.number, 8, capacity, position, buffer);
  } else if (el.type == kTypeText) {
    GetBufferText(overflow, el.text, capacity, position, buffer);
  }
}

void WriteRunElLine(const RunElLine& line, uint8_t* buffer, int32_t& position, int32_t capacity,
                    int& overflow) {
  PutI32(line.type, buffer, position, capacity, overflow);
  PutI32(line.count(), buffer, position, capacity, overflow);
  for (const auto& el : line.items) WriteRunEl(*el, buffer, position, capacity, overflow);
}

std::unique_ptr<RunElLine> ReadRunElLine(const uint8_t* buffer, int32_t& position, int32_t capacity,
                                         int& overflow) {
  auto line = std::make_unique<RunElLine>();
  line->type = GetI32(buffer, position, capacity, overflow);
  const int32_t n = GetI32(buffer, position, capacity, overflow);
  if (overflow) return line;
  // The count is checked before the loop, so a damaged one cannot cause a long run of allocations.
  if (n < 0 || n > kRunElLineCapacity) {
    Damaged(overflow);
    return line;
  }
  for (int32_t i = 0; i < n && !overflow; ++i) {
    auto el = std::make_unique<RunElType>();
    ReadRunEl(*el, buffer, position, capacity, overflow);
    line->items.push_back(std::move(el));
  }
  // The line is never null, but after a failure it may be incomplete; callers must look at
  // `overflow`.
  return line;
}

void WriteRunElStack(const RunElStack& stack, uint8_t* buffer, int32_t& position, int32_t capacity,
                     int& overflow) {
  PutI32(stack.capacity, buffer, position, capacity, overflow);
  PutI32(stack.count(), buffer, position, capacity, overflow);
  for (const auto& line : stack.lines) WriteRunElLine(*line, buffer, position, capacity, overflow);
}

std::unique_ptr<RunElStack> ReadRunElStack(const uint8_t* buffer, int32_t& position, int32_t capacity,
                                           int& overflow) {
  const int32_t cap = GetI32(buffer, position, capacity, overflow);
  const int32_t n = GetI32(buffer, position, capacity, overflow);
  if (overflow) return NewRunElStack(0);
  // The stored capacity must lie in 1..kMaxStackCapacity and hold all n lines. On failure an empty
  // stack of capacity 0 is returned, not null.
  if (cap < 1 || cap > kMaxStackCapacity || n < 0 || n > cap) {
    Damaged(overflow);
    return NewRunElStack(0);
  }
  auto stack = NewRunElStack(cap);
  for (int32_t i = 0; i < n && !overflow; ++i) stack->lines.push_back(ReadRunElLine(buffer, position, capacity, overflow));
  return stack;
}

void WriteExpression(const ExpressionState& state, uint8_t* buffer, int32_t& position, int32_t capacity,
                     int& overflow) {
  const int32_t start = position;
  // Reserves four bytes for the total length, which is known only at the end and is filled in
  // there.
  PutI32(0, buffer, position, capacity, overflow);
  if (state.main) {
    WriteRunElStack(*state.main, buffer, position, capacity, overflow);
  } else {
    // A missing stack is written as an empty one, so the reader finds the same layout and creates
    // a stack in its place.
    WriteRunElStack(RunElStack{kRunElStackCapacity, {}}, buffer, position, capacity, overflow);
  }
  const int32_t n = std::max(0, std::min(state.subCount, kSubExpressionSlots));
  PutI32(n, buffer, position, capacity, overflow);
  for (int32_t i = 0; i < n; ++i) {
    const auto& s = state.subs[static_cast<size_t>(i)];
    if (s) {
      WriteRunElStack(*s, buffer, position, capacity, overflow);
    } else {
      WriteRunElStack(RunElStack{kRunElStackCapacity, {}}, buffer, position, capacity, overflow);
    }
  }
  // After an overflow the reserved bytes may lie outside the buffer, so the length must not be
  // written.
  if (overflow) return;
  // The total includes its own four bytes. An expression with an empty main stack and no
  // sub-stacks gives 4 + 8 + 4 = 16.
  const int32_t total = position - start;
  std::memcpy(buffer + start, &total, 4);
}

void ReadExpression(ExpressionState& state, const uint8_t* buffer, int32_t& position, int32_t capacity,
                    int& overflow) {
  FreeExpressionState(state);
  const int32_t start = position;
  const int32_t total = GetI32(buffer, position, capacity, overflow);
  if (overflow) return;
  // The sum is made in 64 bits because start + total could exceed int32 with a damaged length.
  if (total < 4 || static_cast<int64_t>(start) + total > capacity) {
    Damaged(overflow);
    return;
  }
  const int32_t end = start + total;
  // From here `end` replaces the capacity, so nested reads stop at this expression even when the
  // buffer holds more.
  state.main = ReadRunElStack(buffer, position, end, overflow);
  const int32_t n = GetI32(buffer, position, end, overflow);
  if (overflow) return;
  if (n < 0 || n > kSubExpressionSlots) {
    Damaged(overflow);
    return;
  }
  for (int32_t i = 0; i < n && !overflow; ++i) {
    state.subs[static_cast<size_t>(i)] = ReadRunElStack(buffer, position, end, overflow);
    // Raised with each stack, so the count matches the filled slots if a later read fails.
    state.subCount = i + 1;
  }
  // Moves to the stated end even if fewer bytes were used, so the next item in the buffer starts
  // at the right place.
  if (!overflow) position = end;
}

std::string ExpressionToBlob(const ExpressionState& state, bool& overflow) {
  // Only what is written is read back, so the block needs no clearing.
  const auto work = std::make_unique_for_overwrite<uint8_t[]>(kExpressionBufferSize);
  int32_t position = 0;
  int err = 0;
  WriteExpression(state, work.get(), position, kExpressionBufferSize, err);
  overflow = err != 0;
  if (overflow) return {};
  // The length is passed explicitly because the blob can contain zero bytes.
  return std::string(reinterpret_cast<const char*>(work.get()), static_cast<size_t>(position));
}

// On failure the state ends up empty, not half filled; its former content is gone either way.
// Bytes after the stated total are ignored.
bool BlobToExpression(std::string_view blob, ExpressionState& state) {
  int32_t position = 0;
  int err = 0;
  const auto capacity = static_cast<int32_t>(std::min<size_t>(blob.size(), INT32_MAX));
  ReadExpression(state, reinterpret_cast<const uint8_t*>(blob.data()), position, capacity, err);
  if (err != 0) {
    FreeExpressionState(state);
    return false;
  }
  return true;
}

}  // namespace kv
