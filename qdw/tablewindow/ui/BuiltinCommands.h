#pragma once
// The built-in menu items that work on the table of the grid: files, rows and columns,
// the block and its calculations, search, tools, text exchange, help and the column
// functions. Most compose one command line and run it as if typed.
#include <cstdint>
#include <functional>
#include <string>

class QDialog;

namespace qdw {

class TForm4;

// False for a tag that names none of these items.
bool RunMoreBuiltinCommands(TForm4& form, int32_t tag);

// Where the items' file dialogs and outside viewers lead; tests replace them. A file
// dialog gives a name or "" for Cancel.
struct BuiltinCommandRoads {
  std::function<std::string(const std::string& title, bool save)> chooseFile;
  // A message that only informs (no match, replaced count, about).
  std::function<void(const std::string& caption, const std::string& text)> inform;
  // A modal box that only shows something (the about box); empty runs it.
  std::function<void(QDialog& box)> showBox;
};
BuiltinCommandRoads& BuiltinRoads();
// A message that only informs, by the road above.
void Inform(const std::string& caption, const std::string& text);

}  // namespace qdw
