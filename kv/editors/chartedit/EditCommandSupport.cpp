/*
 * Gives the editor's commands access to the shared ChartEdit state and turns prompt text into
 * numbers. In the counts and in MarkChartModified a missing list or set reads as zero or nothing
 * to do. An edit sits between EraseEditMarks and RedrawEditMarks, while typed fields pass through
 * the readers before anything is changed.
 */
#include "kv/editors/chartedit/EditCommandSupport.h"

#include <charconv>

#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/editing/NodeCommands.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Cp1251.h"

namespace kv {

int32_t PickCount() { return ChartEdit.pickedNodes ? ChartEdit.pickedNodes->count : 0; }

// The caller keeps i within 1..PickCount(), which also guarantees that the list exists.
I2Pair Pick(int32_t i) { return ChartEdit.pickedNodes->values[size_t(i)]; }

void EraseEditMarks() {
  DrawEditMarks();
  DrawSelectionWire();
}

void RedrawEditMarks() {
  DrawSelectionWire();
  DrawEditMarks();
}

void MarkChartModified() {
  if (ChartEdit.mainSet) ChartEdit.mainSet->modified = 1;
}

int32_t SelectedCount() { return ChartEdit.selection ? ChartEdit.selection->count : 0; }

bool ReadPromptInteger(std::string_view text, int32_t& value) {
  value = 0;
  const std::string t = TrimText(text);
  // from_chars takes a leading minus but no plus, so a plus is stepped over here; a lone "+" then
  // leaves nothing to read and is refused.
  size_t skip = !t.empty() && t[0] == '+' ? 1 : 0;
  if (t.size() == skip) return false;
  int32_t v = 0;
  const char* end = t.data() + t.size();
  const auto r = std::from_chars(t.data() + skip, end, v);
  // The number must use up the whole text: "12a" stops at the "a" and fails, leaving value at 0.
  if (r.ec != std::errc() || r.ptr != end) return false;
  value = v;
  return true;
}

bool ReadPromptReal(std::string_view text, double& value) {
  value = 0;
  return TryTextToReal(TrimText(text), value);
}

bool ReadPromptField(std::string_view text, int32_t& value, bool& given) {
  given = !TrimText(text).empty();
  // An empty field fails the reader but passes through !given with value 0; "abc" fails both
  // tests.
  return ReadPromptInteger(text, value) || !given;
}

bool ReadPromptRealField(std::string_view text, double& value, bool& given) {
  given = !TrimText(text).empty();
  return ReadPromptReal(text, value) || !given;
}

void RefuseTypedAnswer(std::string_view typed) {
  const std::string shown(TrimText(typed));
  EditorMessage(ConfigurationIsBulgarian()
                    ? platform::Utf8ToCp1251("„") + shown +
                          platform::Utf8ToCp1251("“ не е число, което командата може да ползва: нищо не е променено")
                    : "\"" + shown + "\" is not a number this command can use: nothing was changed");
}

bool AskEditorText(std::string_view caption, std::string_view prompt, std::string& text) {
  if (!EditorWindow.askText) {
    EditorNotAvailable("The text question");
    return false;
  }
  return EditorWindow.askText(caption, prompt, text);
}

bool AskEditorInteger(std::string_view caption, std::string_view prompt, int32_t& value, int32_t maximum,
                      int32_t minimum) {
  // An unset hook answers like a cancelled question.
  return AskChartInteger && AskChartInteger(caption, prompt, value, maximum, minimum);
}

std::string EditorUnitName() { return LengthLabels[0]; }

}  // namespace kv
