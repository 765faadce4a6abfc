// Shared main of the test programs: windows open on Qt's offscreen platform, window tests
// share one application object of the programs' own kind (socket tests one core
// application), and Qt's own allocations at exit are not reported as leaks. Local link
// names are private to the test process and the programs it starts, so a user's running
// QdW never answers a test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#ifdef SUITE_TEST_WITH_APPLICATION
#include "platform/qt/ui/ProgramStart.h"
#endif
#ifdef SUITE_TEST_WITH_CORE_APPLICATION
#include <QCoreApplication>
#endif

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("SUITE_LINK_SCOPE", ("t" + std::to_string(::getpid())).c_str(), 0);
  ::testing::InitGoogleTest(&argc, argv);
#ifdef SUITE_TEST_WITH_APPLICATION
  platform::ProgramApplication app(argc, argv);  // the programs' own, events and all
#endif
#ifdef SUITE_TEST_WITH_CORE_APPLICATION
  QCoreApplication app(argc, argv);
#endif
  return RUN_ALL_TESTS();
}
