#pragma once
// QdW's command machine started in a bench's folder as the program starts it: the shipped
// word tables copied in, English words and captions, variables and programs ready.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Paths.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/commands/SystemVariables.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"

namespace benchsupport {

inline void StartQdwCommandMachineIn(const std::string& folder) {
  const std::string bin = platform::ExecutableFolder() + "/../bin/";
  for (const char* f : {"qdwEng1.BSF", "qdwEng2.BSF", "qdwEng3.BSF", "qdwEng4.BSF"})
    std::filesystem::copy_file(bin + f, folder + "/" + f);
  if (::chdir(folder.c_str()) != 0) std::abort();
  qdw::CreateFoundationStacks();
  qdw::SetProgramFolder(folder);
  qdw::SetWorkingFolder(folder);
  qdw::InterfaceLanguage = 1;
  qdw::CommandWordLanguage = 1;
  qdw::SetupLanguageFiles();
  qdw::ClearErrorState();
  qdw::LoadInterfaceCaptions();
  qdw::LoadWordTables();
  qdw::StartVariables();
  qdw::CreateSystemVariables();
  qdw::StartPrograms();
  qdw::InstallCommandMachineHooks();
}

}  // namespace benchsupport
