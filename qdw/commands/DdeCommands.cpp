/*
 * Runs two commands of the program. CommandDde evaluates its argument list and takes the first
 * argument as the number of the request. It then answers through DdeReply, queues texts, or calls
 * the InstanceLink hooks. CommandNet reads a word with arguments in either of two written forms
 * and passes most words to the ExecClientCommand hook, keeping only the reaction and the time
 * limits here. Failures end as run errors, except that requests 5 and 6 turn theirs into the DDE
 * answer.
 */
#include "qdw/commands/DdeCommands.h"

#include <cmath>

#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/SystemVariables.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/ExprValue.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/MachineHooks.h"

namespace qdw {

std::string PendingCommandLine;
std::vector<InstanceCommandText> InstanceCommandTexts;
std::string NetReactionText;
int32_t NetReactionNumber = 0;
double NetFileTimeLimit = kDefaultNetTimeLimit, NetCommandTimeLimit = kDefaultNetTimeLimit;

InstanceLinkHooks& InstanceLink() {
  static InstanceLinkHooks h;
  return h;
}

// Only a leading '@' counts, and everything after it is taken as the name. A caller with more text
// behind the name must cut it off first, as CommandNet does at the first blank.
std::string ExpandVariableArg(const std::string& text) {
  if (text.empty() || text[0] != '@') return text;
  std::string value;
  if (GlobalVariables && GetStringVariable(*GlobalVariables, text.substr(1), value)) return value;
  return text.substr(1);
}

// Request 201 appends without replacing, so one number can be stored several times; the search
// from the back makes the newest win.
std::string FindStoredCommandText(int32_t number) {
  for (auto it = InstanceCommandTexts.rbegin(); it != InstanceCommandTexts.rend(); ++it)
    if (it->number == number) return it->text;
  return {};
}

namespace {

// k counts from 1. A missing argument reads as 0, so an empty argument list selects request 0 in
// CommandDde.
int32_t Nearest(const ExprValueList& l, int k) { return k <= l.count ? RoundToInt(l.items[k - 1].number) : 0; }

// A run error of a DDE request becomes the answer and goes to the error list.
void AnswerRunError() {
  if (!IsRunErrorSet()) return;
  // The text is copied before the error is reported, so the answer does not depend on what
  // reporting does with the run error.
  DdeReply = RunErrorText;
  DdeReplyGiven = true;
  ReportRunError();
}

void SetVariable3(double x) {
  if (!GlobalVariables) return;
  ResetVariable(*GlobalVariables, kSresultVariable);
  SetNumberVariable(*GlobalVariables, kSresultVariable, x);
}

}  // namespace

// All arguments are evaluated before the request is chosen, so a command text for request 5
// arrives as a value: (5,'X') runs the line X.
void CommandDde(const std::string& argsIn) {
  std::string args = TrimBlanksLong(argsIn);
  if (!args.empty() && args[0] == '(') StripParentheses(args);
  ExprValueList l;
  EvalArgumentList(args, l, ",");
  // An error in the arguments themselves stays a run error; it does not become a DDE answer, as no
  // request has been chosen yet.
  if (IsRunErrorSet()) return;
  const int32_t sub = Nearest(l, 1);
  InstanceLinkHooks& link = InstanceLink();
  switch (sub) {
    case 0:
      // A hook that is not filled makes the request do nothing, without an error; the requests
      // from 101 to 110 keep the same rule.
      if (link.ItemChanged) link.ItemChanged();
      break;
    case 1: {
      ExprValue v;
      LookupVariableValue(kSresultVariable, v);
      if (v.kind == kValueNumber) DdeReply = NumberToText(v.number);
      else if (v.kind == kValueText) DdeReply = ExprValueText(v);
      DdeReplyGiven = true;  // an empty SRESULT$ answers empty, not "OK"
      break;
    }
    case 3: DdeMode = 1; break;
    case 4: DdeMode = 0; break;
    case 5:
      // Requests 5 and 6 are skipped without an answer or an error until request 3 has switched
      // the mode on.
      if (!DdeMode) break;
      if (l.count < 2) {
        DdeReply = "DDE missing command";
        DdeReplyGiven = true;
        break;
      }
      ExecuteCommandLine(ExprValueText(l.items[1]));
      // The command leaves its errors on the error stack. They must become the run error first,
      // since AnswerRunError looks only there. After success no answer is set here.
      MoveErrorsToRunError("DDE");
      AnswerRunError();
      break;
    case 6: {
      if (!DdeMode) break;
      ExprValue v = EvalExprValue(l.count >= 2 ? ExprValueText(l.items[1]) : std::string());
      MoveErrorsToRunError("DDE");
      if (IsRunErrorSet()) {
        AnswerRunError();
      } else {
        DdeReply = FormatValueText(v);
        DdeReplyGiven = true;
      }
      break;
    }
    case 101:
      if (link.Join) link.Join();
      break;
    case 102:
      if (link.Leave) link.Leave();
      break;
    case 103:
      if (link.ReleaseLock) link.ReleaseLock();
      break;
    case 104:
      if (link.EnsureQueue) link.EnsureQueue();
      break;
    case 106:
      if (link.Announce) link.Announce();
      break;
    case 110:
      if (link.Post) {
        // The last two values count only as a pair: (110,7,2,9) posts 1 and 1, while (110,7,2,9,4)
        // posts 9 and 4.
        const bool both = l.count >= 5;
        link.Post(Nearest(l, 2), Nearest(l, 3), both ? Nearest(l, 4) : 1, both ? Nearest(l, 5) : 1);
      }
      break;
    // Without a text the request empties the pending line.
    case 200: PendingCommandLine = l.count >= 2 ? ExprValueText(l.items[1]) : std::string(); break;
    case 201: {
      // With fewer than three arguments n becomes 0, so a missing text and a number outside 1 to
      // 199 end in the same error.
      const int32_t n = l.count >= 3 ? Nearest(l, 2) : 0;
      if (n < 1 || n > 199) {
        SetRunErrorWithText(70, args);
        break;
      }
      // Once the cap is reached, further texts are dropped without an error until request 202
      // clears the list. Each text is cut to 255 bytes.
      if (InstanceCommandTexts.size() < kInstanceCommandTextCap)
        InstanceCommandTexts.push_back({n, ExprValueText(l.items[2]).substr(0, 255)});
      break;
    }
    case 202: InstanceCommandTexts.clear(); break;
    case 203:
      // Posts a message of kind 5 that carries this instance's own id and the number from the
      // third argument: (203,7,12) sends 12 to instance 7.
      if (link.Post && link.OwnId) link.Post(Nearest(l, 2), 5, link.OwnId(), Nearest(l, 3));
      break;
    // The cast through uint32_t keeps an id with its top bit set positive: -1 is stored as
    // 4294967295. Without the hook the result is 0.
    case 204: SetVariable3(double(uint32_t(link.OwnId ? link.OwnId() : 0))); break;
    case 205: SetVariable3(double(uint32_t(link.SenderId ? link.SenderId() : 0))); break;
    default: SetRunErrorWithText(41, NumberToText(l.count > 0 ? l.items[0].number : 0)); break;
  }
}

void CommandNet(const std::string& argsIn) {
  const std::string text = TrimBlanksLong(argsIn);
  std::string before, inside, after;
  SplitAtParentheses(text, before, inside, after);
  // The word is normally what stands before the parentheses, else what follows them, else the
  // whole text.
  std::string word = TrimBlanksLong(!before.empty() ? before : after.empty() ? text : after);
  std::string argText = inside, target;
  // "word target text" rather than "word(arguments)".
  const bool plain = word.find(' ') != std::string::npos;
  if (plain) {
    const size_t a = text.find(' ');
    word = text.substr(0, a);
    std::string rest = TrimBlanksLong(std::string_view(text).substr(a + 1));
    const size_t b = rest.find(' ');
    target = rest.substr(0, b);
    argText = b == std::string::npos ? std::string() : TrimBlanksLong(std::string_view(rest).substr(b + 1));
    // Quotes come off before the '@' is looked at, so a quoted '@NAME' is expanded too.
    if (target.size() >= 2 && target.front() == '\'' && target.back() == '\'') target = target.substr(1, target.size() - 2);
    target = ExpandVariableArg(target);
    const size_t c = argText.find(' ');
    // Only the first word is expanded, and the blank with the rest is put back behind it.
    if (c != std::string::npos && argText[0] == '@') argText = ExpandVariableArg(argText.substr(0, c)) + argText.substr(c);
  }
  const int w = LookupNetWord(word);
  ExprValueList l;
  // These words get an evaluated argument list. The others pass argText on as written, or evaluate
  // it themselves, as word 43 does.
  if (w == 2 || w == 6 || (w >= 13 && w <= 18) || (w >= 40 && w <= 42)) {
    if (!plain) {
      EvalArgumentList(argText, l, ",");
      if (IsRunErrorSet()) return;
    } else {
      // The plain form, as FILE and FARCOMMAND take it: the first item after the word and
      // the rest are the first two arguments; a message is the whole rest.
      const auto unquoted = [](std::string t) {
        // Quotes are removed only when one pair encloses the whole text: 'a b' becomes a b, but
        // 'a' 'b' keeps its quotes.
        if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'' && t.find('\'', 1) == t.size() - 1)
          t = t.substr(1, t.size() - 2);
        return t;
      };
      if (w == 2 || w == 14) {
        // The message had been split at its first blank into target and argText, so it is joined
        // again into a single argument.
        SetExprValueText(l.items[l.count++], TrimBlanksLong(target + " " + argText));
      } else if (w == 15 || w == 18 || w == 40 || w == 42) {
        SetExprValueText(l.items[l.count++], target);
        if (!argText.empty()) SetExprValueText(l.items[l.count++], unquoted(argText));
      }
    }
  }
  // A file named in quotes is the file.
  if (plain && (w == 19 || w == 37 || w == 46) && argText.size() >= 2 && argText.front() == '\'' &&
      argText.back() == '\'' && argText.find('\'', 1) == argText.size() - 1)
    argText = argText.substr(1, argText.size() - 2);
  switch (w) {
    case 2: case 6: case 13: case 15: case 17: case 18: case 19: case 27: case 28: case 29: case 30:
    case 32: case 33: case 35: case 36: case 37: case 38: case 40: case 42: case 46:
    case 14: case 16: case 39:
      // The hook gets both the evaluated list and the raw texts. Without a hook the user gets a
      // run error.
      if (Hooks().ExecClientCommand) Hooks().ExecClientCommand(w, l, target, argText);
      else SetRunError(LanguageSays("The network client is not available: ", "Мрежовият клиент не е наличен: ") + word);
      break;
    case 41:
      if (l.count != 2) {
        SetRunErrorWithText(70, argText);
        break;
      }
      NetReactionNumber = Nearest(l, 2);
      if (l.items[0].kind != kValueText) {
        SetRunErrorWithText(66, "string (" + argText + ")");
        break;
      }
      NetReactionText = ExprValueText(l.items[0]);
      break;
    case 43: {
      ExprValueList m;
      EvalArgumentList(argText, m, ",");
      if (IsRunErrorSet()) return;
      if (m.count < 2 || m.items[0].kind != kValueText) {
        SetRunErrorWithText(66, "string, number");
        break;
      }
      const std::string mode = UpcaseCyrText(ExprValueText(m.items[0]));
      if (mode == "WAIT") {
        if (Hooks().ExecClientCommand) Hooks().ExecClientCommand(43, m, target, argText);
      } else if (mode == "FILETIME") {
        // The argument is in milliseconds and the limit in days: 172800 / 86400000 gives 0.002,
        // the default.
        NetFileTimeLimit = m.items[1].number / 86400000.0;
      } else if (mode == "COMMANDTIME") {
        NetCommandTimeLimit = m.items[1].number / 86400000.0;
      } else {
        SetRunErrorWithText(66, "wait/filetime/commandtime");
      }
      break;
    }
    default: SetRunErrorWithText(58, word.empty() ? text : word); break;
  }
  // Errors left on the stack by the client become the run error, unless a run error is already set
  // and would be overwritten.
  if (!IsRunErrorSet() && ErrorCount() > 0) MoveErrorsToRunError(argText);
}

}  // namespace qdw
