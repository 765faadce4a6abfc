#pragma once
// The dialogs that the node and drawing tools of the chart editor need from the window:
// the modal text editor of the scratch text file, the polygon question of a star, the
// picture choice of a plate, the option dialogs of texts and plates and the chart
// collection browser. Empty slots answer "cancelled", so the tools run without a window.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

struct RunTextOptions;
struct PlainTextOptions;
struct PlateOptions;

struct EditorToolDialogsRec {
  // The file edited modally; true on OK.
  std::function<bool(std::string_view file)> editTextFile;
  std::function<bool(int32_t& corners, int32_t& radius, int32_t& depth, bool& topEdge)> polygon;
  // The chosen picture file, empty when cancelled.
  std::function<std::string(std::string_view proposed)> choosePicture;
  std::function<bool(RunTextOptions& options, std::string& fontFile)> runTextOptions;
  std::function<bool(PlainTextOptions& options)> plainTextOptions;
  std::function<bool(PlateOptions& options)> plateOptions;
  // Browses the collection file; true when an item was taken into the scratch object.
  std::function<bool(std::string& file)> browseCollection;
};
extern EditorToolDialogsRec EditorToolDialogs;

// The scratch file through which new texts are typed, in the current folder.
constexpr std::string_view kTempTextFile = "TempTextLine.txt";

}  // namespace kv
