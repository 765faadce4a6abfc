/*
 * Converts file names between full, working-folder-relative and shown forms, changes their
 * extensions, and maps extensions to numeric type codes. The extension routines trim a name and
 * scan it from the right; the relative forms expand it to a full path and take WorkDir off its
 * front. A type code is a position in kTypes counted from 1, and descriptions, dialog filters and
 * open commands are chosen by it. ProgramDir and WorkDir are filled during static initialisation,
 * so initialisers in other source files must not count on them.
 */
#include "kv/foundation/FileTypes.h"

#include <unistd.h>

#include <vector>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/Paths.h"

namespace kv {
namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// The working folder stands in when the platform gives no executable folder.
std::string ExecutableFolder() {
  const std::string folder = platform::ExecutableFolder();
  return platform::NativeToSuiteName(folder.empty() ? platform::WorkingFolderForNames() : folder);
}

// The separator that joins a name to `dir`: Linux folders keep "/", program-made names "\".
char SepFor(std::string_view dir) { return !dir.empty() && dir[0] == '/' ? '/' : '\\'; }

// A dir that already ends in a separator gets no second one, and an empty dir still puts "\"
// before the name: "/a" and "X" give "/a/X", "" and "X" give "\X".
std::string JoinDir(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || !IsSep(out.back())) out += SepFor(dir);
  out += name;
  return out;
}

bool HasDrive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// A full path with "." and ".." folded away, in the separator of its root.
std::string ExpandPath(std::string_view path) {
  std::string full;
  // A leading drive or separator makes the name count as full; anything else is taken from the
  // working folder.
  if (HasDrive(path) || (!path.empty() && IsSep(path[0])))
    full = std::string(path);
  else
    full = JoinDir(platform::NativeToSuiteName(platform::WorkingFolderForNames()), path);
  std::string root;
  size_t i = 0;
  if (HasDrive(full)) {
    root = full.substr(0, 2);
    i = 2;
    // A drive with no separator after it keeps the bare root "C:", so "C:X" stays "C:X" and does
    // not become "C:\X".
    if (i < full.size() && IsSep(full[i])) {
      root += '\\';
      ++i;
    }
  } else if (!full.empty() && IsSep(full[0])) {
    root = std::string(1, full[0]);
    i = 1;
  }
  const char sep = root.empty() || root[0] != '/' ? '\\' : '/';
  std::vector<std::string> parts;
  // Running up to i == full.size() lets a name that ends in a separator finish with an empty
  // component, which is dropped like the one between doubled separators. "/a/b/../c" starts at i =
  // 1, pushes a and b, pops b, pushes c and comes out as "/a/c".
  while (i <= full.size()) {
    size_t j = i;
    while (j < full.size() && !IsSep(full[j])) ++j;
    std::string comp = full.substr(i, j - i);
    if (comp == "..") {
      // At the root there is nothing left to pop, so a surplus ".." is ignored and the path cannot
      // climb above its root.
      if (!parts.empty()) parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(std::move(comp));
    }
    i = j + 1;
  }
  std::string out = root;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += sep;
    out += parts[k];
  }
  return out;
}

struct FileTypeRow {
  const char* ext;
  int textNo;        // interface text that describes it, or 0
  const char* desc;  // fixed description, or nullptr
  const char* bulgarian;  // the description in Bulgarian (UTF-8)
};

// The order is the numbering: row 0 is code 1 (KVP) and TAP at row 32 is kGCodeFileType. Codes are
// also written as plain numbers below, so a row put in the middle would shift them. Each of the
// kFileTypeCount rows needs an ext, because a row left out would hold a null pointer that
// FileTypeOfExtension compares as text.
const FileTypeRow kTypes[kFileTypeCount] = {
    {"KVP", 62, nullptr, nullptr},
    {"TXT", 60, nullptr, nullptr},
    {"FMT", 59, nullptr, nullptr},
    {"MNU", 61, nullptr, nullptr},
    {"BSF", 63, nullptr, nullptr},
    {"KVH", 0, "Kv Help files", "Файлове с помощ на Kv"},
    {"BMP", 0, "Windows bitmap", "Растерни изображения BMP на Windows"},
    {"VPE", 64, nullptr, nullptr},
    {"KVC", 0, "Kv Chart files", "Чертежи на Kv"},
    {"003", 0, "Kv Old files (not supported)", "Стари файлове на Kv (не се поддържат)"},
    {"CFG", 0, "Kv Configuration Files", "Конфигурации на Kv"},
    {"DLG", 0, "Kv Dialog form files", "Диалогови форми на Kv"},
    {"AVI", 0, "AVI files", "Филми AVI"},
    {"KVV", 0, "Kv Font files", "Векторни шрифтове на Kv"},
    {"PCC", 0, "Kv Program Compiled Code", "Компилирани програми на Kv"},
    {"DLR", 0, "Kv Dialog result file", "Резултати от диалог на Kv"},
    {"KVM", 0, "Kv Vector Collection", "Векторни колекции на Kv"},
    {"KVO", 0, "Kv Object Set Files", "Сцени с обекти на Kv"},
    {"KVA", 0, "Kv Archive File", "Архиви на Kv"},
    {"EMF", 0, "Windows Enhanced Metafile", "Метафайлове EMF на Windows"},
    {"JPG", 0, "JPEG Images", "Изображения JPEG"},
    {"VDL", 0, "Velka Document Descriptor", "Описания на документи VDL"},
    {"KVB", 0, "Kv Compressed Base Files", "Сгъстени бази на Kv"},
    {"CAB", 0, "Windows Cabinet Files", "Кабинети CAB на Windows"},
    {"EXE", 0, "EXE File", "Изпълними файлове EXE"},
    {"INI", 0, "Initial settings File", "Файлове с начални настройки"},
    {"GIF", 0, "GIF File", "Изображения GIF"},
    {"PLT", 0, "PLT/HPGL2 File", "Чертежи HPGL"},
    {"SHP", 0, "Velka 3D Mivra Shape", "Тримерни форми SHP"},
    {"MIV", 0, "Velka_Mivra_Struct", "Структури MIV"},
    {"MIS", 0, "Velka_Mivra_Script_text", "Текстове на скриптове MIS"},
    {"WAV", 0, "Audio File", "Звукови файлове WAV"},
    {"TAP", 0, nullptr, nullptr},
    {"IGS", 0, "IGES file", "Файлове IGES"},
    {"C3P", 0, "C3P file", "Файлове C3P"},
};

}  // namespace

std::string ProgramDir = ExecutableFolder();
std::string WorkDir = platform::NativeToSuiteName(platform::CurrentFolder());

FileNameParts SplitFileName(std::string_view path) {
  const std::string full = TrimText(path);
  FileNameParts r;
  std::string rest = full;
  // The scan ends at the first separator or colon from the right, so a dot in a folder name is not
  // taken for an extension: "C:\V1.2\READ" has none.
  for (size_t i = rest.size(); i > 0; --i) {
    const char c = rest[i - 1];
    if (c == '.') {
      r.ext = rest.substr(i);
      rest.resize(i - 1);
      break;
    }
    if (c == ':' || IsSep(c)) break;
  }
  const size_t sep = rest.find_last_of(":\\/");
  if (sep == std::string::npos) {
    r.name = full;
  } else {
    r.name = rest.substr(sep + 1);
    // The separator itself belongs to neither part: "C:\DOC\A.TXT" gives dir "C:\DOC", name "A"
    // and ext "TXT".
    r.dir = rest.substr(0, sep);
  }
  return r;
}

std::string GetFileBaseName(std::string_view path) { return TrimText(SplitFileName(path).name); }

// Cuts at the last dot of the final component only; a name without one comes back trimmed but
// otherwise whole.
std::string StripFileExtension(std::string_view path) {
  const std::string t = TrimText(path);
  for (size_t i = t.size(); i > 0; --i) {
    if (IsSep(t[i - 1])) break;
    if (t[i - 1] == '.') return t.substr(0, i - 1);
  }
  return t;
}

// Without `replace`, ext is only a default for names that have no dot in their last component.
// With it, the text after the last dot is exchanged and the dot kept: "R.BSF" with "FMT" gives
// "R.FMT", and "R" gives "R.FMT" either way.
std::string ApplyFileExtension(std::string_view path, std::string_view ext, bool replace) {
  const std::string t = TrimText(path);
  for (size_t i = t.size(); i > 0; --i) {
    if (IsSep(t[i - 1])) break;
    // The same extension in another case is the one the name was given with: it stays.
    if (t[i - 1] == '.')
      return replace && TextToUpper(t.substr(i)) != TextToUpper(ext) ? t.substr(0, i) + std::string(ext) : t;
  }
  return t + "." + std::string(ext);
}

std::string EnsureBsfExtension(std::string_view path) { return ApplyFileExtension(path, "BSF", false); }
std::string MakeFormatFileName(std::string_view path) { return ApplyFileExtension(path, "FMT", true); }
namespace {

// The expanded path, with the working folder in front taken off (folders compared without
// regard to case); the rest keeps the case it was given in.
std::string RelativeToWorkDir(std::string_view path) {
  // The case-folded copies serve only for comparing; the result is cut from `full`, so folding
  // must keep the length for the positions to agree.
  const std::string full = ExpandPath(TrimText(path));
  const std::string upper = TextToUpper(full);
  const std::string work = TextToUpper(ExpandPath(WorkDir));
  size_t n = work.size();
  // The working folder itself has nothing left after the prefix, so it is returned in full and not
  // as an empty name.
  if (upper.size() <= n) return full;
  for (size_t i = 0; i < n; ++i)
    if (upper[i] != work[i] && !(IsSep(upper[i]) && IsSep(work[i]))) return full;
  // A root folder already ends with its separator.
  if (!(n > 0 && IsSep(work[n - 1]))) {
    // The prefix must end at a folder boundary. With "C:\WORK" (n = 7), "C:\WORKS\A" has "S" at
    // position 7 and stays full, while "C:\WORK\A" has a separator there, which is skipped to
    // leave "A".
    if (!IsSep(upper[n])) return full;
    ++n;
  }
  return TrimText(std::string_view(full).substr(n));
}

}  // namespace

std::string MakeProgramDirPath(std::string_view name) { return JoinDir(ProgramDir, name); }
std::string MakeWorkDirPath(std::string_view name) { return JoinDir(WorkDir, name); }

std::string MakeWorkDirRelative(std::string_view path) { return RelativeToWorkDir(path); }

// Empty input is answered before the expansion, which would otherwise turn it into the working
// folder's full path.
std::string ShownRelativeName(std::string_view path) {
  const std::string trimmed = TrimText(path);
  return trimmed.empty() ? trimmed : RelativeToWorkDir(platform::OnDiskName(trimmed));
}

std::string ProgramPlaceText(std::string_view source, int32_t line) {
  const std::string shown = ShownRelativeName(source);
  return (shown.starts_with('/') ? "" : "/") + shown + ConfigurationSays(" Line ", " ред ") + std::to_string(line);
}

std::string QuotedFileName(std::string_view path) { return "\"" + platform::OnDiskName(TrimText(path)) + "\""; }

// Compares spelling only: no path is expanded, so a full and a relative name of one file do not
// match.
bool SameFileName(std::string_view a, std::string_view b) { return TextToUpper(TrimText(a)) == TextToUpper(TrimText(b)); }

std::string FileTypeExtension(int code) {
  if (code < 1 || code > kFileTypeCount) return {};
  return kTypes[code - 1].ext;
}

// Accepts "txt", "TXT" and ".txt" alike (code 2). Unknown and empty extensions give 0, which
// FileTypeExtension in turn answers with an empty text.
int FileTypeOfExtension(std::string_view ext) {
  std::string e = TextToUpper(TrimText(ext));
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  for (int i = 0; i < kFileTypeCount; ++i)
    if (e == kTypes[i].ext) return i + 1;
  return 0;
}

int FileTypeOfName(std::string_view path) { return FileTypeOfExtension(SplitFileName(path).ext); }

// An interface text goes before the fixed description, and a row with neither falls through to the
// G-code name. A code outside the table ends at the last line, as "file of type 40" for 40.
std::string FileTypeDescription(int code) {
  if (code >= 1 && code <= kFileTypeCount) {
    const FileTypeRow& row = kTypes[code - 1];
    if (row.textNo) return CutText(InterfaceText(row.textNo), 80);
    if (row.desc) return ConfigurationSays(row.desc, row.bulgarian);
    // G-code had no name of its own; a dialog said "file of type 33".
    if (code == kGCodeFileType) return ConfigurationSays("G-code files", "G-код файлове");
  }
  return ConfigurationSays("file of type ", "файл от тип ") + std::to_string(code);
}

std::string FilesOfTypeText() {
  const std::string t = InterfaceText(156);
  return t.empty() ? ConfigurationSays("Files of Type", "Файлове от тип") : t;
}

std::string AllFilesText() {
  const std::string t = InterfaceText(160);
  return t.empty() ? ConfigurationSays("All files", "Всички файлове") : t;
}

// Builds "label|pattern" pairs for a file dialog: code 25 gives "EXE File (*.EXE)|*.EXE" in
// English.
std::string MakeFileTypeFilter(int code, bool allFiles) {
  const std::string all = "|" + AllFilesText() + " (*.*)|*.*";
  if (code == 2 && allFiles) return InterfaceText(60) + " (*.TXT)|*.TXT" + all;
  const std::string e = FileTypeExtension(code);
  std::string f = CutText(FileTypeDescription(code) + " (*." + e + ")|*." + e, 80);
  // Added after the cut to 80 characters, so the all-files pair keeps its full length.
  if (allFiles) f += all;
  return f;
}

// Picks the command by extension: CFG (11) and KVB (23) open as a BASE without the extension, DLG
// (12) and PCC (15) as quoted names with an empty second argument. Any other type yields just the
// relative name.
std::string MakeFileOpenCommand(std::string_view path) {
  const std::string rel = MakeWorkDirRelative(path);
  switch (FileTypeOfName(rel)) {
    case 11:
    case 23: return "BASE " + StripFileExtension(rel);
    case 12: return "DIALOG '" + rel + "',''";
    case 15: return "PROGRAM '" + rel + "',''";
    default: return rel;
  }
}

}  // namespace kv
