#pragma once
// The grid's popup menu and the grid setting commands (numbers such as 1103, the
// vertical scroll bar) that its items, the grid's keys, replayed events and programs run.
#include <cstdint>
#include <functional>
#include <string>

class QMenu;

namespace qdw {

class TForm4;

struct GridSettingsState {
  uint8_t builtinMenu = 1;
  uint8_t languageMenu = 0;
  uint8_t nomenclatureEditing = 1;
  int32_t secondFontSize = 10;
  int32_t lockAttempts = 0;  // of the edit lock, per run
  std::string stateFile;     // the state file loaded or saved last
  // Tests: called with the menu just before it is shown.
  std::function<void(QMenu&)> popupShown;
};
extern GridSettingsState GridSettings;

// a: for switches 0 toggles, 1 sets, 2 clears; for numbers 0 asks and 1 sets b. False
// for a number the grid does not have (9000 with a setting it does not have).
bool RunGridMenuCommand(TForm4& form, int32_t number, int32_t a, int32_t b);
// Variable 3 takes the setting's value; false for a setting the grid does not have.
bool QueryGridSetting(TForm4& form, int32_t number);
void ShowGridPopupMenu(TForm4& form, int32_t x, int32_t y);

// The state file: mode 1 loads `name` (".SYS" when it has no extension), 2 saves it.
// False with the errors left pending.
bool TransferStateFile(TForm4& form, int32_t mode, std::string name);
// The defaults, keeping the languages and whether the user toolbar shows.
void ResetStateKeepingLanguages();
// A program's state command: 1 loads and reapplies the state to the window (table
// settings, languages, menus), 2 saves, 3 resets; failures stay pending for the program.
void RunStateFileCommand(TForm4& form, int32_t mode, const std::string& name);

}  // namespace qdw
