// The editor's state as read back from the saved state: texts of any content, one a
// line of the input, popped as the editor's state stack. No crash; at most 32 files;
// every restored cursor lies inside its text and the current index names a file or 0.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/tablewindow/EditorFiles.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Setup() {
  const std::string& folder = fuzzsupport::MakeFolder("fuzz_qdw_editor_state");
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(folder);
  qdw::SetProgramFolder(folder);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  const std::string input(reinterpret_cast<const char*>(data), size);
  qdw::HardStack stack;
  qdw::HardStackInit(stack, 32, 256);
  size_t pos = 0;
  while (pos <= input.size() && !qdw::HardStackIsFull(stack)) {
    size_t nl = input.find('\n', pos);
    if (nl == std::string::npos) nl = input.size();
    qdw::HardStackPushText(stack, input.substr(pos, std::min<size_t>(nl - pos, 255)));
    pos = nl + 1;
  }
  qdw::EditorSession s;
  s.editorKind = 3;
  qdw::ReadEditorState(s, stack);
  Check(s.Count() <= qdw::kMaxEditorFiles);
  Check(s.current >= 0 && s.current <= s.Count());
  for (const auto& f : s.files) {
    Check(f->cursorLine >= 0 && f->cursorLine < std::max(f->text.lineCount, 1));
    Check(f->cursorColumn >= 0 && f->cursorColumn <= 255);
  }
  // What is read is written back within the stack.
  qdw::HardStack again;
  qdw::HardStackInit(again, 32, 256);
  qdw::WriteEditorState(s, again);
  Check(again.count <= again.capacity);
  qdw::HardStackDone(again);
  qdw::HardStackDone(stack);
  qdw::ClearErrorState();
  return 0;
}
