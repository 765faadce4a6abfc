#pragma once
// The edge of a command that works on what it read (a file, a value a program gave): a
// range or overflow error that Kv's checked arithmetic meets there ends the command, not
// the program. The caller puts back what the command had changed and names the file.
#include <exception>
#include <string>

#include "kv/foundation/Checked.h"
#include "kv/foundation/InterfaceTexts.h"

namespace kv {

// What a person reads of an exception: Kv's checked errors are said in the configuration's
// language as they are thrown, any other as it says.
inline std::string CheckedErrorText(const std::exception& e) { return e.what(); }

// Runs `work`; on a range or overflow error returns false with its text in `why`.
template <class F>
bool RunChecked(F&& work, std::string& why) {
  try {
    work();
    return true;
  } catch (const RangeError& e) {
    why = CheckedErrorText(e);
  } catch (const OverflowError& e) {
    why = CheckedErrorText(e);
  }
  return false;
}

}  // namespace kv
