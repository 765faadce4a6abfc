#pragma once
// The visual of a scene object: a picture, a chart drawing, a movie (private or shared by
// the set), or a scrolling text, with an optional title; its layout on the screen at the
// current zoom, and the stream form the scene-object file keeps it in.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/chart/objects/ChartObject.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/IRect.h"
#include "kv/graphics/PixColl.h"

namespace kv {

struct TKvStream;
struct TKvObject;
struct TKvObjSet;

constexpr int32_t kPictureStill = 0;
constexpr int32_t kPictureChart = 1;
constexpr int32_t kPictureMovie = 2;
constexpr int32_t kPictureMovieFrame = 16;
constexpr int32_t kPictureMovieRef = 17;
constexpr int32_t kPictureMovieText = 19;

// Screen rectangles of pictures are kept within this many pixels each way (objects much
// larger than any screen are not drawn).
constexpr int32_t kMaxScreenSide = 1 << 24;
constexpr int32_t kMaxDrawnSide = 1 << 15;

// Movie texts are drawn into a bitmap of their own size; larger sizes than this are cut.
constexpr int32_t kMaxMovieTextSide = 4096;

// Text in a named font for movie texts: written with its top-left corner at (x, y), or,
// without a target, only measured. The window layer fills it; unset, texts measure 0 and
// are not drawn.
struct SceneFont {
  std::string_view name;
  int32_t height = 10;
  bool bold = false;
  bool italic = false;
};
using SceneFontTextProc = std::function<void(BMFast* target, int32_t x, int32_t y, std::string_view text,
                                             const SceneFont& font, int32_t colour, int32_t& width, int32_t& height)>;
extern SceneFontTextProc SceneFontTextHook;

struct TObjectTitle {
  std::string Text;  // lines separated by "|"
  int32_t Colour = 0;
  int32_t BackColour = static_cast<int32_t>(0x80000001u);  // high byte set: no background
  int32_t Size = 10;
  int32_t FontHeight = 0;
  int32_t TextX = 0;
  int32_t TextY = 0;
  int32_t Position = 0;  // 0 below, 1 left, 2 right, 3 above, 4 centred
  int32_t Lines = 1;
  IRectObj Extent;
};

// A picture with a transparent colour. Its image shows black where it is transparent; the
// mask the file keeps beside it (white there) is made from the image when it is written.
struct TScenePic {
  int32_t Colour = -1;  // transparent colour; negative: none
  BMFast Image;
};

struct TTranspMovie {
  int32_t Colour = -1;
  int32_t Width = 0;
  int32_t Height = 0;
  PixCollObj Masks;
  PixCollObj Images;
  double Rate = 0;      // frames per second; 0 or less: still
  double LastTime = 0;  // milliseconds of the frame clock
  int32_t CurrentFrame = 1;
};

// A frame (kind 16) or a run (kind 17) of a movie loaded in the main set: only the frame
// and timing are the object's own. The movie is found again by its position whenever it is
// drawn, so a reference never outlives the movie it shows.
struct TTranspMovieO {
  int32_t Index = -1;  // 0-based position in the set's movies, -1: the default movie
  int32_t Colour = 0;  // the bound movie's transparent colour
  double Rate = 0;
  double LastTime = 0;
  int32_t CurrentFrame = 1;
};

struct TMovieText {
  std::string SourceName;  // at most 80 characters
  std::vector<std::string> Lines;
  std::string FontName = "Courier New";
  int32_t FontHeight = 10;
  int32_t FontColour = 0xFFFFFF;
  uint8_t Bold = 0;
  uint8_t Italic = 0;
  double Speed = 12;
  double StartTick = 0;
  double LastTick = 0;
  double SubLine = 0;
  double TopLine = 0;
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  int32_t Width = 200;
  int32_t Height = 150;
  int32_t LineHeight = 12;
  // The clock a program can show in the text instead of its lines.
  int32_t ClockValue = 0;  // seconds; -1: restart on the next step
  int32_t ClockMode = 0;   // above 0: the text shows the clock
  int32_t ClockStart = 0;  // ticks
  int32_t ClockLast = 0;
  int32_t ClockPaused = 0;  // ms spent stopped
  int32_t ClockRunning = 0;
  int32_t ClockFormat = 0;  // 22: "mm:ss"; else whole seconds
  int32_t Counter = 0;
};

constexpr int32_t kClockFormatMinutes = 22;

// The text of the clock as the movie text shows it.
std::string ClockText(const TMovieText& m);

struct TObjectPicture {
  int32_t Kind = kPictureStill;
  std::string FileName;
  int32_t Frame = 0;
  TObjectTitle Title;
  std::unique_ptr<TScenePic> Still;        // kind 0
  std::unique_ptr<KvChartObject> Chart;     // kind 1, in chart units
  std::unique_ptr<TTranspMovie> Movie;      // kind 2
  std::unique_ptr<TTranspMovieO> MovieRef;  // kinds 16 and 17
  std::unique_ptr<TMovieText> Text;         // kind 19
  IRectObj Bounds;
  IRectObj ScreenRect;
  IRectObj HitRect;
  double Scale = 1.0;  // the zoom at which the picture shows its pixels one to one

  bool HasBody() const { return Still || Chart || Movie || MovieRef || Text; }
};

// The default title: the interface colours of titles, size 10, below the picture.
void InitObjectTitle(TObjectTitle& t);
void InitObjectPicture(TObjectPicture& p, int32_t kind);
// The interface text of a picture kind.
std::string PictureKindName(int32_t kind);
void FreePictureBody(TObjectPicture& p);
void CopyObjectPicture(TObjectPicture& to, const TObjectPicture& from);

// A rectangle of the given size centred on the point.
IRectObj CentredRect(int32_t cx, int32_t cy, int32_t width, int32_t height);

// Blackens the picture's transparent colour in its image; the mask of the file form.
void PrepareTranspPic(TScenePic& pic);
void MakeTranspMask(const TScenePic& pic, BMFast& mask);
// A still picture made from a bitmap (the picture collection's frame, or a test's).
void MakeStillPicture(TObjectPicture& p, const BMFast& image, int32_t transparentColour, int32_t anchorX,
                      int32_t anchorY);
// Loads frame `frame` of a picture collection (clamped into 1..count); false when the file
// gives no frame.
bool MakePicturePicture(TObjectPicture& p, std::string_view file, int32_t frame, int32_t anchorX, int32_t anchorY,
                        int32_t colour);

// A movie from a picture collection: the masks white where a frame shows the transparent
// colour (0 or more), the images black there (colour above 0); frame 1 current. False
// when the file gives no frame.
bool LoadTranspMovie(TTranspMovie& movie, std::string_view file, int32_t colour, double rate, double nowMs);
// A picture of kind 2 playing the collection at `rate` frames per second.
bool MakeMoviePicture(TObjectPicture& p, std::string_view file, double rate, int32_t anchorX, int32_t anchorY,
                      int32_t colour, double nowMs);

// The scene clock in milliseconds (steady, or the test's clock while one is set; the main
// window's frames run on it too).
double SceneNowMs();

// References to movies loaded in the main set, by name (the newest movie whose name has
// the same first word); without one they show the default movie. Frames are clamped to
// the movie's count.
// `set` is the set whose movies are meant; none: the main set.
void BindMovieFrame(TTranspMovieO& ref, std::string_view name, int32_t frame, const TKvObjSet* set = nullptr);
void InitMovieRef(TTranspMovieO& ref, std::string_view name, double rate, double nowMs,
                  const TKvObjSet* set = nullptr);
// The 0-based position of the movie of that name among the set's movies; -1 none.
int32_t FindMovieName(const TKvObjSet& set, std::string_view name);
// The movie a reference shows: one of the set's, the default movie, or none.
TTranspMovie* ReferencedMovie(const TTranspMovieO& ref, const TKvObjSet* set = nullptr);
void MakeMovieFramePicture(TObjectPicture& p, std::string_view name, int32_t frame, int32_t anchorX, int32_t anchorY);
void MakeMovieRefPicture(TObjectPicture& p, std::string_view name, double rate, int32_t anchorX, int32_t anchorY,
                         double nowMs);

// Item `item` (kept within the collection) of a chart-collection file, 160 pixels wide
// at the current zoom and moved by the anchor; false when the file holds no item.
bool MakeChartPicture(TObjectPicture& p, std::string_view file, int32_t item, int32_t anchorX, int32_t anchorY);

// A movie text from a text file (an unreadable file gives an empty text), in a white
// "Courier New" of height 10, 200 x 150 pixels.
void InitMovieText(TMovieText& m, std::string_view file, int32_t width, int32_t height, double nowMs);
void MakeMovieTextPicture(TObjectPicture& p, std::string_view file, int32_t anchorX, int32_t anchorY, double nowMs);
// The height of "Wy" in the text's font (1 when no font measure is installed).
int32_t MovieTextLineHeight(const TMovieText& m);

// Replaces the object's picture by one of `kind` made from the file, keeping its title.
// Colour is the transparent colour; number the frame (kinds 0 and 16), the item of a
// chart collection (kind 1) or the rate (kinds 2 and 17). False, with the old picture
// kept, when the file gives nothing.
bool SetObjectPicture(TKvObject& o, int32_t kind, std::string_view file, int32_t colour, int32_t number);

// A movie text takes the size; the bounds become width x height centred on the anchor.
void SetPictureSize(TObjectPicture& p, int32_t width, int32_t height, int32_t anchorX, int32_t anchorY);
// The size the text needs at the current zoom: its widest line (at most 1000 pixels,
// rounded up to a multiple of 4) by its lines.
void SizeMovieTextToContent(TObjectPicture& p, int32_t anchorX, int32_t anchorY);

// A new scale; 0 or less (or not a number) is ignored.
void SetPictureScale(TObjectPicture& p, double scale);

// Screen and hit rectangles at the current view zoom, centred on the screen point.
// Title extents come from a measure of the small font: `charWidth` by `charHeight` per
// line at the title's font height.
void LayoutPicture(TObjectPicture& p, int32_t px, int32_t py);

// Advances a movie (kinds 2 and 17) or a movie text (19, with its clock) at `nowMs`; true
// when a movie showed a new frame.
bool AnimatePicture(TObjectPicture& p, double nowMs, const TKvObjSet* set = nullptr);

// Whether the picture holds the body its kind has.
bool HasBodyOfKind(const TObjectPicture& p);

// Stream form (the picture record of the scene-object file). Reading gives false on
// damage; the picture is then to be thrown away.
void WriteObjectPicture(const TObjectPicture& p, TKvStream& s);
bool ReadObjectPicture(TObjectPicture& p, TKvStream& s);

// String[n] in the stream: a length byte and n bytes, those past the length zero.
void WriteFixedText(TKvStream& s, std::string_view text, int32_t room);
bool ReadFixedText(TKvStream& s, std::string& text, int32_t room);
void WriteIRect(TKvStream& s, const IRectObj& r);
bool ReadIRect(TKvStream& s, IRectObj& r);

}  // namespace kv
