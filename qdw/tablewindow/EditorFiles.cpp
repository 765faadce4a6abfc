/*
 * Keeps the editor's list of open files, gives each one the colours and keyword lists of its kind,
 * and carries the list from one use to the next through a stack of texts. Files are addressed by
 * 1-based numbers, with 0 for none. A TCFile points into its EditorSession, so the session has to
 * stay in place while its files live. WriteEditorState pushes in the reverse of the order in which
 * ReadEditorState pops, so a change to one needs the mirrored change in the other.
 */
#include "qdw/tablewindow/EditorFiles.h"

#include <algorithm>

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"

namespace qdw {

int32_t EditorKind = -1;
std::string LastTextFile, LastProgramFile, LastMenuFile;
std::string ProgramParameters;
std::string LastCurrentEditorFile;
std::string EditorTableName;

TCFile::~TCFile() { EditBufFree(text); }

int32_t FileKindOfExtension(std::string_view extension) {
  std::string e = UpcaseCyrText(TrimBlanks(extension));
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  if (e == "BSF") return 1;
  if (e == "FMT") return 2;
  if (e == "TXT") return 3;
  if (e == "PRG") return 6;
  if (e == "MNU") return 7;
  return 0;
}

int32_t EditorKindOfExtension(std::string_view extension) {
  const int32_t k = FileKindOfExtension(extension);
  // An unlisted extension takes the kind of the open editor; while EditorKind is -1 the result is
  // -1, which is no file kind.
  return k == 0 ? EditorKind : k;
}

std::string ExtensionOfName(std::string_view name) {
  std::string base, extension;
  SplitNameExtension(name, base, extension);
  return extension;
}

bool HasBlock(const TCFile& f) {
  return f.blockStartLine >= 0 && f.blockStartColumn >= 0 &&
         (f.blockStartLine < f.blockEndLine ||
          (f.blockStartLine == f.blockEndLine && f.blockStartColumn < f.blockEndColumn));
}

TCFile* EditorSession::Current() const {
  return current >= 1 && current <= Count() ? files[static_cast<size_t>(current - 1)].get() : nullptr;
}

TAttrComplect& EditorSession::ColourSetOfKind(int32_t kind) {
  return colourSets[kind == 6 ? 1 : kind == 7 ? 2 : 0];
}

void EditorSession::ApplyKind(TCFile& f, int32_t kind) {
  f.kind = kind;
  f.colours = &ColourSetOfKind(kind);
  f.keywords1 = f.keywords2 = nullptr;
  if (kind == 6 || kind == 7) {
    const TEditorMode& m = kind == 6 ? programMode : menuMode;
    f.keywords1 = &m.list1;
    f.keywords2 = &m.list2;
    f.highlighting = true;
  } else if (kind == 2 || kind == 3) {
    f.highlighting = false;
  }
}

HardStack* EditorStateStack(int32_t kind) {
  const int i = kind == 6 ? 0 : kind == 3 ? 1 : kind == 7 ? 2 : kind == 2 ? 3 : -1;
  if (i < 0) return nullptr;
  if (!EditorStateStacks[i]) EditorStateStacks[i] = NewHardStack(32, 256);
  return EditorStateStacks[i];
}

std::string DefaultExtensionOfKind(int32_t kind) {
  switch (kind) {
    case 2: return "FMT";
    case 6: return "PRG";
    case 7: return "MNU";
    default: return "TXT";
  }
}

// Only the session's open files are compared, without regard to case; the disk is not looked at.
// With NONAME_1.TXT open, the extension TXT gives Noname_2.TXT.
std::string MakeNonameName(const EditorSession& s, std::string_view extension) {
  for (int n = 1;; ++n) {
    const std::string name = "Noname_" + std::to_string(n) + "." + std::string(extension);
    const std::string upper = UpcaseCyrText(name);
    const bool taken =
        std::any_of(s.files.begin(), s.files.end(), [&](const auto& f) { return UpcaseCyrText(f->name) == upper; });
    if (!taken) return name;
  }
}

std::string EditorFileName(std::string_view name) { return MakePathRelative(name); }

// The name is stored as given, while FindEditorFile looks for the EditorFileName form, so pass a
// name already in that form. The returned pointer stays valid while other files come and go, until
// this file is removed.
TCFile* AddEditorFile(EditorSession& s, std::string_view name, int32_t kind) {
  if (s.Count() >= kMaxEditorFiles) {
    ReportErrorText(ReadMessageText(35) + " " + std::string(name) + " (" + std::to_string(kMaxEditorFiles) + ")");
    return nullptr;
  }
  auto f = std::make_unique<TCFile>();
  f->name = std::string(name);
  s.ApplyKind(*f, kind);
  EditBufCountLines(f->text);
  s.files.push_back(std::move(f));
  return s.files.back().get();
}

void RemoveEditorFile(EditorSession& s, int32_t index) {
  if (index < 1 || index > s.Count()) return;
  s.files.erase(s.files.begin() + (index - 1));
  // After the current file is removed, its number names the one that moved up, or the new last
  // one. Removing the only file gives min(max(1, 1), 0) = 0; std::clamp does not allow a lower
  // bound above the upper.
  s.current = std::min(std::max(s.current, 1), s.Count());
}

int32_t FindEditorFile(const EditorSession& s, std::string_view name) {
  const std::string key = UpcaseCyrText(EditorFileName(name));
  for (int32_t i = 0; i < s.Count(); ++i)
    if (UpcaseCyrText(s.files[static_cast<size_t>(i)]->name) == key) return i + 1;
  return 0;
}

// ---- State ------------------------------------------------------------------------

namespace {

// WriteEditorState itself pushes seven of these: five window numbers, the file count and the
// current number. The other eleven are left for SaveAttrComplect.
constexpr int kStateFixedEntries = 18;

// ReadEditorState takes the ten words after the name by position, so their order here is fixed.
std::string Describe(const TCFile& f) {
  std::string d = f.name;
  for (int32_t v : {f.topLine, f.leftColumn, f.cursorLine, f.cursorColumn, f.blockStartLine, f.blockStartColumn,
                    f.blockEndLine, f.blockEndColumn, f.kind})
    d += " " + std::to_string(v);
  d += f.highlighting ? " 1" : " 0";
  return ShortText(d);
}

int32_t NumberOr0(const std::string& t) {
  int32_t v = 0;
  return ReadIntegerText(t, v) ? v : 0;
}

bool IsNumber(const std::string& t, int32_t& v) { return ReadIntegerText(t, v); }

}  // namespace

void WriteEditorState(const EditorSession& s, HardStack& stack) {
  HardStackClear(stack);
  // The files that fit beside the fixed entries; the current one always among them.
  const int32_t room = std::max(0, stack.capacity - kStateFixedEntries);
  std::vector<int32_t> kept;
  for (int32_t i = 1; i <= s.Count() && static_cast<int32_t>(kept.size()) < room; ++i) kept.push_back(i);
  // With room for 14 of 20 files and file 17 current, files 1 to 13 and 17 are kept, and the
  // current number written is 14, its place among the kept ones.
  if (s.current > 0 && !kept.empty() && std::find(kept.begin(), kept.end(), s.current) == kept.end())
    kept.back() = s.current;
  int32_t current = 0;
  for (size_t k = 0; k < kept.size(); ++k)
    if (kept[k] == s.current) current = static_cast<int32_t>(k) + 1;
  // Pushed last to first, so that the first file is popped first and the numbering holds.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    HardStackPushText(stack, Describe(*s.files[static_cast<size_t>(*it - 1)]));
  HardStackPushText(stack, std::to_string(current));
  HardStackPushText(stack, std::to_string(kept.size()));
  for (int32_t v : {s.bottom, s.right, s.top, s.left, s.windowState}) HardStackPushText(stack, std::to_string(v));
  SaveAttrComplect(const_cast<EditorSession&>(s).ColourSetOfKind(s.editorKind), stack);
}

void ReadEditorState(EditorSession& s, HardStack& stack) {
  if (HardStackIsEmpty(stack)) return;
  LoadAttrComplect(s.ColourSetOfKind(s.editorKind), stack);
  int32_t code = 0, l = 0, t = 0, r = 0, b = 0;
  // All five are taken off the stack whether or not they read as numbers.
  bool ok = true;
  // With ok tested first, a bad number would skip the pops after it and shift everything behind
  // them.
  for (int32_t* v : {&code, &l, &t, &r, &b}) ok = IsNumber(HardStackPopText(stack), *v) && ok;
  if (ok && code >= 1 && code <= 3) {
    s.windowState = code;
    // A minimized or maximized window brings back only its state; the stored rectangle is used for
    // a normal one alone.
    if (code == 2) s.left = l, s.top = t, s.right = r, s.bottom = b;
    s.placementRead = true;
  }
  int32_t count = 0;
  if (!IsNumber(HardStackPopText(stack), count)) return;
  int32_t current = 0;
  if (IsNumber(HardStackPopText(stack), current)) s.current = current;
  count = std::clamp(count, 0, kMaxEditorFiles);
  for (int32_t i = 0; i < count && !HardStackIsEmpty(stack); ++i) {
    const std::string d = HardStackPopText(stack);
    // Ten words close a description; the name is all before them, blanks included.
    std::vector<std::string> words;
    size_t end = d.size();
    while (words.size() < 10) {
      while (end > 0 && d[end - 1] == ' ') --end;
      size_t start = end;
      while (start > 0 && d[start - 1] != ' ') --start;
      if (start == end) break;
      words.insert(words.begin(), d.substr(start, end - start));
      end = start;
    }
    const std::string name = TrimBlanks(d.substr(0, end));
    // A bad description is skipped and the rest still read, so fewer files may open than count
    // says; hence the final clamp of current.
    if (name.empty() || words.size() < 10) continue;
    TCFile* f = AddEditorFile(s, name, 0);
    if (!f) break;
    // A file never saved under its Noname name comes back empty, without a complaint.
    const bool unsaved = UpcaseCyrText(name).rfind("NONAME_", 0) == 0 && !IsFilePresent(name);
    EditBufOpen(f->text, unsaved ? "" : name);
    f->topLine = NumberOr0(words[0]);
    f->leftColumn = std::clamp(NumberOr0(words[1]), 0, 255);
    f->cursorLine = NumberOr0(words[2]);
    f->cursorColumn = std::clamp(NumberOr0(words[3]), 0, 255);
    f->blockStartLine = NumberOr0(words[4]);
    f->blockStartColumn = NumberOr0(words[5]);
    f->blockEndLine = NumberOr0(words[6]);
    f->blockEndColumn = NumberOr0(words[7]);
    s.ApplyKind(*f, NumberOr0(words[8]));
    // Has to follow ApplyKind, which sets the flag itself for kinds 2, 3, 6 and 7.
    if (words[9] == "1") f->highlighting = true;
    f->cursorLine = std::clamp(f->cursorLine, 0, std::max(f->text.lineCount - 1, 0));
    f->topLine = std::clamp(f->topLine, 0, std::max(f->text.lineCount - 1, 0));
  }
  s.current = std::clamp(s.current, 0, s.Count());
}

}  // namespace qdw
