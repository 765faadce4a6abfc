/*
 * Empties a list box and refills it from a colour set, whose entries count from 1: entry 1 becomes
 * row 0.
 */
#include "kv/foundation/ui/ColorSetList.h"

#include <QListWidget>

#include "platform/qt/QtText.h"

namespace kv {

void FillListFromColorSet(const ColorSetType& set, QListWidget* listBox) {
  if (!listBox) return;
  listBox->clear();
  for (int32_t n = 1; n <= set.count; ++n) listBox->addItem(platform::ToQString(ColorSetEntryAt(set, n)->name));
}

}  // namespace kv
