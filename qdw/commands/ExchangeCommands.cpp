// The archive, exchange and IMPLODE commands: bags, LZH and cabinets by a mode letter;
// dBASE and HTML by a format word; the IMPLODE verbs.
#include <cerrno>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/OpenBaseFiles.h"
#include "kv/foundation/archives/CabEngine.h"
#include "kv/foundation/archives/CabTransporter.h"
#include "platform/RecordFile.h"
#include "platform/SystemReasons.h"
#include "qdw/commands/ArchiveBags.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/BuiltinFunctions.h"
#include "qdw/commands/CommandBodies.h"
#include "qdw/commands/DbfFiles.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/HtmlExport.h"
#include "qdw/commands/Implode.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/lzh/Lzh.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

namespace {

constexpr int32_t kCabinetSetId = 2005;

std::string ArgText(const ExprValueList& list, int n) {
  std::string text;
  GetArgText(list, text, n);
  return text;
}

// The files named after the mode go in as one step.
void AddBagArguments(const std::string& bag, const ExprValueList& list, bool fresh) {
  std::vector<std::string> files;
  for (int k = 3; k <= list.count; ++k) {
    const ExprValue& v = list.items[k - 1];
    files.push_back(v.kind == kValueText ? ExprValueText(v) : std::string());
  }
  AddFilesToBag(bag, files, fresh);
}

// A cabinet's failure: a file that failed is named with the system's reason, as the
// packer says it; anything else is the archive's.
void SetCabinetError(const std::string& archive) {
  if (IsRunErrorSet()) return;
  if (!kv::CabFileFailure.empty() && kv::HeldElsewhereRefused.empty()) return SetRunError(kv::CabFileFailure);
  // Not a cabinet, a damaged one, an unsafe name in it: the engine's words say which.
  if (!kv::CabLastErrorText.empty() && kv::HeldElsewhereRefused.empty() && kv::CabOpenBaseRefused.empty())
    return SetRunError(kv::CabLastErrorText);
  SetUnpackError(archive);
}

void WriteCabinet(const kv::HardStack& files, const std::string& cabinet) {
  // The database manager's cabinets carry an installer that must stay runnable.
  if (!kv::CreateCabinet(files, cabinet, kCabinetSetId, true)) SetCabinetError(cabinet);
  kv::ClearAllErrors();
}

// "Z": the cabinet holds the files named in column 1 of the current table.
void CabinetFromTable(const std::string& cabinet) {
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  kv::HardStack files;
  kv::InitHardStack(files, t->rowCount, 256);
  if (files.capacity != t->rowCount) return SetRunErrorWithText(35, cabinet);
  for (int32_t r = 1; r <= t->rowCount && !IsRunErrorSet(); ++r) {
    const std::string name = TrimBlanks(GetTableCell(*t, r, 1));
    MoveErrorsToRunError(cabinet);
    if (name.empty() || IsRunErrorSet()) continue;
    if (!IsFilePresent(name))
      SetRunErrorWithText(1, name);
    else
      kv::PushHardStackText(files, ExpandFileName(name));
  }
  if (!IsRunErrorSet()) WriteCabinet(files, cabinet);
  kv::DoneHardStack(files);
}

constexpr int kArchiveDamaged = 235;
constexpr int kArchiveTooLarge = 236;

// The folder part of a name ("" for a bare name).
std::string FolderPart(const std::string& name) {
  const size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// A failed file of an LZH transfer as its cause: what is missing, damaged or refused.
// `from` is the file read, `to` the one written.
void ReportLzhIoError(const LzhIoError& e, const std::string& from, const std::string& to, bool compress) {
  const std::string& name = e.FileName();
  const bool writing = name == to && name != from;
  const int io = e.IoResult();
  if (writing && io != platform::kIoFileNotFound && io != platform::kIoPathNotFound) return SetRunWriteError(name, io);
  switch (io) {
    case platform::kIoFileNotFound:
    case platform::kIoPathNotFound: {
      const std::string folder = FolderPart(name);
      return SetRunErrorWithText(1, writing && !folder.empty() ? folder : name);
    }
    case platform::kIoAccessDenied:
      // A folder, a link loop and the like are refused for their own reason, not access.
      if (const int err = platform::IoResultErrno(io); err != 0 && err != EACCES && err != EPERM)
        return SetRunError(platform::CannotText(ReadMessageText(31), name, err));
      return SetRunErrorWithText(81, name);
    case platform::kIoReadError:
      // An archive shorter than its size field is damaged, not unreadable.
      return SetRunErrorWithText(compress ? 34 : kArchiveDamaged, name);
    default: return SetRunError(ReadErrorText(name, io));
  }
}

// ARCHIVE 'C' and 'U': every failure of the coder and its files ends the command with a
// run error; the target is written whole or not at all.
void LzhTransfer(bool compress, const std::string& from, const std::string& to) {
  if (IsRunErrorSet()) return;
  if (TrimBlanks(to).empty()) return SetRunErrorWithText(3, "''");
  try {
    if (compress)
      CompressFileLzh(from, to);
    else
      UncompressFileLzh(from, to);
  } catch (const LzhIoError& e) {
    ReportLzhIoError(e, from, to, compress);
  } catch (const ElzhException& e) {
    const std::string_view what = e.what();
    if (what == kLzhDamaged)
      SetRunErrorWithText(kArchiveDamaged, from);
    else if (what == kLzhTooLarge)
      SetRunErrorWithText(kArchiveTooLarge, from);
    else
      SetRunError(std::string(what));
  }
  MoveErrorsToRunError(from);
}

}  // namespace

namespace {

void ArchiveMode(char letter, const std::string& file, ExprValueList& list) {
  // The files an archive unpacks or writes come together, or none.
  const TableOperationScope whole;
  switch (letter) {
    // A new bag appears whole, with every file named, or not at all.
    case 'N': AddBagArguments(file, list, true); break;
    case '+': AddBagArguments(file, list, !IsFilePresent(file)); break;
    case '-': UnpackBag(file); break;
    // The bag goes in the step that gives every member its name, or stays.
    case 'E': UnpackBag(file, true); break;
    case 'C': LzhTransfer(true, file, ArgText(list, 3)); break;
    case 'U': LzhTransfer(false, file, ArgText(list, 3)); break;
    case 'W': {
      if (!IsFilePresent(file)) return SetRunErrorWithText(1, file);
      kv::HardStack files;
      kv::InitHardStack(files, 10, 256);
      kv::PushHardStackText(files, ExpandFileName(file));
      WriteCabinet(files, ArgText(list, 3));
      kv::DoneHardStack(files);
      break;
    }
    case 'X': {
      std::string folder = WorkingFolder();
      GetArgText(list, folder, 3);
      if (!IsFilePresent(file)) return SetRunErrorWithText(1, file);
      if (!IsFolderPresent(folder)) return SetRunErrorWithText(1, folder);
      if (!kv::ExtractCabinet(file, folder)) SetCabinetError(file);
      kv::ClearAllErrors();
      break;
    }
    case 'Z': CabinetFromTable(ArgText(list, 3)); break;
  }
}

}  // namespace

void CommandArchive(const std::string& args) {
  ExprValueList list;
  EvalArgumentList(args, list, ",");
  std::string file, mode = "0";
  if (!IsRunErrorSet()) {
    GetArgText(list, file, 1);
    GetArgText(list, mode, 2);
  }
  if (IsRunErrorSet()) return;
  mode = UpcaseCyrText(mode);
  const char letter = mode.empty() ? '0' : mode[0];
  if (std::string_view("N+-ECUWXZ").find(letter) == std::string_view::npos) return SetRunErrorWithText(41, args);
  // What the mode writes over by name; unpacking learns its targets from the archive.
  std::vector<std::string> targets;
  if (letter == 'N' || letter == '+' || letter == 'E') targets.push_back(file);
  if (letter == 'C' || letter == 'U' || letter == 'W' || letter == 'Z') targets.push_back(ArgText(list, 3));
  WriteGuardingCurrentTable(targets, [&]() {
    ArchiveMode(letter, file, list);
    return !IsRunErrorSet();
  });
}

void CommandExchange(const std::string& args) {
  ExprValueList list;
  EvalArgumentList(args, list, ",");
  if (IsRunErrorSet()) return;
  std::string name, format, mode = "0", option;
  GetArgText(list, name, 1);
  GetArgText(list, format, 2);
  GetArgText(list, mode, 3);
  if (list.count > 3) {
    GetArgText(list, option, 4);
    option = UpcaseCyrText(TrimBlanks(option));
  }
  if (IsRunErrorSet()) return;
  const std::string formatWord = UpcaseCyrText(TrimBlanks(format));
  const std::string modeWord = UpcaseCyrText(TrimBlanks(mode));
  // A format or mode this command does not have is named, never taken as done.
  if (formatWord != "DBF" && formatWord != "HTM") return SetRunErrorWithText(41, format);
  const char letter = modeWord.empty() ? '.' : modeWord[0];
  const bool dbf = formatWord == "DBF";
  if (list.count < 3) return SetRunErrorWithText(66, formatWord + (dbf ? " 'E'/'I'" : " 'E'/'O'"));
  // The mode is its first letter, as ARCHIVE's is ('Export' is 'E').
  if (dbf ? letter != 'E' && letter != 'I' : letter != 'E' && letter != 'O')
    return SetRunErrorWithText(41, formatWord + " " + mode);
  if (!dbf && letter == 'O') return SetHtmlExportOption(name, option);
  // An import always lands in its own table, which may be the one the line opened.
  const std::vector<std::string> targets =
      letter == 'I' ? std::vector<std::string>{kDbfImportTable, MakeFmtName(kDbfImportTable)} : std::vector<std::string>{name};
  WriteGuardingCurrentTable(targets, [&]() {
    if (dbf && letter == 'E') WriteDbfFile(name);
    if (dbf && letter == 'I') ReadDbfFile(name, option);
    if (!dbf && letter == 'E') WriteHtmlTable(name, option);
    return !IsRunErrorSet();
  }, letter == 'E');
}

void CommandImplode(const std::string& args) {
  ExprValueList list;
  EvalArgumentList(args, list, ",");
  if (IsRunErrorSet()) return;
  if (list.count < 1 || list.items[0].kind != kValueText) return SetRunErrorWithText(66, " cmd");
  // The dictionaries, codes and description a step writes, or the files it removes, come
  // together, or none.
  const TableOperationScope whole;
  const std::string word = UpcaseCyrText(ExprValueText(list.items[0]));
  auto text = [&](int i) { return UpcaseCyrText(ExprValueText(list.items[i])); };
  auto number = [&](int i) { return RoundToInt(list.items[i].number); };
  auto fits = [&](const char* kinds) {
    if (MatchArgKinds(kinds, list)) return true;
    SetRunErrorWithText(70, word);
    return false;
  };
  if (word == "INIT") {
    if (fits("\x02\x02\x01")) ImplodeInit(text(1), number(2) == 1);
  } else if (word == "OPEN") {
    if (fits("\x02\x02")) ImplodeOpen(text(1));
  } else if (word == "ANALIZE") {
    if (fits("\x02")) ImplodePass(1);
  } else if (word == "WRITE") {
    if (fits("\x02")) ImplodePass(2);
  } else if (word == "READ") {
    if (fits("\x02")) ImplodeRead();
  } else if (word == "CLOSE") {
    if (fits("\x02")) ImplodeClose();
  } else if (word == "COL") {
    if (fits("\x02\x01\x02\x01\x02")) ImplodeColumn(number(1), text(2), number(3), text(4));
  } else {
    SetRunErrorWithText(58, word);
  }
}

}  // namespace qdw
