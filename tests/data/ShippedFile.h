#pragma once
// Reads a data file from the program folder of the build, whole.
#include <gtest/gtest.h>

#include <string>

#include "platform/RecordFile.h"
#include "tests/support/TempDir.h"

namespace datatest {

inline std::string ReadShipped(const std::string& name) {
  std::string bytes;
  EXPECT_EQ(platform::ReadWholeFile(testsupport::BinDir() + "/" + name, bytes), 0) << name;
  return bytes;
}

}  // namespace datatest
