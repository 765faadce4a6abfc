/*
 * Hands platform::ApplyQtLanguage a single flag, true for a Bulgarian configuration.
 */
#include "kv/language/ui/ConfigurationText.h"

#include "platform/qt/ui/QtLanguage.h"

namespace kv {

void ApplyQtLanguage() { platform::ApplyQtLanguage(ConfigurationIsBulgarian()); }

}  // namespace kv
