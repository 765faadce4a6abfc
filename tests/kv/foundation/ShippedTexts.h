#pragma once
// The interface texts of the shipped message file, English or Bulgarian, as a user's
// configuration loads them.
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "tests/kv/foundation/ErrorStateReset.h"
#include "tests/support/TempDir.h"

namespace kvtest {

inline void LoadShippedTexts(bool bulgarian = false) {
  ResetErrorState();
  const std::string savedProgramDir = kv::ProgramDir;
  kv::ProgramDir = testsupport::BinDir();
  kv::SystemMessageFileName = bulgarian ? kv::MakeProgramDirPath("KvSystemMessagesBG.bsf") : std::string();
  kv::LoadSystemMessages();
  kv::SystemMessageFileName.clear();
  kv::ProgramDir = savedProgramDir;
}

}  // namespace kvtest
