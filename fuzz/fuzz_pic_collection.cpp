// The picture-collection readers on arbitrary bytes: the file form and the stream form.
// A damaged input leaves the collection as it was; an accepted file writes back to
// exactly the bytes that were read, and every frame holds width x height x depth bytes.
// Nothing read sets what later reads meet: a strip cell from a stream stays with its
// collection, within the strip's limits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/PicType.h"
#include "kv/graphics/PixColl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kv::CreateGlobalStacks();
    return true;
  }();
  (void)ready;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kv::CreatePicGridMarks(0, 0);
  kv::PixCollObj coll;
  kv::InitPicCollection(coll, 2, 1, 4);
  coll.name = "before";
  int32_t error = 0;
  if (kv::DecodePicCollectionFile(coll, bytes, error)) {
    if (coll.frameSize != coll.width * coll.height * coll.depth || coll.frameCount > kv::kPicCollectionCapacity ||
        coll.frames->itemSize != coll.frameSize)
      std::abort();
    // The two text fields may carry bytes past their length that a write does not
    // keep, and a collection always holds 2000 frames whatever capacity a file states;
    // everything else comes back byte for byte.
    const std::string back = kv::EncodePicCollectionFile(coll);
    std::string expected(bytes.substr(0, back.size()));
    int32_t rows = 0, columns = 0;
    std::memcpy(&rows, back.data() + 174, 4);
    std::memcpy(&columns, back.data() + 178 + rows, 4);
    const size_t capacityAt = 182 + static_cast<size_t>(rows) + static_cast<size_t>(columns);
    if (expected.size() >= capacityAt + 4) std::memcpy(expected.data() + capacityAt, back.data() + capacityAt, 4);
    if (bytes.size() < back.size() || expected.substr(162) != std::string_view(back).substr(162) ||
        coll.name.size() != std::min<size_t>(static_cast<uint8_t>(bytes[81]), 80) ||
        bytes.substr(82, coll.name.size()) != coll.name)
      std::abort();
  } else if (coll.name != "before" || coll.width != 2 || (error != 42 && error != 43)) {
    std::abort();
  }

  kv::TKvStream s;
  kv::InitKvStream(s, static_cast<int32_t>(std::min<size_t>(size, 1 << 24)));
  kv::WriteStreamBytes(s, data, static_cast<size_t>(s.capacity));
  s.position = 0;
  s.flag = 0;
  kv::PixCollObj streamed;
  kv::InitPicCollection(streamed, 2, 1, 4);
  kv::ReadPicCollectionStream(streamed, s);
  if (s.flag == 0 && streamed.frames && streamed.frames->itemSize != streamed.width * streamed.height * streamed.depth)
    std::abort();
  if (s.flag != 0 && streamed.width != 2) std::abort();
  if (streamed.stripCellWidth < 1 || streamed.stripCellWidth > kv::kMaxPicStripCell || streamed.stripCellHeight < 1 ||
      streamed.stripCellHeight > kv::kMaxPicStripCell)
    std::abort();
  kv::PixCollObj later;
  kv::InitPicCollection(later, 2, 1, 4);
  kv::AttachPicCollectionView(later);
  if (later.thumbnail->width != kv::kPicStripCellDefault || later.thumbnail->height != kv::kPicStripCellDefault)
    std::abort();
  kv::FreePicGridMarks();
  kv::ClearAllErrors();
  return 0;
}
