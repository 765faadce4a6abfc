/*
 * Packs files into a cabinet or a self-extracting program, lists or unpacks cabinets, and loads
 * and saves the settings for both. Callers first fill the global CabSettings, then call a
 * CabTransporter, which drives the engine and turns its process-wide error texts into a message or
 * the current error. Engine progress returns through a static callback and the `current` pointer,
 * so one run at a time is assumed. The free functions at the end reset the settings, fill them and
 * run a local transporter without a window.
 */
#include "kv/foundation/archives/CabTransporter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/OpenBaseFiles.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/archives/CabEngine.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {

CabTransporterSettings CabSettings;

namespace {

// The engine's callback is a plain function pointer without a context argument, so the running
// object has to be found here. It is set at the start of a run and cleared at its end.
CabTransporter* current = nullptr;  // the transporter the engine reports progress to

// Loading compares the first line of the settings file with this text exactly, so the wording is
// part of the file format.
constexpr const char* kSettingsHeader = "--- THIS IS INITIAL STATE FOR VELKA KV CABINET COMPRESSOR ---";

// Stores the low 32 bits with the lowest byte first, whatever the byte order of the host: 300
// (0x12C) becomes 2C 01 00 00. The length 4 is passed to the string because zero bytes would
// otherwise end it early.
std::string Le32(int64_t v) {
  const auto u = static_cast<uint32_t>(v);
  const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                     static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
  return std::string(b, 4);
}

// Relative names are placed under the working folder, and the result goes back to the suite's form
// of names. AddFile relies on this full form to recognise a file that is already listed.
std::string Expanded(std::string_view name) {
  std::string native = platform::ResolvePath(TrimText(name));
  if (native.empty() || native[0] != '/') native = platform::WorkingFolderForNames() + "/" + native;
  return platform::NativeToSuiteName(native);
}

// Keeps the separator: "C:\BUF\A.CAB" gives "C:\BUF\" and "C:A.CAB" gives "C:". A bare name gives
// an empty string.
std::string FolderOf(std::string_view name) {
  const size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string() : std::string(name.substr(0, cut + 1));
}

std::string UpperExtension(std::string_view name) { return TextToUpper(SplitFileName(name).ext); }

// Works whether or not the extension comes with its leading dot, and ignores case.
bool IsExeName(std::string_view name) {
  std::string ext = UpperExtension(name);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  return ext == "EXE";
}

}  // namespace

// The loaded interface text wins; an empty one falls back to the table, where row n - 354 belongs
// to text n, so 366 takes row 12, the transporter's title. The order of the rows therefore must
// not change. Numbers outside 354..368 have no fallback and may give an empty text.
std::string CabText(int n) {
  // QdW, which loads no Kv texts, says them in its own language.
  static const char* const kDefaults[][2] = {
      {"Mode:Export", "Режим:Изнасяне"},
      {"Mode:Import", "Режим:Внасяне"},
      {"Start", "Старт"},
      {"Export to", "Изнасяне към"},
      {"Import from", "Внасяне от"},
      {"Change export file..", "Смени файла за изнасяне.."},
      {"Change import file..", "Смени файла за внасяне.."},
      {"Stopped", "Спряно"},
      {"Extract to path", "Разархивирай в папка"},
      {"Remove selected file", "Премахни избрания файл"},
      {"Add File to export", "Добави файл за изнасяне"},
      {"files", "файла"},
      {"Velka Kv Cabinet transporter", "Велка Kv Транспортьор на кабинети"},
      {"About", "За програмата"},
      {"Windows Cabinet Files", "Кабинетни файлове на Windows"},
  };
  std::string t = InterfaceText(n);
  if (t.empty() && n >= 354 && n <= 368) t = ConfigurationSays(kDefaults[n - 354][0], kDefaults[n - 354][1]);
  return t;
}

// Leaves programTarget, the three self-extractor texts and settingsFileName as they were; a caller
// that must not inherit a program target clears it itself, as CreateCabinet does. Turning
// `interactive` off sends later failures to the current error.
void ResetCabSettings() {
  auto& s = CabSettings;
  s.busy = false;
  s.mode = kCabModeExport;
  s.inputFolder.clear();
  s.lastFolder.clear();
  s.exportCabinet.clear();
  s.importCabinet.clear();
  s.outputPath.clear();
  s.setId = 0;
  s.markSetupExecutable = false;
  s.interactive = false;
  s.title = CabText(366);
}

int64_t GetDiskFileSize(std::string_view fileName) {
  int64_t size = -1;
  return platform::FileSizeOf(TrimText(fileName), size) == platform::kIoOk ? size : -1;
}

// A file that does not exist is no failure: the settings keep their values and the name is still
// adopted. A failed read returns false, keeps the old settingsFileName and clears programTarget.
bool LoadCabSettings(std::string_view fileName) {
  auto& s = CabSettings;
  bool ioError = false;
  std::string text;
  const bool exists = platform::FileExists(TrimText(fileName));
  if (exists) ioError = platform::ReadWholeFile(TrimText(fileName), text, 1 << 20) != platform::kIoOk;
  if (exists && !ioError) {
    std::vector<std::string> lines;
    size_t i = 0;
    // Accepts lines ended by LF or CR LF, and a last line without an ending. A final line break
    // adds no empty line.
    while (i < text.size()) {
      size_t j = text.find('\n', i);
      if (j == std::string::npos) j = text.size();
      std::string line = text.substr(i, j - i);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      i = j + 1;
    }
    // Each row reads a line, except after a fixed row whose line did not match: the
    // next row is tested against that same line.
    size_t next = 0;
    std::string line;
    bool readNew = true;
    // Stores what follows the keyword, and leaves the value alone when the line does not start
    // with it. "OUTFILE:" is 8 characters long, so the minimum of 8 makes an empty entry keep the
    // present cabinet name; the other keywords may set an empty value.
    auto keyword = [&](const char* word, std::string& value, size_t minLength = 0) {
      const size_t n = std::char_traits<char>::length(word);
      if (line.compare(0, n, word) == 0 && line.size() > minLength) value = line.substr(n);
    };
    // If the header is missing and the file starts with "MODEEXPORT", row 1 fails, row 2 matches
    // that same line and row 3 reads the next. A keyword row uses up its line even when the
    // keyword differs. Past the end of the file the line is empty, which changes no setting.
    for (int row = 1; row <= 12; ++row) {
      if (readNew) line = next < lines.size() ? lines[next++] : std::string();
      readNew = true;
      switch (row) {
        case 1: readNew = line == kSettingsHeader; break;
        case 2: readNew = line == "MODEEXPORT"; break;
        case 3: keyword("OUTFILE:", s.exportCabinet, 8); break;
        case 4: keyword("INPUTPATH:", s.inputFolder); break;
        case 5: keyword("EXEHEADER:", s.exeTitle); break;
        case 6: keyword("EXETITLELABEL:", s.exeLabel); break;
        case 7: keyword("EXEDEFAULTEXTRACT:", s.exeDefaultPath); break;
        case 8: readNew = line.empty(); break;
        case 9: readNew = line == "MODEIMPORT"; break;
        case 10: keyword("INPUTFILE:", s.importCabinet); break;
        case 11: keyword("OUTPUTPATH:", s.outputPath); break;
        default: break;
      }
    }
  }
  s.programTarget.clear();
  if (ioError) return false;
  // The file holds a single export name. A program name is split here into the final target and
  // the fixed intermediate cabinet; SaveCabSettings writes the program name back, so the pair
  // survives a round trip.
  if (IsExeName(s.exportCabinet)) {
    s.programTarget = s.exportCabinet;
    s.exportCabinet = kSelfExtractCabinet;
  }
  s.lastFolder = FolderOf(s.exportCabinet);
  s.settingsFileName = TrimText(fileName);
  return true;
}

int SaveCabSettings(std::string_view fileName) {
  const auto& s = CabSettings;
  // These twelve lines must stay in step with the twelve rows of LoadCabSettings, which reads them
  // by position.
  const std::string lines[] = {
      kSettingsHeader,
      "MODEEXPORT",
      "OUTFILE:" + (s.programTarget.empty() ? s.exportCabinet : s.programTarget),
      "INPUTPATH:" + s.inputFolder,
      "EXEHEADER:" + s.exeTitle,
      "EXETITLELABEL:" + s.exeLabel,
      "EXEDEFAULTEXTRACT:" + s.exeDefaultPath,
      "",
      "MODEIMPORT",
      "INPUTFILE:" + s.importCabinet,
      "OUTPUTPATH:" + s.outputPath,
      "",
  };
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  if (const int io = platform::WriteFileReplacing(TrimText(fileName), text); io != platform::kIoOk) return io;
  // The new name is adopted only after the write succeeded.
  CabSettings.settingsFileName = TrimText(fileName);
  return platform::kIoOk;
}

// The texts go out as path, title, label, which is not the order of the struct. With the path
// "C:\BUF\" (7 bytes), a title of 1 byte, an empty label and a cabinet of 100 bytes, the tail is
// 4+7+4+1+4+0+100 = 120 bytes. The trailer then says 120, not counting its own 4 bytes, so the
// tail can be located from the end of the file.
std::string SelfExtractTail(const SelfExtractOptions& o, std::string_view cabinet) {
  std::string tail;
  for (const std::string* t : {&o.defaultPath, &o.title, &o.label}) tail += Le32(static_cast<int64_t>(t->size())) + *t;
  tail.append(cabinet);
  return tail + Le32(static_cast<int64_t>(tail.size()));
}

CabTransporter::CabTransporter() = default;
CabTransporter::~CabTransporter() {
  // Keeps the engine from calling into a destroyed object, while leaving alone a run that belongs
  // to another transporter.
  if (current == this) {
    current = nullptr;
    CabProgress = nullptr;
  }
}

// A file whose size cannot be read is listed all the same; it just adds nothing to totalSize.
bool CabTransporter::AddFile(std::string_view fileName) {
  const std::string full = Expanded(fileName);
  if (std::find(list.begin(), list.end(), full) != list.end()) return false;
  list.push_back(full);
  const int64_t size = GetDiskFileSize(full);
  if (size > 0) totalSize += size;
  return true;
}

void CabTransporter::RemoveAt(const std::vector<int>& rows) {
  std::vector<int> sorted(rows);
  // Going from the highest row down keeps the remaining indexes valid: for rows 1 and 3, erasing 3
  // first leaves row 1 in place. Rows outside the list are skipped. Each row should be given once,
  // as a repeat would hit the entry that moved up into its place.
  std::sort(sorted.rbegin(), sorted.rend());
  for (int r : sorted) {
    if (r < 0 || r >= static_cast<int>(list.size())) continue;
    const int64_t size = GetDiskFileSize(list[r]);
    if (size > 0) totalSize -= size;
    list.erase(list.begin() + r);
  }
}

void CabTransporter::ChooseExportTarget(std::string_view fileName) {
  auto& s = CabSettings;
  const std::string name = TrimText(fileName);
  if (!IsExeName(name)) {
    s.programTarget.clear();
    s.exportCabinet = SplitFileName(name).ext.empty() ? ApplyFileExtension(name, FileTypeExtension(19), false) : name;
  } else {
    s.programTarget = name;
    s.exportCabinet = kSelfExtractCabinet;
    // The stub ships in the program folder; one in the working folder takes precedence.
    std::string stub = kExtractorProgram;
    if (!platform::FileExists(stub)) stub = MakeProgramDirPath(kExtractorProgram);
    std::string bytes;
    // A stub that cannot be copied is not reported here; BuildSelfExtractor looks for the copy and
    // reports when it is missing.
    if (platform::FileExists(stub) && platform::ReadWholeFile(stub, bytes) == platform::kIoOk)
      platform::WriteFileReplacing(kSelfExtractStub, bytes);
  }
  s.lastFolder = FolderOf(name);
  // A new target starts a new export, so files must be added after the target is chosen.
  list.clear();
  totalSize = 0;
}

void CabTransporter::EngineProgress(int64_t value) {
  if (current) current->Progress(value);
}

// When packing, the value is source bytes, measured against totalSize; when unpacking it is
// already a percentage, hence the maximum of 100.
void CabTransporter::Progress(int64_t value) {
  if (packing_) {
    if (showProgress) showProgress(value, totalSize);
    // The hook takes a percentage: 512 of 2048 bytes gives 25. The test for zero guards the
    // division when no listed file has a size.
    if (!CabSettings.interactive && BaseProgressHook && totalSize != 0)
      BaseProgressHook(static_cast<int32_t>(std::nearbyint(static_cast<double>(value) * 100.0 / totalSize)));
  } else if (showProgress) {
    showProgress(value, 100);
  }
}

// Packs the listed files into exportCabinet first. With no programTarget that cabinet is the
// result; otherwise it is an intermediate, joined to the stub and then deleted.
bool CabTransporter::BuildSelfExtractor() {
  auto& s = CabSettings;
  ResetCabErrors();
  s.busy = true;
  current = this;
  packing_ = true;
  CabProgress = EngineProgress;
  if (showProgress) showProgress(0, totalSize);
  bool ok;
  {
    // The block destroys the compressor while the progress callback is still in place and before
    // the cabinet's size is taken.
    TCompr c;
    c.markSetupExecutable = s.markSetupExecutable;
    // The set number is a global of the engine, so it goes back to 0 after the run and does not
    // carry over into the next cabinet.
    CabSetIdToWrite = s.setId;
    ok = CreateCompressor(c, s.exportCabinet);
    for (size_t i = 0; ok && i < list.size(); ++i) ok = AddFileToCabinet(c, list[i]);
    if (ok)
      ok = FlushCompressor(c);
    CabSetIdToWrite = 0;
  }
  cabinetSize = ok ? GetDiskFileSize(s.exportCabinet) : 0;
  CabProgress = nullptr;
  current = nullptr;
  packing_ = false;
  s.busy = false;
  // Without a window, a refusal over an open base gets its own error number, and other failures
  // pass on the engine's text, with message 78 and the cabinet name when that text is empty. In
  // interactive mode the text goes to showMessage alone.
  if (!ok) {
    if (!s.interactive && !CabOpenBaseRefused.empty())
      SetCurrentErrorNumberText(kErrOpenBase, CabOpenBaseRefused);
    else if (!s.interactive && (!HeldElsewhereRefused.empty() || !CabFileFailure.empty()))
      SetCurrentError(CabLastErrorText);
    else if (!s.interactive)
      // The engine's own words name the file and the cause.
      SetCurrentError(CabLastErrorText.empty() ? GetErrorMessage(78) + " " + s.exportCabinet : CabLastErrorText);
    else if (showMessage)
      showMessage(CabLastErrorText);
    return false;
  }
  if (s.programTarget.empty()) return true;

  // The self-extracting file is built beside its target and renamed over it when whole;
  // failures are reported and leave the program running.
  auto report = [&](const std::string& text) {
    if (showMessage)
      showMessage(text);
    else
      SetCurrentError(text);
    return false;
  };
  std::string stub;
  if (!platform::FileExists(kSelfExtractStub) || platform::ReadWholeFile(kSelfExtractStub, stub) != platform::kIoOk) {
    // The intermediate cabinet has no use without the stub.
    std::remove(platform::ResolvePath(kSelfExtractCabinet).c_str());
    return report(ConfigurationSays("Sorry cannot create EXE file, needed part is missing.",
                                    "Файлът EXE не може да се създаде: липсва нужна част."));
  }
  // Filled by position in the order of the struct: title, default path, label.
  SelfExtractOptions o{s.exeTitle, s.exeDefaultPath, s.exeLabel};
  // Declining ends the export with false and no message, and the stored texts stay unchanged.
  // Accepted edits are kept below for the next export.
  if (askOptions &&
      !askOptions(ConfigurationSays("Create EXE file", "Създаване на файл EXE"),
                  ConfigurationSays("This will create a self-extract EXE file \"",
                                    "Ще бъде създаден саморазархивиращ се файл EXE \"") +
                      s.programTarget + "\"",
                  o))
    return false;
  s.exeTitle = o.title;
  s.exeDefaultPath = o.defaultPath;
  s.exeLabel = o.label;
  std::string cabinet;
  int io = platform::ReadWholeFile(s.exportCabinet, cabinet);
  if (io != platform::kIoOk) return report(ReadErrorText(s.exportCabinet, io));
  platform::ReplaceFile out;
  // Each step runs only if the one before it succeeded, so Commit is reached only with the stub
  // and the tail both written.
  if (!out.Begin(s.programTarget) || !out.Write(stub) || !out.Write(SelfExtractTail(o, cabinet)) || !out.Commit())
    return report(WriteErrorText(s.programTarget, out.IoResult()));
  // Runnable like the program it stands for.
  struct stat st;
  // Grants execution to whoever may read, by moving the read bits two places down: 0644 gives
  // 0755, and 0600 gives 0700.
  if (::stat(out.Target().c_str(), &st) == 0) ::chmod(out.Target().c_str(), st.st_mode | ((st.st_mode & 0444) >> 2));
  std::remove(platform::ResolvePath(s.exportCabinet).c_str());
  return true;
}

// Both modes take the same engine path; CabListing decides whether members are written or listed.
// A listing replaces `list` with its lines, and the totals are taken over only on success.
bool CabTransporter::ExtractToPath(bool listing) {
  auto& s = CabSettings;
  ResetCabErrors();
  s.busy = true;
  current = this;
  packing_ = false;
  CabProgress = EngineProgress;
  if (showProgress) showProgress(0, 100);
  if (listing) {
    list.clear();
    CabListing = {};
    CabListing.on = true;
    CabListing.lines = &list;
  }
  bool ok;
  {
    TDecompr d;
    // Extraction is tried only after a successful open, but DestroyExtractor runs on either
    // outcome.
    ok = OpenCabinetForExtract(d, s.importCabinet, s.outputPath) && ExtractCabinetFiles(d);
    if (ok && listing) {
      totalSize = CabListing.total;
      cabinetSize = CabListing.cabinetLength;
    }
    DestroyExtractor(d);
  }
  // CabListing outlives this object, so the pointer to `list` must not remain, and a later
  // unpacking must not find the listing mode still on.
  CabListing.on = false;
  CabListing.lines = nullptr;
  CabProgress = nullptr;
  current = nullptr;
  s.busy = false;
  if (!ok) {
    std::string text = CabLastErrorText;
    if (!CabFailedFileName.empty() && text.find(CabFailedFileName) == std::string::npos)
      text += " \"" + CabFailedFileName + "\"";
    // An interactive run with a window shows the text. Otherwise an error is set only while none
    // is flagged, so one raised earlier during the run is not overwritten.
    if (s.interactive && showMessage) {
      showMessage(text);
    } else if (!CurrentError.flag && !CabOpenBaseRefused.empty()) {
      SetCurrentErrorNumberText(kErrOpenBase, CabOpenBaseRefused);
    } else if (!CurrentError.flag && (!HeldElsewhereRefused.empty() || !CabFileFailure.empty())) {
      // A file's failure is said as it is: its name and the system's reason.
      SetCurrentError(CabLastErrorText);
    } else if (!CurrentError.flag) {
      // A program that unpacks learns why it failed: the engine's words name the cabinet
      // or its member and the cause.
      SetCurrentError(text.empty() ? GetErrorMessage(78) + " " + s.importCabinet : text);
    }
  }
  return ok;
}

// The set number and the SETUP.EXE flag must follow the reset, which clears them. The name is used
// as a plain cabinet even if it ends in ".EXE", because programTarget stays empty. Repeated names
// in `files` are packed once.
bool CreateCabinet(const HardStack& files, std::string_view cabinetName, int32_t setId, bool markSetupExecutable) {
  ResetCabSettings();
  CabSettings.programTarget.clear();
  CabSettings.exportCabinet = Expanded(cabinetName);
  CabSettings.mode = kCabModeExport;
  CabTransporter t;
  for (int32_t i = 0; i < files.count; ++i) t.AddFile(HardStackText(files, i));
  CabSettings.setId = setId;
  CabSettings.markSetupExecutable = markSetupExecutable;
  return t.BuildSelfExtractor();
}

bool ExtractCabinet(std::string_view cabinetName, std::string_view targetFolder) {
  ResetCabSettings();
  CabSettings.importCabinet = TrimText(cabinetName);
  std::string folder = TrimText(targetFolder);
  // The folder is passed on with a closing separator: "C:\OUT" becomes "C:\OUT\", and an empty
  // name becomes "\".
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
  CabSettings.outputPath = folder;
  CabSettings.mode = kCabModeImport;
  CabTransporter t;
  return t.ExtractToPath(false);
}

bool ListCabinet(std::string_view cabinetName, std::string_view listingFile, std::vector<std::string>* lines,
                 int32_t& setId) {
  ResetCabSettings();
  CabSettings.importCabinet = TrimText(cabinetName);
  CabSettings.outputPath = platform::NativeToSuiteName(platform::WorkingFolderForNames());
  CabSettings.mode = kCabModeImport;
  CabTransporter t;
  const bool ok = t.ExtractToPath(true);
  // Lines gathered before a failure are still handed over and written to the listing file; the
  // return value and a setId of 0 tell the caller that the listing failed.
  if (lines) *lines = t.list;
  if (!TrimText(listingFile).empty()) {
    std::string text;
    for (const auto& l : t.list) text += l + "\r\n";
    platform::WriteFileReplacing(TrimText(listingFile), text);
  }
  setId = ok ? CabSetIdRead : 0;
  return ok;
}

}  // namespace kv
