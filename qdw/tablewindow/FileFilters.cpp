/*
 * Builds the filter texts for file dialogs: a kind gives a caption number in the language texts
 * and its patterns, these make an entry, and entries are joined into a list.
 */
#include "qdw/tablewindow/FileFilters.h"

#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/ErrorStack.h"

namespace qdw {
namespace {

struct KindText {
  int caption;
  const char* patterns;
};

KindText TextOfKind(FileKind kind) {
  switch (kind) {
    case FileKind::kTables: return {450, "*.bsf *.BSF"};
    case FileKind::kPrograms: return {451, "*.prg *.PRG"};
    case FileKind::kTexts: return {452, "*.txt *.TXT"};
    case FileKind::kAll: return {453, "*"};
    case FileKind::kStates: return {454, "*.sys *.SYS"};
    case FileKind::kFormats: return {455, "*.fmt *.FMT"};
    case FileKind::kMenus: return {456, "*.mnu *.MNU"};
  }
  // Reached only by a value outside the enumerators, which is then treated as kAll.
  return {453, "*"};
}

}  // namespace

std::string FileKindName(FileKind kind) { return TrimBlanks(ReadLanguageText(101, TextOfKind(kind).caption)); }

std::string FileFilterEntry(FileKind kind) {
  return FileKindName(kind) + " (" + TextOfKind(kind).patterns + ")";
}

std::string FileFilterList(std::initializer_list<FileKind> kinds) {
  std::string list;
  // The separator goes before each entry but the first, so no kinds give an empty text.
  for (FileKind k : kinds) list += (list.empty() ? "" : ";;") + FileFilterEntry(k);
  return list;
}

}  // namespace qdw
