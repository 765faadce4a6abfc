#pragma once
// One resolver for every file name the programs use. Names arrive as the Windows-style,
// often upper-cased cp1251 texts the programs build ("C:\DATA\T.BSF", "..\X.FMT") and
// leave as native UTF-8 Linux paths.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Folder that stands for the drive letters: drive "C:" is <root>/c. Taken from
// $KVSUITE_DRIVES, else $XDG_DATA_HOME/kvsuite/drives, else ~/.local/share/kvsuite/drives.
std::string DriveRoot();
void SetDriveRoot(std::string nativeFolder);  // overrides the environment (tests)

// Native path of a program file name:
// - "\" and "/" both separate; "." and empty components drop out;
// - "X:" maps to DriveRoot()/x, and "/..." stays absolute; ".." never climbs above
//   either root, while a relative name may climb from the working folder (the one
//   SetWorkingFolderForNames set, else the process's);
// - each component that exists in another case is found case-insensitively (cp1251 case
//   map), so upper-cased names reach files of any case: the name as given wins, then the
//   name in lower case, then the alphabetically first of the others; the first missing
//   component and the rest keep the case they were given, which is the name a new file
//   gets.
// - a name ends at its first NUL byte, as the system would read it.
std::string ResolvePath(std::string_view name);

// Reverse direction for names shown to the user or stored: native UTF-8 -> cp1251.
std::string NativeToSuiteName(std::string_view nativePath);

// A name as the user should read it (cp1251): the path ResolvePath reaches, so the files
// and folders that exist are spelt as the file system has them and the rest as given.
// Relative names stay relative; a drive prefix shows the folder it stands for.
std::string OnDiskName(std::string_view name);

bool FileExists(std::string_view name);    // a regular file (after resolving)
bool FolderExists(std::string_view name);  // a folder (after resolving)
// What stands under a name that is to be removed as a file (`folder` false) or as a
// folder: 0 when it is of that kind, ENOENT when nothing is there, EISDIR for a folder
// where a file is meant and ENOTDIR for anything else where a folder is meant. A link is
// a file: removing it leaves what it names alone.
int RemovalMismatch(std::string_view name, bool folder);
// Last change of a regular file (after resolving), nanoseconds since 1970; -1 when none.
int64_t FileModifiedTime(std::string_view name);
bool CreateFolder(std::string_view name);  // with missing parents; true when it exists after
std::string CurrentFolder();               // native: the process's
// The folder relative names are taken from (native). A program whose working folder is
// its own, not the process's, sets it, so that no name it is given reaches the folder the
// process was started from; empty: the process's current folder.
void SetWorkingFolderForNames(std::string nativeFolder);
std::string WorkingFolderForNames();       // native; the process's when none is set
// Native home folder of the user: $HOME when it is a path, else the account's; empty when
// neither tells.
std::string HomeFolder();
// Native folder of the running program; empty when the system does not tell.
std::string ExecutableFolder();
bool SetCurrentFolder(std::string_view name);
// Grows with every change of the process's folder or the working folder for names made
// through this layer: names resolved before it last grew may reach other files now.
uint64_t FolderChanges();

// Native path of `relative` (a cp1251 name from an archive, a peer or a file) inside
// `nativeFolder`; empty when the name is absolute, has a drive, holds a NUL or would
// escape the folder.
std::string SafeChildPath(std::string_view nativeFolder, std::string_view relative);

}  // namespace platform
