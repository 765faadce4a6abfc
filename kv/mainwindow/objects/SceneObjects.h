#pragma once
// Scene objects: the pictures, movies and texts that programs place over the main chart,
// their ordered set, and the scene-object file (KVO). The file is outside input: a load
// reads into a set of its own, checks every count against the room it has, and only a
// whole, consistent set replaces the main one.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/chart/view/ObjSet.h"
#include "kv/graphics/IRect.h"
#include "kv/graphics/PlaneGeometry.h"
#include "kv/mainwindow/objects/ObjectPicture.h"

namespace kv {

struct TKvStream;
struct BaseFileObj;

constexpr int32_t kMainSetCapacity = 16000;
constexpr int32_t kSetMovieCapacity = 100;
constexpr int32_t kObjectFileCapacity = 15000000;

struct KvChartObject;

// The movie of a unit state or of an object's end: its picture collection, its rate
// (negative: the rate of the movie it replaces), the transparent colour and a sound.
struct MovieEntry {
  std::string File;   // at most 255 characters
  double Rate = 0;
  int32_t Colour = 0;
  std::string Sound;  // at most 255 characters
};
constexpr int32_t kStateMovieCount = 7;

// A scene object but its picture: plain data, copied as a whole.
struct TKvObjectData {
  int32_t X = 0;
  int32_t Y = 0;
  std::string CommandLine;
  uint8_t Locked = 0;
  // The behaviour record: never stored in a file.
  int32_t SKind = 0;
  uint8_t Living = 1;
  uint8_t Ended = 0;
  double Age = 0;
  double Life = 0;
  double Health = 1.0;
  double FullHealth = 1.0;
  RealPoint RealPos;
  RealPoint Velocity;
  double Angle = 0;
  double Transparency = 0;
  double ScaleRate = 0;
  double FadeRate = 0;
  uint8_t Mouse = 0;
  uint8_t Temp = 0;
  // The figure of the main chart it was told to follow, kept while it follows it: the
  // chart may drop or replace its own.
  ChartObjectHold PathFigure;
  double PathPos = 0;
  int32_t State = 0;
  int32_t Team = 0;
  int32_t EnemyTeam = 0;
  int32_t Target = 0;
  std::string TargetIdent;
  RealPoint Goal;
  RealPoint TargetPos;
  double Speed = 0;
  double HitDist = 0;
  MovieEntry StateMovies[kStateMovieCount];  // states 0, 1, 2, 3, 4, 7 and 6
  int32_t WeaponKind = 0;
  int32_t HitFrame = 0;
  double Damage = 0;
  RealPoint ShotOffset;
  int32_t Weapon = 0;
  double Attract = 0;
  double Refuse = 0;
  double AttractDist = 0;
  double RefuseDist = 0;
  double ShotVel = 0;
  double Stretch = 0;
  int32_t ShotLife = 0;
  int32_t SmokeSize = 0;
  int32_t SmokeDots = 0;
  int32_t SmokeColour = 0;
  std::string ShotImage;
  int32_t ShotImageNumber = 0;
  int32_t ShotImageColour = 0;
  int32_t ShotHitDist = 0;
  std::string Shooter;
  MovieEntry Explosion;
  double ExpScale = 0;
  int32_t Index = 0;
  uint8_t KeepBody = 0;
  uint8_t AutoPlay = 0;
  uint8_t Sleep = 0;
  uint8_t UdpState = 0;
  std::string Ident;
};

// One dot of a smoke trail (chart units; its life in steps).
struct TDotObj {
  RealPoint Pos;
  RealPoint Velocity;
  int32_t Colour = 0;
  int32_t Age = 0;
  int32_t Life = 0;
};

// The smoke of one object: an emitter and up to `Capacity` dots.
constexpr int32_t kMaxSmokeDots = 200;
struct TDotSet {
  int32_t Count = 0;
  RealPoint Pos;
  RealPoint Velocity;
  int32_t Colour = 0;
  std::vector<TDotObj> Dots;
  int32_t Spread = 0;
  int32_t Capacity = 0;
};

struct TKvObject : TKvObjectData {
  std::unique_ptr<TObjectPicture> Picture;
  std::unique_ptr<TDotSet> Smoke;  // not copied with the object
};

void InitKvObject(TKvObject& o);
void SetObjectBehaviourDefaults(TKvObject& o);
void SetObjectSKind(TKvObject& o, int32_t kind);
void EndObject(TKvObject& o);
void CopyKvObject(TKvObject& to, const TKvObject& from);
// Moves the anchor and the picture with it (and lays the picture out anew).
void MoveKvObject(TKvObject& o, int32_t dx, int32_t dy);
// Lays the picture out at the screen point of the object's anchor.
void LayoutObjectAtScreenPoint(TKvObject& o);

struct TKvObjSet {
  std::vector<std::unique_ptr<TTranspMovie>> Movies;
  std::vector<std::string> MovieNames;
  std::vector<std::unique_ptr<TKvObject>> Items;  // positions 1..Count are Items[0..Count-1]
  int32_t Count = 0;
  int32_t Capacity = 0;
  uint8_t Changed = 0;
  uint8_t Ready = 0;

  TKvObject* At(int32_t position) const {
    return position >= 1 && position <= Count ? Items[static_cast<size_t>(position - 1)].get() : nullptr;
  }
};

void InitKvObjSet(TKvObjSet& set, int32_t capacity);
void DoneKvObjSet(TKvObjSet& set);
// False (and the object untouched) when the set is full.
bool InsertKvObject(TKvObjSet& set, int32_t position, std::unique_ptr<TKvObject> object);
void DeleteKvObject(TKvObjSet& set, int32_t position);
void ClearKvObjSet(TKvObjSet& set);
void RemoveEndedObjects(TKvObjSet& set);
void RemoveTempObjects(TKvObjSet& set);
void LayoutAllObjects(TKvObjSet& set);
// Removes the empty slots, keeping the order.
void CompactKvObjSet(TKvObjSet& set);
// Frees the selected objects of the set and empties the selection.
void DeleteSelectedKvObjects(TKvObjSet& set);
// A reference to a loaded movie finds it by name among the set's movies (the newest of
// that name); without one it plays the default movie.
void BindMovieReference(const TKvObjSet& set, TKvObject& o);
// The set's movie names again from its movies' files.
void RebuildMovieNames(TKvObjSet& set);
// After movies came or went: every movie frame and movie run of the set made again from
// its name, frame and rate, at its own scale.
void RebindMovieReferences(TKvObjSet& set);

// The Ident counter, raised by every accepted insertion.
extern int32_t ObjectIdentCounter;

// What a read of the stream part left out or stopped at, object records numbered from 1
// in the order of the file.
struct SceneReadReport {
  struct LeftOut {
    int32_t object = 0;
    int32_t kind = 0;
    bool unknownKind = false;  // else: a picture without its data and without a title
  };
  std::vector<LeftOut> leftOut;
  int32_t damagedObject = 0;  // the record the read stopped at; 0: none, or before the objects
};

// The stream part of the file; temporary objects are not written. Reading gives false
// on damage (counts beyond the set's room, short data, a body it cannot read); the set
// then holds what it had read so far and is to be thrown away. A record that reads whole
// but gives nothing to show (a picture kind this program does not know, or a picture
// without its data and without a title) is left out and noted; whatever the reader
// keeps, the writer writes so that it reads back to the same objects.
void WriteKvObjSet(TKvObjSet& set, TKvStream& stream);
bool ReadKvObjSet(TKvObjSet& set, TKvStream& stream, SceneReadReport* report = nullptr);

// ---- The main set ----

extern std::unique_ptr<TKvObjSet> ObjectSet;
extern std::unique_ptr<TKvObjSet> ClipSet;
extern std::vector<int32_t> SelectedObjects;
// The object under the last press on the main chart; forgotten with the set it is in.
struct PressedObjectRec {
  int32_t position = 0;
  std::string title;
};
extern PressedObjectRec PressedObject;
// Shown by references to movies that are not loaded: the program folder's no-picture
// movie, when that file exists.
extern std::unique_ptr<TTranspMovie> DefaultMovie;

void CreateObjectSet();
void FreeObjectSet();
void CreateClipSet();
void FreeClipSet();

int32_t FindObjectByIdent(std::string_view ident);
// Position (0 none) and title text of the topmost object whose hit rectangle holds the
// screen point; key "COMMAND" passes over objects without command line, "CLICKONCE"
// over objects that do not answer clicks.
int32_t HitTestObjects(int32_t x, int32_t y, std::string_view key, std::string& title);

// Objects whose title, picture file name or (with `inTexts`, for movie texts) a line of
// text holds the text, compared in upper case; with `visibleOnly` only objects on the
// view. Positions in order; with `firstOnly` at most one.
std::vector<int32_t> SearchObjects(std::string_view text, bool firstOnly, bool inTexts, bool visibleOnly);
// Toggles in the selection every object whose screen rectangle lies inside the screen
// rectangle or holds it; without `add` the selection is emptied first.
void SelectObjectsInRect(bool add, const IRectObj& screen);

// Files: the name with "KVO" when it has none. Errors are set as the current error; the
// records a read left out are said on the error stack, the rest of the file is taken.
void SaveObjectSet();
void SaveObjectSetFile(std::string_view fileName);
void LoadObjectSet();
void LoadObjectSetFile(std::string_view fileName);
// The file's objects appended to the main set, with new identifiers.
void MergeObjectSetFile(std::string_view fileName);

// The scene-object base (BSF, 15 columns of text): the exchange form of objects.
// Writing gives one record per selected object; reading appends the records' objects to
// the main set. A record whose picture file does not exist sets error 40 and is skipped.
void WriteSelectedObjectsBase(std::string_view fileName);
void ReadObjectBase(std::string_view fileName);
void WriteKvObjectRecord(const TKvObject& o, BaseFileObj& base, int32_t record);
// False, with the current error set, when the record gives no object.
bool ReadKvObjectRecord(TKvObject& o, BaseFileObj& base, int32_t record);

}  // namespace kv
