/*
 * Turns the names a command gives into full names and carries out the erasing, renaming and
 * copying of files. Two folders kept for the whole process, the working and the program folder,
 * are read from the system on first use unless set earlier; name expansion starts from the working
 * one. Expansion, comparison and extension handling work on text alone, while the file operations
 * resolve a name to a native path first. Those operations return nothing: a failure becomes a
 * reported message, and much of their code decides which of the given names that message should
 * blame.
 */
#include "qdw/foundation/system/FileRoutines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "platform/SystemReasons.h"
#include "platform/TablesInUse.h"
#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {
namespace {

std::string gWorkingFolder;
std::string gProgramFolder;
// Separate flags let a folder deliberately set to empty count as set, instead of being looked up
// again.
bool gWorkingSet = false, gProgramSet = false;

std::string ExeFolder() {
  const std::string folder = platform::ExecutableFolder();
  return platform::NativeToSuiteName(folder.empty() ? platform::CurrentFolder() : folder);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view t) {
  return t.size() >= 2 && t[1] == ':' && ((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z'));
}

bool IsAbsoluteName(std::string_view t) { return HasDrive(t) || (!t.empty() && IsSeparator(t[0])); }

}  // namespace

const std::string& WorkingFolder() {
  if (!gWorkingSet) {
    gWorkingSet = true;
    gWorkingFolder = platform::NativeToSuiteName(platform::CurrentFolder());
  }
  return gWorkingFolder;
}

const std::string& ProgramFolder() {
  if (!gProgramSet) {
    gProgramSet = true;
    gProgramFolder = ExeFolder();
  }
  return gProgramFolder;
}

// The folder is stored before it is expanded, because ExpandFileName reads it back through
// WorkingFolder. An empty folder is passed on as empty rather than expanded.
void SetWorkingFolder(std::string_view folder) {
  gWorkingSet = true;
  gWorkingFolder = ShortText(folder);
  // Every relative name a command gives is taken from here, whatever the process's
  // current folder is (a fuzzer's, a test runner's, the one QdW was started from).
  platform::SetWorkingFolderForNames(gWorkingFolder.empty() ? std::string()
                                                            : platform::ResolvePath(ExpandFileName(gWorkingFolder)));
}

void SetProgramFolder(std::string_view folder) {
  gProgramSet = true;
  gProgramFolder = ShortText(folder);
}

std::string InFolder(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // The joining separator follows the folder's own style: /data gives /data/A.BSF, C:\QDW gives
  // C:\QDW\A.BSF, and an empty folder gives \A.BSF.
  if (out.empty() || !IsSeparator(out.back())) out += !out.empty() && out[0] == '/' ? '/' : '\\';
  return ShortText(out + std::string(name));
}

std::string InProgramFolder(std::string_view name) { return InFolder(ProgramFolder(), name); }

std::string NativeProgramFolder() { return platform::ResolvePath(ProgramFolder()); }

// Works without looking at the disk. C:\A\..\B/.\X.BSF becomes C:\B\X.BSF, and an empty name gives
// the working folder.
std::string ExpandFileName(std::string_view name) {
  const std::string t = TrimBlanksLong(name);
  std::string root;
  std::string_view rest = t;
  if (HasDrive(t)) {
    root = t.substr(0, 2) + "\\";
    rest.remove_prefix(2);
  } else if (!t.empty() && IsSeparator(t[0])) {
    root = "\\";
  } else {
    // A working folder that is itself relative hangs from the root, so this ends.
    std::string base = WorkingFolder();
    if (!IsAbsoluteName(base)) base = "\\" + base;
    return ExpandFileName(base + "\\" + t);
  }
  std::vector<std::string> parts;
  size_t i = 0;
  // The bound includes the end position so that the last component is taken; empty components from
  // doubled or trailing separators are dropped.
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    const std::string comp(rest.substr(i, j - i));
    if (comp == "..") {
      // A step up from the root is ignored, so the result cannot climb above it.
      if (!parts.empty()) parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(comp);
    }
    i = j + 1;
  }
  std::string r = root;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) r += '\\';
    r += parts[k];
  }
  return ShortText(r);
}

std::string MakePathRelative(std::string_view name) {
  const std::string full = ExpandFileName(TrimBlanks(name));
  const std::string upper = UpcaseCyrText(full);
  std::string folder = UpcaseCyrText(ExpandFileName(WorkingFolder()));
  // The closing separator keeps a sibling from matching: with C:\DATA as working folder,
  // C:\DATA2\A.BSF stays a full name.
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  // The match is made on upper case but the cut on the original, so c:\data\a.bsf comes back as
  // a.bsf. This relies on upcasing keeping the byte length. The working folder itself is returned
  // in full.
  if (upper.size() > folder.size() && upper.compare(0, folder.size(), folder) == 0) return TrimBlanks(full.substr(folder.size()));
  return full;
}

std::string ShownFileName(std::string_view name) { return platform::OnDiskName(TrimBlanks(name)); }

bool IsSameFileName(std::string_view a, std::string_view b) {
  return UpcaseCyrText(ExpandFileName(a)) == UpcaseCyrText(ExpandFileName(b));
}

// Splits at the last dot and upcases both halves: a.old.bsf gives A.OLD and BSF. Without a dot
// both results are empty, so the base is not the name in that case.
void SplitNameExtension(std::string_view name, std::string& base, std::string& extension) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    base.clear();
    extension.clear();
    return;
  }
  base = UpcaseCyrText(TrimBlanks(name.substr(0, dot)));
  extension = UpcaseCyrText(TrimBlanks(name.substr(dot + 1)));
}

std::string SetFileExtension(std::string_view name, std::string_view extension, bool replace) {
  const std::string n = TrimBlanks(name);
  // Whichever comes last decides: a dot before the final separator belongs to a folder, so
  // C:\A.B\FILE still gets an extension appended.
  const size_t p = n.find_last_of(".\\/");
  if (p == std::string::npos || n[p] != '.') return ShortText(n + "." + std::string(extension));
  // The same extension in another case is the one the name was given with: it stays.
  if (!replace || UpcaseCyrText(n.substr(p + 1)) == UpcaseCyrText(extension)) return ShortText(n);
  return ShortText(n.substr(0, p + 1) + std::string(extension));
}

// An extension already given wins here, so ORDERS.TXT stays as it is; MakeFmtName turns the same
// name into ORDERS.FMT.
std::string AddBsfExtension(std::string_view name) { return SetFileExtension(name, "BSF", false); }
std::string MakeFmtName(std::string_view name) { return SetFileExtension(name, "FMT", true); }

bool IsFolderPresent(std::string_view path) { return platform::FolderExists(path); }
bool IsFilePresent(std::string_view name) { return platform::FileExists(name); }

void RemoveFile(std::string_view name) {
  const std::string native = platform::ResolvePath(name);
  struct stat st;
  int err = 0;
  // lstat looks at the link itself, so a link to a folder is not taken for a folder. When lstat
  // fails, the removal call supplies the error.
  if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    err = EISDIR;  // erasing names files, never folders
  else
    err = platform::RemoveNativeFile(native);
  // A link refused for a table it leads to names that table.
  const std::string held = err == platform::kErrOpenElsewhere ? platform::TableOpenElsewhere(native) : std::string();
  if (err == ENOENT)
    ReportErrorWithText(1, name);
  else if (!held.empty() && held != native)
    ReportErrorText(platform::CannotText(ReadMessageText(5), platform::NativeToSuiteName(held), err));
  else if (err != 0)
    ReportErrorText(platform::CannotText(ReadMessageText(5), name, err));
}

void RenameFile(std::string_view oldName, std::string_view newName) {
  const std::string from = platform::ResolvePath(oldName);
  const std::string to = platform::ResolvePath(newName);
  int err = 0;
  struct stat a;
  // The source is checked even when both names resolve alike, so renaming a missing file to itself
  // is still an error, while an existing one is quietly left alone.
  if (::lstat(from.c_str(), &a) != 0) {
    err = errno;
    RecordedIoError = platform::IoResultOfErrno(err, false);
  } else if (from != to) {
    // Never replace another file by renaming over it.
    err = platform::RenameNoReplace(from, to);
  }
  if (err == 0) return;
  // A folder refused for a table in it names that table.
  const std::string held = err == platform::kErrOpenElsewhere ? platform::TableOpenElsewhere(from) : std::string();
  // ENOENT may also come from the target's side, such as a missing folder; only a source that is
  // really absent gets the not-found message.
  if (err == ENOENT && ::lstat(from.c_str(), &a) != 0)
    ReportErrorWithText(1, oldName);
  else if (!held.empty() && held != from)
    ReportErrorText(platform::CannotText(ReadMessageText(23), platform::NativeToSuiteName(held), err));
  else if (platform::FailureIsTargets(from, to, err))
    ReportErrorText(platform::CannotText(ReadMessageText(293), newName, err));
  else
    ReportErrorText(platform::CannotText(ReadMessageText(23), oldName, err));
}

// The pair is removed by one platform call, which names the path that failed. A path that is
// neither of the two is reported under the first name.
void RemoveFilePair(std::string_view name1, std::string_view name2) {
  const std::string a = platform::ResolvePath(name1), b = platform::ResolvePath(name2);
  std::string failed;
  const int err = platform::RemovePair(a, b, failed);
  if (err == ENOENT && failed != a && failed != b) return ReportErrorWithText(1, name1);
  if (err == ENOENT) return ReportErrorWithText(1, failed == b ? name2 : name1);
  if (err != 0) ReportErrorText(platform::CannotText(ReadMessageText(5), failed == b ? name2 : name1, err));
}

void RenameFilePair(std::string_view from1, std::string_view to1, std::string_view from2, std::string_view to2) {
  const std::string names[4] = {platform::ResolvePath(from1), platform::ResolvePath(to1), platform::ResolvePath(from2),
                                platform::ResolvePath(to2)};
  // Parallel to names: even positions are sources, odd ones targets, so an index found among the
  // resolved paths selects the name as the user typed it.
  const std::string_view given[4] = {from1, to1, from2, to2};
  std::string failed;
  const int err = platform::RenamePair(names[0], names[1], names[2], names[3], failed);
  if (err == 0) return;
  size_t i = 0;
  while (i < 3 && names[i] != failed) ++i;
  // The note beside the first is the pair's step: its failure is the first file's.
  if (names[i] != failed) i = 0;
  // Clearing the low bit gives the source of the same pair: a failure at 3 yields 2, with its
  // target at 3.
  const size_t from = i & ~size_t{1};
  const bool targets = i != from || platform::FailureIsTargets(names[from], names[from + 1], err);
  if (err == ENOENT && !targets)
    ReportErrorWithText(1, given[i]);
  else if (targets)
    ReportErrorText(platform::CannotText(ReadMessageText(293), given[from + 1], err));
  else
    ReportErrorText(platform::CannotText(ReadMessageText(23), given[from], err));
}

void CopyFileWithProgress(std::string_view source, std::string_view target) {
  platform::RecordFile in;
  if (!in.Open(source, platform::RecordFile::Mode::Read, 1)) {
    // A known reason other than absence is shown as it is. Otherwise a folder is named as such,
    // and an existing file gets the general open message instead of not found.
    if (const int err = platform::IoResultErrno(in.IoResult()); err != 0 && err != ENOENT)
      ReportErrorText(platform::CannotText(ReadMessageText(31), source, err));
    else if (platform::FolderExists(source))
      ReportErrorText(platform::CannotText(ReadMessageText(31), source, EISDIR));
    else
      ReportErrorWithText(platform::FileExists(source) ? 31 : 1, source);
    return;
  }
  // A table another program sorts or inserts into is copied as it stands before or after.
  int io = in.HoldReads() ? 0 : in.TakeIoResult();
  const int64_t size = io == 0 ? in.Size() : 0;
  if (io == 0 && size < 0) io = in.IoResult();
  // The copy is written beside the target and renamed over it only when complete.
  platform::ReplaceFile out;
  // io stops the copy on any failure; writeIo is set along with it only when the target is at
  // fault, which later picks the message.
  int writeIo = 0;
  if (io == 0 && !out.Begin(target)) io = writeIo = out.IoResult();
  if (io == 0) {
    constexpr int32_t kChunk = 65000;
    unsigned char* buffer = nullptr;
    GetCountedMem(buffer, kChunk);
    int64_t done = 0;
    size_t got = kChunk;
    // A short read ends the loop, and Eof ends it when the size is an exact multiple of the chunk.
    // For 150,000 bytes the reads are 65,000, 65,000 and 20,000, showing 43, 87 and 100 percent.
    while (got == static_cast<size_t>(kChunk) && io == 0 && !in.Eof()) {
      if (!in.ReadSome(buffer, kChunk, got)) {
        io = in.IoResult();
        break;
      }
      done += static_cast<int64_t>(got);
      ReportWindowProgressMain(size > 0 ? static_cast<int>(std::nearbyint(static_cast<double>(done) * 100.0 /
                                                                          static_cast<double>(size)))
                                        : 100);
      if (got && !out.Write(buffer, got)) io = writeIo = out.IoResult();
    }
    FreeCountedMem(buffer, kChunk);
    if (io == 0 && !out.Commit()) io = writeIo = out.IoResult();
  }
  // Reached after read failures as well, so a partly written copy is given up before the error is
  // reported.
  if (io != 0) out.Abort();
  in.Close();
  if (writeIo != 0)
    ReportErrorText(WriteErrorText(target, writeIo));
  else if (io != 0)
    ReportErrorText(ReadErrorText(source, io));
  ReportWindowCaption("");
}

}  // namespace qdw
