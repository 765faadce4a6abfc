/*
 * Creates the built-in variables and gives them their values. A variable is known by its place in
 * the table, so the order of creation must agree with the index constants in the header. Block
 * variables are read from and written to the current table's status, the network ones are asked
 * for on reading, and the rest use the stored entry.
 */
#include "qdw/commands/SystemVariables.h"

#include <cstdint>
#include <numbers>

#include "platform/Clock.h"
#include "qdw/commands/BuiltinFunctions.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

std::string LastSenderName;

namespace {

qdFileStatusObj* CurrentStatus() { return CurrentTable && CurrentTable->status ? CurrentTable->status : nullptr; }

// Callers check that i is a block variable first; a number outside 5..7 lands on the last column.
int32_t* BlockField(qdFileStatusObj& s, int i) {
  switch (i) {
    case 5: return &s.blockFirstRow;
    case 6: return &s.blockLastRow;
    case 7: return &s.blockFirstColumn;
    default: return &s.blockLastColumn;
  }
}

}  // namespace

void CreateSystemVariables() {
  if (!GlobalVariables) return;
  VarObj& v = *GlobalVariables;
  // The order sets the numbers: SRESULT$ is third, BLOCKR1 to BLOCKC2 are 5 to 8, CONNECTEDADDR is
  // 12. An insertion in between would shift them away from their constants.
  AddNumberVariable(v, "PI", std::numbers::pi);
  AddNumberVariable(v, "E", std::numbers::e);
  AddStringVariable(v, "SRESULT$", "");
  AddNumberVariable(v, "THISYEAR", TodayYear);
  AddNumberVariable(v, "BLOCKR1", 0);
  AddNumberVariable(v, "BLOCKR2", 0);
  AddNumberVariable(v, "BLOCKC1", 0);
  AddNumberVariable(v, "BLOCKC2", 0);
  AddNumberVariable(v, "THISMONTH", TodayMonth);
  AddNumberVariable(v, "THISDAY", TodayDay);
  AddNumberVariable(v, "THISDAYW", TodayWeekday);
  AddStringVariable(v, "CONNECTEDADDR", "");
  AddNumberVariable(v, "USERSCONNECTED", 0);
  AddStringVariable(v, "LASTSENDER", "");
  AddStringVariable(v, "STRINGDELIMITER", "'");
  SeedRandomNumbers(static_cast<uint64_t>(platform::Now().time_since_epoch().count()));
}

void FreeVariables() {
  if (GlobalVariables) ClearVariables(*GlobalVariables);
}


void LookupVariableValue(int i, ExprValue& value) {
  ClearExprValue(value);
  if (!GlobalVariables) return;
  const VarEntry* e = VariableAt(*GlobalVariables, i);
  if (!e) return;
  if (i >= kFirstBlockVariable && i <= kLastBlockVariable) {
    qdFileStatusObj* s = CurrentStatus();
    // The entry's stored number is passed over; without a current table the block reads as 0.
    SetExprValueNumber(value, s ? *BlockField(*s, i) : 0);
    return;
  }
  switch (i) {
    case kConnectedAddressVariable:
      // The hooks may be unset, which gives an empty address here and a count of 0 below.
      SetExprValueText(value, Hooks().ConnectedServerAddress ? Hooks().ConnectedServerAddress() : std::string());
      return;
    case kUserCountVariable: SetExprValueNumber(value, Hooks().ConnectedUserCount ? Hooks().ConnectedUserCount() : 0); return;
    case kLastSenderVariable: SetExprValueText(value, LastSenderName); return;
    default: break;
  }
  if (e->type == kVarNumber)
    SetExprValueNumber(value, e->number);
  else if (e->type == kVarText)
    SetExprValueText(value, VariableText(*e));
}

void AfterVariableAssigned(int i, double value) {
  if (i < kFirstBlockVariable || i > kLastBlockVariable) return;
  qdFileStatusObj* s = CurrentStatus();
  if (!s) return;
  // Checked as a double before the cast, because casting a value outside the int32_t range is
  // undefined: 3000000000 and NaN both store 0.
  const double r = RoundHalfEven(value);
  *BlockField(*s, i) = r >= -2147483648.0 && r <= 2147483647.0 ? static_cast<int32_t>(r) : 0;
}

}  // namespace qdw
