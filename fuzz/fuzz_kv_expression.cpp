// Expression texts and expression blobs from outside. The first byte picks the road:
// 0 compiles the rest as a program expression and evaluates it, checking that the blob
// reads back to a state that writes the same blob; 1 evaluates the rest as a blob, the
// form a compiled program file carries; 2 gives the rest to the calculator. Whatever the
// bytes, each road ends in a value or an error.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/compiler/ExpressionCompiler.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/ExpressionEvaluation.h"
#include "kv/language/run/TextExpression.h"
#include "kv/language/system/RunTimeHookSetup.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  kv::SetRunTimeHooks();
  kv::PushFunctionList();
  kv::InitVarTable(kv::Globals, kv::kVarTableCapacity, "GLOBALS");
  kv::TypedValue v;
  kv::SetValueNumber(v, 3);
  kv::AddVariable(kv::Globals, "A", v);
  kv::SetValueNumber(v, -2.5);
  kv::AddVariable(kv::Globals, "B", v);
  kv::SetValueText(v, "text");
  kv::AddVariable(kv::Globals, "T", v);
}

void Evaluate(std::string_view blob) {
  std::string text;
  double number = 0;
  try {
    const int32_t type = kv::EvaluateExpressionBlob(blob, text, number);
    Check(type == 0 || type == 1 || type == 2);
    Check(text.size() <= 255);
  } catch (const kv::RangeError&) {
  } catch (const kv::OverflowError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpOnce();
  kv::ClearAllErrors();
  kv::ClearCompileError();
  kv::IoErrorCode = 0;
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::string blob;
      int32_t type = 0;
      if (!kv::CompileExpression(rest, blob, type)) {
        Check(kv::CompileError.flag == 1 && blob.empty());
        break;
      }
      Check(type == 1 || type == 2);
      kv::ExpressionState state;
      Check(kv::BlobToExpression(blob, state));
      bool overflow = false;
      Check(kv::ExpressionToBlob(state, overflow) == blob);
      kv::FreeExpressionState(state);
      Evaluate(blob);
      break;
    }
    case 1:
      Evaluate(rest);
      break;
    default: {
      kv::TypedValue v;
      try {
        kv::EvalExpression(rest, v);
      } catch (const kv::RangeError&) {
      } catch (const kv::OverflowError&) {
      }
      break;
    }
  }
  Check(kv::SavedExpressionCount() == 0);
  return 0;
}
