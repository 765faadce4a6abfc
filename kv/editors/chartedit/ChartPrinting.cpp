#include "kv/editors/chartedit/ChartPrinting.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/GIFBase.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/RecordFile.h"

namespace kv {

int32_t PreviewCanvasKind = 1;
int32_t PreviewOrientation = 0;
uint8_t PrintSceneObjectsFlag = 0;
int32_t PaperKind = 0;
uint8_t PrintBusy = 0;
std::function<void(BMFast& target)> PrintSceneObjectsHook;

namespace {

// The view that maps `world` onto a target of width x height, set up for the time it
// lives; the view that was there comes back.
class PageView {
 public:
  PageView(const IRectObj& world, int32_t width, int32_t height) {
    PushPlotState();
    SaveChartView(saved_);
    const double worldWidth = world.width > 0 ? world.width : double(world.x2) - world.x1;
    if (worldWidth > 0) ViewZoom = width / worldWidth;
    GetMidPoint({world.x1, world.y1}, {world.x2, world.y2}, ViewOrigin);
    InitIRect(ChartPaintArea, 0, 0, width - 1, height - 1);
    SetChartViewRect({0, 0, width - 1, height - 1});
  }
  ~PageView() {
    SetPlotTargetMode(0);
    PlotContext.bitmap.reset();
    RestoreChartView(saved_);
    SetChartViewRect({ChartPaintArea.x1, ChartPaintArea.y1, ChartPaintArea.x2, ChartPaintArea.y2});
    PopPlotState();
  }
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

 private:
  ChartViewState saved_;
};

void RenderSet() {
  SetPlotPenMode(pmCopy);
  if (ChartEdit.mainSet) ObjSetRender(*ChartEdit.mainSet);
  // The render shows its progress in the editor's bar, which an export or a print left
  // standing at the last object drawn: the bar goes once the page is done.
  if (EditorWindow.progress) EditorWindow.progress(0, false);
}

}  // namespace

PrintPageGeometry ComputePrintPage(double printerWidth, double printerHeight, int32_t orientation) {
  PrintPageGeometry g;
  const double printableW = orientation == 1 ? kPrintableHeightMm : kPrintableWidthMm;
  const double printableH = orientation == 1 ? kPrintableWidthMm : kPrintableHeightMm;
  g.pageWidth = printerWidth;
  g.pageHeight = printerHeight;
  const double s1 = printerHeight / printableH, s2 = printerWidth / printableW;
  if (s1 > 0 && std::abs(s1 - s2) / s1 < 0.025) g.pageWidth = printableW * s1;
  g.previewWidth = RoundClampInt32(printableW * kPreviewLongSide / kPrintableHeightMm);
  g.previewHeight = RoundClampInt32(printableH * kPreviewLongSide / kPrintableHeightMm);
  return g;
}

void RenderChartArea(const IRectObj& world, BMFast& target, int32_t background, bool scene, int32_t width) {
  if (target.width <= 0 || target.height <= 0) return;
  PageView view(world, width > 0 ? std::min(width, target.width) : target.width, target.height);
  PlotContext.bitmap = std::make_unique<BMFast>();
  InitBMFast(*PlotContext.bitmap, target.width, target.height, target.bytesPerPixel);
  SetPlotTargetMode(1);
  BMFast& b = *PlotContext.bitmap;
  DrawBMFastRect(b, 0, 0, b.width - 1, b.height - 1, background < 0 ? 0xFFFFFF : background, true);
  RenderSet();
  if (scene && PrintSceneObjectsHook) PrintSceneObjectsHook(b);
  CopyBMFastPixels(target, b);
}

void RenderChartAreaOnCanvas(const IRectObj& world, TCanvas& canvas, int32_t width, int32_t height, bool scene) {
  if (width <= 0 || height <= 0) return;
  PageView view(world, width, height);
  PlotContext.canvas = &canvas;
  SetPlotTargetMode(0);
  RenderSet();
  if (scene && PrintSceneObjectsHook) {
    // Scene objects draw into bitmaps: the page so far goes into one and comes back.
    BMFast b;
    InitBMFast(b, width, height, 4);
    for (int32_t y = 0; y < b.height; ++y)
      for (int32_t x = 0; x < b.width; ++x) PokeBMFastPixel(b, x, y, canvas.Pixel(x, y));
    if (!canvas.KeepsShapes()) {
      PrintSceneObjectsHook(b);
      canvas.DrawBitmap(b, 0, 0, b.width, b.height, 0, 0);
      return;
    }
    // A page of shapes takes back only what the scene objects drew, so the shapes under
    // them are not covered by the paper the canvas reads there.
    BMFast before;
    CloneBMFast(before, b);
    PrintSceneObjectsHook(b);
    for (int32_t y = 0; y < b.height; ++y)
      for (int32_t x = 0; x < b.width; ++x)
        if (PeekBMFastPixel(b, x, y) != PeekBMFastPixel(before, x, y)) canvas.SetPixel(x, y, PeekBMFastPixel(b, x, y));
  }
}

namespace {

// A failed save's text with the file named once: a write's failure names it already.
std::string SaveFailureText(const std::string& what, std::string_view fileName) {
  std::string text = what;
  if (text.find(fileName) == std::string::npos) text += ": " + std::string(fileName);
  return text;
}

}  // namespace

bool ExportChartImage(const IRectObj& world, int32_t width, int32_t height, int32_t background,
                      std::string_view fileName, int32_t bytesPerPixel) {
  const int type = FileTypeOfName(fileName);
  if (type != 7 && type != 21 && type != 27) {
    ShowMessageWindow("Kv", ConfigurationSays("Unknown file type ", "Непознат вид файл ") + std::string(fileName));
    return false;
  }
  if (width < 1 || height < 1) {
    ShowMessageWindow("Kv", ConfigurationSays("The picture size must be at least 1 x 1: ", "Картината трябва да е поне 1 x 1: ") +
                                std::to_string(width) + " x " +
                                std::to_string(height));
    return false;
  }
  // A bitmap file's size is known before it is drawn: one its disk cannot hold is not begun.
  if (type == 7) {
    const int64_t bytes = 54 + int64_t{height} * ((int64_t{width} * (bytesPerPixel == 3 ? 3 : 4) + 3) / 4 * 4);
    int why = 0;
    if (const int64_t room = platform::RoomForNewFile(fileName, &why); room >= 0 && bytes > room) {
      ShowMessageWindow("Kv", DiskRoomText(fileName, bytes, room, why));
      return false;
    }
  }
  BMFast b;
  try {
    // A bitmap's width is even; an odd width asked for is drawn one column wider, the
    // world mapped onto the columns asked, and the spare column dropped before saving.
    InitBMFast(b, CheckedAdd(width, width & 1), height, bytesPerPixel == 3 ? 3 : 4);
  } catch (const RangeError&) {
    ShowMessageWindow("Kv", ConfigurationSays("The picture is too big: ", "Картината е твърде голяма: ") + std::to_string(width) +
                                " x " + std::to_string(height));
    return false;
  }
  RenderChartArea(world, b, background, false, width);
  KeepBMFastColumns(b, width);
  try {
    if (type == 7)
      SaveBMFastBmp(b, fileName);
    else if (type == 21)
      SaveBMFastJpeg(b, fileName);
    else
      SaveBMFastGif(b, fileName);
  } catch (const BMFastFileError& e) {
    ShowMessageWindow("Kv", SaveFailureText(e.what(), fileName));
    return false;
  } catch (const GIFException& e) {
    ShowMessageWindow("Kv", SaveFailureText(GIFReasonText(e.what()), fileName));
    return false;
  }
  return true;
}

bool ExportChartObjectImage(std::string_view fileName, const KvChartObject& object, int32_t width, int32_t height,
                            int32_t background) {
  IRectObj r;
  ChartObjectBounds(object, r);
  UpdateIRectSize(r);
  const double rw = r.width, rh = r.height;
  // The height keeps the width's proportion to it, with the two pixels of the edges.
  const int64_t h = rw != 0 ? int64_t{RoundClampInt32(rw * (rh / rw))} + 2 : int64_t{r.height};
  r.y2 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{r.y1} + h - 1, INT32_MIN, INT32_MAX));
  UpdateIRectSize(r);
  if (width == 0) {
    width = RoundClampInt32(r.width * ViewZoom);
    height = RoundClampInt32(r.height * ViewZoom);
  }
  return ExportChartImage(r, width, height, background, fileName, 4);
}

}  // namespace kv
