/*
 * Keeps equally sized frames in one HardStack, shows them as a strip of cells and carries them to
 * and from files and streams. The frame view can borrow its pixels from a frame in the stack, so
 * inserting, deleting and freeing first call ReleaseFrameView. Insertion and deletion take
 * positions from 0, while selection and the strip count frames from 1. Both readers fill a fresh
 * collection and move it into the caller's only after their checks, so refused input leaves the
 * old frames in place. AttachPicCollectionView makes the view and needs the frame sizes and strip
 * cell set beforehand.
 */
#include "kv/graphics/PixColl.h"

#include <algorithm>
#include <cstring>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/PicType.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {

// Called by Repaint, and only for a collection that has a paint box; while it is null, changes to
// the strip repaint nothing.
PicCollectionRepaintProc PicCollectionRepaintHook = nullptr;
int32_t PicCollectionHighlightColor = 0xFFFF;

namespace {

constexpr size_t kNameField = 81;  // string[80]: length byte and 80 characters

// The text must come back from CutText in at most 80 bytes to fit behind the length byte. "noname"
// gives the byte 6, six letters and 74 zero bytes.
std::string NameField(std::string_view text) {
  std::string f(kNameField, '\0');
  const std::string t = CutText(text, 80);
  f[0] = static_cast<char>(t.size());
  std::memcpy(f.data() + 1, t.data(), t.size());
  return f;
}

// The length byte may come from a damaged file and say up to 255, so it is held to the 80
// characters the field has.
std::string NameOfField(const uint8_t* f) { return std::string(reinterpret_cast<const char*>(f + 1), std::min<size_t>(f[0], 80)); }

// Writes the four bytes in the machine's own order, which is also how Cursor::Int reads them.
void PutInt(std::string& s, int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A frame of these sizes can exist: positive sides, a depth of 1..4 bytes and a block
// no BMFast would refuse.
bool ValidFrameShape(int32_t width, int32_t height, int32_t depth) {
  // Two int32 sides fit a product in int64; a third factor might not.
  return width > 0 && height > 0 && depth >= 1 && depth <= 4 &&
         int64_t{width} * height <= kMaxBMFastBytes / depth;
}

// Reads forward through bytes it does not own, which must outlive it. Take and Int check the
// length and move nothing when they fail; Here and Skip check nothing, so their caller compares
// with Left first.
class Cursor {
 public:
  explicit Cursor(std::string_view b) : b_(b) {}
  bool Take(void* out, size_t n) {
    // Since pos_ never passes the end here, the subtraction cannot wrap, whereas pos_ + n could
    // for a huge n.
    if (n > b_.size() - pos_) return false;
    std::memcpy(out, b_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool Int(int32_t& v) { return Take(&v, 4); }
  size_t Left() const { return b_.size() - pos_; }
  const char* Here() const { return b_.data() + pos_; }
  void Skip(size_t n) { pos_ += n; }

 private:
  std::string_view b_;
  size_t pos_ = 0;
};

// A set is stored as a count and then one byte per entry. The count is compared with what is left
// before InitPByteSet sees it, so a damaged count cannot ask for a huge set.
bool ReadMarks(Cursor& c, PByteSet& set) {
  int32_t size = 0;
  if (!c.Int(size) || size < 0 || static_cast<size_t>(size) > c.Left()) return false;
  InitPByteSet(set, size);
  return size == 0 || c.Take(set.bytes.data(), static_cast<size_t>(size));
}

void Repaint(PixCollObj& coll) {
  if (PicCollectionRepaintHook && coll.paintBox) PicCollectionRepaintHook(coll);
}

// Puts the frame view's own block back before the frame it showed goes away.
void ReleaseFrameView(PixCollObj& coll) {
  if (coll.frameView) coll.frameView->pixels = coll.frameView->own.get();
}

// The target keeps its own strip buttons and paint box: DonePicCollection leaves them alone and
// nothing below overwrites them. Everything else comes from the source, including its frame view
// and thumbnail, so a source without a view leaves the target without one until
// AttachPicCollectionView runs.
void MoveInto(PixCollObj& target, PixCollObj& source) {
  for (int i = 0; i < 4; ++i) source.stripButtons[i] = target.stripButtons[i];
  source.paintBox = target.paintBox;
  source.paintBoxWidth = target.paintBoxWidth;
  source.paintBoxHeight = target.paintBoxHeight;
  DonePicCollection(target);
  target.name = std::move(source.name);
  target.fileName = std::move(source.fileName);
  target.statusText = std::move(source.statusText);
  target.description = std::move(source.description);
  target.frameCapacity = source.frameCapacity;
  target.frameCount = source.frameCount;
  target.frameSize = source.frameSize;
  target.width = source.width;
  target.height = source.height;
  target.depth = source.depth;
  target.visibleCells = source.visibleCells;
  target.cellInnerWidth = source.cellInnerWidth;
  target.cellInnerHeight = source.cellInnerHeight;
  target.cellBorder = source.cellBorder;
  target.stripCellWidth = source.stripCellWidth;
  target.stripCellHeight = source.stripCellHeight;
  target.firstShown = source.firstShown;
  target.lastShown = source.lastShown;
  target.currentFrame = source.currentFrame;
  target.frames = std::move(source.frames);
  target.frameView = std::move(source.frameView);
  target.thumbnail = std::move(source.thumbnail);
  target.modified = source.modified;
}

}  // namespace

PixCollObj::PixCollObj() = default;
// Puts the view back on its own block before the members are destroyed, so the order in which
// frames and view go does not matter.
PixCollObj::~PixCollObj() { ReleaseFrameView(*this); }

// The frame size is a checked product: 320 x 200 at 3 bytes gives 192000 bytes. The collection
// starts without frames, and the view is made separately by AttachPicCollectionView.
void InitPicCollection(PixCollObj& coll, int32_t width, int32_t height, int32_t depth) {
  coll.width = width;
  coll.height = height;
  coll.depth = depth;
  coll.frameSize = CheckedMul(CheckedMul(width, height), depth);
  coll.frames.reset();
  NewHardStack(coll.frames, kPicCollectionCapacity, coll.frameSize);
  coll.frameCapacity = coll.frames->capacity;
  coll.frameCount = 0;
  coll.name = ConfigurationSays("noname", "безименна");
  coll.modified = 0;
}

// The view lets go of its frame before the stack is freed, as its pixels may lie in there. Name,
// strip cell, buttons and paint box stay as they were. A second call finds null pointers and does
// no harm.
void DonePicCollection(PixCollObj& coll) {
  ReleaseFrameView(coll);
  if (coll.frames) FreeHardStack(coll.frames);
  coll.width = coll.height = coll.depth = 0;
  coll.frameCount = coll.frameCapacity = 0;
  if (coll.frameView) DoneBMFast(*coll.frameView);
  coll.frameView.reset();
  if (coll.thumbnail) DoneBMFast(*coll.thumbnail);
  coll.thumbnail.reset();
}

// The new view shows its own block until a frame is selected. The strip also goes back to frame 1,
// so a caller that wants another first frame must set it afterwards, as CopyPicCollection does.
void AttachPicCollectionView(PixCollObj& coll) {
  ReleaseFrameView(coll);
  coll.frameView = std::make_unique<BMFast>();
  InitBMFast(*coll.frameView, coll.width, coll.height, coll.depth);
  coll.thumbnail = std::make_unique<BMFast>();
  InitBMFast(*coll.thumbnail, coll.stripCellWidth, coll.stripCellHeight, coll.depth);
  coll.firstShown = 1;
}

// Works before a thumbnail exists too: the sizes are then just kept, and AttachPicCollectionView
// uses them later.
void SetPicCollectionStripCell(PixCollObj& coll, int32_t width, int32_t height) {
  coll.stripCellWidth = std::clamp(width, 1, kMaxPicStripCell);
  coll.stripCellHeight = std::clamp(height, 1, kMaxPicStripCell);
  if (!coll.thumbnail) return;
  DoneBMFast(*coll.thumbnail);
  InitBMFast(*coll.thumbnail, coll.stripCellWidth, coll.stripCellHeight, coll.depth);
}

// For current frame 3, first shown 1 and 12 frames the text is message 97, ":3 (", message 95,
// ":1/ ", message 96, ":12)".
void UpdatePicCollectionStatus(PixCollObj& coll) {
  coll.statusText = GetSystemMessage(97) + ":" + std::to_string(coll.currentFrame) + " (" + GetSystemMessage(95) +
                    ":" + std::to_string(coll.firstShown) + "/ " + GetSystemMessage(96) + ":" +
                    std::to_string(coll.frameCount) + ")";
}

// Only whole cells count: a box 640 wide with cells of 100 has 6. From frame 5 that would reach
// 10, but with 8 frames lastShown is 8. A box narrower than one cell gives lastShown = firstShown
// - 1, an empty range.
void LayoutPicCollectionStrip(PixCollObj& coll) {
  coll.visibleCells = coll.paintBoxWidth / std::max(coll.stripCellWidth, 1);
  coll.lastShown = std::min(coll.firstShown + coll.visibleCells - 1, coll.frameCount);
  coll.cellBorder = 1;
  UpdatePicCollectionStatus(coll);
}

namespace {

// The frame view shows frame n without it becoming the current frame. It never reads
// past its frame: a frame smaller than the view (an odd width rounded down makes the
// view the smaller one) keeps the view's own block.
void PointFrameView(PixCollObj& coll, int32_t n) {
  if (!coll.frameView || !coll.frames) return;
  // Frames are numbered from 1 here, stack items from 0.
  uint8_t* item = GetHardStackItemPtr(*coll.frames, n - 1);
  if (item && coll.frameView->dataSize <= coll.frameSize)
    coll.frameView->pixels = item;
  else
    coll.frameView->pixels = coll.frameView->own.get();
}

}  // namespace

// The number is stored without a range check. The status text keeps the old number until
// UpdatePicCollectionStatus runs, which LayoutPicCollectionStrip does.
void SelectPicCollectionFrame(PixCollObj& coll, int32_t n) {
  coll.currentFrame = n;
  PointFrameView(coll, n);
}

// With firstShown 3 and cells of 50, frame 5 spans 100 to 150. Frames before firstShown get a
// negative Left, outside the box.
void GetPicCollectionCellRect(const PixCollObj& coll, int32_t n, TRect& rect) {
  rect.Left = CheckedMul(CheckedSub(n, coll.firstShown), coll.stripCellWidth);
  rect.Right = CheckedAdd(rect.Left, coll.stripCellWidth);
  rect.Top = 0;
  rect.Bottom = coll.paintBoxHeight;
}

// Reverses GetPicCollectionCellRect: x = 120 with cells of 50 and firstShown 3 gives 2 + 3 = 5. A
// point past the last frame gives the current frame, so a click there changes nothing.
void GetPicCollectionFrameAt(const PixCollObj& coll, int32_t x, int32_t& n) {
  const int32_t d = x / std::max(coll.stripCellWidth, 1) + coll.firstShown;
  n = (d >= 1 && d <= coll.frameCount) ? d : coll.currentFrame;
}

void ScrollPicCollectionStrip(PixCollObj& coll, int32_t n) {
  // The frame count is applied last, so an empty collection gets 0 rather than 1.
  coll.firstShown = std::min(coll.frameCount, std::max(1, n));
  LayoutPicCollectionStrip(coll);
  Repaint(coll);
}

// The first frame is let in whatever its size; the byte budget counts from the second on. The sum
// is done in 64 bits and includes the frame to come: 10 frames of 1000000 bytes are tested as
// 11000000.
bool PicCollectionHasRoom(const PixCollObj& coll) {
  if (!coll.frames) return false;
  const HardStack& s = *coll.frames;
  return s.count < s.capacity && (s.count == 0 || (int64_t{s.count} + 1) * s.itemSize <= kMaxPicCollectionBytes);
}

// Puts a blank frame before position n, or at the end when n equals the count. With frames A B C
// and n = 1 the blank is pushed last and rotated into place, giving A, blank, B, C, and frame 2
// becomes current.
void InsertPicCollectionFrame(PixCollObj& coll, int32_t n) {
  if (!coll.frames) return;
  HardStack& s = *coll.frames;
  if (n < 0 || n > s.count) return;
  // Only the byte budget is reported here. A stack at its capacity passes this test and is refused
  // by PushHardStack, which posts its own error.
  if (s.count < s.capacity && !PicCollectionHasRoom(coll)) {
    PushErrorText(ConfigurationSays("picture collection is too big for memory: ", "колекцията не се побира в паметта: ") +
                  std::to_string(s.count) + ConfigurationSays(" frames", " кадъра"));
    return;
  }
  // The first frame put into an empty collection does not count as a change to be saved.
  if (s.count > 0) coll.modified = 1;
  ReleaseFrameView(coll);
  const int32_t before = s.count;
  PushHardStack(s, nullptr);  // a new record starts zero-filled: the blank frame
  if (s.count == before) return;  // full: the stack has posted its error
  // The frames from n on move up one place; frame n + 1 is the blank one.
  std::rotate(s.items.begin() + n, s.items.begin() + s.count - 1, s.items.begin() + s.count);
  coll.frameCount = s.count;
  SelectPicCollectionFrame(coll, n + 1);
  LayoutPicCollectionStrip(coll);
  Repaint(coll);
}

// The last remaining frame cannot be deleted. The current number is kept, not the current picture:
// with A B C D and frame 3 current, deleting A leaves frame 3 current, which is now D.
void DeletePicCollectionFrame(PixCollObj& coll, int32_t n) {
  if (!coll.frames) return;
  HardStack& s = *coll.frames;
  if (s.count <= 1 || n < 0 || n >= s.count) return;
  // The deleted frame may be the one on view, so the view must leave it first.
  ReleaseFrameView(coll);
  DeleteHardStackItem(s, n);
  coll.frameCount = s.count;
  // The count is already the new one: with 5 frames and the fifth current, a deletion leaves 4,
  // and 5 >= 4 + 1 moves the selection to 4.
  if (coll.currentFrame >= s.count + 1) coll.currentFrame = s.count;
  SelectPicCollectionFrame(coll, coll.currentFrame);
  LayoutPicCollectionStrip(coll);
  Repaint(coll);
  coll.modified = 1;
}

// Source and target must be different collections, because the target is emptied before anything
// is read from the source. Unlike MoveInto, this also takes over the source's buttons and paint
// box. The copy starts unmodified, with frame 1 current.
void CopyPicCollection(PixCollObj& target, const PixCollObj& source) {
  DonePicCollection(target);
  target.name = source.name;
  target.width = source.width;
  target.height = source.height;
  target.depth = source.depth;
  target.frameSize = source.frameSize;
  target.frames = std::make_unique<HardStack>();
  if (source.frames) CopyHardStack(*target.frames, *source.frames);
  target.frameCapacity = target.frames->capacity;
  target.frameCount = target.frames->count;
  target.cellInnerWidth = source.cellInnerWidth;
  target.cellInnerHeight = source.cellInnerHeight;
  target.cellBorder = source.cellBorder;
  target.stripCellWidth = source.stripCellWidth;
  target.stripCellHeight = source.stripCellHeight;
  for (int i = 0; i < 4; ++i) target.stripButtons[i] = source.stripButtons[i];
  target.paintBox = source.paintBox;
  target.paintBoxWidth = source.paintBoxWidth;
  target.paintBoxHeight = source.paintBoxHeight;
  target.statusText = source.statusText;
  target.description = source.description;
  target.visibleCells = source.visibleCells;
  target.fileName = source.fileName;
  target.modified = 0;
  AttachPicCollectionView(target);
  // Set only now, because AttachPicCollectionView has just put it back to 1.
  target.firstShown = source.firstShown;
  SelectPicCollectionFrame(target, 1);
}

// Leaves the frame view on frame n while currentFrame stays as it was; SelectPicCollectionFrame
// brings the current frame back into view.
void DrawPicCollectionThumb(PixCollObj& coll, int32_t n) {
  if (!coll.frameView || !coll.thumbnail) return;
  PointFrameView(coll, n);
  const BMFast& v = *coll.frameView;
  ShrinkCopyBMFastRegion(v, *coll.thumbnail, 0, 0, v.width - 1, v.height - 1, 0, 0);
}

// ---- The file ----

std::string EncodePicCollectionFile(const PixCollObj& coll) {
  // The two name fields and three sizes form a fixed head of 81 + 81 + 12 = 174 bytes, which
  // ReadPicCollectionInfo reads alone. Marks of varying length follow, then the three stack
  // numbers and the frames. A change of order here must be matched in both readers.
  std::string s = NameField(kPicCollectionMagic);
  s += NameField(coll.name);
  PutInt(s, coll.width);
  PutInt(s, coll.height);
  PutInt(s, coll.depth);
  // A set that does not exist is written as size 0. For an existing one the byte vector must hold
  // exactly size entries, since ReadMarks takes that many.
  for (const PByteSet* set : {PicRowMarks.get(), PicColumnMarks.get()}) {
    PutInt(s, set ? set->size : 0);
    if (set && set->size > 0) s.append(reinterpret_cast<const char*>(set->bytes.data()), set->bytes.size());
  }
  const HardStack* f = coll.frames.get();
  PutInt(s, f ? f->capacity : kPicCollectionCapacity);
  PutInt(s, f ? f->count : 0);
  PutInt(s, f ? f->itemSize : coll.frameSize);
  for (int32_t i = 0; f && i < f->count; ++i)
    s.append(reinterpret_cast<const char*>(f->items[static_cast<size_t>(i)].get()), static_cast<size_t>(f->itemSize));
  return s;
}

// A file name already given wins over one made from the collection's name. Only the part after the
// last slash decides whether that name is usable: "clips/.avi" leaves ".avi", so message 167
// replaces it, and "movie" serves if that is empty too.
std::string PicCollectionFileName(const PixCollObj& coll) {
  if (!TrimText(coll.fileName).empty()) return coll.fileName;
  std::string name = TrimText(coll.name);
  const size_t slash = name.find_last_of("\\/");
  const std::string own = slash == std::string::npos ? name : name.substr(slash + 1);
  // A name that is all extension would give a hidden file with no name of its own.
  if (own.empty() || own[0] == '.') name = TrimText(GetSystemMessage(167));
  return ApplyFileExtension(name.empty() ? "movie" : name, "VPE", true);
}

bool SavePicCollection(PixCollObj& coll, std::string_view fileName) {
  IoErrorCode = platform::WriteFileReplacing(fileName, EncodePicCollectionFile(coll));
  if (IoErrorCode != 0) {
    ReportIoError(fileName);
    return false;  // still modified: nothing of it reached the file
  }
  coll.modified = 0;
  return true;
}

// Gives error 43 when the magic does not match and 42 for other damage. The value stays 42 on
// success, so only the result tells whether the collection was read.
bool DecodePicCollectionFile(PixCollObj& coll, std::string_view bytes, int32_t& error) {
  error = 42;
  Cursor c(bytes);
  uint8_t field[kNameField];
  if (!c.Take(field, kNameField) || NameOfField(field) != kPicCollectionMagic) {
    error = 43;
    return false;
  }
  int32_t w = 0, h = 0, d = 0;
  // The name overwrites the magic in field and is taken from there once all checks have passed.
  if (!c.Take(field, kNameField) || !c.Int(w) || !c.Int(h) || !c.Int(d)) return false;
  if (!ValidFrameShape(w, h, d)) return false;
  // The marks wait in sets of their own, so a file refused further down leaves the shared ones
  // unchanged.
  auto rows = std::make_unique<PByteSet>(), columns = std::make_unique<PByteSet>();
  if (!ReadMarks(c, *rows) || !ReadMarks(c, *columns)) return false;
  // The capacity is read only to step past it; InitPicCollection gives the new stack its usual
  // one.
  int32_t capacity = 0, count = 0, itemSize = 0;
  if (!c.Int(capacity) || !c.Int(count) || !c.Int(itemSize)) return false;
  // Every frame must be a whole bitmap of the stated size, and all of them in the file.
  if (int64_t{itemSize} != int64_t{w} * h * d || count < 0 || count > kPicCollectionCapacity ||
      int64_t{count} * itemSize > static_cast<int64_t>(c.Left()) ||
      (count > 1 && int64_t{count} * itemSize > kMaxPicCollectionBytes))
    return false;
  PixCollObj fresh;
  InitPicCollection(fresh, w, h, d);
  fresh.name = NameOfField(field);
  // Here and Skip do not look at the end of the data; the test of count * itemSize against Left
  // covers the whole loop.
  for (int32_t i = 0; i < count; ++i) {
    PushHardStack(*fresh.frames, c.Here());
    c.Skip(static_cast<size_t>(itemSize));
  }
  fresh.frameCount = fresh.frames->count;
  fresh.modified = 0;
  fresh.description = std::to_string(w) + " x " + std::to_string(h) + " d" + std::to_string(d);
  // MoveInto replaces the target's file name with this one, so without the line the name set by
  // LoadPicCollection would be lost.
  fresh.fileName = coll.fileName;
  // The file carries no cell: the strip that shows the collection keeps its own.
  fresh.stripCellWidth = coll.stripCellWidth;
  fresh.stripCellHeight = coll.stripCellHeight;
  MoveInto(coll, fresh);
  // The fresh collection had no view, so the target has none now; it must be attached before a
  // frame can be selected.
  AttachPicCollectionView(coll);
  SelectPicCollectionFrame(coll, 1);
  // The marks belong to the shared picture views; sets that do not exist stay absent.
  if (PicRowMarks) PicRowMarks = std::move(rows);
  if (PicColumnMarks) PicColumnMarks = std::move(columns);
  return true;
}

void LoadPicCollection(PixCollObj& coll, std::string_view fileName) {
  std::string bytes;
  // Frames past the budget (or one frame past any picture) are refused anyway; the
  // header and marks take far less than the headroom.
  IoErrorCode = platform::ReadWholeFile(
      fileName, bytes, static_cast<size_t>(std::max(kMaxPicCollectionBytes, kMaxBMFastBytes) + (64 << 20)));
  if (IoErrorCode != 0) {
    ReportIoError(fileName);
    return;
  }
  int32_t error = 0;
  const std::string oldName = coll.fileName;
  // Set before decoding because the decoder carries this name into the new collection; a refused
  // file puts the old name back.
  coll.fileName = ShownRelativeName(fileName);
  if (!DecodePicCollectionFile(coll, bytes, error)) {
    coll.fileName = oldName;
    if (error == 43) {
      PushErrorNumberText(43, fileName);
    } else {
      // Damaged contents are reported as a read error of the file, though the reading itself
      // succeeded.
      IoErrorCode = platform::kIoReadError;
      ReportIoError(fileName);
    }
  }
}

// Reads the fixed head only, so a large collection costs no more than a small one. A file without
// the magic leaves the outputs untouched and still gives true; true means that no error occurred,
// not that a collection was found.
bool ReadPicCollectionInfo(std::string_view fileName, std::string& name, int32_t& width, int32_t& height,
                           int32_t& depth) {
  platform::RecordFile f;
  uint8_t head[kNameField * 2 + 12];
  if (f.Open(fileName, platform::RecordFile::Mode::Read, 1)) {
    size_t done = 0;
    f.ReadSome(head, sizeof head, done);
    if (f.IoResult() == 0 && done >= kNameField && NameOfField(head) == kPicCollectionMagic) {
      if (done < sizeof head) {
        IoErrorCode = platform::kIoReadError;
      } else {
        name = NameOfField(head + kNameField);
        std::memcpy(&width, head + 2 * kNameField, 4);
        std::memcpy(&height, head + 2 * kNameField + 4, 4);
        std::memcpy(&depth, head + 2 * kNameField + 8, 4);
      }
    }
    f.Close();
  }
  // Keeps an error already set, such as the one for a head cut short, which f itself does not
  // report.
  if (IoErrorCode == 0) IoErrorCode = f.IoResult();
  // Taken before ReportIoError, so the result does not depend on what that call does with
  // IoErrorCode.
  const bool ok = IoErrorCode == 0;
  ReportIoError(fileName);
  return ok;
}

// ---- Stream form ----

void WritePicCollectionStream(const PixCollObj& coll, TKvStream& stream) {
  // The stream form has neither magic nor marks, but unlike the file it carries the strip cell and
  // current frame.
  const std::string name = NameField(coll.name);
  WriteStreamBytes(stream, name.data(), name.size());
  const int32_t v[6] = {coll.width, coll.height, coll.depth, coll.stripCellWidth, coll.stripCellHeight,
                        coll.currentFrame};
  WriteStreamBytes(stream, v, sizeof v);
  if (coll.frames) {
    WriteHardStack(*coll.frames, stream);
  } else {
    // A collection without a stack still writes a stack record, so the stream has the same parts
    // either way.
    HardStack empty;
    WriteHardStack(empty, stream);
  }
}

void ReadPicCollectionStream(PixCollObj& coll, TKvStream& stream) {
  uint8_t field[kNameField];
  int32_t v[6] = {};
  // Too short a stream ends here with the collection unchanged.
  if (!ReadStreamBytes(stream, field, kNameField) || !ReadStreamBytes(stream, v, sizeof v)) return;
  const auto [w, h, d, cellW, cellH, current] = v;
  (void)current;  // stored, not used
  auto frames = std::make_unique<HardStack>();
  // The flag is cleared so that afterwards it speaks for ReadHardStack alone. Success puts the
  // earlier value back; a refused collection leaves it at 1.
  const int32_t flagBefore = stream.flag;
  stream.flag = 0;
  if (ValidFrameShape(w, h, d)) ReadHardStack(*frames, stream);
  // The stack brings its own item size, which must equal the stated frame: 320 x 200 x 3 needs
  // 192000. A strip cell outside 1..32767 refuses the whole collection; one inside that range is
  // at most clamped by SetPicCollectionStripCell.
  if (!ValidFrameShape(w, h, d) || stream.flag != 0 || frames->itemSize != int64_t{w} * h * d ||
      frames->capacity > kPicCollectionCapacity ||
      (frames->count > 1 && int64_t{frames->count} * frames->itemSize > kMaxPicCollectionBytes) || cellW < 1 ||
      cellH < 1 || cellW > 32767 || cellH > 32767) {
    stream.flag = 1;
    return;
  }
  stream.flag = flagBefore;
  PixCollObj fresh;
  // The cell goes with this collection only: a value read here never sizes the
  // thumbnails of collections read or made later.
  SetPicCollectionStripCell(fresh, cellW, cellH);
  fresh.width = w;
  fresh.height = h;
  fresh.depth = d;
  // The plain product fits, since it has just been found equal to the stack's item size.
  fresh.frameSize = w * h * d;
  fresh.name = NameOfField(field);
  fresh.modified = 0;
  fresh.frames = std::move(frames);
  fresh.frameCapacity = fresh.frames->capacity;
  fresh.frameCount = fresh.frames->count;
  fresh.firstShown = fresh.lastShown = fresh.currentFrame = 1;
  MoveInto(coll, fresh);
  coll.statusText.clear();
  coll.description.clear();
  coll.visibleCells = 0;
  // MoveInto kept the old buttons; they are dropped here, while the paint box stays.
  for (auto& b : coll.stripButtons) b = nullptr;
  AttachPicCollectionView(coll);
  SelectPicCollectionFrame(coll, 1);
}

}  // namespace kv
