#pragma once
// Shows a colour set's names in a list box, as the colour dialogs' colour clipboard does.
#include "kv/foundation/Colors.h"

class QListWidget;

namespace kv {

// Clears the list box and adds every entry's name in order.
void FillListFromColorSet(const ColorSetType& set, QListWidget* listBox);

}  // namespace kv
