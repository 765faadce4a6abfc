#include "kv/graphics/MovieExport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/GIFImage.h"
#include "kv/graphics/KvAviObject.h"
#include "kv/graphics/PixColl.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {

namespace {

// Frame n (0-based) as a bitmap of its own. A frame block shorter than the bitmap (a
// damaged stack) leaves the rest black rather than reading past it.
std::unique_ptr<BMFast> FrameBitmap(const PixCollObj& coll, int32_t n) {
  auto b = std::make_unique<BMFast>();
  InitBMFast(*b, coll.width, coll.height, coll.depth);
  const uint8_t* item = coll.frames ? GetHardStackItemPtr(*coll.frames, n) : nullptr;
  if (item) std::memcpy(b->pixels, item, static_cast<size_t>(std::min(b->dataSize, coll.frameSize)));
  return b;
}

// Frame n's rows, top row first. A frame of 3 or 4 bytes a pixel and even width is
// laid out as its bitmap would be, so a bitmap that shows it reads its rows where they
// are; any other goes through a bitmap of its own.
void FrameRows(const PixCollObj& coll, int32_t n, TGIFBitmap& rows) {
  const uint8_t* item = coll.frames ? GetHardStackItemPtr(*coll.frames, n) : nullptr;
  const bool plain = item && coll.width > 0 && coll.height > 0 && coll.width % 2 == 0 &&
                     (coll.depth == 3 || coll.depth == 4) &&
                     int64_t{coll.frames->itemSize} >= int64_t{coll.width} * coll.height * coll.depth;
  if (!plain) {
    BMFastGifRows(*FrameBitmap(coll, n), rows);
    return;
  }
  BMFast view;
  view.width = coll.width;
  view.height = coll.height;
  view.bytesPerPixel = coll.depth;
  view.dataSize = coll.width * coll.height * coll.depth;
  view.pixels = const_cast<uint8_t*>(item);
  BMFastGifRows(view, rows);
}

}  // namespace

bool ExportMovieAvi(const PixCollObj& coll, std::string_view fileName, int32_t frameTime) {
  if (coll.depth == 3) AviPixelFormat = pf24bit;
  if (coll.depth == 4) AviPixelFormat = pf32bit;
  std::vector<std::unique_ptr<BMFast>> frames;
  for (int32_t i = 0; i < coll.frameCount; ++i) frames.push_back(FrameBitmap(coll, i));
  TAviWriter writer;
  writer.FileName = fileName;
  for (const auto& f : frames) writer.Bitmaps.push_back(f.get());
  if (!frames.empty()) {
    writer.Height = frames.back()->height;
    writer.Width = frames.back()->width;
  }
  writer.FrameTime = frameTime;
  writer.Stretch = false;
  return writer.WriteAviFile();
}

void ExportMovieGif(const PixCollObj& coll, std::string_view fileName, int32_t frameTime) {
  if (coll.frameCount < 1) throw GIFException("No frames to export");
  TGIFImage image;
  image.SetAnimate(true);
  const auto delay = static_cast<uint16_t>(std::clamp((frameTime + 5) / 10, 1, 0xFFFF));
  TGIFBitmap rows;
  // Each frame is coded as soon as it is made and its pixels let go, so the export holds
  // one frame's pixels at a time. Every frame carries its own colour table, so its coding
  // does not depend on the frames after it; the header, which does, is written last.
  GIFOutput frames;
  for (int32_t i = 0; i < coll.frameCount; ++i) {
    FrameRows(coll, i, rows);
    if (i == 0) {
      image.SetScreenWidth(rows.width);
      image.SetScreenHeight(rows.height);
    }
    TGIFSubImage& frame = image.Images().Item(image.Add(rows));
    frame.EnsureGraphicControl().SetDelay(delay);
    frame.SaveToStream(frames);
    std::vector<uint8_t>().swap(frame.Data());
  }
  image.SetStillFrame(-1);
  GIFOutput out;
  image.Header().SaveToStream(out);
  out += frames;
  PutGIFByte(out, ';');
  if (const int io = platform::WriteFileReplacing(fileName, out); io != 0)
    throw GIFException(CreateErrorText(fileName, platform::IoResultReason(io)));
}

}  // namespace kv
