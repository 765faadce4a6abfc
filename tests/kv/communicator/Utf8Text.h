#pragma once
// The client speaks cp1251; the tests read and write their texts in UTF-8.
#include <string>

#include "platform/Cp1251.h"

namespace kv::communicator::testing {

inline std::string U(const std::string& cp1251) { return platform::Cp1251ToUtf8(cp1251); }

}  // namespace kv::communicator::testing
