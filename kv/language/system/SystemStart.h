#pragma once
// Start and stop of the run-time: every global table of the lower layers lives between
// StartSystem and StopSystem. The start never ends the process: a fatal condition (a
// required file missing, the configuration unreadable or with a bad line, a message
// file of the wrong length) is left as the internal error, and the caller shows it and
// ends with exit code 1. Other errors stay on the error stack.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/InterfaceTexts.h"

namespace kv {

struct PixCollObj;

// The process's command line (cp1251) and the path of its executable, set before the
// start by the program's entry (or a test).
extern std::string ExecutablePath;
extern std::vector<std::string> CommandLineArguments;

// Start-up globals.
extern std::string ConfigFileName;
extern std::string MainMenuFileName;
extern std::string StartFileName;
extern std::string StartProgram;
// "/PROG" was given, with a name or without one (which is then refused when it runs).
extern bool StartProgramGiven;
extern uint8_t ModalEditFlag;
extern uint32_t CallerWindowHandle;
extern std::string MainChartFileName;
extern std::string SceneObjectsFileName;
extern std::string MainWindowCaption;
extern std::string ApplicationTitle;
extern uint8_t MainWindowState;  // 0 normal, 1 minimised, 2 maximised
extern int32_t StartObjectNumber;
extern std::string StartObjectName;
extern uint8_t StartObjectByName;
// UnitBase lives with the view mapping (kv/graphics/ViewMapping.h).
extern int32_t BackgroundColor;

// The default file names (the message and word files, the help viewer and the start
// table go straight into the globals of their modules).
struct DefaultFileNameSet {
  std::string textEditorMenu, programEditorMenu, menuEditorMenu, pixelEditorMenu, configEditorMenu,
      dialogEditorMenu, chartEditorMenu, fontEditorMenu;
  std::string qdwProgram;
  std::string compileHelp, expressionHelp, tableHelp, dialogHelp, mainHelp;
  std::string chartViewPopup, fillStylePopup, lineStylePopup, nodeEditPopup, channelNodePopup, collectionPopup;
  std::string standardPictures, noPicture, programFile, chartCollection;
};
extern DefaultFileNameSet DefaultFiles;

// The main window's button line.
constexpr int32_t kButtonSetCapacity = 50;
struct ButtonDefinition {
  std::string caption;  // at most 50 characters
  std::string glyph;    // "#n": picture n of ButtonPictures
  std::string command;
  std::string hint;
};
struct ButtonSetObj {
  std::vector<ButtonDefinition> buttons;
};
extern std::unique_ptr<ButtonSetObj> ButtonSet;
extern std::unique_ptr<PixCollObj> ButtonPictures;
extern std::unique_ptr<PixCollObj> StandardPictures;

// Screen metrics of the first step; the window layer sets it (unset: 96 dots per inch).
extern std::function<void()> ScreenMetricsHook;

void StartSystem();
void StopSystem();

// The start-up globals back to their first values (a process starts so; tests too).
void ClearStartGlobals();

// The steps, for the main window and tests.
void ReadCommandLine(std::string_view executable, const std::vector<std::string>& args);
void DefaultFileNames();
void CheckRequiredFiles();
void ReadConfigFile(std::string_view name);
// Reads a configuration file through without taking anything from it, its variables
// declared beside the global ones `variablesKept` or beside the predefined ones alone:
// false, with the failure said, when reading it would fail or a line has no configuration
// word.
bool CheckConfigFile(std::string_view name, bool variablesKept);
// The editor menus and the interface texts in the configuration's language: a Bulgarian
// main menu (its name ending in "BG") takes the "...BG" form of each file where one
// ships; any other takes the English files again.
void ChooseConfigurationLanguage();
// The file in the configuration's language: its "...BG" form when the configuration is
// Bulgarian and that file exists, else the file as named.
std::string ConfigurationLanguageFile(const std::string& file);
// "@name" is the text of that global variable (empty when there is none); other texts
// come back unchanged.
std::string ResolveAtName(std::string_view text);
// Loads a picture collection into the holder; a failure leaves it empty.
void LoadPictureHolder(std::unique_ptr<PixCollObj>& holder, std::string_view name);
void FreePictureHolder(std::unique_ptr<PixCollObj>& holder);

}  // namespace kv

