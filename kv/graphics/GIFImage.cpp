/*
 * Loads and saves GIF pictures as a tree: a header with the global colour table, then frames that
 * each hold their extensions, an optional local table and decoded pixels, then a trailer. Loading
 * clears the picture, reads the parts in file order and finally widens the screen to hold the
 * frames; saving writes the same order and derives version and table flags from the tree. Readers
 * look one byte ahead and step back, so each part finds its own first byte. Damage that can be
 * lived with becomes a warning to the picture, the rest a GIFException. Frames and graphic
 * controls point at each other, which dictates the order of teardown.
 */
#include "kv/graphics/GIFImage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kv/foundation/Errors.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/GIFCoding.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {

// The picture's constructor copies the paint, reduction, dither, coding and speed defaults, so
// changing one affects only pictures made afterwards.
uint16_t DefaultPaintFlags = 0x068F;
uint8_t DefaultReduceMethod = 6;
int DefaultReduceBits = 8;
uint8_t DefaultDitherKind = 0;
uint8_t DefaultPixelCoding = 0;
bool BuildBitmapsOnLoad = false;
bool OptimizeBeforeStore = false;
int DefaultSpeedPercent = 100;
bool AutoDitherDisplay = false;
// This limit applies to the screen and to each frame by itself, while the next one bounds the sum
// of the frames decoded in one load (268,435,456 pixels).
int64_t MaxGIFFramePixels = 100'000'000;
int64_t MaxGIFPicturePixels = int64_t{256} << 20;

namespace {

// Files larger than this are refused unread.
constexpr size_t kMaxGIFFileBytes = size_t{512} << 20;

// GIF words are stored low byte first: 0x34, 0x12 gives 0x1234.
uint16_t ReadWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// ---- items ----

void TGIFItem::ReportWarning(int severity, const std::string& message) {
  if (image_) image_->ReportWarning(this, severity, message);
}

// The item is encoded in memory first, so one that cannot be encoded throws before the file is
// touched.
void TGIFItem::SaveToFile(std::string_view fileName) {
  GIFOutput out;
  SaveToStream(out);
  if (const int io = platform::WriteFileReplacing(fileName, out); io != 0)
    throw GIFException(CreateErrorText(fileName, platform::IoResultReason(io)));
}

void TGIFItem::LoadFromFile(std::string_view fileName) {
  std::string bytes;
  if (platform::ReadWholeFile(fileName, bytes, kMaxGIFFileBytes) != 0)
    throw GIFException("Cannot open file " + std::string(fileName));
  GIFInput in(bytes);
  LoadFromStream(in);
}

// ---- extensions ----

namespace {

template <class T>
std::unique_ptr<TGIFExtension> Make(TGIFSubImage& frame) {
  return std::make_unique<T>(frame);
}

// Declared ahead because the application class refers to this function and the function returns
// classes defined after that one.
const TGIFExtensionClass* RefineApplication(GIFInput& in);

const TGIFExtensionClass kTextClass{0x01, Make<TGIFTextExtension>, nullptr};
const TGIFExtensionClass kGraphicControlClass{0xF9, Make<TGIFGraphicControlExtension>, nullptr};
const TGIFExtensionClass kCommentClass{0xFE, Make<TGIFCommentExtension>, nullptr};
// This entry has no factory, only a refinement: the label alone does not say which class to build.
// The two classes below it share its label but are reached only through RefineApplication.
const TGIFExtensionClass kApplicationClass{0xFF, nullptr, RefineApplication};
const TGIFExtensionClass kUnknownAppClass{0xFF, Make<TGIFUnknownAppExtension>, nullptr};
const TGIFExtensionClass kLoopClass{0xFF, Make<TGIFAppExtNSLoop>, nullptr};

// Searched from the last entry to the first.
const TGIFExtensionClass* const kLabelRegistry[] = {&kTextClass, &kGraphicControlClass, &kCommentClass,
                                                    &kApplicationClass};
// Both identifiers load as the same class. Loading replaces the identifier set by the constructor,
// so a block read as ANIMEXTS1.0 is also saved under that name.
const std::pair<const char*, const TGIFExtensionClass*> kAppRegistry[] = {{"NETSCAPE2.0", &kLoopClass},
                                                                          {"ANIMEXTS1.0", &kLoopClass}};

// The application block's identifier picks its class. Blocks that cannot hold one load
// as unknown application data, whose loading reports what is wrong with them.
const TGIFExtensionClass* RefineApplication(GIFInput& in) {
  const int64_t start = in.Position();
  uint8_t size;
  if (!in.ReadByte(size)) return nullptr;
  char id[11];
  if (size < 11 || in.Read(id, 11) != 11) {
    in.Seek(start);
    return &kUnknownAppClass;
  }
  for (int i = static_cast<int>(std::size(kAppRegistry)) - 1; i >= 0; --i)
    if (std::memcmp(kAppRegistry[i].first, id, 11) == 0) return kAppRegistry[i].second;
  return &kUnknownAppClass;
}

}  // namespace

// Expects the stream just after the '!' and only peeks: the position is restored whatever is
// found. Label 0xFF first finds the application class, whose refinement reads the identifier and
// answers with the loop class or the unknown one; neither refines further, so the loop stops. The
// result is null for an unlisted label or when the data ends too early.
const TGIFExtensionClass* FindExtensionClass(GIFInput& in) {
  const int64_t start = in.Position();
  uint8_t label;
  const TGIFExtensionClass* cls = nullptr;
  if (in.ReadByte(label)) {
    for (int i = static_cast<int>(std::size(kLabelRegistry)) - 1; i >= 0 && !cls; --i)
      if (kLabelRegistry[i]->label == label) cls = kLabelRegistry[i];
    while (cls && cls->refine) {
      const TGIFExtensionClass* answer = cls->refine(in);
      if (answer == cls) break;
      cls = answer;
    }
  }
  in.Seek(start);
  return cls;
}

// A block's length is a single byte, so a line of 300 characters is written as blocks of 255 and
// 45 and reads back as two lines. An empty line writes nothing, since a zero length would end the
// list.
void WriteSubBlockStrings(GIFOutput& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    for (size_t at = 0; at < line.size(); at += 255) {
      const size_t n = std::min<size_t>(255, line.size() - at);
      PutGIFByte(out, static_cast<uint8_t>(n));
      PutGIFBytes(out, line.data() + at, n);
    }
  PutGIFByte(out, 0);
}

// A zero length ends the list, and so does the end of the data, without an error.
void ReadSubBlockStrings(GIFInput& in, std::vector<std::string>& lines) {
  lines.clear();
  uint8_t len;
  while (in.ReadByte(len) && len != 0) {
    std::string line(len, '\0');
    in.ReadExact(line.data(), len);
    lines.push_back(std::move(line));
  }
}

TGIFExtension::TGIFExtension(TGIFSubImage& frame) : TGIFItem(frame.Image()), frame_(frame) {}

void TGIFExtension::SaveToStream(GIFOutput& out) {
  PutGIFByte(out, '!');
  PutGIFByte(out, LabelByte());
}

// Derived loaders call this first to consume the introducer and label. The stream must therefore
// stand on the '!', not on the label where FindExtensionClass leaves it.
void TGIFExtension::LoadFromStream(GIFInput& in) {
  uint8_t head[2];
  in.ReadExact(head, 2);
  if (head[0] != '!') throw GIFException("Invalid extension introducer");
  if (head[1] != LabelByte()) throw GIFException("Internal error: Extension Instance does not match Extension Label");
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage& frame) : TGIFExtension(frame) {
  // The first graphic control of a frame is the one it uses; later ones are kept as extensions
  // without replacing it.
  if (!frame.GraphicControl()) frame.SetGraphicControl(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (Transparent()) frame_.SetTransparentFlag(false);
  if (frame_.GraphicControl() == this) frame_.SetGraphicControl(nullptr);
}

// The flag lives in two places, bit 0 here and the frame's own copy, so it has to be changed
// through this method to keep them equal.
void TGIFGraphicControlExtension::SetTransparent(bool on) {
  flags = static_cast<uint8_t>(on ? flags | 1 : flags & ~1);
  frame_.SetTransparentFlag(on);
}

// The range is checked only when the frame has a table in effect; without one the index is taken
// as given and cut to a byte.
void TGIFGraphicControlExtension::SetTransparentColorIndex(int index) {
  TGIFColorMap& map = frame_.ActiveColorMap();
  if (map.Count() > 0 && (index < 0 || index >= map.Count())) {
    ReportWarning(1, "Invalid color index");
    index = 0;
  }
  transparentIndex = static_cast<uint8_t>(index);
}

void TGIFGraphicControlExtension::SaveToStream(GIFOutput& out) {
  TGIFExtension::SaveToStream(out);
  PutGIFByte(out, blockSize);
  PutGIFByte(out, flags);
  PutGIFWord(out, delay);
  PutGIFByte(out, transparentIndex);
  PutGIFByte(out, terminator);
}

void TGIFGraphicControlExtension::LoadFromStream(GIFInput& in) {
  TGIFExtension::LoadFromStream(in);
  uint8_t body[6];
  // A block cut short is tolerated: the fields keep their earlier values and the frame's
  // transparent flag is left alone.
  if (in.Read(body, 6) < 6) {
    ReportWarning(1, kGIFPrematureEnd);
    return;
  }
  blockSize = body[0];
  flags = body[1];
  delay = ReadWord(body + 2);
  transparentIndex = body[4];
  terminator = body[5];
  if (Transparent()) frame_.SetTransparentFlag(true);
}

void TGIFTextExtension::SaveToStream(GIFOutput& out) {
  TGIFExtension::SaveToStream(out);
  PutGIFByte(out, blockSize);
  for (uint16_t w : {left, top, width, height}) PutGIFWord(out, w);
  for (uint8_t b : {cellWidth, cellHeight, foreground, background}) PutGIFByte(out, b);
  WriteSubBlockStrings(out, lines);
}

void TGIFTextExtension::LoadFromStream(GIFInput& in) {
  TGIFExtension::LoadFromStream(in);
  uint8_t body[13];
  in.ReadExact(body, 13);
  blockSize = body[0];
  left = ReadWord(body + 1);
  top = ReadWord(body + 3);
  width = ReadWord(body + 5);
  height = ReadWord(body + 7);
  cellWidth = body[9];
  cellHeight = body[10];
  foreground = body[11];
  background = body[12];
  ReadSubBlockStrings(in, lines);
}

void TGIFCommentExtension::SaveToStream(GIFOutput& out) {
  TGIFExtension::SaveToStream(out);
  WriteSubBlockStrings(out, lines);
}

void TGIFCommentExtension::LoadFromStream(GIFInput& in) {
  TGIFExtension::LoadFromStream(in);
  ReadSubBlockStrings(in, lines);
}

// The size byte is fixed at 11, so the identifier is cut or padded with zero bytes to exactly that
// length, in the object as well as in the output.
void TGIFApplicationExtension::SaveToStream(GIFOutput& out) {
  TGIFExtension::SaveToStream(out);
  PutGIFByte(out, 11);
  identifier.resize(11, '\0');
  PutGIFBytes(out, identifier.data(), 11);
  WriteAppData(out);
}

void TGIFApplicationExtension::LoadFromStream(GIFInput& in) {
  TGIFExtension::LoadFromStream(in);
  uint8_t size;
  in.ReadExact(&size, 1);
  if (size < 10) throw GIFException("Unsupported Application Extension block size");
  identifier.assign(11, '\0');
  in.ReadExact(identifier.data(), 11);
  // The skip realigns the stream with the declared size. A size of 10 steps back one byte that was
  // read into the identifier but belongs to the data; a size of 12 passes over one extra byte.
  in.Skip(int64_t{size} - 11);
  ReadAppData(in);
}

// Each block must hold 1 to 255 bytes, because its length is written as one byte and a zero would
// end the data.
void TGIFUnknownAppExtension::WriteAppData(GIFOutput& out) {
  for (const std::string& block : blocks) {
    PutGIFByte(out, static_cast<uint8_t>(block.size()));
    PutGIFBytes(out, block.data(), block.size());
  }
  PutGIFByte(out, 0);
}

void TGIFUnknownAppExtension::ReadAppData(GIFInput& in) {
  blocks.clear();
  uint8_t len;
  while (in.ReadByte(len) && len != 0) {
    std::string block(len, '\0');
    in.ReadExact(block.data(), len);
    blocks.push_back(std::move(block));
  }
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage& frame) : TGIFApplicationExtension(frame) {
  identifier = "NETSCAPE2.0";
}

// The loop count goes out as a 3-byte block with id 1. The buffer size follows as a 5-byte block
// with id 2, low word first, and is left out when zero.
void TGIFAppExtNSLoop::WriteAppData(GIFOutput& out) {
  PutGIFByte(out, 3);
  PutGIFByte(out, 1);
  PutGIFWord(out, loops);
  if (bufferSize != 0) {
    PutGIFByte(out, 5);
    PutGIFByte(out, 2);
    PutGIFWord(out, static_cast<uint16_t>(bufferSize));
    PutGIFWord(out, static_cast<uint16_t>(bufferSize >> 16));
  }
  PutGIFByte(out, 0);
}

// Walks the sub-blocks by the low three bits of their id. Bytes beyond the known fields, and whole
// blocks with another id, are skipped by length, so a 6-byte block with id 1 yields its count and
// skips 3. A block too short for its id throws.
void TGIFAppExtNSLoop::ReadAppData(GIFInput& in) {
  uint8_t len;
  while (in.ReadByte(len) && len != 0) {
    uint8_t id;
    in.ReadExact(&id, 1);
    int left = len - 1;
    if ((id & 7) == 1) {
      if (len < 3) throw GIFException("Invalid GIF data");
      uint8_t w[2];
      in.ReadExact(w, 2);
      loops = ReadWord(w);
      left = len - 3;
    } else if ((id & 7) == 2) {
      if (len < 5) throw GIFException("Invalid GIF data");
      uint8_t d[4];
      in.ReadExact(d, 4);
      // The high word is widened to unsigned before the shift, since a value from 0x8000 up would
      // not fit a signed int.
      bufferSize = ReadWord(d) | uint32_t{ReadWord(d + 2)} << 16;
      left = len - 5;
    }
    in.Skip(left);
  }
}

// Collects the extensions in front of an image. It stops at ',' or ';', or with a warning at an
// unexpected byte, and steps back so that the caller reads that byte again.
void TGIFExtensionList::LoadFromStream(GIFInput& in, TGIFSubImage& frame) {
  uint8_t b;
  if (!in.ReadByte(b)) return;
  while (b != ',' && b != ';') {
    if (b != '!') {
      ReportWarning(1, "Invalid extension introducer");
      break;
    }
    const TGIFExtensionClass* cls = FindExtensionClass(in);
    if (!cls || !cls->create) throw GIFException("Unknown extension type");
    // Back onto the '!', which the extension's own loader expects. If that loader throws, the
    // extension is destroyed before it joins the list, and a graphic control then detaches itself
    // from the frame.
    in.Skip(-1);
    std::unique_ptr<TGIFExtension> extension = cls->create(frame);
    extension->LoadFromStream(in);
    Add(std::move(extension));
    if (!in.ReadByte(b)) return;
  }
  in.Skip(-1);
}

// ---- colour maps of the tree ----

void TGIFGlobalColorMap::ReportWarning(int severity, const std::string& message) {
  if (image_) image_->ReportWarning(this, severity, message);
}

// Counts only the frames whose active table is this one, since pixels of a frame with a local
// table index other colours. Pixel values beyond the table are ignored, and each pair carries its
// old index so that it survives sorting.
void TGIFGlobalColorMap::CountUsage(TGIFHistogram& histogram) {
  histogram.assign(static_cast<size_t>(Count()), {0, 0});
  for (int i = 0; i < Count(); ++i) histogram[static_cast<size_t>(i)].second = i;
  if (!image_) return;
  for (int f = 0; f < image_->Images().Count(); ++f) {
    TGIFSubImage& frame = image_->Images().Item(f);
    if (&frame.ActiveColorMap() != this) continue;
    for (uint8_t p : frame.Data())
      if (p < Count()) ++histogram[p].first;
  }
}

// The map is indexed by raw pixel values, so it must cover values beyond Count() too if frames
// contain them. The transparent index is an entry number as well and has to move with the pixels,
// or another colour would turn transparent.
void TGIFGlobalColorMap::RemapPixels(const uint8_t* map) {
  if (!image_) return;
  for (int f = 0; f < image_->Images().Count(); ++f) {
    TGIFSubImage& frame = image_->Images().Item(f);
    if (&frame.ActiveColorMap() != this) continue;
    for (uint8_t& p : frame.Data()) p = map[p];
    if (frame.Transparent() && frame.GraphicControl())
      frame.GraphicControl()->transparentIndex = map[frame.GraphicControl()->transparentIndex];
  }
}

// Without frames every count would be zero and sorting would drop the whole table as unused, so an
// empty picture is refused.
bool TGIFGlobalColorMap::SortByUsage() { return image_ && image_->Images().Count() > 0 && CommonSort(); }

// Discarding the palette also drops the picture's cached bitmap, which was drawn with the old
// colours.
void TGIFGlobalColorMap::ColorsChanged() {
  if (image_) image_->SetPalette(nullptr);
}

void TGIFLocalColorMap::ReportWarning(int severity, const std::string& message) {
  if (frame_.Image()) frame_.Image()->ReportWarning(this, severity, message);
}

void TGIFLocalColorMap::CountUsage(TGIFHistogram& histogram) {
  histogram.assign(static_cast<size_t>(Count()), {0, 0});
  for (int i = 0; i < Count(); ++i) histogram[static_cast<size_t>(i)].second = i;
  for (uint8_t p : frame_.Data())
    if (p < Count()) ++histogram[p].first;
}

void TGIFLocalColorMap::RemapPixels(const uint8_t* map) {
  for (uint8_t& p : frame_.Data()) p = map[p];
  if (frame_.Transparent() && frame_.GraphicControl())
    frame_.GraphicControl()->transparentIndex = map[frame_.GraphicControl()->transparentIndex];
}

void TGIFLocalColorMap::ColorsChanged() { frame_.SetFramePalette(nullptr); }

// ---- header ----

TGIFHeader::TGIFHeader(TGIFImage* image) : TGIFItem(image), colorMap_(image) { Clear(); }

void TGIFHeader::Clear() {
  colorMap_.Clear();
  width = height = 0;
  flags = backgroundIndex = aspectRatio = 0;
}

void TGIFHeader::Assign(const TGIFHeader& source) {
  if (&source == this) return;
  colorMap_.Assign(source.colorMap_);
  width = source.width;
  height = source.height;
  flags = source.flags;
  backgroundIndex = source.backgroundIndex;
  aspectRatio = source.aspectRatio;
}

// Takes over the table alone: the screen size, flags and background index are reset to zero.
void TGIFHeader::Assign(const TGIFColorMap& source) {
  Clear();
  colorMap_.Assign(source);
}

TColor TGIFHeader::BackgroundColor() { return colorMap_.ColorAt(backgroundIndex); }

void TGIFHeader::LoadFromStream(GIFInput& in) {
  const int64_t start = in.Position();
  char signature[6];
  in.ReadExact(signature, 6);
  auto isGif = [&]() {
    return std::toupper(static_cast<unsigned char>(signature[0])) == 'G' &&
           std::toupper(static_cast<unsigned char>(signature[1])) == 'I' &&
           std::toupper(static_cast<unsigned char>(signature[2])) == 'F';
  };
  // If the signature is not at the start, it is tried once more four bytes further on, behind a
  // possible prefix. Only the letters GIF count, in either case; the version digits are not
  // examined.
  if (!isGif()) {
    in.Seek(start + 4);
    in.ReadExact(signature, 6);
    if (!isGif()) throw GIFException("Invalid GIF signature");
  }
  uint8_t d[7];
  in.ReadExact(d, 7);
  width = ReadWord(d);
  height = ReadWord(d + 2);
  // Whatever is drawn of the picture is drawn on a bitmap of the screen's size.
  if (int64_t{width} * height > MaxGIFFramePixels) throw GIFTooLarge(width, height);
  flags = d[4];
  backgroundIndex = d[5];
  aspectRatio = d[6];
  // The low three bits give the table size as a power of two: 0 means 2 entries and 7 means 256.
  if (flags & 0x80)
    colorMap_.LoadFromStream(in, 2 << (flags & 7));
  else
    colorMap_.Clear();
}

void TGIFHeader::SaveToStream(GIFOutput& out) {
  // A picture without frames needs version 0 and cannot be saved; a header without a picture is
  // written as version 87a.
  const int version = image_ ? image_->NeededVersion() : 1;
  if (version == 0) throw GIFException("Unsupported GIF version");
  out += version >= 2 ? "GIF89a" : "GIF87a";
  const bool hasColors = colorMap_.Count() > 0;
  const int resolution = image_ ? image_->ColorResolution() : ColorResolution();
  const int bits = hasColors || !image_ ? BitsPerPixel() : image_->BitsPerPixel();
  // Both depths are stored as bits minus one in three bits each. An unsorted 256-colour table with
  // a resolution of 7 gives 0x80 + 0x70 + 0x07 = 0xF7.
  flags = static_cast<uint8_t>((hasColors ? 0x80 : 0) | (colorMap_.Optimized() ? 0x08 : 0) |
                               ((static_cast<unsigned>(resolution) << 4) & 0x70) |
                               (static_cast<unsigned>(bits - 1) & 7));
  PutGIFWord(out, width);
  PutGIFWord(out, height);
  PutGIFByte(out, flags);
  PutGIFByte(out, backgroundIndex);
  PutGIFByte(out, aspectRatio);
  if (hasColors) colorMap_.SaveToStream(out);
}

// ---- frames ----

TGIFSubImage::TGIFSubImage(TGIFImage* image) : TGIFItem(image), extensions_(image), colorMap_(*this) {}

// The extensions go while the frame's members are still alive, because a graphic control's
// destructor writes to its frame.
TGIFSubImage::~TGIFSubImage() { extensions_.Clear(); }

void TGIFSubImage::Clear() {
  extensions_.Clear();
  colorMap_.Clear();
  data_.clear();
  loadedCode_.clear();
  PlaceFrame(left, top, 0, 0);
  transparent_ = false;
  graphicControl_ = nullptr;
  DropBitmap();
  DropMask();
}

// The local table wins over the global one. When both are empty the local one is returned, so
// callers get a valid reference and must check Count() for themselves.
TGIFColorMap& TGIFSubImage::ActiveColorMap() {
  if (colorMap_.Count() > 0) return colorMap_;
  if (image_ && image_->Header().ColorMap().Count() > 0) return image_->Header().ColorMap();
  return colorMap_;
}

// Zero is also a valid index, so a caller that must tell "none" apart has to look at the
// transparent flag.
int TGIFSubImage::TransparentIndex() const {
  return transparent_ && graphicControl_ ? graphicControl_->transparentIndex : 0;
}

// Extension blocks and the sort flag belong to GIF89a, so either one raises the version.
int TGIFSubImage::NeededVersion() const {
  return colorMap_.Optimized() || extensions_.Count() > 0 ? 2 : 1;
}

void TGIFSubImage::LoadFromStream(GIFInput& in) {
  Clear();
  // Extensions come first in the file, and the graphic control among them supplies the transparent
  // index that DecodeFramePixels fills the frame with.
  extensions_.LoadFromStream(in, *this);
  uint8_t b;
  if (!in.ReadByte(b)) return;
  in.Skip(-1);
  // Extensions may be followed by no image at all. The frame then keeps only those and stays
  // without pixels.
  if (b == ';' || b == 0) return;
  uint8_t d[10];
  in.ReadExact(d, 10);
  separator = d[0];
  left = ReadWord(d + 1);
  top = ReadWord(d + 3);
  width = ReadWord(d + 5);
  height = ReadWord(d + 7);
  descriptorFlags = d[9];
  // If either side is zero, both are taken from the screen. The pixel limit is tested afterwards
  // so that it covers the substituted size too.
  if (width == 0 || height == 0) {
    height = image_ ? static_cast<uint16_t>(image_->Height()) : 0;
    width = image_ ? static_cast<uint16_t>(image_->Width()) : 0;
    ReportWarning(1, "Image exceeds Logical Screen size");
  }
  if (int64_t{width} * height > MaxGIFFramePixels) throw GIFTooLarge(width, height);
  if (descriptorFlags & 0x80) colorMap_.LoadFromStream(in, 2 << (descriptorFlags & 7));
  DecodeFramePixels(in);
  if (BuildBitmapsOnLoad) FrameBitmap();
}

void TGIFSubImage::DecodeFramePixels(GIFInput& in) {
  data_.clear();
  // Handed to the decoder, which fills the memory it returns. The picture's budget is charged
  // before memory is taken, and the pixels start as the transparent index, or 0, so any that the
  // data does not supply keep that value.
  const auto allocate = [this] {
    const int64_t pixels = int64_t{width} * height;
    if (image_) image_->ChargeLoadedPixels(pixels);
    data_.assign(static_cast<size_t>(pixels), static_cast<uint8_t>(TransparentIndex()));
    return data_.data();
  };
  const uint8_t* start = in.Cursor();
  const int64_t from = in.Position();
  bool sound = true;
  const int64_t missing =
      DecodeGIFPixels(in, allocate, width, height, Interlaced(), [this, &sound](const std::string& message) {
        sound = false;
        ReportWarning(1, message);
      });
  if (missing > 0) {
    sound = false;
    if (image_) image_->missingPixels += missing;
    ReportWarning(1, kGIFPixelsMissing);
  }
  loadedCode_.clear();
  // The coded bytes are kept only if decoding gave no warning and no pixel was lacking, so damaged
  // code is never written out again. The checksum lets EncodeFramePixels notice later edits.
  if (sound && !data_.empty()) {
    loadedCode_.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(in.Position() - from));
    loadedSum_ = PixelSum();
  }
}

// Mixes the pixels eight at a time and the rest singly: 19 bytes are two words and three bytes.
// Size and interlacing are included because the same pixels are coded differently under them.
// Words are read in the machine's byte order, so the value is for comparison in memory only.
uint64_t TGIFSubImage::PixelSum() const {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (uint64_t{width} << 32 | uint64_t{height} << 1 | (Interlaced() ? 1 : 0));
  const uint8_t* p = data_.data();
  size_t n = data_.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h ^ n;
}

void TGIFSubImage::EncodeFramePixels(GIFOutput& out) {
  std::unique_ptr<TGIFEncoder> encoder;
  if (image_ && image_->PixelCoding == 1)
    encoder = std::make_unique<TRLEEncoder>();
  else
    encoder = std::make_unique<TLZWEncoder>();
  int bits, colors;
  if (colorMap_.Count() > 0) {
    bits = colorMap_.IndexBits();
    colors = colorMap_.Count();
  } else {
    // A frame without its own table uses the widest depth found in the picture, and the colour
    // count is then that full power of two.
    bits = image_ ? image_->BitsPerPixel() : 0;
    colors = 1 << bits;
  }
  // The loaded code can stand in only while the pixels still match it and run-length coding is not
  // requested; otherwise the frame is simply encoded afresh.
  if (loadedCode_.empty() || (image_ && image_->PixelCoding == 1) || PixelSum() != loadedSum_)
    return encoder->RunEncoder(out, bits, colors, data_.data(), Interlaced(), height, width);
  GIFOutput coded;
  encoder->RunEncoder(coded, bits, colors, data_.data(), Interlaced(), height, width);
  // The shorter coding is written, so an untouched frame does not grow by being loaded and saved.
  // On a tie the new one is used.
  out += coded.size() <= loadedCode_.size() ? coded : loadedCode_;
}

void TGIFSubImage::SaveToStream(GIFOutput& out) {
  extensions_.SaveToStream(out);
  // A frame holding only extensions has now been written in full; a descriptor without pixels must
  // not follow.
  if (Empty()) return;
  if (colorMap_.Count() > 0)
    descriptorFlags = static_cast<uint8_t>(0x80 | (colorMap_.Optimized() ? 0x20 : 0) |
                                           (static_cast<unsigned>(colorMap_.IndexBits() - 1) & 7));
  else
    descriptorFlags &= 0x58;
  // A damaged file's separator is kept in memory, but the file we write is sound.
  PutGIFByte(out, 0x2C);
  for (uint16_t w : {left, top, width, height}) PutGIFWord(out, w);
  PutGIFByte(out, descriptorFlags);
  colorMap_.SaveToStream(out);
  EncodeFramePixels(out);
}

// Pixels are allocated as zeros on first access if the frame has a size but no data. The pointer
// is valid until the pixels are reallocated, as PlaceFrame does on a change of size. Writes
// through it need no notice, since saving compares the checksum.
uint8_t* TGIFSubImage::RowAddress(int y) {
  if (y < 0 || y >= height) throw GIFException("Invalid pixel coordinates");
  if (data_.empty()) {
    if (width == 0 || height == 0) throw GIFException("Image is empty");
    data_.assign(static_cast<size_t>(width) * height, 0);
  }
  return data_.data() + static_cast<size_t>(y) * width;
}

uint8_t TGIFSubImage::PixelAt(int x, int y) {
  if (x < 0 || x >= width) throw GIFException("Invalid pixel coordinates");
  return RowAddress(y)[x];
}

// Values are clamped to 16 bits, so -5 becomes 0 and 70000 becomes 65535. A new size discards the
// pixels and cached bitmaps, whereas a mere move keeps them. The limit is tested before anything
// changes, so a refused size leaves the frame as it was.
void TGIFSubImage::PlaceFrame(int newLeft, int newTop, int newWidth, int newHeight) {
  auto word = [](int v) { return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)); };
  if (word(newWidth) != width || word(newHeight) != height) {
    if (int64_t{word(newWidth)} * word(newHeight) > MaxGIFFramePixels)
      throw GIFException("Invalid image dimensions");
    DropBitmap();
    DropMask();
    data_.assign(static_cast<size_t>(word(newWidth)) * word(newHeight), 0);
  }
  left = word(newLeft);
  top = word(newTop);
  width = word(newWidth);
  height = word(newHeight);
  if (!image_) return;
  bool warned = false;
  // The screen grows to contain the frame: left 100 and width 50 turn a width of 120 into 150. A
  // screen still at zero is sized without a warning.
  if (left + width > image_->Width()) {
    if (image_->Width() > 0) {
      ReportWarning(1, "Image width too small for contained frames");
      warned = true;
    }
    image_->SetScreenWidth(std::min(left + width, 0xFFFF));
  }
  if (top + height > image_->Height()) {
    if (image_->Height() > 0) {
      ReportWarning(1, "Image height too small for contained frames");
      warned = true;
    }
    image_->SetScreenHeight(std::min(top + height, 0xFFFF));
  }
  if (warned) ReportWarning(1, "Image exceeds Logical Screen size");
}

void TGIFImageList::LoadFromStream(GIFInput& in, TGIFImage& image) {
  uint8_t b;
  // Zero bytes between blocks are passed over. False means the data ended before another block or
  // the trailer, which simply ends the list.
  auto skipZeros = [&]() {
    do
      if (!in.ReadByte(b)) return false;
    while (b == 0);
    return true;
  };
  if (!skipZeros()) return;
  while (b != ';') {
    in.Skip(-1);
    if (b != '!' && b != ',') {
      ReportWarning(1, "Unknown GIF block type");
      in.Skip(-1);
      return;
    }
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->LoadFromStream(in);
    // A frame joins the list only after it has loaded completely; if loading throws, the earlier
    // frames stay and this one is discarded.
    Add(std::move(frame));
    image.Progress(psGIFRunning, in.Size() > 0 ? static_cast<int>(in.Position() * 100 / in.Size()) : 100,
                   BuildBitmapsOnLoad, "Loading...");
    if (!skipZeros()) return;
  }
  in.Skip(-1);
}

void TGIFImageList::SaveToStream(GIFOutput& out) {
  for (int i = 0; i < Count(); ++i) {
    Item(i).SaveToStream(out);
    if (image_) image_->Progress(psGIFRunning, (i + 1) * 100 / Count(), false, "Saving...");
  }
}

void TGIFTrailer::SaveToStream(GIFOutput& out) { PutGIFByte(out, ';'); }

void TGIFTrailer::LoadFromStream(GIFInput& in) {
  uint8_t b;
  // Data that ends without a trailer is accepted silently, and a wrong byte only causes a warning.
  if (in.ReadByte(b) && b != ';') ReportWarning(1, "Invalid Image trailer");
}

// ---- the picture ----

TGIFImage::TGIFImage()
    : PaintFlags(DefaultPaintFlags),
      ReduceMethod(DefaultReduceMethod),
      ReduceBits(DefaultReduceBits),
      DitherKind(DefaultDitherKind),
      PixelCoding(DefaultPixelCoding),
      SpeedPercent(DefaultSpeedPercent),
      header_(this),
      images_(this) {
  Clear();
}

TGIFImage::~TGIFImage() {
  // Painters stop before the frames go, and the callbacks are cleared so that nothing calls out of
  // a half-destroyed picture.
  StopAllPainters();
  OnWarning = nullptr;
  OnProgress = nullptr;
  OnChange = nullptr;
  images_.Clear();
}

void TGIFImage::Clear() {
  StopAllPainters();
  missingPixels = 0;
  // Dropped before the palette is reset, so that SetPalette finds no bitmap and announces no
  // change in the middle of clearing.
  bitmap_.reset();
  images_.Clear();
  header_.Clear();
  SetPalette(nullptr);
}

void TGIFImage::LoadFromStream(GIFInput& in) {
  const int64_t start = in.Position();
  Clear();
  // The pixel budget applies to one load, so reusing a picture starts it afresh.
  loadedPixels_ = 0;
  Progress(psGIFStarting, 0, false, "Loading...");
  try {
    ReadParts(in);
  } catch (...) {
    // After a failure the stream is back where it began and listeners still get their ending call,
    // but the picture may hold the parts read so far.
    in.Seek(start);
    Progress(psGIFEnding, 0, true, "Loading...");
    throw;
  }
  Progress(psGIFEnding, 100, true, "Loading...");
}

void TGIFImage::SaveToStream(GIFOutput& out) {
  Progress(psGIFStarting, 0, false, "Saving...");
  try {
    WriteParts(out);
  } catch (...) {
    Progress(psGIFEnding, 0, true, "Saving...");
    throw;
  }
  Progress(psGIFEnding, 100, true, "Saving...");
}

void TGIFImage::ReadParts(GIFInput& in) {
  header_.LoadFromStream(in);
  images_.LoadFromStream(in, *this);
  // Frames being loaded set their position directly, without PlaceFrame, so the screen is fitted
  // once all of them are known.
  FitScreenToFrames();
  TGIFTrailer trailer(this);
  trailer.LoadFromStream(in);
}

void TGIFImage::WriteParts(GIFOutput& out) {
  header_.SaveToStream(out);
  images_.SaveToStream(out);
  TGIFTrailer trailer(this);
  trailer.SaveToStream(out);
}

void TGIFImage::LoadFromBytes(std::string_view bytes) {
  GIFInput in(bytes);
  LoadFromStream(in);
}

std::string TGIFImage::SaveToBytes() {
  GIFOutput out;
  SaveToStream(out);
  return out;
}

void TGIFImage::LoadFromFile(std::string_view fileName) {
  std::string bytes;
  if (platform::ReadWholeFile(fileName, bytes, kMaxGIFFileBytes) != 0)
    throw GIFException("Cannot open file " + std::string(fileName));
  LoadFromBytes(bytes);
}

void TGIFImage::SaveToFile(std::string_view fileName) {
  const std::string bytes = SaveToBytes();
  if (const int io = platform::WriteFileReplacing(fileName, bytes); io != 0)
    throw GIFException(CreateErrorText(fileName, platform::IoResultReason(io)));
}

// Returns 0 without frames, which the header refuses to save, and otherwise the highest version a
// frame needs, stopping at 2.
int TGIFImage::NeededVersion() const {
  int version = 0;
  for (int i = 0; i < images_.Count() && version < 2; ++i) version = std::max(version, images_.Item(i).NeededVersion());
  return version;
}

int TGIFImage::ColorResolution() {
  int resolution = header_.ColorResolution();
  for (int i = 0; i < images_.Count(); ++i)
    resolution = std::max(resolution, images_.Item(i).ColorMap().IndexBits() - 1);
  return resolution;
}

int TGIFImage::BitsPerPixel() {
  int bits = header_.BitsPerPixel();
  for (int i = 0; i < images_.Count(); ++i) bits = std::max(bits, images_.Item(i).ColorMap().IndexBits());
  return bits;
}

// Dithering needs its own flag; if the automatic flag is set too, AutoDitherDisplay must also be
// on.
bool TGIFImage::UsesDither() const {
  return (PaintFlags & pfDither) && (!(PaintFlags & pfAutoDither) || AutoDitherDisplay);
}

TGIFPaletteHandle TGIFImage::GetPalette() {
  // Catches a frame's palette request coming back to the picture while the picture is asking that
  // frame, which would otherwise recurse without end.
  if (insideGetPalette_) throw GIFException("No global or local color table defined");
  if (palette_) return palette_;
  insideGetPalette_ = true;
  TGIFPaletteHandle result;
  try {
    if (UsesDither()) {
      palette_ = result = WebSafePalette();
    } else if (header_.ColorMap().Count() > 0) {
      palette_ = result = header_.ColorMap().MakePalette();
    } else if (images_.Count() > 0) {
      // The first frame's palette is returned but not stored as the picture's own. With no table
      // and no frames the result is null.
      result = images_.Item(0).FramePalette();
    }
  } catch (...) {
    insideGetPalette_ = false;
    throw;
  }
  insideGetPalette_ = false;
  return result;
}

void TGIFImage::SetPalette(TGIFPaletteHandle palette) {
  // Setting the same handle again must not discard the bitmap or announce a change.
  if (palette == palette_) return;
  palette_ = std::move(palette);
  // The cached bitmap was made with the old colours.
  if (bitmap_) {
    DropBitmap();
    paletteModified = true;
    Changed();
  }
}

// The screen only ever grows here. A 10 by 10 frame at 60000, 60000 would need 60010 by 60010
// pixels, about 3.6 billion, and is refused by the check at the end.
void TGIFImage::FitScreenToFrames() {
  for (int i = 0; i < images_.Count(); ++i) {
    const TGIFSubImage& f = images_.Item(i);
    if (f.left + f.width > header_.width) header_.width = static_cast<uint16_t>(std::min(f.left + f.width, 0xFFFF));
    if (f.top + f.height > header_.height)
      header_.height = static_cast<uint16_t>(std::min(f.top + f.height, 0xFFFF));
  }
  // A small frame placed far out makes as big a screen as a big one.
  if (int64_t{header_.width} * header_.height > MaxGIFFramePixels) throw GIFTooLarge(header_.width, header_.height);
}

void TGIFImage::ChargeLoadedPixels(int64_t pixels) {
  // Comparing with what is left of the budget avoids a sum that could overflow, and a refused
  // frame is not charged.
  if (pixels > MaxGIFPicturePixels - loadedPixels_) throw GIFException("Image data too large");
  loadedPixels_ += pixels;
}

void TGIFImage::ReportWarning(const void* sender, int severity, const std::string& message) {
  if (OnWarning) OnWarning(sender, severity, message);
}

void TGIFImage::Progress(TGIFProgressStage stage, int percent, bool redraw, const std::string& message) {
  if (OnProgress) OnProgress(stage, percent, redraw, message);
}

void TGIFImage::Changed() {
  if (OnChange) OnChange();
}

}  // namespace kv
