#pragma once
// The pixel editor without its window: the picture being edited (one frame of a picture
// collection, zoomed), the collection and its strip, the drawing tools of both mouse
// buttons, one level of undo, the status texts, the command words of its menu with the
// block operations, the file commands and the imports. What only a window can do
// (repaint, dialogs, the clipboard, text) is asked through PixelEditorWindow.
// One editor exists at a time; its state lives from its opening to its close, except
// the tool, the two colours and the dot mode, which stay for the next opening.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/IRect.h"
#include "kv/graphics/PicType.h"
#include "kv/graphics/PixColl.h"
#include "platform/LargeBlock.h"
#include "platform/UndoHistory.h"

namespace kv {

enum PixelToolKind : int32_t {
  kPixelPen = 1,
  kPixelLine,
  kPixelEllipse,
  kPixelFilledEllipse,
  kPixelRect,
  kPixelFilledRect,
  kPixelPipette,
  kPixelFlood,
  kPixelBlock,
  kPixelGridMarks,
  kPixelRows,
  kPixelColumns,
  kPixelText,
  kPixelTrace,
  kPixelEffects,
};

constexpr int32_t kPixelMaxZoom = 40;
constexpr int32_t kPixelLeftButton = 1001;
constexpr int32_t kPixelRightButton = 1002;
constexpr int32_t kPixelStripCell = 40;
// Imports stop here: a collection holds no more frames.
constexpr int32_t kPixelMaxFrames = kPicCollectionCapacity;

// Kept from one opening of the editor to the next.
extern int32_t PixelTool;
extern int32_t PixelLeftColor;   // 0x00BBGGRR
extern int32_t PixelRightColor;
extern uint8_t PixelDotMode;

struct PixelEditorState {
  KvPicType pic;
  std::unique_ptr<PixCollObj> coll;
  PicViewSettings view;  // swapped in around every use of the shared picture views
  TMemSquare square;
  int32_t strokeTool = 0;
  int32_t buttonCode = -1;
  int32_t buttonColor = -1;
  bool held = false;
  IPoint press{-1, -1}, last{-1, -1}, release{-1, -1}, current{0, 0};
  int32_t blockX = 0, blockY = 0, blockWidth = 0, blockHeight = 0;
  // The width the user gave; the picture is one column wider when it is odd.
  int32_t givenWidth = 0;
  platform::LargeBlock working;  // dataSize bytes while a stroke lasts
  platform::LargeBlock undo;
  // The picture an undo replaced, until the next step: a redo puts it back.
  platform::LargeBlock redo;
  // The block of the last copy dropped, kept for the next copy: on a big picture a new
  // block costs more than the copy itself.
  platform::LargeBlock spare;
  int64_t copySize = 0;  // the size the copies and the spare block were taken at
  // A stroke's working copy is the picture at its press, which is what undo goes back
  // to: it becomes the undo copy when the stroke ends, unless something dropped undo.
  bool undoFromWorking = false;
  // Where the picture may differ from the working copy: a drag step puts back only
  // this part before drawing its shape. Empty when x1 > x2.
  int32_t dirtyX1 = 0, dirtyY1 = 0, dirtyX2 = -1, dirtyY2 = -1;
  bool stripCopyMode = false;
  bool colorPickAwaited = false;
  int32_t pickedColor = -1;
  bool modal = false;
  std::string modalFile;
  bool okResult = false;
  bool dropChanges = false;  // Cancel of a modal edit: closing asks nothing
  std::string fileToLoad;
  std::string blockText;     // what the block tool shows while dragging
  std::string shownBlock;    // what status panel 3 last got from each source
  std::string shownHint;
  std::string shownStrip;
  bool undoEnabled = false;
  // A frame added, inserted or deleted is a step of its own: the frame's place and, for
  // a frame that went, its pixels; undo and redo take turns over it.
  struct FrameStep {
    bool removed = false;  // the frame at `index` went (its pixels kept), else came there
    int32_t index = 0;     // from 0
    std::vector<uint8_t> bytes;
  };
  platform::UndoHistory<FrameStep> frameSteps;
};
extern PixelEditorState PixEd;

// The window's side; every slot may be empty (tests without a window, the bench).
struct PixelEditorWindowHooks {
  std::function<void()> repaint;       // the picture changed
  std::function<void()> repaintStrip;  // the frames or the strip changed
  std::function<void()> clearRest;
  std::function<void(int32_t panel, std::string_view text)> setStatus;
  std::function<void()> labels;   // names, colours, zoom and buttons from the state
  // A new collection: bound to the strip, which is laid out again with the view.
  std::function<void()> layout;
  std::function<void(bool enabled)> undoButton;
  std::function<void(std::string_view text)> message;
  // Yes/No/Cancel: 1, 0, -1.
  std::function<int32_t(std::string_view caption, std::string_view text)> askYesNoCancel;
  // The chosen file, empty when cancelled. `filter` is a "Name (*.X)|*.X" list.
  std::function<std::string(std::string_view filter, std::string_view proposed, bool save)> fileDialog;
  std::function<int32_t()> chooseBlockOperation;  // 0..13
  std::function<bool(int32_t& width, int32_t& height, int32_t& depth, std::string& name)> askNewCollection;
  std::function<bool(std::string& file)> askSoundFile;
  std::function<bool(std::string_view caption, std::string_view prompt, std::string& text)> askText;
  // The picture selector: file, one-frame flag, frame, transparent colour (-1 none).
  std::function<bool(std::string& file, bool& oneFrame, int32_t& frame, int32_t& transparent)> selectPicture;
  std::function<void(PixCollObj& coll)> showMovie;
  std::function<void()> close;
  // The text tool at the release point.
  std::function<void(int32_t x, int32_t y)> textTool;
  // The clipboard's bitmap: whether one is there, copying a block to it, pasting it.
  std::function<bool()> clipboardHasBitmap;
  std::function<void(const BMFast& picture, int32_t x1, int32_t y1, int32_t x2, int32_t y2)> copyToClipboard;
  std::function<void(BMFast& picture, int32_t x, int32_t y)> pasteFromClipboard;
  // The clipboard's bitmap as a new 4-byte picture; false without one.
  std::function<bool(BMFast& out)> clipboardBitmap;
  // Lets window messages through while an import runs or, waiting for the next one,
  // while a colour pick is awaited; false once the window is closing.
  std::function<bool(bool wait)> processEvents;
  std::function<void()> help;
  std::function<void()> about;
};
extern PixelEditorWindowHooks PixelEditorWindow;

// ---- The picture and the collection ----

// Sizes below 1, depths outside 1..4 and pictures past the bitmap limit are refused
// with a message; the editor then keeps what it had.
bool PixelSizeAccepted(int32_t width, int32_t height, int32_t depth);
void SetupPixelPicture(int32_t width, int32_t height, int32_t depth);
void FreePixelPicture();
void NewEditorCollection(std::string_view name);
void FreeEditorCollection();
// Replaces picture and collection by a new blank one (the last size check passed).
bool ReplacePixelPicture(int32_t width, int32_t height, int32_t depth, std::string_view name);
void LoadPixelPicture(std::string_view fileName);
void StoreCurrentFrame();
// The picture holds drawing that "store" has not put into the current frame yet.
bool PixelPictureUnstored();
void ShowCurrentFrame();
void RepaintPixelPicture();

// ---- Frames and the strip ----
void AddPixelFrame();  // the command: a step one undo takes back
// A frame put at the end by a new collection or an import, which is no step of its own;
// false when none could be.
bool AppendPixelFrame();
void InsertPixelFrame();
void DeletePixelFrame();
void PixelStripClick(int32_t x);
void SetStripCopyMode();
// By one frame (1, -1) or by the cells shown (2, -2).
void ScrollPixelStrip(int32_t how);

// ---- View ----
void SetPixelZoom(int32_t zoom);
void ScrollPixelView(bool vertical, int32_t position);
IPoint ScreenToPixel(int32_t x, int32_t y);

// ---- Mouse and tools ----
// Buttons: 1 left, 2 right, anything else another button. Coordinates are the paint
// box's.
void PixelMouseDown(int32_t x, int32_t y, int32_t button);
void PixelMouseMove(int32_t x, int32_t y);
void PixelMouseUp(int32_t x, int32_t y);
void SelectPixelTool(int32_t tool, bool dot = false);
void PixelUndo();
void PixelRedo();
// What Undo and Redo would take back or bring forward: a picture or a frame step.
bool PixelCanUndo();
bool PixelCanRedo();
// A command about to change the picture takes its undo copy (a stroke takes its own).
void BeginPixelStep();
void PixelClear();
void PixelAll();
// Puts the picture back as it was at the press (a preview is drawn again over it).
void RestorePixelWorkingCopy();
// The same, for the part that the drag's own drawing changed.
void RestorePixelDrag();
// The stroke's end: the working copy becomes the undo copy (or goes).
void EndPixelStroke();
// Drops the undo copy, also the one a running stroke would leave.
void FreePixelUndo();

// ---- Status ----
std::string PixelSizeText();
void RefreshPixelStatus();
std::string PixelColorLabelText(int32_t color);

// ---- Commands ----
void ExecPixelEditorWord(std::string_view text);
bool AskSavePixelChanges();
void ApplyBlockOperation(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t buttonCode, int32_t buttonColor);
void ImportFromCollection(std::string_view file, bool oneFrame, int32_t frame, int32_t transparent, int32_t x,
                          int32_t y);
void SavePixelCollection();
void SavePixelCollectionAs();
void PixelSoundLink();
void EditPixelCollectionName();
// New collections from a BMP file, a GIF picture, a movie or a bitmap in memory; false
// (said) when the file or bitmap was refused and the collection is as it was.
bool NewPixelPictureFromBitmap(const BMFast& bitmap, std::string_view name, int32_t width = 0);
bool ShowGIF(std::string_view fileName);
bool ShowAvi(std::string_view fileName);
// The Ok and Cancel of a modal edit: Ok saves under the caller's file first.
void OkModalPixelEditor();
void CancelModalPixelEditor();

// Sets up and tears down the editor around its window's life.
void InitPixelEditor(std::string_view fileName, bool modal);
void DonePixelEditor();

}  // namespace kv
