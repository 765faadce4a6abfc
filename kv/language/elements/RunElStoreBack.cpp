/*
 * Copies the values held by a finished line's reference elements back into the variables they
 * name, then destroys the line.
 */
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"

namespace kv {

KvVarType* TopVarTable = nullptr;
KvVarType* LocalVarTable = nullptr;

void StoreBackAndFree(std::unique_ptr<RunElLine>& line, KvVarType* topTable, KvVarType* localTable) {
  if (!line) return;
  for (const auto& el : line->items) {
    if (!el) continue;
    // Constants, line results and calls get no table, so they are only freed.
    KvVarType* table = el->kind == kElGlobal ? topTable : el->kind == kElLocal ? localTable : nullptr;
    if (!table) continue;
    KvVarEntry* entry = GetVarTableItem(*table, el->index);
    if (!entry) continue;
    // The variable's own kind decides what it takes; another kind gets an empty value.
    if (entry->value.kind == kValueNumber) {
      // The element's own type is not consulted: a text element whose number is 0.0 stores 0 here.
      SetVarValue(*table, el->index, {}, el->number);
    } else if (entry->value.kind == kValueText) {
      SetVarValue(*table, el->index, el->text, 0.0);
    } else {
      SetVarValue(*table, el->index, {}, 0.0);
    }
  }
  // Resetting the line alone would not guarantee the last-to-first order.
  FreeRunEls(*line);
  line.reset();
}

}  // namespace kv
