// The pixel editor's command words, block operations, file commands and imports.
#include <algorithm>
#include <cstring>

#include "kv/foundation/KeptChanges.h"
#include "kv/editors/pixeledit/PixelEditor.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/GIFBase.h"
#include "kv/graphics/GIFCoalesce.h"
#include "kv/graphics/GIFImage.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {

namespace {

std::string BmpFilter() {
  return ConfigurationSays("Bitmaps (*.BMP)|*.BMP", "Растерни изображения (*.BMP)|*.BMP");
}

// Borrowed from PixEd and null while no picture is set up. Commands that may replace the picture
// must call this again afterwards instead of keeping the old pointer.
BMFast* EditedPicture() { return PixEd.pic.picture.get(); }

// Without a message hook the text goes to the error list, so a refusal is still recorded when no
// window is attached.
void Message(std::string_view text) {
  if (PixelEditorWindow.message)
    PixelEditorWindow.message(text);
  else
    PushErrorText(text);
}

// A missing dialog counts as a cancelled one: callers test only for an empty name.
std::string ChooseFile(std::string_view filter, std::string_view proposed, bool save) {
  if (!PixelEditorWindow.fileDialog) return std::string();
  return PixelEditorWindow.fileDialog(filter, proposed, save);
}

// An existing file is replaced only after Yes.
bool MayOverwrite(const std::string& name) {
  if (!platform::FileExists(name)) return true;
  // With nobody to ask, an existing file is kept.
  if (!PixelEditorWindow.askYesNoCancel) return false;
  // Only Yes (1) allows the replacement; No (0) and Cancel (-1) both keep the file.
  return PixelEditorWindow.askYesNoCancel(GetSystemMessage(12), ReplaceFileQuestion(name)) == 1;
}

// The state is kept in PixEd as well, so it is right even when no window shows a button.
void UndoButton(bool enabled) {
  PixEd.undoEnabled = enabled;
  if (PixelEditorWindow.undoButton) PixelEditorWindow.undoButton(enabled);
}

// Run once the new picture is in place. With `store` the picture also goes into the collection's
// current frame, so it counts as stored drawing from the start.
void AfterNewPicture(bool store) {
  if (PixelEditorWindow.labels) PixelEditorWindow.labels();
  if (!store) return;
  if (PixelEditorWindow.clearRest) PixelEditorWindow.clearRest();
  SetPixelZoom(1);
  StoreCurrentFrame();
}

// The picture's own width: its bitmap is one column wider when the width is odd.
int32_t ShownWidth(const BMFast& b) {
  // With a given width of 5 and a bitmap 6 wide this is 5; with no given width (0) it is the
  // bitmap's 6.
  return PixEd.givenWidth > 0 && PixEd.givenWidth < b.width ? PixEd.givenWidth : b.width;
}

// Turns a BMP file error into a message and false, so callers need only stop. Other exceptions
// pass through.
bool LoadBmpFile(const std::string& name, BMFast& out) {
  try {
    LoadBMFastBmp(out, name);
    return true;
  } catch (const BMFastFileError& e) {
    Message(std::string(e.what()) + ": " + name);
    return false;
  }
}

// The width a BMP file declares: the bitmap it loads into is rounded up to even.
int32_t BmpFileWidth(const std::string& name) {
  std::string bytes;
  // 26 bytes cover the 14-byte file header and the shortest, 12-byte, bitmap header, so the reads
  // below stay in range. A result of 0 means the width is unknown, and NewPixelPictureFromBitmap
  // then takes the bitmap's own.
  if (platform::ReadWholeFile(name, bytes) != 0 || bytes.size() < 26) return 0;
  // The step through uint8_t matters: a plain char of 0xFF may be negative and would spread ones
  // over the upper bytes of the sum.
  const auto u8 = [&](size_t i) { return uint32_t(uint8_t(bytes[i])); };
  const uint32_t header = u8(14) | u8(15) << 8 | u8(16) << 16 | u8(17) << 24;
  // The 12-byte header holds its width in 16 bits, the longer ones in 32, both lowest byte first:
  // bytes 05 00 give 5.
  if (header == 12) return int32_t(u8(18) | u8(19) << 8);
  return int32_t(u8(18) | u8(19) << 8 | u8(20) << 16 | u8(21) << 24);
}

// The file is read into a local bitmap first, so a cancelled dialog or an unreadable file leaves
// the present picture alone. The width is read from the file separately: a file 5 wide loads into
// a bitmap 6 wide, and the 5 would otherwise be lost.
void NewByBmp() {
  if (!AskSavePixelChanges()) return;
  const std::string name = ChooseFile(BmpFilter(), "", false);
  if (name.empty()) return;
  BMFast b;
  if (!LoadBmpFile(name, b)) return;
  if (NewPixelPictureFromBitmap(b, ShownRelativeName(name), BmpFileWidth(name))) AfterNewPicture(true);
}

void NewByMovie(bool gif) {
  if (!AskSavePixelChanges()) return;
  const std::string name = ChooseFile(MakeFileTypeFilter(gif ? 27 : 13, false), "", false);
  if (name.empty()) return;
  // A file refused leaves the collection as it was, unchanged and at its zoom.
  if (gif ? ShowGIF(name) : ShowAvi(name)) AfterNewPicture(true);
}

void NewByClip() {
  if (!AskSavePixelChanges()) return;
  if (!PixelEditorWindow.clipboardBitmap) return;
  BMFast b;
  if (!PixelEditorWindow.clipboardBitmap(b)) return;
  NewPixelPictureFromBitmap(b, "noname");
}

void NewPicture() {
  if (!AskSavePixelChanges() || !PixelEditorWindow.askNewCollection) return;
  const BMFast* b = EditedPicture();
  // The dialog starts from the present sizes. The width comes from the collection where there is
  // one, because the bitmap may have been rounded up to an even width.
  int32_t width = PixEd.coll ? PixEd.coll->width : b->width, height = b->height, depth = b->bytesPerPixel;
  std::string name;
  if (!PixelEditorWindow.askNewCollection(width, height, depth, name)) return;
  // A collection left without a name is called as the editor's first one is.
  if (TrimText(name).empty()) name = GetSystemMessage(28);
  if (!ReplacePixelPicture(width, height, depth, name)) return;
  if (PixelEditorWindow.labels) PixelEditorWindow.labels();
  RepaintPixelPicture();
}

void LoadCommand() {
  if (!AskSavePixelChanges()) return;
  std::string name = ChooseFile(MakeFileTypeFilter(8, false), "", false);
  if (name.empty()) return;
  name = ApplyFileExtension(name, "VPE", false);
  // The test uses the name after the extension step, which is also the name that gets loaded.
  if (platform::FileExists(name)) {
    LoadPixelPicture(name);
  } else {
    PushErrorNumberText(40, platform::OnDiskName(name));
  }
  // Reached on both paths, so errors from the load and the missing-file text are shown by the same
  // call.
  ShowCollectedErrors();
}

void ImportBmpAt(int32_t x, int32_t y) {
  const std::string name = ChooseFile(BmpFilter(), "", false);
  if (name.empty()) return;
  BMFast b;
  if (!LoadBmpFile(name, b)) return;
  // A step of its own: one undo takes back the import, not what was drawn before it.
  BeginPixelStep();
  // The source corners are inclusive, hence the - 1. The final -1 means no transparent colour, so
  // the whole bitmap is copied with its top left corner at (x, y).
  CopyBMFastTransparent(b, *EditedPicture(), 0, 0, b.width - 1, b.height - 1, x, y, -1);
  RepaintPixelPicture();
}

// The BMP of the bitmap's first `width` columns: a bitmap's width is even, a picture's
// need not be.
std::string BmpOfColumns(const BMFast& b, int32_t width) {
  std::string full = EncodeBMFastBmp(b);
  // Nothing to cut when the width is unset or already the bitmap's. The 54 bytes are the 14-byte
  // file header and the 40-byte bitmap header that every offset below counts on.
  if (width <= 0 || width >= b.width || full.size() < 54) return full;
  // BMP rows are padded to a multiple of 4 bytes. At 3 bytes a pixel, a bitmap 6 wide has rows of
  // 18 bytes stored as 20; cut to 5 columns they are 15 bytes stored as 16.
  const size_t d = size_t(b.bytesPerPixel), fullRow = (size_t(b.width) * d + 3) / 4 * 4;
  const size_t row = size_t(width) * d, fileRow = (row + 3) / 4 * 4;
  std::string s = full.substr(0, 54);
  // Rows are taken in the order the file has them, so the picture keeps its orientation. Each is
  // shortened and then given its own new padding.
  for (size_t r = 0; r < size_t(b.height); ++r) {
    s.append(full, 54 + r * fullRow, row);
    s.append(fileRow - row, '\0');
  }
  // Writes a header number lowest byte first, as BMP wants it, whatever the machine's byte order.
  const auto put32 = [&s](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  };
  // These three header fields depend on the width: file size, width and pixel data size. They are
  // written after the rows because they use the final length: 5 columns by 2 rows at 3 bytes give
  // 54 + 32 = 86, 5 and 32.
  put32(2, uint32_t(s.size()));
  put32(18, uint32_t(width));
  put32(34, uint32_t(s.size() - 54));
  return s;
}

// Saves the block held in PixEd.blockX to blockHeight. ApplyBlockOperation sets it to the dragged
// block, ExecPixelEditorWord to the whole picture, so one of them must have run first.
void ExportBlockBmp() {
  std::string name = ChooseFile(BmpFilter(), "", true);
  if (name.empty()) return;
  name = ApplyFileExtension(name, "BMP", false);
  if (!MayOverwrite(name)) return;
  const BMFast& pic = *EditedPicture();
  BMFast out;
  // A bitmap's width is even; the file keeps the block's own.
  InitBMFast(out, PixEd.blockWidth + PixEd.blockWidth % 2, PixEd.blockHeight, pic.bytesPerPixel);
  // A block 5 wide is copied into a bitmap 6 wide; the sixth column is not filled here, and
  // BmpOfColumns leaves it out of the file.
  CopyBMFastTransparent(pic, out, PixEd.blockX, PixEd.blockY, PixEd.blockX + PixEd.blockWidth - 1,
                        PixEd.blockY + PixEd.blockHeight - 1, 0, 0, -1);
  const int io = platform::WriteFileReplacing(name, BmpOfColumns(out, PixEd.blockWidth));
  if (io != 0) Message(WriteErrorText(name, io));
}

void ImportCollectionAt(int32_t x, int32_t y) {
  if (!PixelEditorWindow.selectPicture) return;
  std::string file;
  bool oneFrame = false;
  int32_t frame = 1, transparent = -1;
  PicViewSettings outer;
  // The selector may change the shared picture view settings, so they are saved around it and put
  // back before the result is looked at, which covers a cancel too.
  GetPicViewSettings(outer);
  const bool ok = PixelEditorWindow.selectPicture(file, oneFrame, frame, transparent);
  SetPicViewSettings(outer);
  if (!ok || file.empty() || !platform::FileExists(file)) return;
  ImportFromCollection(file, oneFrame, frame, transparent, x, y);
}

void Movie() {
  PixCollObj* c = PixEd.coll.get();
  // One frame makes no movie, so the command does nothing then.
  if (!c || c->frameCount < 2) return;
  if (c->width <= 500 && c->height <= 450) {
    if (PixelEditorWindow.showMovie) PixelEditorWindow.showMovie(*c);
    return;
  }
  PushErrorText(ConfigurationSays("cannot show as movie, it is too big", "не може да се покаже като филм, твърде голяма е"));
  ShowCollectedErrors();
}

// Every save goes through here: the current drawing is put into its frame first, or the file would
// miss it. The editor's own view settings are in force during the save, and the previous ones
// return whether or not it succeeded.
bool SavePixelCollectionTo(PixCollObj& c, const std::string& name) {
  StoreCurrentFrame();
  PicViewSettings outer;
  GetPicViewSettings(outer);
  SetPicViewSettings(PixEd.view);
  const bool saved = SavePicCollection(c, name);
  SetPicViewSettings(outer);
  return saved;
}

}  // namespace

// True means the caller may go on and replace or close the collection: nothing had changed, the
// user said No, or the save worked. False means Cancel, a save that did not go through, or an
// error still waiting.
bool AskSavePixelChanges() {
  PixCollObj* c = PixEd.coll.get();
  // Drawing not stored yet is a change too: saving stores it first.
  if (PixEd.dropChanges || !c || (!c->modified && !PixelPictureUnstored())) return true;
  // In this case no question is put: a copy is written through the callback and the caller goes
  // on.
  if (EndingUnasked()) {
    KeepChangesAside(c->fileName, PicCollectionFileName(*c), [c](const std::string& copy) {
      return SavePixelCollectionTo(*c, copy);
    });
    return true;
  }
  bool result = true;
  if (PixEd.modal && PixelEditorWindow.askYesNoCancel) {
    // A picture of the caller's: its file is ours alone, so the question is about the
    // picture, and Yes keeps the changes as Ok does.
    const int32_t answer = PixelEditorWindow.askYesNoCancel(
        GetSystemMessage(12), ModalChangesQuestion(ConfigurationSays("The picture has been changed.",
                                                                     "Картината е променена.")) +
                                  " " + GetSystemMessage(73));
    if (answer < 0) return false;
    if (answer == 1) {
      // The caller's file must be set before saving, otherwise a collection without a name would
      // bring up the file dialog.
      if (!PixEd.modalFile.empty()) c->fileName = PixEd.modalFile;
      SavePixelCollection();
      // The save returns nothing, so its success is read from the modified flag: if it is still
      // set, the changes were not written and the caller must stop.
      result = PixEd.coll && !PixEd.coll->modified;
      PixEd.okResult = result;
    }
  } else if (PixelEditorWindow.askYesNoCancel) {
    // A collection never saved is named as the file it will be saved to, never as the
    // picture it was made from, which saving leaves alone.
    const std::string shown = PicCollectionFileName(*c);
    const int32_t answer = PixelEditorWindow.askYesNoCancel(
        GetSystemMessage(12), "\"" + shown + "\" " + GetSystemMessage(11) + " " + GetSystemMessage(73));
    if (answer < 0) return false;
    if (answer == 1) {
      SavePixelCollection();
      result = PixEd.coll && !PixEd.coll->modified;
    }
  }
  // Applies after every answer, so even a No does not let the caller go on while an error is
  // waiting.
  if (HasPendingError()) result = false;
  return result;
}

void SavePixelCollection() {
  PixCollObj* c = PixEd.coll.get();
  if (!c) return;
  // A collection without a file has to be given one first; SavePixelCollectionAs then does the
  // whole save.
  if (c->fileName.empty()) return SavePixelCollectionAs();
  SavePixelCollectionTo(*c, c->fileName);
  if (PixelEditorWindow.labels) PixelEditorWindow.labels();
}

void SavePixelCollectionAs() {
  PixCollObj* c = PixEd.coll.get();
  if (!c) return;
  // Done before the dialog, so the drawing is in its frame even if the user cancels the name.
  StoreCurrentFrame();
  std::string name = ChooseFile(MakeFileTypeFilter(8, false), PicCollectionFileName(*c), true);
  if (name.empty()) return;
  name = ApplyFileExtension(name, "VPE", false);
  if (!MayOverwrite(name)) return;
  // The window takes the new name only once the file is written.
  if (SavePixelCollectionTo(*c, name)) c->fileName = name;
  if (PixelEditorWindow.labels) PixelEditorWindow.labels();
}

// `width` is the picture's real width when the bitmap was rounded up; 0 or a value beyond the
// bitmap selects the bitmap's width. The new picture has 3 bytes a pixel.
bool NewPixelPictureFromBitmap(const BMFast& bitmap, std::string_view name, int32_t width) {
  if (!ReplacePixelPicture(width > 0 && width <= bitmap.width ? width : bitmap.width, bitmap.height, 3, name)) return false;
  // Fetched only now, since the replacement above has put a new picture in place of the old one.
  BMFast& b = *EditedPicture();
  // The mask keeps the three colour bytes and drops a fourth one that a 4-byte source may carry.
  for (int32_t y = 0; y < bitmap.height; ++y)
    for (int32_t x = 0; x < bitmap.width; ++x) SetBMFastPixel(b, x, y, PeekBMFastPixel(bitmap, x, y) & 0xFFFFFF);
  RepaintPixelPicture();
  if (PixelEditorWindow.labels) PixelEditorWindow.labels();
  return true;
}

// All checks of the file come before ReplacePixelPicture, so a refused file never touches the
// collection. After that, each screen frame is composed in the edited picture and stored as a
// collection frame.
bool ShowGIF(std::string_view fileName) {
  const std::string file(fileName);
  TGIFImage gif;
  bool damaged = false;
  try {
    gif.LoadFromFile(fileName);
  } catch (const GIFTooLarge& e) {
    // A size this program does not take, not a damaged file: said as such.
    Message(ConfigurationSays("picture is too big: ", "картината е твърде голяма: ") + std::to_string(e.width) + " x " +
            std::to_string(e.height) + ": " + file);
    damaged = true;
  } catch (const GIFException& e) {
    Message(GIFReasonText(e.what()) + ": " + file);
    damaged = true;
  }
  if (!damaged && gif.missingPixels > 0) {
    Message(GIFDamagedText(gif.missingPixels) + ": " + file);
    damaged = true;
  }
  // A damaged picture is refused whole, as the other programs that read it call it
  // damaged: the person is told why, and the collection is as it was.
  if (damaged) return false;
  if (CountGIFScreenFrames(gif) == 0) {
    if (gif.Images().Count() > 0) Message(ConfigurationSays("the picture has no pixels: ", "картината няма точки: ") + file);
    return false;
  }
  // The collection is the picture's screen, each frame as the picture shows it.
  if (!ReplacePixelPicture(gif.Width(), gif.Height(), 4, ShownRelativeName(fileName))) return false;
  SetPixelZoom(1);
  int32_t stored = 0;
  bool cut = false;
  // The callback runs for each composed frame; returning false ends the import and keeps the
  // frames stored so far.
  CoalesceGIFFrames(gif, *EditedPicture(), [&](int index) {
    // The new collection already has a frame, which takes the first picture. Only later ones need
    // an append, so a GIF of 3 frames appends twice and stores three times.
    if (stored > 0) {
      // The frame limit, or the collection's memory budget for big frames.
      if (!PicCollectionHasRoom(*PixEd.coll)) {
        cut = true;
        return false;
      }
      AppendPixelFrame();
    }
    StoreCurrentFrame();
    ++stored;
    // Each frame's indices are read once: they go as soon as the frame is stored.
    std::vector<uint8_t>().swap(gif.Images().Item(index).Data());
    return true;
  });
  if (cut)
    Message(ConfigurationSays("only the first ", "внесени са само първите ") + std::to_string(stored) +
            ConfigurationSays(" frames were imported: ", " кадъра: ") + file);
  if (PixelEditorWindow.repaintStrip) PixelEditorWindow.repaintStrip();
  RepaintPixelPicture();
  return true;
}

// Copies frames of another collection onto those of this one at (x, y), starting at the current
// frame. No frames are added: what would run past the last one is left out. Both collections use
// the shared picture views, so the settings are saved first and restored at the end, on a failed
// load too.
void ImportFromCollection(std::string_view file, bool oneFrame, int32_t frame, int32_t transparent, int32_t x,
                          int32_t y) {
  PixCollObj* target = PixEd.coll.get();
  if (!target) return;
  PicViewSettings outer;
  GetPicViewSettings(outer);
  CreatePicGridMarks(0, 0);
  const int32_t c = target->currentFrame;
  PixCollObj source;
  LoadPicCollection(source, file);
  if (!HasPendingError() && source.frameCount > 0) {
    AttachPicCollectionView(source);
    // A single frame number is forced into the source's range: 9 in a source of 4 frames takes
    // frame 4.
    const int32_t first = oneFrame ? std::clamp(frame, 1, source.frameCount) : 1;
    const int32_t last = oneFrame ? first : source.frameCount;
    for (int32_t i = first; i <= last; ++i) {
      // Source frames go onto successive target frames. With current frame 3 of 5 and a source of
      // 4, frames 1, 2 and 3 land on 3, 4 and 5; the fourth would need frame 6 and ends the loop.
      const int32_t t = c + (i - first);
      if (t > target->frameCount) break;
      SelectPicCollectionFrame(source, i);
      SelectPicCollectionFrame(*target, t);
      if (!source.frameView || !target->frameView) break;
      CopyBMFastTransparent(*source.frameView, *target->frameView, 0, 0, source.frameView->width - 1,
                            source.frameView->height - 1, x, y, transparent);
      // Set only after a copy, so a source that could not be loaded does not mark the collection
      // as changed.
      target->modified = 1;
    }
  }
  DonePicCollection(source);
  FreePicGridMarks();
  SetPicViewSettings(outer);
  // The loop leaves the target on the last frame it wrote, so the starting frame is selected again
  // before it is shown.
  SelectPicCollectionFrame(*target, c);
  ShowCurrentFrame();
  // The undo copy holds one picture, while this import may have changed several frames, so it
  // could not take the whole import back.
  if (!oneFrame) {
    FreePixelUndo();
    UndoButton(false);
  }
  ShowCollectedErrors();
}

// Ends a drag of the block tool: the corners are put in order, clipped and kept in PixEd, then the
// user picks an operation. `buttonColor` is the colour of the button that dragged.
void ApplyBlockOperation(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t buttonCode, int32_t buttonColor) {
  BMFast* b = EditedPicture();
  if (!b) return;
  (void)buttonCode;
  // Removes what the drag drew while it moved, so the operation works on the picture itself and
  // not on the preview.
  RestorePixelDrag();
  // The clipping below takes x1 and y1 as the top left, so a drag made leftwards or upwards has to
  // be turned round first.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // A drag may run off the picture; the block is what of it lies on the picture.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  // On a picture 5 wide and 8 high, a drag from (8, 3) to (-2, 7) becomes x 0 to 4 and y 3 to 7, a
  // block of 5 by 5. The limit is the given width, so the extra column of an odd picture stays
  // out.
  x2 = std::min(x2, ShownWidth(*b) - 1);
  y2 = std::min(y2, b->height - 1);
  // A drag wholly beside the picture leaves nothing after clipping; no operation is asked for.
  if (x1 > x2 || y1 > y2) return;
  PixEd.blockX = x1;
  PixEd.blockY = y1;
  PixEd.blockWidth = x2 - x1 + 1;
  PixEd.blockHeight = y2 - y1 + 1;
  if (PixelEditorWindow.setStatus)
    PixelEditorWindow.setStatus(3, "x:" + std::to_string(x1) + " y:" + std::to_string(y1) + " dx:" +
                                       std::to_string(PixEd.blockWidth) + " dy:" + std::to_string(PixEd.blockHeight));
  // Without a chooser the code is 0, which matches no operation.
  const int32_t code = PixelEditorWindow.chooseBlockOperation ? PixelEditorWindow.chooseBlockOperation() : 0;
  // A block of a single pixel, as a plain click gives, runs no operation.
  if (x1 < x2 || y1 < y2) {
    switch (code) {
      case 1: DrawBMFastRect(*b, x1, y1, x2, y2, buttonColor, true); break;
      case 2: FlipBMFastRegionH(x1, y1, x2, y2, *b); break;
      case 3: FlipBMFastRegionV(x1, y1, x2, y2, *b); break;
      case 4:
        RepaintPixelPicture();
        PixEd.pickedColor = -1;
        // Waits for a pick while messages keep running. The flag must be set before the loop; the
        // wait ends when the flag is cleared or processEvents reports that the window is closing.
        PixEd.colorPickAwaited = true;
        while (PixEd.colorPickAwaited && PixelEditorWindow.processEvents && PixelEditorWindow.processEvents(true)) {
        }
        PixEd.colorPickAwaited = false;
        // Messages handled during the wait may have replaced or freed the picture, so the pointer
        // is fetched again. A pickedColor still at -1 means no colour was picked.
        b = EditedPicture();
        if (b && PixEd.pickedColor != -1) ReplaceBMFastColor(x1, y1, x2, y2, *b, PixEd.pickedColor, buttonColor);
        break;
      case 5: DrawBMFastRect(*b, x1, y1, x2, y2, PixelRightColor, true); break;
      // The centre is halved as a fraction: columns 2 to 5 turn about 3.5, where whole numbers
      // would give 3.
      case 6: RotateBMFastRegion(*b, x1, y1, x2, y2, (x1 + x2) / 2.0, (y1 + y2) / 2.0, 90); break;
      case 7:
        if (PixelEditorWindow.copyToClipboard) PixelEditorWindow.copyToClipboard(*b, x1, y1, x2, y2);
        break;
      case 8:
        if (PixelEditorWindow.pasteFromClipboard) PixelEditorWindow.pasteFromClipboard(*b, x1, y1);
        break;
      case 9: ExportBlockBmp(); break;
      case 10: ImportBmpAt(x1, y1); break;
      case 11:
        ImportCollectionAt(x1, y1);
        // An import of several frames drops the undo copy, so the button follows what is really
        // left. Returning here keeps the unconditional enable at the end from overruling it.
        UndoButton(PixelCanUndo());
        return;
      case 12: CopyBMFastToMemSquare(*b, x1, y1, x2, y2, PixEd.square); break;
      // The square lives in PixEd, not in this call, so a block copied here can be put down later
      // by operation 13, also in another frame.
      case 13: CopyMemSquareToBMFast(*b, x1, y1, PixEd.square); break;
      default: break;
    }
  }
  UndoButton(true);
}

void ExecPixelEditorWord(std::string_view text) {
  // A menu command has no dragged block, so the whole picture becomes the block. The imports then
  // start at (0, 0) and the export writes the full picture.
  if (const BMFast* b = EditedPicture()) {
    PixEd.blockX = PixEd.blockY = 0;
    PixEd.blockWidth = ShownWidth(*b);
    PixEd.blockHeight = b->height;
  }
  const TextSplit split = SplitTextFirstWord(text);
  // Only the first word counts, in any letter case. An empty or unknown word ends in the default
  // branch and does nothing.
  const std::string word = TextToUpper(TrimText(split.head));
  const int number = word.empty() ? 0 : FindPixelEditorWord(word);
  switch (number) {
    case 1: return NewPicture();
    case 2: return NewByBmp();
    case 3: return LoadCommand();
    case 4: return SavePixelCollection();
    case 5: return SavePixelCollectionAs();
    case 6:
      if (PixelEditorWindow.close) PixelEditorWindow.close();
      return;
    case 7: return PixelUndo();
    case 15: return PixelRedo();
    case 8: return ImportBmpAt(PixEd.blockX, PixEd.blockY);
    case 9: return ExportBlockBmp();
    case 10: return ImportCollectionAt(PixEd.blockX, PixEd.blockY);
    case 12: return AddPixelFrame();
    case 13: return InsertPixelFrame();
    case 14: return DeletePixelFrame();
    case 17:
      if (PixelEditorWindow.help) PixelEditorWindow.help();
      return;
    case 18:
      if (PixelEditorWindow.about) PixelEditorWindow.about();
      return;
    case 19: return Movie();
    case 20: return NewByMovie(false);
    case 21: return NewByClip();
    case 22: return NewByMovie(true);
    default: return;
  }
}

void PixelSoundLink() {
  PixCollObj* c = PixEd.coll.get();
  if (!c || !PixelEditorWindow.askSoundFile) return;
  // The link is kept in the collection's name behind two characters: "$$bell.wav" offers
  // "bell.wav" to the dialog. A name shorter than three characters has nothing behind them and
  // offers an empty text.
  std::string file = c->name.size() >= 3 ? c->name.substr(2) : std::string();
  if (!PixelEditorWindow.askSoundFile(file)) return;
  // The link takes the place of the whole name, and the limit of 80 includes the prefix.
  c->name = CutText("$$" + file, 80);
  c->modified = 1;
  if (PixelEditorWindow.labels) PixelEditorWindow.labels();
}

void EditPixelCollectionName() {
  PixCollObj* c = PixEd.coll.get();
  if (!c || !PixelEditorWindow.askText) return;
  // The dialog edits a copy, so a cancel leaves both the name and the modified flag alone.
  std::string name = c->name;
  if (!PixelEditorWindow.askText(GetSystemMessage(98), GetSystemMessage(99), name)) return;
  c->name = CutText(name, 80);
  c->modified = 1;
  if (PixelEditorWindow.labels) PixelEditorWindow.labels();
}

void OkModalPixelEditor() {
  if (!PixEd.modalFile.empty() && PixEd.coll) {
    // Set before the save, so that it writes to the caller's file without asking for a name.
    PixEd.coll->fileName = PixEd.modalFile;
    SavePixelCollection();
  }
  PixEd.modal = false;
  PixEd.okResult = true;
  if (PixelEditorWindow.close) PixelEditorWindow.close();
}

void CancelModalPixelEditor() {
  PixEd.modal = false;
  // Must be set before the close: AskSavePixelChanges sees it and lets the window go without a
  // question, leaving the changes unsaved.
  PixEd.dropChanges = true;
  if (PixelEditorWindow.close) PixelEditorWindow.close();
}

}  // namespace kv
