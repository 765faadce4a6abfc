#pragma once
// QdW beside Kv on the same bases, as a person runs it without a screen: `qdw /PROG name`
// in the folder of the bases, to its end.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace kvtest {

inline ::testing::AssertionResult RunQdwProgram(const std::string& folder, const std::string& program) {
  const testsupport::ToolRun run = testsupport::RunTool("cd '" + folder + "' && QT_QPA_PLATFORM=offscreen '" +
                                                        testsupport::BinDir() + "/qdw' /PROG " + program + " 2>&1");
  if (run.status != 0) return ::testing::AssertionFailure() << "qdw /PROG " << program << ": " << run.out;
  return ::testing::AssertionSuccess();
}

}  // namespace kvtest
