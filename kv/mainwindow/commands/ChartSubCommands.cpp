/*
 * Carries out the scene's subcommands: a value list is matched against a few letter patterns,
 * reduced to a word, a text and some numbers, and the word picks the branch. The branches work on
 * the shared ObjectSet, on SelectedObjects, which holds positions counted from 1, and on ClipSet
 * for copy and paste. Since positions shift when objects are inserted or deleted, the selection is
 * cleared or rebuilt around such changes. Dialogs and window actions are reached through hooks
 * that may be unset, and announcements can run handlers that alter the selection, so it is tested
 * again after them.
 */
#include "kv/mainwindow/commands/ChartSubCommands.h"

#include <algorithm>
#include <string>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/OpenBaseFiles.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/system/SystemStart.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "kv/mainwindow/behaviour/FrameClock.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/commands/SceneAlign.h"
#include "kv/mainwindow/events/SceneEvents.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/mouse/ChartMouse.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace kv {

// In screen coordinates: CREATEOBJECT and PASTE pass it on to be mapped to the world.
IPoint PopupPoint;
// An unset dialog makes its command report that it is not available.
SceneDialogs SceneDialogActions;

namespace {

constexpr int32_t kErrBadChartArguments = 28;
constexpr int32_t kErrSceneFileMissing = 40;  // "File not found"

// A value that is absent or not a number gives 0, so the command below can ask for index 4 of a
// three-value list.
int32_t Whole(const ValueList& v, int32_t i) {
  return i < v.count && v.values[size_t(i)].kind == kValueNumber ? RoundToInt32(v.values[size_t(i)].number) : 0;
}

// Unreadable text gives 0, which is no object's position; PAINTMAINCHART takes it as the whole
// scene.
int32_t TextNumber(const std::string& text) {
  double x = 0;
  return TryTextToReal(TrimText(text), x) ? RoundToInt32(x) : 0;
}

void FullRedraw() {
  if (WindowActions.fullRedraw) WindowActions.fullRedraw();
}

// A locked object stays put without an error, and neither the change mark nor the report follows.
void MoveObject(int32_t position, TKvObject& o, int32_t dx, int32_t dy) {
  if (o.Locked) return;
  MoveKvObject(o, dx, dy);
  ObjectSet->Changed = 1;
  ReportObjectMoved(position);
}

// "ALLIGNOBJECTS" with its code: thousands the direction + 1, hundreds the edge + 1, the
// rest the spreading mode; the distance is the form's extra number.
void AlignByCode(const std::string& text, int32_t distance) {
  double x = 0;
  const bool ok = TryTextToReal(TrimText(text), x);
  const int32_t c = ok ? RoundToInt32(x) : 0;
  if (c == 0) return;
  // 2103 gives direction 2 - 1 = 1, edge 1 - 1 = 0 and mode 3. A code below 1000, such as 103,
  // gives direction -1 and is refused on the next line.
  const int32_t direction = c / 1000 - 1, edge = (c / 100) % 10 - 1, mode = c % 100;
  if (direction < 0 || direction > 2 || edge < 0 || edge > 2) return;
  AlignSelectedObjects(direction, edge, mode, distance);
  ObjectSet->Changed = 1;
  FullRedraw();
}

// "ALLIGNOBJECTS" without a code: the dialog chooses; three or more objects are spread
// over the width or height their anchors span now, in screen pixels.
void AlignByDialog(int32_t distance) {
  if (!SceneDialogActions.chooseAlignment) return PushErrorText(ConfigurationSays("objects ", "обектите ") + "ALLIGNOBJECTS " + NotAvailableText());
  int32_t direction = 0, edge = 0, spreading = 0;
  if (!SceneDialogActions.chooseAlignment(direction, edge, spreading)) return;
  // Two objects have a single gap between them, so there is nothing to spread.
  if (SelectedObjects.size() < 3) {
    spreading = 0;
  } else if (direction == 0 || direction == 1) {
    const IRectObj r = SelectedObjectsBounds();
    // The bounds are in world units; multiplying by ViewZoom makes them pixels. A direction other
    // than 0 or 1 keeps the distance passed in.
    distance = RoundToInt32((direction == 0 ? r.width : r.height) * ViewZoom);
  }
  AlignSelectedObjects(direction, edge, spreading, distance);
  ObjectSet->Changed = 1;
  FullRedraw();
}

// The copy goes to the end of the set without a name, so that a search by name still finds the
// original. A full set leaves everything as it was.
void CopyObject(const TKvObject& o, int32_t dx, int32_t dy) {
  if (ObjectSet->Count >= ObjectSet->Capacity) return;
  auto copy = std::make_unique<TKvObject>();
  CopyKvObject(*copy, o);
  copy->Ident.clear();
  MoveKvObject(*copy, dx, dy);
  InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(copy));
}

// Takes the object out of its slot and puts it back at the position.
void Reinsert(int32_t from, int32_t to) {
  // The pointer is moved out first, leaving an empty slot for the compaction to close. Sending
  // position 3 of 4 to the back leaves three objects, shifts them to positions 2 to 4 and puts the
  // taken one at 1.
  std::unique_ptr<TKvObject> o = std::move(ObjectSet->Items[size_t(from - 1)]);
  CompactKvObjSet(*ObjectSet);
  const int32_t at = std::clamp(to, 1, ObjectSet->Count + 1);
  auto first = ObjectSet->Items.begin();
  // Source and destination overlap to the right, so the move runs from the end; a forward move
  // would overwrite pointers not yet moved.
  std::move_backward(first + (at - 1), first + ObjectSet->Count, first + ObjectSet->Count + 1);
  ObjectSet->Items[size_t(at - 1)] = std::move(o);
  ++ObjectSet->Count;
  // The old position now belongs to another object, so the selection follows the moved one.
  SelectedObjects = {at};
}

}  // namespace

// With nothing selected the previous clip contents remain. Otherwise they are replaced by
// deep-standing copies in the order of selection, and the first of these becomes the anchor when
// pasting.
void CopySelectionToClip() {
  if (SelectedObjects.empty() || !ObjectSet) return;
  if (!ClipSet) CreateClipSet();
  ClearKvObjSet(*ClipSet);
  for (int32_t n : SelectedObjects) {
    const TKvObject* o = ObjectSet->At(n);
    if (!o) continue;
    auto copy = std::make_unique<TKvObject>();
    CopyKvObject(*copy, *o);
    // Saved before ownership passes to the clip and written back after insertion, so the clip
    // holds the source's name whatever the insertion does with it.
    const std::string ident = copy->Ident;
    if (InsertKvObject(*ClipSet, ClipSet->Count + 1, std::move(copy))) ClipSet->At(ClipSet->Count)->Ident = ident;
  }
}

// Pasting over a selection replaces it: the new objects land where the first selected one stood,
// not at the given point. That place is read before the deletion and goes through screen
// coordinates, as the code below expects.
void PasteClipObjects(int32_t x, int32_t y) {
  if (!ObjectSet) CreateObjectSet();
  if (!SelectedObjects.empty()) {
    AnnounceSubCommand(20006, std::to_string(SelectedObjects.size()));
    // A program that heard of the paste may call it off by emptying the selection.
    if (SelectedObjects.empty()) return;
    if (const TKvObject* first = ObjectSet->At(SelectedObjects.front()))
      MapWorldToScreenXY(first->X, first->Y, x, y);
    DeleteSelectedKvObjects(*ObjectSet);
    SelectedObjects.clear();
  }
  bool lastInserted = false;
  if (ClipSet && ClipSet->Count > 0) {
    int32_t cx = 0, cy = 0;
    MapScreenToWorldXY(x, y, cx, cy);
    const TKvObject& anchor = *ClipSet->At(1);
    // One offset, taken from the first clip object, serves the whole group and keeps its
    // arrangement. With the anchor at (100, 100), another at (130, 100) and the paste at (500,
    // 400), the offset is (400, 300) and the second lands at (530, 400).
    const int32_t dx = CheckedSub(cx, anchor.X), dy = CheckedSub(cy, anchor.Y);
    for (int32_t i = 1; i <= ClipSet->Count; ++i) {
      auto copy = std::make_unique<TKvObject>();
      CopyKvObject(*copy, *ClipSet->At(i));
      copy->Ident.clear();
      MoveKvObject(*copy, dx, dy);
      TObjectPicture& p = *copy->Picture;
      // A picture that depends on a movie needs that movie in this set's list. One copied from a
      // scene with other movies becomes the placeholder instead of referring to a movie that is
      // not there.
      if ((p.Kind == kPictureMovieFrame || p.Kind == kPictureMovieRef) &&
          std::find(ObjectSet->MovieNames.begin(), ObjectSet->MovieNames.end(),
                    TextToUpper(MakeWorkDirRelative(p.FileName))) == ObjectSet->MovieNames.end())
        MakeMovieFramePicture(p, "NOPICTURE", 0, copy->X, copy->Y);
      // Holds the outcome of the latest copy. An empty or absent clip leaves it false, which leads
      // to the message at the end.
      lastInserted = InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(copy));
      if (lastInserted) SelectedObjects.push_back(ObjectSet->Count);
    }
    LayoutAllObjects(*ObjectSet);
    FullRedraw();
    if (ObjectSet->Changed) SaveObjectSet();
  }
  if (!lastInserted) PushErrorText(ConfigurationSays("cannot paste this object, image not found or too many objects", "обектът не може да се постави: картината не е намерена или обектите са твърде много"));
}

// The new object stays outside the set until the dialog accepts it; on cancel it is simply freed.
// The status panel hook is called once before the dialog and once after, on either outcome.
void CreateObjectAt(int32_t x, int32_t y) {
  if (!SceneDialogActions.editObject) return PushErrorText(ConfigurationSays("objects ", "обектите ") + "CREATEOBJECT " + NotAvailableText());
  if (StatusPanelHook) StatusPanelHook();
  auto o = std::make_unique<TKvObject>();
  InitKvObject(*o);
  MapScreenToWorldXY(x, y, o->X, o->Y);
  IRectObj& b = o->Picture->Bounds;
  // Moves the picture's first corner onto the object's anchor, keeping its size.
  ShiftIRect(b, o->X - b.x1, o->Y - b.y1);
  if (SceneDialogActions.editObject(*o)) {
    if (!ObjectSet) CreateObjectSet();
    if (InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(o))) {
      SaveObjectSet();
      FullRedraw();
    }
  }
  if (StatusPanelHook) StatusPanelHook();
}

void EditSelectedSceneObject() {
  if (!ObjectSet || SelectedObjects.size() != 1) return;
  AnnounceSubCommand(20004, std::to_string(SelectedObjects[0]));
  // A handler of the announcement may have changed the selection, so the position is read after
  // this test.
  if (SelectedObjects.size() != 1) return;
  if (!SceneDialogActions.editObject) return PushErrorText(ConfigurationSays("objects ", "обектите ") + "EDITOBJECT " + NotAvailableText());
  const int32_t n = SelectedObjects[0];
  const TKvObject* o = ObjectSet->At(n);
  if (!o) return;
  if (StatusPanelHook) StatusPanelHook();
  // The dialog edits a copy, so cancelling leaves the object as it was. On acceptance the copy
  // takes over the slot and the old object is destroyed; the pointer o must not be used after
  // that.
  auto copy = std::make_unique<TKvObject>();
  CopyKvObject(*copy, *o);
  // The dialog may run a handler that deletes objects: the slot is looked up again.
  if (SceneDialogActions.editObject(*copy) && ObjectSet->At(n)) {
    ObjectSet->Items[size_t(n - 1)] = std::move(copy);
    ObjectSet->Changed = 1;
  }
  SaveObjectSet();
  if (StatusPanelHook) StatusPanelHook();
  FullRedraw();
}

// Unlike the full edit, the dialog gets the object itself, so what it changes is in the scene at
// once and its result just sets the change mark.
void EditObjectImage() {
  if (!ObjectSet || SelectedObjects.size() != 1) return;
  AnnounceSubCommand(20005, std::to_string(SelectedObjects[0]));
  if (SelectedObjects.size() != 1) return;
  TKvObject* o = ObjectSet->At(SelectedObjects[0]);
  if (!o || !o->Picture) return;
  if (!SceneDialogActions.editImage) return PushErrorText(ConfigurationSays("objects ", "обектите ") + "EDITVVEIMAGE " + NotAvailableText());
  if (SceneDialogActions.editImage(*o)) ObjectSet->Changed = 1;
  SaveObjectSet();
  FullRedraw();
}

void PushTimedChatLine(std::string_view text) {
  if (!TimedMessageStack) return;
  // A full stack gives up item 0, so a new line is still taken.
  if (TimedMessageStack->count >= TimedMessageStack->capacity) DeleteHardStackItem(*TimedMessageStack, 0);
  PushHardStackText(*TimedMessageStack, StampTimedMessage(platform::DateTimeNow(), text));
}

// In the patterns t stands for a text and n for a number. A leading number shifts the word to the
// second place and the text to the third. Other patterns end in an error before the scene is
// touched.
void ExecChartSubCommand(const ValueList& v) {
  std::string word, text;
  const auto value = [&](int32_t i) { return TextToUpper(ValueText(v.values[size_t(i)])); };
  // The text is mostly a file name, kept as the program gave it.
  const auto given = [&](int32_t i) { return CutText(ValueText(v.values[size_t(i)]), 255); };
  if (MatchValueLetters(v, "tt") || MatchValueLetters(v, "ttn")) {
    word = value(0);
    text = given(1);
  } else if (MatchValueLetters(v, "nttn") || MatchValueLetters(v, "ntt")) {
    word = value(1);
    text = given(2);
  } else if (MatchValueLetters(v, "ntnnn")) {
    word = value(1);
    // The object's number also becomes the text, so the words that read their number from the text
    // work in this form too.
    text = std::to_string(Whole(v, 2));
  } else if (MatchValueLetters(v, "tnnn")) {
    word = value(0);
  } else {
    return SetCurrentErrorNumberText(kErrBadChartArguments, "objects ..");
  }
  if (!ObjectSet) return;
  const int32_t n = Whole(v, 2), a = Whole(v, 3), b = Whole(v, 4);
  TKvObject* object = ObjectSet->At(n);
  // A number in second place wins; otherwise the text is read, so "5" and 5 name the same object.
  const int32_t k = v.count >= 2 && v.values[1].kind == kValueNumber ? Whole(v, 1) : TextNumber(text);
  // The words that act on one object by its number: one the scene has not is said.
  const auto noObject = [](int32_t number) {
    SetCurrentError(ConfigurationSays("No scene object ", "Няма обект на сцената ") + std::to_string(number));
  };
  // SETORDER and the move and copy words stop here with an error; other words may come without a
  // valid object number.
  if (!object && (word == "MOVEREL" || word == "MOVETOXY" || word == "COPYREL" || word == "COPYTOXY" || word == "SETORDER"))
    return noObject(n);
  if (word == "DELETEOBJECT" && !ObjectSet->At(k)) return noObject(k);

  if (word == "MOVEREL") {
    if (object) MoveObject(n, *object, a, b);
  } else if (word == "MOVETOXY") {
    // The offset is the destination less the present place: an object at X 120 sent to 200 moves
    // by 80.
    if (object) MoveObject(n, *object, CheckedSub(a, object->X), CheckedSub(b, object->Y));
  } else if (word == "COPYREL") {
    if (object) CopyObject(*object, a, b);
  } else if (word == "COPYTOXY") {
    if (object) CopyObject(*object, CheckedSub(a, object->X), CheckedSub(b, object->Y));
  } else if (word == "SETORDER") {
    if (object && ObjectSet->Count < ObjectSet->Capacity) {
      // The limit is the count before the deletion. With five objects the highest position is 5,
      // just past the four that remain, so the object goes to the end.
      const int32_t m = std::clamp(a, 1, ObjectSet->Count);
      auto copy = std::make_unique<TKvObject>();
      // Copied before the deletion, which ends the life of the original and leaves object
      // dangling.
      CopyKvObject(*copy, *object);
      DeleteKvObject(*ObjectSet, n);
      InsertKvObject(*ObjectSet, m, std::move(copy));
    }
  } else if (word == "PAINTMAINCHART") {
    if (k != 0 && WindowActions.redrawObject) WindowActions.redrawObject(k);
    else if (k == 0) FullRedraw();
  } else if (word == "DELETEOBJECT") {
    // The positions behind the deleted object shift down, so an old selection would point at the
    // wrong ones.
    SelectedObjects.clear();
    DeleteKvObject(*ObjectSet, k);
  } else if (word == "SELECTALL") {
    SelectedObjects.clear();
    for (int32_t i = 1; i <= ObjectSet->Count; ++i) SelectedObjects.push_back(i);
    FullRedraw();
  } else if (word == "ADDSELECTION") {
    const int32_t s = TextNumber(text);
    if (s >= 1 && s <= ObjectSet->Count) {
      // Works as a switch: a position already selected is taken out again.
      auto at = std::find(SelectedObjects.begin(), SelectedObjects.end(), s);
      if (at != SelectedObjects.end()) SelectedObjects.erase(at);
      else SelectedObjects.push_back(s);
      FullRedraw();
    }
  } else if (word == "SELECTONE") {
    SelectedObjects.clear();
    const int32_t s = TextNumber(text);
    if (s >= 1 && s <= ObjectSet->Count) SelectedObjects.push_back(s);
  } else if (word == "CLEARSELECTION") {
    SelectedObjects.clear();
  } else if (word == "ALLIGNOBJECTS") {
    // Aligning needs a second object to align with.
    if (SelectedObjects.size() < 2) return;
    const int32_t extra = MatchValueLetters(v, "ttn") ? Whole(v, 2) : MatchValueLetters(v, "nttn") ? Whole(v, 3) : 0;
    if (!text.empty()) return AlignByCode(text, extra);
    AlignByDialog(extra);
  } else if (word == "SETOBJSCALE") {
    AnnounceSubCommand(20008, word);
    const TKvObject* first = SelectedObjects.empty() ? nullptr : ObjectSet->At(SelectedObjects.front());
    if (!first || !first->Picture || !WindowActions.moveView) return;
    // The view is recorded before zoom and place change, so that the history holds the state to go
    // back to.
    PushMainViewHistory();
    double zoom = first->Picture->Scale;  // its pixels one to one
    ClampViewScale(zoom);
    ViewZoom = zoom;
    WindowActions.moveView(first->X, first->Y);
  } else if (word == "PAINTOBJECTS") {
    if (WindowActions.animateFrame) WindowActions.animateFrame();
  } else if (word == "SETGROUPSCALE") {
    AnnounceSubCommand(20008, word);
    if (SelectedObjects.empty() || !WindowActions.zoomToChartRect) return;
    PushMainViewHistory();
    IRectObj r = SelectedObjectsBounds();
    // Half as large again, so the objects do not fill the view from edge to edge.
    ScaleIRect(r, 1.5);
    WindowActions.zoomToChartRect(r);
  } else if (word == "CREATEOBJECT") {
    CreateObjectAt(PopupPoint.x, PopupPoint.y);
  } else if (word == "EDITOBJECT") {
    EditSelectedSceneObject();
  } else if (word == "VPE") {
    if (!SceneDialogActions.showMovieList) return PushErrorText(ConfigurationSays("objects ", "обектите ") + "VPE " + NotAvailableText());
    bool changed = false;
    if (SceneDialogActions.showMovieList(*ObjectSet, changed) && changed) {
      ObjectSet->Changed = 1;
      // The list of names must follow the edited movies, since pasting checks against it.
      RebuildMovieNames(*ObjectSet);
      RebindMovieReferences(*ObjectSet);
      MainRedrawFlag = 1;  // movie frames in the background follow the set's movies
    }
  } else if (word == "EDITVVEIMAGE") {
    EditObjectImage();
  } else if (word == "SENDCHATMSG") {
    AnnounceSubCommand(20002, "&P& " + ChatLine);
    const std::string nick = SceneDialogActions.chatNick ? SceneDialogActions.chatNick() : std::string();
    // ChatLine is read again after the announcement, so a handler that rewrites it changes what is
    // pushed.
    const std::string line = nick + ":" + ChatLine;
    ChatLine.clear();
    PushTimedChatLine(line);
    FullRedraw();
  } else if (word == "STARTSELECTED") {
    if (SelectedObjects.size() == 1) RunObjectCommand(SelectedObjects[0], 2, 0, 0, {});
  } else if (word == "COPY") {
    CopySelectionToClip();
  } else if (word == "PASTE") {
    PasteClipObjects(PopupPoint.x, PopupPoint.y);
  } else if (word == "SWAP") {
    AnnounceSubCommand(20007, word);
    if (SelectedObjects.size() != 2) return;
    TKvObject* p = ObjectSet->At(SelectedObjects[0]);
    TKvObject* q = ObjectSet->At(SelectedObjects[1]);
    if (!p || !q) return;
    // The slots trade contents while the selection stays, so the same two objects remain selected.
    std::swap(ObjectSet->Items[size_t(SelectedObjects[0] - 1)], ObjectSet->Items[size_t(SelectedObjects[1] - 1)]);
    FullRedraw();
  } else if (word == "BRINGTOFRONT" || word == "BRINGTOBACK") {
    AnnounceSubCommand(20007, word);
    if (SelectedObjects.size() != 1 || !ObjectSet->At(SelectedObjects[0])) return;
    // Position 1 is the back and the last position the front.
    Reinsert(SelectedObjects[0], word == "BRINGTOBACK" ? 1 : ObjectSet->Count);
    FullRedraw();
  } else if (word == "DELETESELECTED") {
    AnnounceSubCommand(20003, "");
    if (SelectedObjects.empty()) return;
    // The text "1" skips the question. Without it and without a question hook nothing is deleted.
    bool yes = text == "1";
    if (!yes && WindowActions.askYesNo) {
      yes = WindowActions.askYesNo(GetSystemMessage(12), GetSystemMessage(289) + " (" +
                                                              std::to_string(SelectedObjects.size()) + ")");
    }
    if (!yes) return;
    DeleteSelectedKvObjects(*ObjectSet);
    SelectedObjects.clear();
    FullRedraw();
  } else if (word == "RANDSEED") {
    double x = 0;
    if (!TryTextToReal(TrimText(text), x)) x = 0;
    // Any negative number is passed on as -1; unreadable text seeds with 0.
    SeedSceneRandom(x >= 0 ? int64_t(RoundToInt32(x)) : -1);
  } else if (word == "EXPORTTOTABLE") {
    WriteSelectedObjectsBase(text);
  } else if (word == "IMPORTFROMTABLE") {
    std::string file = ApplyFileExtension(text, "BSF", false);
    if (FindBaseFile(file)) ReadObjectBase(file);
    else PushErrorText(GetErrorMessage(40) + " " + file);
  } else if (word == "SAVEAS") {
    std::string file = text;
    if (TextToUpper(TrimText(text)) == "*.KVO") {
      if (!SceneDialogActions.chooseObjectFile) return PushErrorText(ConfigurationSays("objects ", "обектите ") + "SAVEAS *.KVO " + NotAvailableText());
      // Saving starts the dialog with an empty name, whereas loading offers the current scene's
      // file.
      file.clear();
      if (!SceneDialogActions.chooseObjectFile(file, true)) return;
    }
    // A blank name is kept empty; given an extension it would pass the test below as a file name.
    file = TrimText(file).empty() ? std::string() : ApplyFileExtension(file, "KVO", false);
    if (file.empty()) return SetCurrentErrorNumberText(kErrBadChartArguments, ConfigurationSays("objects saveas ..", "запис на обектите под име .."));
    if (RefuseOpenBaseFile(file)) return;
    SaveObjectSetFile(file);
  } else if (word == "LOADFROM") {
    std::string file = text;
    if (TextToUpper(TrimText(text)) == "*.KVO") {
      if (!SceneDialogActions.chooseObjectFile) return PushErrorText(ConfigurationSays("objects ", "обектите ") + "LOADFROM *.KVO " + NotAvailableText());
      file = SceneObjectsFileName;
      if (!SceneDialogActions.chooseObjectFile(file, false)) return;
    }
    file = ApplyFileExtension(file, "KVO", false);
    // The search may replace the name with the place where the file was found, so existence is
    // tested afterwards.
    FindFileOnSearchPath(file, 0);
    if (!platform::FileExists(file)) return PushErrorText(GetErrorMessage(40) + " " + file);
    LoadObjectSetFile(file);
    FullRedraw();
  } else if (word == "PUSHCHATMSG") {
    // Taken directly from the third value, neither cut to 255 nor put in capitals; a two-value
    // call pushes an empty line.
    PushTimedChatLine(v.count > 2 ? ValueText(v.values[2]) : "");
    FullRedraw();
  } else if (word == "SAVE") {
    SaveObjectSet();
  } else if (word == "LOAD") {
    const std::string file = ApplyFileExtension(SceneObjectsFileName, "KVO", false);
    // An empty scene name skips the test and is left to LoadObjectSet.
    if (!SceneObjectsFileName.empty() && !platform::FileExists(file)) return PushErrorNumberText(kErrSceneFileMissing, file);
    LoadObjectSet();
    FullRedraw();
  } else if (word == "IMPORT") {
    std::string file = ApplyFileExtension(text, "KVO", false);
    FindFileOnSearchPath(file, 0);
    if (!platform::FileExists(file)) return PushErrorNumberText(kErrSceneFileMissing, file);
    MergeObjectSetFile(file);
    // A fourth value of 1 holds back the redraw, so a program importing several files can redraw
    // once at the end.
    if (!(v.count >= 4 && v.values[3].kind == kValueNumber && v.values[3].number == 1)) FullRedraw();
  } else {
    SayUnknownWord(ConfigurationSays("SCENE", "обектите"), word);
  }
}

}  // namespace kv
