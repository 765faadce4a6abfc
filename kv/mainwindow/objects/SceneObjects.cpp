/*
 * Holds the scene's objects in ordered sets, finds and selects them on the screen, and carries
 * them to and from a binary scene file and a table of records. Callers name objects by 1-based
 * position, while the slots behind them count from 0, and a later position wins when a point or a
 * name is looked up. Reading builds a whole set aside, binds its movie references by name and lays
 * the pictures out before that set replaces the main one or is merged into it. Saving writes the
 * set to a stream in memory first, so a failure there leaves the old file as it was. Selection is
 * kept as positions in the main set, so replacing that set or deleting the selection clears the
 * list.
 */
#include "kv/mainwindow/objects/SceneObjects.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"

namespace kv {

std::unique_ptr<TKvObjSet> ObjectSet;
std::unique_ptr<TKvObjSet> ClipSet;
// 1-based positions in the main set, in the order they were chosen. They are not object
// identities: removing or inserting an object before one of them makes it name another object.
std::vector<int32_t> SelectedObjects;
PressedObjectRec PressedObject;
// What a movie reference shows when its name matches no movie of the set. It stays empty when the
// picture file for it is missing or gives no frame.
std::unique_ptr<TTranspMovie> DefaultMovie;
// Goes up by one for each object inserted into a set, even when the object brings its own Ident,
// so an object without one gets a number no earlier insertion drew from the counter.
int32_t ObjectIdentCounter = 0;

// Closes the gaps left by freed slots and keeps the order: A, empty, B, empty, C with Count 5
// becomes A, B, C with Count 3. The slots past the new Count stay in the table but are empty.
// Objects behind a gap move down, so a position taken before the call may name another object
// after it.
void CompactKvObjSet(TKvObjSet& set) {
  auto end = std::remove(set.Items.begin(), set.Items.begin() + set.Count, nullptr);
  set.Count = static_cast<int32_t>(end - set.Items.begin());
}

namespace {

void Compact(TKvObjSet& set) { CompactKvObjSet(set); }

// Slots come as objects do: a set of 16,000 places that holds a handful would otherwise
// touch its whole table at every start.
void RoomForOneMore(TKvObjSet& set) {
  if (set.Items.size() <= static_cast<size_t>(set.Count)) set.Items.resize(static_cast<size_t>(set.Count) + 1);
}

// Pictures are made at the view's zoom: this puts the view at a picture's own scale
// while one is made again, and back afterwards, whatever happens meanwhile.
struct ViewZoomAt {
  // Initialised before the constructor's body runs, so it holds the view's zoom from before the
  // change.
  double saved = ViewZoom;
  explicit ViewZoomAt(double zoom) {
    // A zoom of 0 or less, infinite or not a number is passed over: the work then runs at the
    // view's current zoom.
    if (zoom > 0 && std::isfinite(zoom)) ViewZoom = zoom;
  }
  ~ViewZoomAt() { ViewZoom = saved; }
  // A copy would put the zoom back a second time, possibly after someone else had changed it.
  ViewZoomAt(const ViewZoomAt&) = delete;
  ViewZoomAt& operator=(const ViewZoomAt&) = delete;
};

// Frees every match first and closes the gaps once at the end, so the loop's positions hold while
// it runs. Changed is set only when something went, so a sweep that finds nothing does not mark
// the scene for saving.
template <typename Pred>
void RemoveWhere(TKvObjSet& set, Pred pred) {
  bool removed = false;
  for (int32_t i = 0; i < set.Count; ++i) {
    if (set.Items[static_cast<size_t>(i)] && pred(*set.Items[static_cast<size_t>(i)])) {
      set.Items[static_cast<size_t>(i)].reset();
      removed = true;
    }
  }
  if (removed) {
    Compact(set);
    set.Changed = 1;
  }
}

}  // namespace

// The values come from a fresh object, so the defaults are kept in one place, the type's own
// initialisers. A behaviour field added to the type must be added here too, or it keeps its old
// value. Position, command line, picture and Ident are left alone.
void SetObjectBehaviourDefaults(TKvObject& o) {
  const RealPoint keep = o.RealPos;
  TKvObject d;
  o.SKind = d.SKind;
  o.Living = d.Living;
  o.Ended = d.Ended;
  o.Age = d.Age;
  o.Life = d.Life;
  o.Health = d.Health;
  o.FullHealth = d.FullHealth;
  o.Velocity = d.Velocity;
  o.Angle = d.Angle;
  o.Transparency = d.Transparency;
  o.ScaleRate = d.ScaleRate;
  o.FadeRate = d.FadeRate;
  o.Mouse = d.Mouse;
  o.Temp = d.Temp;
  o.PathPos = d.PathPos;
  o.State = d.State;
  o.Team = d.Team;
  o.EnemyTeam = d.EnemyTeam;
  o.Target = d.Target;
  o.TargetIdent.clear();
  o.Speed = d.Speed;
  o.Index = d.Index;
  o.KeepBody = d.KeepBody;
  o.UdpState = d.UdpState;
  o.RealPos = keep;
}

// Frees any picture the object had and gives it a new one. ReadKvObjSet relies on this, as it
// reads straight into the picture without testing for null.
void InitKvObject(TKvObject& o) {
  o = TKvObject{};
  o.Picture = std::make_unique<TObjectPicture>();
  InitObjectPicture(*o.Picture, kPictureStill);
}

// Starts the object living again under a new kind. The exact position restarts from the
// whole-number one, so movement goes on from where the object stands.
void SetObjectSKind(TKvObject& o, int32_t kind) {
  o.SKind = kind;
  o.Living = 1;
  o.Ended = 0;
  if (kind == 101) o.Life = 10000000;
  if (kind == 102) o.Temp = 1;
  // A temporary object is left out by WriteKvObjSet and swept away by RemoveTempObjects.
  o.RealPos = {double(o.X), double(o.Y)};
}

// Only marks the object. Its slot is freed later by RemoveEndedObjects, so positions do not shift
// under a loop that is still walking the set.
void EndObject(TKvObject& o) {
  o.Living = 0;
  o.Ended = 1;
}

// The picture is copied before anything in the target changes, so a failure there leaves the
// target whole. A source without a picture gives the copy an empty one, not null. The Ident goes
// along too, so a caller that adds the copy to a set beside the source has to clear it, as
// MergeObjectSetFile does.
void CopyKvObject(TKvObject& to, const TKvObject& from) {
  auto picture = std::make_unique<TObjectPicture>();
  if (from.Picture) CopyObjectPicture(*picture, *from.Picture);
  // Everything but the picture is plain data: the whole behaviour record goes along.
  static_cast<TKvObjectData&>(to) = from;
  to.Picture = std::move(picture);
  to.RealPos = {double(from.X), double(from.Y)};
}

// Screen and hit rectangles are stored, not worked out when asked for, so this has to run after
// each change of the object's position or of the view. Otherwise clicks are tested against the old
// place.
void LayoutObjectAtScreenPoint(TKvObject& o) {
  if (!o.Picture) return;
  int32_t sx = 0, sy = 0;
  MapWorldToScreenXY(o.X, o.Y, sx, sy);
  LayoutPicture(*o.Picture, sx, sy);
}

void MoveKvObject(TKvObject& o, int32_t dx, int32_t dy) {
  // Every sum is checked before anything moves, so an overflow leaves the object whole.
  const int32_t x = CheckedAdd(o.X, dx), y = CheckedAdd(o.Y, dy);
  IRectObj moved;
  if (o.Picture) {
    const IRectObj& b = o.Picture->Bounds;
    InitIRect(moved, CheckedAdd(b.x1, dx), CheckedAdd(b.y1, dy), CheckedAdd(b.x2, dx), CheckedAdd(b.y2, dy));
  }
  o.X = x;
  o.Y = y;
  if (o.Picture) {
    IRectObj& b = o.Picture->Bounds;
    // A chart carries its own coordinates, so it is shifted itself and the bounds are taken back
    // from it. For the other kinds the bounds are all there is to move, and the sums checked above
    // are used.
    if (o.Picture->Chart) {
      MoveChartObject(*o.Picture->Chart, dx, dy);
      UpdateChartObjectBounds(*o.Picture->Chart);
      ChartObjectBounds(*o.Picture->Chart, b);
    } else {
      b = moved;
    }
    LayoutObjectAtScreenPoint(o);
  }
  // The exact position follows the whole one, so a fraction is lost: 10.6 with X at 10, moved by
  // 5, becomes 15.0.
  o.RealPos = {double(o.X), double(o.Y)};
}

// ---- Sets ----

void InitKvObjSet(TKvObjSet& set, int32_t capacity) {
  set.Movies.clear();
  set.MovieNames.clear();
  set.Items.clear();
  // No slots are made here, since they come with the objects. A negative capacity counts as 0, and
  // such a set refuses every insertion.
  set.Capacity = std::max(capacity, 0);
  set.Count = 0;
  set.Changed = 0;
  // The set is not ready yet: the caller says so once its objects are in place, and until then
  // HitTestObjects finds nothing in it.
  set.Ready = 0;
}

// Leaves the set empty with a capacity of 0, so it takes no object until InitKvObjSet is called
// again. Ready goes down first, so that nothing is hit-tested while the objects are being freed.
void DoneKvObjSet(TKvObjSet& set) {
  set.Ready = 0;
  for (int32_t i = set.Count; i >= 1; --i) set.Items[static_cast<size_t>(i - 1)].reset();
  set.Items.clear();
  set.Movies.clear();
  set.MovieNames.clear();
  set.Count = set.Capacity = 0;
  set.Changed = 0;
}

// Takes ownership of the object in every case: when the set is full, the object is destroyed on
// return. False means that nothing was inserted and neither the set nor the counter changed.
bool InsertKvObject(TKvObjSet& set, int32_t position, std::unique_ptr<TKvObject> object) {
  if (!object || set.Count >= set.Capacity) return false;
  // Out-of-range positions are pulled in, so 0 inserts at the front and anything past Count + 1
  // appends.
  const int32_t p = std::clamp(position, 1, set.Count + 1);
  ++ObjectIdentCounter;
  if (object->Ident.empty()) object->Ident = std::to_string(ObjectIdentCounter);
  RoomForOneMore(set);
  // Taken after the table has grown, because growing may move it and leave older iterators
  // dangling. With Count 3 and position 2, slots 1 and 2 move to 2 and 3, and the new object goes
  // into slot 1. The move runs backward so that no object is overwritten before it has moved.
  auto first = set.Items.begin();
  std::move_backward(first + (p - 1), first + set.Count, first + set.Count + 1);
  set.Items[static_cast<size_t>(p - 1)] = std::move(object);
  ++set.Count;
  set.Changed = 1;
  return true;
}

void DeleteKvObject(TKvObjSet& set, int32_t position) {
  if (position >= 1 && position <= set.Count) {
    set.Items[static_cast<size_t>(position - 1)].reset();
    Compact(set);
  }
  set.Changed = 1;
}

// The movies, the capacity and the table's slots stay, so objects added afterwards can still refer
// to the loaded movies.
void ClearKvObjSet(TKvObjSet& set) {
  for (int32_t i = 0; i < set.Count; ++i) set.Items[static_cast<size_t>(i)].reset();
  set.Count = 0;
  set.Changed = 1;
}

// An object with KeepBody set stays in its place after it has ended.
void RemoveEndedObjects(TKvObjSet& set) {
  RemoveWhere(set, [](const TKvObject& o) { return o.Ended && !o.KeepBody; });
}

void RemoveTempObjects(TKvObjSet& set) {
  RemoveWhere(set, [](const TKvObject& o) { return o.Temp == 1; });
}

// Ready is down while the rectangles are a mixture of old and new ones, so a hit test made
// meanwhile finds nothing rather than the wrong object.
void LayoutAllObjects(TKvObjSet& set) {
  set.Ready = 0;
  for (int32_t i = 1; i <= set.Count; ++i) LayoutObjectAtScreenPoint(*set.At(i));
  set.Ready = 1;
}

void DeleteSelectedKvObjects(TKvObjSet& set) {
  bool removed = false;
  // All chosen slots are emptied before the gaps are closed. With 2 and 4 chosen, closing the gap
  // after 2 would make 4 name what had been the fifth object. A position listed twice finds its
  // slot empty the second time and is passed over.
  for (int32_t n : SelectedObjects)
    if (n >= 1 && n <= set.Count && set.Items[static_cast<size_t>(n - 1)]) {
      set.Items[static_cast<size_t>(n - 1)].reset();
      removed = true;
    }
  CompactKvObjSet(set);
  // The positions named objects that are gone.
  SelectedObjects.clear();
  if (removed) set.Changed = 1;
}

// A reference holds the index of a movie within one set, so it has to be bound again by name when
// the object comes from a stream or goes to another set. A frame reference takes the frame kept in
// the picture; a running one keeps its rate and starts its timing from now.
void BindMovieReference(const TKvObjSet& set, TKvObject& o) {
  if (!o.Picture || !o.Picture->MovieRef) return;
  TObjectPicture& p = *o.Picture;
  if (p.Kind == kPictureMovieFrame) BindMovieFrame(*p.MovieRef, p.FileName, p.Frame, &set);
  else if (p.Kind == kPictureMovieRef) InitMovieRef(*p.MovieRef, p.FileName, p.MovieRef->Rate, SceneNowMs(), &set);
}

// Names and movies run in parallel by index, so an empty movie slot still gets an empty name;
// skipping it would shift the names after it.
void RebuildMovieNames(TKvObjSet& set) {
  set.MovieNames.clear();
  for (const auto& m : set.Movies) set.MovieNames.push_back(m ? m->Masks.fileName : std::string());
}

void RebindMovieReferences(TKvObjSet& set) {
  set.Ready = 0;
  for (int32_t i = 1; i <= set.Count; ++i) {
    TKvObject& o = *set.At(i);
    if (!o.Picture) continue;
    TObjectPicture& p = *o.Picture;
    if (p.Kind != kPictureMovieFrame && p.Kind != kPictureMovieRef) continue;
    // Taken out before the body is freed: the rate lives in the reference that goes with it, and
    // the name must not be a view of a field that is being filled again.
    const double scale = p.Scale;
    const std::string name = p.FileName;
    const int32_t frame = p.Frame;
    const double rate = p.MovieRef ? p.MovieRef->Rate : 0;
    {
      // The picture is made at its own scale inside this block. The view has its zoom back when
      // the block ends, before the layout below, which must use the zoom on the screen.
      const ViewZoomAt at(scale);
      FreePictureBody(p);
      if (p.Kind == kPictureMovieFrame) MakeMovieFramePicture(p, name, frame, o.X, o.Y);
      else MakeMovieRefPicture(p, name, RoundClampInt32(rate), o.X, o.Y, SceneNowMs());
    }
    p.Scale = scale;
    LayoutObjectAtScreenPoint(o);
  }
  set.Ready = 1;
}

// ---- Stream form ----

void WriteKvObjSet(TKvObjSet& set, TKvStream& s) {
  // The order and width of these fields are the file format: ReadKvObjSet reads them back one by
  // one, so a change here needs the same change there.
  WriteStreamValue(s, static_cast<int16_t>(std::min(set.Capacity, 32767)));
  // The reader refuses a file with more movies than this, so the surplus is not written.
  const int32_t movies = std::min<int32_t>(static_cast<int32_t>(set.Movies.size()), kSetMovieCapacity);
  WriteStreamValue(s, static_cast<int16_t>(movies));
  for (int32_t i = 0; i < movies; ++i) {
    const std::string name = i < static_cast<int32_t>(set.MovieNames.size()) ? set.MovieNames[size_t(i)] : "";
    WriteFixedText(s, name, 255);
    const TTranspMovie& m = *set.Movies[static_cast<size_t>(i)];
    WriteStreamValue(s, m.Colour);
    WriteStreamValue(s, m.Rate);
    WritePicCollectionStream(m.Masks, s);
    WritePicCollectionStream(m.Images, s);
  }
  // Temporary objects (shots, blasts, a battle's units) end with the session, whichever
  // road saves the scene while they live.
  int32_t kept = 0;
  // The count stands before the objects, so this pass must use the same test as the loop below. If
  // the two differed, the reader would expect more or fewer records than there are.
  for (int32_t i = 1; i <= set.Count; ++i) kept += set.At(i)->Temp != 1;
  WriteStreamValue(s, kept);
  for (int32_t i = 1; i <= set.Count; ++i) {
    const TKvObject& o = *set.At(i);
    if (o.Temp == 1) continue;
    WriteStreamValue(s, o.X);
    WriteStreamValue(s, o.Y);
    WriteFixedText(s, o.CommandLine, 255);
    WriteStreamValue(s, o.Locked);
    // An object without a picture still writes a picture record, so every object has the same
    // layout in the stream.
    TObjectPicture empty;
    WriteObjectPicture(o.Picture ? *o.Picture : empty, s);
  }
  // Cleared before anything has reached the disk, which is why SaveObjectSetFile remembers the old
  // value and puts it back on failure.
  set.Changed = 0;
}

namespace {

// A new picture kind has to be added here, or ReadKvObjSet drops every object that has it.
bool IsKnownPictureKind(int32_t kind) {
  return kind == kPictureStill || kind == kPictureChart || kind == kPictureMovie || kind == kPictureMovieFrame ||
         kind == kPictureMovieRef || kind == kPictureMovieText;
}

}  // namespace

// On false the set may be partly filled and is to be thrown away. The report then names the
// damaged object, or keeps its number unset when the damage lies before the objects. Movies come
// before objects in the stream, so each reference can be bound as soon as it is read.
bool ReadKvObjSet(TKvObjSet& set, TKvStream& s, SceneReadReport* report) {
  int16_t capacity = 0, movies = 0;
  if (!ReadStreamValue(s, capacity) || !ReadStreamValue(s, movies)) return false;
  if (capacity < 0 || capacity > kMainSetCapacity || movies < 0 || movies > kSetMovieCapacity) return false;
  InitKvObjSet(set, capacity);
  for (int32_t i = 0; i < movies; ++i) {
    std::string name;
    auto m = std::make_unique<TTranspMovie>();
    if (!ReadFixedText(s, name, 255) || !ReadStreamValue(s, m->Colour) || !ReadStreamValue(s, m->Rate)) return false;
    ReadPicCollectionStream(m->Masks, s);
    if (s.flag) return false;
    ReadPicCollectionStream(m->Images, s);
    // Masks and images are used in pairs by frame number, so a movie with unequal counts is
    // refused as damage.
    if (s.flag || m->Masks.frameCount != m->Images.frameCount) return false;
    m->Width = m->Masks.width;
    m->Height = m->Masks.height;
    m->Masks.fileName = name;  // a movie is known by the file it came from
    set.Movies.push_back(std::move(m));
    set.MovieNames.push_back(name);
  }
  int32_t count = 0;
  // This check is also what keeps the set within its capacity, since the loop below fills the
  // slots without asking again.
  if (!ReadStreamValue(s, count) || count < 0 || count > set.Capacity) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto o = std::make_unique<TKvObject>();
    InitKvObject(*o);
    if (!ReadStreamValue(s, o->X) || !ReadStreamValue(s, o->Y) || !ReadFixedText(s, o->CommandLine, 255) ||
        !ReadStreamValue(s, o->Locked) || !ReadObjectPicture(*o->Picture, s)) {
      if (report) report->damagedObject = i + 1;
      return false;
    }
    // Such an object would lie in the scene unseen, and be saved again at every exit.
    const TObjectPicture& p = *o->Picture;
    const bool unknown = !IsKnownPictureKind(p.Kind);
    // The record has been read to its end by now, so leaving the object out does not lose the
    // place in the stream. Numbers in the report count records of the file, not positions in the
    // set: when the second of three is left out, the third becomes position 2.
    if (unknown || (!p.HasBody() && TrimText(p.Title.Text).empty())) {
      if (report) report->leftOut.push_back({i + 1, p.Kind, unknown});
      continue;
    }
    o->RealPos = {double(o->X), double(o->Y)};
    BindMovieReference(set, *o);
    LayoutObjectAtScreenPoint(*o);
    RoomForOneMore(set);
    // Filled directly, not through InsertKvObject, so reading does not raise the counter or give
    // the object an Ident.
    set.Items[static_cast<size_t>(set.Count++)] = std::move(o);
  }
  set.Changed = 0;
  set.Ready = 1;
  return true;
}

// ---- The main set ----

void CreateObjectSet() {
  ObjectSet = std::make_unique<TKvObjSet>();
  InitKvObjSet(*ObjectSet, kMainSetCapacity);
  ObjectSet->Ready = 1;
  // The selection and the pressed object refer to the old set and mean nothing in the new one.
  SelectedObjects.clear();
  PressedObject = {};
  DefaultMovie.reset();
  if (!DefaultFiles.noPicture.empty() && platform::FileExists(DefaultFiles.noPicture)) {
    // Loaded into a local first, so a file that gives no frame leaves no half-made default movie
    // behind.
    auto movie = std::make_unique<TTranspMovie>();
    if (LoadTranspMovie(*movie, DefaultFiles.noPicture, 0, 1.0, SceneNowMs())) DefaultMovie = std::move(movie);
  }
}

void FreeObjectSet() {
  if (ObjectSet) DoneKvObjSet(*ObjectSet);
  ObjectSet.reset();
  SelectedObjects.clear();
  PressedObject = {};
  DefaultMovie.reset();
}

void CreateClipSet() {
  ClipSet = std::make_unique<TKvObjSet>();
  InitKvObjSet(*ClipSet, kMainSetCapacity);
}

void FreeClipSet() {
  if (ClipSet) DoneKvObjSet(*ClipSet);
  ClipSet.reset();
}

// Letter case does not matter. The search runs from the last object down, so of several with the
// same Ident the one at the highest position is found; 0 means none.
int32_t FindObjectByIdent(std::string_view ident) {
  if (!ObjectSet) return 0;
  const std::string key = TextToUpper(ident);
  for (int32_t i = ObjectSet->Count; i >= 1; --i)
    if (TextToUpper(ObjectSet->At(i)->Ident) == key) return i;
  return 0;
}

// Runs from the last object down and returns the first that qualifies, with all four edges of its
// rectangle counting as inside. An object that the key rules out does not cover those below it:
// with "COMMAND", a click on a picture without a command reaches one underneath that has one. Any
// other key accepts every object hit. The title is filled only on a hit.
int32_t HitTestObjects(int32_t x, int32_t y, std::string_view key, std::string& title) {
  title.clear();
  if (!ObjectSet || !ObjectSet->Ready) return 0;
  for (int32_t i = ObjectSet->Count; i >= 1; --i) {
    const TKvObject& o = *ObjectSet->At(i);
    if (!o.Picture) continue;
    const IRectObj& r = o.Picture->HitRect;
    if (x < r.x1 || x > r.x2 || y < r.y1 || y > r.y2) continue;
    if (key == "COMMAND" && o.CommandLine.empty()) continue;
    if (key == "CLICKONCE" && o.Mouse == 0) continue;
    title = o.Picture->Title.Text;
    return i;
  }
  return 0;
}

// Gives positions in ascending order and ignores letter case. An empty text is found in
// everything, so it lists every object with a picture that passes the visibility test.
std::vector<int32_t> SearchObjects(std::string_view text, bool firstOnly, bool inTexts, bool visibleOnly) {
  std::vector<int32_t> found;
  if (!ObjectSet) return found;
  const std::string key = TextToUpper(text);
  for (int32_t i = 1; i <= ObjectSet->Count; ++i) {
    const TKvObject& o = *ObjectSet->At(i);
    if (!o.Picture) continue;
    const TObjectPicture& p = *o.Picture;
    if (visibleOnly && !IsIRectOverlapping(p.HitRect, ScreenClipRect)) continue;
    bool match = TextToUpper(p.Title.Text).find(key) != std::string::npos ||
                 TextToUpper(p.FileName).find(key) != std::string::npos;
    if (!match && inTexts && p.Kind == kPictureMovieText && p.Text)
      for (const std::string& line : p.Text->Lines)
        if (TextToUpper(line).find(key) != std::string::npos) {
          match = true;
          break;
        }
    if (!match) continue;
    found.push_back(i);
    if (firstOnly) break;
  }
  return found;
}

void SelectObjectsInRect(bool add, const IRectObj& screen) {
  if (!add) SelectedObjects.clear();
  if (!ObjectSet) return;
  IRectObj drag = screen;
  // The drag may have gone in any direction, so its corners are put in order before mapping.
  NormalizeIRect(drag);
  IRectObj world;
  MapIRectToWorldSorted(drag, world);
  std::vector<int32_t> hit;
  for (int32_t i = 1; i <= ObjectSet->Count; ++i) {
    const TKvObject& o = *ObjectSet->At(i);
    if (!o.Picture) continue;
    IRectObj r;
    MapIRectToWorldSorted(o.Picture->ScreenRect, r);
    // Tested both ways, so a small drag within a large picture selects it as well. Rectangles that
    // merely cross do not count.
    if (IsIRectInside(world, r) || IsIRectInside(r, world)) hit.push_back(i);
  }
  for (int32_t n : hit) {
    // With add, an object hit again is deselected: 2 and 5 chosen and 5 and 7 hit leaves 2 and 7.
    // Without it the list was cleared above, so every hit is simply added.
    auto at = std::find(SelectedObjects.begin(), SelectedObjects.end(), n);
    if (at != SelectedObjects.end()) SelectedObjects.erase(at);
    else SelectedObjects.push_back(n);
  }
}

// ---- Files ----

void SaveObjectSet() {
  if (!ObjectSet || SceneObjectsFileName.empty()) return;
  SaveObjectSetFile(ApplyFileExtension(SceneObjectsFileName, "KVO", false));
}

namespace {

// The file is the image of the stream already, byte for byte.
bool SceneFileHoldsStream(std::string_view fileName, const TKvStream& s) {
  // The file is a 4-byte length followed by the stream's bytes, so a stream of 1000 bytes makes a
  // file of 1004. The sizes are compared first, which spares reading a file that cannot match.
  const size_t n = static_cast<size_t>(std::max(s.position, 0));
  int64_t size = -1;
  if (platform::FileSizeOf(fileName, size) != platform::kIoOk || size != static_cast<int64_t>(n) + 4 ||
      s.buffer.size() < n)
    return false;
  std::string bytes;
  if (platform::ReadWholeFile(fileName, bytes) != platform::kIoOk || bytes.size() != n + 4) return false;
  int32_t stored = 0;
  std::memcpy(&stored, bytes.data(), 4);
  return stored == s.position && std::memcmp(bytes.data() + 4, s.buffer.data(), n) == 0;
}

}  // namespace

void SaveObjectSetFile(std::string_view fileName) {
  if (!ObjectSet) return;
  TKvStream s;
  InitKvStream(s, kObjectFileCapacity);
  // Kept because writing the stream clears the mark; both failures below put it back, so the scene
  // still counts as unsaved.
  const uint8_t changed = ObjectSet->Changed;
  WriteKvObjSet(*ObjectSet, s);
  if (s.flag) {
    // A set that does not fit the file's limit is not saved cut short: the old file stays.
    ObjectSet->Changed = changed;
    SetCurrentError(ConfigurationSays("Write error ", "Грешка при запис ") + std::string(fileName) +
                    ConfigurationSays(": the scene objects pass ", ": обектите на сцената надхвърлят ") +
                    std::to_string(kObjectFileCapacity) + ConfigurationSays(" bytes", " байта"));
    return;
  }
  // A file that holds these objects already stays as it is: a program that leaves the
  // scene as it found it (the README's first one, the sample battle) writes nothing.
  if (SceneFileHoldsStream(fileName, s)) return;
  SaveKvStreamFile(s, fileName);
  if (s.flag) {
    ObjectSet->Changed = changed;
    SetCurrentError(WriteErrorText(fileName, s.flag));
  }
}

void LoadObjectSet() {
  if (SceneObjectsFileName.empty()) return;
  LoadObjectSetFile(ApplyFileExtension(SceneObjectsFileName, "KVO", false));
}

namespace {

std::string SceneObjectWord(int32_t object) {
  return ConfigurationSays("object ", "обект ") + std::to_string(object);
}

// One line for each record left out, the first few of them, and one for the rest. The
// error list shows the newest line first: the lines go on last to first, so that the
// list reads in the order of the file.
void SayLeftOutObjects(std::string_view fileName, const SceneReadReport& report) {
  // With 7 left out, the line about 2 more is pushed first and objects 5 down to 1 follow, so the
  // list shows object 1 at the top and the remainder last. The loop tests before it steps down, so
  // the unsigned index stops at 0 without wrapping.
  constexpr size_t kShown = 5;
  if (report.leftOut.size() > kShown)
    PushErrorText(std::string(fileName) + ": " + std::to_string(report.leftOut.size() - kShown) +
                  ConfigurationSays(" more objects left out", " още обекта са пропуснати"));
  for (size_t i = std::min(report.leftOut.size(), kShown); i-- > 0;) {
    const SceneReadReport::LeftOut& l = report.leftOut[i];
    const std::string why =
        l.unknownKind ? ConfigurationSays("a picture of kind ", "картина от вид ") + std::to_string(l.kind) +
                            ConfigurationSays(", which this program does not know", ", непознат за програмата")
                      : ConfigurationSays("its picture has no data and no title", "картината му няма данни и надпис");
    PushErrorText(std::string(fileName) + ": " + SceneObjectWord(l.object) +
                  ConfigurationSays(" left out: ", " е пропуснат: ") + why);
  }
}

// The file read into a set of its own; none (with the read error set) when it is damaged.
std::unique_ptr<TKvObjSet> ReadObjectSetFile(std::string_view fileName) {
  int64_t size = -1;
  if (platform::FileSizeOf(fileName, size) != 0) size = -1;
  const std::string readError = ConfigurationSays("Read error ", "Повреден файл на сцена ") + std::string(fileName);
  // The first 4 bytes are the length, so a file of 4 bytes or fewer holds no set. The upper limit
  // is checked before the stream is made, so an oversized file is refused without taking memory
  // for it.
  if (size <= 4 || size - 4 > kObjectFileCapacity) {
    SetCurrentError(readError);
    return nullptr;
  }
  TKvStream s;
  InitKvStream(s, static_cast<int32_t>(size - 4));
  LoadKvStreamFile(s, fileName);
  auto fresh = std::make_unique<TKvObjSet>();
  SceneReadReport report;
  bool ok = s.flag == 0;
  try {
    ok = ok && ReadKvObjSet(*fresh, s, &report);
  } catch (const std::exception&) {
    ok = false;  // sizes in a damaged body that no bitmap can have
  }
  if (!ok) {
    SetCurrentError(report.damagedObject > 0 ? readError + " (" + SceneObjectWord(report.damagedObject) + ")"
                                             : readError);
    return nullptr;
  }
  // Reached only when the whole set was read; a damaged file gives the single read error instead.
  SayLeftOutObjects(fileName, report);
  return fresh;
}

}  // namespace

void LoadObjectSetFile(std::string_view fileName) {
  if (fileName.empty() || !platform::FileExists(fileName)) return;
  // Read aside: the main set is replaced only by a whole set.
  std::unique_ptr<TKvObjSet> fresh = ReadObjectSetFile(fileName);
  if (!fresh) return;
  if (ObjectSet) DoneKvObjSet(*ObjectSet);
  SelectedObjects.clear();
  // A file may carry a smaller capacity than the main set has. Left as it is, it would make
  // InsertKvObject refuse new objects too early.
  fresh->Capacity = std::max(fresh->Capacity, kMainSetCapacity);
  fresh->Changed = 0;
  ObjectSet = std::move(fresh);
}

void MergeObjectSetFile(std::string_view fileName) {
  if (!ObjectSet || fileName.empty() || !platform::FileExists(fileName)) return;
  std::unique_ptr<TKvObjSet> other = ReadObjectSetFile(fileName);
  if (!other) return;
  for (int32_t i = 1; i <= other->Count; ++i) {
    auto copy = std::make_unique<TKvObject>();
    CopyKvObject(*copy, *other->At(i));
    // Without an Ident the copy gets a fresh number on insertion.
    copy->Ident.clear();
    // The other file's movies go with it: its references find the main set's movies by
    // name, or play the default movie.
    BindMovieReference(*ObjectSet, *copy);
    // Fails when the main set is full: merging stops there, and the objects already added stay.
    if (!InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(copy))) break;
  }
  DoneKvObjSet(*other);
}

// ---- The scene-object base ----

namespace {

// Widths of the 15 columns, in the order of the cells in WriteKvObjectRecord. A width of 11 holds
// any 32-bit number, the longest being "-2147483648". Columns 3, 6 and 11 are texts.
constexpr int32_t kBaseColumns[] = {11, 11, 60, 5, 3, 60, 10, 11, 11, 11, 60, 5, 3, 8, 3};

// A number as the base keeps it: a whole number with an optional sign, else 0.
int32_t CellNumber(std::string_view cell) {
  std::string t = TrimText(cell);
  // from_chars takes a minus sign but not a plus, so the plus is removed first. "+12" gives 12,
  // while "12a" and a number too large for 32 bits give 0.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && end == t.data() + t.size() ? v : 0;
}

}  // namespace

void WriteKvObjectRecord(const TKvObject& o, BaseFileObj& base, int32_t record) {
  std::vector<char> buffer(static_cast<size_t>(kBaseRecordBufferSize), ' ');
  TObjectPicture none;
  const TObjectPicture& p = o.Picture ? *o.Picture : none;
  int32_t colour = 0, rate = 0;
  if (p.Kind == kPictureStill && p.Still) colour = p.Still->Colour;
  if (p.Kind == kPictureMovie && p.Movie) {
    colour = p.Movie->Colour;
    rate = RoundClampInt32(p.Movie->Rate);
  }
  if (p.Kind == kPictureMovieRef && p.MovieRef) rate = RoundClampInt32(p.MovieRef->Rate);
  // The reader takes a movie text's colour and speed from these columns: write them, or
  // the text comes back black and still.
  if (p.Kind == kPictureMovieText && p.Text) {
    colour = p.Text->FontColour;
    rate = RoundClampInt32(p.Text->Speed);
  }
  // The table keeps the scale as a whole-number inverse: 0.25 is written as 4 and read back as
  // 1/4. A scale of 3 rounds to 0, which the reader takes as no scale given.
  const int32_t inverse = p.Scale > 0 ? RoundClampInt32(1.0 / p.Scale) : 0;
  // The order here is the column order that ReadKvObjectRecord reads by number, so cells[0] is
  // column 1.
  const std::string cells[15] = {std::to_string(o.X),
                                 std::to_string(o.Y),
                                 o.CommandLine,
                                 o.Locked ? "-1" : "0",
                                 std::to_string(p.Kind),
                                 p.FileName,
                                 std::to_string(p.Frame),
                                 std::to_string(inverse),
                                 std::to_string(p.Title.Colour),
                                 std::to_string(p.Title.BackColour),
                                 p.Title.Text,
                                 std::to_string(p.Title.Size),
                                 std::to_string(p.Title.Position),
                                 std::to_string(colour),
                                 std::to_string(rate)};
  for (int32_t c = 1; c <= 15; ++c) SetRecordCell(base, buffer.data(), c, cells[c - 1], record);
  WriteBaseRecord(base, record, buffer.data());
}

// On false the object may be partly filled and is not to be inserted. The picture is made anew
// from its file, and only its settings come from the record.
bool ReadKvObjectRecord(TKvObject& o, BaseFileObj& base, int32_t record) {
  std::vector<char> buffer(static_cast<size_t>(kBaseRecordBufferSize), ' ');
  if (!ReadBaseRecord(base, record, buffer.data())) return false;
  auto cell = [&](int32_t c) { return GetRecordCell(base, buffer.data(), c); };
  auto number = [&](int32_t c) { return CellNumber(cell(c)); };
  // A number that did not fit its column places no object: the record is refused.
  for (int32_t c = 1; c <= 15; ++c) {
    // The text columns are not tested, since a text may happen to look like a marked number.
    if (c == 3 || c == 6 || c == 11 || !IsMarkedNumberCell(cell(c))) continue;
    SayMarkedCellRead(base.dataFileName, record, c);
    return false;
  }
  o.X = number(1);
  o.Y = number(2);
  o.CommandLine = TrimText(cell(3));
  o.Locked = number(4) != 0;
  const int32_t kind = number(5);
  const std::string file = TrimText(cell(6));
  if (!platform::FileExists(file)) {
    o.Picture.reset();
    SetCurrentErrorNumberText(40, platform::OnDiskName(file));
    return false;
  }
  auto p = std::make_unique<TObjectPicture>();
  InitObjectPicture(*p, kind);
  p->FileName = file;
  p->Frame = number(7);
  const int32_t inverse = number(8);
  // A column of 0 (or less, which no scale can give) keeps the view's zoom.
  if (inverse > 0) p->Scale = 1.0 / inverse;
  TObjectTitle& t = p->Title;
  t.Colour = number(9);
  t.BackColour = number(10);
  t.Text = TrimText(cell(11));
  t.Size = number(12);
  t.Position = number(13);
  t.Extent = IRectObj{};
  const int32_t colour = number(14), rate = number(15);
  // Copied out before the picture is handed to the object, because SetObjectPicture replaces that
  // picture and keeps only its title.
  const double scale = p->Scale;
  const int32_t frame = p->Frame;
  o.Picture = std::move(p);

  {
    const ViewZoomAt at(scale);
    // The number of errors before the attempt shows afterwards whether the file's reader has
    // already given a reason, so one failure is not reported twice.
    const int32_t reported = ErrorTextStack ? ErrorTextStack->count : 0;
    if (!SetObjectPicture(o, kind, file, colour, frame)) {
      // A file that holds no picture of the kind makes no object; the reader of the file
      // has said why, or it is said here.
      o.Picture.reset();
      if ((ErrorTextStack ? ErrorTextStack->count : 0) == reported) SetCurrentErrorNumberText(43, file);
      return false;
    }
    TObjectPicture& made = *o.Picture;
    // The call above was given the frame column as its number, which for these movie kinds stands
    // for the rate. The real rate is therefore set here from its own column.
    if (kind == kPictureMovie && made.Movie) {
      made.Movie->Rate = rate;
      made.Movie->Colour = colour;
      made.Movie->CurrentFrame = 1;
    } else if (kind == kPictureMovieRef && made.MovieRef && made.MovieRef->Index >= 0) {
      made.MovieRef->Rate = rate;  // the default movie keeps its one frame a second
    } else if (kind == kPictureMovieText && made.Text) {
      made.Text->Speed = rate;
      made.Text->FontColour = colour;
      // Has to stay inside this block, because the size is measured at the current zoom and that
      // must be the picture's own.
      SizeMovieTextToContent(made, o.X, o.Y);
    } else if (kind == kPictureStill && made.Still) {
      made.Still->Colour = colour;
    }
  }

  SetObjectBehaviourDefaults(o);
  o.RealPos = {double(o.X), double(o.Y)};
  o.Ident.clear();
  // The view has its own zoom again here, so the rectangles fit what is on the screen.
  LayoutObjectAtScreenPoint(o);
  return true;
}

void WriteSelectedObjectsBase(std::string_view fileName) {
  if (!ObjectSet) return;
  std::vector<const TKvObject*> chosen;
  for (int32_t n : SelectedObjects)
    if (const TKvObject* o = ObjectSet->At(n)) chosen.push_back(o);
  // With nothing chosen no file is created, so an existing one is not replaced by an empty table.
  if (chosen.empty()) return;
  const std::string name = ApplyFileExtension(fileName, "BSF", false);
  IArrayObj widths;
  InitIArray(widths, 15);
  for (int32_t w : kBaseColumns) PushIArray(widths, w);
  BaseFileObj base;
  CreateBase(base, name, "", widths);
  DoneIArray(widths);
  if (CurrentError.flag) return;
  OpenBase(base, name);
  if (CurrentError.flag) return;
  // Records are numbered from 1 in the order of selection, not in the order of the set, and the
  // first error ends the writing.
  for (size_t i = 0; i < chosen.size() && !CurrentError.flag; ++i)
    WriteKvObjectRecord(*chosen[i], base, static_cast<int32_t>(i + 1));
  CloseBase(base);
  SayMarkedNumbers();
}

void ReadObjectBase(std::string_view fileName) {
  const std::string name = ApplyFileExtension(fileName, "BSF", false);
  if (!ObjectSet || !platform::FileExists(name)) return;
  BaseFileObj base;
  OpenBase(base, name, platform::TableOpening::ToRead);
  if (CurrentError.flag) return;
  // Reading stops at the first record that cannot be read; the records before it stay.
  for (int32_t r = 1; r <= base.rowCount && !CurrentError.flag; ++r) {
    auto o = std::make_unique<TKvObject>();
    InitKvObject(*o);
    SetObjectBehaviourDefaults(*o);
    if (!ReadKvObjectRecord(*o, base, r) || CurrentError.flag) break;
    // Each object goes to the end, so the records keep their order in the scene, and it gets a new
    // Ident because reading cleared it.
    InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(o));
  }
  CloseBase(base);
  ObjectSet->Changed = 1;
}

}  // namespace kv
