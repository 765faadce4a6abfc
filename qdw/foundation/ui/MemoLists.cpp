/*
 * Copies lines between a memo and a stack; filling the stack and then the memo reverses their
 * order.
 */
#include "qdw/foundation/ui/MemoLists.h"

#include <QPlainTextEdit>
#include <QStringList>

#include "platform/qt/QtText.h"

namespace qdw {

void FillStackFromMemo(HardStack& stack, const QPlainTextEdit& memo) {
  HardStackClear(stack);
  const QString text = memo.toPlainText();
  // Splitting an empty text gives one empty line, which would be pushed as an item.
  if (text.isEmpty()) return;
  for (const QString& line : text.split(QLatin1Char('\n'))) HardStackPushText(stack, platform::FromQString(line));
}

void FillMemoFromStack(const HardStack& stack, QPlainTextEdit& memo) {
  QStringList lines;
  for (int i = stack.count - 1; i >= 0; --i) lines << platform::ToQString(HardStackTextAt(stack, i));
  memo.setPlainText(lines.join(QLatin1Char('\n')));
}

}  // namespace qdw
