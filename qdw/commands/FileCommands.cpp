// Commands on tables, files and folders, and the start of outside programs. Names pass
// through the platform's resolver; folder trees are walked without following symbolic
// links, so neither a copy nor a delete ever leaves the tree it was given.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#include "kv/foundation/OpenBaseFiles.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/SystemReasons.h"
#include "platform/TablesInUse.h"
#include "qdw/commands/CommandBodies.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"
#include "qdw/foundation/tables/TFileBufObj.h"

namespace qdw {
namespace {

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0; }

// The command word and its arguments, for a message about what the line lacks.
std::string CommandLineText(int command, const std::string& args) {
  return TrimBlanks(CommandWord(command) + " " + TrimBlanks(args));
}

// A command's file, table or folder; run error 243 with the line when none is named.
bool Named(const std::string& name, int command, const std::string& args) {
  if (!TrimBlanks(name).empty()) return true;
  SetRunErrorWithText(243, CommandLineText(command, args));
  return false;
}

// Two names split at the first blank; run error 243 without the first, 241 without the
// second (a copy over a name left out would name the wrong file).
bool TwoNames(const std::string& args, int mode, int command, std::string& first, std::string& second) {
  std::string a, b;
  SplitFirstWord(TrimBlanks(args), a, b);
  first = ResolveFileArgument(a, mode);
  if (!IsRunErrorSet()) second = ResolveFileArgument(b, mode);
  if (IsRunErrorSet()) return false;
  if (TrimBlanks(a).empty()) return Named("", command, args);
  if (second.empty()) {
    SetRunErrorWithText(241, CommandLineText(command, args));
    return false;
  }
  return true;
}

// The table a two-name command works on: empty or "." is the current table.
std::string SourceTable(const std::string& name) {
  if ((name.empty() || name == "." || UpcaseCyrText(name) == ".BSF") && CurrentTable) return CurrentTable->dataFileName;
  return name;
}

// Canonical native form of a path that may not exist yet: the existing part through
// realpath, the rest appended as given.
std::string CanonicalPath(const std::string& native) {
  std::string head = native, tail;
  for (;;) {
    if (char* r = ::realpath(head.empty() ? platform::WorkingFolderForNames().c_str() : head.c_str(), nullptr)) {
      std::string out(r);
      std::free(r);
      return tail.empty() ? out : out + "/" + tail;
    }
    const size_t slash = head.rfind('/');
    if (slash == std::string::npos) {
      tail = tail.empty() ? head : head + "/" + tail;
      // A relative name hangs from the working folder, not from the process's.
      if (char* r = ::realpath(platform::WorkingFolderForNames().c_str(), nullptr)) {
        std::string out(r);
        std::free(r);
        return out + "/" + tail;
      }
      return native;
    }
    const std::string last = head.substr(slash + 1);
    tail = tail.empty() ? last : last + "/" + tail;
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

bool IsInside(const std::string& inner, const std::string& outer) {
  return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                            (outer.back() == '/' || inner[outer.size()] == '/'));
}

struct Entry {
  std::string name;  // native
  bool folder = false;
  bool link = false;
};

std::vector<Entry> ListFolder(const std::string& native) {
  std::vector<Entry> out;
  DIR* d = ::opendir(native.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    if (::lstat((native + "/" + n).c_str(), &st) != 0) continue;
    out.push_back({n, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)});
  }
  ::closedir(d);
  return out;
}

bool PartMatches(std::string mask, std::string part) {
  mask = UpcaseCyrText(mask);
  part = UpcaseCyrText(part);
  if (mask.empty() || mask == "*") return true;
  if (mask.front() == '*') {
    mask.erase(0, 1);
    if (mask.size() < part.size()) mask.insert(0, part.size() - mask.size(), '?');
  } else if (mask.back() == '*') {
    mask.pop_back();
    if (mask.size() < part.size()) mask.append(part.size() - mask.size(), '?');
  }
  if (mask.size() != part.size()) return false;
  for (size_t i = 0; i < mask.size(); ++i)
    if (mask[i] != '?' && mask[i] != part[i]) return false;
  return true;
}

bool MaskMatches(const std::string& mask, const std::string& fileName) {
  if (mask.empty()) return true;
  std::string mn, me, fn, fe;
  SplitAtChar(mask, '.', mn, me);
  SplitAtChar(fileName, '.', fn, fe);
  return PartMatches(mn, fn) && PartMatches(me, fe);
}

// Makes a folder with the folders it lacks above it; 0 or the system's error.
int MakeFolderPath(const std::string& native) {
  if (::mkdir(native.c_str(), 0777) == 0) return 0;
  int err = errno;
  struct stat st;
  if (err == EEXIST) return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const size_t end = native.find_last_not_of('/');
  const size_t slash = end == std::string::npos ? end : native.rfind('/', end);
  if (err != ENOENT || slash == std::string::npos || slash == 0) return err;
  if (const int above = MakeFolderPath(native.substr(0, slash))) return above;
  return ::mkdir(native.c_str(), 0777) == 0 ? 0 : errno;
}

// A folder there (made, with those it lacks above it, or found); false with the system's
// reason said.
bool MakeFolder(const std::string& native, std::string_view shown) {
  const int err = MakeFolderPath(native);
  if (err != 0) SetRunError(platform::CannotText(ReadMessageText(294), shown, err));
  return err == 0;
}

void CopyTree(const std::string& source, const std::string& target, const std::string& mask) {
  if (!MakeFolder(target, platform::NativeToSuiteName(target))) return;
  for (const Entry& e : ListFolder(source)) {
    if (IsRunErrorSet()) return;
    if (e.link) continue;  // a link may lead out of the tree
    const std::string from = source + "/" + e.name, to = target + "/" + e.name;
    if (e.folder) {
      CopyTree(from, to, mask);
    } else if (MaskMatches(mask, platform::NativeToSuiteName(e.name))) {
      // Never over an open table's files (the command's guard tells which way it goes).
      if (kv::IsOpenBaseFile(platform::NativeToSuiteName(to))) return SetRunErrorWithText(60, platform::NativeToSuiteName(to));
      if (const std::string held = platform::TableOpenElsewhere(to); !held.empty())
        return SetRunError(WriteErrorText(platform::NativeToSuiteName(held), platform::IoResultOfErrno(platform::kErrOpenElsewhere, true)));
      CopyFileWithProgress(platform::NativeToSuiteName(from), platform::NativeToSuiteName(to));
      MoveErrorsToRunError("");
    }
  }
}

// Whether the files DeleteTree would delete include an open table's.
bool TreeHoldsOpenTable(const std::string& folder, const std::string& mask) {
  for (const Entry& e : ListFolder(folder)) {
    const std::string path = folder + "/" + e.name;
    if (e.folder && !e.link ? TreeHoldsOpenTable(path, mask)
                            : MaskMatches(mask, platform::NativeToSuiteName(e.name)) &&
                                  kv::IsOpenBaseFile(platform::NativeToSuiteName(path)))
      return true;
  }
  return false;
}

// The first file DeleteTree would delete that is a table another program has open.
std::string TreeFileOpenElsewhere(const std::string& folder, const std::string& mask) {
  for (const Entry& e : ListFolder(folder)) {
    const std::string path = folder + "/" + e.name;
    if (e.folder && !e.link) {
      if (std::string held = TreeFileOpenElsewhere(path, mask); !held.empty()) return held;
    } else if (MaskMatches(mask, platform::NativeToSuiteName(e.name))) {
      if (std::string held = platform::TableOpenElsewhere(path); !held.empty()) return held;
    }
  }
  return {};
}

// The files of the tree that the mask matches go; without a mask its folders are noted,
// each after those inside it, to go once the files are gone for good.
void DeleteTreeFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& folders) {
  for (const Entry& e : ListFolder(folder)) {
    if (IsRunErrorSet()) return;
    const std::string path = folder + "/" + e.name;
    if (e.folder && !e.link) {
      DeleteTreeFiles(path, mask, folders);
    } else if (MaskMatches(mask, platform::NativeToSuiteName(e.name))) {
      // A link goes, never what it points to.
      if (const int err = platform::RemoveNativeFile(path))
        SetRunError(platform::CannotText(ReadMessageText(5), platform::NativeToSuiteName(path), err));
    }
  }
  if (mask.empty()) folders.push_back(folder);
}

void DeleteTree(const std::string& folder, const std::string& mask) {
  std::vector<std::string> folders;
  {
    // Every file goes, or none: killed or failed half way, no table keeps its format
    // without its rows.
    const TableOperationScope whole;
    DeleteTreeFiles(folder, mask, folders);
  }
  for (const std::string& f : folders) {
    if (IsRunErrorSet()) return;
    if (::rmdir(f.c_str()) != 0) {
      const int err = errno;  // before the message is read, which may set it
      SetRunError(platform::CannotText(ReadMessageText(295), platform::NativeToSuiteName(f), err));
    }
  }
}

// A row added at the end of the current table, blank.
bool AppendBlankRow(BaseFileObj& t) {
  std::string blank(static_cast<size_t>(t.format->recordSize), ' ');
  if (!WriteTableRecord(t, t.rowCount + 1, blank.data())) return false;
  ++t.rowCount;
  return true;
}

void PutListRow(BaseFileObj& t, int column, const std::string& name, bool sizeFlag, bool dateFlag,
                const std::string& native, bool isFile) {
  if (!AppendBlankRow(t)) return;
  const int32_t row = t.rowCount;
  PutTableCell(t, row, column, name);
  if (!sizeFlag || !isFile) return;
  struct stat st;
  const bool known = ::stat(native.c_str(), &st) == 0;
  if (column + 1 <= t.format->columnCount) PutNumberCell(t, row, column + 1, known ? static_cast<double>(st.st_size) : 0.0);
  if (dateFlag && column + 2 <= t.format->columnCount) {
    std::string when = "*";
    if (known) {
      // Local time, as days since 30.12.1899.
      std::tm local{};
      localtime_r(&st.st_mtime, &local);
      when = DateTimeToDateTimeText(static_cast<double>(st.st_mtime + local.tm_gmtoff) / 86400.0 + 25569.0);
    }
    PutTableCell(t, row, column + 2, when);
  }
}

void SearchTree(BaseFileObj& t, int column, const std::string& native, const std::string& suiteFolder,
                const std::string& want) {
  for (const Entry& e : ListFolder(native)) {
    if (IsErrorPending()) return;
    const std::string name = platform::NativeToSuiteName(e.name);
    if (e.link) continue;
    if (e.folder) {
      SearchTree(t, column, native + "/" + e.name, suiteFolder + "\\" + name, want);
    } else if (UpcaseCyrText(name) == want) {
      if (!AppendBlankRow(t)) return;
      PutTableCell(t, t.rowCount, column, suiteFolder + "\\" + name);
    }
  }
}

}  // namespace

std::string ResolveFileArgument(std::string_view argument, int mode) {
  std::string text = TrimBlanks(argument);
  while (!text.empty() && text[0] == '(') {
    const std::string before = text;
    StripParentheses(text);
    if (text == before) break;
  }
  std::string name;
  if (!text.empty() && text[0] == '\'') {
    StripQuotes(text);
    name = text;
  } else if (!text.empty() && (IsLetter(static_cast<unsigned char>(text[0])) || text[0] == '_')) {
    name = TrimBlanks(text.substr(0, text.find('(')));
  } else if (!text.empty() && (text[0] == '&' || text[0] == '@')) {
    std::string rest = text.substr(1);
    if (text[0] == '&' && !rest.empty() && rest[0] == '&') {
      const double n = EvalExprNumber(rest.substr(1));
      MoveErrorsToRunError("");
      if (IsRunErrorSet()) return {};
      const int count = RecentTableList ? RecentTableList->count : 0;
      if (!(n + 1 > 0) || n + 1 > count) {
        SetRunErrorWithText(70, argument);
        return {};
      }
      const int index = count - 1 - static_cast<int>(n);
      std::string word, tail;
      SplitFirstWord(HardStackTextAt(*RecentTableList, index), word, tail);
      name = word;
    } else {
      std::string table, inside, after;
      SplitAtParentheses(rest, table, inside, after);
      if (IsRunErrorSet()) return {};
      ExprValueList list;
      EvalArgumentList(inside, list, ",");
      if (IsRunErrorSet()) return {};
      if (list.count == 1) {
        if (list.items[0].kind != kValueText) {
          SetRunErrorWithText(84, argument);
          return {};
        }
        name = ExprValueText(list.items[0]);
      } else if (list.count == 2) {
        const double r = RoundHalfEven(list.items[0].number), c = RoundHalfEven(list.items[1].number);
        const int32_t row = r >= INT_MIN && r <= INT_MAX ? static_cast<int32_t>(r) : 0;
        const int32_t column = c >= INT_MIN && c <= INT_MAX ? static_cast<int32_t>(c) : 0;
        table = TrimBlanks(table);
        const std::string cell = GetExEl(table.empty() ? "." : table, row, column);
        MoveErrorsToRunError(cell);
        if (IsRunErrorSet()) return {};
        name = TrimBlanks(cell);
      } else {
        SetRunErrorNumber(80);
        return {};
      }
    }
  } else {
    name = text;
  }
  if (mode == 2 && !name.empty()) name = TableFileName(name);
  return name;
}

std::string TableFileName(std::string_view name) {
  const std::string trimmed = TrimBlanks(name);
  return trimmed.empty() ? trimmed : AddBsfExtension(trimmed);
}

void CommandOpenTable(const std::string& args) {
  if (!Named(args, 1, args)) return;
  if (CurrentTable && CurrentTable->status && RecentTableList) {
    std::string status;
    FileStatusToText(*CurrentTable->status, status);
    PushRecentLine(*RecentTableList, CurrentTable->dataFileName + " " + status);
  }
  const std::string name = ResolveFileArgument(args, 2);
  if (IsRunErrorSet()) return;
  if (!IsFilePresent(name)) {
    SetRunErrorWithText(1, name);
    return;
  }
  ReopenCurrentTable(name);
  MoveErrorsToRunError(name);
  if (!IsRunErrorSet())
    NoteTableOpenedByLine(CommandWord(1) + " " + TrimBlanks(args) +
                          (ProgramRunning ? ProgramPlaceText(CurrentProgramName, LineLabel()) : std::string()));
  if (IsRunErrorSet() || !CurrentTable || !CurrentTable->status || !RecentTableList) return;
  const int at = FindRecentLine(*RecentTableList, name);
  if (at <= 0) return;
  std::string word, status;
  SplitFirstWord(HardStackTextAt(*RecentTableList, at - 1), word, status);
  FileStatusFromText(*CurrentTable->status, status);
  ClampFileStatus(*CurrentTable);
}

void CommandCopyTable(const std::string& args) {
  std::string source, target;
  if (TwoNames(args, 2, 2, source, target)) CopyTableFiles(SourceTable(source), target);
}

void CommandDeleteTable(const std::string& args) {
  if (!Named(args, 21, args)) return;
  const std::string name = ResolveFileArgument(args, 2);
  // A table that is not there is no error: programs clear a table an earlier run left
  // with DELTABLE before they make it again, as the guide shows.
  if (IsRunErrorSet()) return;
  // A folder under either name is no table of ours, and is said as DELFILE says it.
  for (const std::string& file : {name, MakeFmtName(name)})
    if (platform::RemovalMismatch(file, false) == EISDIR)
      return SetRunError(platform::CannotText(ReadMessageText(5), file, EISDIR));
  if (!IsFilePresent(name)) return;
  DeleteTableFiles(name);
}

void CommandRenameTable(const std::string& args) {
  std::string source, target;
  if (!TwoNames(args, 2, 65, source, target)) return;
  source = SourceTable(source);
  if (!IsFilePresent(source)) {
    SetRunErrorWithText(1, source);
  } else if (CurrentTable && CurrentTable->open && IsSameFileName(AddBsfExtension(target), CurrentTable->dataFileName)) {
    SetRunErrorWithText(60, AddBsfExtension(target));  // as COPYTABLE onto it
  } else if (IsFilePresent(target)) {
    SetRunErrorWithText(85, target);
  } else if (!RefuseTableOpenedByProgram(source)) {
    RenameTableFiles(source, target);
  }
}

void CommandCopyFile(const std::string& args) {
  std::string source, target;
  if (!TwoNames(args, 1, 53, source, target)) return;
  WriteGuardingCurrentTable({target}, [&]() {
    CopyFileWithProgress(source, target);
    MoveErrorsToRunError("");
    return !IsRunErrorSet();
  });
}

void CommandDeleteFile(const std::string& args) {
  if (!Named(args, 73, args)) return;
  const std::string name = ResolveFileArgument(args, 1);
  if (IsRunErrorSet()) return;
  // A file that is not there is gone already; a folder is refused with its reason.
  const int mismatch = platform::RemovalMismatch(name, false);
  if (mismatch == ENOENT) return;
  if (mismatch != 0) return SetRunError(platform::CannotText(ReadMessageText(5), name, mismatch));
  // The open current table's records or format are its table's: they go only as DELTABLE
  // would let them, never from under a reader that would write on into nothing.
  if (CurrentTable && CurrentTable->open) {
    const std::string table = CurrentTable->dataFileName;
    if ((IsSameFileName(name, table) || IsSameFileName(name, MakeFmtName(table))) &&
        ReleaseCurrentTableFor(table) == TableRelease::kRefused)
      return;
  }
  RemoveFile(name);
  MoveErrorsToRunError("");
}

void CommandMakeFolder(const std::string& args) {
  if (!Named(args, 33, args)) return;
  const std::string name = ResolveFileArgument(args, 1);
  if (IsRunErrorSet()) return;
  if (name.empty()) return SetRunErrorWithText(8, name);
  MakeFolder(platform::ResolvePath(name), name);
}

void CommandChangeFolder(const std::string& args) {
  if (!Named(args, 34, args)) return;
  std::string tableName;
  // A full name that is a real path, as the file system spells it.
  if (CurrentTable) tableName = platform::OnDiskName(ExpandFileName(CurrentTable->dataFileName));
  const std::string name = ResolveFileArgument(args, 1);
  if (IsRunErrorSet()) return;
  // The working folder is QdW's own: the process stays where it was started, so nothing
  // that works by the process's folder follows a program's folder changes.
  const std::string native = name.empty() ? std::string() : CanonicalPath(platform::ResolvePath(name));
  if (native.empty() || !IsFolderPresent(name)) {
    if (!name.empty() && IsFilePresent(name))
      SetRunError(platform::CannotText(ReadMessageText(243), name, ENOTDIR));
    else
      SetRunErrorWithText(243, name);
    return;
  }
  SetWorkingFolder(platform::NativeToSuiteName(native));
  // The open table stays reachable under its full name.
  if (CurrentTable && !tableName.empty()) CurrentTable->dataFileName = tableName;
}

void CommandRemoveFolder(const std::string& args) {
  if (!Named(args, 35, args)) return;
  const std::string name = ResolveFileArgument(args, 1);
  if (IsRunErrorSet()) return;
  // A folder that is not there is gone already; a file in its place is refused with its reason.
  const int mismatch = platform::RemovalMismatch(name, true);
  if (mismatch == ENOENT) return;
  if (mismatch != 0) return SetRunError(platform::CannotText(ReadMessageText(295), name, mismatch));
  if (::rmdir(platform::ResolvePath(name).c_str()) != 0) {
    const int err = errno;
    SetRunError(platform::CannotText(ReadMessageText(295), name, err));
  }
}

void CommandCopyTree(const std::string& args) {
  std::string a, rest, b, mask;
  SplitFirstWord(TrimBlanks(args), a, rest);
  SplitFirstWord(rest, b, mask);
  if (!Named(a, 71, args)) return;
  const std::string source = ResolveFileArgument(a, 1);
  const std::string target = IsRunErrorSet() ? std::string() : ResolveFileArgument(b, 1);
  if (IsRunErrorSet()) return;
  if (target.empty()) {
    SetRunErrorWithText(241, CommandLineText(71, args));
    return;
  }
  const std::string nativeSource = CanonicalPath(platform::ResolvePath(source));
  const std::string nativeTarget = CanonicalPath(platform::ResolvePath(target));
  if (nativeSource == CanonicalPath(platform::WorkingFolderForNames())) {
    SetRunErrorWithText(60, source);
    return;
  }
  if (!IsFolderPresent(source)) {
    SetRunErrorWithText(1, source);
    return;
  }
  // A copy into the source's own tree would copy itself without end.
  if (target.empty() || IsInside(nativeTarget, nativeSource)) {
    SetRunErrorWithText(60, target);
    return;
  }
  WriteGuardingCurrentTable({}, [&]() {
    // Every file of the copy comes, or none.
    const TableOperationScope whole;
    CopyTree(nativeSource, nativeTarget, TrimBlanks(mask));
    return !IsRunErrorSet();
  });
}

void CommandDeleteTree(const std::string& args) {
  std::string a, mask;
  SplitFirstWord(TrimBlanks(args), a, mask);
  if (!Named(a, 72, args)) return;
  const std::string folder = ResolveFileArgument(a, 1);
  if (IsRunErrorSet()) return;
  if (folder.empty() || !IsFolderPresent(folder)) {
    // A file in the folder's place is said as what it is, not as nothing there.
    if (!folder.empty() && platform::RemovalMismatch(folder, true) == ENOTDIR)
      return SetRunError(platform::CannotText(ReadMessageText(295), folder, ENOTDIR));
    SetRunErrorWithText(1, folder);
    return;
  }
  const std::string native = platform::ResolvePath(folder);
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
    // A link to a folder is no tree of its own: what it leads to is left alone.
    SetRunErrorWithText(60, folder);
    return;
  }
  // Nothing goes while a table another program has open would: looked at before the first file.
  if (const std::string held = TreeFileOpenElsewhere(native, TrimBlanks(mask)); !held.empty())
    return SetRunError(platform::CannotText(ReadMessageText(5), platform::NativeToSuiteName(held), platform::kErrOpenElsewhere));
  WriteGuardingCurrentTable({}, [&]() {
    if (TreeHoldsOpenTable(native, TrimBlanks(mask))) return false;
    DeleteTree(native, TrimBlanks(mask));
    return true;
  });
}

void CommandListFolder(const std::string& args) {
  std::string text = TrimBlanks(args);
  StripParentheses(text);
  const size_t comma = text.find(',');
  std::string pattern = TrimBlanks(text.substr(0, comma));
  const std::string rest = comma == std::string::npos ? std::string() : text.substr(comma + 1);
  if (!pattern.empty() && (pattern[0] == '\'' || pattern[0] == '@')) {
    ExprValue v = EvalExprValue(pattern[0] == '@' ? pattern.substr(1) : pattern);
    if (IsRunErrorSet()) return;
    if (v.kind != kValueText) {
      SetRunErrorWithText(84, pattern);
      return;
    }
    pattern = TrimBlanks(ExprValueText(v));
  }
  ExprValueList list;
  EvalArgumentList(rest, list, ",");
  if (IsRunErrorSet()) return;
  if (list.count < 1) {
    SetRunErrorNumber(70);
    return;
  }
  if (!CurrentTable || !CurrentTable->open || !CurrentTable->format) {
    SetRunErrorNumber(6);
    return;
  }
  BaseFileObj& t = *CurrentTable;
  const double c = RoundHalfEven(list.items[0].number);
  if (!(c >= 1 && c <= t.format->columnCount)) {
    SetRunErrorWithText(30, NumberToText(c));
    return;
  }
  const int column = static_cast<int>(c);
  const double mode = list.count >= 2 ? RoundHalfEven(list.items[1].number) : 0;
  // 0 files and folders, 1 folders, 3 a search through a tree.
  if (mode != 0 && mode != 1 && mode != 3) {
    SetRunErrorWithText(41, NumberToText(list.items[1].number));
    return;
  }
  const bool sizeFlag = list.count >= 3 && list.items[2].number == 1;
  const bool dateFlag = list.count >= 4 && list.items[3].number == 1;
  // The listing is one operation on the table: killed or failed part way, it takes back
  // the rows it added and the names it wrote.
  const TableWriteHold hold(t);
  if (!hold) return MoveErrorsToRunError(pattern);

  if (mode == 3) {
    std::string want, folder;
    SplitFirstWord(pattern, want, folder);
    folder = TrimBlanks(folder);
    if (folder == "\\") folder = "/";
    const std::string native = platform::ResolvePath(folder.empty() ? "." : folder);
    SearchTree(t, column, native, folder == "/" ? std::string() : folder, UpcaseCyrText(want));
    MoveErrorsToRunError(pattern);
    return;
  }
  // The pattern names a folder and a mask in it ("DATA\*.BSF"); without a folder the
  // current one.
  std::string folder, mask = pattern;
  const size_t slash = pattern.find_last_of("\\/");
  if (slash != std::string::npos) {
    folder = pattern.substr(0, slash);
    mask = pattern.substr(slash + 1);
  }
  if (mask == "*.*") mask.clear();
  const std::string native = platform::ResolvePath(folder.empty() ? "." : (folder.empty() ? "/" : folder));
  for (const Entry& e : ListFolder(native)) {
    if (IsErrorPending()) break;
    const std::string name = platform::NativeToSuiteName(e.name);
    if (!MaskMatches(mask, name)) continue;
    if (mode == 1 && !e.folder) continue;
    PutListRow(t, column, name, sizeFlag, dateFlag, native + "/" + e.name, !e.folder);
  }
  MoveErrorsToRunError(pattern);
}

namespace {

// "@" + expression stands for its text value; false once a run error is set.
bool ExpandTextExpression(std::string& text) {
  if (text.empty() || text[0] != '@') return true;
  ExprValue v = EvalExprValue(text.substr(1));
  if (IsRunErrorSet()) return false;
  if (v.kind != kValueText) {
    SetRunErrorNumber(70);
    return false;
  }
  text = ExprValueText(v);
  return true;
}

}  // namespace

void CommandStart(const std::string& args) {
  std::string text = TrimBlanks(args);
  LaunchWaitFlag = false;
  if (UpcaseCyrText(text.substr(0, 6)) == "&MODAL") {
    text = TrimBlanks(text.substr(6));
    LaunchWaitFlag = true;
  }
  if (!ExpandTextExpression(text)) return;
  if (TrimBlanks(text).empty()) return SetRunErrorNumber(242);
  static const struct {
    const char* prefix;
    const char* verb;
  } kVerbs[] = {{"SHELL_OPEN ", "open"}, {"SHELL_PRINT ", "print"}, {"SHELL_EXPLORE ", "explore"}};
  const std::string upper = UpcaseCyrText(TrimBlanks(text)) + " ";
  for (const auto& v : kVerbs) {
    const std::string prefix = v.prefix;
    if (upper.compare(0, prefix.size(), prefix) == 0) {
      const std::string document = TrimBlanks(std::string_view(text).substr(std::min(text.size(), prefix.size())));
      LaunchWaitFlag = false;
      if (document.empty()) return SetRunErrorWithText(243, CommandLineText(45, args));
      RunShellVerb(v.verb, document);
      MoveErrorsToRunError(text);
      return;
    }
  }
  LaunchProcess(text);
  MoveErrorsToRunError(text);
}

void CommandHelp(const std::string& args) {
  std::string text = TrimBlanks(args);
  if (!ExpandTextExpression(text)) return;
  std::string file, topic;
  SplitFirstWord(text, file, topic);
  ShowHelpFileTopic(file, TrimBlanks(topic), "");
  // The error already names the file.
  MoveErrorsToRunError("");
}

}  // namespace qdw
