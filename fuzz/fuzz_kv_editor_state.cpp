// The text editor's state file from outside: the bytes become "TempTextState.ini" and
// every editor type restores from it. Whatever the bytes, reading ends, at most 13 files
// come back, each caret and view lies inside its text and the file's type is an editor
// type; a state that was read is written and read back to the same files.
// With SUITE_FUZZ_WRITE_SEEDS=<folder> it first writes its seed corpus there, made by
// the editor's own state writer.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzFolder.h"
#include "FuzzSandbox.h"
#include "kv/foundation/Errors.h"
#include "kv/language/editor/KvTextEdit.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr int32_t kTypes[] = {1, 2, 4, 12};

void WriteSeeds(const std::string& folder) {
  std::filesystem::create_directories(folder);
  std::ofstream(kv::kStateFileName) << "a\r\nb";
  for (int n : {1, 3, 13}) {
    std::vector<std::unique_ptr<kv::TCFile>> files;
    std::vector<kv::TCFile*> list;
    for (int k = 0; k < n; ++k) {
      files.push_back(std::make_unique<kv::TCFile>());
      files.back()->name = k == 1 ? "WITH BLANK.KVP" : "F" + std::to_string(k) + ".KVP";
      files.back()->fileType = k % 2 ? 1 : 2;
      files.back()->caretLine = k;
      files.back()->parameters = "'x', " + std::to_string(k);
      list.push_back(files.back().get());
    }
    for (int32_t t : kTypes) kv::StoreEditorState(t, list, n, n > 1 ? "MAIN" : "", {1, 2, 300, 400, 2},
                                                  kv::DefaultAttrComplect());
    kv::WriteStateFile();
    std::filesystem::copy_file(kv::kStateFileName, folder + "/state" + std::to_string(n),
                               std::filesystem::copy_options::overwrite_existing);
  }
  kv::FreeStateGroups();
}

const std::string& Folder() {
  static const std::string folder = fuzzsupport::MakeFolder("fuzz_kv_editor_state");
  return folder;
}

bool Setup() {
  const char* seeds = std::getenv("SUITE_FUZZ_WRITE_SEEDS");
  const std::string seedFolder = seeds ? std::filesystem::absolute(seeds).string() : std::string();
  const fuzzsupport::InFolder inside(Folder());
  if (seeds) WriteSeeds(seedFolder);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::KeepFindsHere(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  const fuzzsupport::InFolder inside(Folder());
  std::ofstream(kv::kStateFileName, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  kv::FreeStateGroups();
  kv::ReadStateFile();
  for (int32_t type : kTypes) {
    kv::EditorState st = kv::RestoreEditorState(type, kv::DefaultAttrComplect());
    Check(st.files.size() <= static_cast<size_t>(kv::kStateFileLines));
    Check(st.current >= 1 && st.current <= std::max<int32_t>(1, static_cast<int32_t>(st.files.size())));
    Check(st.colours.fontSize >= 4 && st.colours.fontSize <= 100);
    std::vector<kv::TCFile*> list;
    for (auto& f : st.files) {
      Check(kv::IsEditorType(f->fileType));
      Check(f->caretLine >= 0 && f->caretLine < std::max<int32_t>(f->text.lineCount, 1));
      Check(f->caretColumn >= 0 && f->caretColumn <= kv::kEditorColumnMax);
      Check(f->topLine >= 0 && f->leftColumn >= 0);
      list.push_back(f.get());
    }
    kv::StoreEditorState(type, list, st.current, st.mainProgram, st.bounds, st.colours);
    kv::EditorState again = kv::RestoreEditorState(type, kv::DefaultAttrComplect());
    Check(again.files.size() == st.files.size());
    for (size_t k = 0; k < st.files.size(); ++k) Check(again.files[k]->name == st.files[k]->name);
  }
  kv::ClearAllErrors();
  kv::IoErrorCode = 0;
  return 0;
}
