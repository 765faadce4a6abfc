/*
 * Turns a line of text, or the lines of a text file, into glyph contours from a loaded font and
 * draws or measures them. While the text is live, LayoutRunText rebuilds the outline in screen
 * pixels from the options and the current ViewZoom, then maps its bounds back to chart units.
 * Rotation and skew freeze the text first: the contours are stored once in chart units and later
 * changes act on them directly. Layout, freezing and font loading share globals such as ViewZoom,
 * FontDesignHeight and the smoothing flags, so the order in which these are set and put back
 * matters.
 */
#include "kv/chart/objects/RunText.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/objects/ChartText.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Paths.h"

namespace kv {

namespace {

constexpr int32_t kFontFileType = 14;

void NewOutline(TRunTextObj& t) {
  ClearPoly(t.outline);
  InitPoly(t.outline);
}

// Copies each contour because the glyph is a temporary of the layout loop. Stops at the first
// contour the outline refuses, so a glyph may be added in part.
void AddGlyphContours(TPolyObj& outline, const TPolyObj& glyph) {
  for (const auto& c : glyph.contours) {
    auto copy = std::make_unique<TContObj>();
    CopyContour(*copy, *c);
    if (!AddPolyContour(outline, copy)) return;
  }
}

int32_t Nearest(double v) { return RoundToInt32(v); }

// The pen x and the line's y are in chart units while glyphs are shaped in pixels, so every
// advance is divided by the zoom. k scales heights and kx widths from the font's design size to
// pixels.
void LayoutRunTextLine(TRunTextObj& t, int32_t x, int32_t y, double k, double kx, std::string_view line) {
  const RunTextOptions& o = t.block.options;
  const double z = ViewZoom, h = o.pixelHeight, w = o.width;
  int32_t sy = 0;
  MapWorldYToScreen(y, sy);
  for (const char ch : line) {
    const auto c = size_t(uint8_t(ch));
    int32_t s = 0;
    std::unique_ptr<TPolyObj> g;
    // A full outline takes no more glyphs; the rest still advance.
    if (t.font && t.font->outline[c] && t.outline.count() < kMaxPolyContours) {
      // This is a reference into the font, so each layout rescales the font's own grids. The
      // descriptor and handle steps below work with them at this scale.
      TGComp& grids = *t.font->grids[c];
      ScaleGComp(grids, kx, k);
      g = std::make_unique<TPolyObj>();
      InitPoly(*g);
      CopyPoly(*g, *t.font->outline[c]);
      if (w != 100) ScalePoly(*g, 0, 0, w / 100, 1);
      ApplySymbolDescriptors(*g, *t.font->descriptors[c], grids);
      CopyPolyHandles(*g, *t.font->outline[c], grids.x.scale, grids.y.scale);
      UpdatePolyBounds(*g);
      if (o.italicAngle != 0) {
        SkewPoly(*g, {0, 0}, 2, t.block.italicSin, t.block.italicCos);
        UpdatePolyBounds(*g);
        // The sine has the sign of the angle, so the factor makes s positive for a lean to either
        // side. The advance below subtracts it, because the slant has widened the glyph's bounds.
        s = CheckedMul(o.italicAngle > 0 ? 1 : -1, Nearest(g->bounds.height * t.block.italicSin * 0.7));
      }
      int32_t sx = 0;
      MapWorldXToScreen(x, sx);
      // The glyph is scaled and skewed about its own origin first and only then moved to the pen;
      // moved earlier, the skew would also shift it along the line.
      MovePoly(*g, sx, sy);
      AddGlyphContours(t.outline, *g);
    }
    int32_t a = 0;
    if (o.fixedWidth) {
      // Each character gets the same cell, 0.7 of the height at width 100. With height 20, width
      // 100 and zoom 2 this is 7 chart units, and a glyphSpacing of 10 makes it 8.
      const int32_t fw = Nearest(h * w * 0.7 / (100 * z));
      a = CheckedSub(Nearest(fw * (o.glyphSpacing / w + 1)), Nearest(s / z));
    } else if (g) {
      // Spacing is a percentage of the height, adjusted by the width. Upright glyphs taller than 5
      // pixels keep at least about 2 pixels between them, so that small text does not run
      // together.
      int32_t sp = Nearest(h * (w / 100) * o.glyphSpacing / (100 * z));
      if (o.italicAngle == 0 && g->bounds.height > 5 && sp < 2 / z) sp = Nearest(2 / z);
      a = CheckedSub(CheckedAdd(Nearest((g->bounds.width - 1) / z), sp), Nearest(s / z));
    } else {
      // Used for characters with no glyph, spaces among them, and for those left out once the
      // outline is full. Height 20, width 100, spaceWidth 50 and zoom 2 give 5 chart units.
      a = Nearest(h * (w / 100) * o.spaceWidth / (100 * z));
    }
    x = CheckedAdd(x, a);
  }
}

// Mode 1 draws the wire and mode 3 the filled shape. Mode 2 draws nothing and serves to measure.
void DrawOutline(const TPolyObj& outline, int32_t mode) {
  if (mode == 1) DrawPolyWire(outline);
  if (mode == 3) RenderPoly(outline);
}

}  // namespace

// The default height is 16 pixels on the screen at the current zoom, so the height in chart units
// depends on it: at zoom 0.5 it is 32.
void SetDefaultRunTextOptions(RunTextOptions& options) {
  options = RunTextOptions{};
  SetFixedText(options.textFile, kDefaultVFontFile);
  options.textHeight = Nearest(16 / ViewZoom);
  options.pixelHeight = Nearest(options.textHeight * ViewZoom);
}

// A font name of "." copies the editor's font, and a file that does not exist is replaced by the
// default font of the program directory. Options other than the text file are left as they are,
// and the bounds stay empty until UpdateRunTextBounds is called.
void InitRunText(TRunTextObj& t, std::string_view line, std::string_view fontFile, std::string_view textFile) {
  t.position = {};
  std::string font(fontFile);
  if (font != "." && !platform::FileExists(font)) font = MakeProgramDirPath(kDefaultVFontFile);
  SetFixedText(t.block.fontFile, font);
  t.text = std::string(line.substr(0, 255));
  NewOutline(t);
  SetPixelLine(t.outline, 0, 0);
  SetSolidFill(t.outline, TextColorOnGround(WireframeColor));
  t.bounds = IRectObj{};
  t.font = std::make_unique<TVFontObj>();
  if (font == ".") {
    if (EditorFont) CopyVFont(*t.font, *EditorFont);
  } else {
    std::string name = MakeWorkDirRelative(font);
    FindFileOnSearchPath(name, kFontFileType);
    LoadVFontFile(*t.font, name);
  }
  // Must follow the loading above, which sets the shared design height; layout divides by the
  // block's own copy.
  t.block.designHeight = FontDesignHeight;
  if (!textFile.empty() && platform::FileExists(textFile)) {
    LoadShownTextBuf(t.buffer, textFile);
    t.fromFile = 1;
    SetFixedText(t.block.options.textFile, textFile);
  } else {
    SetTextBufText(t.buffer, "");
    t.fromFile = 0;
    SetFixedText(t.block.options.textFile, "");
  }
  t.frozenOutline.reset();
  t.frozen = 0;
}

std::string DefaultVFontFile(kDefaultVFontFile);

// A line such as "#fnotes.txt", in either case, takes its text from that file if it exists.
// Otherwise the whole line, prefix included, is the text.
void InitRunTextFromLine(TRunTextObj& t, std::string_view line) {
  std::string text(line), file;
  if (line.size() >= 3 && TextToUpper(TrimText(line.substr(0, 2))) == "#F") {
    const std::string name(line.substr(2));
    if (platform::FileExists(name)) {
      text = TrimText(line.substr(2));
      file = name;
    }
  }
  InitRunText(t, text, DefaultVFontFile, file);
}

// The new font is loaded apart and put in place only on success, so a false result leaves the text
// as it was. The name is stored as given, not as found on the search path.
bool SetRunTextFontFile(TRunTextObj& t, std::string_view fileName) {
  std::string name = MakeWorkDirRelative(fileName);
  FindFileOnSearchPath(name, kFontFileType);
  if (!platform::FileExists(name)) return false;
  // The loader sets the shared design height; the text keeps its own, and so its size.
  const int32_t designHeight = FontDesignHeight;
  auto font = std::make_unique<TVFontObj>();
  const bool loaded = LoadVFontFile(*font, name);
  FontDesignHeight = designHeight;
  if (!loaded) return false;
  t.font = std::move(font);
  SetFixedText(t.block.fontFile, fileName);
  UpdateRunTextBounds(t);
  return true;
}

void SetRunTextHeight(TRunTextObj& t, int32_t h) {
  t.block.options.textHeight = h;
  t.block.options.pixelHeight = Nearest(h * ViewZoom);
}

// The block and fromFile are kept. A text without a font can still be laid out, copied and
// written.
void ClearRunText(TRunTextObj& t) {
  t.font.reset();
  ClearPoly(t.outline);
  t.bounds = IRectObj{};
  FreeTextBuf(t.buffer);
  t.frozenOutline.reset();
  t.frozen = 0;
  t.text.clear();
  t.position = {};
}

// A deep copy; dst and src must be different objects, since dst loses its font before src's is
// read. dst gets a font object even when src has none.
void CopyRunText(TRunTextObj& dst, const TRunTextObj& src) {
  dst.font = std::make_unique<TVFontObj>();
  if (src.font) CopyVFont(*dst.font, *src.font);
  dst.text = src.text;
  dst.position = src.position;
  NewOutline(dst);
  CopyPoly(dst.outline, src.outline);
  dst.bounds = src.bounds;
  CopyTextBuf(dst.buffer, src.buffer);
  dst.frozenOutline.reset();
  if (src.frozen && src.frozenOutline) {
    dst.frozenOutline = std::make_unique<TPolyObj>();
    InitPoly(*dst.frozenOutline);
    CopyPoly(*dst.frozenOutline, *src.frozenOutline);
  }
  dst.frozen = src.frozen;
  dst.block = src.block;
  dst.fromFile = src.fromFile;
}

// The live outline is not stored, only its line and fill style, because ReadRunText lays the text
// out again. The block goes out as raw bytes, so its memory layout is part of the format.
void WriteRunText(const TRunTextObj& t, TKvStream& stream) {
  const TVFontObj none;
  WriteEmbeddedVFont(t.font ? *t.font : none, stream);
  WriteStreamText(stream, t.text);
  const int32_t p[2] = {t.position.x, t.position.y};
  WriteStreamBytes(stream, p, sizeof p);
  WriteLineFillStyle(t.outline, stream);
  WriteTextBuf(t.buffer, stream);
  const uint8_t frozen = t.frozen && t.frozenOutline ? 1 : 0;
  WriteStreamValue(stream, frozen);
  if (frozen) WritePoly(*t.frozenOutline, stream);
  WriteStreamBytes(stream, &t.block, sizeof t.block);
  WriteStreamValue(stream, t.fromFile);
}

// Reads in exactly the order of WriteRunText. A frozen flag above 1 marks the stream as damaged;
// on false, t may be partly filled.
bool ReadRunText(TRunTextObj& t, TKvStream& stream) {
  t.font = std::make_unique<TVFontObj>();
  if (!ReadEmbeddedVFont(*t.font, stream)) return false;
  ReadStreamText(stream, t.text);
  int32_t p[2] = {};
  ReadStreamBytes(stream, p, sizeof p);
  t.position = {p[0], p[1]};
  NewOutline(t);
  ClearLineStyle(t.outline);
  ClearFillStyle(t.outline);
  ReadLineFillStyle(t.outline, stream);
  ReadTextBuf(t.buffer, stream);
  uint8_t frozen = 0;
  ReadStreamValue(stream, frozen);
  if (stream.flag || frozen > 1) {
    stream.flag = 1;
    return false;
  }
  t.frozen = frozen;
  t.frozenOutline.reset();
  if (frozen) {
    t.frozenOutline = std::make_unique<TPolyObj>();
    InitPoly(*t.frozenOutline);
    if (!ReadPoly(*t.frozenOutline, stream)) return false;
  }
  ReadStreamBytes(stream, &t.block, sizeof t.block);
  ReadStreamValue(stream, t.fromFile);
  if (stream.flag) return false;
  t.bounds = IRectObj{};
  UpdateRunTextBounds(t);
  return true;
}

bool IsRunTextCharUsed(TRunTextObj& t, uint8_t c) {
  if (t.fromFile) {
    if (c == 10 || c == 13 || c == 26 || c == 32) return false;
    int32_t line = 0;
    return FindTextBufLine(t.buffer, std::string(1, char(c)), line);
  }
  return t.text.find(char(c)) != std::string::npos;
}

// Afterwards the font serves the current text only; characters added later need the font loaded
// again.
void TrimRunTextFont(TRunTextObj& t) {
  if (!t.font) return;
  for (int32_t c = 0; c < 256; ++c)
    if (!IsRunTextCharUsed(t, uint8_t(c))) ClearVFontSlot(*t.font, c);
}

void UpdateRunTextBounds(TRunTextObj& t) {
  if (t.frozen && t.frozenOutline) {
    UpdatePolyBounds(*t.frozenOutline);
    t.bounds = t.frozenOutline->bounds;
  } else {
    LayoutRunText(t, 2);
  }
}

void LayoutRunText(TRunTextObj& t, int32_t mode) {
  RunTextOptions& o = t.block.options;
  if (t.frozen && t.frozenOutline) {
    if (mode == 1) DrawPolyWire(*t.frozenOutline);
    if (mode == 3) {
      SmoothRendering = 1;
      // Freezing leaves pixelHeight equal to textHeight, as at zoom 1, so the current zoom is
      // applied here: 40 at zoom 0.5 gives 20 pixels.
      SmoothRenderLimit = Nearest(o.pixelHeight * ViewZoom);
      SmoothRenderEnabled = o.smooth;
      SmoothChartUnits = 1;
      RenderPoly(*t.frozenOutline);
      SmoothRenderEnabled = 1;
      SmoothRendering = 0;
      SmoothChartUnits = 0;
    }
    return;
  }
  ClearPolyContours(t.outline);
  o.pixelHeight = Nearest(o.textHeight * ViewZoom);
  const double k = t.block.designHeight == 0 ? 0 : double(o.pixelHeight) / t.block.designHeight;
  const double kx = o.width != 100 ? k * o.width / 100 : k;
  const double angle = o.italicAngle * std::numbers::pi / 180;
  t.block.italicSin = std::sin(angle);
  t.block.italicCos = std::cos(angle);
  int32_t y = CheckedAdd(t.position.y, o.pixelHeight);
  RewindTextBuf(t.buffer);
  // The line step in chart units: 20 pixels at a lineDistance of 150 and zoom 0.5 give 60.
  const int32_t step = Nearest(o.pixelHeight * double(o.lineDistance) / 100 / ViewZoom);
  // Runs once for a single line. Empty lines of a file draw nothing but still move y down.
  do {
    const std::string line = t.fromFile ? ReadTextBufLine(t.buffer) : t.text;
    if (!line.empty()) LayoutRunTextLine(t, t.position.x, y, k, kx, line);
    y = CheckedAdd(y, step);
  } while (t.fromFile && !t.buffer.endFlag);
  PlaceClosedContoursLast(t.outline);
  UpdatePolyBounds(t.outline);
  MapIRectToWorld(t.outline.bounds, t.bounds);
  SmoothRenderEnabled = o.smooth;
  // The outline already holds pixels, so it is drawn in screen coordinates; otherwise the view
  // mapping would be applied to it twice.
  const uint8_t screen = ScreenCoordinateMode;
  ScreenCoordinateMode = 1;
  DrawOutline(t.outline, mode);
  ScreenCoordinateMode = screen;
  SmoothRenderEnabled = 1;
}

// Drawn in XOR mode, so drawing the same marks again at the same view removes them.
void DrawRunTextMarks(const TRunTextObj& t) {
  PushPlotState();
  SetPlotColor(MarkColor);
  SetPlotPenMode(pmXor);
  SetPlotLinePattern(int32_t(0xF0F0F0F0), 0);
  IPoint a, b;
  MapWorldToScreen({t.bounds.x1, t.bounds.y1}, a);
  MapWorldToScreen({t.bounds.x2, t.bounds.y2}, b);
  PlotRectXY(a.x, a.y, b.x, b.y);
  PopPlotState();
}

// Returns to live text, dropping any rotation or skew held by the frozen outline. The bounds are
// stale until the next layout.
void UnfreezeRunText(TRunTextObj& t) {
  t.frozenOutline.reset();
  t.frozen = 0;
}

// Unfreezes first, since LayoutRunText would otherwise return without rebuilding the outline. The
// layout runs at zoom 1, so the stored shape does not depend on the view at that moment.
void FreezeRunText(TRunTextObj& t) {
  UnfreezeRunText(t);
  const double zoom = ViewZoom;
  ViewZoom = 1.0;
  LayoutRunText(t, 2);
  auto frozen = std::make_unique<TPolyObj>();
  InitPoly(*frozen);
  CopyPoly(*frozen, t.outline);
  MapPolyToWorld(*frozen);
  UpdatePolyBounds(*frozen);
  MovePoly(*frozen, 0, -t.block.options.textHeight);
  t.frozenOutline = std::move(frozen);
  t.frozen = 1;
  UpdateRunTextBounds(t);
  // Must come before the zoom is restored, so that pixelHeight stays in chart units for the frozen
  // drawing.
  SetRunTextHeight(t, t.block.options.textHeight);
  ViewZoom = zoom;
}

void MoveRunText(TRunTextObj& t, int32_t dx, int32_t dy) {
  MovePointBy(t.position, dx, dy);
  if (t.frozen && t.frozenOutline) {
    MovePoly(*t.frozenOutline, dx, dy);
    UpdateRunTextBounds(t);
  } else {
    ShiftIRect(t.bounds, dx, dy);
  }
}

void ScaleRunText(TRunTextObj& t, int32_t cx, int32_t cy, double sx, double sy) {
  ScalePointAbout(cx, cy, t.position, sx, sy);
  if (t.frozen && t.frozenOutline) {
    ScalePoly(*t.frozenOutline, cx, cy, sx, sy);
  } else {
    RunTextOptions& o = t.block.options;
    o.textHeight = Nearest(o.textHeight * sy);
    // Height takes sy and width only the remaining ratio: factors 3 and 2 turn height 20 and width
    // 100 into 40 and 150. With sy zero the width is kept.
    if (sy != 0) o.width = o.width * sx / sy;
  }
  UpdateRunTextBounds(t);
}

// The options cannot express a rotation, so live text is frozen first, while position is still the
// point it was laid out from. Position then turns too, and an unfrozen text starts from there.
void RotateRunText(TRunTextObj& t, IPoint centre, double s, double c) {
  if (!t.frozen || !t.frozenOutline) FreezeRunText(t);
  RotatePoly(*t.frozenOutline, centre, s, c);
  UpdateRunTextBounds(t);
  RotatePointAbout(t.position, centre, s, c);
}

void SkewRunText(TRunTextObj& t, IPoint centre, int32_t kind, double f1, double f2) {
  if (!t.frozen || !t.frozenOutline) FreezeRunText(t);
  SkewPoly(*t.frozenOutline, centre, kind, f1, f2);
  UpdateRunTextBounds(t);
  SkewPointAbout(t.position, centre, f1, f2, kind);
}

// Both outlines get the style: the frozen one is what is drawn, the live one is what WriteRunText
// stores. The gradient and fill setters below do the same.
void SetRunTextLine(TRunTextObj& t, int32_t width, int32_t color) {
  SetPixelLine(t.outline, width, color);
  if (t.frozen && t.frozenOutline) SetPixelLine(*t.frozenOutline, width, color);
}

void SetRunTextGradient(TRunTextObj& t, const GradientRec& gradient) {
  SetGradientFill(t.outline, gradient);
  if (t.frozen && t.frozenOutline) SetGradientFill(*t.frozenOutline, gradient);
}

void SetRunTextFillColor(TRunTextObj& t, int32_t color) {
  ClearFillStyle(t.outline);
  SetSolidFill(t.outline, color);
  if (t.frozen && t.frozenOutline) {
    ClearFillStyle(*t.frozenOutline);
    SetSolidFill(*t.frozenOutline, color);
  }
}

}  // namespace kv
