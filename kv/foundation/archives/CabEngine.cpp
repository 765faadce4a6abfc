#include "kv/foundation/archives/CabEngine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "kv/foundation/Errors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/OpenBaseFiles.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/archives/CabLibraries.h"
#include "kv/foundation/archives/MemberNames.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/SystemReasons.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "platform/TableOperation.h"
#include "platform/TablesInUse.h"
#include "platform/WholeFiles.h"

namespace kv {

CabErrorRecord CabLastError;
std::string CabLastErrorText;
std::string CabFailedFileName;
std::string CabFileFailure;
std::string CabOpenBaseRefused;
int32_t CabSetIdToWrite = 0;
int32_t CabSetIdRead = 0;
CabListingState CabListing;
CabProgressProc CabProgress = nullptr;

namespace {

// FDI error kinds used here; the compressor's numbers share the same table.
enum : int32_t {
  kCabinetNotFound = 1,
  kNotACabinet = 2,
  kCorruptCabinet = 4,
  kAllocFail = 5,
  kMdiFail = 7,
  kTargetFile = 8,
  kWrongCabinet = 10,
  // FCI numbers
  kFciOpenSource = 1,
  kFciCabFile = 6,
};

void SetError(int32_t kind, int32_t code = 0) {
  CabLastError = {kind, code};
  CabLastErrorText = CabErrorText(CabLastError);
}

void SetErrorText(std::string text) {
  CabLastError = {-1, 0};
  CabLastErrorText = std::move(text);
}

// A name below the current folder as from there, the way a person wrote it: a long folder
// before it would push the reason out of a message's length.
std::string ShownName(const std::string& name) {
  const std::string here = platform::NativeToSuiteName(platform::CurrentFolder());
  if (!here.empty() && name.size() > here.size() + 1 && name.compare(0, here.size(), here) == 0 &&
      (name[here.size()] == '/' || name[here.size()] == '\\'))
    return name.substr(here.size() + 1);
  return name;
}

// A file that failed, said with the system's reason `err`; the failure every road says.
void SetFileFailure(int32_t kind, const std::string& said, const std::string& file, int err) {
  CabLastError = {kind, err};
  CabLastErrorText = said + ShownName(file) + " (" + platform::ErrnoReasonText(err) + ")";
  CabFailedFileName = file;
  CabFileFailure = CabLastErrorText;
}

std::string CannotOpenWords() { return ConfigurationSays("Cannot open file ", "Файлът не може да се отвори "); }
std::string CannotWriteWords() { return ConfigurationSays("Cannot write file ", "Файлът не може да се запише "); }

// Member names travel as UTF-8 with the cabinet's UTF flag when they need it, so that
// cabextract and gcab make the same file names; plain ASCII stays unflagged.
bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string NativeFolderOf(const std::string& nativePath) {
  const auto slash = nativePath.rfind('/');
  return slash == std::string::npos ? std::string(".") : nativePath.substr(0, slash);
}

// GIO's messages end with the system's words when the system failed: those are said as
// the system's reason, in the configuration's language.
std::string GErrorText(GError* err) {
  return err && err->message ? platform::ReasonOfSystemWords(err->message) : std::string();
}

}  // namespace

std::string CabErrorText(const CabErrorRecord& e) {
  static const char* const kTexts[][2] = {
      {"", ""},
      {"Cabinet not found", "Кабинетът не е намерен"},
      {"Not a cabinet", "Файлът не е кабинет"},
      {"Unknown cabinet version", "Непозната версия на кабинета"},
      {"Damaged cabinet", "Повреден кабинет"},
      {"Not enough memory", "Няма достатъчно памет"},
      {"Unknown compression in the cabinet", "Непознат вид компресия в кабинета"},
      {"Damaged data in the cabinet", "Повредени данни в кабинета"},
      {"Cannot write an unpacked file", "Разархивиран файл не може да се запише"},
      {"Damaged cabinet header", "Повредена заглавна част на кабинета"},
      {"Another cabinet of a set", "Друг кабинет от набор"},
      {"Stopped by the user", "Прекъснато от потребителя"},
  };
  if (e.kind >= 0 && e.kind <= 11) return ConfigurationSays(kTexts[e.kind][0], kTexts[e.kind][1]);
  return ConfigurationSays("Cannot pack or unpack the cabinet", "Кабинетът не може да се обработи");
}

std::string CabListingLine(std::string_view name, int64_t size) {
  std::string line(name.substr(0, std::min(name.size(), kCabListNameWidth)));
  line.resize(kCabListNameWidth, ' ');
  std::string n = std::to_string(size);
  if (n.size() < 8) n.insert(0, 8 - n.size(), ' ');
  return line + " " + n;
}

void ResetCabErrors() {
  CabLastError = {};
  CabLastErrorText.clear();
  CabFailedFileName.clear();
  CabFileFailure.clear();
  CabOpenBaseRefused.clear();
  HeldElsewhereRefused.clear();
}

// ---------------------------------------------------------------------------------------
// Packing

struct TCompr::Impl {
  const CabLibraries& lib;
  GCabCabinet* cabinet = nullptr;
  GCabFolder* folder = nullptr;
  // The files added, each held from its adding until the cabinet is written: the packer reads
  // them then, as they stood together.
  std::vector<std::unique_ptr<platform::RecordFile>> sources;
  explicit Impl(const CabLibraries& l) : lib(l) {}
  ~Impl() {
    if (folder) lib.gObjectUnref(folder);
    if (cabinet) lib.gObjectUnref(cabinet);
  }
};

TCompr::TCompr() = default;
TCompr::~TCompr() = default;

bool CreateCompressor(TCompr& c, std::string_view cabinetFullName) {
  c.fullName = TrimText(cabinetFullName);
  const size_t cut = c.fullName.find_last_of("\\/:");
  c.directory = cut == std::string::npos ? std::string() : c.fullName.substr(0, cut + 1);
  c.fileName = cut == std::string::npos ? c.fullName : c.fullName.substr(cut + 1);
  c.bytesRead = 0;
  c.uncompressedTotal = 0;
  c.impl.reset();
  std::string missing;
  const CabLibraries* lib = LoadCabLibraries(missing);
  if (!lib) {
    SetErrorText(ConfigurationSays("Cannot create cabinet ", "Не може да се създаде архивът ") + c.fullName + ": " + missing);
    return false;
  }
  c.impl = std::make_unique<TCompr::Impl>(*lib);
  c.impl->cabinet = lib->cabinetNew();
  c.impl->folder = lib->folderNew(GCAB_COMPRESSION_MSZIP);
  GError* err = nullptr;
  if (!c.impl->cabinet || !c.impl->folder ||
      !lib->cabinetAddFolder(c.impl->cabinet, c.impl->folder, &err)) {
    SetError(kAllocFail);
    if (err) lib->gErrorFree(err);
    c.impl.reset();
    return false;
  }
  return true;
}

bool AddFileToCabinet(TCompr& c, std::string_view filePath) {
  if (!c.impl) {
    SetError(kFciCabFile);
    return false;
  }
  const std::string path = TrimText(filePath);
  const size_t cut = path.find_last_of("\\/:");
  const std::string name = TrimText(cut == std::string::npos ? path : path.substr(cut + 1));
  const std::string native = platform::ResolvePath(path);
  // The source is read only when the cabinet is written; a file that cannot be read
  // is reported now, while the caller still knows which one it was.
  struct stat st = {};
  auto held = std::make_unique<platform::RecordFile>();
  const bool opened = platform::OpenToReadWholeNative(*held, native);
  if (!opened || ::fstat(held->NativeHandle(), &st) != 0 || !S_ISREG(st.st_mode) || name.empty()) {
    // A device opens: its reason is what it is, not the last call's.
    const int why = platform::IoResultErrno(held->IoResult());
    const int e = !opened ? (why != 0 ? why : EIO) : S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    SetFileFailure(kFciOpenSource, CannotOpenWords(), path, e);
    return false;
  }
  if (st.st_size > kCabMaxSize || c.uncompressedTotal + st.st_size > kCabMaxSize) {
    SetErrorText(ConfigurationSays("Cannot add file ", "Не може да се добави файлът ") + path +
                 ConfigurationSays(": it does not fit into one cabinet", ": не се побира в един архив"));
    CabFailedFileName = path;
    return false;
  }
  const std::string storedName = platform::Cp1251ToUtf8(name);
  const CabLibraries& lib = c.impl->lib;
  // Read through the handle held: the very file added, whatever is put under its name since.
  GFile* source = lib.gFileNewForPath(platform::OpenFileName(*held).c_str());
  GCabFile* member = lib.fileNewWithFile(storedName.c_str(), source);
  lib.gObjectUnref(source);
  GError* err = nullptr;
  const bool ok = lib.folderAddFile(c.impl->folder, member, FALSE, nullptr, &err);
  if (ok) {
    uint32_t attributes = 0x20;  // archive
    if (::access(native.c_str(), W_OK) != 0) attributes |= 0x01;
    if (c.markSetupExecutable && TextToUpper(name) == "SETUP.EXE") attributes |= 0x40;
    if (!IsAscii(name)) attributes |= 0x80;
    lib.fileSetAttributes(member, attributes);
    c.uncompressedTotal += st.st_size;
    c.impl->sources.push_back(std::move(held));
  }
  lib.gObjectUnref(member);
  if (!ok) {
    // Two members of one name, mostly: libgcab keeps names unique within a cabinet.
    SetErrorText(ConfigurationSays("Cannot add file ", "Не може да се добави файлът ") + path + ": " + GErrorText(err));
    CabFailedFileName = path;
    lib.gErrorFree(err);
  }
  return ok;
}

namespace {

gboolean OnFileWritten(GCabFile* file, gpointer user) {
  auto* c = static_cast<TCompr*>(user);
  c->bytesRead += c->impl->lib.fileGetSize(file);
  if (CabProgress) CabProgress(c->bytesRead);
  return TRUE;
}

// Stores the set identifier, which libgcab leaves 0, into the finished header.
bool PatchSetId(const std::string& path, uint16_t setId, int& error) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) {
    error = errno;
    return false;
  }
  const unsigned char bytes[2] = {static_cast<unsigned char>(setId & 0xFF),
                                  static_cast<unsigned char>(setId >> 8)};
  bool ok = ::pwrite(fd, bytes, 2, 32) == 2 && ::fsync(fd) == 0;
  if (!ok) error = errno;
  if (::close(fd) != 0 && ok) {
    error = errno;
    ok = false;
  }
  return ok;
}

// True, with the refusal said, when the cabinet's name reaches a base open here or a
// table another program has open.
bool RefuseCabinetOver(const TCompr& c, const std::string& target) {
  if (const std::string suite = platform::NativeToSuiteName(target); IsOpenBaseFile(suite)) {
    CabOpenBaseRefused = platform::OnDiskName(suite);
    SetErrorText(TrimText(GetErrorMessage(kErrOpenBase)) + " " + CabOpenBaseRefused);
    CabFailedFileName = c.fullName;
    return true;
  }
  if (const std::string held = platform::TableOpenElsewhere(target); !held.empty()) {
    HeldElsewhereRefused = platform::NativeToSuiteName(held);
    SetErrorText(WriteErrorText(HeldElsewhereRefused, platform::IoResultOfErrno(platform::kErrOpenElsewhere, true)));
    CabFailedFileName = c.fullName;
    return true;
  }
  return false;
}

}  // namespace

bool FlushCompressor(TCompr& c) {
  if (!c.impl) {
    if (CabLastErrorText.empty()) SetError(kFciCabFile);
    return false;
  }
  const std::string target = platform::ResolvePath(c.fullName);
  // A cabinet over a table in use would take its rows away from whoever reads them.
  if (RefuseCabinetOver(c, target)) {
    c.impl.reset();
    return false;
  }
  // What killed writers left in the folder goes first; ours is locked while it lives, so
  // that a sweep of another leaves it alone.
  platform::RemoveDeadTemporaries(target, true);
  const std::string pattern = NativeFolderOf(target) + "/." +
                              target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1) +
                              ".tmpXXXXXX";
  std::string temp;
  int fd = -1;
  for (;;) {
    temp = pattern;
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) break;
    struct stat mine;
    // One a sweep removed before the lock was taken is made anew.
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &mine) == 0 && mine.st_nlink > 0) break;
    ::close(fd);
  }
  if (fd < 0) {
    SetFileFailure(kFciCabFile, ConfigurationSays("Cannot create file ", "Не може да се създаде файлът "), c.fullName, errno);
    c.impl.reset();
    return false;
  }
  // A replaced cabinet keeps its permissions; a new one gets the usual ones, not the
  // private mode of a temporary file.
  struct stat st;
  mode_t mode = 0666;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd, mode);
  const CabLibraries& lib = c.impl->lib;
  GFile* file = lib.gFileNewForPath(temp.c_str());
  GError* err = nullptr;
  // Written in place through a handle of GIO's own: a replace would write yet another
  // hidden file beside it, which no lock keeps and nobody removes after a kill.
  GFileIOStream* io = lib.gFileOpenReadwrite(file, nullptr, &err);
  bool ok = io != nullptr;
  if (ok) {
    // The stream's base, without GObject's checked cast (an entry of its own to look up).
    GIOStream* both = &io->parent_instance;
    ok = lib.cabinetWriteSimple(c.impl->cabinet, lib.gIoStreamGetOutputStream(both), OnFileWritten, &c, nullptr, &err);
    GError* closeErr = nullptr;
    if (!lib.gIoStreamClose(both, nullptr, ok ? &err : &closeErr)) ok = false;
    if (closeErr) lib.gErrorFree(closeErr);
    lib.gObjectUnref(io);
  }
  lib.gObjectUnref(file);
  int sysErr = 0;
  if (ok && !PatchSetId(temp, static_cast<uint16_t>(CabSetIdToWrite), sysErr)) ok = false;
  // Another program may have opened it while the cabinet was written.
  if (ok && RefuseCabinetOver(c, target)) {
    ::unlink(temp.c_str());
    ::close(fd);
    if (err) lib.gErrorFree(err);
    c.impl.reset();
    return false;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    sysErr = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    // A source that vanished or could not be read since it was added is named by GIO's
    // message; everything else is a failure of the cabinet file itself.
    // The decompressor's names would mislabel this (number 6 is "bad compression type"
    // there), so the text says what failed.
    if (!err && sysErr != 0) {
      SetFileFailure(kFciCabFile, CannotWriteWords(), c.fullName, sysErr);
    } else {
      const std::string detail = err ? GErrorText(err) : std::string();
      CabLastError = {kFciCabFile, sysErr};
      CabLastErrorText = ConfigurationSays("Cannot write cabinet ", "Не може да се запише кабинетът ") + c.fullName + (detail.empty() ? "" : ": " + detail);
      if (CabFailedFileName.empty()) CabFailedFileName = c.fullName;
    }
  }
  // The lock goes once the temporary has its name or is gone.
  ::close(fd);
  if (err) lib.gErrorFree(err);
  c.impl.reset();
  return ok;
}

// ---------------------------------------------------------------------------------------
// Unpacking: libmspack reads through this system, so every byte it touches passes here.

namespace {

struct MsSystem {
  mspack_system sys;  // first, so libmspack's pointer is ours
  TDecompr* owner;
};

struct MsFile {
  int fd = -1;
  bool output = false;
  MsSystem* system = nullptr;
};

}  // namespace

struct TDecompr::Impl {
  const CabLibraries& lib;
  explicit Impl(const CabLibraries& l) : lib(l) {}
  MsSystem system{};
  mscab_decompressor* cabd = nullptr;
  mscabd_cabinet* cabinet = nullptr;
  platform::ReplaceFile out;  // the member being written, renamed into place when whole
  bool outputFailed = false;  // the member could not be created
  std::string nativeTarget;
  std::string nativeCabinet;  // libmspack keeps the pointer and opens it again to extract
  ~Impl() {
    if (cabd) {
      if (cabinet) cabd->close(cabd, cabinet);
      lib.destroyCabDecompressor(cabd);
    }
  }
};

TDecompr::TDecompr() = default;
TDecompr::~TDecompr() = default;

namespace {

mspack_file* MsOpen(mspack_system* self, const char* filename, int mode) {
  auto* s = reinterpret_cast<MsSystem*>(self);
  auto* f = new MsFile;
  f->system = s;
  if (mode == MSPACK_SYS_OPEN_WRITE) {
    if (!s->owner->impl->out.BeginNativeNoFollow(filename)) {
      s->owner->impl->outputFailed = true;
      CabLastError.code = s->owner->impl->out.IoResult();
      delete f;
      return nullptr;
    }
    f->output = true;
    return reinterpret_cast<mspack_file*>(f);
  }
  if (mode != MSPACK_SYS_OPEN_READ) {
    delete f;
    return nullptr;
  }
  f->fd = ::open(filename, O_RDONLY);
  if (f->fd < 0) {
    CabLastError.code = errno;
    delete f;
    return nullptr;
  }
  return reinterpret_cast<mspack_file*>(f);
}

void MsClose(mspack_file* file) {
  auto* f = reinterpret_cast<MsFile*>(file);
  if (f && f->fd >= 0) ::close(f->fd);
  delete f;  // an output stays pending until the engine knows the member is whole
}

int MsRead(mspack_file* file, void* buffer, int bytes) {
  auto* f = reinterpret_cast<MsFile*>(file);
  if (!f || f->fd < 0 || bytes < 0) return -1;
  auto* p = static_cast<char*>(buffer);
  int done = 0;
  while (done < bytes) {
    const ssize_t r = ::read(f->fd, p + done, static_cast<size_t>(bytes - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      CabLastError.code = errno;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<int>(r);
  }
  f->system->owner->bytesRead += done;
  return done;
}

int MsWrite(mspack_file* file, void* buffer, int bytes) {
  auto* f = reinterpret_cast<MsFile*>(file);
  if (!f || !f->output || bytes < 0) return -1;
  TDecompr* d = f->system->owner;
  if (!d->impl->out.Write(buffer, static_cast<size_t>(bytes))) {
    // The member's own file failed: it is said, with the system's reason.
    d->impl->outputFailed = true;
    CabLastError.code = d->impl->out.IoResult();
    return -1;
  }
  return bytes;
}

int MsSeek(mspack_file* file, off_t offset, int mode) {
  auto* f = reinterpret_cast<MsFile*>(file);
  if (!f || f->fd < 0) return -1;
  const int whence = mode == MSPACK_SYS_SEEK_START ? SEEK_SET : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR : SEEK_END;
  return ::lseek(f->fd, offset, whence) < 0 ? -1 : 0;
}

off_t MsTell(mspack_file* file) {
  auto* f = reinterpret_cast<MsFile*>(file);
  return f && f->fd >= 0 ? ::lseek(f->fd, 0, SEEK_CUR) : -1;
}

void MsMessage(mspack_file*, const char*, ...) {}
void* MsAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void MsFree(void* p) { std::free(p); }
void MsCopy(void* src, void* dest, size_t bytes) { std::memmove(dest, src, bytes); }

int32_t KindOfMspackError(int e) {
  switch (e) {
    case MSPACK_ERR_OPEN:
      return kCabinetNotFound;
    case MSPACK_ERR_SIGNATURE:
      return kNotACabinet;
    case MSPACK_ERR_NOMEMORY:
      return kAllocFail;
    case MSPACK_ERR_DECRUNCH:
      return kMdiFail;
    case MSPACK_ERR_WRITE:
      return kTargetFile;
    default:  // read, seek, data format, checksum: the cabinet is damaged
      return kCorruptCabinet;
  }
}

// The name as the suite writes it: cp1251, with the cabinet's backslashes.
std::string MemberName(const mscabd_file* f) {
  const std::string raw = f->filename ? f->filename : "";
  return (f->attribs & MSCAB_ATTRIB_UTF_NAME) ? platform::Utf8ToCp1251(raw) : raw;
}

void SetFileTime(const std::string& native, const mscabd_file* f) {
  std::tm t{};
  t.tm_year = f->date_y - 1900;
  t.tm_mon = f->date_m - 1;
  t.tm_mday = f->date_d;
  t.tm_hour = f->time_h;
  t.tm_min = f->time_m;
  t.tm_sec = f->time_s;
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  if (when == static_cast<std::time_t>(-1)) return;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = when;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ::utimensat(AT_FDCWD, native.c_str(), times, 0);
}

// True when the file begins as every cabinet does.
bool HasCabinetSignature(const TDecompr& d) {
  char head[4] = {};
  const int fd = ::open(d.impl->nativeCabinet.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return n == 4 && std::memcmp(head, "MSCF", 4) == 0;
}

}  // namespace

bool OpenCabinetForExtract(TDecompr& d, std::string_view cabinetPath, std::string_view targetDir) {
  d.cabinetPath = TrimText(cabinetPath);
  d.targetDir = TrimText(targetDir);
  d.bytesRead = d.bytesExtracted = d.cabinetLength = 0;
  d.fileCount = 0;
  if (CabListing.on) {
    CabListing.total = 0;
    CabListing.fileCount = 0;
    CabListing.cabinetLength = 0;
  }
  d.impl.reset();
  std::string missing;
  const CabLibraries* lib = LoadCabLibraries(missing);
  if (!lib) {
    SetErrorText(ConfigurationSays("Cannot open cabinet ", "Не може да се отвори архивът ") + d.cabinetPath + ": " + missing);
    return false;
  }
  d.impl = std::make_unique<TDecompr::Impl>(*lib);
  auto& s = d.impl->system;
  s.sys = {MsOpen, MsClose, MsRead, MsWrite, MsSeek, MsTell, MsMessage, MsAlloc, MsFree, MsCopy, nullptr};
  s.owner = &d;
  d.impl->cabd = lib->createCabDecompressor(&s.sys);
  if (!d.impl->cabd) {
    SetErrorText(CabErrorText({kAllocFail, 0}));
    d.impl.reset();
    return false;
  }
  d.impl->nativeCabinet = platform::ResolvePath(d.cabinetPath);
  d.impl->cabinet = d.impl->cabd->open(d.impl->cabd, d.impl->nativeCabinet.c_str());
  // A cabinet set (parts before or after this one) is not something the suite writes;
  // its members would be incomplete.
  if (!d.impl->cabinet || d.impl->cabinet->prevcab || d.impl->cabinet->nextcab ||
      (d.impl->cabinet->flags & (MSCAB_HDR_PREVCAB | MSCAB_HDR_NEXTCAB))) {
    const int e = d.impl->cabd->last_error(d.impl->cabd);
    if (!d.impl->cabinet && e == MSPACK_ERR_OPEN) {
      SetFileFailure(kCabinetNotFound, CannotOpenWords(), d.cabinetPath, CabLastError.code != 0 ? CabLastError.code : EIO);
    } else {
      // What the file is, said as such: no cabinet at all (too short even for the
      // signature), a part of a set, or one cut short or damaged.
      const int32_t kind = d.impl->cabinet                                          ? kWrongCabinet
                           : e == MSPACK_ERR_SIGNATURE || !HasCabinetSignature(d) ? kNotACabinet
                                                                                  : kCorruptCabinet;
      SetError(kind);
      CabLastErrorText += " " + ShownName(d.cabinetPath);
    }
    d.impl.reset();
    return false;
  }
  d.cabinetLength = d.impl->cabinet->length;
  d.setId = d.impl->cabinet->set_id;
  CabSetIdRead = d.setId;
  d.impl->nativeTarget = platform::ResolvePath(d.targetDir);
  return true;
}

bool ExtractCabinetFiles(TDecompr& d) {
  if (!d.impl || !d.impl->cabinet) {
    if (CabLastErrorText.empty()) SetError(kCabinetNotFound);
    return false;
  }
  auto* cabd = d.impl->cabd;
  const mscabd_file* first = d.impl->cabinet->files;
  if (CabListing.on) {
    for (const mscabd_file* f = first; f; f = f->next) {
      if (CabListing.lines) CabListing.lines->push_back(CabListingLine(MemberName(f), f->length));
      CabListing.total += f->length;
      ++CabListing.fileCount;
    }
    CabListing.cabinetLength = d.cabinetLength;
    return true;
  }
  // Every name is checked before anything is written, so a cabinet with one hostile
  // name, or one that would land on an open base, leaves the target folder as it was.
  std::vector<std::string> targets;
  for (const mscabd_file* f = first; f; f = f->next) {
    std::string native = SafeMemberPath(d.impl->nativeTarget, MemberName(f));
    if (native.empty()) {
      SetErrorText(ConfigurationSays("Unsafe name in the cabinet ", "Опасно име в кабинета ") + ShownName(d.cabinetPath) +
                   ": \"" + MemberName(f) + "\"");
      CabFailedFileName = MemberName(f);
      return false;
    }
    if (const std::string suite = platform::NativeToSuiteName(native); IsOpenBaseFile(suite)) {
      CabOpenBaseRefused = platform::OnDiskName(suite);
      SetErrorText(TrimText(GetErrorMessage(kErrOpenBase)) + " " + CabOpenBaseRefused);
      CabFailedFileName = MemberName(f);
      return false;
    }
    if (const std::string held = platform::TableOpenElsewhere(native); !held.empty()) {
      HeldElsewhereRefused = platform::NativeToSuiteName(held);
      SetErrorText(WriteErrorText(HeldElsewhereRefused, platform::IoResultOfErrno(platform::kErrOpenElsewhere, true)));
      CabFailedFileName = MemberName(f);
      return false;
    }
    targets.push_back(std::move(native));
  }
  if (!platform::FolderExists(d.targetDir) && !std::filesystem::is_directory(d.impl->nativeTarget)) {
    SetFileFailure(kTargetFile, CannotWriteWords(), d.targetDir, ENOENT);
    return false;
  }
  // Every member comes, or none: a failure at any of them takes back those before it.
  platform::TableOperation whole;
  size_t i = 0;
  for (const mscabd_file* f = first; f; f = f->next, ++i) {
    const std::string& native = targets[i];
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(native).parent_path(), ec);
    CabLastError.code = 0;
    d.impl->outputFailed = false;
    const int e = cabd->extract(cabd, const_cast<mscabd_file*>(f), native.c_str());
    const bool written = e == MSPACK_ERR_OK && d.impl->out.Commit();
    if (!written) {
      // A write that failed (a full disk, a file-size limit) is the member's file's own
      // failure: named with the system's reason, as every other write says it.
      const bool target = e == MSPACK_ERR_OK || e == MSPACK_ERR_WRITE || d.impl->outputFailed;
      const int io = d.impl->outputFailed ? CabLastError.code : target ? d.impl->out.IoResult() : 0;
      const int32_t code = CabLastError.code;
      d.impl->out.Abort();
      whole.End(false);
      if (target && io != 0) {
        const int err = platform::IoResultErrno(io);
        CabLastError = {kTargetFile, err};
        CabLastErrorText = CannotWriteWords() + ShownName(platform::NativeToSuiteName(native)) + " (" +
                           platform::IoResultReason(io) + ")";
        CabFailedFileName = platform::NativeToSuiteName(native);
        CabFileFailure = CabLastErrorText;
        return false;
      }
      SetError(target ? kTargetFile : KindOfMspackError(e), code);
      CabLastErrorText += " " + ShownName(d.cabinetPath) + " \"" + MemberName(f) + "\"";
      CabFailedFileName = MemberName(f);
      return false;
    }
    SetFileTime(native, f);
    d.bytesExtracted += f->length;
    ++d.fileCount;
    if (CabProgress && CabListing.total > 0)
      CabProgress(static_cast<int64_t>(std::nearbyint(static_cast<double>(d.bytesExtracted) * 100.0 /
                                                      static_cast<double>(CabListing.total))));
  }
  std::string failed;
  if (const int io = whole.End(true, &failed); io != 0) {
    SetFileFailure(kTargetFile, CannotWriteWords(), platform::NativeToSuiteName(failed),
                   platform::IoResultErrno(io) != 0 ? platform::IoResultErrno(io) : EIO);
    return false;
  }
  return true;
}

void DestroyExtractor(TDecompr& d) { d.impl.reset(); }

}  // namespace kv
