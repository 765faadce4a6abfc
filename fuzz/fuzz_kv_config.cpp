// Configuration files from outside. Whatever the bytes, the read ends; the button line
// never passes 50 buttons; a failure is one of the two fatal texts; and the working
// folder that a WORKDIR line may change is put back for the next input.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FuzzFolder.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/FileTypes.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Paths.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string gFolder;
// Taken in Setup before any input is read, so it still names the original folder after a
// configuration has moved the process elsewhere.
std::string gStartFolder;

bool Setup() {
  gFolder = fuzzsupport::MakeFolder("fuzz_kv_config");
  gStartFolder = platform::CurrentFolder();
  // Word tables are located from the executable, so the run does not depend on the folder it is
  // started in.
  const std::string bin = platform::ExecutableFolder() + "/../bin/";
  kv::ErrorMessageFileName = bin + "KvErrorMessages.bsf";
  kv::ConfWordFileName = bin + "KvCommandWordsConf.bsf";
  kv::GlobalWordFileName = bin + "KvCommandWordsGlobal.bsf";
  kv::CompWordFileName = bin + "KvCommandWordsComp.bsf";
  kv::BaseWordFileName = bin + "KvCommandWordsBase.bsf";
  kv::BlockWordFileName = bin + "KvCommandWordsBlock.bsf";
  kv::EditWordFileName = bin + "KvCommandWordsEdit.bsf";
  kv::PixelEditorWordFileName = bin + "KvCommandWordsPixE.bsf";
  kv::DialogWordFileName = bin + "KvCommandWordsDialog.bsf";
  kv::LoadCommandWords();
  // One known word with its number shows that the configuration words really loaded; without them
  // the inputs would exercise little of the reader.
  Check(kv::FindConfigWord("CAPTION") == 10);
  kv::CreateEventQueues();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs for the first input only. Word tables and queues are then shared by later inputs, so
  // per-input state has to be undone below.
  static bool ready = Setup();
  (void)ready;
  const std::string name = gFolder + "/IN.CFG";
  // The temporary stream closes at the end of this statement, so the bytes are on file before
  // ReadConfigFile opens it.
  std::ofstream(name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  kv::ClearStartGlobals();
  kv::InitVarTable(kv::Globals, kv::kVarTableCapacity, "GLOBALS");
  kv::ButtonSet = std::make_unique<kv::ButtonSetObj>();
  kv::ReadConfigFile(name);
  Check(kv::ButtonSet->buttons.size() <= static_cast<size_t>(kv::kButtonSetCapacity));
  // rfind with position 0 is a prefix test: the rest of the message may vary.
  if (kv::InternalError.flag)
    Check(kv::InternalError.text.rfind("cfg error \"", 0) == 0 || kv::InternalError.text.rfind("Cannot read", 0) == 0);
  // Emptying the queue also keeps this input's commands from being counted against the next one.
  kv::GlobalCommand c;
  while (kv::GetGlobalCommand(*kv::GlobalCommandQueue, c)) Check(c.number >= 1 && c.number <= kv::kGlobalWordCount);
  kv::ButtonSet.reset();
  kv::FreePictureHolder(kv::ButtonPictures);
  kv::DoneVarTable(kv::Globals);
  kv::ClearAllErrors();
  Check(platform::SetCurrentFolder(gStartFolder));
  return 0;
}
