#pragma once
// Drawing the chart elsewhere than in its view: the print page's geometry, the page or
// any world rectangle rendered into a bitmap (with the main window's scene objects
// when asked), and the export of a rectangle or of one object as a BMP, JPEG or GIF
// file. The shared view is saved before and given back after, so the view that was
// showing is unchanged.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/IRect.h"

namespace kv {

class TCanvas;
struct KvChartObject;

// Set by the callers of the print preview.
extern int32_t PreviewCanvasKind;   // 1 through the plot bitmap, else onto the canvas
extern int32_t PreviewOrientation;  // 0 portrait, 1 landscape
extern uint8_t PrintSceneObjectsFlag;
extern int32_t PaperKind;
extern uint8_t PrintBusy;
// Draws the main window's scene objects over a page (the main window fills it).
extern std::function<void(BMFast& target)> PrintSceneObjectsHook;

// The one paper: A4, 201 x 287 mm printable in portrait.
constexpr const char* kPaperA4 = "A4 210x297 mm";
constexpr double kPrintableWidthMm = 201;
constexpr double kPrintableHeightMm = 287;
constexpr int32_t kPreviewLongSide = 330;

struct PrintPageGeometry {
  double pageWidth = 0;  // printer pixels
  double pageHeight = 0;
  int32_t previewWidth = 0;  // screen pixels
  int32_t previewHeight = 0;
};
// A printer whose two scales differ by less than 2.5 % is taken as square: the page
// width follows the height's scale.
PrintPageGeometry ComputePrintPage(double printerWidth, double printerHeight, int32_t orientation);

// Renders the main object set in `world` onto the target (its whole size, or its first
// `width` columns), filled with `background` first (negative: white). Through the plot
// bitmap, or, with a canvas, straight onto it. Scene objects follow when `scene` is set.
void RenderChartArea(const IRectObj& world, BMFast& target, int32_t background, bool scene, int32_t width = 0);
void RenderChartAreaOnCanvas(const IRectObj& world, TCanvas& canvas, int32_t width, int32_t height, bool scene);

// Writes `world` as a picture of exactly width x height pixels by the name's type (BMP,
// JPG or GIF); any other type writes nothing and says "Unknown file type ". False when nothing
// was written.
bool ExportChartImage(const IRectObj& world, int32_t width, int32_t height, int32_t background,
                      std::string_view fileName, int32_t bytesPerPixel);
// One object's area; a width of 0 takes both sizes from the object at the current zoom.
bool ExportChartObjectImage(std::string_view fileName, const KvChartObject& object, int32_t width, int32_t height,
                            int32_t background);

}  // namespace kv
