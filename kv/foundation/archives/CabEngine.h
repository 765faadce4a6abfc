#pragma once
// Cabinet files (.CAB, also under the suite's own archive extensions): packing with
// MSZIP through libgcab, listing and unpacking through libmspack. Failures never throw:
// they leave a readable text in CabLastErrorText, which the caller clears before an
// operation and reads after it. Names read from a cabinet are untrusted; a member whose
// name would leave the target folder is refused and nothing of it is written.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct CabErrorRecord {
  int32_t kind = 0;  // 0 none; the FDI/FCI error numbers; -1 our own text
  int32_t code = 0;  // system error code where one is known
};

// Process-wide state of the engine.
extern CabErrorRecord CabLastError;
extern std::string CabLastErrorText;   // empty = no error
extern std::string CabFailedFileName;  // file of the last read, write or name failure
// A file that could not be opened, read or written, with the system's reason, in the
// language of the configuration: what a program that packs or unpacks hears, as it stands.
// Empty when the failure was not one of a file's.
extern std::string CabFileFailure;
// An unpacking refused because a member would land on an open base: that base's name.
extern std::string CabOpenBaseRefused;
extern int32_t CabSetIdToWrite;        // 16 bits are stored
extern int32_t CabSetIdRead;           // of the last cabinet opened for extraction

// Listing mode: members are listed into `lines` rather than extracted.
struct CabListingState {
  bool on = false;
  std::vector<std::string>* lines = nullptr;
  int64_t total = 0;          // sum of the listed sizes
  int64_t cabinetLength = 0;  // of the listed cabinet
  int32_t fileCount = 0;
};
extern CabListingState CabListing;

// Called with the source bytes read so far (packing) or the percentage done (unpacking,
// when a listing made before gave the total).
using CabProgressProc = void (*)(int64_t value);
extern CabProgressProc CabProgress;

constexpr int32_t kCabMaxSize = 1950000000;
constexpr size_t kCabListNameWidth = 44;

class TCompr {
 public:
  TCompr();
  ~TCompr();
  TCompr(const TCompr&) = delete;
  TCompr& operator=(const TCompr&) = delete;

  std::string fullName;  // cp1251, as given
  std::string directory;
  std::string fileName;
  std::string diskName = "DISK1";
  int64_t bytesRead = 0;          // progress value
  int64_t uncompressedTotal = 0;  // of the files packed
  // Only the database manager's build marks SETUP.EXE as executable.
  bool markSetupExecutable = false;

  struct Impl;
  std::unique_ptr<Impl> impl;
};

class TDecompr {
 public:
  TDecompr();
  ~TDecompr();
  TDecompr(const TDecompr&) = delete;
  TDecompr& operator=(const TDecompr&) = delete;

  std::string cabinetPath;  // cp1251, as given
  std::string targetDir;    // cp1251
  int64_t bytesRead = 0;
  int64_t cabinetLength = 0;
  int64_t bytesExtracted = 0;
  int32_t fileCount = 0;
  int32_t setId = 0;

  struct Impl;
  std::unique_ptr<Impl> impl;
};

bool CreateCompressor(TCompr& c, std::string_view cabinetFullName);
bool AddFileToCabinet(TCompr& c, std::string_view filePath);
// Writes the cabinet beside its target and renames it over the target when complete.
bool FlushCompressor(TCompr& c);

bool OpenCabinetForExtract(TDecompr& d, std::string_view cabinetPath, std::string_view targetDir);
bool ExtractCabinetFiles(TDecompr& d);
void DestroyExtractor(TDecompr& d);

std::string CabErrorText(const CabErrorRecord& e);
// One listing line: the name padded or cut to 44 characters, a blank, the size in 8.
std::string CabListingLine(std::string_view name, int64_t size);
// Clears the last error, the failed file name and the listing totals.
void ResetCabErrors();

}  // namespace kv
