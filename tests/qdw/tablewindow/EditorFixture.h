#pragma once
// The editor's tests: the shipped language files in a folder of their own (working and
// program folder at once), captions, word tables and functions loaded, as the editor
// finds them in the running program.
#include <gtest/gtest.h>

#include <string>

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/tablewindow/EditorBuffer.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"

namespace qdwtest {

class EditorTest : public TableWindowTest {
 protected:
  void SetUp() override {
    TableWindowTest::SetUp();
    qdw::CreateFoundationStacks();
    qdw::SetProgramFolder(dir.path());
    qdw::SetWorkingFolder(dir.path());
    qdw::SetupLanguageFiles();
    qdw::LoadInterfaceCaptions();
    qdw::LoadWordTables();
    qdw::StartVariables();
    qdw::ClearErrorState();
    qdw::ClearRunError();
  }
  void TearDown() override {
    qdw::StopVariables();
    qdw::ClearErrorState();
    qdw::ClearRunError();
    qdw::FreeFoundationStacks();
    TableWindowTest::TearDown();
  }

  // The posted errors, one a line, and the stack emptied.
  static std::string Errors() {
    std::string out;
    for (int i = 0; i < qdw::ErrorCount(); ++i) out += qdw::ErrorTextAt(i) + "\n";
    qdw::ClearErrorState();
    return out;
  }

  // A buffer holding exactly these bytes.
  static void SetText(qdw::EditorTextBufObj& b, const std::string& bytes) {
    b.text = bytes;
    qdw::EditBufCountLines(b);
  }
};

}  // namespace qdwtest
