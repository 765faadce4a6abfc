#pragma once
// The command machine for fuzzing, shut in: its files live in a folder of their own (also
// drive "C:"), which every relative name is taken from, whatever the fuzzer's folder; the
// words of the commands that write, delete or move files and folders or start programs
// are left out of its command-word table, so no input can reach them.
// Every input starts from the same state, and a program stops after a budget of lines.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/commands/SystemVariables.h"
#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace fuzzsupport {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

inline std::string ReadFile(const std::string& native) {
  std::string out;
  Check(platform::ReadWholeFile(native, out) == 0);
  return out;
}

inline void WriteFile(const std::string& native, const std::string& bytes) {
  platform::RecordFile f;
  Check(f.OpenNative(native, platform::RecordFile::Mode::Create, 1));
  if (!bytes.empty()) Check(f.Write(bytes.data(), bytes.size()));
  f.Close();
}

class CommandMachineSandbox {
 public:
  static constexpr int kLineBudget = 3000;

  explicit CommandMachineSandbox(const char* name) : folder_(MakeFolder(name)), started_(platform::CurrentFolder()) {
    const std::string bin = platform::ExecutableFolder() + "/../bin/";
    for (const char* f : {"qdwEng1.BSF", "qdwEng2.BSF", "qdwEng4.BSF"}) WriteFile(folder_ + "/" + f, ReadFile(bin + f));
    // Files, folders and outside programs: copy and rename tables, list, make, change
    // and remove folders, start programs, copy files, help, copy and delete trees, delete
    // files and tables.
    std::string words = ReadFile(bin + "qdwEng3.BSF");
    // Also the state, key, grid, archive, exchange and IMPLODE commands, which write files.
    for (int n : {2, 21, 31, 33, 34, 35, 45, 53, 57, 58, 63, 64, 65, 71, 72, 73, 77, 79, 80})
      words.replace(n * 10, 10, 10, ' ');
    WriteFile(folder_ + "/qdwEng3.BSF", words);
    platform::CreateFolder(folder_ + "/c");
    platform::SetDriveRoot(folder_);
    WriteFile(folder_ + "/c/T.FMT", "5\r\n8\r\n4\r\n");
    WriteFile(folder_ + "/c/T.BSF", std::string(17, ' ') + "1    apple   2.5 2    pear    -3  3    it's    x   ");
    WriteFile(folder_ + "/c/SUB.PRG", "SRESULT$=(1)*2\r\nIF SRESULT$>0\r\nN=N+1\r\nENDIF\r\n");

    qdw::CreateFoundationStacks();
    qdw::SetProgramFolder(folder_);
    qdw::SetWorkingFolder(folder_);
    qdw::InterfaceLanguage = 1;
    qdw::CommandWordLanguage = 1;
    qdw::SetupLanguageFiles();
    qdw::ClearErrorState();
    qdw::LoadInterfaceCaptions();
    qdw::LoadWordTables();
    Check(!qdw::IsErrorPending());
    qdw::StartVariables();
    qdw::StartPrograms();
    qdw::InstallCommandMachineHooks();
    qdw::Hooks().ReportWindowCaption = [](const std::string&) {
      if (++Lines() > kLineBudget) qdw::StopRequest = 1;
    };
    Reset();
    baseline_ = qdw::CountedMemBytes();
  }

  // The state every input starts from.
  void Reset() {
    qdw::ClearRunError();
    qdw::ClearErrorState();
    qdw::StopRequest = 0;
    qdw::ProgramRunning = 0;
    qdw::CurrentProgramName.clear();
    qdw::CurrentLineLabel.clear();
    qdw::ClearProgramCache();
    if (qdw::CallStack) qdw::HardStackClear(*qdw::CallStack);
    qdw::ClearVariables(*qdw::GlobalVariables);
    qdw::CreateSystemVariables();
    if (!qdw::CurrentTable || qdw::CurrentTable->dataFileName != "C:\\T.BSF") {
      qdw::StopTableEngine();
      qdw::StartTableEngine();
      qdw::ClearErrorState();
      qdw::PushCurrentTable("C:\\T.BSF");
      Check(qdw::CurrentTable && !qdw::IsErrorPending());
    }
    *qdw::CurrentTable->status = qdw::qdFileStatusObj{};
    Lines() = 0;
  }

  // What must hold after any input.
  void CheckAfterRun() const {
    Check(qdw::ProgramNesting == 0 && qdw::RunningProgram == nullptr && qdw::BlockStack == nullptr);
    Check(qdw::RunErrorText.size() <= 255);
    // The fuzzer's own folder is never the commands': no folder change reaches the process.
    Check(platform::CurrentFolder() == started_);
  }

  void CheckNothingLeaked() {
    Reset();
    Check(qdw::CountedMemBytes() == baseline_);
  }

  const std::string& Folder() const { return folder_; }

 private:
  static int& Lines() {
    static int n = 0;
    return n;
  }
  std::string folder_;
  std::string started_;
  int32_t baseline_ = 0;
};

}  // namespace fuzzsupport
