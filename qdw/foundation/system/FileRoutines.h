#pragma once
// The working and program folders, file names relative to the working folder, and file
// removal, renaming and copying with their numbered errors.
#include <string>
#include <string_view>

namespace qdw {

// The process's folder at start and the folder of the program, spelt as the file system
// has them; the system start sets them, until then they come from the process.
const std::string& WorkingFolder();
const std::string& ProgramFolder();
void SetWorkingFolder(std::string_view folder);
void SetProgramFolder(std::string_view folder);
// folder + separator + name: "/" after a Linux folder, so that a name shown is a real
// path, else the "\" of the names programs build.
std::string InFolder(std::string_view folder, std::string_view name);
std::string InProgramFolder(std::string_view name);  // InFolder(program folder, name)
std::string NativeProgramFolder();

// The full name: relative names are taken from the working folder; "\" and "/" both
// separate, "." and ".." are resolved; the result uses "\".
std::string ExpandFileName(std::string_view name);
// The name without the working folder in front (compared without regard to case); the
// rest keeps the case it was given in.
std::string MakePathRelative(std::string_view name);
// A file name as the user reads it: the path the resolver reaches, so what exists is spelt
// as the file system has it (names may come Windows-style or in another case) and what
// does not as given.
std::string ShownFileName(std::string_view name);
// Names are matched without regard to case, as the resolver finds them.
bool IsSameFileName(std::string_view a, std::string_view b);
// Base and extension upper-cased, for telling kinds of files apart.
void SplitNameExtension(std::string_view name, std::string& base, std::string& extension);
// The name trimmed, in the case it was given in: a name the user typed is the name written.
std::string SetFileExtension(std::string_view name, std::string_view extension, bool replace);
std::string AddBsfExtension(std::string_view name);
std::string MakeFmtName(std::string_view name);
bool IsFolderPresent(std::string_view path);
bool IsFilePresent(std::string_view name);

// Failures are posted: error 81 (access denied) or 5 + name + code; error 23; 31/1/8.
void RemoveFile(std::string_view name);
void RenameFile(std::string_view oldName, std::string_view newName);
// A table's two files removed, or renamed, as one step (platform RemovePair, RenamePair):
// both or neither, even when the program is killed in between. Failures as above.
void RemoveFilePair(std::string_view name1, std::string_view name2);
void RenameFilePair(std::string_view from1, std::string_view to1, std::string_view from2, std::string_view to2);
void CopyFileWithProgress(std::string_view source, std::string_view target);

}  // namespace qdw
