// The editor's saved state: four groups of 32 texts (text and dialog-free types, programs,
// dialogs, menus), kept for the run and written to "TempTextState.ini" as one stream.
#include <algorithm>
#include <array>
#include <charconv>

#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/editor/KvTextEdit.h"
#include "platform/Paths.h"

namespace kv {

namespace {

constexpr int32_t kGroupCount = 4;
// Entries stay null until StateGroup creates them on first use, so read a group through StateGroup
// and not straight from the array. The index is the number that StateGroupOfType gives.
std::array<std::unique_ptr<HardStack>, kGroupCount> Groups;

// The whole trimmed text must be a decimal number. "12x" fails although from_chars has already put
// 12 into out, so after a failure a caller must set its own default or ignore the value.
bool ParseInt(std::string_view text, int32_t& out) {
  const std::string t = TrimText(text);
  if (t.empty()) return false;
  const char* end = t.data() + t.size();
  auto [p, ec] = std::from_chars(t.data(), end, out);
  return ec == std::errc() && p == end;
}

// Takes the top text off the stack. An empty stack clears ok and gives an empty text, which
// ParseInt refuses; ok is not set back to true here, so one shortfall stays visible after a run of
// pops.
std::string Pop(HardStack& g, bool& ok) {
  if (g.count <= 0) {
    ok = false;
    return {};
  }
  std::string s = HardStackText(g, g.count - 1);
  PopHardStack(g, nullptr, false);
  return s;
}

std::string StyleText(uint8_t style) { return style == kStyleBold ? "BOLD" : style == kStyleItalic ? "ITALIC" : ""; }

// Text that names neither style leaves the style as the caller set it.
void ReadStyle(const std::string& text, uint8_t& style) {
  const std::string t = TextToUpper(TrimText(text));
  if (t == "BOLD") style = kStyleBold;
  if (t == "ITALIC") style = kStyleItalic;
}

// A name with a blank is written in double quotes, so it reads back whole.
std::string StateName(const std::string& name) {
  return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

// The order of the fields is the format that ParseFileLine reads, so change both together. The
// parameters come last because they may hold blanks themselves.
std::string FileLine(const TCFile& f) {
  std::string line = StateName(f.name);
  for (int32_t v : {f.topLine, f.leftColumn, f.caretLine, f.caretColumn, f.selStartLine, f.selStartColumn,
                    f.selEndLine, f.selEndColumn, f.fileType})
    line += " " + std::to_string(v);
  line += f.colouring ? " 1" : " 0";
  return line + " " + f.parameters;
}

std::unique_ptr<TCFile> ParseFileLine(const std::string& text) {
  auto f = std::make_unique<TCFile>();
  std::string_view rest = text;
  if (!rest.empty() && rest[0] == '"') {
    const size_t close = rest.find('"', 1);
    // The name starts at index 1, so its length is close - 1: with "A B" in quotes, close is 4 and
    // 3 characters are taken. Without a closing quote the remainder becomes the name and nothing
    // is left for the fields.
    f->name = std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
  } else {
    const size_t blank = rest.find(' ');
    f->name = std::string(rest.substr(0, blank));
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank);
  }
  std::array<int32_t*, 9> fields{&f->topLine,        &f->leftColumn,   &f->caretLine,
                                 &f->caretColumn,    &f->selStartLine, &f->selStartColumn,
                                 &f->selEndLine,     &f->selEndColumn, &f->fileType};
  std::array<int32_t, 9> values{};
  for (int32_t& v : values) {
    while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    const size_t blank = rest.find(' ');
    // A failed parse can leave part of a number in v, hence the reset to 0.
    if (!ParseInt(rest.substr(0, blank), v)) v = 0;
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank);
  }
  while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  f->colouring = !rest.empty() && rest[0] == '1';
  if (!rest.empty()) rest.remove_prefix(1);
  // Just the one separating blank goes; further blanks belong to the parameters.
  if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  f->parameters = std::string(rest);
  for (size_t k = 0; k < fields.size(); ++k) *fields[k] = std::max(values[k], 0);
  // The type chooses how the text is handled, so a number that is no editor type, such as the 0 of
  // a short line, becomes 2.
  if (!IsEditorType(f->fileType)) f->fileType = 2;
  return f;
}

}  // namespace

int32_t StateGroupOfType(int32_t t) {
  switch (t) {
    case 2:
    case 11:
    case 35: return 0;
    case 1: return 1;
    case 12: return 2;
    case 4: return 3;
    default: return -1;
  }
}

// An index outside 0..3 is clamped, and a missing group is created empty, so callers get a stack
// in either case.
HardStack& StateGroup(int32_t group) {
  auto& g = Groups[static_cast<size_t>(std::clamp(group, 0, kGroupCount - 1))];
  if (!g) NewHardStack(g, kStateGroupTexts, 256);
  return *g;
}

void FreeStateGroups() {
  for (auto& g : Groups) FreeHardStack(g);
}

void ReadStateFile() {
  if (!platform::FileExists(kStateFileName)) return;
  TKvStream s;
  InitKvStream(s, kStateFileCapacity);
  LoadKvStreamFile(s, kStateFileName);
  // All four groups are read into these first and copied over together at the end, so a failure in
  // the third group cannot leave the first two replaced.
  std::array<std::unique_ptr<HardStack>, kGroupCount> read;
  bool ok = s.flag == 0;
  for (auto& g : read) {
    if (!ok) break;
    NewHardStack(g, kStateGroupTexts, 256);
    ReadHardStack(*g, s);
    // A stack of another item size or capacity is refused too, even when the stream itself
    // reported no error.
    ok = s.flag == 0 && g->itemSize == 256 && g->capacity == kStateGroupTexts;
  }
  DoneKvStream(s);
  // A damaged file leaves the groups of this run as they are.
  if (!ok) return;
  for (int32_t k = 0; k < kGroupCount; ++k) CopyHardStack(StateGroup(k), *read[static_cast<size_t>(k)]);
}

void WriteStateFile() {
  TKvStream s;
  InitKvStream(s, kStateFileCapacity);
  // The groups have no labels in the stream: ReadStateFile relies on this order. StateGroup
  // creates unused ones, so four are written.
  for (int32_t k = 0; k < kGroupCount; ++k) WriteHardStack(StateGroup(k), s);
  if (s.flag == 0) SaveKvStreamFile(s, kStateFileName);
  // The second test catches both a stream that failed while being filled, which is then not saved,
  // and a failed save.
  if (s.flag != 0) {
    IoErrorCode = s.flag;
    ReportIoError(kStateFileName);
  }
  DoneKvStream(s);
}

void StoreEditorState(int32_t editorType, const std::vector<TCFile*>& files, int32_t current,
                      std::string_view mainProgram, const EditorWindowBounds& b, const TAttrComplect& c) {
  const int32_t group = StateGroupOfType(editorType);
  if (group < 0) return;
  HardStack& g = StateGroup(group);
  ClearHardStack(g);
  // A group holds 13 file lines; with more files open the first 13 are kept, and the
  // current file among them when it lies beyond.
  std::vector<TCFile*> kept(files.begin(), files.begin() + std::min<size_t>(files.size(), kStateFileLines));
  // With 20 files open and number 17 current, file 17 takes slot 13 in place of file 13, and the
  // stored current number becomes 13.
  int32_t keptCurrent = current;
  if (current > kStateFileLines && current <= static_cast<int32_t>(files.size())) {
    kept.back() = files[static_cast<size_t>(current - 1)];
    keptCurrent = kStateFileLines;
  }
  // The stack gives back the last text first, so everything is pushed in the reverse of the order
  // RestoreEditorState pops it. The files go in from last to first and come out in their own
  // order.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) PushHardStackText(g, FileLine(**it));
  PushHardStackText(g, std::to_string(std::clamp(keptCurrent, 1, std::max<int32_t>(1, kept.size()))));
  PushHardStackText(g, mainProgram);
  PushHardStackText(g, std::to_string(kept.size()));
  // Popped as state, left, top, right, bottom.
  for (int32_t v : {b.bottom, b.right, b.top, b.left, b.state}) PushHardStackText(g, std::to_string(v));
  PushHardStackText(g, StyleText(c.style2));
  PushHardStackText(g, StyleText(c.style1));
  for (int32_t v : {c.selection, c.keyword2, c.keyword1, c.text, c.background, c.string, c.number, c.remark,
                    c.fontSize})
    PushHardStackText(g, std::to_string(v));
}

// Pops the fields by position, so one pop more or less shifts all later values. An empty group
// gives the colours passed in, apart from the font size clamp, with no files and no bounds.
EditorState RestoreEditorState(int32_t editorType, const TAttrComplect& colours) {
  EditorState st;
  st.colours = colours;
  const int32_t group = StateGroupOfType(editorType);
  if (group < 0) return st;
  // Popped from a copy: the group stays for the next opening in this run.
  HardStack g;
  InitHardStack(g, kStateGroupTexts, 256);
  CopyHardStack(g, StateGroup(group));
  bool ok = true;
  TAttrComplect& c = st.colours;
  for (int32_t* v : {&c.fontSize, &c.remark, &c.number, &c.string, &c.background, &c.text, &c.keyword1,
                     &c.keyword2, &c.selection}) {
    // Parsing into x keeps the caller's colour when the text is not a whole number.
    int32_t x = 0;
    if (ParseInt(Pop(g, ok), x)) *v = x;
  }
  c.fontSize = std::clamp(c.fontSize, 4, 100);
  ReadStyle(Pop(g, ok), c.style1);
  ReadStyle(Pop(g, ok), c.style2);
  int32_t stateCode = 0;
  const bool haveState = ParseInt(Pop(g, ok), stateCode);
  std::array<int32_t, 4> bounds{};
  bool haveBounds = true;
  // ParseInt stands before the && so that all four texts are popped even after one fails; the
  // other way round would leave bounds on the stack to be read as the file count.
  for (int32_t& v : bounds) haveBounds = ParseInt(Pop(g, ok), v) && haveBounds;
  if (haveState && stateCode >= 1 && stateCode <= 3 && haveBounds) {
    st.haveBounds = true;
    st.bounds = {bounds[0], bounds[1], bounds[2], bounds[3], stateCode};
  }
  int32_t count = 0;
  // A count outside 0..13 cannot come from StoreEditorState, so the files are then left out while
  // the colours and any valid bounds are kept.
  if (ok && ParseInt(Pop(g, ok), count) && count >= 0 && count <= kStateFileLines) {
    st.mainProgram = TrimText(Pop(g, ok));
    int32_t current = 1;
    if (!ParseInt(Pop(g, ok), current)) current = 1;
    for (int32_t k = 0; k < count && ok && g.count > 0; ++k) {
      std::unique_ptr<TCFile> f = ParseFileLine(Pop(g, ok));
      if (f->name.empty()) continue;
      LoadEditorText(*f, f->name);
      f->caretLine = std::min<int32_t>(f->caretLine, std::max<int32_t>(f->text.lineCount - 1, 0));
      f->caretColumn = std::min(f->caretColumn, kEditorColumnMax);
      f->topLine = std::min<int32_t>(f->topLine, std::max<int32_t>(f->text.lineCount - 1, 0));
      f->leftColumn = std::min(f->leftColumn, kEditorColumnMax);
      st.files.push_back(std::move(f));
    }
    // Entries without a name were skipped, so the number is fitted to the files really restored;
    // with none it is 1.
    st.current = std::clamp<int32_t>(current, 1, std::max<int32_t>(1, st.files.size()));
  }
  DoneHardStack(g);
  return st;
}

}  // namespace kv
