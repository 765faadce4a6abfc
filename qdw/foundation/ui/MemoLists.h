#pragma once
// Lists of texts between a stack and a memo control.
#include "qdw/foundation/core/HardStack.h"

class QPlainTextEdit;

namespace qdw {

// The memo's lines, first to last, each cut to 255 characters; lines past the stack's
// capacity are dropped.
void FillStackFromMemo(HardStack& stack, const QPlainTextEdit& memo);
// The newest item on the memo's first line.
void FillMemoFromStack(const HardStack& stack, QPlainTextEdit& memo);

}  // namespace qdw
