#pragma once
// The kinds of files QdW's file dialogs offer, named in the interface language.
#include <initializer_list>
#include <string>

namespace qdw {

enum class FileKind { kTables, kPrograms, kTexts, kAll, kStates, kFormats, kMenus };

// "QdW tables", "Таблици на QdW".
std::string FileKindName(FileKind kind);
// The name and the kind's patterns in both cases: "QdW tables (*.bsf *.BSF)".
std::string FileFilterEntry(FileKind kind);
// A dialog's list of entries, parted by ";;" as Qt's file dialogs take them.
std::string FileFilterList(std::initializer_list<FileKind> kinds);

}  // namespace qdw
