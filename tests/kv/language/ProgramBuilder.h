#pragma once
// Compiled programs built by hand for the run machine: declarations, opcodes, operands
// and expressions written straight into the code stream, the way the statement compiler
// writes them. Positions can be noted and patched for jumps.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "kv/foundation/Errors.h"
#include "kv/language/compiler/ExpressionCompiler.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/programs/TProg.h"

namespace kvtest {

class ProgramBuilder {
 public:
  // `debug` keeps a source-line table; Line() sets the line the next code belongs to.
  explicit ProgramBuilder(std::string_view name, bool debug = false) {
    kv::CompileDebugOption = debug ? 1 : 0;
    top_ = std::make_unique<kv::TProg>();
    kv::NewProgram(*top_, name);
    top_->programName = std::string(name) + ".PCC";
    Enter(top_.get(), 0);
    kv::TopVarTable = &top_->variables;
    kv::PushFunctionList();
  }
  ~ProgramBuilder() {
    kv::PopFunctionList();
    kv::TopVarTable = nullptr;
    kv::LocalVarTable = nullptr;
    kv::CompilingProgram = nullptr;
  }
  ProgramBuilder(const ProgramBuilder&) = delete;
  ProgramBuilder& operator=(const ProgramBuilder&) = delete;

  // Variables of the program being written ("N : NUMBER", "T : TEXT", "X 5").
  void Vars(std::string_view line) {
    const kv::DeclarationResult r = kv::ParseDeclarationLine(line, current_->variables);
    ASSERT_FALSE(r.error) << r.errorText;
  }
  // The parameters: declared first, so they are variables 1..n; `byRef` one character
  // per parameter ("0" value, "1"/"2" by reference).
  void Params(std::string_view line, std::string_view byRef = "") {
    const kv::DeclarationResult r = kv::ParseDeclarationLine(line, current_->variables);
    ASSERT_FALSE(r.error) << r.errorText;
    current_->signature.clear();
    for (const auto& e : current_->variables.entries) current_->signature += static_cast<char>(e.value.kind);
    current_->byRefMask = std::string(byRef);
  }
  void Result(int32_t kind) { current_->resultKind = kind; }

  // Starts sub-program n (numbered in order) and makes it the one written.
  void Sub(std::string_view name, std::string_view params, int32_t resultKind, std::string_view byRef = "") {
    auto sub = std::make_unique<kv::TProg>();
    kv::NewProgram(*sub, name);
    sub->nested = 1;
    kv::TProg* p = sub.get();
    top_->subPrograms.items.push_back(std::move(sub));
    Enter(p, top_->subPrograms.count());
    kv::LocalVarTable = &p->variables;
    if (!params.empty()) Params(params, byRef);
    p->resultKind = resultKind;
    kv::AddFunction(*kv::CurrentFunctionList(), p->name, p->signature, kv::kOriginSubProgram, resultKind,
                    p->byRefMask);
  }
  // Back to the top program.
  void Main() {
    Enter(top_.get(), 0);
    kv::LocalVarTable = nullptr;
  }

  void Line(int32_t line) { kv::CompileSourceLine = line; }
  void W(int32_t v) { kv::EmitInt32(v); }
  void X(std::string_view text) {
    std::string blob;
    int32_t type = 0;
    ASSERT_TRUE(kv::CompileExpression(text, blob, type)) << text << ": " << kv::CompileError.text;
    W(static_cast<int32_t>(blob.size()));
    kv::EmitCode(blob.data(), static_cast<int32_t>(blob.size()));
  }
  // Statement forms.
  void Assign(std::string_view variable, std::string_view expression, bool append = false) {
    int32_t n = kv::FindVarIndex(current_->variables, variable);
    if (n > 0 && current_ != top_.get()) {
      W(append ? kv::kOpcAppendLocal : kv::kOpcAssignLocal);
    } else if (n > 0) {
      W(append ? kv::kOpcAppendTop : kv::kOpcAssignTop);
    } else {
      n = kv::FindVarIndex(top_->variables, variable);
      ASSERT_GT(n, 0) << variable;
      W(append ? kv::kOpcAppendTop : kv::kOpcAssignTop);
    }
    W(n);
    X(expression);
  }
  void Call(std::string_view expression) {
    W(kv::kOpcCall);
    X(expression);
  }
  void SetResult(std::string_view expression) {
    W(kv::kOpcResult);
    X(expression);
  }
  // IF condition: returns the position of the ELSE target to patch.
  int32_t If(std::string_view condition) {
    W(kv::kOpcBeforeIf);
    W(kv::kOpcIf);
    X(condition);
    W(kv::kOpcJump);
    const int32_t at = Pos();
    W(0);
    W(kv::kOpcBeforeElse);
    return at;
  }
  // After the THEN statement: the jump over the ELSE part; gives its operand's position.
  int32_t Else(int32_t elseAt) {
    W(kv::kOpcJump);
    const int32_t at = Pos();
    W(0);
    Patch(elseAt, Pos());
    return at;
  }
  void EndIf(int32_t endAt) {
    Patch(endAt, Pos());
    W(kv::kOpcEndIf);
  }
  // WHILE: gives {loop start, exit operand position}; the body follows.
  std::pair<int32_t, int32_t> While(std::string_view condition) {
    W(kv::kOpcWhile);
    const int32_t start = Pos();
    W(kv::kOpcWhileCondition);
    X(condition);
    W(kv::kOpcJump);
    const int32_t exitAt = Pos();
    W(0);
    W(kv::kOpcWhileBody);
    return {start, exitAt};
  }
  void EndWhile(std::pair<int32_t, int32_t> loop) {
    W(kv::kOpcEndLoopBody);
    W(kv::kOpcJump);
    W(loop.first);
    Patch(loop.second, Pos());
  }
  void Begin() { W(kv::kOpcBegin); }
  void End() { W(kv::kOpcEnd); }
  void Exit(std::string_view code) {
    W(kv::kOpcExit);
    X(code);
  }
  void EndSub() {
    W(kv::kOpcEndSub);
    current_->code.resize(static_cast<size_t>(current_->length));
  }
  void EndMain() {
    W(kv::kOpcEndMain);
    current_->code.resize(static_cast<size_t>(current_->length));
  }

  int32_t Pos() const { return current_->position; }
  void Patch(int32_t at, int32_t value) {
    std::memcpy(current_->code.data() + at, &value, 4);
    kv::CodeChanged(*current_);
  }

  kv::TProg& Top() { return *top_; }
  kv::TProg& Current() { return *current_; }
  std::unique_ptr<kv::TProg> Take() { return std::move(top_); }

 private:
  void Enter(kv::TProg* p, int32_t owner) {
    current_ = p;
    kv::CompilingProgram = p;
    kv::CompileOwner = owner;
  }

  std::unique_ptr<kv::TProg> top_;
  kv::TProg* current_ = nullptr;
};

}  // namespace kvtest
