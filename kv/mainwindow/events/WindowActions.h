#pragma once
// What the headless commands ask of the main window: its action table, the status panel,
// and how deep global commands run. Kept below the commands, so that the statements, the
// search and the events they raise reach the window without the dispatcher.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// Commands in progress (a command can run commands); errors are shown when it is back at 0.
extern int32_t GlobalCommandNesting;
// What a step left pending is said now, unless a command is in progress: the outermost
// command says it then, or leaves it to the program that asked.
void ShowErrorsOutsideCommands();
// Called after each outermost command when the queue is empty (the status panel).
extern std::function<void()> StatusPanelHook;

}  // namespace kv
