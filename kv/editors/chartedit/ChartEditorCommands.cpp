/*
 * Turns command words, toolbar buttons and keys into calls of the editor's operations, and decides
 * when the editor may close. A typed word is looked up in one static table of actions, while
 * buttons and keys go through switches that pick a work mode, a view mode or an operation. The
 * three roads share the global editor state: ChartEdit.workMode, the modes kept in Remembered
 * while a tool button is down, and EditorClosing. That flag must be set before the window is
 * closed, because it makes the close query pass without asking. Dialogs are reached through the
 * EditorWindow hooks, which are tested before use.
 */
#include "kv/editors/chartedit/ChartEditorCommands.h"

#include <cmath>
#include <functional>

#include "kv/chart/editing/AlignObjects.h"
#include "kv/chart/contours/Contour.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/editing/NodeCommands.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartDocument.h"
#include "kv/editors/chartedit/ChartEditorMouse.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartChannelCommands.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/ChartGeometryCommands.h"
#include "kv/editors/chartedit/ChartImageCommands.h"
#include "kv/editors/chartedit/ChartNodeCommands.h"
#include "kv/editors/chartedit/ChartPlacementCommands.h"
#include "kv/editors/chartedit/ChartObjectCommands.h"
#include "kv/editors/chartedit/Dimensions.h"
#include "kv/editors/chartedit/DrawTools.h"
#include "kv/editors/chartedit/EditorOperations.h"
#include "kv/editors/chartedit/TeleportList.h"
#include "kv/editors/exchange/ExchangeCommands.h"
#include "kv/editors/exchange/Surfaces.h"
#include "kv/editors/exchange/WebMap.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

namespace {

using Action = std::function<void()>;

// One row of the command table. The word must be written in capitals, since it is compared with
// text that has already been upper-cased.
struct CommandWord {
  const char* word;
  Action action;
};

// Serves both the ALLIGNOBJECTS word and the SBAlign button. The frame is updated before the
// redraw so that the picture shows it around the objects where they now stand.
void ExecAlign() {
  ExecAlignObjects();
  UpdateSelectionFrame();
  RedrawChartEditor();
}

// The contour commands of node editing change the current contour, then the view.
Action Node(void (*command)()) {
  // The function pointer is captured by value: the action lives on in the static table long after
  // this call has returned.
  return [command] {
    command();
    RedrawChartEditor();
  };
}

// The dialog works on a copy, so a cancel leaves EditorScope untouched and nothing is applied.
void ExecSetScope() {
  if (!EditorWindow.scopeDialog) return EditorNotAvailable("The scope dialog");
  ScopeSettings s = EditorScope;
  if (!EditorWindow.scopeDialog(s)) return;
  EditorScope = s;
  ApplyEditorScope(EditorScope);
  RedrawChartEditor();
}

// The dialog deals in the whole number n of a scale 1:n, the reciprocal of the zoom: a zoom of
// 0.04 is offered as 25, and an answer of 50 sets 0.02. A zoom that is not positive is offered as
// 1, which avoids the division, and an answer of zero or less is refused for the same reason.
void ExecSetScale() {
  if (!EditorWindow.scaleDialog) return EditorNotAvailable("The scale dialog");
  int32_t n = ViewZoom > 0 ? RoundClampInt32(1.0 / ViewZoom) : 1;
  if (!EditorWindow.scaleDialog(n) || n <= 0) return;
  SetEditorZoom(1.0 / n);
}

// As with the scope, the dialog changes a copy of the origin, and only an accepted answer reaches
// the view.
void ExecSetReper() {
  if (!EditorWindow.reperDialog) return EditorNotAvailable("The reference point dialog");
  IPoint p = ViewOrigin;
  if (!EditorWindow.reperDialog(p)) return;
  SetEditorViewOrigin(p);
}

void ExecSetEditorOptions() {
  if (!EditorWindow.optionsDialog) return EditorNotAvailable("The editor options dialog");
  EditorWindow.optionsDialog(EditorOptions);
  // Smoothing reaches the plotter only for canvas kind 1; other kinds get 0 whatever the option
  // says. The dialog's outcome is not looked at, so this also runs after a cancel, and then simply
  // derives the value again.
  PlotContext.smoothing = EditorOptions.canvasKind == 1 ? EditorOptions.smoothLines : 0;
  RedrawChartEditor();
}

// The question comes first because the new document drops the old one. A cancelled question or a
// failed save stops the command here.
void ExecNew() {
  if (!AskSaveChanges()) return;
  NewChartDocument(true);
}

// The query sets EditorClosing when it agrees, so a second query made while the window closes
// passes without asking the user again.
void ExecExit() {
  if (EditorCloseQuery() && EditorWindow.closeWindow) EditorWindow.closeWindow();
}

// Mode 0 expands the linked charts that overlap the first selected object's bounds; mode 2 would
// take just those lying inside them.
void ExecImportRegion() {
  ImportLinkedRegion(0);
  RedrawChartEditor();
}

void ExecExpress() {
  if (ExpressionWindowHook) return ExpressionWindowHook();
  EditorNotAvailable("The expression window");
}

// Built on the first call and kept for the whole run. Lambdas fix the arguments where one
// operation serves several words, as the export of file kinds 7, 21 and 27 does. The row order is
// also the order in which ChartEditorCommandWords lists the words.
const std::vector<CommandWord>& Table() {
  static const std::vector<CommandWord> table = {
      {"SETSCOPE", ExecSetScope},
      {"SETSCALE", ExecSetScale},
      {"SETREPER", ExecSetReper},
      {"SETEMPTYFILL", SetEmptyFill},
      {"SETVEOPTIONS", ExecSetEditorOptions},
      {"SETCOLORFILL", SetColorFill},
      {"SETLINEARFILL", SetLinearFill},
      {"SETCOLORLINE", SetColorLine},
      {"SETCHANELAXELINE", SetChanelAxeLine},
      {"SETSTYLEDCOLORLINE", SetStyledColorLine},
      {"SETEMPTYLINE", SetEmptyLine},
      {"COPYVIEWTOCLIPBOARD", ExecCopyViewToClipboard},
      {"EXPORTASBITMAP", [] { ExecExportRegionImage(7); }},
      {"EXPORTASJPG", [] { ExecExportRegionImage(21); }},
      {"EXPORTASGIF", [] { ExecExportRegionImage(27); }},
      {"COPYASEMFCLIP", [] { ExecEmfExport(0); }},
      {"SAVEASEMFCLIP", [] { ExecEmfExport(1); }},
      {"PASTEFROMEMFCLIP", [] { OpenChartDialog(20, false, true); }},
      {"UNDO", RestoreUndoInEditor},
      {"REDO", RestoreRedoInEditor},
      {"NEW", ExecNew},
      {"LOAD", [] { OpenChartDialog(9, true, false); }},
      {"SAVE", [] { SaveChart(); }},
      {"SAVEAS", [] { SaveChartAs(1); }},
      {"PRINT", PrintChartCommand},
      {"EXPORT", [] { SaveChartAs(2); }},
      {"EXPORTREGION", [] { SaveChartAs(3); }},
      {"IMPORT", [] { OpenChartDialog(9, false, false); }},
      {"IMPORTEMF", [] { OpenChartDialog(20, false, false); }},
      {"IMPORTVDL", [] { ImportRecordsCommand(22); }},
      {"IMPORTHPGL2", [] { ImportRecordsCommand(28); }},
      {"EXPORTHPGL2", [] { ExportCommand(28); }},
      {"EXPORTGCODE", [] { ExportCommand(33); }},
      {"EXPORTIGES", [] { ExportCommand(34); }},
      {"EXIT", ExecExit},
      {"EDITOBJECT", EditSelectedObject},
      {"BRINGTOFRONT", BringToFront},
      {"BRINGTOBACK", BringToBack},
      {"SWAPPOSITION", SwapPosition},
      {"CONVERTTOLINE", [] { ExecConvertNodes(kNodeStraight); }},
      {"CONVERTTOCURVE", [] { ExecConvertNodes(kNodeCurve); }},
      {"CONVERTTOSMOOTH", [] { ExecConvertNodes(kNodeSmooth); }},
      {"CONVERTTOSYMMET", [] { ExecConvertNodes(kNodeSymmetric); }},
      {"INSERTCHANNODE", ExecInsertNode},
      {"NOISECHANNODE", ExecNoiseChanNode},
      {"NOISECHANNEL", ExecNoiseChanel},
      {"SMOOTHCHANNODE", ExecSmoothChanNode},
      {"CLEARCHANNAMES", ExecClearChanNames},
      {"DELETECHANNODE", ExecDeleteNodes},
      {"COPYCHANNODE", ExecCopyNodes},
      {"PASTECHANNODE", ExecPasteNodes},
      {"EDITCHANNODE", ExecEditChanNode},
      {"GROUPOBJECTS", GroupObjects},
      {"UNGROUPOBJECTS", UngroupObjects},
      {"ALLIGNOBJECTS", ExecAlign},
      {"ALLIGNBYLINE", [] {}},
      {"CREATECONVEXENV", CreateConvexEnvelope},
      {"CREATEDIAMETER", CreateDiameter},
      {"CREATEMEASURE", AddLengthDimensionAtNode},
      {"CREATEANGLEMEASURE", AddAngleDimensionAtNode},
      {"CONT_REPER", Node(SetContourStartAtNode)},
      {"CONT_CHANGEDIR", [] { ExecReverseContours(0); }},
      {"CONT_SMOOTH", Node([] { SmoothCurrentContour(false, false); })},
      {"CONT_SMOOTHREP", Node([] { SmoothCurrentContour(true, false); })},
      {"CONT_SMOOTHRANGE", Node([] { SmoothCurrentContour(false, true); })},
      {"CONT_GETLENGTH1", [] { ShowContourLength(1); }},
      {"CONT_GETLENGTH2", [] { ShowContourLength(2); }},
      {"CONT_PARTTOCURVE", Node(FitCurveToPickedNodes)},
      {"CONT_IRONSMOOTH", Node(RoundCurrentContour)},
      {"CONT_REMOVECOLINEAR", Node(DropCurrentCollinearNodes)},
      {"CONT_CURVETOLINES", Node(FlattenCurrentContour)},
      {"ALL_CURVETOLINES", AllCurvesToLines},
      {"EXPRESS", ExecExpress},
      {"SETNODEXY", [] { ExecSetNodeXY(false); }},
      {"SETNODEOFFSET", ExecSetNodeOffset},
      {"COPYTOCLIP", CopyToClip},
      {"PASTEFROMCLIP", PasteFromClip},
      {"IMPORTREGION", ExecImportRegion},
      {"EXPORTMAPFILEDATA", ExportMapFileData},
      {"SETNODEXYREL", [] { ExecSetNodeXY(true); }},
      {"SETOBJECTXY", [] { ExecPlaceSelection(PlaceKind::Corner); }},
      {"SETOBJECTCENTERXY", [] { ExecPlaceSelection(PlaceKind::Centre); }},
      {"SETOBJECTCENTER", [] { ExecPlaceSelection(PlaceKind::Centre); }},
      {"SETOBJECTXYREL", [] { ExecPlaceSelection(PlaceKind::Offset); }},
      {"SETOBJECTXYSIZE", [] { ExecPlaceSelection(PlaceKind::Size); }},
      {"SETOBJECTXYSIZEREL", [] { ExecPlaceSelection(PlaceKind::SizeFactors); }},
      {"SETOBJECTANGLE", [] { ExecTurnSelection(false); }},
      {"SETOBJECTSKEW", [] { ExecTurnSelection(true); }},
      {"FINDOBJECTBYNAME", FindObjectByName},
      {"CONTTOCHANEL", ContoursToChannels},
      {"CHANELTOOUTERCONT", [] { ChanelOutlineCommand(2); }},
      {"CHANELTOINNERCONT", [] { ChanelOutlineCommand(1); }},
      {"CHANELTOCENTERCONT", [] { ChanelOutlineCommand(3); }},
      {"CHANELTOFULLCONT", [] { ChanelOutlineCommand(0); }},
      {"CHANELTOPOLY", ExportSelectedChanelAxes},
      {"CONTTOONE", JoinFigureContours},
      {"SELECTEDTOLINE", SelectedNodesToLine},
      {"OUTCHANELCONT", ChannelOutlineContour},
      {"RASTERINPOLY", RasterInFigures},
      {"SILHOUETTE", EnterSilhouetteMode},
      {"SETVEUSEROFFSETXY", ExecSetUserOffset},
      {"SETHOLEOBJECTPREFIX", ExecSetHoleSettings},
      {"CREATEHOLEFILE1", [] { ExecCreateHoleFile(0); }},
      {"CREATEHOLEFILE", [] { ExecCreateHoleFile(1); }},
      {"FITTOPATH1", [] { FitToPath(1); }},
      {"FITTOPATH2", [] { FitToPath(2); }},
      {"FITTOPATH3", [] { FitToPath(3); }},
      {"REVERSEALL", [] { ExecReverseContours(0); }},
      {"ALLRIGHTDIRECTION", [] { ExecReverseContours(1); }},
      {"INSERTNODESTONUM", InsertNodesToCount},
      {"FLATSURFACE", FlatSurfaceCommand},
      {"SPHERE", SetSphereSurface},
      {"COLORSURFACERELIEF", SetColourReliefSurface},
      {"SPHERERASTER", SphereRasterCommand},
      {"CYLINDER", SetCylinderSurface},
      {"ELLIPSOIDE", SetEllipsoidSurface},
      {"SLANTSURFACE", SetSlantSurface},
      {"PYRAMID", SetPyramidSurface},
      {"PYRAMIDRASTER", PyramidRasterCommand},
      {"TRIANGLEBYDISTANCES", TriangleByDistances},
      {"VIEWSURFACE", ViewSurfaceCommand},
      {"CONFLICTPOINTS1", FindConflictPoints},
  };
  return table;
}

}  // namespace

// Derived from the table, so a row added there is listed here without a second list to keep in
// step.
const std::vector<std::string>& ChartEditorCommandWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w;
    for (const CommandWord& c : Table()) w.emplace_back(c.word);
    return w;
  }();
  return words;
}

// Matching ignores case but needs the whole word: "undo" finds UNDO, while " undo" with a leading
// space finds nothing. The loop does not stop at a match, so a word entered twice in the table
// would run both actions.
void ExecChartEditorCommand(std::string_view text) {
  const std::string upper = TextToUpper(CutText(text, 255));
  for (const CommandWord& c : Table())
    if (upper == c.word) c.action();
  // HELP takes an argument and so cannot be a table row. "help  undo" passes the topic "UNDO", and
  // a bare "help" without the space does not match.
  if (upper.compare(0, 5, "HELP ") == 0) ShowHelpFor(TrimText(upper.substr(5)), "");
  if (upper == "ABOUT" && EditorWindow.about) EditorWindow.about();
  // DrawRubberBand has to run while the band still exists; after the reset there is nothing left
  // to draw.
  if (PopupResult < 0 && RubberBand) {
    DrawRubberBand();
    RubberBand.reset();
    ShowEditorView();
  }
  // EXIT may have closed the window in the loop above, so the reports are left alone once closing
  // has begun.
  if (!EditorClosing) RefreshEditorReports();
}

// ---- Buttons ----

void EditorButtonClick(int32_t button, bool down) {
  // The first switch mostly chooses modes and leaves them here; they are applied together after
  // it. Zero means no change, so a button that sets neither leaves both modes as they are.
  int32_t work = 0, view = 0;
  switch (button) {
    case SBGlobal: work = kModeGlobal; break;
    case SBEdit: work = kModeEdit; break;
    case SBNew: work = kModeNew; break;
    case SBEnvLine: work = kModeEnvLine; break;
    case SBEnvCurv: work = kModeEnvCurve; break;
    case SBPlus:
      if (down) {
        // Pressed in kModeEdit, the button stores that mode and starts the zoom frame; released,
        // it returns to kModeEdit and empties the slot. A release with nothing stored goes to
        // kModeGlobal.
        Remembered.beforePlus = ChartEdit.workMode;
        work = kModeZoomFrame;
      } else {
        work = Remembered.beforePlus ? Remembered.beforePlus : kModeGlobal;
        Remembered.beforePlus = 0;
      }
      break;
    case SBMinus:
      EditorZoomBack(true);
      break;
    case SBLook:
      view = down ? 2 : 1;
      break;
    case SBViewRegion:
      if (down) {
        Remembered.beforeRegion = ChartEdit.workMode;
        work = kModeRegion;
      } else {
        work = Remembered.beforeRegion ? Remembered.beforeRegion : kModeGlobal;
        Remembered.beforeRegion = 0;
      }
      break;
    case SBPipet:
      // The release passes this test too, because the press has set view mode 3.
      if (!(EditorViewMode == 2 || EditorViewMode == 3 || ChartEdit.workMode == kModeRegion)) break;
      if (down) {
        Remembered.beforeToolWork = ChartEdit.workMode;
        Remembered.beforeToolView = EditorViewMode;
        view = 3;
      } else {
        // There is no fallback here: if nothing was stored, both values are 0 and the modes stay
        // as they are. The work slot is shared with SBShirt, so it holds the mode for one of the
        // two tools at a time.
        work = Remembered.beforeToolWork;
        view = Remembered.beforeToolView;
        Remembered.beforeToolWork = Remembered.beforeToolView = 0;
      }
      break;
    case SBFill:
    case SBLineStyle:
      // The popup's commands take their undo copy when they change something.
      if (EditorWindow.stylePopup) EditorWindow.stylePopup(button == SBFill);
      break;
    case SBShirt:
      if (down) {
        Remembered.beforeToolWork = ChartEdit.workMode;
        work = kModeStyleCopy;
      } else {
        work = Remembered.beforeToolWork ? Remembered.beforeToolWork : kModeGlobal;
        Remembered.beforeToolWork = 0;
      }
      break;
    case SBPasteCont:
      JoinSelectedFigures();
      break;
    case SBAlign:
      ExecAlign();
      break;
    default:
      break;
  }
  if (work) SetWorkMode(work);
  if (view) SetViewMode(view);
  // Comes after SetWorkMode, so the picture is drawn in the mode that was returned to.
  if (button == SBViewRegion && !down) RedrawChartEditor();
  switch (button) {
    case SBUndo: RestoreUndoInEditor(); break;
    case SBClear: DeleteInEditor(); break;
    case SBSelectAG: SelectAllObjects(); break;
    case SBScaleAll: ZoomToWholeChart(); break;
    case SBToCont: ConvertSelectionToFigures(0); break;
    case SBVColl: PickFromChartCollection(); break;
    case SBOpen: FileButtonCommand(1); break;
    case SBSave: FileButtonCommand(2); break;
    case SBPrint: FileButtonCommand(8); break;
    default: break;
  }
  // The draw kind is the button's distance from SBCurve plus one, so SBCurve gives 1 and the next
  // button 2. The constants from SBCurve to SBPtxt must therefore stay consecutive and in the
  // order of the draw kinds.
  if (button >= SBCurve && button <= SBPtxt) SetDrawKind(button - SBCurve + 1);
  if (button >= SBInsNode && button <= SBPasteNodes) NodeButtonClick(button);
  // Errors pushed by the operations above are shown once, at the end, before the reports are
  // refreshed.
  if (HasPendingError()) ShowCollectedErrors();
  RefreshEditorReports();
}

// ---- Keys ----

bool EditorKeyDown(int32_t key, uint8_t shift, int32_t pointerX, int32_t pointerY) {
  // The text tool takes every key but Escape, which still closes the window.
  if (ChartEdit.workMode == kModeNew && EditorDrawKind == 5 && key != 27) {
    // This must stay ahead of the letter keys below, or typing an E or a G into the text would
    // switch the work mode.
    TypeIntoRunText(key, shift);
    return true;
  }
  // Letters and digits arrive as capital key codes. True tells the caller that the key was used; a
  // key that breaks out goes on to the tests that depend on the work mode.
  switch (key) {
    case 'E': SetWorkMode(kModeEdit); return true;
    case 'G': SetWorkMode(kModeGlobal); return true;
    case 'N': SetWorkMode(kModeNew); return true;
    case 116: RedrawChartEditor(); return true;  // F5
    case '1': FitCurveToSingleObject(); RedrawChartEditor(); return true;
    case '2':
      if (!ComputeEditorButtons().panel[cpanel]) break;
      ExportTeleportList("");
      return true;
    default: break;
  }
  if (ChartEdit.workMode == kModeGlobal && key == 46) {  // Delete
    // An empty selection deletes nothing, yet the key still counts as used.
    if (ChartEdit.selection && ChartEdit.selection->count > 0) DeleteInEditor();
    return true;
  }
  if (ChartEdit.workMode == kModeEdit && key == 45) {  // Insert
    InsertNodeAtPoint(pointerX, pointerY);
    return true;
  }
  if (ChartEdit.workMode == kModeEdit && key == 46) {
    // In node editing the same key removes picked nodes instead of objects. In the remaining modes
    // Delete falls through and is reported as not used.
    ExecDeleteNodes();
    return true;
  }
  return false;
}

// False keeps the window open: the user cancelled, or the save did not succeed. Once EditorClosing
// is set, the answer is yes without a question.
bool EditorCloseQuery() {
  if (EditorClosing) return true;
  bool declined = false;
  if (!AskSaveChanges(&declined)) return false;
  // No to a modal edit's question drops its changes, as its Cancel does.
  if (declined && EditorModalFlag) EditorModalCancelled = 1;
  // Set only after the user has agreed, so a cancelled close asks again next time.
  EditorClosing = 1;
  return true;
}

void EndModalEdit(bool ok) {
  EditorModalCancelled = ok ? 0 : 1;
  // The save comes before anything is cleared. If it fails, the window stays open with its picks
  // and changes, and the user can try again or cancel.
  if (ok && !SaveChart()) {
    if (HasPendingError()) ShowCollectedErrors();
    return;
  }
  ClearNodePick();
  ClearContourPick();
  ClearAllPicks();
  // Nothing is asked again: Ok saved, and Cancel means to drop the changes.
  EditorClosing = 1;
  // EditorClosing is already set at this point, so a close query raised by the closing window
  // passes at once.
  if (EditorWindow.closeWindow) EditorWindow.closeWindow();
}

}  // namespace kv
