// Dialog descriptions and results files from outside. The bytes run as a description
// against a window that builds nothing (it notes the controls and closes with OK, so the
// results file is written and, with RESTORE, read back), and are read as a results file.
// Whatever the bytes: no crash, at most 200 controls, no dialog left half built, and a
// results file that reads gives the same values when written and read again. With
// SUITE_FUZZ_WRITE_SEEDS=<folder> it first writes its seeds there: descriptions of every
// control kind and the results file they leave.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSandbox.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/dialogs/DialogForms.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/scripts/ProgramCashObj.h"
#include "kv/language/system/SystemStart.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

int Controls = 0;

class NullWindow : public kv::DialogWindow {
 public:
  void AddControl(int32_t entry, const kv::DialogControlPlan&) override {
    Check(entry >= 0 && entry <= kv::kDialogMaxControls);
    ++Controls;
  }
  void AddRadioItem(std::string_view) override {}
  void SelectRadioItem(int32_t) override {}
  void GetValue(const kv::DialogControlEntry& entry, kv::TypedValue& value) override { kv::CopyValue(entry.value, value); }
  void SetValue(kv::DialogControlEntry& entry, const kv::TypedValue& value) override {
    Check(value.kind == entry.value.kind);
    kv::CopyValue(value, entry.value);
  }
  void PrepareEntry(kv::DialogControlEntry&, const kv::TableSettings&) override {}
  int32_t ShowModal() override { return kv::kModalOk; }
  std::string FinishEntry(kv::DialogControlEntry& entry, bool) override { return kv::ValueText(entry.value); }
  void RefreshTable(const kv::DialogControlEntry&, int32_t) override {}
  std::string TableQuery(const kv::DialogControlEntry&, std::string_view) override { return {}; }
  void SetEnabled(bool) override {}
};

const char* const kSeeds[] = {
    "FORM ('Ask', 100, 100, 420, 330)\r\nRESTORE\r\nLABEL (10, 10, 'Name please')\r\nOPTIONS RESULT\r\n"
    "ENTRY (10, 40, 'Name', 60, 150, 'nobody')\r\nCHECKBOX (10, 70, 120, 20, 'Married', 1)\r\n"
    "RADIOGROUP (10, 100, 150, 100, 2, 'Size')\r\nRADIOITEM ('S')\r\nRADIOITEM ('M')\r\n"
    "BUTTON (10, 260, 80, 25, 'OK', 1, '')\r\nSHOW (0, 0)\r\n",
    "FORM ('T', 1, 1, 300, 300)\r\nOPTIONS TABLE (HASVSCROLL:1, FONTSIZE:12, SEARCH:@X, LR:2)\r\n"
    "TABLE (1, 1, 200, 200, 'NONE')\r\nOPTIONS BUTTON (FKEY:F5, FONTSIZE:9)\r\n"
    "PICTURE (1, 1, 'P', 2)\r\nMOVIE (1, 1, 'M', 1, 2)\r\nCOMBOBOX (1, 1, 'C', 10, 50, 'x', 'NONE')\r\nX = 5\r\nSHOW\r\n",
    "PARAMETER 1, A\r\nFORM ('P', 1, 1, 10, 10)\r\nREM\r\nOPTIONS RESULT 1\r\nOPTIONS LINKLIST ('NONE')\r\nSHOW\r\nCODE ('NONE')\r\n",
};

const fuzzsupport::Sandbox& Box() {
  static const fuzzsupport::Sandbox box;
  return box;
}

bool Setup() {
  char self[4096] = {};
  Check(readlink("/proc/self/exe", self, sizeof self - 1) > 0);
  const std::string bin = std::filesystem::path(self).parent_path().parent_path().string() + "/bin/";
  // The run-time starts as the program would from the build's program folder.
  kv::ExecutablePath = bin + "kv";
  kv::StartSystem();
  Check(!kv::InternalError.flag);
  Check(kv::FindDialogCommandWord("FORM") == 1);
  kv::ClearAllErrors();
  kv::InstallDialogForms();
  kv::DialogWindowFactory.make = [](std::string_view, int32_t, int32_t, int32_t, int32_t) {
    return std::unique_ptr<kv::DialogWindow>(new NullWindow);
  };
  Box();
  if (const char* seeds = std::getenv("SUITE_FUZZ_WRITE_SEEDS")) {
    std::filesystem::create_directories(seeds);
    int i = 0;
    for (const char* s : kSeeds) {
      std::ofstream(std::string(seeds) + "/seed" + std::to_string(++i), std::ios::binary) << s;
      std::ofstream(Box().work() + "/SEED.DLG", std::ios::binary) << s;
      bool ok = false;
      std::string result;
      {
        const fuzzsupport::InFolder inside(Box().work());
        kv::LoadDialogForm("SEED (5)", ok, result);
      }
      kv::ClearAllErrors();
      kv::DropCachedPrograms();
      if (std::filesystem::exists(Box().work() + "/SEED.DLR"))
        std::filesystem::copy_file(Box().work() + "/SEED.DLR", std::string(seeds) + "/results" + std::to_string(i),
                                   std::filesystem::copy_options::overwrite_existing);
      Box().Empty();
    }
  }
  return true;
}

void ResultsRoundTrip(const uint8_t* data, size_t size) {
  std::vector<kv::TypedValue> values;
  if (!kv::ParseDialogResultBytes(data, size, values)) return;
  Check(values.size() <= static_cast<size_t>(kv::kDialogMaxControls));
  const std::vector<uint8_t> again = kv::DialogResultBytes(values);
  std::vector<kv::TypedValue> back;
  Check(kv::ParseDialogResultBytes(again.data(), again.size(), back));
  Check(back.size() == values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    Check(back[i].kind == values[i].kind);
    Check(kv::ValueText(back[i]) == kv::ValueText(values[i]));
    if (values[i].kind == kv::kValueNumber && values[i].number == values[i].number) Check(back[i].number == values[i].number);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::KeepFindsHere(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  ResultsRoundTrip(data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  // GENERATE writes the file the description names; that is its job, not the reader's.
  if (kv::TextToUpper(text).find("GENERATE") != std::string::npos) return 0;
  const fuzzsupport::InFolder inside(Box().work());
  std::ofstream(Box().work() + "/FUZZ.DLG", std::ios::binary) << text;
  // The results file of the previous run, for RESTORE.
  std::ofstream(Box().work() + "/FUZZ.DLR", std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::filesystem::last_write_time(Box().work() + "/FUZZ.DLG",
                                   std::filesystem::last_write_time(Box().work() + "/FUZZ.DLR") - std::chrono::seconds(10));
  Controls = 0;
  bool ok = false;
  std::string result;
  kv::LoadDialogForm("FUZZ (5, 'x')", ok, result);
  Check(kv::CurrentDialogSet() == nullptr);
  Check(result.size() <= 255);
  kv::ClearAllErrors();
  kv::DropCachedPrograms();
  kv::ResetDialogForms();
  Box().Empty();
  return 0;
}
