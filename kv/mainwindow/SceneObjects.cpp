/*
 * Keeps the scene's objects in sets: fixed-capacity arrays whose first Count slots hold the
 * objects, addressed by positions from 1. Objects enter through InsertKvObject or ReadKvObjSet and
 * leave by deletion or by a sweep after EndObject has marked them; removal closes the gaps. Files
 * are read into a separate set, which then replaces the global ObjectSet or is copied into it.
 * Selection, search and hit tests work on ObjectSet and deal in positions, so their results hold
 * until the set's order changes. The Ready flag keeps hit tests off while pictures are not laid
 * out.
 */
#include "kv/mainwindow/SceneObjects.h"

#include <algorithm>
#include <exception>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/SystemStart.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"

namespace kv {

// Null until CreateObjectSet or a successful LoadObjectSetFile; the other functions here that use
// it test for null first.
std::unique_ptr<TKvObjSet> ObjectSet;
std::unique_ptr<TKvObjSet> ClipSet;
// Positions in ObjectSet, not pointers, so they lose their meaning when the set is replaced;
// creating, freeing and loading the set clear them.
std::vector<int32_t> SelectedObjects;
// Source of new identifiers, shared by all sets: InsertKvObject counts it up on each insertion,
// even when the object brings its own Ident.
int32_t ObjectIdentCounter = 0;

namespace {

// Closes the gaps left by reset slots and keeps the order: A, null, C with Count 3 becomes A, C
// with Count 2. The vector keeps its full length, and the slots past the new Count are null
// because their pointers were moved away.
void Compact(TKvObjSet& set) {
  auto end = std::remove(set.Items.begin(), set.Items.begin() + set.Count, nullptr);
  set.Count = static_cast<int32_t>(end - set.Items.begin());
}

// Resets the matching objects first and compacts once at the end, so the indexes stay steady
// during the scan. Changed is left alone when nothing matched, so an idle sweep does not make the
// set look modified.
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

// Takes the values from a freshly built object, so the defaults stay defined in the type alone.
// Picture, anchor, command line, lock and Ident are not touched.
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

// The picture is created here because ReadKvObjSet reads straight into it without testing the
// pointer.
void InitKvObject(TKvObject& o) {
  o = TKvObject{};
  o.Picture = std::make_unique<TObjectPicture>();
  InitObjectPicture(*o.Picture, kPictureStill);
}

// Call it after X and Y are set, since RealPos is taken from them. Kind 101 gets a Life so long
// that age hardly ends it in CheckLife, and kind 102 is marked for RemoveTempObjects.
void SetObjectSKind(TKvObject& o, int32_t kind) {
  o.SKind = kind;
  o.Living = 1;
  o.Ended = 0;
  if (kind == 101) o.Life = 10000000;
  if (kind == 102) o.Temp = 1;
  o.RealPos = {double(o.X), double(o.Y)};
}

// Marks the object and leaves it in its slot, so positions do not shift under a running loop;
// RemoveEndedObjects takes it out later unless KeepBody is set.
void EndObject(TKvObject& o) {
  o.Living = 0;
  o.Ended = 1;
}

// The two objects must be different, because the target is reset before the source's fields are
// read. The picture is duplicated first, so a throw while copying it leaves the target as it was.
// Fields not listed take their defaults, and a source without a picture yields a default one.
// Ident is copied too; a caller that wants a new one must clear it, as MergeObjectSetFile does.
void CopyKvObject(TKvObject& to, const TKvObject& from) {
  auto picture = std::make_unique<TObjectPicture>();
  if (from.Picture) CopyObjectPicture(*picture, *from.Picture);
  to = TKvObject{};
  to.X = from.X;
  to.Y = from.Y;
  to.CommandLine = from.CommandLine;
  to.Locked = from.Locked;
  to.Picture = std::move(picture);
  to.SKind = from.SKind;
  to.Living = from.Living;
  to.Ended = from.Ended;
  to.Age = from.Age;
  to.Life = from.Life;
  to.Health = from.Health;
  to.FullHealth = from.FullHealth;
  to.Velocity = from.Velocity;
  to.Angle = from.Angle;
  to.Transparency = from.Transparency;
  to.ScaleRate = from.ScaleRate;
  to.FadeRate = from.FadeRate;
  to.Mouse = from.Mouse;
  to.Temp = from.Temp;
  to.PathPos = from.PathPos;
  to.State = from.State;
  to.Team = from.Team;
  to.EnemyTeam = from.EnemyTeam;
  to.Target = from.Target;
  to.TargetIdent = from.TargetIdent;
  to.Speed = from.Speed;
  to.Index = from.Index;
  to.KeepBody = from.KeepBody;
  to.UdpState = from.UdpState;
  // The copy starts at the whole anchor; any fraction of a step the source had gathered is
  // dropped.
  to.RealPos = {double(from.X), double(from.Y)};
  to.Ident = from.Ident;
}

// The screen place depends on the current view, so it has to be worked out again whenever the view
// or the anchor changes.
void LayoutObjectAtScreenPoint(TKvObject& o) {
  if (!o.Picture) return;
  int32_t sx = 0, sy = 0;
  MapWorldToScreenXY(o.X, o.Y, sx, sy);
  LayoutPicture(*o.Picture, sx, sy);
}

// Shifts anchor, bounds and screen layout together. A chart picture moves its figure and takes the
// bounds from it again, while other pictures just shift their rectangle. Layout comes after that
// because it reads the new anchor.
void MoveKvObject(TKvObject& o, int32_t dx, int32_t dy) {
  o.X = CheckedAdd(o.X, dx);
  o.Y = CheckedAdd(o.Y, dy);
  if (o.Picture) {
    IRectObj& b = o.Picture->Bounds;
    if (o.Picture->Chart) {
      MoveChartObject(*o.Picture->Chart, dx, dy);
      UpdateChartObjectBounds(*o.Picture->Chart);
      ChartObjectBounds(*o.Picture->Chart, b);
    } else {
      InitIRect(b, CheckedAdd(b.x1, dx), CheckedAdd(b.y1, dy), CheckedAdd(b.x2, dx), CheckedAdd(b.y2, dy));
    }
    LayoutObjectAtScreenPoint(o);
  }
  // RealPos restarts from the whole anchor, so StepMotion gathers fractions afresh after every
  // move.
  o.RealPos = {double(o.X), double(o.Y)};
}

// ---- Sets ----

void InitKvObjSet(TKvObjSet& set, int32_t capacity) {
  // All slots are allocated now and start null; insertion fills them and never grows the vector. A
  // negative capacity counts as 0, which makes every insertion fail. Ready stays 0 until the
  // caller has a usable set.
  set.Movies.clear();
  set.MovieNames.clear();
  set.Items.clear();
  set.Capacity = std::max(capacity, 0);
  set.Items.resize(static_cast<size_t>(set.Capacity));
  set.Count = 0;
  set.Changed = 0;
  set.Ready = 0;
}

void DoneKvObjSet(TKvObjSet& set) {
  // Ready drops before the objects go, so a hit test finds the set closed. Objects are destroyed
  // from last to first and before the shared movies. With Capacity at 0 the set refuses insertions
  // until it is initialised again.
  set.Ready = 0;
  for (int32_t i = set.Count; i >= 1; --i) set.Items[static_cast<size_t>(i - 1)].reset();
  set.Items.clear();
  set.Movies.clear();
  set.MovieNames.clear();
  set.Count = set.Capacity = 0;
  set.Changed = 0;
}

// Takes ownership in every case: when the set is full the object is destroyed and false returned.
// Positions outside 1..Count + 1 are clamped, so a large one appends and 0 or less puts the object
// first.
bool InsertKvObject(TKvObjSet& set, int32_t position, std::unique_ptr<TKvObject> object) {
  if (!object || set.Count >= set.Capacity) return false;
  const int32_t p = std::clamp(position, 1, set.Count + 1);
  ++ObjectIdentCounter;
  if (object->Ident.empty()) object->Ident = std::to_string(ObjectIdentCounter);
  auto first = set.Items.begin();
  // Opens the slot: with Count 3 and p = 2, indexes 1 and 2 move to 2 and 3 and index 1 is free.
  // Moving backward keeps the overlapping ranges from overwriting each other, and the capacity
  // test above leaves room for the extra slot.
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

// Unlike DoneKvObjSet this keeps the capacity, the slots and the shared movies, so objects can be
// inserted again at once.
void ClearKvObjSet(TKvObjSet& set) {
  for (int32_t i = 0; i < set.Count; ++i) set.Items[static_cast<size_t>(i)].reset();
  set.Count = 0;
  set.Changed = 1;
}

void RemoveEndedObjects(TKvObjSet& set) {
  // KeepBody leaves an ended object in place; KillObject also sets it for a moment to hold a dying
  // unit in the set.
  RemoveWhere(set, [](const TKvObject& o) { return o.Ended && !o.KeepBody; });
}

void RemoveTempObjects(TKvObjSet& set) {
  RemoveWhere(set, [](const TKvObject& o) { return o.Temp == 1; });
}

void LayoutAllObjects(TKvObjSet& set) {
  // While the rectangles are partly old and partly new, HitTestObjects must not use them; it
  // returns 0 when Ready is 0.
  set.Ready = 0;
  for (int32_t i = 1; i <= set.Count; ++i) LayoutObjectAtScreenPoint(*set.At(i));
  set.Ready = 1;
}

// Matches the first word of the file name without regard to case. The search runs from the end, so
// of several movies with the same name the last one added is taken; -1 means no match.
void BindMovieReference(const TKvObjSet& set, TKvObject& o) {
  if (!o.Picture || !o.Picture->MovieRef) return;
  const std::string key = TextToUpper(GetNthWord(o.Picture->FileName, 1));
  int32_t index = -1;
  for (int32_t i = static_cast<int32_t>(set.MovieNames.size()) - 1; i >= 0 && index < 0; --i)
    if (TextToUpper(GetNthWord(set.MovieNames[size_t(i)], 1)) == key) index = i;
  o.Picture->MovieRef->Index = index;
}

// ---- Stream form ----

void WriteKvObjSet(TKvObjSet& set, TKvStream& s) {
  WriteStreamValue(s, static_cast<int16_t>(std::min(set.Capacity, 32767)));
  const int32_t movies = std::min<int32_t>(static_cast<int32_t>(set.Movies.size()), kSetMovieCapacity);
  WriteStreamValue(s, static_cast<int16_t>(movies));
  for (int32_t i = 0; i < movies; ++i) {
    // MovieNames may be shorter than Movies; a movie without a name is written with an empty one
    // so the fields stay aligned.
    const std::string name = i < static_cast<int32_t>(set.MovieNames.size()) ? set.MovieNames[size_t(i)] : "";
    WriteFixedText(s, name, 255);
    const TTranspMovie& m = *set.Movies[static_cast<size_t>(i)];
    WriteStreamValue(s, m.Colour);
    WriteStreamValue(s, m.Rate);
    WritePicCollectionStream(m.Masks, s);
    WritePicCollectionStream(m.Images, s);
  }
  WriteStreamValue(s, set.Count);
  for (int32_t i = 1; i <= set.Count; ++i) {
    const TKvObject& o = *set.At(i);
    WriteStreamValue(s, o.X);
    WriteStreamValue(s, o.Y);
    WriteFixedText(s, o.CommandLine, 255);
    WriteStreamValue(s, o.Locked);
    TObjectPicture empty;
    WriteObjectPicture(o.Picture ? *o.Picture : empty, s);
  }
  set.Changed = 0;
}

// On false the set may be partly filled, so it should be read into a set that can be thrown away,
// as ReadObjectSetFile does. Ready is set only after the last object.
bool ReadKvObjSet(TKvObjSet& set, TKvStream& s) {
  int16_t capacity = 0, movies = 0;
  if (!ReadStreamValue(s, capacity) || !ReadStreamValue(s, movies)) return false;
  // The counts come from the file and size the allocations below, so they are bounded before
  // anything is built.
  if (capacity < 0 || capacity > kMainSetCapacity || movies < 0 || movies > kSetMovieCapacity) return false;
  InitKvObjSet(set, capacity);
  for (int32_t i = 0; i < movies; ++i) {
    std::string name;
    auto m = std::make_unique<TTranspMovie>();
    if (!ReadFixedText(s, name, 255) || !ReadStreamValue(s, m->Colour) || !ReadStreamValue(s, m->Rate)) return false;
    ReadPicCollectionStream(m->Masks, s);
    if (s.flag) return false;
    ReadPicCollectionStream(m->Images, s);
    // Each image frame needs its mask, so a movie with unequal frame counts makes the whole read
    // fail.
    if (s.flag || m->Masks.frameCount != m->Images.frameCount) return false;
    m->Width = m->Masks.width;
    m->Height = m->Masks.height;
    set.Movies.push_back(std::move(m));
    set.MovieNames.push_back(name);
  }
  int32_t count = 0;
  // Count may not pass Capacity, because the loop below writes into slots without a further test.
  if (!ReadStreamValue(s, count) || count < 0 || count > set.Capacity) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto o = std::make_unique<TKvObject>();
    InitKvObject(*o);
    if (!ReadStreamValue(s, o->X) || !ReadStreamValue(s, o->Y) || !ReadFixedText(s, o->CommandLine, 255) ||
        !ReadStreamValue(s, o->Locked) || !ReadObjectPicture(*o->Picture, s))
      return false;
    o->RealPos = {double(o->X), double(o->Y)};
    // Needs the movie names, which is why the movies stand before the objects in the stream.
    BindMovieReference(set, *o);
    LayoutObjectAtScreenPoint(*o);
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
  SelectedObjects.clear();
}

void FreeObjectSet() {
  if (ObjectSet) DoneKvObjSet(*ObjectSet);
  ObjectSet.reset();
  SelectedObjects.clear();
}

void CreateClipSet() {
  ClipSet = std::make_unique<TKvObjSet>();
  InitKvObjSet(*ClipSet, kMainSetCapacity);
}

void FreeClipSet() {
  if (ClipSet) DoneKvObjSet(*ClipSet);
  ClipSet.reset();
}

// Case does not matter, and of several objects with the same identifier the last is found; 0 means
// none.
int32_t FindObjectByIdent(std::string_view ident) {
  if (!ObjectSet) return 0;
  const std::string key = TextToUpper(ident);
  for (int32_t i = ObjectSet->Count; i >= 1; --i)
    if (TextToUpper(ObjectSet->At(i)->Ident) == key) return i;
  return 0;
}

// Goes from the last object to the first, so the later of two overlapping ones wins. The edges of
// the rectangle count as inside. An object that the key rules out is passed over and those before
// it are still tried. On a miss title is empty and the result 0.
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

// Returns positions in ascending order. An empty text matches every object that has a picture and
// passes the visibility test, since an empty key is found in any string.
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
    // Lines are searched only for text pictures whose title and file name did not match already.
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

// With add set, a hit toggles: selection 2, 5 and hits 5, 7 leave 2, 7. Without it the selection
// is emptied first, so hits are simply added.
void SelectObjectsInRect(bool add, const IRectObj& screen) {
  if (!add) SelectedObjects.clear();
  if (!ObjectSet) return;
  IRectObj drag = screen;
  NormalizeIRect(drag);
  IRectObj world;
  MapIRectToWorldSorted(drag, world);
  std::vector<int32_t> hit;
  for (int32_t i = 1; i <= ObjectSet->Count; ++i) {
    const TKvObject& o = *ObjectSet->At(i);
    if (!o.Picture) continue;
    IRectObj r;
    MapIRectToWorldSorted(o.Picture->ScreenRect, r);
    // Either rectangle may contain the other, so a small drag within a large object picks it as
    // well; a partial overlap does not.
    if (IsIRectInside(world, r) || IsIRectInside(r, world)) hit.push_back(i);
  }
  for (int32_t n : hit) {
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

void SaveObjectSetFile(std::string_view fileName) {
  if (!ObjectSet) return;
  TKvStream s;
  InitKvStream(s, kObjectFileCapacity);
  // Remembered because WriteKvObjSet clears it before the outcome is known; both failure paths put
  // it back so the set still counts as unsaved.
  const uint8_t changed = ObjectSet->Changed;
  WriteKvObjSet(*ObjectSet, s);
  if (s.flag) {
    // A set that does not fit the file's limit is not saved cut short: the old file stays.
    ObjectSet->Changed = changed;
    SetCurrentError("Write error " + std::string(fileName) + ": the scene objects pass " +
                    std::to_string(kObjectFileCapacity) + " bytes");
    return;
  }
  SaveKvStreamFile(s, fileName);
  if (s.flag) {
    ObjectSet->Changed = changed;
    SetCurrentError("Write error " + std::string(fileName));
  }
}

void LoadObjectSet() {
  if (SceneObjectsFileName.empty()) return;
  LoadObjectSetFile(ApplyFileExtension(SceneObjectsFileName, "KVO", false));
}

namespace {

// The file read into a set of its own; none (with the read error set) when it is damaged.
std::unique_ptr<TKvObjSet> ReadObjectSetFile(std::string_view fileName) {
  int64_t size = -1;
  if (platform::FileSizeOf(fileName, size) != 0) size = -1;
  const std::string readError = "Read error " + std::string(fileName);
  // The stream gets four bytes less than the file, so a file of 1004 bytes gives a stream of 1000.
  // A size that could not be read is -1 and fails here too.
  if (size <= 4 || size - 4 > kObjectFileCapacity) {
    SetCurrentError(readError);
    return nullptr;
  }
  TKvStream s;
  InitKvStream(s, static_cast<int32_t>(size - 4));
  LoadKvStreamFile(s, fileName);
  auto fresh = std::make_unique<TKvObjSet>();
  bool ok = s.flag == 0;
  try {
    ok = ok && ReadKvObjSet(*fresh, s);
  } catch (const std::exception&) {
    ok = false;  // sizes in a damaged body that no bitmap can have
  }
  if (!ok) {
    SetCurrentError(readError);
    return nullptr;
  }
  return fresh;
}

}  // namespace

void LoadObjectSetFile(std::string_view fileName) {
  if (fileName.empty() || !platform::FileExists(fileName)) return;
  // Read aside: the main set is replaced only by a whole set.
  std::unique_ptr<TKvObjSet> fresh = ReadObjectSetFile(fileName);
  if (!fresh) return;
  // The old set is taken down only now that the new one is complete, and the selection goes with
  // it because its positions meant the old objects.
  if (ObjectSet) DoneKvObjSet(*ObjectSet);
  SelectedObjects.clear();
  // A file may have been saved with a smaller capacity; raising it, with the slots to match, lets
  // later insertions use the full room.
  fresh->Capacity = std::max(fresh->Capacity, kMainSetCapacity);
  fresh->Items.resize(static_cast<size_t>(fresh->Capacity));
  fresh->Changed = 0;
  ObjectSet = std::move(fresh);
}

// Appends copies in the file's order. Each loses its Ident so that InsertKvObject gives it a new
// one, and movie references are bound again because their index counted the other file's movies.
// When the main set is full the loop stops, and the objects already added stay.
void MergeObjectSetFile(std::string_view fileName) {
  if (!ObjectSet || fileName.empty() || !platform::FileExists(fileName)) return;
  std::unique_ptr<TKvObjSet> other = ReadObjectSetFile(fileName);
  if (!other) return;
  for (int32_t i = 1; i <= other->Count; ++i) {
    auto copy = std::make_unique<TKvObject>();
    CopyKvObject(*copy, *other->At(i));
    copy->Ident.clear();
    // Shared movies of the other file go with it; its references play the default.
    BindMovieReference(*ObjectSet, *copy);
    if (!InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(copy))) break;
  }
  DoneKvObjSet(*other);
}

}  // namespace kv
