#pragma once
// The program's numbered screen cursors, loaded from cursor files beside the program.
#include <QCursor>
#include <cstdint>
#include <string>

namespace kv {

// Loads a Windows cursor file (.CUR, or an icon file) with its hot spot; false when the
// file cannot be read as one.
bool ReadCursorFile(const std::string& nativePath, QCursor& out);
// Cursor `number`, or the arrow when none was loaded under it.
QCursor ScreenCursor(int32_t number);
// Makes LoadCursorFile install its cursors here.
void InstallCursorFiles();
// Forgets every loaded cursor.
void ClearScreenCursors();

}  // namespace kv
