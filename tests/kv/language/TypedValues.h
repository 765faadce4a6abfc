#pragma once
// Variable values made as a running program makes them.
#include <string_view>

#include "kv/language/elements/KvVarType.h"

namespace kvtest {

inline kv::TypedValue Number(double x) {
  kv::TypedValue v;
  kv::SetValueNumber(v, x);
  return v;
}

inline kv::TypedValue Text(std::string_view t) {
  kv::TypedValue v;
  kv::SetValueText(v, t);
  return v;
}

}  // namespace kvtest
