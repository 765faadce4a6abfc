#pragma once
// File names and the table of file types. Every file-name routine trims the name and keeps
// its case: a name the user typed is the name written, and files are found whatever their
// case by the resolver. "\" and "/" both separate folders, since names arrive in both forms.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// Folder of the running program and the working folder, as cp1251 names without a
// trailing separator. They keep the case of the file system (the resolver finds names
// case-insensitively, so upper-casing them would only slow every lookup down).
extern std::string ProgramDir;
extern std::string WorkDir;

constexpr int kFileTypeCount = 35;
constexpr int kGCodeFileType = 33;

struct FileNameParts {
  std::string dir;
  std::string name;
  std::string ext;
};

FileNameParts SplitFileName(std::string_view path);
std::string GetFileBaseName(std::string_view path);
std::string StripFileExtension(std::string_view path);
std::string ApplyFileExtension(std::string_view path, std::string_view ext, bool replace);
std::string EnsureBsfExtension(std::string_view path);
std::string MakeFormatFileName(std::string_view path);
std::string MakeProgramDirPath(std::string_view name);
std::string MakeWorkDirPath(std::string_view name);
std::string MakeWorkDirRelative(std::string_view path);
// A name as the user sees it: relative to the working folder where it lies inside it,
// spelt as the file system has it where it exists and as given where not (folders
// compared without regard to case); empty stays empty.
std::string ShownRelativeName(std::string_view path);
// "/NAME Line n", the place a run or compile error of a program names after its text: the
// source as the user sees it; a name from the root brings its own slash.
std::string ProgramPlaceText(std::string_view source, int32_t line);
// "NAME" for a message: the file spelt as it is on disk where it exists, else as given.
std::string QuotedFileName(std::string_view path);
// Whether two names name the same file as the programs match names: trimmed, without
// regard to case.
bool SameFileName(std::string_view a, std::string_view b);

std::string FileTypeExtension(int code);
int FileTypeOfExtension(std::string_view ext);
int FileTypeOfName(std::string_view path);
std::string FileTypeDescription(int code);
std::string MakeFileTypeFilter(int code, bool allFiles);
// The two standing parts of file filters, "Files of Type" and "All files", in the
// configuration's language (English while no texts are loaded).
std::string FilesOfTypeText();
std::string AllFilesText();
std::string MakeFileOpenCommand(std::string_view path);

}  // namespace kv
