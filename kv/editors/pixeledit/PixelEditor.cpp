/*
 * Edits one bitmap pixel by pixel beside a strip of frames that keep pixels of their own. A press
 * takes a working copy of the picture, the moves draw on it (the shape tools first put back what
 * the last move drew), and the release turns the working copy into the undo copy. Adding and
 * deleting frames is undone through a separate list; a stroke clears that list and a frame step
 * drops the copies, so one undo command serves both. The shared state is in PixEd, and the window
 * is reached through hooks that may be empty.
 */
#include "kv/editors/pixeledit/PixelEditor.h"

#include <algorithm>
#include <cstring>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFastDraw.h"
#include "platform/ReplaceFile.h"

namespace kv {

int32_t PixelTool = kPixelPen;
// The pen, the line and the flood draw in the colour of the button pressed. Ellipses and
// rectangles use both colours whatever the button: the left one for the outline, the right one for
// the filling.
int32_t PixelLeftColor = 0xFFFFFF;
int32_t PixelRightColor = 0x000000;
// When set, the pen leaves single points at the places reported instead of joining them with
// lines.
uint8_t PixelDotMode = 0;

PixelEditorState PixEd;
PixelEditorWindowHooks PixelEditorWindow;

namespace {

BMFast* Picture() { return PixEd.pic.picture.get(); }

// This hook and the ones below may be unset, and then the call does nothing; the state in PixEd
// changes all the same.
void Repaint() {
  if (PixelEditorWindow.repaint) PixelEditorWindow.repaint();
}
void RepaintStrip() {
  if (PixelEditorWindow.repaintStrip) PixelEditorWindow.repaintStrip();
}
void ClearRest() {
  if (PixelEditorWindow.clearRest) PixelEditorWindow.clearRest();
}
void Labels() {
  if (PixelEditorWindow.labels) PixelEditorWindow.labels();
}
void Status(int32_t panel, std::string_view text) {
  if (PixelEditorWindow.setStatus) PixelEditorWindow.setStatus(panel, text);
}
void EnableUndoButton(bool enabled) {
  PixEd.undoEnabled = enabled;
  if (PixelEditorWindow.undoButton) PixelEditorWindow.undoButton(enabled);
}

// The first block given up is kept as the spare for the next copy, so a stroke need not allocate.
// The spare still counts as allocated; a block is counted as released when there is already a
// spare.
void FreeCopy(platform::LargeBlock& copy) {
  if (!copy) return;
  if (!PixEd.spare) {
    PixEd.spare = std::move(copy);
    return;
  }
  copy.reset();
  CountRelease(PixEd.copySize);
}

// Both copies and the spare block go: the picture they were taken of goes.
void DropCopies() {
  PixEd.undoFromWorking = false;
  // The four blocks share the one size in copySize, so they go together before that size can
  // change.
  for (platform::LargeBlock* copy : {&PixEd.working, &PixEd.undo, &PixEd.redo, &PixEd.spare}) {
    if (!*copy) continue;
    copy->reset();
    CountRelease(PixEd.copySize);
  }
}

void ClearDirty() {
  // An empty box has its right edge left of its left one; MarkDirty and RestoreWorking test for x1
  // > x2.
  PixEd.dirtyX1 = PixEd.dirtyY1 = 0;
  PixEd.dirtyX2 = PixEd.dirtyY2 = -1;
}

// Takes the spare block when it has the picture's size. Otherwise all the copies are dropped, not
// just this one, because copySize describes them together; a caller that frees the copies it no
// longer needs beforehand leaves a spare to be used.
void TakeCopy(platform::LargeBlock& copy) {
  FreeCopy(copy);
  const BMFast* b = Picture();
  if (!b || b->dataSize <= 0) return;
  if (PixEd.spare && PixEd.copySize == b->dataSize) {
    copy = std::move(PixEd.spare);
  } else {
    DropCopies();
    PixEd.copySize = b->dataSize;
    copy = platform::NewLargeBlock(static_cast<size_t>(b->dataSize));
    CountAllocation(PixEd.copySize);
  }
  std::memcpy(copy.get(), b->pixels, static_cast<size_t>(b->dataSize));
  // The box tells where the picture differs from the working copy, and right after the copy it
  // differs nowhere.
  if (&copy == &PixEd.working) ClearDirty();
}

// Widens the part that differs from the working copy by a shape's box.
void MarkDirty(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const BMFast* b = Picture();
  if (!b) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // One pixel is added on each side and the result is cut to the picture: a line from 3,4 to 10,4
  // marks columns 2 to 11 and rows 3 to 5. The sums are 64-bit, so the INT32_MAX of MarkAllDirty
  // does not overflow.
  x1 = std::max<int64_t>(x1 - 1, 0);
  y1 = std::max<int64_t>(y1 - 1, 0);
  x2 = std::min<int64_t>(x2 + 1, b->width - 1);
  y2 = std::min<int64_t>(y2 + 1, b->height - 1);
  // The shape lies wholly outside the picture, so there is nothing to put back later.
  if (x1 > x2 || y1 > y2) return;
  if (PixEd.dirtyX1 > PixEd.dirtyX2) {
    PixEd.dirtyX1 = int32_t(x1), PixEd.dirtyY1 = int32_t(y1), PixEd.dirtyX2 = int32_t(x2), PixEd.dirtyY2 = int32_t(y2);
    return;
  }
  PixEd.dirtyX1 = std::min(PixEd.dirtyX1, int32_t(x1));
  PixEd.dirtyY1 = std::min(PixEd.dirtyY1, int32_t(y1));
  PixEd.dirtyX2 = std::max(PixEd.dirtyX2, int32_t(x2));
  PixEd.dirtyY2 = std::max(PixEd.dirtyY2, int32_t(y2));
}

// The far corner is cut to the picture by MarkDirty, so the size need not be known here.
void MarkAllDirty() { MarkDirty(0, 0, INT32_MAX, INT32_MAX); }

// A drag shows only its latest shape: what the last step drew goes back to the press.
void RestoreWorking() {
  BMFast* b = Picture();
  // A working copy of another size has its rows at other offsets and cannot be put back.
  if (!b || !PixEd.working || PixEd.copySize != b->dataSize || PixEd.dirtyX1 > PixEd.dirtyX2) return;
  // Bytes in one row of the box: columns 2 to 11 at 4 bytes a pixel make 40. Copying just the box
  // keeps a drag quick on a big picture.
  const size_t n = static_cast<size_t>(PixEd.dirtyX2 - PixEd.dirtyX1 + 1) * static_cast<size_t>(b->bytesPerPixel);
  for (int32_t y = PixEd.dirtyY1; y <= PixEd.dirtyY2; ++y) {
    const int64_t at = BMFastOffset(*b, PixEd.dirtyX1, y);
    std::memcpy(b->pixels + at, PixEd.working.get() + at, n);
  }
  // The picture equals the working copy again, so the next shape starts with an empty box.
  ClearDirty();
}

// Frames are numbered from 1 here and in currentFrame, while the stack they lie in counts from 0.
// A number out of range or a missing collection gives null.
uint8_t* FrameBytes(int32_t n) {
  PixCollObj* c = PixEd.coll.get();
  if (!c || !c->frames || n < 1 || n > c->frameCount) return nullptr;
  return GetHardStackItemPtr(*c->frames, n - 1);
}

size_t FrameCopySize() {
  const BMFast* b = Picture();
  const PixCollObj* c = PixEd.coll.get();
  if (!b || !c) return 0;
  // The smaller of the two sizes, so a copy between the picture and a frame runs past neither.
  return static_cast<size_t>(std::min(b->dataSize, c->frameSize));
}

// Writes the outline's points to the text file, one "x y" pair a line, and paints them in the
// picture as well. A failed write is reported, but the painted points stay.
void TraceToFile(BMFast& b, IPoint p) {
  // A walk that is not back by the time it could have stood on every pixel facing each
  // of its eight ways never comes back; an outline of a big picture can be that long.
  const int64_t limit = 8 * int64_t{b.width} * b.height;
  std::string text;
  for (const IPoint q : TraceBMFastOutline(b, p.x, p.y, limit)) {
    text += std::to_string(q.x) + " " + std::to_string(q.y) + "\r\n";
    SetBMFastPixel(b, q.x, q.y, PixEd.buttonColor);
  }
  const std::string file = MakeWorkDirPath("textoutput.txt");
  if (const int io = platform::WriteFileReplacing(file, text); io != 0) PushErrorText(WriteErrorText(file, io));
}

// One step of a stroke, called for the press or for a move depending on the tool. It uses the tool
// and colour fixed at the press, so choosing another tool during a drag does not change the
// stroke.
void ApplyPixelTool(IPoint p) {
  BMFast* b = Picture();
  if (!b) return;
  const int32_t color = PixEd.buttonColor;
  const IPoint s = PixEd.press;
  switch (PixEd.strokeTool) {
    case kPixelPen:
      // Moves may skip pixels, so the pen joins the last place to this one. At the press both are
      // equal, no line is drawn, and the single pixel below makes the dot.
      if (!PixelDotMode && (p.x != PixEd.last.x || p.y != PixEd.last.y)) {
        DrawBMFastLine(*b, PixEd.last.x, PixEd.last.y, p.x, p.y, color);
        MarkDirty(PixEd.last.x, PixEd.last.y, p.x, p.y);
        PixEd.last = p;
      }
      SetBMFastPixel(*b, p.x, p.y, color);
      MarkDirty(p.x, p.y, p.x, p.y);
      break;
    case kPixelLine:
      RestoreWorking();
      DrawBMFastLine(*b, s.x, s.y, p.x, p.y, color);
      SetBMFastPixel(*b, p.x, p.y, color);
      MarkDirty(s.x, s.y, p.x, p.y);
      break;
    case kPixelEllipse:
    case kPixelFilledEllipse: {
      RestoreWorking();
      // The ellipse lies between the press and the pointer: from 10 to 21 the centre is 15 and the
      // radius 5, covering 10 to 20. The sums are 64-bit, so far-off coordinates do not overflow.
      const int32_t cx = static_cast<int32_t>((int64_t{s.x} + p.x) / 2);
      const int32_t cy = static_cast<int32_t>((int64_t{s.y} + p.y) / 2);
      const int32_t rx = static_cast<int32_t>(std::abs(int64_t{s.x} - p.x) / 2);
      const int32_t ry = static_cast<int32_t>(std::abs(int64_t{s.y} - p.y) / 2);
      // The filling goes first, so the outline drawn next stays whole on top of it.
      if (PixEd.strokeTool == kPixelFilledEllipse) DrawBMFastEllipse(*b, cx, cy, rx, ry, PixelRightColor, true);
      DrawBMFastEllipse(*b, cx, cy, rx, ry, PixelLeftColor, false);
      MarkDirty(int64_t{cx} - rx, int64_t{cy} - ry, int64_t{cx} + rx, int64_t{cy} + ry);
      break;
    }
    case kPixelRect:
    case kPixelFilledRect: {
      RestoreWorking();
      const int32_t x1 = std::min(s.x, p.x), x2 = std::max(s.x, p.x);
      const int32_t y1 = std::min(s.y, p.y), y2 = std::max(s.y, p.y);
      if (PixEd.strokeTool == kPixelFilledRect) DrawBMFastRect(*b, x1, y1, x2, y2, PixelRightColor, true);
      DrawBMFastRect(*b, x1, y1, x2, y2, PixelLeftColor, false);
      MarkDirty(x1, y1, x2, y2);
      break;
    }
    case kPixelPipette:
      if (IsInBMFast(*b, p.x, p.y)) {
        // Just the low 24 bits are the colour; the fourth byte of a deep picture is cut off.
        const int32_t c = PeekBMFastPixel(*b, p.x, p.y) & 0xFFFFFF;
        (PixEd.buttonCode == kPixelLeftButton ? PixelLeftColor : PixelRightColor) = c;
        Labels();
      }
      // The picture has not changed, so the repaint at the end is left out.
      return;
    case kPixelFlood:
      if (IsInBMFast(*b, p.x, p.y)) FloodFillBMFast(p.x, p.y, color, *b);
      // How far the filling spreads is not known here, so the whole picture is marked as changed.
      MarkAllDirty();
      break;
    case kPixelBlock: {
      RestoreWorking();
      const int32_t x1 = std::min(s.x, p.x), x2 = std::max(s.x, p.x);
      const int32_t y1 = std::min(s.y, p.y), y2 = std::max(s.y, p.y);
      // The frame is drawn into the picture itself; marking it lets the next RestoreWorking take
      // it away again.
      DrawBMFastRect(*b, x1, y1, x2, y2, 0xFFFFFF, false);
      MarkDirty(x1, y1, x2, y2);
      // Both edges are counted: columns 5 to 9 give dx:5.
      PixEd.blockText = "x:" + std::to_string(x1) + " y:" + std::to_string(y1) + " dx:" +
                        std::to_string(int64_t{x2} - x1 + 1) + " dy:" + std::to_string(int64_t{y2} - y1 + 1);
      break;
    }
    case kPixelTrace:
      if (IsInBMFast(*b, p.x, p.y)) TraceToFile(*b, p);
      MarkAllDirty();
      break;
    case kPixelEffects:
      RestoreWorking();
      LightenBMFastAlongLine(s.x, s.y, p.x, p.y, *b);
      // The brush reaches 20 pixels round the segment's middle.
      MarkDirty((int64_t{s.x} + p.x) / 2 - 20, (int64_t{s.y} + p.y) / 2 - 20, (int64_t{s.x} + p.x) / 2 + 20,
                (int64_t{s.y} + p.y) / 2 + 20);
      break;
    // Grid marks, rows, columns and text show nothing during the drag; PixelMouseUp does their
    // work.
    default:
      return;
  }
  Repaint();
}

// The window's layout hook takes over placing the strip when there is one; without it the
// collection is attached to the view directly.
void BindStrip() {
  if (PixEd.coll) SetPicCollectionStripCell(*PixEd.coll, kPixelStripCell, kPixelStripCell);
  if (PixelEditorWindow.layout)
    PixelEditorWindow.layout();
  else if (PixEd.coll)
    AttachPicCollectionView(*PixEd.coll);
}

// Indices outside the set are ignored, so a press beside the picture changes no mark.
void ToggleMark(PByteSet* set, int32_t i) {
  if (!set || i < 0 || i >= set->size) return;
  uint8_t& m = set->bytes[static_cast<size_t>(i)];
  m = m == 0 ? 1 : 0;
}

}  // namespace

// ---- The picture and the collection ----

bool PixelSizeAccepted(int32_t width, int32_t height, int32_t depth) {
  // The sides are checked first, then the depth, then the bytes needed, with the width rounded up
  // to even as SetupPixelPicture will do: 5 x 4 at 3 bytes counts as 6 * 4 * 3 = 72. The reason
  // goes to the window's message hook, or to the error list without one.
  std::string why;
  if (width < 1 || height < 1)
    why = ConfigurationSays("picture size must be at least 1 x 1: ", "картината трябва да е поне 1 x 1: ");
  else if (depth < 1 || depth > 4)
    why = ConfigurationSays("picture depth must be 1 to 4 bytes per pixel: ",
                            "дълбочината на картината трябва да е от 1 до 4 байта на точка: ");
  else if (int64_t{width + width % 2} * height * depth > kMaxBMFastBytes)
    why = ConfigurationSays("picture is too big: ", "картината е твърде голяма: ");
  if (why.empty()) return true;
  const std::string text = why + std::to_string(width) + " x " + std::to_string(height) + " d" + std::to_string(depth);
  if (PixelEditorWindow.message)
    PixelEditorWindow.message(text);
  else
    PushErrorText(text);
  return false;
}

// Expects a size PixelSizeAccepted has passed. The copies, the frame steps and the points of the
// last stroke belong to the former picture, so they are cleared before the new one is made.
void SetupPixelPicture(int32_t width, int32_t height, int32_t depth) {
  DropCopies();
  PixEd.frameSteps.Clear();
  EnableUndoButton(false);
  PixEd.held = false;
  PixEd.colorPickAwaited = false;
  PixEd.press = PixEd.last = PixEd.release = IPoint{-1, -1};
  // Widths are even in a bitmap; a picture one pixel wide keeps its one column.
  InitPicType(PixEd.pic, width + width % 2, height, PixEd.view.viewWidth, PixEd.view.viewHeight, depth);
  // Keeps the width as it was asked for, since the bitmap's own width may be one greater.
  PixEd.givenWidth = width;
  PixEd.pic.zoom = 8;
  Labels();
  // Rows come first here, so the height is the first argument. The view is then given the marks
  // just made.
  CreatePicGridMarks(height, width);
  PixEd.view.rowMarks = PicRowMarks;
  PixEd.view.columnMarks = PicColumnMarks;
  DoneMemSquare(PixEd.square);
  PixEd.square.bytesPerPixel = 4;
}

// The view's hold on the grid marks is given up before the marks themselves are freed.
void FreePixelPicture() {
  DoneMemSquare(PixEd.square);
  DropCopies();
  PixEd.view.rowMarks.reset();
  PixEd.view.columnMarks.reset();
  FreePicGridMarks();
  DonePicType(PixEd.pic);
}

// Needs the picture to exist, because the collection takes its sides and depth from it. The first
// frame is added with AppendPixelFrame, which leaves no undo step, so the collection cannot be
// undone down to nothing.
void NewEditorCollection(std::string_view name) {
  const BMFast* b = Picture();
  if (!b) return;
  PixEd.coll = std::make_unique<PixCollObj>();
  InitPicCollection(*PixEd.coll, b->width, b->height, b->bytesPerPixel);
  BindStrip();
  PixEd.coll->name = CutText(name, 80);
  AppendPixelFrame();
}

void FreeEditorCollection() {
  if (PixEd.coll) DonePicCollection(*PixEd.coll);
  PixEd.coll.reset();
}

// The size is checked before anything is freed, so a refused size leaves the open picture and
// collection as they were. Storing changes is up to the caller.
bool ReplacePixelPicture(int32_t width, int32_t height, int32_t depth, std::string_view name) {
  if (!PixelSizeAccepted(width, height, depth)) return false;
  FreeEditorCollection();
  FreePixelPicture();
  SetupPixelPicture(width, height, depth);
  NewEditorCollection(name);
  return true;
}

void LoadPixelPicture(std::string_view fileName) {
  std::string name;
  int32_t width = 0, height = 0, depth = 0;
  if (!ReadPicCollectionInfo(fileName, name, width, height, depth)) return;
  // The header is read only when the file starts as a collection does; sides or a depth
  // no collection has mean a damaged file, not a size the person asked for.
  if ((width == 0 && height == 0 && depth == 0) || width < 1 || height < 1 || depth < 1 || depth > 4) {
    const std::string text = GetErrorMessage(43) + " " + std::string(fileName);
    if (PixelEditorWindow.message)
      PixelEditorWindow.message(text);
    else
      PushErrorText(text);
    return;
  }
  if (!PixelSizeAccepted(width, height, depth)) return;
  // The file is read whole, with marks of its own, before anything of the open collection
  // goes: a damaged one leaves the editor as it was.
  auto loaded = std::make_unique<PixCollObj>();
  // Loading uses the shared view settings. They are saved in `outer`, the loaded ones are taken
  // into `read`, and the saved ones go back at once, so the open collection has its own marks
  // again if the load failed.
  PicViewSettings outer, read;
  GetPicViewSettings(outer);
  CreatePicGridMarks(height, width);
  LoadPicCollection(*loaded, fileName);
  GetPicViewSettings(read);
  SetPicViewSettings(outer);
  // No frames means the loading failed; nothing of the open collection has been touched yet.
  if (!loaded->frames) return;
  FreeEditorCollection();
  FreePixelPicture();
  SetupPixelPicture(loaded->width, loaded->height, loaded->depth);
  // Has to follow SetupPixelPicture, which makes fresh marks and would replace the ones read from
  // the file.
  PixEd.view.rowMarks = read.rowMarks;
  PixEd.view.columnMarks = read.columnMarks;
  PixEd.coll = std::move(loaded);
  BindStrip();
  // The frame number from the file is brought into 1 to frameCount; a collection without frames
  // gives 1.
  SelectPicCollectionFrame(*PixEd.coll, std::clamp(PixEd.coll->currentFrame, 1, std::max(PixEd.coll->frameCount, 1)));
  ShowCurrentFrame();
  Labels();
  ClearRest();
}

// Strokes change the picture and not the strip; this is the step that copies the picture into the
// current frame.
void StoreCurrentFrame() {
  PixCollObj* c = PixEd.coll.get();
  if (!c) return;
  SelectPicCollectionFrame(*c, c->currentFrame);
  if (uint8_t* f = FrameBytes(c->currentFrame)) std::memcpy(f, Picture()->pixels, FrameCopySize());
  RepaintStrip();
  c->modified = 1;
}

// Compares the bytes themselves, so a stroke that was undone leaves nothing to store. Without a
// picture or a current frame the answer is no.
bool PixelPictureUnstored() {
  const PixCollObj* c = PixEd.coll.get();
  const BMFast* b = Picture();
  const uint8_t* f = c ? FrameBytes(c->currentFrame) : nullptr;
  return b && f && std::memcmp(f, b->pixels, FrameCopySize()) != 0;
}

// The opposite of StoreCurrentFrame: the frame's pixels overwrite the picture, and strokes not
// stored by then are lost.
void ShowCurrentFrame() {
  PixCollObj* c = PixEd.coll.get();
  if (!c) return;
  if (const uint8_t* f = FrameBytes(c->currentFrame)) std::memcpy(Picture()->pixels, f, FrameCopySize());
  Repaint();
  LayoutPicCollectionStrip(*c);
  RepaintStrip();
  RefreshPixelStatus();
}

void RepaintPixelPicture() { Repaint(); }

// ---- Frames and the strip ----

namespace {

void TakeFrameStep(PixelEditorState::FrameStep step) {
  // One step back is this one, not a stroke before it.
  FreePixelUndo();
  PixEd.frameSteps.Take(std::move(step));
  EnableUndoButton(true);
}

// What undoes `step`, read before it is done: a frame that comes back goes again, and
// one that goes takes its pixels along.
PixelEditorState::FrameStep InverseFrameStep(const PixelEditorState::FrameStep& step) {
  // A step with `removed` set puts a frame back when done; one without it takes a frame out.
  // Deleting frame 3 is kept as index 2 with its pixels: undo inserts at 2 and fills it, and
  // leaves a bare step at index 2 for redo.
  if (step.removed) return {false, step.index, {}};
  const uint8_t* f = FrameBytes(step.index + 1);
  const PixCollObj* c = PixEd.coll.get();
  return {true, step.index, f && c ? std::vector<uint8_t>(f, f + c->frameSize) : std::vector<uint8_t>()};
}

void DoFrameStep(const PixelEditorState::FrameStep& step) {
  PixCollObj* c = PixEd.coll.get();
  if (!c) return;
  if (step.removed) {
    InsertPicCollectionFrame(*c, step.index);
    // The inserted frame is filled from the step only when the sizes agree; otherwise it stays as
    // the insertion made it.
    if (uint8_t* f = FrameBytes(step.index + 1); f && step.bytes.size() == size_t(c->frameSize))
      std::memcpy(f, step.bytes.data(), step.bytes.size());
    SelectPicCollectionFrame(*c, step.index + 1);
  } else {
    DeletePicCollectionFrame(*c, step.index);
  }
  // The frames change; the picture being drawn stays as the commands leave it.
  c->modified = 1;
  RepaintStrip();
  RefreshPixelStatus();
}

// Undo (or redo) of the last frame step.
void TurnFrameStep(bool undo) {
  const PixelEditorState::FrameStep* next = undo ? PixEd.frameSteps.Before() : PixEd.frameSteps.After();
  if (!next) return;
  // Read while the frame is still there, since its pixels cannot be had after the step is done. No
  // step is recorded by DoFrameStep, so turning back and forth does not lengthen the list.
  PixelEditorState::FrameStep turn = InverseFrameStep(*next);
  // `turn` waits for the other direction; what comes back is the step to do now.
  if (undo) PixEd.frameSteps.Undo(turn);
  else PixEd.frameSteps.Redo(turn);
  DoFrameStep(turn);
  EnableUndoButton(PixelCanUndo());
}

}  // namespace

// Adds a frame at the end and selects it. It records no undo step, so that a new collection can
// use it too; AddPixelFrame records one.
bool AppendPixelFrame() {
  PixCollObj* c = PixEd.coll.get();
  if (!c) return false;
  const int32_t n = c->frameCount;
  const int32_t cells = c->visibleCells;
  // Scrolls so that the new frame will be seen as the last cell: with 10 frames, 4 cells and frame
  // 1 shown first, 1 + 4 - 2 is less than 10 and the strip goes to 8, showing 8 to 11 after the
  // insertion.
  if (n > 0 && c->firstShown + cells - 2 < n) ScrollPicCollectionStrip(*c, std::max(1, std::min(n, n - cells + 2)));
  InsertPicCollectionFrame(*c, n);
  // The insertion reports no result here, so the count tells whether it succeeded.
  const bool added = c->frameCount > n;
  if (added) SelectPicCollectionFrame(*c, n + 1);
  RepaintStrip();
  RefreshPixelStatus();
  return added;
}

void AddPixelFrame() {
  // Steps count frames from 0, so the frame just added has the index frameCount - 1.
  if (AppendPixelFrame()) TakeFrameStep({false, PixEd.coll->frameCount - 1, {}});
}

void InsertPixelFrame() {
  PixCollObj* c = PixEd.coll.get();
  if (!c) return;
  // The new frame goes in front of the current one: with frame 3 current the index is 2. An
  // insertion that leaves the count unchanged records no step.
  const int32_t n = std::max(c->currentFrame - 1, 0), before = c->frameCount;
  InsertPicCollectionFrame(*c, n);
  if (c->frameCount > before) TakeFrameStep({false, n, {}});
  RepaintStrip();
  RefreshPixelStatus();
}

void DeletePixelFrame() {
  PixCollObj* c = PixEd.coll.get();
  if (!c) return;
  // The last frame cannot be deleted, so the strip keeps at least one.
  if (c->frameCount <= 1) return;
  const int32_t n = c->currentFrame - 1;
  const uint8_t* f = FrameBytes(c->currentFrame);
  // Copied before the deletion, because the pointer leads into the collection's own storage.
  std::vector<uint8_t> bytes(f, f + c->frameSize);
  DeletePicCollectionFrame(*c, n);
  TakeFrameStep({true, n, std::move(bytes)});
  RepaintStrip();
  RefreshPixelStatus();
}

// In copy mode the click copies the clicked frame's pixels into the current one; otherwise it
// selects the clicked frame and loads it into the picture. Copy mode serves for one click and is
// switched off below.
void PixelStripClick(int32_t x) {
  PixCollObj* c = PixEd.coll.get();
  if (!c) return;
  int32_t n = 0;
  GetPicCollectionFrameAt(*c, x, n);
  if (PixEd.stripCopyMode) {
    const uint8_t* from = FrameBytes(n);
    uint8_t* to = FrameBytes(c->currentFrame);
    if (from && to && from != to) std::memcpy(to, from, static_cast<size_t>(c->frameSize));
    c->modified = 1;
    RepaintStrip();
  } else {
    SelectPicCollectionFrame(*c, n);
    ShowCurrentFrame();
    // The copies were taken of the picture shown before: put back, they would paint
    // another frame over this one.
    FreePixelUndo();
    EnableUndoButton(false);
  }
  PixEd.stripCopyMode = false;
  PixEd.blockText.clear();
  RefreshPixelStatus();
}

void SetStripCopyMode() {
  PixEd.stripCopyMode = true;
  Status(3, GetSystemMessage(91));
}

// The sign gives the direction, and 2 or -2 moves by the visible cells instead of by one.
void ScrollPixelStrip(int32_t how) {
  PixCollObj* c = PixEd.coll.get();
  if (!c) return;
  const int32_t step = (how == 2 || how == -2) ? std::max(c->visibleCells, 1) : 1;
  ScrollPicCollectionStrip(*c, c->firstShown + (how < 0 ? -step : step));
  RepaintStrip();
  RefreshPixelStatus();
}

// ---- View ----

void SetPixelZoom(int32_t zoom) {
  const BMFast* b = Picture();
  if (!b || zoom > kPixelMaxZoom || zoom <= 0) return;
  KvPicType& pic = PixEd.pic;
  const int32_t old = std::max(pic.zoom, 1);
  const int64_t viewW = PixEd.view.viewWidth, viewH = PixEd.view.viewHeight;
  int64_t d = std::min<int64_t>(viewW, int64_t{b->width} * old);
  // Keeps the middle of the view in place. In a view 320 wide, a zoom of 8 shows 40 columns and 16
  // shows 20; from column 10 the new first column is 10 - (20 - 40) / 2 = 20, and the middle stays
  // at 30.
  int64_t column = pic.firstColumn - (d / zoom - d / old) / 2;
  d = std::min<int64_t>(viewH, int64_t{b->height} * old);
  int64_t row = pic.firstRow - (d / zoom - d / old) / 2;
  // A picture narrower than the view at the new zoom starts at its first column; the rows are
  // treated alike.
  if (int64_t{b->width} * zoom < viewW && column > 0) column = 0;
  if (int64_t{b->height} * zoom < viewH && row > 0) row = 0;
  pic.firstColumn = static_cast<int32_t>(std::clamp<int64_t>(column, 0, b->width));
  pic.firstRow = static_cast<int32_t>(std::clamp<int64_t>(row, 0, b->height));
  pic.zoom = zoom;
  Repaint();
  ClearRest();
  Labels();
}

void ScrollPixelView(bool vertical, int32_t position) {
  KvPicType& pic = PixEd.pic;
  // The position comes in screen pixels: 100 at a zoom of 8 gives column or row 12.
  const int32_t v = position / std::max(pic.zoom, 1);
  (vertical ? pic.firstRow : pic.firstColumn) = v;
  Repaint();
}

// At a zoom of 8 with column 10 first, x of 35 gives 35 / 8 + 10 = 14. The result is not cut to
// the picture.
IPoint ScreenToPixel(int32_t x, int32_t y) {
  const int32_t z = std::max(PixEd.pic.zoom, 1);
  return IPoint{x / z + PixEd.pic.firstColumn, y / z + PixEd.pic.firstRow};
}

// ---- Mouse and tools ----

void PixelMouseDown(int32_t x, int32_t y, int32_t button) {
  BMFast* b = Picture();
  if (!b) return;
  const IPoint p = ScreenToPixel(x, y);
  // While a colour is being waited for, the press only picks it: no stroke starts and no copy is
  // taken.
  if (PixEd.colorPickAwaited) {
    PixEd.pickedColor = GetBMFastPixel(*b, p.x, p.y);
    PixEd.colorPickAwaited = false;
    return;
  }
  if (button == 1) {
    PixEd.buttonCode = kPixelLeftButton;
    PixEd.buttonColor = PixelLeftColor;
  } else if (button == 2) {
    PixEd.buttonCode = kPixelRightButton;
    PixEd.buttonColor = PixelRightColor;
  } else {
    // The negative colour tells PixelMouseUp that there is no stroke to finish.
    PixEd.buttonCode = PixEd.buttonColor = -1;
    return;
  }
  PixEd.held = true;
  PixEd.press = PixEd.last = p;
  PixEd.release = IPoint{-1, -1};
  PixEd.strokeTool = PixelTool;
  PixEd.frameSteps.Clear();
  // Freed before the working copy is taken, so that one of these blocks can serve as the spare for
  // it.
  FreeCopy(PixEd.undo);
  FreeCopy(PixEd.redo);
  TakeCopy(PixEd.working);
  PixEd.undoFromWorking = true;
  const int32_t t = PixEd.strokeTool;
  // These tools act at the press itself; the others wait for a move or for the release.
  if (t == kPixelPen || t == kPixelPipette || t == kPixelFlood || t == kPixelTrace) ApplyPixelTool(p);
}

void PixelMouseMove(int32_t x, int32_t y) {
  PixEd.current = ScreenToPixel(x, y);
  RefreshPixelStatus();
  if (!PixEd.held) return;
  const int32_t t = PixEd.strokeTool;
  // A pipette, a flood or a trace acts once a press and must not be repeated along the drag.
  if (t != kPixelPipette && t != kPixelFlood && t != kPixelTrace) ApplyPixelTool(PixEd.current);
  // Written last, because RefreshPixelStatus has just put the memory counter into the same panel.
  if (t == kPixelBlock) Status(3, PixEd.blockText);
}

void PixelMouseUp(int32_t x, int32_t y) {
  BMFast* b = Picture();
  if (!b || !PixEd.held || PixEd.buttonColor < 0) return;
  PixEd.held = false;
  const IPoint p = ScreenToPixel(x, y);
  PixEd.release = p;
  const bool left = PixEd.buttonCode == kPixelLeftButton;
  bool drawn = true;
  switch (PixEd.strokeTool) {
    case kPixelBlock:
      ApplyBlockOperation(PixEd.press.x, PixEd.press.y, p.x, p.y, PixEd.buttonCode, PixEd.buttonColor);
      break;
    case kPixelGridMarks:
      // The left button turns a row mark on or off and the right one a column mark, at the place
      // of the press and not of the release.
      left ? ToggleMark(PixEd.view.rowMarks.get(), PixEd.press.y) : ToggleMark(PixEd.view.columnMarks.get(), PixEd.press.x);
      break;
    case kPixelRows:
      RestoreWorking();
      left ? InsertBMFastRow(p.y, *b, PixelRightColor) : DeleteBMFastRow(p.y, *b, PixelRightColor);
      break;
    case kPixelColumns:
      RestoreWorking();
      left ? InsertBMFastColumn(p.x, *b, PixelRightColor) : DeleteBMFastColumn(p.x, *b, PixelRightColor);
      break;
    case kPixelText:
      if (PixelEditorWindow.textTool) PixelEditorWindow.textTool(p.x, p.y);
      break;
    default:
      // The press and the moves showed all they drew: at a zoom of 8 a 4096 x 4096
      // picture's fill spent a quarter of its time painting the view a second time.
      drawn = false;
      break;
  }
  if (drawn) Repaint();
  ClearRest();
  // Closes the stroke after its last change to the picture, since it gives the working copy away.
  // The undo button is set next, from the copy this leaves.
  EndPixelStroke();
  EnableUndoButton(PixelCanUndo());
  PixEd.blockText.clear();
}

void SelectPixelTool(int32_t tool, bool dot) {
  if (tool < kPixelPen || tool > kPixelEffects) return;
  PixelTool = tool;
  // Choosing another tool leaves the dot mode as it was for the next use of the pen.
  if (tool == kPixelPen) PixelDotMode = dot ? 1 : 0;
  Labels();
}

// Marks the whole picture first, so changes made outside the dirty box are taken back too;
// RestorePixelDrag puts back just the box.
void RestorePixelWorkingCopy() {
  MarkAllDirty();
  RestoreWorking();
}

void RestorePixelDrag() { RestoreWorking(); }

// The working copy becomes the undo copy by changing hands, without copying pixels. If
// undoFromWorking was cleared during the stroke, the working copy is given up and the undo copy
// stays as it is.
void EndPixelStroke() {
  if (PixEd.undoFromWorking && PixEd.working) {
    FreeCopy(PixEd.undo);
    PixEd.undo = std::move(PixEd.working);
  } else {
    FreeCopy(PixEd.working);
  }
  PixEd.undoFromWorking = false;
}

void FreePixelUndo() {
  FreeCopy(PixEd.undo);
  FreeCopy(PixEd.redo);
  PixEd.undoFromWorking = false;
}

namespace {

// The picture becomes the copy in `from`; the picture it was waits in `to`, so that undo
// and redo take turns over the last step.
void TurnCopy(platform::LargeBlock& from, platform::LargeBlock& to) {
  BMFast* b = Picture();
  if (!b || !from) return;
  FreeCopy(to);
  // A copy of another size cannot be put back into this picture; it is freed below and the picture
  // stays.
  if (PixEd.copySize == b->dataSize) {
    // Taken here, not by TakeCopy: without a spare block that drops every copy, `from` too.
    platform::LargeBlock now = std::move(PixEd.spare);
    if (!now) {
      now = platform::NewLargeBlock(static_cast<size_t>(b->dataSize));
      CountAllocation(PixEd.copySize);
    }
    // The present picture has to be saved before the next line overwrites it.
    std::memcpy(now.get(), b->pixels, static_cast<size_t>(b->dataSize));
    std::memcpy(b->pixels, from.get(), static_cast<size_t>(b->dataSize));
    // The used block becomes the spare, so the next turn between undo and redo needs no
    // allocation.
    FreeCopy(from);
    to = std::move(now);
  } else {
    FreeCopy(from);
  }
  EnableUndoButton(PixelCanUndo());
  Repaint();
}

}  // namespace

void PixelUndo() {
  // Frame steps come first, yet they hide no stroke: a stroke clears them and a new frame step
  // frees the picture's copies.
  if (PixEd.frameSteps.CanUndo()) return TurnFrameStep(true);
  TurnCopy(PixEd.undo, PixEd.redo);
}

void PixelRedo() {
  if (PixEd.frameSteps.CanRedo()) return TurnFrameStep(false);
  TurnCopy(PixEd.redo, PixEd.undo);
}

bool PixelCanUndo() { return PixEd.undo != nullptr || PixEd.frameSteps.CanUndo(); }
bool PixelCanRedo() { return PixEd.redo != nullptr || PixEd.frameSteps.CanRedo(); }

// For a change made in one go without a drag: the copy goes straight to undo, past the working
// copy. It has to be called before the picture changes.
void BeginPixelStep() {
  PixEd.frameSteps.Clear();
  FreeCopy(PixEd.redo);
  TakeCopy(PixEd.undo);
  EnableUndoButton(true);
}

void PixelClear() {
  BMFast* b = Picture();
  if (!b) return;
  BeginPixelStep();
  DrawBMFastRect(*b, 0, 0, b->width - 1, b->height - 1, 0x000000, true);
  Repaint();
  EnableUndoButton(true);
}

// Does a whole stroke without the mouse, in the order of a press and a release: take the working
// copy, run the block operation over the full picture with the left button, then turn the copy
// into the undo copy.
void PixelAll() {
  BMFast* b = Picture();
  if (!b) return;
  PixEd.frameSteps.Clear();
  FreeCopy(PixEd.undo);
  FreeCopy(PixEd.redo);
  TakeCopy(PixEd.working);
  PixEd.undoFromWorking = true;
  ApplyBlockOperation(0, 0, b->width - 1, b->height - 1, kPixelLeftButton, PixelLeftColor);
  Repaint();
  ClearRest();
  EndPixelStroke();
  EnableUndoButton(PixelCanUndo());
}

// ---- Status ----

std::string PixelSizeText() {
  const BMFast* b = Picture();
  if (!b) return std::string();
  const PixCollObj* c = PixEd.coll.get();
  // The bitmap's width may have been rounded up to even, so the collection's width is preferred
  // where there is one.
  const int32_t width = c ? c->width : b->width;
  return RealToText(width) + " x " + RealToText(b->height) + " d" + RealToText(b->bytesPerPixel);
}

void RefreshPixelStatus() {
  Status(0, std::to_string(PixEd.current.x) + ":" + std::to_string(PixEd.current.y));
  const std::string size = PixelSizeText();
  if (PixEd.coll) PixEd.coll->description = size;
  Status(1, size);
  if (PixEd.coll) {
    UpdatePicCollectionStatus(*PixEd.coll);
    // The texts are compared with those last shown, so a moving pointer does not rewrite panels
    // that have not changed.
    if (PixEd.coll->statusText != PixEd.shownStrip) {
      PixEd.shownStrip = PixEd.coll->statusText;
      Status(2, PixEd.shownStrip);
    }
  }
  if (PixEd.blockText != PixEd.shownBlock) {
    PixEd.shownBlock = PixEd.blockText;
    Status(3, PixEd.shownBlock);
  }
  const std::string hint = PixEd.stripCopyMode ? GetSystemMessage(91) : std::string();
  if (hint != PixEd.shownHint) {
    PixEd.shownHint = hint;
    Status(3, hint);
  }
  // Panel 3 is shared by the block's size, the copy hint and this counter; written last, the
  // counter stays there unless copy mode is on.
  if (!PixEd.stripCopyMode) Status(3, ConfigurationSays("m:", "п:") + std::to_string(MemoryCounter));
}

std::string PixelColorLabelText(int32_t color) {
  const std::string hex = FormatHex8(static_cast<uint32_t>(color));
  // Keeps the last six digits, so the top byte is left out and 0x00FF8000 reads FF8000.
  return hex.size() > 6 ? hex.substr(hex.size() - 6) : hex;
}

// ---- Life ----

void InitPixelEditor(std::string_view fileName, bool modal) {
  PixEd.okResult = false;
  PixEd.dropChanges = false;
  PixEd.modal = modal;
  if (modal) PixEd.modalFile = std::string(fileName);
  // The name is just kept here; the editor starts with an empty picture of 64 x 48, and loading
  // the file is a separate step.
  PixEd.fileToLoad = std::string(fileName);
  PixEd.stripCopyMode = false;
  PixEd.blockText.clear();
  // Forgets what the panels last showed, so that texts from an earlier session do not hold back
  // the first refresh.
  PixEd.shownBlock = PixEd.shownHint = PixEd.shownStrip = std::string();
  SetupPixelPicture(64, 48, 4);
  NewEditorCollection(GetSystemMessage(28));
  RefreshPixelStatus();
}

// The collection goes before the picture, the reverse of the order in which InitPixelEditor makes
// them.
void DonePixelEditor() {
  FreeEditorCollection();
  FreePixelPicture();
  PixEd.modal = false;
  PixEd.fileToLoad.clear();
  PixEd.held = false;
}

}  // namespace kv
