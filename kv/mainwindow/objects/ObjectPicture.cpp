/*
 * Builds, copies, lays out, animates and stores the picture of a scene object. A picture has a
 * Kind and at most one body that fits it: a still image, a chart drawing, a movie of its own, a
 * reference to a movie of the set, or scrolling text. SetObjectPicture builds a new picture
 * through the Make functions and swaps it in only on success. Bounds lie in chart coordinates
 * around the anchor, and LayoutPicture derives the screen and hit rectangles from them, the view
 * zoom and the Scale kept at creation. The stream functions must read fields in exactly the order
 * they were written, and leave screen places out.
 */
#include "kv/mainwindow/objects/ObjectPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "kv/chart/files/ChartCollection.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/elements/SmallTextBufObj.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

namespace kv {

SceneFontTextProc SceneFontTextHook;

namespace {

// Text bounds of a title: the small font is measured as a fixed cell of 0.6 by 1 of its
// height, which is what the screen font of the title comes close to.
void MeasureTitle(TObjectTitle& t, int32_t& width, int32_t& height) {
  // An empty title measures 0 by 0 but still counts as one line.
  width = 0;
  height = 0;
  t.Lines = 1;
  if (t.Text.empty()) return;
  int32_t lines = 0;
  size_t start = 0;
  while (true) {
    const size_t bar = t.Text.find('|', start);
    const std::string part = TrimText(t.Text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    // Bars separate lines and the longest one sets the width, counted in bytes. At FontHeight 10,
    // "AB|CDEF" measures max(12, 24) = 24 wide and 20 high.
    width = std::max<int32_t>(width, RoundClampInt32(0.6 * t.FontHeight * static_cast<double>(part.size())));
    ++lines;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  t.Lines = lines;
  if (t.FontHeight > 0) height = CheckedMul(t.FontHeight, lines);
  if (t.FontHeight <= 0) width = 0;
}

}  // namespace

IRectObj CentredRect(int32_t cx, int32_t cy, int32_t width, int32_t height) {
  IRectObj r;
  // The far corner is inclusive, hence the - 1: a width of 20 around 100 runs from 90 to 109, and
  // a width of 5 from 98 to 102.
  const int32_t x1 = CheckedSub(cx, width / 2), y1 = CheckedSub(cy, height / 2);
  InitIRect(r, x1, y1, CheckedAdd(x1, width - 1), CheckedAdd(y1, height - 1));
  return r;
}

void InitObjectTitle(TObjectTitle& t) {
  t = TObjectTitle{};
  // Titles read like labels: the interface's black on its light yellow.
  t.Colour = InterfaceColors[1];
  t.BackColour = InterfaceColors[4];
}

std::string PictureKindName(int32_t kind) {
  switch (kind) {
    case kPictureStill: return InterfaceText(323);
    case kPictureChart: return InterfaceText(324);
    case kPictureMovie: return InterfaceText(325);
    case kPictureMovieFrame: return InterfaceText(326);
    case kPictureMovieRef: return InterfaceText(327);
    case kPictureMovieText: return InterfaceText(328);
    default: return "? unknown icon object type";
  }
}

// Leaves a picture with a kind but no body, which HasBodyOfKind reports as false until a Make
// function fills it.
void InitObjectPicture(TObjectPicture& p, int32_t kind) {
  FreePictureBody(p);
  p.Kind = kind;
  p.FileName.clear();
  p.Frame = 0;
  InitObjectTitle(p.Title);
  p.Bounds = p.ScreenRect = p.HitRect = IRectObj{};
  // Scale remembers the zoom at which the picture has its natural size; LayoutPicture divides the
  // current zoom by it. The fallback of 1.0 keeps that divisor above zero.
  p.Scale = ViewZoom > 0 ? ViewZoom : 1.0;
}

// Only the bodies go; Kind, FileName, Title and the rectangles stay, so a caller that changes the
// kind must set them itself.
void FreePictureBody(TObjectPicture& p) {
  p.Still.reset();
  p.Chart.reset();
  p.Movie.reset();
  p.MovieRef.reset();
  p.Text.reset();
}

namespace {
void CopyBitmap(BMFast& to, const BMFast& from) {
  // An empty source is not cloned, which leaves the target as it was.
  if (from.width > 0 && from.height > 0) CloneBMFast(to, from);
}
}  // namespace

// Makes a deep copy: the two pictures share no bitmap, frame or drawing afterwards. The arguments
// must be different objects, because the target's body is freed before the source is read.
void CopyObjectPicture(TObjectPicture& to, const TObjectPicture& from) {
  FreePictureBody(to);
  to.Kind = from.Kind;
  to.FileName = from.FileName;
  to.Frame = from.Frame;
  to.Title = from.Title;
  to.Bounds = from.Bounds;
  to.ScreenRect = from.ScreenRect;
  to.HitRect = from.HitRect;
  to.Scale = from.Scale;
  if (from.Still) {
    to.Still = std::make_unique<TScenePic>();
    to.Still->Colour = from.Still->Colour;
    CopyBitmap(to.Still->Image, from.Still->Image);
  }
  if (from.Movie) {
    to.Movie = std::make_unique<TTranspMovie>();
    TTranspMovie& m = *to.Movie;
    m.Colour = from.Movie->Colour;
    m.Width = from.Movie->Width;
    m.Height = from.Movie->Height;
    CopyPicCollection(m.Masks, from.Movie->Masks);
    CopyPicCollection(m.Images, from.Movie->Images);
    m.Rate = from.Movie->Rate;
    // The playing position is copied as well, so the copy goes on from the same frame at the same
    // moment.
    m.LastTime = from.Movie->LastTime;
    m.CurrentFrame = from.Movie->CurrentFrame;
  }
  if (from.Chart) to.Chart = CloneChartObject(*from.Chart);
  if (from.MovieRef) to.MovieRef = std::make_unique<TTranspMovieO>(*from.MovieRef);
  if (from.Text) to.Text = std::make_unique<TMovieText>(*from.Text);
}

// Must run before MakeTranspMask, which recognises transparent places by their being black. Pixels
// that were black from the start therefore become transparent too. A negative Colour means an
// opaque image and changes nothing.
void PrepareTranspPic(TScenePic& pic) {
  // The image turns black where it shows its transparent colour; drawing skips black.
  BMFast& image = pic.Image;
  if (image.width <= 0 || image.height <= 0 || pic.Colour < 0) return;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      if ((PeekBMFastPixel(image, x, y) & 0xFFFFFF) == (pic.Colour & 0xFFFFFF)) PokeBMFastPixel(image, x, y, 0);
}

void MakeTranspMask(const TScenePic& pic, BMFast& mask) {
  const BMFast& image = pic.Image;
  // An empty image still has a mask of its size, so the pair is written as it is read.
  InitBMFast(mask, std::max(image.width, 0), std::max(image.height, 0), 4);
  if (image.width <= 0 || image.height <= 0) return;
  // An opaque picture gets the mask just as it was initialised, with no pixel marked, even where
  // the image is black.
  if (pic.Colour < 0) return;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      if ((PeekBMFastPixel(image, x, y) & 0xFFFFFF) == 0) PokeBMFastPixel(mask, x, y, -1);
}

// The image must not belong to p, whose old body is freed first. FileName, Frame and Title are
// left to the caller.
void MakeStillPicture(TObjectPicture& p, const BMFast& image, int32_t transparentColour, int32_t anchorX,
                      int32_t anchorY) {
  FreePictureBody(p);
  p.Kind = kPictureStill;
  p.Still = std::make_unique<TScenePic>();
  p.Still->Colour = transparentColour;
  CopyBitmap(p.Still->Image, image);
  PrepareTranspPic(*p.Still);
  // An empty image still gets bounds of 1 by 1, so the picture keeps a place on the chart.
  p.Bounds = CentredRect(anchorX, anchorY, std::max(image.width, 1), std::max(image.height, 1));
  p.Scale = ViewZoom > 0 ? ViewZoom : 1.0;
}

bool MakePicturePicture(TObjectPicture& p, std::string_view file, int32_t frame, int32_t anchorX, int32_t anchorY,
                        int32_t colour) {
  PixCollObj coll;
  InitPicCollection(coll, 10, 10, 3);
  LoadPicCollection(coll, file);
  // Both failure returns come before p is touched, so a file without frames leaves the picture as
  // it was.
  if (coll.frameCount <= 0) return false;
  // Frames count from 1 and out-of-range numbers go to the nearest end: frame 99 of 8 gives 8, and
  // 0 gives 1.
  const int32_t n = std::clamp(frame, 1, coll.frameCount);
  SelectPicCollectionFrame(coll, n);
  if (!coll.frameView) return false;
  MakeStillPicture(p, *coll.frameView, colour, anchorX, anchorY);
  p.FileName = CutText(file);
  p.Frame = n;
  return true;
}

// Sets neither Kind nor frees an older body: p must come fresh from InitObjectPicture with the
// chart kind, as SetObjectPicture passes it. The drawing is a clone, since the collection it comes
// from ends with this call.
bool MakeChartPicture(TObjectPicture& p, std::string_view file, int32_t item, int32_t anchorX, int32_t anchorY) {
  ObjSetType collection;
  std::string description;
  if (!LoadChartCollection(collection, file, description) || collection.count <= 0) return false;
  const int32_t n = std::clamp(item, 1, collection.count);
  std::unique_ptr<KvChartObject> drawing = CloneChartObject(collection.at(n));
  UpdateChartObjectBounds(*drawing);
  IRectObj b;
  ChartObjectBounds(*drawing, b);
  // A nominal 200 pixels wide, less a margin.
  if (b.width > 0 && ViewZoom > 0) {
    // The size is meant in screen pixels, so the zoom is part of the divisor. A drawing 320 units
    // wide at zoom 2 gets f = 160 / 640 = 0.25, which makes it 80 units or 160 pixels wide.
    const double f = 160.0 / (b.width * ViewZoom);
    ScaleChartObject(*drawing, 0, 0, f, f);
  }
  // The move follows the scaling so that the factor does not touch the anchor. The bounds are
  // taken again afterwards because both steps change them.
  MoveChartObject(*drawing, anchorX, anchorY);
  UpdateChartObjectBounds(*drawing);
  ChartObjectBounds(*drawing, p.Bounds);
  p.Chart = std::move(drawing);
  p.FileName = CutText(file);
  p.Frame = n;
  // LayoutPicture sizes a drawing by the zoom alone; Scale serves only its title.
  p.Scale = std::round(ViewZoom * 1e9) / 1e9;
  return true;
}

// Loads the file into Masks, copies it to Images, and then works both over frame by frame. On
// false the movie may be half filled, so callers load into a fresh one and drop it.
bool LoadTranspMovie(TTranspMovie& movie, std::string_view file, int32_t colour, double rate, double nowMs) {
  movie.LastTime = nowMs;
  movie.Colour = colour;
  movie.Rate = std::isfinite(rate) ? rate : 0;
  InitPicCollection(movie.Masks, 12, 12, 3);
  LoadPicCollection(movie.Masks, file);
  if (movie.Masks.frameCount <= 0) return false;
  CopyPicCollection(movie.Images, movie.Masks);
  movie.Width = movie.Masks.width;
  movie.Height = movie.Masks.height;
  const int32_t key = colour & 0xFFFFFF;
  // A negative colour skips the loop, and both collections keep the frames as loaded.
  for (int32_t k = 1; k <= movie.Masks.frameCount && colour >= 0; ++k) {
    SelectPicCollectionFrame(movie.Masks, k);
    SelectPicCollectionFrame(movie.Images, k);
    if (!movie.Masks.frameView || !movie.Images.frameView) return false;
    BMFast& mask = *movie.Masks.frameView;
    BMFast& image = *movie.Images.frameView;
    for (int32_t y = 0; y < mask.height; ++y)
      for (int32_t x = 0; x < mask.width; ++x) {
        // With the key 0x00FF00, a green pixel becomes white in the mask and black in the image;
        // any other becomes black in the mask and keeps its image colour. The test is made before
        // the mask pixel is overwritten.
        const bool clear = (PeekBMFastPixel(mask, x, y) & 0xFFFFFF) == key;
        PokeBMFastPixel(mask, x, y, clear ? 0xFFFFFF : 0);
        // For the key 0 the matching image pixels are black already, so nothing needs writing.
        if (clear && colour > 0) PokeBMFastPixel(image, x, y, 0);
      }
  }
  movie.CurrentFrame = 1;
  // The loop leaves the last frame selected, so both collections are set back to the first, in
  // step with CurrentFrame.
  SelectPicCollectionFrame(movie.Masks, 1);
  SelectPicCollectionFrame(movie.Images, 1);
  return true;
}

bool MakeMoviePicture(TObjectPicture& p, std::string_view file, double rate, int32_t anchorX, int32_t anchorY,
                      int32_t colour, double nowMs) {
  auto movie = std::make_unique<TTranspMovie>();
  // Loading comes before the old body is freed, so a failed load leaves p unchanged.
  if (!LoadTranspMovie(*movie, file, colour, rate, nowMs)) return false;
  FreePictureBody(p);
  p.Kind = kPictureMovie;
  p.FileName = CutText(file);
  // For this kind Frame holds the rounded rate, not a frame number.
  p.Frame = RoundClampInt32(rate);
  p.Bounds = CentredRect(anchorX, anchorY, std::max(movie->Width, 1), std::max(movie->Height, 1));
  p.Scale = ViewZoom > 0 ? ViewZoom : 1.0;
  p.Movie = std::move(movie);
  return true;
}

double SceneNowMs() {
  // The start is fixed at the first call, so times are small numbers counted from there. They have
  // meaning only within one run, which is why readers set their ticks anew.
  static const double start = platform::SteadyMs();
  return platform::SteadyMs() - start;
}

namespace {

const TKvObjSet* MovieSetOr(const TKvObjSet* set) { return set ? set : ObjectSet.get(); }

// The frame size of a movie as a picture's bounds (a picture is never less than 1 x 1).
IRectObj MovieBounds(const TTranspMovie* movie, int32_t anchorX, int32_t anchorY) {
  const int32_t w = movie ? movie->Width : 1, h = movie ? movie->Height : 1;
  return CentredRect(anchorX, anchorY, std::max(w, 1), std::max(h, 1));
}

}  // namespace

// Compares first words without regard to case. Names and movies are paired by index, so a name
// with no movie at its index is passed over. The search runs from the end, and the latest of equal
// names wins.
int32_t FindMovieName(const TKvObjSet& set, std::string_view name) {
  const std::string key = TextToUpper(GetNthWord(name, 1));
  for (int32_t i = static_cast<int32_t>(set.MovieNames.size()) - 1; i >= 0; --i)
    if (i < static_cast<int32_t>(set.Movies.size()) && TextToUpper(GetNthWord(set.MovieNames[size_t(i)], 1)) == key)
      return i;
  return -1;
}

TTranspMovie* ReferencedMovie(const TTranspMovieO& ref, const TKvObjSet* set) {
  set = MovieSetOr(set);
  // An index below zero stands for the default movie. An index past the end gives null instead, as
  // the set may have shrunk since the reference was bound, so callers must test the result.
  if (ref.Index < 0) return DefaultMovie.get();
  if (!set || ref.Index >= static_cast<int32_t>(set->Movies.size())) return nullptr;
  return set->Movies[static_cast<size_t>(ref.Index)].get();
}

void BindMovieFrame(TTranspMovieO& ref, std::string_view name, int32_t frame, const TKvObjSet* set) {
  set = MovieSetOr(set);
  ref.Index = set ? FindMovieName(*set, name) : -1;
  // The default movie has nothing to do with the frame number asked for, so its first frame is
  // shown.
  if (ref.Index < 0) frame = 1;
  const TTranspMovie* movie = ReferencedMovie(ref, set);
  const int32_t count = movie ? movie->Images.frameCount : 0;
  // Frame 9 of a movie with 6 becomes 6. The inner max keeps the upper limit at 1 or more when
  // there is no movie, as clamp needs ordered limits.
  ref.CurrentFrame = std::clamp(frame, 1, std::max(count, 1));
  ref.Colour = movie ? movie->Colour : 0;
}

void InitMovieRef(TTranspMovieO& ref, std::string_view name, double rate, double nowMs, const TKvObjSet* set) {
  // The set is resolved once here, so the name search and the lookup below use the same one.
  set = MovieSetOr(set);
  ref.LastTime = nowMs;
  ref.Rate = std::isfinite(rate) ? rate : 0;
  ref.CurrentFrame = 1;
  ref.Index = set ? FindMovieName(*set, name) : -1;
  // The default movie stands in for any movie and shows its frames one a second.
  if (ref.Index < 0) ref.Rate = 1.0;
  const TTranspMovie* movie = ReferencedMovie(ref, set);
  ref.Colour = movie ? movie->Colour : 0;
}

// Cannot fail: an unknown name falls back to the default movie, and without one the bounds are 1
// by 1.
void MakeMovieFramePicture(TObjectPicture& p, std::string_view name, int32_t frame, int32_t anchorX, int32_t anchorY) {
  FreePictureBody(p);
  p.Kind = kPictureMovieFrame;
  p.FileName = CutText(name);
  // Frame keeps the number as asked for and is what the stream stores, while the number limited to
  // the movie's frames goes into MovieRef.
  p.Frame = frame;
  p.MovieRef = std::make_unique<TTranspMovieO>();
  BindMovieFrame(*p.MovieRef, name, frame);
  p.Bounds = MovieBounds(ReferencedMovie(*p.MovieRef), anchorX, anchorY);
  p.Scale = ViewZoom > 0 ? ViewZoom : 1.0;
}

// Differs from a frame picture in that AnimatePicture advances it at its own rate, independent of
// other references to the same movie.
void MakeMovieRefPicture(TObjectPicture& p, std::string_view name, double rate, int32_t anchorX, int32_t anchorY,
                         double nowMs) {
  FreePictureBody(p);
  p.Kind = kPictureMovieRef;
  p.FileName = CutText(name);
  p.MovieRef = std::make_unique<TTranspMovieO>();
  InitMovieRef(*p.MovieRef, name, rate, nowMs);
  p.Frame = 1;
  p.Bounds = MovieBounds(ReferencedMovie(*p.MovieRef), anchorX, anchorY);
  p.Scale = ViewZoom > 0 ? ViewZoom : 1.0;
}

// Measures a sample with a capital and a descender, passing no bitmap so that nothing is drawn.
// Without an installed font hook the height stays 0 and is raised to 1, which keeps later
// divisions by the line height valid.
int32_t MovieTextLineHeight(const TMovieText& m) {
  int32_t w = 0, h = 0;
  if (SceneFontTextHook)
    SceneFontTextHook(nullptr, 0, 0, "Wy", SceneFont{m.FontName, m.FontHeight, m.Bold != 0, m.Italic != 0}, 0, w, h);
  return std::clamp(h, 1, kMaxMovieTextSide);
}

void InitMovieText(TMovieText& m, std::string_view file, int32_t width, int32_t height, double nowMs) {
  m = TMovieText{};
  m.SourceName = CutText(file, 80);
  // A missing file is no failure: the text simply has no lines.
  if (!file.empty() && platform::FileExists(file)) {
    SmallTextBufObj buf;
    LoadShownTextBuf(buf, file);
    // Each read moves on to the next line, so the buffer is put back to its start first.
    RewindTextBuf(buf);
    for (int16_t i = 0; i < buf.lineCount; ++i) m.Lines.push_back(ReadTextBufLine(buf));
    FreeTextBuf(buf);
  }
  m.FontName = "Courier New";
  m.FontHeight = 10;
  m.FontColour = 0xFFFFFF;
  m.Speed = 12;
  m.Width = std::clamp(width, 1, kMaxMovieTextSide);
  m.Height = std::clamp(height, 1, kMaxMovieTextSide);
  // Depends on the font name and height, so it must follow them.
  m.LineHeight = MovieTextLineHeight(m);
  m.StartTick = m.LastTick = nowMs;
}

void MakeMovieTextPicture(TObjectPicture& p, std::string_view file, int32_t anchorX, int32_t anchorY, double nowMs) {
  auto text = std::make_unique<TMovieText>();
  InitMovieText(*text, file, 200, 150, nowMs);
  FreePictureBody(p);
  p.Kind = kPictureMovieText;
  p.FileName = CutText(file);
  p.Bounds = CentredRect(anchorX, anchorY, text->Width, text->Height);
  p.Scale = ViewZoom > 0 ? ViewZoom : 1.0;
  p.Text = std::move(text);
}

// Builds the new picture apart from the old one, which stays in place until the end. A failure
// therefore changes nothing, and the file argument may even refer to the old picture's FileName.
// The number means a frame for stills and movie frames, an item for charts and a rate for movie
// references; the other kinds ignore it.
bool SetObjectPicture(TKvObject& o, int32_t kind, std::string_view file, int32_t colour, int32_t number) {
  auto p = std::make_unique<TObjectPicture>();
  InitObjectPicture(*p, kind);
  // The title belongs to the object rather than the image, so it survives a change of picture.
  if (o.Picture) p->Title = o.Picture->Title;
  const double now = SceneNowMs();
  bool made = true;
  switch (kind) {
    case kPictureStill: made = MakePicturePicture(*p, file, number, o.X, o.Y, colour); break;
    case kPictureMovie: made = MakeMoviePicture(*p, file, 25, o.X, o.Y, colour, now); break;
    case kPictureMovieFrame: MakeMovieFramePicture(*p, file, number, o.X, o.Y); break;
    case kPictureMovieRef: MakeMovieRefPicture(*p, file, number, o.X, o.Y, now); break;
    case kPictureMovieText: MakeMovieTextPicture(*p, file, o.X, o.Y, now); break;
    case kPictureChart: made = MakeChartPicture(*p, file, number, o.X, o.Y); break;
    default: made = false; break;
  }
  if (!made) return false;
  o.Picture = std::move(p);
  return true;
}

// For text the frame itself is resized; for other kinds only the bounds change, and the image data
// stays. The picture is laid out at once, so its screen and hit rectangles match the new size
// without waiting for a redraw.
void SetPictureSize(TObjectPicture& p, int32_t width, int32_t height, int32_t anchorX, int32_t anchorY) {
  width = std::clamp(width, 1, kMaxMovieTextSide);
  height = std::clamp(height, 1, kMaxMovieTextSide);
  if (p.Text) {
    p.Text->Width = width;
    p.Text->Height = height;
  }
  p.Bounds = CentredRect(anchorX, anchorY, width, height);
  int32_t sx = 0, sy = 0;
  MapWorldToScreenXY(anchorX, anchorY, sx, sy);
  LayoutPicture(p, sx, sy);
}

void SizeMovieTextToContent(TObjectPicture& p, int32_t anchorX, int32_t anchorY) {
  if (!p.Text) return;
  const TMovieText& m = *p.Text;
  const double f = p.Scale > 0 ? ViewZoom / p.Scale : 1.0;
  // Measured at the height the font has at the current zoom, by the same ratio that LayoutPicture
  // applies.
  const SceneFont font{m.FontName, std::abs(RoundClampInt32(m.FontHeight * f)), m.Bold != 0, m.Italic != 0};
  int32_t widest = 0;
  auto measure = [&](std::string_view line) {
    int32_t w = 0, h = 0;
    if (SceneFontTextHook) SceneFontTextHook(nullptr, 0, 0, line, font, 0, w, h);
    widest = std::max(widest, w);
  };
  if (m.ClockMode > 0) measure(ClockText(m));
  else
    for (const std::string& line : m.Lines) measure(TrimTextSide(line, kSideRight));
  widest = std::min(widest, 1000);
  // Rounded up to a multiple of 4: 101 becomes 104, and 100 stays. Without a font hook this is 0,
  // which SetPictureSize raises to 1.
  const int32_t width = (widest + 3) / 4 * 4;
  const int64_t lines = m.ClockMode > 0 ? 1 : std::max<int64_t>(1, static_cast<int64_t>(m.Lines.size()));
  // Multiplied in 64 bits and limited before narrowing, so a very long text cannot overflow.
  const int32_t height = static_cast<int32_t>(std::min<int64_t>(lines * m.LineHeight, kMaxMovieTextSide));
  SetPictureSize(p, width, height, anchorX, anchorY);
}

std::string ClockText(const TMovieText& m) {
  // The -1 of a clock that has not started yet is shown as 0.
  const int32_t v = std::max(m.ClockValue, 0);
  if (m.ClockFormat != kClockFormatMinutes) return std::to_string(v);
  auto two = [](int32_t n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); };
  // 125 gives "02:05". Minutes are not carried into hours, so 6000 gives "100:00".
  return two(v / 60) + ":" + two(v % 60);
}

void SetPictureScale(TObjectPicture& p, double scale) {
  // Written as a negation so that NaN, which fails every comparison, is turned away too. A refused
  // value keeps the old scale; an accepted one shows at the next layout.
  if (!(scale > 0) || !std::isfinite(scale)) return;
  p.Scale = scale;
}

// Places the picture around the screen point, then its title beside it, and stretches the hit
// rectangle over both. It works from Bounds and Title.Size each time, not from the previous
// result, so repeated calls add no rounding drift.
void LayoutPicture(TObjectPicture& p, int32_t px, int32_t py) {
  // A stored scale of 0 or less would divide by zero; such a picture shows one to one.
  const double scale = p.Scale > 0 && std::isfinite(p.Scale) ? p.Scale : ViewZoom;
  // A picture made at zoom 2 and seen at zoom 4 is drawn at twice its size: 100 wide becomes 200,
  // and around px 500 it spans 400 to 599. Chart bounds are in chart units and take the whole
  // zoom.
  const double f = p.Kind == kPictureChart ? ViewZoom : (scale > 0 ? ViewZoom / scale : 1.0);
  // Deep zooms saturate rather than fail: layout runs on every frame.
  const int32_t w = std::clamp(RoundClampInt32(p.Bounds.width * f), 0, kMaxScreenSide);
  const int32_t h = std::clamp(RoundClampInt32(p.Bounds.height * f), 0, kMaxScreenSide);
  const int32_t x1 = std::clamp(px - w / 2, -kMaxScreenSide, kMaxScreenSide);
  const int32_t y1 = std::clamp(py - h / 2, -kMaxScreenSide, kMaxScreenSide);
  InitIRect(p.ScreenRect, x1, y1, x1 + w - 1, y1 + h - 1);
  TObjectTitle& t = p.Title;
  t.FontHeight = std::clamp(RoundClampInt32(t.Size * (scale > 0 ? ViewZoom / scale : 1.0)), 0, 1000);
  int32_t tw = 0, th = 0;
  MeasureTitle(t, tw, th);
  t.Extent = IRectObj{};
  // Below a height of 2 the title is unreadable and is left out. Setting th to 0 makes the cases
  // below skip their gap and leave the hit rectangle to the picture.
  if (t.FontHeight >= 2) InitIRect(t.Extent, 0, 0, tw, th);
  else th = 0;
  IRectObj& hit = p.HitRect;
  hit = p.ScreenRect;
  const IRectObj& r = p.ScreenRect;
  auto growX = [&] {
    // Text centred on the picture sticks out on both sides or on neither, so testing one side is
    // enough. A picture from 100 to 139 with a title 60 wide puts TextX at 90, and the hit
    // rectangle grows to 90 through 150.
    if (hit.x1 > t.TextX) InitIRect(hit, t.TextX, hit.y1, std::max(hit.x2, t.TextX + tw), hit.y2);
  };
  auto growY = [&] {
    if (hit.y1 > t.TextY) InitIRect(hit, hit.x1, t.TextY, hit.x2, std::max(hit.y2, t.TextY + th));
  };
  // The positions are 0 below, 1 left, 2 right, 3 above and 4 centred over the picture. Those
  // beside it leave a gap of 2 pixels.
  switch (t.Position) {
    case 0:
      t.TextX = r.x1 + (r.width - tw) / 2;
      t.TextY = r.y2;
      if (th >= 1) {
        t.TextY = r.y2 + 2;
        InitIRect(hit, hit.x1, hit.y1, hit.x2, t.TextY + th);
        growX();
      }
      break;
    case 1:
      t.TextY = r.y1 + (r.height - th) / 2;
      t.TextX = r.x1 - tw;
      if (th >= 1) {
        t.TextX = r.x1 - tw - 2;
        InitIRect(hit, t.TextX, hit.y1, hit.x2, hit.y2);
        growY();
      }
      break;
    case 2:
      t.TextY = r.y1 + (r.height - th) / 2;
      t.TextX = r.x2;
      if (th >= 1) {
        t.TextX = r.x2 + 2;
        InitIRect(hit, hit.x1, hit.y1, t.TextX + tw, hit.y2);
        growY();
      }
      break;
    case 3:
      t.TextX = r.x1 + (r.width - tw) / 2;
      t.TextY = r.y1;
      if (th >= 1) {
        t.TextY = r.y1 - (th + 2);
        InitIRect(hit, hit.x1, t.TextY, hit.x2, hit.y2);
        growX();
      }
      break;
    case 4:
      t.TextY = r.y1 + (r.height - th) / 2;
      t.TextX = r.x1 + (r.width - tw) / 2;
      if (th >= 1) {
        growY();
        growX();
      }
      break;
    default:
      break;
  }
}

// Moves the picture on by at most one step and returns true only when a movie frame changed; text
// scrolling and its clock do not count. A picture of a single movie frame never advances.
bool AnimatePicture(TObjectPicture& p, double nowMs, const TKvObjSet* set) {
  auto advance = [&](double rate, double& last, int32_t& current, int32_t count) {
    if (!(rate > 0) || count <= 0) return false;
    // At a rate of 25 more than 40 ms must have passed.
    if (nowMs - last <= 1000.0 / rate) return false;
    const int32_t next = current >= count ? 1 : current + 1;
    // Taken from the present time rather than one period on, so after a pause the movie continues
    // instead of racing through the missed frames.
    last = nowMs;
    // A movie with one frame wraps onto itself, which needs no redraw.
    const bool changed = next != current;
    current = next;
    return changed;
  };
  if (p.Movie) return advance(p.Movie->Rate, p.Movie->LastTime, p.Movie->CurrentFrame, p.Movie->Masks.frameCount);
  if (p.MovieRef && p.Kind == kPictureMovieRef) {
    const TTranspMovie* movie = ReferencedMovie(*p.MovieRef, set);
    return advance(p.MovieRef->Rate, p.MovieRef->LastTime, p.MovieRef->CurrentFrame,
                   movie ? movie->Images.frameCount : 0);
  }
  if (p.Text) {
    TMovieText& m = *p.Text;
    if (m.Speed > 0 && (nowMs - m.LastTick) / 1000.0 > 1.0 / m.Speed) {
      m.SubLine += 1;
      if (m.SubLine > m.LineHeight) {
        m.SubLine = 0;
        m.TopLine += 1;
        if (m.TopLine >= static_cast<double>(m.Lines.size()) && m.LineHeight > 0)
          m.TopLine = -static_cast<double>(m.Height) / m.LineHeight;
      }
      // The clock is brought up to date only within a scroll step, so it needs a Speed above zero
      // even where nothing scrolls.
      if (m.ClockMode > 0) {
        // Ticks wrap as the system's do: 31 bits of milliseconds.
        const int32_t now = static_cast<int32_t>(static_cast<int64_t>(nowMs) & 0x7FFFFFFF);
        // -1 marks a clock that has not started: the first step sets its origin instead of
        // counting.
        if (m.ClockValue == -1) {
          m.ClockStart = now;
          m.ClockValue = 0;
          m.ClockPaused = 0;
        } else if (m.ClockRunning == 1) {
          // With a start of 1000, 2000 paused and now 8500, 5500 ms have run and the value is 5
          // seconds.
          const int64_t ran = int64_t(now) - m.ClockStart - m.ClockPaused;
          m.ClockValue = static_cast<int32_t>(std::clamp<int64_t>(ran / 1000, 0, INT32_MAX));
        } else {
          // While stopped, the time since the last step is added to the pause, so the value stands
          // still and resumes without a jump.
          m.ClockPaused = static_cast<int32_t>(std::clamp<int64_t>(int64_t(m.ClockPaused) + now - m.ClockLast, 0, INT32_MAX));
        }
        // Set in running steps as well, so that a later pause counts only from the moment it
        // began.
        m.ClockLast = now;
      }
      m.LastTick = nowMs;
    }
  }
  return false;
}

// ---- Stream form ----

void WriteFixedText(TKvStream& s, std::string_view text, int32_t room) {
  // Bytes past the text are written as zeros, never as whatever memory held.
  std::string field(static_cast<size_t>(room) + 1, '\0');
  // The field takes room + 1 bytes, with the length in the first. "AB" with a room of 80 becomes
  // 2, A, B and 78 zeros. Longer text is cut, and room may not exceed 255 or the length would not
  // fit its byte.
  const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(room));
  field[0] = static_cast<char>(n);
  std::memcpy(field.data() + 1, text.data(), n);
  WriteStreamBytes(s, field.data(), field.size());
}

bool ReadFixedText(TKvStream& s, std::string& text, int32_t room) {
  std::string field(static_cast<size_t>(room) + 1, '\0');
  if (!ReadStreamBytes(s, field.data(), field.size())) return false;
  // Read as unsigned so that lengths above 127 are not negative, and limited to the room in case
  // the file claims more.
  const size_t n = std::min<size_t>(static_cast<uint8_t>(field[0]), static_cast<size_t>(room));
  text.assign(field.data() + 1, n);
  return true;
}

void WriteIRect(TKvStream& s, const IRectObj& r) {
  for (int32_t v : {r.x1, r.y1, r.x2, r.y2, r.width, r.height}) WriteStreamValue(s, v);
}

bool ReadIRect(TKvStream& s, IRectObj& r) {
  int32_t v[6];
  for (int32_t& x : v)
    if (!ReadStreamValue(s, x)) return false;
  // Assigned only after all six values arrived, so a short stream leaves the rectangle untouched.
  r = IRectObj{v[0], v[1], v[2], v[3], v[4], v[5]};
  return true;
}

namespace {

void WriteTitle(const TObjectTitle& t, TKvStream& s) {
  WriteStreamValue(s, t.Colour);
  WriteStreamValue(s, t.BackColour);
  WriteFixedText(s, t.Text, 255);
  WriteStreamValue(s, t.Size);
  // Two values share one integer, with the position in the low byte: 2 lines at position 3 give
  // 515.
  WriteStreamValue(s, static_cast<int32_t>(t.Lines * 256 + t.Position));
  WriteIRect(s, IRectObj{});  // the view's, as the picture's places below
}

bool ReadTitle(TObjectTitle& t, TKvStream& s) {
  int32_t packed = 0;
  if (!ReadStreamValue(s, t.Colour) || !ReadStreamValue(s, t.BackColour) || !ReadFixedText(s, t.Text, 255) ||
      !ReadStreamValue(s, t.Size) || !ReadStreamValue(s, packed) || !ReadIRect(s, t.Extent))
    return false;
  t.Position = packed & 0xFF;
  // 515 >> 8 gives back 2. A stored 0 becomes 1, as a title always counts at least one line.
  t.Lines = std::max(1, (packed >> 8) & 0xFFFF);
  return true;
}

void WriteMovieRecord(const TTranspMovie& m, TKvStream& s) {
  WriteStreamValue(s, m.Colour);
  WriteStreamValue(s, m.Rate);
  WritePicCollectionStream(m.Masks, s);
  WritePicCollectionStream(m.Images, s);
}

bool ReadMovieRecord(TTranspMovie& m, TKvStream& s) {
  if (!ReadStreamValue(s, m.Colour) || !ReadStreamValue(s, m.Rate)) return false;
  if (!std::isfinite(m.Rate)) m.Rate = 0;
  ReadPicCollectionStream(m.Masks, s);
  // The collection reader reports trouble through the stream's flag, so it is tested before
  // anything more is read.
  if (s.flag) return false;
  ReadPicCollectionStream(m.Images, s);
  if (s.flag) return false;
  // Mask and image are selected by the same frame number, so both collections need equally many
  // frames.
  if (m.Masks.frameCount != m.Images.frameCount) return false;
  m.Width = m.Masks.width;
  m.Height = m.Masks.height;
  m.CurrentFrame = 1;
  if (m.Masks.frameCount > 0) {
    SelectPicCollectionFrame(m.Masks, 1);
    SelectPicCollectionFrame(m.Images, 1);
  }
  return true;
}

void WriteMovieText(const TMovieText& m, TKvStream& s) {
  WriteFixedText(s, m.SourceName, 80);
  WriteStreamValue(s, m.Speed);
  WriteStreamValue(s, m.Width);
  WriteStreamValue(s, m.Height);
  WriteStreamValue(s, m.OffsetX);
  WriteStreamValue(s, m.OffsetY);
  WriteStreamValue(s, m.LineHeight);
  std::string block;
  for (size_t i = 0; i < m.Lines.size(); ++i) {
    if (i) block += "\r\n";
    block += m.Lines[i];
  }
  // The length is stored in 16 signed bits, so longer text is cut at 32767 bytes; uncut, the
  // number would not match the bytes that follow.
  if (block.size() > 32767) block.resize(32767);
  WriteStreamValue(s, static_cast<int16_t>(block.size()));
  WriteStreamBytes(s, block.data(), block.size());
  WriteFixedText(s, m.FontName, 255);
  WriteStreamValue(s, m.FontHeight);
  WriteStreamValue(s, m.FontColour);
  WriteStreamValue(s, m.Bold);
  WriteStreamValue(s, m.Italic);
}

bool ReadMovieText(TMovieText& m, TKvStream& s) {
  int16_t n = 0;
  if (!ReadFixedText(s, m.SourceName, 80) || !ReadStreamValue(s, m.Speed) || !ReadStreamValue(s, m.Width) ||
      !ReadStreamValue(s, m.Height) || !ReadStreamValue(s, m.OffsetX) || !ReadStreamValue(s, m.OffsetY) ||
      !ReadStreamValue(s, m.LineHeight) || !ReadStreamValue(s, n) || n < 0)
    return false;
  std::string block(static_cast<size_t>(n), '\0');
  if (!ReadStreamBytes(s, block.data(), block.size())) return false;
  m.Lines.clear();
  std::istringstream in(block);
  for (std::string line; std::getline(in, line);) {
    // Lines were joined with a carriage return and a line feed; getline removes only the latter.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    m.Lines.push_back(line);
  }
  if (!ReadFixedText(s, m.FontName, 255) || !ReadStreamValue(s, m.FontHeight) || !ReadStreamValue(s, m.FontColour) ||
      !ReadStreamValue(s, m.Bold) || !ReadStreamValue(s, m.Italic))
    return false;
  if (!std::isfinite(m.Speed)) m.Speed = 0;
  // Sizes from a file are brought into the range the rest of the code relies on. LineHeight must
  // be at least 1 because AnimatePicture divides by it.
  m.Width = std::clamp(m.Width, 1, kMaxMovieTextSide);
  m.Height = std::clamp(m.Height, 1, kMaxMovieTextSide);
  m.LineHeight = std::clamp(m.LineHeight, 1, kMaxMovieTextSide);
  m.FontHeight = std::clamp(m.FontHeight, 1, 1000);
  m.SubLine = 0;
  m.TopLine = 0;
  // Scrolling starts afresh at the top, timed from now.
  m.StartTick = m.LastTick = SceneNowMs();
  return true;
}

}  // namespace

// Kind and body are set separately and can disagree, for instance just after InitObjectPicture.
// The writer asks here before it promises a body to the reader.
bool HasBodyOfKind(const TObjectPicture& p) {
  switch (p.Kind) {
    case kPictureStill: return p.Still != nullptr;
    case kPictureChart: return p.Chart != nullptr;
    case kPictureMovie: return p.Movie != nullptr;
    case kPictureMovieFrame: return p.MovieRef != nullptr;
    case kPictureMovieRef: return p.MovieRef != nullptr;
    case kPictureMovieText: return p.Text != nullptr;
    default: return false;
  }
}

void WriteObjectPicture(const TObjectPicture& p, TKvStream& s) {
  WriteStreamValue(s, p.Kind);
  WriteFixedText(s, p.FileName, 255);
  WriteStreamValue(s, p.Frame);
  WriteStreamValue(s, p.Scale);
  // Tells only whether a body follows, not how many bytes it has; the reader tests it against 0.
  const int32_t bodySize = HasBodyOfKind(p) ? 4 : 0;
  WriteStreamValue(s, bodySize);
  WriteIRect(s, p.Bounds);
  // Screen places are the view's, made again whenever the picture is read or drawn: the
  // file keeps none, so the same objects give the same bytes whatever the window showed.
  WriteIRect(s, IRectObj{});
  WriteIRect(s, IRectObj{});
  WriteTitle(p.Title, s);
  if (!bodySize) return;
  switch (p.Kind) {
    case kPictureStill:
      if (!p.Still) break;
      WriteStreamValue(s, static_cast<uint32_t>(p.Still->Colour));
      {
        BMFast mask;
        // The mask is written ahead of the image and derived from it on the spot, since the
        // picture itself keeps none.
        MakeTranspMask(*p.Still, mask);
        WriteBMFast(mask, s);
      }
      WriteBMFast(p.Still->Image, s);
      break;
    case kPictureChart:
      if (p.Chart) WriteChartObject(*p.Chart, s);
      break;
    case kPictureMovie:
      if (p.Movie) WriteMovieRecord(*p.Movie, s);
      break;
    case kPictureMovieRef:
      // The rate is stored as a whole number, so a fraction is lost on the way. The index is not
      // stored, because it depends on the set loaded; FileName keeps the name to find the movie
      // by.
      WriteStreamValue(s, RoundClampInt32(p.MovieRef ? p.MovieRef->Rate : 0));
      break;
    case kPictureMovieText:
      if (p.Text) WriteMovieText(*p.Text, s);
      break;
    // A single movie frame needs no bytes of its own, as its number is already in Frame.
    default:
      break;
  }
}

// Returns false as soon as a field is missing or unusable. By then p has lost its old body and may
// be partly filled, so it should be dropped rather than used.
bool ReadObjectPicture(TObjectPicture& p, TKvStream& s) {
  FreePictureBody(p);
  int32_t bodySize = 0;
  if (!ReadStreamValue(s, p.Kind) || !ReadFixedText(s, p.FileName, 255) || !ReadStreamValue(s, p.Frame) ||
      !ReadStreamValue(s, p.Scale) || !ReadStreamValue(s, bodySize) || !ReadIRect(s, p.Bounds) ||
      !ReadIRect(s, p.ScreenRect) || !ReadIRect(s, p.HitRect) || !ReadTitle(p.Title, s))
    return false;
  // Old or damaged scales fall back to the current zoom, which shows the picture at its natural
  // size.
  if (!(p.Scale > 0) || !std::isfinite(p.Scale)) p.Scale = ViewZoom > 0 ? ViewZoom : 1.0;
  // Bounds in pixels come from the file: keep them to sizes a picture can have. A chart
  // drawing's are in chart units and are its own, taken from the drawing below; they may
  // span the chart's world, and the writer writes them as they are.
  if (p.Kind != kPictureChart &&
      (p.Bounds.width < 0 || p.Bounds.height < 0 || p.Bounds.width > 1000000 || p.Bounds.height > 1000000))
    return false;
  // A picture without a body is valid and keeps its name, bounds and title.
  if (bodySize == 0) return true;
  switch (p.Kind) {
    case kPictureStill: {
      uint32_t colour = 0;
      if (!ReadStreamValue(s, colour)) return false;
      p.Still = std::make_unique<TScenePic>();
      p.Still->Colour = static_cast<int32_t>(colour);
      {
        BMFast mask;  // made again from the image when the picture is written
        // Still has to be read, although unused, to bring the stream to the image behind it.
        ReadBMFast(mask, s);
      }
      if (s.flag) return false;
      ReadBMFast(p.Still->Image, s);
      return s.flag == 0;
    }
    case kPictureChart:
      p.Chart = ReadChartObject(s);
      if (!p.Chart) return false;
      UpdateChartObjectBounds(*p.Chart);
      // Replaces the bounds from the file, so they agree with the drawing actually read.
      ChartObjectBounds(*p.Chart, p.Bounds);
      return true;
    case kPictureMovie:
      p.Movie = std::make_unique<TTranspMovie>();
      return ReadMovieRecord(*p.Movie, s);
    case kPictureMovieFrame:
      p.MovieRef = std::make_unique<TTranspMovieO>();
      // Held to at least 1 only; the movie's frame count is not known until the reference is
      // bound.
      p.MovieRef->CurrentFrame = std::max(1, p.Frame);
      return true;
    case kPictureMovieRef: {
      int32_t rate = 0;
      if (!ReadStreamValue(s, rate)) return false;
      p.MovieRef = std::make_unique<TTranspMovieO>();
      p.MovieRef->Rate = rate;
      return true;
    }
    case kPictureMovieText:
      p.Text = std::make_unique<TMovieText>();
      return ReadMovieText(*p.Text, s);
    default:
      // A kind this program does not know: its body cannot be skipped safely, so the file
      // is refused.
      return false;
  }
}

}  // namespace kv
