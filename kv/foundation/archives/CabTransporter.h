#pragma once
// The cabinet transporter without its window: packs a list of files into a cabinet or a
// self-extracting file, lists or unpacks a cabinet into a folder, and keeps its settings
// in "DATA.INI". TKvCabForm (ui/CabForm.h) is a view of it; programs use the three
// entry points at the end without a window.
//
// A self-extracting file is the stub "KvEXTRACTOR.EXE" (here a POSIX shell script
// shipped in the program folder), then the default folder, the window title and the
// introduction label, each an int32 length and its characters, then the cabinet, and
// last an int32 with the length of everything after the stub.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct HardStack;

struct CabTransporterSettings {
  int32_t mode = 1;  // 1 export (pack), 2 import (unpack)
  std::string inputFolder;
  std::string lastFolder;
  std::string exportCabinet;
  std::string importCabinet;
  std::string outputPath;
  std::string programTarget;  // the self-extracting file, when the export makes one
  std::string exeTitle;
  std::string exeLabel = "A Set created by Velka Self-extractor";
  std::string exeDefaultPath = "C:\\BUF\\";
  std::string settingsFileName;
  bool busy = false;
  bool interactive = false;
  bool aboutButton = false;
  int32_t setId = 0;
  bool markSetupExecutable = false;  // a SETUP.EXE member gets the executable attribute
  std::string title;  // the transporter's window title
};
extern CabTransporterSettings CabSettings;

constexpr int32_t kCabModeExport = 1;
constexpr int32_t kCabModeImport = 2;
constexpr int32_t kBagSetId = 23;  // a cabinet of this set is shown as "KvB"
constexpr char kSelfExtractCabinet[] = "DATAFILE.KVA";
constexpr char kSelfExtractStub[] = "DATA.MOT";
constexpr char kExtractorProgram[] = "KvEXTRACTOR.EXE";

// Interface text n (354..368) of the transporter, its built-in wording when not loaded.
std::string CabText(int n);

void ResetCabSettings();
bool LoadCabSettings(std::string_view fileName);
// The I/O result of writing the settings file (0 when written).
int SaveCabSettings(std::string_view fileName);
int64_t GetDiskFileSize(std::string_view fileName);  // -1 when it cannot be opened

struct SelfExtractOptions {
  std::string title;
  std::string defaultPath;
  std::string label;
};

// Bytes appended to the stub: the three texts, the cabinet and the trailer.
std::string SelfExtractTail(const SelfExtractOptions& o, std::string_view cabinet);

class CabTransporter {
 public:
  CabTransporter();
  ~CabTransporter();

  std::vector<std::string> list;  // files to pack, or the listing of a cabinet
  int64_t totalSize = 0;          // of the listed files
  int64_t cabinetSize = 0;        // of the cabinet last made or listed

  // What a window supplies; without one, messages become the current error text and
  // the self-extractor options are taken as they stand.
  std::function<void(const std::string& text)> showMessage;
  std::function<bool(const std::string& caption, const std::string& prompt, SelfExtractOptions& o)>
      askOptions;
  std::function<void(int64_t value, int64_t maximum)> showProgress;

  // Adds a file (expanded to its full name) unless it is listed; false when it was.
  bool AddFile(std::string_view fileName);
  void RemoveAt(const std::vector<int>& rows);
  // The export target chosen in the save dialog: a cabinet, or a program file (".EXE")
  // that gets the stub copied beside the settings.
  void ChooseExportTarget(std::string_view fileName);
  bool BuildSelfExtractor();
  // Unpacks the import cabinet into the output path, or lists it when `listing`.
  bool ExtractToPath(bool listing);

 private:
  void Progress(int64_t value);
  static void EngineProgress(int64_t value);
  bool packing_ = false;
};

// Entry points for programs; no window is shown.
// `markSetupExecutable`: a member named SETUP.EXE is marked executable (the database
// manager's cabinets).
bool CreateCabinet(const HardStack& files, std::string_view cabinetName, int32_t setId,
                   bool markSetupExecutable = false);
bool ExtractCabinet(std::string_view cabinetName, std::string_view targetFolder);
// Lists into `lines` (or nowhere) and writes the lines to `listingFile` when named.
bool ListCabinet(std::string_view cabinetName, std::string_view listingFile, std::vector<std::string>* lines,
                 int32_t& setId);

}  // namespace kv
