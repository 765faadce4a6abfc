#pragma once
// The chart editor's pictures of its drawing: the rubber band's screen area onto the
// clipboard, its world area into a BMP, JPEG or GIF file of a chosen size, the whole
// view as an enhanced metafile of its figures and texts (clipboard or file), and the settings and start of the
// drilling-holes export. The dialogs and the clipboard are the window's.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kv/graphics/BMFast.h"

namespace kv {

struct ChartImageWindowHooks {
  // The export dialog: size, bytes per pixel, file and background; true on OK.
  std::function<bool(int32_t& width, int32_t& height, int32_t& depth, std::string& file, int32_t& background)>
      askExportBitmap;
  std::function<bool(int32_t& width, int32_t& height, std::string& file)> askExportMetafile;
  std::function<void(const BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2)> copyToClipboard;
  // An enhanced metafile onto the clipboard; false when the clipboard did not take it.
  std::function<bool(const std::string& metafile)> metafileToClipboard;
  std::function<double()> screenPixelsPerInch;
};
extern ChartImageWindowHooks ChartImageWindow;

struct HoleSettingsRec {
  std::string file;
  std::string prefix;
  int32_t size = 0;
};
extern HoleSettingsRec HoleSettings;

void ExecCopyViewToClipboard();
// File types 7 BMP, 21 JPG, 27 GIF.
void ExecExportRegionImage(int32_t fileType);
// 0 the clipboard, 1 a file.
void ExecEmfExport(int32_t mode);
void ExecSetHoleSettings();
// 0 marks the holes in the drawing, 1 writes the holes file.
void ExecCreateHoleFile(int32_t mode);

}  // namespace kv
