#include "kv/language/run/RunBaseCells.h"

#include <cstring>
#include <string>
#include <string_view>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/RunMachine.h"

namespace kv {

namespace {

constexpr int32_t kCommandSetCell = 6;
constexpr int32_t kTableNamed = 1;
constexpr int32_t kTableQuoted = 4;

bool ProgramWordAt(const TProg& p, int32_t at, int32_t& v) {
  if (at < 0 || at > p.length - 4) return false;
  std::memcpy(&v, p.code.data() + at, 4);
  return true;
}

// The blob whose size word stands at `at`: its decoding, and where reading stands behind it.
const DecodedExpression* BlobAt(RunDecodedCode& code, const TProg& p, int32_t at, int32_t& blob, int32_t& size,
                                int32_t& end) {
  if (!ProgramWordAt(p, at, size) || size < 0 || size > p.length - (at + 4)) return nullptr;
  blob = at + 4;
  end = blob + size;
  return DecodeCodeBlob(code, p, blob, size);
}

}  // namespace

std::shared_ptr<const BaseCellWrite> DecodeBaseCellWrite(RunDecodedCode& code, const TProg& p, int32_t at) {
  int32_t opcode = 0, command = 0, kind = 0, count = 0;
  if (!ProgramWordAt(p, at, opcode) || opcode != kOpcCommand || !ProgramWordAt(p, at + 4, command) ||
      command != kCommandSetCell || !ProgramWordAt(p, at + 8, kind))
    return nullptr;
  int32_t operands = at + 12;
  std::string table;
  // A base named in the code (kinds 1 and 4, the second quoted): its file is found as the
  // command finds it. Names in variables stay with the command.
  if (kind == kTableNamed || kind == kTableQuoted) {
    if (operands >= p.length) return nullptr;
    const auto n = static_cast<uint8_t>(p.code[static_cast<size_t>(operands)]);
    if (n > p.length - (operands + 1)) return nullptr;
    table = BaseFileNamedInCode(std::string_view(reinterpret_cast<const char*>(p.code.data()) + operands + 1, n),
                                kind == kTableQuoted);
    operands += 1 + n;
  } else if (kind != 0) {
    return nullptr;
  }
  if (!ProgramWordAt(p, operands, count) || count != 2) return nullptr;
  // The forms hold for the routine's own table only, as the other typed statements do.
  if (LocalVarTable != &p.variables) return nullptr;
  const bool topIsLocals = TopVarTable == &p.variables;
  auto w = std::make_shared<BaseCellWrite>();
  w->table = std::move(table);
  int32_t blob = 0, size = 0, type = 0;
  if (!NumberFormOf(BlobAt(code, p, operands + 4, blob, size, w->rowEnd), p.variables, topIsLocals, w->row) ||
      !NumberFormOf(BlobAt(code, p, w->rowEnd, blob, size, w->columnEnd), p.variables, topIsLocals, w->column) ||
      !ProgramWordAt(p, w->columnEnd, type))
    return nullptr;
  w->valueBlob = BlobAt(code, p, w->columnEnd + 4, w->valueAt, w->valueSize, w->end);
  if (!w->valueBlob) return nullptr;  // damaged: the statement executor reports it
  if (type == kTypeNumber) NumberFormOf(w->valueBlob, p.variables, topIsLocals, w->value);
  w->top = w->row.top || w->column.top || w->value.top;
  return w;
}

bool RunBaseCellWrite(TProg& p, const BaseCellWrite& w, int32_t& at) {
  double x = 0.0;
  p.position = w.rowEnd;
  if (!RunNumberForm(w.row, p.variables, x)) return false;
  const int32_t row = RoundNearToInt32(x);
  p.position = w.columnEnd;
  if (!RunNumberForm(w.column, p.variables, x)) return false;
  const int32_t column = RoundNearToInt32(x);
  p.position = w.end;
  std::string text;
  char digits[20];
  std::string_view value;
  // A number keeps the number rule of cells; a text is cut to its column like any text,
  // whatever its characters.
  CellKind kind = CellKind::kNumber;
  if (w.value.operands) {
    if (!RunNumberForm(w.value, p.variables, x)) return false;
    value = WholeRealText(x, digits);
    if (value.empty()) value = text = RealToText(x);
  } else {
    // A number given where a text is meant reads as its text.
    if (EvaluateDecodedBlob(p, w.valueBlob, w.valueAt, w.valueSize, text, x) == kTypeNumber) {
      value = WholeRealText(x, digits);
      if (value.empty()) text = RealToText(x);
    } else {
      kind = CellKind::kText;
    }
    p.position = w.end;  // the blob may run code of this program, which keeps its own place
    if (CurrentError.flag) return false;
    if (value.empty()) value = text;
  }
  if (!w.table.empty()) {
    PutExEl(w.table, row, column, value, kind);
    if (CurrentError.flag) return false;
  } else if (!WriteCurrentBaseCell(row, column, value, kind)) {
    return false;
  }
  at = w.end;
  return true;
}

}  // namespace kv
