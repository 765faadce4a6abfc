#pragma once
// Routines the windows of the main program share: the row of picture buttons, combo-box
// histories kept in a HardStack, filling a paint box, enabling whole menus, and the open
// and save dialogs filtered by a file's extension.
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "kv/foundation/ButtonSet.h"

class QComboBox;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace kv {

struct HardStack;
class TPaintBox;

// Called with the clicked button; its "tag" property holds the record index.
using ButtonClickHandler = std::function<void(QPushButton*)>;

void CreateButtonRow(QWidget* form, const ButtonSet* set, int32_t leftX, const ButtonClickHandler& handler,
                     int32_t top, int32_t height);
QPushButton* CreateButton(QWidget* form, const ButtonRecord& record, int32_t index, const ButtonClickHandler& handler,
                          int32_t height, int32_t& width, int32_t top, int32_t left);

void ShowStackInMemo(const HardStack& stack, QPlainTextEdit* memo);
void AddComboHistory(QComboBox* combo, std::string_view text);
void LoadComboFromStack(HardStack& stack, QComboBox* combo);
void SaveComboToStack(HardStack& stack, QComboBox* combo);

void FillPaintBox(TPaintBox* box, int32_t color);
void FillPaintBoxSolid(TPaintBox* box, int32_t color);
void EnableMenuItems(QMenu* menu, bool flag);
void EnableMainMenuItems(QMenuBar* menu, bool flag);

// "Files of Type  (*.EXT)|*.EXT|All files (*.*)|*.*" for the name's extension.
std::string MakeChooseFileFilter(std::string_view name);
void ChooseFileToOpen(std::string& name, bool& chosen, int32_t& code);
// Where the person's own programs are: the folder scripts/run was given in, else the
// working folder; never the program folder a file chooser would remember.
QString PersonsFolder();
void ChooseFileToSave(std::string& name, bool& chosen);

}  // namespace kv
