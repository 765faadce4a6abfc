#pragma once
// The open and save dialogs of the picture windows: filtered by a file type of the type
// table, starting in the working folder when the name has no folder of its own.
#include <string>

class QWidget;

namespace kv {

// On OK `name` is the chosen file, relative to the working folder where it lies inside
// it. Either dialog takes a typed name as it stands (the caller adds an extension and
// checks the file), and a save dialog never asks about an existing file: the caller
// asks in its own words.
bool RunPictureFileDialog(QWidget* parent, std::string& name, int fileType, bool save);

}  // namespace kv
