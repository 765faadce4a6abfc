#pragma once
// PixCollObj: an ordered set of up to 2000 frames of one size and depth (animation
// frames, sprite sets, the pictures of dialogs and scene objects), each the raw pixel
// block of a BMFast, with its file (extension VPE) and its stream form. A collection
// can be bound to a thumbnail strip; the ui layer paints it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/IRect.h"

class QAbstractButton;
class QWidget;

namespace kv {

struct HardStack;
struct TKvStream;

constexpr int32_t kPicCollectionCapacity = 2000;
// The frames of one collection never take more memory than this, whatever a file or an
// import asks for: 2,000 frames of a big picture would otherwise need gigabytes. A
// collection's first frame may be as big as any picture, so that every picture the
// editors hold can be stored.
constexpr int64_t kMaxPicCollectionBytes = int64_t{256} << 20;
inline constexpr const char* kPicCollectionMagic = "Velka_Kv_pic_collection_file_kv_pc";
// The thumbnail cell of a strip. Each collection keeps the cell of the strip that shows
// it; a cell from a file is kept within the strip's limits and changes nothing else.
constexpr int32_t kPicStripCellDefault = 40;
constexpr int32_t kMaxPicStripCell = 256;

struct PixCollObj {
  std::string name;         // at most 80 characters
  std::string fileName;
  std::string statusText;
  std::string description;  // "320 x 200 d4"
  int32_t frameCapacity = 0;
  int32_t frameCount = 0;
  int32_t frameSize = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  int32_t visibleCells = 0;
  int32_t cellInnerWidth = 0;
  int32_t cellInnerHeight = 0;
  int32_t cellBorder = 1;
  int32_t stripCellWidth = kPicStripCellDefault;
  int32_t stripCellHeight = kPicStripCellDefault;
  int32_t firstShown = 0;  // frames are 1-based here
  int32_t lastShown = 0;
  int32_t currentFrame = 0;
  std::unique_ptr<HardStack> frames;
  // The strip the collection is shown in: four scroll buttons and the paint box.
  QAbstractButton* stripButtons[4] = {nullptr, nullptr, nullptr, nullptr};
  QWidget* paintBox = nullptr;
  int32_t paintBoxWidth = 0;  // kept by the ui when it binds or paints the box
  int32_t paintBoxHeight = 0;
  // Shows the current frame; its pixel pointer is moved onto the frame stack's item,
  // and its own block put back before release.
  std::unique_ptr<BMFast> frameView;
  std::unique_ptr<BMFast> thumbnail;
  uint8_t modified = 0;

  PixCollObj();
  ~PixCollObj();
  PixCollObj(const PixCollObj&) = delete;
  PixCollObj& operator=(const PixCollObj&) = delete;
};

// Repaints a collection's strip; the ui layer installs it. Unset, nothing is painted.
using PicCollectionRepaintProc = void (*)(PixCollObj& coll);
extern PicCollectionRepaintProc PicCollectionRepaintHook;
// The highlight of the current frame's cell.
extern int32_t PicCollectionHighlightColor;

void InitPicCollection(PixCollObj& coll, int32_t width, int32_t height, int32_t depth);
void DonePicCollection(PixCollObj& coll);
// (Re)creates the frame view and the thumbnail; the strip bindings are set by the ui.
void AttachPicCollectionView(PixCollObj& coll);
// The strip's cell, kept within 1..kMaxPicStripCell; the thumbnail is made anew.
void SetPicCollectionStripCell(PixCollObj& coll, int32_t width, int32_t height);
void LayoutPicCollectionStrip(PixCollObj& coll);
void UpdatePicCollectionStatus(PixCollObj& coll);
void SelectPicCollectionFrame(PixCollObj& coll, int32_t n);
// The cell of frame n in the strip: the box's height, one strip cell wide.
void GetPicCollectionCellRect(const PixCollObj& coll, int32_t n, TRect& rect);
void GetPicCollectionFrameAt(const PixCollObj& coll, int32_t x, int32_t& n);
void ScrollPicCollectionStrip(PixCollObj& coll, int32_t n);
// Another frame fits: below the frame capacity and inside the memory budget (the first
// frame always fits).
bool PicCollectionHasRoom(const PixCollObj& coll);
// n is 0-based; the new frame n + 1 is blank. Without room an error is posted and
// nothing changes.
void InsertPicCollectionFrame(PixCollObj& coll, int32_t n);
void DeletePicCollectionFrame(PixCollObj& coll, int32_t n);
void CopyPicCollection(PixCollObj& target, const PixCollObj& source);
// Points the frame view at frame n and shrinks it into the thumbnail.
void DrawPicCollectionThumb(PixCollObj& coll, int32_t n);

// The file a collection goes by: its own, or, for one never saved, its name (the picture
// it was made from, or the name given it) as a collection file, or a movie's name in the
// configuration's language when it has none; never a name a person cannot see.
std::string PicCollectionFileName(const PixCollObj& coll);
// The file. A failed save keeps the modified flag and the old file; a failed load posts
// its message and leaves the collection and the shared mark sets as they were.
bool SavePicCollection(PixCollObj& coll, std::string_view fileName);
void LoadPicCollection(PixCollObj& coll, std::string_view fileName);
std::string EncodePicCollectionFile(const PixCollObj& coll);
// Reads the file form from memory into `coll`; false, with the collection unchanged, on
// a damaged file. `error` gets 43 for a wrong magic, else 42.
bool DecodePicCollectionFile(PixCollObj& coll, std::string_view bytes, int32_t& error);
bool ReadPicCollectionInfo(std::string_view fileName, std::string& name, int32_t& width, int32_t& height,
                           int32_t& depth);

void WritePicCollectionStream(const PixCollObj& coll, TKvStream& stream);
// A damaged stream sets the stream's flag and leaves the collection unchanged.
void ReadPicCollectionStream(PixCollObj& coll, TKvStream& stream);

}  // namespace kv
