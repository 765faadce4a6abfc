#pragma once
// Small pieces the chart editor's node, placement, geometry and channel commands share:
// the picked-node list, the XOR marks around an edit, the number texts of the editor's
// one-line prompts and the question dialogs through the window's hooks.
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/foundation/IntArrays.h"
#include "kv/graphics/IRect.h"

namespace kv {

int32_t PickCount();
I2Pair Pick(int32_t i);  // 1-based
// Erases (first call) or draws again (second call) the edit marks and the outlines.
void EraseEditMarks();
void RedrawEditMarks();
void MarkChartModified();
int32_t SelectedCount();

// An integer as the prompts read it: optional sign and digits, nothing else; false
// (and 0) for anything else or a value outside int32.
bool ReadPromptInteger(std::string_view text, int32_t& value);
// A real by the system's number grammar; false and 0 for anything else.
bool ReadPromptReal(std::string_view text, double& value);

// A number field of a prompt may be left empty (read as 0, `given` false); a field that
// holds anything else is no number. False for such a field.
bool ReadPromptField(std::string_view text, int32_t& value, bool& given);
bool ReadPromptRealField(std::string_view text, double& value, bool& given);
// A typed answer without a number where the command needs one: the window says so, in
// the configuration's language, and the command changes nothing.
void RefuseTypedAnswer(std::string_view typed);

// The window's text question; false when cancelled or when no window can ask.
bool AskEditorText(std::string_view caption, std::string_view prompt, std::string& text);
// The integer question of the chart dialogs; false when cancelled.
bool AskEditorInteger(std::string_view caption, std::string_view prompt, int32_t& value, int32_t maximum,
                      int32_t minimum);

// The chart view's length unit as the captions show it.
std::string EditorUnitName();

}  // namespace kv
