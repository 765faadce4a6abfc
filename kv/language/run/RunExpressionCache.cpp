/*
 * Finds or makes the checked decoding of an expression in a program's code and evaluates through
 * it, so a blob's layout check is not run again while the code stamp stays the same. Evaluation
 * looks the blob up by code position, decodes it on a first visit, and falls back to the plain
 * evaluator when no usable decoding exists. Decodings replaced or released while their busy count
 * is above zero move to a shared retired list, which later sweeps empty. Two further functions
 * read a checked layout to recognise simple number expressions and constant text appends.
 */
#include "kv/language/run/RunExpressionCache.h"

#include <algorithm>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/ExpressionEvaluation.h"
#include "kv/language/run/RunNumberStack.h"

namespace kv {

// A blob that failed its check keeps its entry too, with `checked` false, so the check is not
// repeated on later visits.
struct DecodedExpression {
  int32_t size = 0;
  bool checked = false;  // `layout` holds the checked layout, with its number steps
  BlobLayout layout;
};

// Defined here because destroying the unique_ptr members needs the complete types, which the
// header only forward declares.
RunDecodedCode::RunDecodedCode() = default;
RunDecodedCode::~RunDecodedCode() = default;

namespace {

// Decodings of freed or changed code that an evaluation was still reading.
std::vector<std::shared_ptr<RunDecodedCode>> Retired;

void SweepRetired() {
  std::erase_if(Retired, [](const std::shared_ptr<RunDecodedCode>& d) { return d->busy == 0; });
}

// Counts back down on an exception too. It holds a reference into the RunDecodedCode, which must
// outlive it; retiring instead of freeing ensures that.
struct Busy {
  int32_t& count;
  explicit Busy(int32_t& c) : count(c) { ++count; }
  ~Busy() { --count; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};

}  // namespace

RunDecodedCode& DecodedCodeOf(const TProg& p) {
  if (!p.decoded || p.decoded->stamp != p.codeStamp) {
    // Readers hold references into the old decodings, so these must outlive the replacement. The
    // sweep that follows spares them because their count is not zero.
    if (p.decoded && p.decoded->busy) Retired.push_back(std::move(p.decoded));
    SweepRetired();
    p.decoded = std::make_shared<RunDecodedCode>();
    p.decoded->stamp = p.codeStamp;
    // One slot more than the length: a length of 10 accepts positions 0 to 10, and a negative
    // length still leaves one slot.
    p.decoded->at.assign(static_cast<size_t>(std::max(p.length, 0)) + 1, 0);
  }
  return *p.decoded;
}

const DecodedExpression* DecodeCodeBlob(RunDecodedCode& code, const TProg& p, int32_t at, int32_t size) {
  if (at < 0 || static_cast<size_t>(at) >= code.at.size()) return nullptr;
  int32_t& slot = code.at[static_cast<size_t>(at)];
  if (slot == 0) {
    const std::string_view blob(reinterpret_cast<const char*>(p.code.data() + at), static_cast<size_t>(size));
    auto d = std::make_unique<DecodedExpression>();
    d->size = size;
    // A damaged blob keeps going to the evaluator, which reports it every time.
    d->checked = CheckBlobLayout(blob, d->layout);
    // Pushed before the slot is set, so the first entry is stored as 1 and 0 keeps meaning not
    // decoded. Entries sit behind unique_ptr, so pointers handed out survive growth of the vector.
    code.expressions.push_back(std::move(d));
    slot = static_cast<int32_t>(code.expressions.size());
  }
  const DecodedExpression* d = code.expressions[static_cast<size_t>(slot - 1)].get();
  // The first size met at a position stays: a 12-byte entry asked for with 14 bytes gives nullptr,
  // and the caller evaluates from the bytes.
  return d->checked && d->size == size ? d : nullptr;
}

int32_t EvaluateCodeBlob(const TProg& p, int32_t at, int32_t size, std::string& text, double& number) {
  // With an error already pending, no decoding is looked up or made.
  if (CurrentError.flag) {
    const std::string_view blob(reinterpret_cast<const char*>(p.code.data() + at), static_cast<size_t>(size));
    return EvaluateExpressionBlob(blob, text, number);
  }
  RunDecodedCode& code = p.decoded && p.decoded->stamp == p.codeStamp ? *p.decoded : DecodedCodeOf(p);
  // A blob met before is found by its place alone.
  const int32_t known = at >= 0 && static_cast<size_t>(at) < code.at.size() ? code.at[static_cast<size_t>(at)] : 0;
  const DecodedExpression* d = known > 0 && code.expressions[static_cast<size_t>(known - 1)]->checked &&
                                       code.expressions[static_cast<size_t>(known - 1)]->size == size
                                   ? code.expressions[static_cast<size_t>(known - 1)].get()
                                   : DecodeCodeBlob(code, p, at, size);
  // Calls inside may run this program's code, change it or free it: the decodings stay
  // until the evaluation is over.
  Busy busy(code.busy);
  return EvaluateDecodedBlob(p, d, at, size, text, number);
}

int32_t EvaluateDecodedBlob(const TProg& p, const DecodedExpression* decoded, int32_t at, int32_t size,
                            std::string& text, double& number) {
  const std::string_view blob(reinterpret_cast<const char*>(p.code.data() + at), static_cast<size_t>(size));
  if (!decoded || CurrentError.flag) return EvaluateExpressionBlob(blob, text, number);
  return EvaluateCheckedBlob(blob, decoded->layout, text, number);
}

const BlobLayout& ExpressionLayout(const DecodedExpression& d) { return d.layout; }

// `operands` is set last, so a refusal partway leaves it 0, which marks the form as unusable even
// if other fields were filled.
bool NumberFormOf(const DecodedExpression* d, const KvVarType& locals, bool topIsLocals, NumberForm& out) {
  out = NumberForm{};
  if (!d || d->layout.steps.empty() || !d->layout.operands || !d->layout.calls.empty()) return false;
  const auto operand = [&](const BlobLayout::Step& s, NumberOperand& o) {
    if (s.kind == BlobLayout::kStepConstant) {
      o.kind = NumberOperand::kConstant;
      o.number = s.left.number;
      return true;
    }
    const bool length = s.kind == BlobLayout::kStepLength;
    // A top variable is refused unless the top table is also the local one, since the form reads a
    // single table.
    if ((s.kind == BlobLayout::kStepTop || (length && s.left.top)) && topIsLocals) out.top = true;
    else if (s.kind != BlobLayout::kStepLocal && !(length && !s.left.top)) return false;
    if (s.left.index < 1 || s.left.index > locals.count) return false;
    o.kind = length ? NumberOperand::kLength : NumberOperand::kNumber;
    // Variable numbers start at 1: index 3 becomes slot 2.
    o.slot = s.left.index - 1;
    // The kind is settled here because OperandValue later reads the entry without looking at it.
    return locals.entries[static_cast<size_t>(o.slot)].value.kind == (length ? kValueText : kValueNumber);
  };
  const BlobLayout::Step* t = d->layout.steps.data();
  if (!operand(t[0], out.left)) return false;
  // Two operands take three steps: left, right, then the one that joins them.
  if (d->layout.operands == 2) {
    if (!operand(t[1], out.right)) return false;
    out.code = t[2].code;
    out.takesSign = t[2].takesSign;
  }
  out.sign = t[0].code;
  out.operands = static_cast<uint8_t>(d->layout.operands);
  return true;
}

bool TextAppendOf(const DecodedExpression* d, const uint8_t* blob, bool alone, int32_t variable, bool& readsTop,
                  std::string& constant) {
  readsTop = false;
  if (!d) return false;
  const BlobLayout& l = d->layout;
  const size_t count = alone ? 1 : 2;
  // One line, or that line taken through the chain the compiler puts behind it.
  const bool chained = l.lines.size() == 2 && l.lines[1].count == 1 && l.lines[1].offset == static_cast<int32_t>(count) &&
                       l.elements.size() == count + 1 && l.elements[count].kind == kElChain;
  if (l.stacks.size() != 1 || l.stacks[0].count != static_cast<int32_t>(l.lines.size()) ||
      (!chained && (l.lines.size() != 1 || l.elements.size() != count)) || l.lines[0].offset != 0 ||
      l.lines[0].count != static_cast<int32_t>(count))
    return false;
  const BlobLayout::Element& text = l.elements[count - 1];
  if (text.kind != kElImmediate || text.type != kTypeText) return false;
  if (!alone) {
    const BlobLayout::Element& v = l.elements[0];
    // The variable must come first: 'ab' + S is refused, as is a different variable from the one
    // being assigned.
    if ((v.kind != kElLocal && v.kind != kElGlobal) || v.index != variable ||
        (text.op != kOpPlus && text.op != kOpTextPlus))
      return false;
    readsTop = v.kind == kElGlobal;
  }
  // `textAt` counts from the blob's start, so `blob` must point at the bytes the layout was made
  // from.
  constant.assign(reinterpret_cast<const char*>(blob + text.textAt), static_cast<size_t>(text.textSize));
  return true;
}

// Decodings still held by their programs are untouched.
void ClearRunExpressionCache() { SweepRetired(); }

void ReleaseDecodedCode(std::shared_ptr<RunDecodedCode>& decoded) {
  // After the move the pointer is empty and the reset does nothing; idle decodings just lose this
  // reference.
  if (decoded && decoded->busy) Retired.push_back(std::move(decoded));
  decoded.reset();
}

}  // namespace kv
