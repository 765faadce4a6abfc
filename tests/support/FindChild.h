#pragma once
// A window's named child, found as the test expects it to exist. Qt tests only.
#include <gtest/gtest.h>

#include <QWidget>

namespace testsupport {

template <typename T>
T* Child(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

}  // namespace testsupport
