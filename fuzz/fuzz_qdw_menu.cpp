// Menu files from outside, through the three readers. Any bytes read without error or
// crash; every item's tag names a stored command line, the bar holds at most 40 buttons,
// and a refused main menu leaves an empty bar.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/RecordFile.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/tablewindow/MenuFiles.h"

namespace {

std::string gFolder;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Setup() {
  char folder[] = "/tmp/fuzz_qdw_menu_XXXXXX";
  Check(mkdtemp(folder) != nullptr);
  gFolder = folder;
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(folder);
  qdw::SetProgramFolder(folder);
  // The handler can use gFolder at exit because that string was constructed before the handler was
  // registered, so it is destroyed only after the handler has run. The file goes first, since
  // rmdir removes only an empty folder.
  std::atexit([] {
    ::unlink((gFolder + "/in.mnu").c_str());
    ::rmdir(gFolder.c_str());
  });
  return true;
}

// Walks the tree depth first and holds each tag against the size of the command stack. With three
// stored commands, tags 0 to 3 pass; with no stack, only 0 does, so a node without a command must
// carry 0.
void CheckTags(const qdw::MenuNode& n, const qdw::HardStack* commands) {
  Check(n.tag >= 0 && n.tag <= (commands ? commands->count : 0));
  for (const auto& c : n.children) CheckTags(*c, commands);
}

// Runs after each reader, so that an error or command list from one cannot colour the checks on
// the next. Tags are checked against the command stack, so CheckTags has to come before this call.
void Reset(qdw::HardStack*& commands) {
  qdw::FreeMenuCommands(commands);
  qdw::ClearErrorState();
  qdw::ClearRunError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  const std::string name = gFolder + "/in.mnu";
  {
    platform::RecordFile f;
    Check(f.Open(name, platform::RecordFile::Mode::Create, 1));
    if (size > 0) Check(f.Write(data, size));
    // Closed before the readers open the same file by name, so they meet all the bytes of this
    // input.
    f.Close();
  }
  qdw::HardStack* commands = nullptr;
  std::vector<std::unique_ptr<qdw::MenuNode>> bar;
  qdw::ReadMainMenuFile(name, bar, commands);
  if (qdw::IsErrorPending()) Check(bar.empty());
  for (const auto& h : bar) CheckTags(*h, commands);
  Check(!commands || commands->count <= qdw::kMenuCommandCount);
  Reset(commands);

  qdw::UMenuSet set;
  // A stand-alone text measure, so no font or window is needed: seven units a character and a
  // fixed height, which makes a four-letter title 28 by 13. An empty title measures 0 wide, and
  // the rectangle check below accepts equal edges.
  qdw::ReadUtilMenuFile(name, set, commands, [](const std::string& t, int32_t& w, int32_t& h) {
    w = static_cast<int32_t>(t.size()) * 7;
    h = 13;
  });
  Check(set.items.size() <= static_cast<size_t>(qdw::kMaxUserButtons));
  for (const auto& b : set.items) {
    Check(b->left <= b->right && b->top <= b->bottom);
    if (b->popup) CheckTags(*b->popup, commands);
  }
  Reset(commands);

  qdw::MenuNode root;
  qdw::ReadPopupMenuSection(name, root, commands, 'U');
  CheckTags(root, commands);
  Reset(commands);
  return 0;
}
