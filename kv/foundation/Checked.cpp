/*
 * Swaps the English text of a checked error for its wording in the configuration's language while
 * the exception is being built.
 */
#include "kv/foundation/Checked.h"

#include <cstring>

#include "kv/foundation/InterfaceTexts.h"

namespace kv {

std::string CheckedErrorWords(const char* english) {
  struct Words {
    const char* english;
    const char* bulgarian;
  };
  static constexpr Words kWords[] = {
      {kRangeErrorText, "Грешка в обхвата"},
      {kOverflowErrorText, "Препълване на цяло число"},
      {kWholeNumberErrorText, "Твърде голямо число за цяло число"},
      {"Floating point division by zero", "Деление на нула с плаваща запетая"},
  };
  for (const Words& w : kWords)
    if (std::strcmp(w.english, english) == 0) return ConfigurationSays(w.english, w.bulgarian);
  // A text without a row above goes out in English, as given.
  return english;
}

}  // namespace kv
