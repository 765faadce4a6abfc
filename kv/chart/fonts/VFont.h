#pragma once
// TVFontObj: a vector font of up to 256 glyphs indexed by the Windows-1251 byte, each an
// outline in glyph units with its guide grids and point descriptors, and the vector-font
// file (".KvV") the font editor writes and vector text reads. A vector text keeps its own
// drawing copy of the font, stored in the chart file in a compact form.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kv/chart/fonts/GlyphFit.h"
#include "kv/chart/fonts/GuideGrid.h"

namespace kv {

struct TKvStream;
class TPolyObj;

constexpr std::string_view kVFontMagic = "Velka_Kv_vfont_file_";
constexpr int32_t kDefaultDesignHeight = 500000;
constexpr int32_t kVFontStreamCapacity = 5000000;

struct TVFontObj {
  std::array<std::unique_ptr<TPolyObj>, 256> outline;
  std::array<std::unique_ptr<TGIComp>, 256> implicit;
  std::array<std::unique_ptr<TGComp>, 256> grids;
  std::array<std::unique_ptr<TSymbolDescriptor>, 256> descriptors;
  std::unique_ptr<TGComp> fontGrid;

  TVFontObj();
  ~TVFontObj();
};

// Process-wide: glyph units per nominal text height; reading a font file sets it.
extern int32_t FontDesignHeight;
// The font editor's: its current font (the source of "." copies) and editing grid pair.
extern TVFontObj* EditorFont;
extern TGComp* EditorGrid;
// The last "SCOPE:" line read from a chart or font file.
extern std::string SharedScopeLine;

void InitVFont(TVFontObj& font);
void FreeVFont(TVFontObj& font);
void CopyVFont(TVFontObj& dst, const TVFontObj& src);
void NewVFontGlyph(TVFontObj& font, int32_t n);
void ClearVFontSlot(TVFontObj& font, int32_t n);
void DeleteVFontSlot(TVFontObj& font, int32_t n);
void InsertVFontSlot(TVFontObj& font, int32_t n);
// The outline to edit; `grid` is the font-wide grid carrying the glyph's branches.
TPolyObj* OpenVFontGlyph(TVFontObj& font, int32_t n, TGComp*& grid);
// True when the glyph had no contour and was dropped.
bool CloseVFontGlyph(TVFontObj& font, int32_t n);
void GlyphToStream(TVFontObj& font, int32_t n, TKvStream& stream);
void GlyphFromStream(TVFontObj& font, int32_t n, TKvStream& stream);
void RefitVFontGlyph(TVFontObj& font, int32_t n);
// Gives glyph n, open in the editor, the guides and fitting closing it would give it, for
// text laid out in the font while it is open; the caller keeps the slot's own to put back.
void FitOpenVFontGlyph(TVFontObj& font, int32_t n);
void RefitVFont(TVFontObj& font);
void DrawVFontGlyph(TVFontObj& font, int32_t n, int32_t dx, int32_t dy);

void WriteVFontBody(TVFontObj& font, TKvStream& stream);
// The font's slots must be empty. False with the stream's flag set on a damaged body.
bool ReadVFontBody(TVFontObj& font, TKvStream& stream);
// The whole file image (header, design height, editor codes, body) into a stream.
void WriteVFontFile(TVFontObj& font, TKvStream& stream, int32_t firstCode, int32_t currentCode);
// Reads a font file image for drawing; false on a wrong magic or a damaged body (the
// font then holds no glyph). The descriptor lists are sized to their counts.
bool ReadVFontFileImage(TVFontObj& font, TKvStream& stream);
bool LoadVFontFile(TVFontObj& font, std::string_view fileName);
// Saves the font as a font file; the file is replaced only when the whole image fits
// and is written. False on failure (the old file stays).
bool SaveVFontFile(TVFontObj& font, std::string_view fileName, int32_t firstCode, int32_t currentCode);

void WriteEmbeddedVFont(const TVFontObj& font, TKvStream& stream);
bool ReadEmbeddedVFont(TVFontObj& font, TKvStream& stream);

}  // namespace kv
