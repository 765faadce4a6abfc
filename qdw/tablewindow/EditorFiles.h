#pragma once
// The editor's open files without a window: file kinds, the collection of up to 32
// files, the per-kind settings, and the editor state kept between uses in the kind's
// state stack of the saved state.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/language/EditorModes.h"
#include "qdw/tablewindow/EditorBuffer.h"
#include "platform/EditorSearch.h"
#include "platform/UndoHistory.h"

namespace qdw {

constexpr int32_t kMaxEditorFiles = 32;

// Kinds: 1 table, 2 table format, 3 text, 6 program, 7 menu, 0 other.
int32_t FileKindOfExtension(std::string_view extension);
// The file's kind, or the editor kind for kind 0.
int32_t EditorKindOfExtension(std::string_view extension);
std::string ExtensionOfName(std::string_view name);

// The undo record: the view as it was and the primitives done since. Once undone it is
// the redo record: the view the undo left and the same primitives to do again, valid
// while the text stays at `revision`.
struct EditorUndo {
  std::string label;
  int32_t cursorLine = 0, cursorColumn = 0;
  int32_t blockStartLine = 0, blockEndLine = 0, blockStartColumn = 0, blockEndColumn = 0;
  int32_t topLine = 0, leftColumn = 0;
  std::vector<EditorEditStep> steps;
  uint64_t revision = 0;
};

struct TCFile {
  std::string name;
  int32_t cursorLine = 0;
  int32_t topLine = 0;
  int32_t cursorColumn = 0;
  int32_t leftColumn = 0;
  int32_t bottomLine = 0;
  int32_t rightColumn = 0;
  int32_t blockStartLine = 0, blockStartColumn = 0, blockEndLine = 0, blockEndColumn = 0;
  EditorTextBufObj text;
  platform::UndoHistory<EditorUndo> history;
  bool highlighting = false;
  bool shownModified = false;
  int32_t kind = 0;
  const std::vector<std::string>* keywords1 = nullptr;
  const std::vector<std::string>* keywords2 = nullptr;
  int32_t tabLeft = 0, tabTop = 0, tabRight = 0, tabBottom = 0;
  TAttrComplect* colours = nullptr;
  // What the last search left marked, so that the next one moves past it.
  platform::SearchMark searchMark;

  TCFile() = default;
  TCFile(const TCFile&) = delete;
  TCFile& operator=(const TCFile&) = delete;
  ~TCFile();
};

bool HasBlock(const TCFile& f);

// Everything one open editor holds besides its window.
struct EditorSession {
  int32_t editorKind = 3;
  std::array<TAttrComplect, 3> colourSets{};  // text, program, menu
  TEditorMode programMode, menuMode;
  std::vector<std::unique_ptr<TCFile>> files;  // the collection
  int32_t current = 0;                         // 1-based; 0 before the first file
  int32_t visibleRows = 20;
  int32_t visibleColumns = 80;
  // Window placement read from and written to the state.
  int32_t windowState = 2;  // 2 normal, 1 minimized, 3 maximized
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool placementRead = false;

  TCFile* Current() const;
  int32_t Count() const { return static_cast<int32_t>(files.size()); }
  TAttrComplect& ColourSetOfKind(int32_t kind);
  // Keyword lists, colour set and highlighting of a file's kind.
  void ApplyKind(TCFile& f, int32_t kind);
};

// The process-wide values the editor shares with the table window.
extern int32_t EditorKind;  // -1 while no editor is open
extern std::string LastTextFile, LastProgramFile, LastMenuFile;
extern std::string ProgramParameters;
extern std::string LastCurrentEditorFile;
extern std::string EditorTableName;  // the table current when the editor was opened
// The kind's state stack (kinds 2, 3, 6, 7; null for others), made on first use.
HardStack* EditorStateStack(int32_t kind);

std::string DefaultExtensionOfKind(int32_t kind);
std::string MakeNonameName(const EditorSession& s, std::string_view extension);
// The name as the editor keeps it: relative to the working folder inside it, in the case
// it was given in (files are matched without regard to case).
std::string EditorFileName(std::string_view name);

// Adds a file (not current yet); null and message 35 when 32 are open.
TCFile* AddEditorFile(EditorSession& s, std::string_view name, int32_t kind);
void RemoveEditorFile(EditorSession& s, int32_t index);  // 1-based
// 1-based index of an open file of that name, 0 when none.
int32_t FindEditorFile(const EditorSession& s, std::string_view name);

// The state: written when the editor closes, read when it opens. Files beyond what the
// stack can hold are left out (the current one is kept), and names keep their blanks.
void WriteEditorState(const EditorSession& s, HardStack& stack);
void ReadEditorState(EditorSession& s, HardStack& stack);

}  // namespace qdw
