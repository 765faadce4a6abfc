#include "kv/foundation/ValueList.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/RunTimeHooks.h"

namespace kv {
namespace {

std::unique_ptr<uint8_t[]> NewTextBlock() {
  auto block = std::make_unique<uint8_t[]>(kValueTextBlockSize);  // zero-filled
  CountAllocation(kValueTextBlockSize);
  return block;
}

void ReleaseTextBlock(std::unique_ptr<uint8_t[]>& block) {
  if (!block) return;
  block.reset();
  CountRelease(kValueTextBlockSize);
}

void StoreText(uint8_t* block, std::string_view text) {
  const size_t n = std::min(text.size(), kShortTextMax);
  block[0] = static_cast<uint8_t>(n);
  if (n > 0) std::memcpy(block + 1, text.data(), n);
}

// The script's own table, then the globals, then the running script's table. The slots
// are empty until the run-time has started, and lists are parsed before that too.
bool ResolveValueName(std::string_view name, TypedValue& value) {
  TypedValue found;
  if (FindVarValueHook) FindVarValueHook(CurrentVarTable, name, found);
  if (found.kind == kValueNone && FindGlobalValueHook) FindGlobalValueHook(name, found);
  if (found.kind == kValueNone && FindVarValueHook) FindVarValueHook(nullptr, name, found);
  if (found.kind == kValueNone) return false;
  // A found text gets a block of its own.
  CopyValue(found, value);
  return true;
}

bool ListFull(const ValueList& list) {
  if (list.count < kValueListCapacity) return false;
  SetCurrentError(kTooManyValuesText);
  return true;
}

}  // namespace

TypedValue::~TypedValue() { ReleaseTextBlock(text); }

TypedValue::TypedValue(const TypedValue& other) { CopyValue(other, *this); }

TypedValue& TypedValue::operator=(const TypedValue& other) {
  if (this != &other) CopyValue(other, *this);
  return *this;
}

TypedValue::TypedValue(TypedValue&& other) noexcept
    : kind(other.kind), text(std::move(other.text)), number(other.number) {
  other.kind = kValueNone;
}

TypedValue& TypedValue::operator=(TypedValue&& other) noexcept {
  if (this != &other) {
    ReleaseTextBlock(text);
    kind = other.kind;
    text = std::move(other.text);
    number = other.number;
    other.kind = kValueNone;
  }
  return *this;
}

std::string ValueText(const TypedValue& value) {
  if (value.kind != kValueText || !value.text) return {};
  return std::string(reinterpret_cast<const char*>(value.text.get() + 1), value.text[0]);
}

void SetValueText(TypedValue& value, std::string_view text) {
  if (value.kind != kValueText || !value.text) {
    if (!value.text) value.text = NewTextBlock();
    value.kind = kValueText;
  }
  StoreText(value.text.get(), text);
}

void SetValueNumber(TypedValue& value, double number) {
  ReleaseTextBlock(value.text);
  value.kind = kValueNumber;
  value.number = number;
}

void FreeValue(TypedValue& value) {
  ReleaseTextBlock(value.text);
  value.kind = kValueNone;
}

void CopyValue(const TypedValue& source, TypedValue& destination) {
  if (&source == &destination) return;
  ReleaseTextBlock(destination.text);
  destination.kind = source.kind;
  destination.number = source.number;
  if (source.kind == kValueText) {
    destination.text = NewTextBlock();
    if (source.text) std::memcpy(destination.text.get(), source.text.get(), kValueTextBlockSize);
  }
}

void ShrinkValueList(ValueList& list, int32_t n) {
  if (n < 0 || n > list.count) return;
  for (int32_t i = list.count; i > n; --i) FreeValue(list.values[static_cast<size_t>(i - 1)]);
  list.count = n;
}

std::string ValueSignature(const ValueList& list) {
  std::string s;
  for (int32_t i = 0; i < list.count; ++i) s.push_back(static_cast<char>(list.values[static_cast<size_t>(i)].kind));
  return s;
}

bool MatchValueSignature(const ValueList& list, std::string_view signature) {
  return ValueSignature(list) == signature;
}

bool MatchValueLetters(const ValueList& list, std::string_view letters) {
  if (list.count != static_cast<int32_t>(letters.size())) return false;
  for (size_t i = 0; i < letters.size(); ++i)
    if (list.values[i].kind != (letters[i] == 'n' ? kValueNumber : kValueText)) return false;
  return true;
}

bool AppendValueText(ValueList& list, std::string_view text) {
  if (ListFull(list)) return false;
  SetValueText(list.values[static_cast<size_t>(list.count)], text);
  ++list.count;
  return true;
}

SeparatorSet MakeSeparatorSet(std::string_view characters) {
  SeparatorSet set;
  for (char c : characters) set.set(static_cast<unsigned char>(c));
  return set;
}

void ParseValueList(std::string_view text, ValueList& list, const SeparatorSet& separators) {
  std::string rest = TrimText(text);
  if (!rest.empty() && rest.front() == '(') StripTextParentheses(rest);
  ShrinkValueList(list, 0);
  TypedValue value;
  while (!rest.empty() && !CurrentError.flag) {
    if (!TakeValueToken(rest, value, separators)) continue;
    if (ListFull(list)) break;
    list.values[static_cast<size_t>(list.count)] = std::move(value);
    ++list.count;
  }
}

namespace {

// The next token off `text` (trimmed, the separator dropped); false when none ended (an
// open quote or bracket, or a ")" without its "(", which posts the error).
bool TakeToken(std::string& text, std::string& token, const SeparatorSet& separators) {
  text = TrimText(text);
  token.clear();
  int depth = 0;
  bool inQuote = false;
  bool ended = false;
  size_t next = text.size();  // where the remainder starts
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inQuote) {
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (depth == 0) {
          SetCurrentError(kUnbalancedBracketsText);
          text.clear();
          return false;
        }
        --depth;
      }
    }
    if (c == '\'') inQuote = !inQuote;
    if (depth != 0 || inQuote) continue;
    // The last character ends the token before any separator test, so a separator
    // standing last belongs to the token.
    if (i + 1 == text.size()) {
      token = text;
      next = text.size();
      ended = true;
      break;
    }
    if (separators.test(static_cast<unsigned char>(c))) {
      token = TrimText(std::string_view(text).substr(0, i));
      next = i + 1;
      ended = true;
      break;
    }
  }
  if (!ended) {
    // An open quote or bracket drops the rest without an error.
    text.clear();
    return false;
  }
  text = TrimText(std::string_view(text).substr(next));
  return true;
}

// One argument of a program taken as the kind its heading declares for it.
void ParseArgumentToken(std::string_view token, uint8_t declared, TypedValue& value) {
  FreeValue(value);
  if (token.empty() || token.front() == '@' || declared == kValueNone) {
    if (!token.empty() && token.front() == '@') SetValueText(value, token);
    else ParseValueToken(token, value);
    return;
  }
  std::string t(token);
  if (t.front() == '=') t = TrimText(std::string_view(t).substr(1));
  double number = 0.0;
  if (declared == kValueText) {
    // Written as a number, it is still the text as written (12.2026, 007); the quotes
    // around a text, single or doubled, only say that it is one.
    if (ReadDecimalReal(t, number)) return SetValueText(value, t);
    if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
      while (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') t = t.substr(1, t.size() - 2);
      return SetValueText(value, t);
    }
    ParseValueToken(t, value);
    if (value.kind == kValueNumber) SetValueText(value, RealToText(value.number));
    return;
  }
  ParseValueToken(t, value);
  if (value.kind == kValueText && ReadDecimalReal(TrimText(ValueText(value)), number)) SetValueNumber(value, number);
}

}  // namespace

bool TakeValueToken(std::string& text, TypedValue& value, const SeparatorSet& separators) {
  FreeValue(value);
  std::string token;
  if (!TakeToken(text, token, separators)) return false;
  if (!token.empty() && token.front() == '@')
    SetValueText(value, token);
  else
    ParseValueToken(token, value);
  return !CurrentError.flag;
}

namespace {

// A program's arguments split at their commas: a parameter that opens with a run of
// quotes ('Bell, Ana' or ''Bell, Ana'') runs to a run as long that ends it, commas and
// all; a comma with nothing before or after it gives an empty parameter. False (and the
// error) for a ")" without its "(".
bool SplitArguments(std::string_view text, std::vector<std::string>& tokens) {
  tokens.clear();
  const size_t n = text.size();
  size_t i = 0;
  auto skipBlanks = [&](size_t at) {
    while (at < n && text[at] == ' ') ++at;
    return at;
  };
  auto quoteRun = [&](size_t at) {
    size_t r = 0;
    while (at + r < n && text[at + r] == '\'') ++r;
    return r;
  };
  for (;;) {
    i = skipBlanks(i);
    const size_t start = i;
    size_t end = std::string_view::npos;
    if (const size_t k = quoteRun(i); k > 0) {
      for (size_t j = i + k; j < n;) {
        const size_t r = quoteRun(j);
        if (r == 0) {
          ++j;
          continue;
        }
        const size_t after = skipBlanks(j + r);
        if (r >= k && (after == n || text[after] == ',')) {
          end = j + r;
          i = after;
          break;
        }
        j += r;
      }
    }
    if (end == std::string_view::npos) {
      int depth = 0;
      bool inQuote = false;
      for (i = start; i < n; ++i) {
        const char c = text[i];
        if (c == '\'') inQuote = !inQuote;
        if (inQuote) continue;
        if (c == '(') ++depth;
        if (c == ')' && depth-- == 0) {
          SetCurrentError(kUnbalancedBracketsText);
          return false;
        }
        if (c == ',' && depth == 0) break;
      }
      // An open quote or bracket drops the rest without an error.
      if (inQuote || depth > 0) return true;
      end = i;
    }
    tokens.push_back(TrimText(text.substr(start, end - start)));
    if (i >= n) return true;
    ++i;  // the comma; another parameter follows it, empty when nothing does
  }
}

}  // namespace

void ParseArgumentList(std::string_view text, ValueList& list, std::string_view signature, size_t* emptyNumber) {
  std::string rest = TrimText(text);
  if (!rest.empty() && rest.front() == '(') StripTextParentheses(rest);
  ShrinkValueList(list, 0);
  if (emptyNumber) *emptyNumber = 0;
  std::vector<std::string> tokens;
  if (!TrimText(rest).empty() && !SplitArguments(rest, tokens)) return;
  TypedValue value;
  for (const std::string& token : tokens) {
    if (ListFull(list)) break;
    const size_t at = static_cast<size_t>(list.count);
    const uint8_t declared = at < signature.size() ? static_cast<uint8_t>(signature[at]) : kValueNone;
    FreeValue(value);
    if (token.empty() && declared == kValueText) {
      SetValueText(value, "");
    } else if (token.empty()) {
      // Nothing given for a number: the program is refused, this parameter named.
      if (emptyNumber && *emptyNumber == 0) *emptyNumber = at + 1;
    } else {
      ParseArgumentToken(token, declared, value);
    }
    if (CurrentError.flag) return;
    list.values[at] = std::move(value);
    ++list.count;
  }
  // Nothing given for the one text a program takes is the empty text.
  if (list.count == 0 && !CurrentError.flag && signature.size() == 1 && signature[0] == kValueText)
    AppendValueText(list, "");
}

bool ParseValueToken(std::string_view token, TypedValue& value) {
  FreeValue(value);
  std::string t(token);
  if (!t.empty() && t.front() == '=') t = TrimText(std::string_view(t).substr(1));
  double number = 0.0;
  if (ReadDecimalReal(t, number)) {
    SetValueNumber(value, number);
  } else if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
    SetValueText(value, std::string_view(t).substr(1, t.size() - 2));
  } else if (t.empty() || !ResolveValueName(t, value)) {
    SetValueText(value, t);
  }
  return value.kind != kValueNone;
}

void SplitToValueList(std::string_view text, ValueList& list, char delimiter) {
  ShrinkValueList(list, 0);
  std::string rest(text);
  while (!rest.empty()) {
    rest = TrimText(rest);
    const size_t at = rest.find(delimiter);
    const std::string_view part = std::string_view(rest).substr(0, at);
    if (!AppendValueText(list, part)) break;
    rest = at == std::string::npos ? std::string() : rest.substr(at + 1);
  }
}

void TransferTypedValue(int& error, TKvStream& stream, TypedValue& value, int mode) {
  if (error != 0) return;
  if (mode == 2) {
    const uint8_t kindBytes[4] = {value.kind, 0, 0, 0};
    WriteStreamBytes(stream, kindBytes, sizeof kindBytes);
    if (value.kind == kValueNumber) {
      WriteStreamBytes(stream, &value.number, sizeof value.number);
    } else if (value.kind == kValueText) {
      uint8_t block[kValueTextBlockSize] = {};
      if (value.text) std::memcpy(block, value.text.get(), sizeof block);
      WriteStreamBytes(stream, block, sizeof block);
    }
    return;
  }
  if (mode != 1) return;
  FreeValue(value);
  uint8_t kindBytes[4] = {};
  if (!ReadStreamBytes(stream, kindBytes, sizeof kindBytes)) return;
  if (kindBytes[0] == kValueNumber) {
    double number = 0.0;
    if (ReadStreamBytes(stream, &number, sizeof number)) SetValueNumber(value, number);
  } else if (kindBytes[0] == kValueText) {
    uint8_t block[kValueTextBlockSize];
    if (ReadStreamBytes(stream, block, sizeof block)) {
      value.text = NewTextBlock();
      std::memcpy(value.text.get(), block, sizeof block);
      value.kind = kValueText;
    }
  } else if (kindBytes[0] != kValueNone) {
    // A kind no writer makes: the bytes after it cannot be trusted either.
    stream.flag = 1;
  }
}

}  // namespace kv
