#include "qdw/tablewindow/TableFileSwap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/system/FileRoutines.h"

namespace qdw {

namespace {

struct Move {
  std::string from, to;  // native names
};

// Renames each pair in order; on a failure undoes the ones done, newest first.
bool RenameAll(const std::vector<Move>& moves, std::string_view shownName) {
  for (size_t i = 0; i < moves.size(); ++i) {
    const int io = platform::RenameNoReplace(moves[i].from, moves[i].to);
    if (io == 0) continue;
    for (size_t j = i; j-- > 0;) platform::RenameNoReplace(moves[j].to, moves[j].from);
    ReportErrorWithText(5, std::string(shownName) + " (" + std::to_string(io) + ")");
    return false;
  }
  return true;
}

std::string Native(std::string_view name) { return platform::ResolvePath(name); }

}  // namespace

bool ReplaceTableFiles(std::string_view target, std::string_view source) {
  if (IsErrorPending()) return false;
  const std::string bsf = Native(target), fmt = Native(MakeFmtName(target));
  const std::string oldBsf = bsf + ".old", oldFmt = fmt + ".old";
  std::remove(oldBsf.c_str());
  std::remove(oldFmt.c_str());
  // Originals aside first, then the new files in; any failure puts everything back.
  std::vector<Move> moves{{bsf, oldBsf}};
  if (platform::FileExists(MakeFmtName(target))) moves.push_back({fmt, oldFmt});
  moves.push_back({Native(source), bsf});
  if (platform::FileExists(MakeFmtName(source))) moves.push_back({Native(MakeFmtName(source)), fmt});
  if (!RenameAll(moves, target)) return false;
  std::remove(oldBsf.c_str());
  std::remove(oldFmt.c_str());
  return true;
}

}  // namespace qdw
