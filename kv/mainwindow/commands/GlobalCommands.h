#pragma once
// The global commands: the main program's own verbs, numbered 1 to 30, run at once or from
// the global-command queue. The dispatcher has no display; what a command needs of the
// window (menus, dialogs, the view, closing) it asks of the window's action table, and a
// command whose window part is not in the program says so plainly.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kv/graphics/IRect.h"

namespace kv {

struct GlobalCommand;
struct ValueList;

// The window's side of the commands. Each is optional.
struct MainWindowActions {
  std::function<void()> quit;                                    // 15
  std::function<void()> fullRedraw;                              // 20 without a value
  std::function<void(int32_t)> redrawObject;                     // 20 with one
  std::function<void(int32_t, int32_t)> moveView;                // 21
  std::function<void(const IRectObj&)> zoomToChartRect;          // 6 SETGROUPSCALE
  std::function<bool(const std::string&, const std::string&)> askYesNo;  // 6 DELETESELECTED
  std::function<void()> animateFrame;                            // 6 PAINTOBJECTS
  std::function<void(std::string_view)> setTitle;                // 28 TITLE
  std::function<void(std::string_view)> setAppTitle;             // 28 APP_TITLE
  std::function<void(int32_t)> setMinHeight;                     // 28 MINHEIGHT
  std::function<void(int32_t)> setMinWidth;                      // 28 MINWIDTH
  std::function<void(std::string_view)> openConfiguration;      // 14 with a file
  std::function<void()> chooseConfiguration;                     // 14 without
  std::function<void(std::string_view, int32_t, int32_t)> popupMenu;  // 9
  std::function<void()> aboutBox;                                // 11
  std::function<std::string()> chooseProgram;                    // 8 without values
  // 3 with "*.KVC": the open-file dialog on the name; false when cancelled.
  std::function<bool(std::string& name)> chooseFile;
  std::function<void(bool)> enableWindow;                        // 17 and 19
  std::function<void()> fontWindow;                              // 2
  std::function<void()> cabinetTransporter;                      // 24
  std::function<void()> communicator;                            // 25
  std::function<void()> sendToBack;                              // 18, before asking QdW
  // 1: the text editor on a file of a type; false when it did not open. On return the
  // name is the file last opened, and `run` asks the caller to run it (a dialog
  // description or a program, with `parameters`).
  std::function<bool(std::string& name, int32_t type, bool& run, std::string& parameters)> textEditor;

  // 3, 5 and 7: the chart, vector-font and pixel editors on a file, modally.
  std::function<void(const std::string& file)> chartEditor;
  std::function<void(const std::string& file)> fontEditor;
  std::function<void(const std::string& file)> pixelEditor;
  std::function<void()> printPreview;  // 23

  // The rest of the numbered commands, when the window serves them.
  std::function<bool(const GlobalCommand&, const ValueList&)> other;
};
extern MainWindowActions WindowActions;

// Command 16 keeps the result of its dialog form in LastDialogResult (DialogForms.h).

// Commands in progress (a command can run commands); errors are shown when it is back at 0.
extern int32_t GlobalCommandNesting;
// Called after each outermost command when the queue is empty (the status panel).
extern std::function<void()> StatusPanelHook;

void ExecGlobalCommand(const GlobalCommand& command);
// The oldest queued command; one queued by name runs in quiet mode.
void RunNextGlobalCommand();
// A menu item's command text: a global word and its arguments.
void ExecCommandText(std::string_view text);
// A button's command: queued, never run at once. False when it named no global word
// (the error is then pending).
bool QueueButtonCommand(std::string_view text, int32_t x, int32_t y);

// Command 18 waits this long for QdW's answer.
constexpr int32_t kDdeReplyWaitMs = 3000;
constexpr const char* kNoAnswerFromQdW = "there was no answer from qd";

// The object popups of the main chart ("KVLBEDITMENU1", "KVLBEDITMENU2", "KVLBNEWMENU"):
// the top-level items (0-based, separators counted) to enable or disable for the
// selection and the clipboard as they are; nothing for any other menu file.
struct PopupItemState {
  int32_t position;
  bool enabled;
};
std::vector<PopupItemState> ObjectPopupMenuAdjustments(std::string_view fileName, int32_t itemCount);

// Command 27: event code -> command text bindings.
void BindEventCommand(int32_t code, std::string_view text, bool replace);
std::string EventCommandText(int32_t code);

// A packed base is a cabinet with this set identifier.
constexpr int32_t kPackedBaseSetId = 23;
constexpr const char* kPackedBaseWorkConfiguration = "KVWORK_.CFG";
// Unpacks a packed base into the current folder once `confirm` agrees, and names the
// configuration to open then: the base's own name with CFG, else KVWORK_.CFG, else none.
// `valid` is false when the file is no packed base (nothing is asked or unpacked).
std::string UnpackBase(std::string_view file, const std::function<bool()>& confirm, bool& valid);

// "/PROG" text: the program name and its parameters ("NAME(a, b)").
void SplitStartProgram(std::string_view text, std::string& name, std::string& params);

// Runs a program named by its compiled file (PCC) or its source (KVP), which is compiled
// first; a name without an extension runs its compiled file, compiled first from the source
// when only that exists. A compile or run error is left on the error stack; false then.
bool CompileAndRunProgram(std::string_view file, std::string_view params);
bool CompileAndRunProgram(std::string_view file, std::string_view params, std::string& result);

}  // namespace kv
