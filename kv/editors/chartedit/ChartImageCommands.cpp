/*
 * Turns parts of the editor's view into pictures and starts the drilling-holes export. The region
 * commands work from the shared RubberBand and reset it once they go through; a cancelled region
 * export keeps it and draws it again. Dialogs and clipboard are reached through hooks that may be
 * empty, so each is tested before it is called. HoleSettings carries the typed file, prefix and
 * size from the settings command to the hole command.
 */
#include "kv/editors/chartedit/ChartImageCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/ChartPrinting.h"
#include "kv/editors/chartedit/EditCommandSupport.h"
#include "kv/editors/exchange/GCodeFile.h"
#include "kv/editors/exchange/MetafileWriter.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"

namespace kv {

ChartImageWindowHooks ChartImageWindow;
HoleSettingsRec HoleSettings;

namespace {

void ToggleBand() {
  DrawRubberBand();
  if (EditorWindow.showView) EditorWindow.showView();
}

// An existing file is refused when no question can be asked, so a missing askYesNo hook means no
// overwrite.
bool MayOverwriteImage(const std::string& name) {
  if (!platform::FileExists(name)) return true;
  if (!EditorWindow.askYesNo) return false;
  return EditorWindow.askYesNo(GetSystemMessage(12), ReplaceFileQuestion(name));
}

}  // namespace

void ExecCopyViewToClipboard() {
  if (!RubberBand || !PlotContext.canvas) return;
  // The band has to come off the view before the pixels are read, or its lines would be copied
  // into the picture.
  ToggleBand();
  IRectObj band = *RubberBand;
  NormalizeIRect(band);
  TCanvas& c = *PlotContext.canvas;
  BMFast b;
  // The bitmap is as large as the canvas, so band coordinates index it directly; an odd width is
  // rounded up to even, 801 becoming 802.
  InitBMFast(b, c.Width() + c.Width() % 2, c.Height(), 4);
  // The band may reach past the canvas, so the loops are clipped to it, while the hook below gets
  // the normalized but unclipped corners.
  for (int32_t y = std::max(band.y1, 0); y <= band.y2 && y < c.Height(); ++y)
    for (int32_t x = std::max(band.x1, 0); x <= band.x2 && x < c.Width(); ++x) PokeBMFastPixel(b, x, y, c.Pixel(x, y));
  if (ChartImageWindow.copyToClipboard) ChartImageWindow.copyToClipboard(b, band.x1, band.y1, band.x2, band.y2);
  RubberBand.reset();
}

void ExecExportRegionImage(int32_t fileType) {
  if (!RubberBand) return;
  if (!ChartImageWindow.askExportBitmap) return EditorNotAvailable("The export dialog");
  ToggleBand();
  int32_t w = RubberBand->width - 1, h = RubberBand->height - 1, depth = 4, background = 0xFFFFFF;
  std::string name = ApplyFileExtension("SAMPLE", FileTypeExtension(fileType), true);
  // The dialog changes all five values in place. On cancel or a refused overwrite the band is
  // drawn again, undoing the toggle above.
  if (!ChartImageWindow.askExportBitmap(w, h, depth, name, background) || !MayOverwriteImage(name)) return ToggleBand();
  IRectObj r;
  MapIRectToWorld(*RubberBand, r);
  UpdateIRectSize(r);
  // The world area takes the picture's proportions.
  const double rw = r.width;
  // The height follows from the world width and the picture's ratio: 2000 units wide for 400 x 300
  // pixels gives 1500 + 2 = 1502. A zero picture width would divide by zero, so the area then
  // keeps its own height. The sum is made in 64 bits and clamped on the next line.
  const int64_t rh = w != 0 ? int64_t{RoundClampInt32(rw * h / w)} + 2 : int64_t{r.height};
  r.y2 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{r.y1} + rh - 1, INT32_MIN, INT32_MAX));
  UpdateIRectSize(r);
  // The frame has done its work: it is not left drawn over the view.
  RubberBand.reset();
  if (EditorWindow.showView) EditorWindow.showView();
  ExportChartImage(r, w, h, background, name, depth);
}

void ExecEmfExport(int32_t mode) {
  if (RubberBand) {
    ToggleBand();
    RubberBand.reset();
  }
  const int32_t w = ScreenViewRect.Right - ScreenViewRect.Left + 1;
  const int32_t h = ScreenViewRect.Bottom - ScreenViewRect.Top + 1;
  if (mode == 1) {
    if (!ChartImageWindow.askExportMetafile) return EditorNotAvailable("The export dialog");
    const double dpi = ChartImageWindow.screenPixelsPerInch ? ChartImageWindow.screenPixelsPerInch() : 96;
    // At 96 dots per inch a pixel is about 0.2646 mm, so a view 800 pixels wide is offered as 212
    // mm. The same 96 stands in when the hook is missing or returns no positive value.
    const double mmPerPixel = 25.4 / (dpi > 0 ? dpi : 96);
    int32_t mw = RoundClampInt32(w * mmPerPixel), mh = RoundClampInt32(h * mmPerPixel);
    std::string name = "sample.emf";
    if (!ChartImageWindow.askExportMetafile(mw, mh, name)) return;
    if (mw < 1 || mh < 1) return EditorMessage(ConfigurationSays("The picture size must be at least 1 x 1", "Картината трябва да е поне 1 x 1"));
    if (!MayOverwriteImage(name)) return;
    if (w < 1 || h < 1) return;
    const int32_t code =
        platform::WriteFileReplacing(name, DrawViewMetafile(w, h, CheckedMul(mw, 100), CheckedMul(mh, 100)));
    if (code != 0) {
      // The writer returns its code, and it is stored in IoErrorCode before ReportIoError is
      // called with the file name.
      IoErrorCode = code;
      ReportIoError(name);
      ShowCollectedErrors();
    }
    return;
  }
  if (w < 1 || h < 1) return;
  const std::string emf = DrawViewMetafile(w, h, CheckedMul(w, 100), CheckedMul(h, 100));
  if (ChartImageWindow.metafileToClipboard && !ChartImageWindow.metafileToClipboard(emf))
    EditorMessage(ConfigurationSays("The clipboard did not take the metafile", "Клипбордът не прие метафайла"));
}

void ExecSetHoleSettings() {
  if (!EditorWindow.askText) return EditorNotAvailable("The text entry");
  // Unset fields are shown with defaults, which enter HoleSettings when the answer is accepted.
  const std::string file = HoleSettings.file.empty() ? "\\HOLES.TAP" : HoleSettings.file;
  const std::string prefix = HoleSettings.prefix.empty() ? "*" : HoleSettings.prefix;
  const int32_t size = HoleSettings.size == 0 ? 2000 : HoleSettings.size;
  std::string text = file + "/" + prefix + "/" + std::to_string(size);
  if (!EditorWindow.askText(ConfigurationSays("File[.TAP]/prefix/size", "Файл[.TAP]/префикс/размер"),
                            ConfigurationSays("Example: \"HOLES1.TAP / hole / 2400\" (prefix * is not taken into account)",
                                              "Пример: \"HOLES1.TAP / отвор / 2400\" (ако префикс=*, не се "
                                              "взема предвид)"),
                            text))
    return;
  // The answer is cut at its first two slashes: "A/hole/2400" gives file A, prefix hole and size
  // 2400.
  const TextSplit first = SplitTextAtChar(text, '/');
  const std::string newFile = ApplyFileExtension(first.head, "TAP", false);
  const TextSplit rest = SplitTextAtChar(first.tail, '/');
  const std::string sizeText = TrimText(rest.tail);
  char* end = nullptr;
  const long v = std::strtol(sizeText.c_str(), &end, 10);
  // The whole size text must be a number, so "2400mm" is refused. Nothing has been stored yet, and
  // a refused answer leaves the old settings intact.
  if (sizeText.empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return RefuseTypedAnswer(text);
  HoleSettings.file = newFile;
  HoleSettings.prefix = TrimText(rest.head);
  HoleSettings.size = static_cast<int32_t>(v);
}

void ExecCreateHoleFile(int32_t mode) {
  const std::string& prefix = HoleSettings.prefix;
  if (mode == 1) {
    if (!EditorWindow.fileDialog) return EditorNotAvailable("The file dialog");
    const std::string name = EditorWindow.fileDialog(33, HoleSettings.file, true);
    // The editor's save dialogs leave the question about an existing file to the editor.
    if (name.empty() || !MayOverwriteImage(name)) return;
    HoleSettings.file = name;
    ExportGCodeHoles(name, prefix, HoleSettings.size, true);
  } else {
    // Marking the holes changes the drawing, so this branch needs an undo step and a redraw;
    // writing the file needs neither.
    SaveUndo();
    ExportGCodeHoles(HoleSettings.file, prefix, HoleSettings.size, false);
    RedrawChartEditor();
  }
  if (HasPendingError()) ShowCollectedErrors();
}

}  // namespace kv
