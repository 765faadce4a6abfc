// Writes the seed corpora of the graphics fuzzers with our own writers:
// make_graphics_seeds <folder> makes <folder>/fuzz_bmp_read, <folder>/fuzz_pic_collection,
// <folder>/fuzz_chart_header and <folder>/fuzz_gif_read.
#include <filesystem>
#include <fstream>
#include <string>

#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/GIFImage.h"
#include "kv/graphics/PicType.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ViewMapping.h"
#include "tests/kv/graphics/HostileGifs.h"

namespace {

// Streaming a std::string writes its full length, zero bytes included. The folder is not made
// here, so each caller creates it first.
void Put(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// GIFs of every kind our writer makes: both codings, global and local tables,
// interlace, transparency, the looping extension and comments.
void PutGifSeeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // The coding alternates between 0 and 1 with the kind. The global table has 4, 16 and 64 colours
  // for kinds 0 to 2, from 4 << (kind * 2), and a single colour for kind 3.
  for (int kind = 0; kind < 4; ++kind) {
    kv::TGIFImage image;
    image.PixelCoding = static_cast<uint8_t>(kind % 2);
    const int colors = kind == 3 ? 1 : 4 << kind * 2;
    for (int i = 0; i < colors; ++i) image.Header().ColorMap().Add(i * 0x10305 & 0xFFFFFF);
    // Only kind 2 is an animation, with three frames; the others have one.
    for (int n = 0; n < (kind == 2 ? 3 : 1); ++n) {
      auto frame = std::make_unique<kv::TGIFSubImage>(&image);
      // Has to precede the pixel loop, which runs over the size the frame has by then. Frame 2,
      // for example, lies at 6, 2 and is 11 wide and 7 high.
      frame->PlaceFrame(n * 3, n, 9 + n, 7);
      const size_t used = kind == 2 ? 4 : static_cast<size_t>(colors);  // animation frames have 4 of their own
      // Makes runs of three equal pixels and shifts them by frame: with 4 colours, frame 1 begins
      // 1 1 1 2 2 2. The remainder keeps each index inside the colour table.
      for (size_t i = 0; i < frame->Data().size(); ++i) frame->Data()[i] = static_cast<uint8_t>((i / 3 + n) % used);
      // 0x40 is the interlace bit of a GIF image descriptor, set for kind 1 alone.
      frame->descriptorFlags = kind == 1 ? 0x40 : 0;
      if (kind == 2) {
        // Looping and the comment concern the whole file, so they are attached to the first frame
        // only. The extensions refer to the frame object, whose address does not change when its
        // unique_ptr is moved into the image below.
        if (n == 0) {
          auto loop = std::make_unique<kv::TGIFAppExtNSLoop>(*frame);
          loop->loops = 3;
          frame->Extensions().Add(std::move(loop));
          auto comment = std::make_unique<kv::TGIFCommentExtension>(*frame);
          comment->lines = {"seed"};
          frame->Extensions().Add(std::move(comment));
        }
        // Slides eight set bits up by six each time: 0x0000FF, 0x003FC0, 0x0FF000, then 0xFC0000,
        // where the mask cuts off the bits above 24.
        for (int i = 0; i < 4; ++i) frame->ColorMap().Add(0xFF << (i * 6) & 0xFFFFFF);
        auto gce = std::make_unique<kv::TGIFGraphicControlExtension>(*frame);
        gce->SetDelay(10);
        // The three frames get disposal 0, 1 and 2. The transparent index 1 lies within the
        // frame's own four colours.
        gce->SetDisposal(n % 4);
        gce->SetTransparent(true);
        gce->SetTransparentColorIndex(1);
        frame->Extensions().Add(std::move(gce));
      }
      image.Images().Add(std::move(frame));
    }
    Put(folder / ("kind" + std::to_string(kind) + ".gif"), image.SaveToBytes());
  }
}

// Files that once cost the reader time or memory without bound (the tests keep them too).
void PutHostileGifSeeds(const std::filesystem::path& folder) {
  // Does nothing when the folder exists, which is the case here: main gives both GIF functions the
  // same one.
  std::filesystem::create_directories(folder);
  Put(folder / "empty_frames.gif", hostilegif::EmptyFrames(40, 9999));
  Put(folder / "huge_screen.gif", hostilegif::HugeScreen());
  Put(folder / "far_frame.gif", hostilegif::FarFrame());
  Put(folder / "many_comments.gif", hostilegif::ManyComments(2000));
  Put(folder / "one_big_many_small.gif", hostilegif::OneBigManySmall(1024, 1999));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path root = argv[1];
  std::filesystem::create_directories(root / "fuzz_bmp_read");
  std::filesystem::create_directories(root / "fuzz_pic_collection");
  std::filesystem::create_directories(root / "fuzz_chart_header");
  for (int depth : {3, 4})
    for (int width : {2, 6, 8}) {
      kv::BMFast b;
      kv::InitBMFast(b, width, 3, depth);
      // Gives each pixel a colour from its place, so swapped rows or columns would show. At x = 2,
      // y = 1 the parts are 0x50, 0x5000 and 0x300000, together 0x305050. The inner loop takes the
      // width from the bitmap itself.
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < b.width; ++x) kv::SetBMFastPixel(b, x, y, x * 40 | y * 80 << 8 | (x + y) << 20);
      Put(root / "fuzz_bmp_read" / ("d" + std::to_string(depth) + "w" + std::to_string(width) + ".bmp"),
          kv::EncodeBMFastBmp(b));
    }
  kv::CreateGlobalStacks();
  // The marks are global and must exist before PicRowMarks is written to; they are freed after the
  // last collection is encoded.
  kv::CreatePicGridMarks(3, 2);
  kv::PicRowMarks->bytes[1] = 1;
  for (int frames : {0, 1, 3}) {
    kv::PixCollObj c;
    kv::InitPicCollection(c, 4, 2, frames == 3 ? 3 : 4);
    kv::AttachPicCollectionView(c);
    for (int i = 0; i < frames; ++i) {
      kv::InsertPicCollectionFrame(c, i);
      // The first byte of each frame is its number plus one, which keeps the frames distinct from
      // each other.
      kv::GetHardStackItemPtr(*c.frames, i)[0] = static_cast<uint8_t>(i + 1);
    }
    c.name = "seed" + std::to_string(frames);
    Put(root / "fuzz_pic_collection" / (c.name + ".vpe"), kv::EncodePicCollectionFile(c));
  }
  kv::FreePicGridMarks();
  kv::InitChartScope();
  // The header writer receives only the stream and a signature, so the view to be stored is set
  // through globals. Round 0 has a scope of zero width, and round 2 spans -2000 to 2000 with a
  // unit base of 1000.
  for (int i = 0; i < 3; ++i) {
    kv::ScopeRect = {-1000 * i, -500, 1000 * i, 500};
    kv::ScopeLocatorFlag = static_cast<uint8_t>(i % 2);
    kv::UnitBase = i == 2 ? 1000 : 1;
    kv::ViewOrigin = {i * 7, -i};
    kv::ViewZoom = 0.001 * (i + 1);
    kv::TKvStream s;
    kv::InitKvStream(s, 512);
    kv::WriteChartFileHeader(s, "KVCHART");
    Put(root / "fuzz_chart_header" / ("view" + std::to_string(i)),
        std::string(reinterpret_cast<const char*>(s.buffer.data()), static_cast<size_t>(s.position)));
  }
  kv::FreeGlobalStacks();
  // Runs after the global stacks are freed, so nothing in the GIF seeds may come to depend on
  // them.
  PutGifSeeds(root / "fuzz_gif_read");
  PutHostileGifSeeds(root / "fuzz_gif_read");
  return 0;
}
