/*
 * Runs the import and export commands of the chart editor, from asking for a file name to showing
 * the errors that piled up. The file type number picks both the extension and the reader or
 * writer. An import appends to the main set and is undone as one step, while an export first asks
 * before replacing a file.
 */
#include "kv/editors/exchange/ExchangeCommands.h"

#include <memory>
#include <string>

#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/exchange/GCodeFile.h"
#include "kv/editors/exchange/HpglFile.h"
#include "kv/editors/exchange/IgesFile.h"
#include "kv/editors/exchange/Surfaces.h"
#include "kv/editors/exchange/VdlRecords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/BMFast.h"
#include "platform/Paths.h"

namespace kv {

// An empty result means that no dialog is installed or that the person cancelled.
std::string AskExchangeFileName(int32_t fileType, const std::string& proposed, bool save) {
  if (!EditorWindow.fileDialog) return {};
  const uint8_t gate = EditorRedrawGate;
  // The gate is zero only while the dialog is open; the caller's value is put back afterwards.
  EditorRedrawGate = 0;
  std::string chosen = EditorWindow.fileDialog(fileType, proposed, save);
  EditorRedrawGate = gate;
  if (chosen.empty()) return {};
  return ApplyFileExtension(chosen, FileTypeExtension(fileType), false);
}

bool MayReplaceFile(const std::string& name) {
  if (!platform::FileExists(name)) return true;
  // Without a way to ask, an existing file is not replaced.
  return EditorWindow.askYesNo && EditorWindow.askYesNo(GetSystemMessage(12), ReplaceFileQuestion(name));
}

namespace {

void ShowPendingErrors() {
  if (HasPendingError()) ShowCollectedErrors();
}

}  // namespace

void ImportRecordsCommand(int32_t fileType) {
  const std::string name = AskExchangeFileName(fileType, "", false);
  if (name.empty()) return;
  ClearAllPicks();
  // Objects beyond this count after the import are the new ones.
  const int32_t before = ChartEdit.mainSet ? ChartEdit.mainSet->count : 0;
  if (fileType == 22) ImportVdlRecords(name);
  if (fileType == 28) ImportHPGL(name);
  // The import may add thousands of objects; one undo takes them all back. A file that
  // added none keeps the last undo as it was.
  if (ChartEdit.mainSet && ChartEdit.mainSet->count > before) {
    SaveUndoOfAppended(before);
    if (ChartEdit.undoSelection) ClearIArray(*ChartEdit.undoSelection);  // nothing was picked before
  }
  UpdateSelectionFrame();
  ShowPendingErrors();
  RedrawChartEditor();
}

void ExportCommand(int32_t fileType) {
  const std::string base = CurrentEditorFile.empty() ? "noname" : CurrentEditorFile;
  const std::string name = AskExchangeFileName(fileType, ApplyFileExtension(base, FileTypeExtension(fileType), true), true);
  if (name.empty() || !MayReplaceFile(name)) return;
  if (fileType == 28) ExportHPGL(name);
  if (fileType == 33) {
    // The relief reads its heights from the rendered chart.
    std::unique_ptr<BMFast> relief;
    if (SurfaceSet & kSurfaceRelief) relief = RenderReliefPicture();
    // Only lent to the export: relief keeps ownership, so the global pointer is cleared again
    // before the picture is freed.
    ReliefPicture = relief.get();
    ExportGCode(name);
    ReliefPicture = nullptr;
    if (relief) RedrawChartEditor();
  }
  if (fileType == 34) ExportIGES(name);
  ShowPendingErrors();
}

}  // namespace kv
