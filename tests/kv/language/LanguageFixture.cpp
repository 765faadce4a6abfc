/*
 * Gives the language tests the newest error text and the command words built with the program.
 */
#include "tests/kv/language/LanguageFixture.h"

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/HardStack.h"

namespace kvtest {

std::string TopErrorText() {
  if (!kv::ErrorTextStack || kv::ErrorTextStack->count == 0) return {};
  // The count is the number of texts held, so the newest is at count - 1.
  return kv::HardStackText(*kv::ErrorTextStack, kv::ErrorTextStack->count - 1);
}

void LoadBuiltCommandWords() {
  static bool loaded = false;
  if (loaded) return;
  const std::string bin = testsupport::BinDir() + "/KvCommandWords";
  kv::BaseWordFileName = bin + "Base.bsf";
  kv::BlockWordFileName = bin + "Block.bsf";
  kv::EditWordFileName = bin + "Edit.bsf";
  kv::PixelEditorWordFileName = bin + "PixE.bsf";
  kv::GlobalWordFileName = bin + "Global.bsf";
  kv::CompWordFileName = bin + "Comp.bsf";
  kv::ConfWordFileName = bin + "Conf.bsf";
  kv::DialogWordFileName = bin + "Dialog.bsf";
  ClearErrorState();
  kv::LoadCommandWords();
  // Loading counts as done just when EDIT is found as word 1; otherwise the next call tries again.
  loaded = kv::FindGlobalCommandWord("EDIT") == 1;
}

}  // namespace kvtest
