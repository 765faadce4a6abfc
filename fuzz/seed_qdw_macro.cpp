// Writes the seed corpus of fuzz_qdw_macro with the recorder's own writer: a few
// recordings of dialog answers and window events, saved as macro files.
#include <cstdio>
#include <string>

#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/HardStack.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seed_qdw_macro <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  qdw::CreateFoundationStacks();
  const auto save = [&](const char* name) {
    qdw::TransferStackFile(2, folder + "/" + name, *qdw::UserEventStack);
    qdw::HardStackClear(*qdw::UserEventStack);
  };
  save("empty.mac");
  qdw::RecordUserEvent(31, 3, 1001);
  save("one-ok.mac");
  for (int code : {1001, 1018, 1002}) qdw::RecordUserEvent(31, 3, code);
  qdw::RecordUserEvent(11, 1, 40);
  qdw::RecordUserEvent(12, 2, 7);
  qdw::RecordUserEvent(41, 5, -1);
  save("mixed.mac");
  for (int i = 0; i < 300; ++i) qdw::RecordUserEvent(14, i % 4, i);
  save("long.mac");
  const bool ok = !qdw::IsErrorPending();
  qdw::FreeFoundationStacks();
  return ok ? 0 : 1;
}
