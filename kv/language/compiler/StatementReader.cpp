// The statement reader: the source cut into statements, each keeping the source lines
// of its characters, and the text helpers that cut a statement into its parts.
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

namespace kv {

namespace compiling {

namespace {

void FailReading(int32_t n) {
  if (Failed()) return;
  C->readerFailed = true;
  Fail(n);
}
void FailReading(int32_t n, std::string_view detail) {
  if (Failed()) return;
  C->readerFailed = true;
  Fail(n, detail);
}

}  // namespace

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Notes the code compiled next at the source line `piece` was read from; the newest
// statement read that holds it as whole words wins.
void AtLineOf(std::string_view piece) {
  const std::string p = TrimText(piece);
  if (!C || p.empty()) return;
  const auto whole = [&](const std::string& text, size_t at) {
    const size_t end = at + p.size();
    return (at == 0 || !IsNameChar(p.front()) || !IsNameChar(text[at - 1])) &&
           (end == text.size() || !IsNameChar(p.back()) || !IsNameChar(text[end]));
  };
  for (auto r = C->reads.rbegin(); r != C->reads.rend(); ++r) {
    for (size_t at = r->text.find(p, r->cursor); at != std::string::npos; at = r->text.find(p, at + 1)) {
      if (!whole(r->text, at)) continue;
      r->cursor = at;
      CompileSourceLine = r->lines[at];
      return;
    }
  }
}

// Splits at the first `word` with a blank before it and a blank or the end after it,
// outside quotes; `after` starts with the word. False when there is none.
bool SplitAtWord(std::string_view text, std::string_view word, std::string& before, std::string& after) {
  const std::string upper = TextToUpper(text);
  const size_t at = ScanOutside(text, [&](size_t i) {
    return i > 0 && text[i - 1] == ' ' && upper.compare(i, word.size(), word) == 0 &&
           (i + word.size() == text.size() || text[i + word.size()] == ' ');
  });
  if (at == std::string_view::npos) return false;
  before = TrimText(text.substr(0, at));
  after = TrimText(text.substr(at));
  return true;
}

// The first word up to a blank, "(" or "="; `rest` keeps the "(" or "=".
std::string FirstWord(std::string_view text, std::string& rest) {
  const size_t end = text.find_first_of(" (=");
  rest = end == std::string_view::npos ? std::string() : TrimText(text.substr(end));
  return TextToUpper(text.substr(0, end));
}

bool StartsWithWord(std::string_view text, std::string_view word) {
  std::string rest;
  return FirstWord(TrimText(text), rest) == word;
}

// Removes one pair of parentheses only when they enclose the whole text.
void StripEnclosing(std::string& text) {
  text = TrimText(text);
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return;
  int depth = 0;
  const size_t close = ScanOutside(text, [&](size_t i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return true;
    return false;
  });
  if (close == text.size() - 1) text = TrimText(std::string_view(text).substr(1, text.size() - 2));
}

bool NextStatement(std::string& pending, std::string& text) {
  if (!TrimText(pending).empty()) {
    text = TrimText(pending);
    pending.clear();
    return true;
  }
  pending.clear();
  return ReadStatement(text);
}

// Reads the next statement when the keyword stood alone.
bool RestOrNext(std::string& rest) {
  if (!TrimText(rest).empty()) return true;
  if (ReadStatement(rest)) return true;
  Fail(kErrEndMismatch, "");
  return false;
}

}  // namespace compiling

using namespace compiling;

bool ReadStatement(std::string& text) {
  text.clear();
  if (!C || !C->text) return false;
  const std::string& src = *C->text;
  const std::string w2 = CompWord(2) + " ", w18 = CompWord(18) + " ", w20 = CompWord(20) + " ",
                    w11 = CompWord(11) + " ", w23 = CompWord(23), w4 = CompWord(4);
  CommentState cs;
  int depth = 0;
  bool lineComment = false, any = false, lineStart = false;
  std::string s;
  std::vector<int32_t> lines;  // of each character of `s`
  // Where the remark being read opened, and the parentheses still open, for the error of
  // a source that ends inside them.
  int32_t remarkLine = 0, strayClose = 0;
  std::vector<int32_t> opens;
  CompileSourceLine = C->readLine;
  while (C->pos < src.size()) {
    // A tab outside a string indents or separates as a blank does.
    const char c = src[C->pos] == '\t' && !cs.InString() ? ' ' : src[C->pos];
    any = true;
    if (c == '\n') {
      ++C->pos;
      continue;
    }
    if (c == '\r') {
      // A keyword that stands alone at the line end, and the main program's end, end
      // their statement on their own line.
      const std::string word = TextToUpper(TrimText(s));
      if (!cs.InString() && !cs.InComment() && !lineComment &&
          (word + " " == w2 || word + " " == w18 || word + " " == w20 || word + " " == w11 || word == w23 ||
           word == w4))
        break;
      if (cs.InString()) {
        FailReading(kErrStringAtLineEnd);
        return false;
      }
      if (!TrimText(s).empty()) {
        s += ' ';
        lines.push_back(C->readLine);
      }
      CompileSourceLine = ++C->readLine;
      lineComment = false;
      lineStart = true;
      ++C->pos;
      continue;
    }
    // A statement laid over lines is measured without the indentation of the lines it
    // goes on to: the line end already stands as a blank.
    if (lineStart && c == ' ' && !cs.InComment() && !s.empty() && s.back() == ' ') {
      ++C->pos;
      continue;
    }
    lineStart = false;
    if (lineComment) {
      ++C->pos;
      continue;
    }
    const bool wasComment = cs.InComment(), wasString = cs.InString();
    TrackCommentState(c, cs);
    if (cs.InComment() && !wasComment) remarkLine = C->readLine;
    if (cs.InComment() || wasComment) {
      ++C->pos;
      continue;
    }
    if (!wasString && !cs.InString()) {
      const std::string sofar = TextToUpper(TrimTextSide(s, kSideLeft));
      const bool nameChar = IsValidIdentifier(std::string(1, c)) || (c >= '0' && c <= '9') || c == '_';
      if (sofar == w2 || sofar == w18 || sofar == w20 || sofar == w11 || (sofar == w23 && !nameChar)) break;
      if (c == '/' && C->pos + 1 < src.size() && src[C->pos + 1] == '/') {
        lineComment = true;
        C->pos += 2;
        continue;
      }
      if (c == '(') {
        ++depth;
        opens.push_back(C->readLine);
      }
      if (c == ')') {
        --depth;
        if (!opens.empty()) opens.pop_back();
        else if (strayClose == 0) strayClose = C->readLine;
      }
      if (c == ';' && depth == 0) {
        ++C->pos;
        break;
      }
    }
    s += c;
    lines.push_back(C->readLine);
    ++C->pos;
    if (!cs.InString() && TrimTextSide(s, kSideLeft) == ": ") {
      s.clear();
      lines.clear();
      lineComment = true;
    }
  }
  text = TrimText(s);
  if (!any) return false;
  // A remark still open at the end has taken the rest of the source: the error is the
  // remark, at the line it opened, whatever was left unread behind it.
  if (cs.InComment()) {
    CompileSourceLine = remarkLine;
    FailReading(kErrRemarkOpen);
    return false;
  }
  if (depth != 0) {
    // Its ";" fell inside the parentheses, so the statement ran on: named at the
    // parenthesis, with the statement as far as that line.
    const int32_t line = strayClose > 0 ? strayClose : opens.empty() ? C->readLine : opens.front();
    const auto end = std::find_if(lines.begin(), lines.end(), [&](int32_t l) { return l > line; });
    CompileSourceLine = line;
    FailReading(kErrParentheses, TrimText(std::string_view(s).substr(0, static_cast<size_t>(end - lines.begin()))));
    return false;
  }
  if (text.empty()) {
    if (C->pos >= src.size()) return false;
    FailReading(kErrEmptyStatement);
    return false;
  }
  if (text.size() >= 256) {
    FailReading(kErrStatementTooLong);
    return false;
  }
  const auto first = static_cast<std::ptrdiff_t>(s.find_first_not_of(' '));
  CompileSourceLine = lines[static_cast<size_t>(first)];
  C->reads.push_back({text, std::vector<int32_t>(lines.begin() + first,
                                                 lines.begin() + first + static_cast<std::ptrdiff_t>(text.size()))});
  // A piece still to compile lies in one of the last few statements read.
  if (C->reads.size() > 16) C->reads.erase(C->reads.begin());
  return true;
}

}  // namespace kv
