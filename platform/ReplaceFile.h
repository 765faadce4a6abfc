#pragma once
// Replacing a file safely: the new contents go to a uniquely named file beside the
// target and are renamed over it only when complete, so a failed or interrupted write
// never leaves the old file damaged or missing. Every save of a file a person names goes
// through here: a symbolic link is followed and the file it names replaced beside it; a
// pipe or a device is written into as a stream; a folder is refused.
//
// The file beside the target is ".NAME.tmpXXXXXX", locked while its writer lives. A writer
// killed leaves it behind; whoever next writes into that folder, or opens the file, finds
// the lock free and removes it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ReplaceFile {
 public:
  ReplaceFile() = default;
  ~ReplaceFile();  // abandons an uncommitted write
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;

  bool Begin(std::string_view name);  // name goes through ResolvePath
  bool BeginNative(const std::string& nativeTarget);
  // For a name that comes from an archive or a peer: a link there is replaced, never
  // followed out of its folder.
  bool BeginNativeNoFollow(const std::string& nativeTarget) {
    noFollow_ = true;
    const bool begun = BeginNative(nativeTarget);
    noFollow_ = false;
    return begun;
  }
  // A table another program has open is not replaced (OpenInAnotherProgram): the commit
  // fails with kErrOpenElsewhere's result. A writer that must replace it all the same (the
  // build of the shipped files) says so before it begins.
  void EvenOverOpenTable() { overOpen_ = true; }
  // The new file is a table's own, written anew by a holder of it in this process that
  // holds its writes meanwhile (rows inserted, columns changed): every other holder
  // follows it. Any other file over a table another program has open is refused, even
  // when this program has that table open too.
  void AsTableRewrite() { rewrite_ = true; }
  // Written straight into a pipe or device, not replaced.
  bool Streaming() const { return stream_; }
  bool Write(const void* data, size_t n);
  bool Write(std::string_view s) { return Write(s.data(), s.size()); }
  // Appends `n` bytes of the open file `sourceFd` from `offset`, copied by the kernel
  // where the file system can (read and written here elsewhere). Fewer bytes in the
  // source is a read error.
  bool CopyFrom(int sourceFd, int64_t offset, int64_t n);
  bool Commit();  // flush, close and rename over the target
  // Flush and close, then give the file the native name `target` only where no name of
  // any kind (file, folder, link, dangling link) is: a link is never written through.
  // With `taken` set the file stays, for another name; any other failure abandons it.
  bool CommitNew(const std::string& target, bool& taken);
  void Abort();   // remove the temporary file
  // Flush and close, the new file kept under its temporary name (CommitPair renames it).
  bool Seal();
  const std::string& TempPath() const { return temp_; }

  int IoResult() const { return io_; }
  // The file written: the target, or the file its links name.
  const std::string& Target() const { return target_; }

 private:
  bool Fail(int code);
  bool BeginStream();
  friend int CommitGroup(const std::vector<ReplaceFile*>&, const std::vector<std::string>&, std::string&);
  int fd_ = -1;
  bool stream_ = false;
  bool synced_ = false;
  bool noFollow_ = false;
  bool overOpen_ = false;
  bool rewrite_ = false;
  int io_ = 0;
  std::string target_;
  std::string temp_;
};

// Two files that only make sense together (a table's format and its records) replaced as
// one step: once both new files are whole, a note naming both is put beside the first
// (".NAME.pair", NAME the first target's name without its extension), both are renamed in
// place, and the note goes. Whoever opens either file next and finds a note whose writer
// is gone finishes the renames first (RecordFile::OpenNative): a kill leaves both files
// old or both new. A second target in another folder (a table's record file reached
// through a link) gets a note of its own there that points to the first, put before it,
// so that an opener and a sweep of that folder know its new file is the pair's. 0 or the
// I/O result, `failedFile` the file whose write failed; on failure before the note, both
// old files stay.
int CommitPair(ReplaceFile& first, ReplaceFile& second, std::string& failedFile);
// Any number of new files (a bag's members) put in place as one step the same way, and the
// native files `removed` (the bag they came from) gone in that same step: they go to
// hidden names with the renames and are removed after them. A file of the step whose note
// would be another (another name, another folder) gets a pointer note there first. 0 or
// the I/O result, `failedFile` the file it is about: a failure of the step's own note is
// said as the first file's, with the note in the way. On failure before the note every
// file stays as it was.
int CommitGroup(const std::vector<ReplaceFile*>& files, const std::vector<std::string>& removed,
                std::string& failedFile);
// The note of a pair replacement that `nativePath` would be part of.
std::string PairNotePath(const std::string& nativePath);
// Finishes the pair replacement noted for the file at `nativePath` when its writer is gone.
// A writer at work is waited for as long as a hold is, and not after the person asked the
// program to end (WaitsStopped): 0, or EBUSY or ECANCELED and nothing done.
int FinishPairReplace(const std::string& nativePath);

// Two files that only make sense together (a table's records and its format) renamed, or
// removed, as one step: a note naming both goes beside the first source (its ".NAME.pair",
// as CommitPair's), both renames are made and the note goes; a removal renames both to
// hidden names first and removes them after. Whoever next opens the first file, or a table
// of its folder, and finds the note's writer gone makes the renames it did not. A rename
// never replaces a file. 0, or the errno value with `failed` the native path it was about;
// after a failure both files are as they were.
int RenamePair(const std::string& from1, const std::string& to1, const std::string& from2, const std::string& to2,
               std::string& failed);
int RemovePair(const std::string& path1, const std::string& path2, std::string& failed);

// The whole job in one call; returns the I/O result.
int WriteFileReplacing(std::string_view name, std::string_view data);

// Renames native `from` to `to` but never replaces another file: the check and the
// rename are one step. Returns 0 or an errno value, EEXIST when `to` is another file.
// A second name of the same file (same inode) is renamed as rename(2) does.
int RenameNoReplace(const std::string& from, const std::string& to);

// The file a chain of symbolic links at native `path` names at last (the path itself when
// it is none); 0 or ELOOP.
int FollowLinks(const std::string& path, std::string& target);

// Removes the temporary files beside native `path` (".NAME.tmpXXXXXX") that no living
// writer holds, beside it and beside its real path when a link or ".." reached it; with
// `everyName`, those of every file in those folders, and the rewrite journals of files no
// name there reaches any more.
void RemoveDeadTemporaries(const std::string& path, bool everyName = false);
// Removes the temporary files of this process's writers still under way: an end that
// does not unwind (a signal, an exit from deep inside) leaves none behind.
void RemoveLiveTemporaries();

}  // namespace platform
