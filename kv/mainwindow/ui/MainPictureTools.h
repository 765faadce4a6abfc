#pragma once
// The main window's roads into the pixel editor and the print preview: the pixel editor
// on a picture collection (global command 7) or on the picture of a scene object, and
// the preview and printing of the main chart with its scene objects (global command 23).
#include <string>

namespace kv {

struct TKvObjSet;
struct TKvObject;

void RunMainPixelEditor(const std::string& file);
void RunMainPrintPreview();
// The object's still picture or movie frame through the pixel editor's Ok and Cancel;
// true when Ok brought a new picture back.
bool EditObjectPixels(TKvObjSet& set, TKvObject& object);

}  // namespace kv
