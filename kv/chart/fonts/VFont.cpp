/*
 * Keeps the slots of a vector font in step while it is edited, drawn, streamed and saved. A slot's
 * grid pair is derived from the font-wide grid plus the glyph's own branches, and its descriptor
 * list is fitted to outline and grid at the current zoom. Opening a glyph moves its branches into
 * the font-wide grid; closing it takes them back from EditorGrid. Readers take the fields in the
 * order the matching writers put them, so each pair must change together. A font file read for
 * drawing keeps only outlines, grids and lists.
 */
#include "kv/chart/fonts/VFont.h"

#include "kv/chart/contours/PolyObj.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

int32_t FontDesignHeight = kDefaultDesignHeight;
TVFontObj* EditorFont = nullptr;
TGComp* EditorGrid = nullptr;
std::string SharedScopeLine;

// Defined here because the header only forward-declares TPolyObj, and destroying a unique_ptr
// needs the complete type.
TVFontObj::TVFontObj() = default;
TVFontObj::~TVFontObj() = default;

namespace {

// Tested before an index is turned into size_t, where a negative number would become a huge one.
bool InRange(int32_t n) { return n >= 0 && n <= 255; }

void ClearSlot(TVFontObj& f, int32_t n) {
  f.outline[size_t(n)].reset();
  f.implicit[size_t(n)].reset();
  f.grids[size_t(n)].reset();
  f.descriptors[size_t(n)].reset();
}

// Moving frees what the target slot held and leaves the source slot empty. The four arrays must
// move together, or a glyph would be laid out with another glyph's guides.
void MoveSlot(TVFontObj& f, int32_t to, int32_t from) {
  f.outline[size_t(to)] = std::move(f.outline[size_t(from)]);
  f.implicit[size_t(to)] = std::move(f.implicit[size_t(from)]);
  f.grids[size_t(to)] = std::move(f.grids[size_t(from)]);
  f.descriptors[size_t(to)] = std::move(f.descriptors[size_t(from)]);
}

std::unique_ptr<TGComp> NewGridCopy(const TGComp& src) {
  auto g = std::make_unique<TGComp>();
  InitGComp(*g);
  CopyGComp(*g, src);
  return g;
}

std::unique_ptr<TGComp> NewEmptyGrid() {
  auto g = std::make_unique<TGComp>();
  InitGComp(*g);
  return g;
}

// A present, has-branches or flag byte is 0 or 1; anything else is a damaged stream.
bool ReadFlagByte(TKvStream& s, uint8_t& b) {
  if (!ReadStreamValue(s, b) || b > 1) {
    // A byte of 2 reads without error, so the stream would not record the damage by itself.
    s.flag = 1;
    return false;
  }
  return true;
}

// The glyph's grid pair: the font-wide grid without branches, with its own merged in.
std::unique_ptr<TGComp> GlyphGrid(const TVFontObj& f, const TGIComp* implicit) {
  // Works on a copy, so the font-wide grid stays as it is. That grid may be carrying the branches
  // of the open glyph; they are stripped first so that they don't leak into this one.
  auto g = f.fontGrid ? NewGridCopy(*f.fontGrid) : NewEmptyGrid();
  RemoveGCompBranches(*g);
  if (implicit) MergeGCompBranches(*g, *implicit);
  return g;
}

}  // namespace

// Drops whatever the font held, then starts it with an empty font-wide grid and an empty glyph in
// slot 0.
void InitVFont(TVFontObj& font) {
  FreeVFont(font);
  font.fontGrid = NewEmptyGrid();
  NewVFontGlyph(font, 0);
}

void FreeVFont(TVFontObj& font) {
  font.fontGrid.reset();
  for (int32_t n = 0; n < 256; ++n) ClearSlot(font, n);
}

void CopyVFont(TVFontObj& dst, const TVFontObj& src) {
  // Copying a font onto itself would free the source before anything was read from it.
  if (&dst == &src) return;
  FreeVFont(dst);
  if (src.fontGrid) dst.fontGrid = NewGridCopy(*src.fontGrid);
  for (size_t n = 0; n < 256; ++n) {
    // The outline decides whether a slot is copied; without one the target slot stays empty.
    if (!src.outline[n]) continue;
    dst.outline[n] = std::make_unique<TPolyObj>();
    InitPoly(*dst.outline[n]);
    CopyPoly(*dst.outline[n], *src.outline[n]);
    if (src.implicit[n]) {
      dst.implicit[n] = std::make_unique<TGIComp>();
      CopyGIComp(*dst.implicit[n], *src.implicit[n]);
    }
    if (src.grids[n]) dst.grids[n] = NewGridCopy(*src.grids[n]);
    if (src.descriptors[n]) {
      dst.descriptors[n] = std::make_unique<TSymbolDescriptor>();
      CopySymbolDescriptor(*dst.descriptors[n], *src.descriptors[n]);
    }
  }
}

// Replaces the slot's outline, branches and grid with empty ones. The descriptor list is not
// touched here; the methods that need one make it when it is absent.
void NewVFontGlyph(TVFontObj& font, int32_t n) {
  if (!InRange(n)) return;
  font.outline[size_t(n)] = std::make_unique<TPolyObj>();
  InitPoly(*font.outline[size_t(n)]);
  font.implicit[size_t(n)] = std::make_unique<TGIComp>();
  InitGIComp(*font.implicit[size_t(n)]);
  font.grids[size_t(n)] = NewEmptyGrid();
}

void ClearVFontSlot(TVFontObj& font, int32_t n) {
  if (InRange(n)) ClearSlot(font, n);
}

void DeleteVFontSlot(TVFontObj& font, int32_t n) {
  if (!InRange(n)) return;
  ClearSlot(font, n);
  // Runs upwards so that each source is still intact when it is read. Deleting slot 65 moves 66 to
  // 65, 67 to 66 and so on up to 255 to 254, which leaves 255 empty.
  for (int32_t k = n; k < 255; ++k) MoveSlot(font, k, k + 1);
  ClearSlot(font, 255);
}

void InsertVFontSlot(TVFontObj& font, int32_t n) {
  ClearSlot(font, 255);
  if (!InRange(n)) return;
  // Runs downwards for the same reason as the upward loop in DeleteVFontSlot. Inserting at 192
  // moves 254 to 255 first and 192 to 193 last; the glyph that was in 255 is lost.
  for (int32_t k = 255; k > n; --k) MoveSlot(font, k, k - 1);
  ClearSlot(font, n);
}

TPolyObj* OpenVFontGlyph(TVFontObj& font, int32_t n, TGComp*& grid) {
  // An index outside 0 to 255 goes to CheckIndex here, while the other slot methods just return.
  CheckIndex(n, 0, 255);
  const size_t i = size_t(n);
  if (!font.outline[i]) NewVFontGlyph(font, n);
  // An outline can be there without branches: fonts read for drawing, and glyphs closed while
  // EditorGrid is null, have none.
  if (!font.implicit[i]) {
    font.implicit[i] = std::make_unique<TGIComp>();
    InitGIComp(*font.implicit[i]);
  }
  if (!font.fontGrid) font.fontGrid = NewEmptyGrid();
  // Takes out the branches of the glyph opened before, so that the font-wide grid carries those of
  // one glyph at a time.
  RemoveGCompBranches(*font.fontGrid);
  MergeGCompBranches(*font.fontGrid, *font.implicit[i]);
  // The branches now live in the font-wide grid, and the slot's pair stays empty until the glyph
  // is closed. RefitVFont run in between would derive this glyph's grid from the empty pair;
  // FitOpenVFontGlyph takes the font-wide grid instead.
  DoneGIComp(*font.implicit[i]);
  InitGIComp(*font.implicit[i]);
  grid = font.fontGrid.get();
  if (!font.descriptors[i]) {
    font.descriptors[i] = std::make_unique<TSymbolDescriptor>();
    InitSymbolDescriptor(*font.descriptors[i], 0);
  }
  // The slot gets a copy of its own, as the caller edits the font-wide grid through the pointer it
  // was given.
  font.grids[i] = NewGridCopy(*font.fontGrid);
  return font.outline[i].get();
}

bool CloseVFontGlyph(TVFontObj& font, int32_t n) {
  if (!InRange(n)) return false;
  const size_t i = size_t(n);
  // Only the outline and the list go. The branches and grid stay in the slot, so its guides can
  // still be written by GlyphToStream.
  if (font.outline[i] && font.outline[i]->count() == 0) {
    font.outline[i].reset();
    font.descriptors[i].reset();
    return true;
  }
  font.implicit[i].reset();
  font.grids[i].reset();
  // With no editing grid there is nothing to take branches from, and the slot ends with neither
  // branches nor grid.
  if (!EditorGrid) return false;
  font.implicit[i] = std::make_unique<TGIComp>();
  InitGIComp(*font.implicit[i]);
  SplitGridBranches(EditorGrid->x, font.implicit[i]->x);
  SplitGridBranches(EditorGrid->y, font.implicit[i]->y);
  // Derived after the split, since the grid must include the branches just taken back.
  font.grids[i] = GlyphGrid(font, font.implicit[i].get());
  return false;
}

// Writes one glyph as branches, outline, grid pair and descriptor list, the order GlyphFromStream
// reads. A missing part is replaced by an empty one so that the four are there to be read.
void GlyphToStream(TVFontObj& font, int32_t n, TKvStream& stream) {
  if (!InRange(n)) return;
  const size_t i = size_t(n);
  InitKvStream(stream, kVFontStreamCapacity);
  if (!font.implicit[i]) NewVFontGlyph(font, n);
  TGIComp& imp = *font.implicit[i];
  if (EditorGrid) {
    SplitGridBranches(EditorGrid->x, imp.x);
    SplitGridBranches(EditorGrid->y, imp.y);
    // The split above collects the branches for writing; merging them back lets editing go on with
    // the same guides.
    MergeGCompBranches(*EditorGrid, imp);
  }
  WriteGIComp(imp, stream);
  if (font.outline[i]) {
    WritePoly(*font.outline[i], stream);
  } else {
    // A slot whose figure was deleted still has its guides: it goes out as an empty glyph.
    TPolyObj empty;
    InitPoly(empty);
    WritePoly(empty, stream);
  }
  if (!font.grids[i]) font.grids[i] = NewEmptyGrid();
  WriteGComp(*font.grids[i], stream);
  if (!font.descriptors[i]) {
    font.descriptors[i] = std::make_unique<TSymbolDescriptor>();
    InitSymbolDescriptor(*font.descriptors[i], 0);
  }
  WriteSymbolDescriptor(*font.descriptors[i], stream);
  // Empties the slot's pair again, as OpenVFontGlyph leaves it while the branches are in the
  // editing grid.
  DoneGIComp(imp);
  InitGIComp(imp);
}

void GlyphFromStream(TVFontObj& font, int32_t n, TKvStream& stream) {
  if (!InRange(n)) return;
  const size_t i = size_t(n);
  ClearSlot(font, n);
  NewVFontGlyph(font, n);
  font.descriptors[i] = std::make_unique<TSymbolDescriptor>();
  // Rewinds, so a stream that GlyphToStream has just filled can be read straight away, and read
  // more than once.
  stream.position = 0;
  // The && chain is used for its order and early stop: after a failed read the later parts are not
  // read.
  ReadGIComp(*font.implicit[i], stream) && ReadPoly(*font.outline[i], stream) &&
      ReadGComp(*font.grids[i], stream) && ReadSymbolDescriptor(*font.descriptors[i], stream, false);
}

void RefitVFontGlyph(TVFontObj& font, int32_t n) {
  if (!InRange(n) || !font.outline[size_t(n)]) return;
  const size_t i = size_t(n);
  UpdatePolyBounds(*font.outline[i]);
  if (!font.grids[i]) font.grids[i] = NewEmptyGrid();
  if (!font.descriptors[i]) {
    font.descriptors[i] = std::make_unique<TSymbolDescriptor>();
    InitSymbolDescriptor(*font.descriptors[i], 0);
  }
  // The grid must be at the current zoom before the outline is fitted to it. This refits against
  // the grid the slot already has; RefitVFont derives a new one.
  ScaleGComp(*font.grids[i], ViewZoom, ViewZoom);
  RefitGlyphDescriptors(*font.outline[i], *font.descriptors[i], *font.grids[i]);
}

void FitOpenVFontGlyph(TVFontObj& font, int32_t n) {
  if (!InRange(n) || !font.outline[size_t(n)]) return;
  const size_t i = size_t(n);
  // The font-wide grid carries the open glyph's own branches, as its closed grid would.
  font.grids[i] = font.fontGrid ? NewGridCopy(*font.fontGrid) : NewEmptyGrid();
  font.descriptors[i] = std::make_unique<TSymbolDescriptor>();
  // The refit starts from an empty list, so nothing fitted to the old grid is carried over.
  InitSymbolDescriptor(*font.descriptors[i], 0);
  RefitVFontGlyph(font, n);
}

// Needs the branches and the font-wide grid. On a drawing copy, where both were dropped, it would
// put empty grids in place of the stored ones.
void RefitVFont(TVFontObj& font) {
  for (int32_t n = 0; n < 256; ++n) {
    const size_t i = size_t(n);
    if (!font.outline[i]) continue;
    // A glyph takes its new grids and list only when both are worked out: a range or
    // overflow error on the way leaves it as it was.
    auto grids = GlyphGrid(font, font.implicit[i].get());
    auto list = std::make_unique<TSymbolDescriptor>();
    InitSymbolDescriptor(*list, 0);
    UpdatePolyBounds(*font.outline[i]);
    ScaleGComp(*grids, ViewZoom, ViewZoom);
    RefitGlyphDescriptors(*font.outline[i], *list, *grids);
    // Taken over glyph by glyph: an error at glyph 100 leaves the ones before it refitted and the
    // rest unchanged.
    font.grids[i] = std::move(grids);
    font.descriptors[i] = std::move(list);
  }
}

void DrawVFontGlyph(TVFontObj& font, int32_t n, int32_t dx, int32_t dy) {
  if (!InRange(n) || !font.outline[size_t(n)]) return;
  const size_t i = size_t(n);
  if (!font.grids[i]) font.grids[i] = NewEmptyGrid();
  // Scaled on each draw because the zoom may have changed since the last one.
  ScaleGComp(*font.grids[i], ViewZoom, ViewZoom);
  if (!font.descriptors[i]) {
    font.descriptors[i] = std::make_unique<TSymbolDescriptor>();
    InitSymbolDescriptor(*font.descriptors[i], 0);
  }
  DrawFittedGlyph(*font.outline[i], 1, dx, dy, *font.grids[i], *font.descriptors[i]);
}

// ---- The file body ----

void WriteVFontBody(TVFontObj& font, TKvStream& stream) {
  {
    // Stripped on a copy, since an open glyph may still need its branches in the font-wide grid.
    auto wide = font.fontGrid ? NewGridCopy(*font.fontGrid) : NewEmptyGrid();
    RemoveGCompBranches(*wide);
    WriteGComp(*wide, stream);
  }
  // Gives each slot that has an outline a descriptor list, which the loop below relies on when it
  // dereferences one.
  RefitVFont(font);
  for (size_t n = 0; n < 256; ++n) {
    const uint8_t present = font.outline[n] ? 1 : 0;
    WriteStreamValue(stream, present);
    if (!present) continue;
    UpdatePolyBounds(*font.outline[n]);
    WritePoly(*font.outline[n], stream);
    const uint8_t branches = font.implicit[n] ? 1 : 0;
    WriteStreamValue(stream, branches);
    // A glyph without branches ends after this byte, with no descriptor list; ReadVFontBody makes
    // an empty one in its place.
    if (!branches) continue;
    WriteGIComp(*font.implicit[n], stream);
    WriteSymbolDescriptor(*font.descriptors[n], stream);
  }
}

bool ReadVFontBody(TVFontObj& font, TKvStream& stream) {
  FreeVFont(font);
  font.fontGrid = NewEmptyGrid();
  if (!ReadGComp(*font.fontGrid, stream)) return false;
  SetGCompLevel(*font.fontGrid, 1);
  for (size_t n = 0; n < 256; ++n) {
    uint8_t present = 0, branches = 0;
    if (!ReadFlagByte(stream, present)) return false;
    if (!present) continue;
    font.outline[n] = std::make_unique<TPolyObj>();
    InitPoly(*font.outline[n]);
    // A failed read returns at once with the slots filled so far still in the font;
    // ReadVFontFileImage frees them.
    if (!ReadPoly(*font.outline[n], stream) || !ReadFlagByte(stream, branches)) return false;
    font.descriptors[n] = std::make_unique<TSymbolDescriptor>();
    if (!branches) {
      // A glyph without its branches still lays out: an empty grid pair and list.
      font.grids[n] = NewEmptyGrid();
      continue;
    }
    font.implicit[n] = std::make_unique<TGIComp>();
    InitGIComp(*font.implicit[n]);
    if (!ReadGIComp(*font.implicit[n], stream) || !ReadSymbolDescriptor(*font.descriptors[n], stream, false))
      return false;
    // The grid is not in the file but derived again, so the font-wide grid has to be read before
    // the glyphs.
    font.grids[n] = GlyphGrid(font, font.implicit[n].get());
  }
  return true;
}

void WriteVFontFile(TVFontObj& font, TKvStream& stream, int32_t firstCode, int32_t currentCode) {
  WriteStreamText(stream, kVFontMagic);
  WriteStreamText(stream, SharedScopeLine);
  const int32_t origin[2] = {ViewOrigin.x, ViewOrigin.y};
  // Takes the screen's scale out of the stored zoom: a ViewZoom of 3.0 on a screen with factor 1.5
  // is written as 2.0.
  const double z = ViewZoom / ScreenScaleFactor;
  WriteStreamBytes(stream, origin, sizeof origin);
  WriteStreamValue(stream, z);
  const int32_t fields[3] = {FontDesignHeight, firstCode, currentCode};
  WriteStreamBytes(stream, fields, sizeof fields);
  WriteVFontBody(font, stream);
}

bool ReadVFontFileImage(TVFontObj& font, TKvStream& stream) {
  std::string scope;
  if (!ReadChartFileHeader(stream, scope, kVFontMagic, false)) return false;
  SharedScopeLine = scope;
  // The two codes after the design height are read only to bring the stream to the body.
  int32_t fields[3] = {};
  if (!ReadStreamBytes(stream, fields, sizeof fields)) return false;
  FontDesignHeight = fields[0];
  bool ok = false;
  try {
    ok = ReadVFontBody(font, stream);
  } catch (const RangeError&) {
    // An outline whose extents pass 32 bits: the file is damaged.
  } catch (const OverflowError&) {
  }
  // Drawing uses the derived grids, so the branches and the font-wide grid are no longer needed.
  for (auto& i : font.implicit) i.reset();
  font.fontGrid.reset();
  if (!ok) {
    FreeVFont(font);
    return false;
  }
  // A drawing copy is never added to: its lists keep only what they hold.
  for (auto& d : font.descriptors)
    if (d) d->capacity = d->count() == 0 ? kDefaultDescriptorCapacity : d->count();
  return true;
}

bool LoadVFontFile(TVFontObj& font, std::string_view fileName) {
  TKvStream s;
  InitKvStream(s, kVFontStreamCapacity);
  LoadKvStreamFile(s, fileName);
  // Returns before the font is touched, so a file that cannot be loaded leaves it as it was.
  if (s.flag) return false;
  return ReadVFontFileImage(font, s);
}

bool SaveVFontFile(TVFontObj& font, std::string_view fileName, int32_t firstCode, int32_t currentCode) {
  TKvStream s;
  InitKvStream(s, kVFontStreamCapacity);
  WriteVFontFile(font, s, firstCode, currentCode);
  // The image is complete in memory before the file is written; one that outgrew the stream stops
  // here.
  if (s.flag) return false;
  SaveKvStreamFile(s, fileName);
  return s.flag == 0;
}

// ---- The compact form inside a vector text ----

void WriteEmbeddedVFont(const TVFontObj& font, TKvStream& stream) {
  // Stands in for a missing grid pair, so that each glyph present is written with all three of its
  // parts.
  const TGComp empty = [] {
    TGComp g;
    InitGComp(g);
    return g;
  }();
  const TSymbolDescriptor none;
  for (size_t n = 0; n < 256; ++n) {
    const uint8_t present = font.outline[n] ? 1 : 0;
    WriteStreamValue(stream, present);
    if (!present) continue;
    WritePoly(*font.outline[n], stream);
    WriteGComp(font.grids[n] ? *font.grids[n] : empty, stream);
    WriteSymbolDescriptor(font.descriptors[n] ? *font.descriptors[n] : none, stream);
  }
}

// Branches and the font-wide grid are not part of this form and stay null. On a false return the
// glyphs read so far remain in the font.
bool ReadEmbeddedVFont(TVFontObj& font, TKvStream& stream) {
  FreeVFont(font);
  for (size_t n = 0; n < 256; ++n) {
    uint8_t present = 0;
    if (!ReadFlagByte(stream, present)) return false;
    if (!present) continue;
    font.outline[n] = std::make_unique<TPolyObj>();
    InitPoly(*font.outline[n]);
    font.grids[n] = NewEmptyGrid();
    font.descriptors[n] = std::make_unique<TSymbolDescriptor>();
    if (!ReadPoly(*font.outline[n], stream) || !ReadGComp(*font.grids[n], stream) ||
        !ReadSymbolDescriptor(*font.descriptors[n], stream, true))
      return false;
  }
  return true;
}

}  // namespace kv
