// Assignments, APPEND, SETCELL, calls of sub-programs and the built-in run commands with
// their argument signatures.
#include "kv/language/compiler/StatementCompilerState.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/compiler/ExpressionCompiler.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/elements/SmallTextBufObj.h"
#include "kv/language/programs/TProg.h"
#include "platform/Paths.h"
#include "kv/foundation/InterfaceTexts.h"

namespace kv {

namespace compiling {

// Compiles arguments of the kinds in `signature` off `text` for the statement `word`; with
// `anyKind` an argument of the other kind is compiled too, for the run machine to read.
void CompileSignature(std::string_view word, std::string_view signature, std::string& text, bool anyKind = false) {
  // Put together before the loop because both count errors below quote it; with the signature "NT"
  // it reads the word followed by " takes 2 arguments".
  const std::string wants =
      std::string(word) + ConfigurationSays(" takes ", " приема ") + std::to_string(signature.size()) +
      (signature.size() == 1 ? ConfigurationSays(" argument", " аргумент") : ConfigurationSays(" arguments", " аргумента"));
  // Each pass takes one argument off the front of `text`, so the letters follow source order: N a
  // number, T a text. With `anyKind` they fix just the count, and the kind found is dropped.
  for (char kind : signature) {
    if (Failed()) return;
    // Tested before anything is cut, so that a list that is too short reports the expected count
    // and not CutArgument's plain missing-argument error.
    if (TrimText(text).empty()) return Fail(kErrMissingArguments, wants);
    int32_t type = 0;
    if (anyKind ? !CompileAnyArgument(text, type) : !CompileArgument(text, kind == 'N' ? 1 : 2)) return;
  }
  if (!Failed() && !TrimText(text).empty()) Fail(kErrExtraArguments, wants + ": " + TrimText(text));
}

void CompileGlobalCommand(std::string& rest) {
  EmitInt32(kOpcGlobalCommand);
  if (!RestOrNext(rest)) return;
  StripEnclosing(rest);
  CompileSignature(CompWord(24), "NT", rest);
  rest.clear();
}

// Reads "name, value" from a copy, so `rest` keeps its text when an error returns early. The value
// must have exactly the variable's kind; nothing is converted.
void CompileAppend(std::string& rest) {
  std::string text = rest, name;
  StripEnclosing(text);
  if (!CutArgument(text, name)) return;
  char where = 0;
  int32_t index = 0, type = 0;
  if (!FindVariable(name, where, index, type)) return Fail(kErrNoAppendVariable, name);
  EmitInt32(where == 'L' ? kOpcAppendLocal : kOpcAppendTop);
  EmitInt32(index);
  int32_t valueType = 0;
  if (!EmitExpression(text, valueType)) return;
  if (valueType != type) return Fail(kErrAppendType, name);
  rest.clear();
}

// Tells an assignment from a call by the character that ends the first name and by whether that
// name is a variable or a callable. `text` is cleared once the statement has been taken.
void CompileAssignmentOrCall(std::string& text) {
  const std::string t = TrimText(text);
  size_t i = 1;
  char stop = 0;
  // Starting at 1 keeps the name at least one character long. "x:=5" stops at index 1 on the
  // colon; a colon without "=" behind it stays part of the name.
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == ' ' || c == '=' || c == '(' || (c == ':' && i + 1 < t.size() && t[i + 1] == '=')) {
      stop = c;
      break;
    }
  }
  const bool hasParen = t.find('(') != std::string::npos;
  // The whole statement is compiled as an expression behind the call opcode, and its type is
  // dropped because a statement has no use for the result.
  auto call = [&] {
    EmitInt32(kOpcCall);
    int32_t type = 0;
    EmitExpression(t, type);
    text.clear();
  };
  if (stop == 0) return Fail(kErrUnknownStatement, t);
  const std::string name = t.substr(0, i);
  // Directly before "(" a callable wins over a variable of the same name, and an unknown name is
  // compiled as a call too. A variable that is not callable goes on to the assignment.
  if (stop == '(') {
    if (IsCallable(name)) return call();
    char where = 0;
    int32_t index = 0, type = 0;
    if (!FindVariable(name, where, index, type)) return call();
  }
  std::string value = TrimText(std::string_view(t).substr(i));
  if (!value.empty() && value[0] == '=') value = TrimText(std::string_view(value).substr(1));
  if (value.size() >= 2 && value[0] == ':' && value[1] == '=') value = TrimText(std::string_view(value).substr(2));
  char where = 0;
  int32_t index = 0, type = 0;
  // Here the variable is looked up first, so in "F = 1" it wins over a callable of the same name.
  if (FindVariable(name, where, index, type)) {
    EmitInt32(where == 'L' ? kOpcAssignLocal : kOpcAssignTop);
    EmitInt32(index);
    int32_t valueType = 0;
    if (!EmitExpression(value, valueType)) return;
    if (valueType != type) return Fail(kErrTypeMismatch, value);
    text.clear();
    return;
  }
  // Reached by a call with a space in it, such as "F (1)": the scan stopped at the space, so the
  // parenthesis has to be looked for in the whole statement.
  if (IsCallable(name) && hasParen) return call();
  Fail(kErrUnknownName, name);
}

// SETCELL [designator](row, column) := value.
void CompileSetCell(std::string text) {
  // Code order: opcode, command 6, designator kind, name or variable index, the number 2, row,
  // column, value type, value blob.
  EmitInt32(kOpcCommand);
  EmitInt32(6);
  const size_t open = text.find('(');
  if (open == std::string::npos) return Fail(kErrNotEmptyOrSyntax, text);
  const std::string designator = TrimText(std::string_view(text).substr(0, open));
  std::string rest = TrimText(std::string_view(text).substr(open));
  int32_t kind = 0, index = 0;
  std::string name;
  // Kinds: 0 no designator, 1 a plain name, 2 a local and 3 a top variable after "@", 4 a quoted
  // name after "@". Thus @'A'(1, 2) gives kind 4 with the name A.
  if (designator.empty()) {
    kind = 0;
  } else if (designator[0] == '@') {
    const std::string d = TrimText(std::string_view(designator).substr(1));
    char where = 0;
    int32_t type = 0;
    if (d.size() >= 2 && d.front() == '\'' && d.back() == '\'') {
      kind = 4;
      name = CutText(d.substr(1, d.size() - 2));
    } else if (FindVariable(d, where, index, type)) {
      kind = where == 'L' ? 2 : 3;
    } else {
      return Fail(kErrBaseDesignator, designator);
    }
  } else if (IsPlainName(designator)) {
    kind = 1;
    name = CutText(EnsureBsfExtension(designator));
  } else {
    return Fail(kErrBaseDesignator, designator);
  }
  EmitInt32(kind);
  if (kind == 1 || kind == 4) {
    // The length goes out as a single byte, so a name must not be longer than 255 bytes.
    const auto length = static_cast<uint8_t>(name.size());
    EmitCode(&length, 1);
    EmitCode(name.data(), static_cast<int32_t>(name.size()));
  } else if (kind == 2 || kind == 3) {
    EmitInt32(index);
  }
  EmitInt32(2);
  // Past the "(", "2, 3) := 7" gives row 2 and then column 3; the cut at the closing parenthesis
  // leaves ") := 7", which the next test relies on.
  rest = TrimText(std::string_view(rest).substr(1));
  if (!CompileArgument(rest, 1) || !CompileArgument(rest, 1)) return;
  if (rest.empty() || rest[0] != ')') return Fail(kErrNotEmptyOrSyntax, rest);
  rest = TrimText(std::string_view(rest).substr(1));
  if (rest.size() >= 2 && rest[0] == ':' && rest[1] == '=')
    rest = TrimText(std::string_view(rest).substr(2));
  else if (!rest.empty() && rest[0] == '=')
    rest = TrimText(std::string_view(rest).substr(1));
  // Compiled aside first, because the type has to be written ahead of the value's code and is
  // known only afterwards.
  std::string blob;
  int32_t type = 0;
  if (!CompileExpression(rest, blob, type)) return;
  EmitInt32(type);
  EmitBlob(blob);
}

// The quiet form of CutArgument, for counting.
bool CutTop(std::string& text, std::string& argument) {
  const std::string t = TrimText(text);
  // Commas inside nested parentheses do not separate: "F(1, 2), 3" gives "F(1, 2)" and leaves "3".
  // A ")" at depth 0 ends the argument as well.
  int depth = 0;
  bool closing = false;
  const size_t at = ScanOutside(t, [&](size_t i) {
    if (t[i] == '(') ++depth;
    if (t[i] == ')') {
      if (depth == 0) return closing = true;
      --depth;
    }
    return depth == 0 && t[i] == ',';
  });
  if (at == std::string::npos) {
    argument = t;
    text.clear();
  } else {
    argument = TrimText(std::string_view(t).substr(0, at));
    // A comma is consumed, but a closing parenthesis stays in `text` for the caller to check.
    text = TrimText(std::string_view(t).substr(closing ? at : at + 1));
  }
  return !argument.empty();
}

}  // namespace compiling

using namespace compiling;

// One letter per argument, indexed by command number. Entry 6 is empty because CompileCommandCall
// hands that command to CompileSetCell. Raising kCommandSignatureCount needs a new string here, or
// the slot holds a null pointer.
std::string CommandSignature(int32_t command) {
  static const char* const kSignatures[kCommandSignatureCount + 1] = {
      "",       "TT",     "TT",     "T",    "TT",     "TTNNNN", "",         "NN",     "TN",    "TT",
      "NNT",    "NN",     "TNNNN",  "TTN",  "TTNNNN", "NNNNT",  "TNNNTN",   "TT",     "T",     "T",
      "TNNNNT", "TNNNNT", "N",      "N",    "TT",     "T",      "TT",       "TT",     "TTT",   "T",
      "TTT",    "TN",     "TNNNNTNN", "NNNNNT", "NNNTT", "NNNNNNNN"};
  if (command == kBlockCommand) return "TTNNNNNNN";
  if (command < 1 || command > kCommandSignatureCount) return {};
  return kSignatures[command];
}

void CompileCommandCall(int32_t command, std::string text) {
  if (command == 6) return CompileSetCell(std::move(text));
  if (command < 1 || (command > kCommandSignatureCount && command != kBlockCommand))
    return Fail(kErrUnknownStatement, text);
  StripEnclosing(text);
  int32_t found = 0;
  // The count precedes the arguments in the code, so they are counted on a copy first. An empty
  // argument ends the count: "1,,2" counts 1, and CompileSignature then fails the statement.
  std::string copy = text, argument;
  while (!TrimText(copy).empty() && CutTop(copy, argument)) ++found;
  EmitInt32(kOpcCommand);
  EmitInt32(command);
  EmitInt32(found);
  // The scene-object, view, collection and chart statements read a number where a text
  // is meant as an empty text and a text where a number is meant as 0, and run on.
  const bool anyKind = command == 10 || command == 12 || command == 13 || command == 14;
  const std::string word = command == kBlockCommand ? GetCommandWord(kBlockWords, 1) : GetCommandWord(kBaseWords, command);
  CompileSignature(word, CommandSignature(command), text, anyKind);
}

bool CutArgument(std::string& text, std::string& argument) {
  // Kept for the message, since CutTop shortens `text` even when it finds the argument empty.
  const std::string before = TrimText(text);
  if (CutTop(text, argument)) return true;
  Fail(kErrNoArgument, before);
  return false;
}

// The kind is known only after the expression has been emitted, so a mismatch leaves its code
// behind in a compile that has failed.
bool CompileArgument(std::string& text, int32_t requiredType) {
  std::string argument;
  if (!CutArgument(text, argument)) return false;
  int32_t type = 0;
  if (!EmitExpression(argument, type)) return false;
  if (type != requiredType) {
    Fail(requiredType == kTypeText ? kErrTextExpected : kErrNumberExpected, argument);
    return false;
  }
  return true;
}

// Leaves the kind check to the caller, which gets the kind found in `type`.
bool CompileAnyArgument(std::string& text, int32_t& type) {
  std::string argument;
  if (!CutArgument(text, argument)) return false;
  return EmitExpression(argument, type);
}

}  // namespace kv
