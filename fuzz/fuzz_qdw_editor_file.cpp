// Text files opened in the editor. Any bytes load without a crash; a file that loads
// for editing is written back byte for byte, and one that cannot be held unchanged is
// read-only and refuses both edits and saving. The text stays under its limit.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "platform/ReplaceFile.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/tablewindow/EditorBuffer.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Setup() {
  const std::string& folder = fuzzsupport::MakeFolder("fuzz_qdw_editor_file");
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(folder);
  qdw::SetProgramFolder(folder);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  const std::string& folder = fuzzsupport::FolderPath();
  const std::string input(reinterpret_cast<const char*>(data), size);
  Check(platform::WriteFileReplacing(folder + "/IN.TXT", input) == 0);
  qdw::EditorTextBufObj b;
  qdw::EditBufOpen(b, folder + "/IN.TXT");
  Check(b.text.size() < qdw::kEditorTextLimit);
  Check(b.lineCount >= 1 && b.lineStart.size() == static_cast<size_t>(b.lineCount));
  const bool saved = qdw::EditBufSave(b, folder + "/OUT.TXT");
  Check(saved == !b.readOnly);
  if (saved) Check(ReadAll(folder + "/OUT.TXT") == input);
  else Check(!qdw::EditBufInsertText(b, "x", 0, 0));
  // Reading every line reaches the end.
  qdw::EditBufRewind(b);
  int32_t lines = 0;
  while (!b.endFlag && lines <= b.lineCount) {
    qdw::EditBufReadLine(b);
    ++lines;
  }
  Check(b.endFlag);
  qdw::ClearErrorState();
  return 0;
}
