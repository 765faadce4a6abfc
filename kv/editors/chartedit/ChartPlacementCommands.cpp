/*
 * Moves, sizes, turns and skews the selection, or places picked nodes, by numbers typed into a
 * prompt. Each command that edits the chart reads and checks the whole answer first, so a
 * cancelled or refused one takes no undo copy and moves nothing. After that the order is fixed:
 * save undo, erase the marks, swap in clones if a copy was asked for, change the geometry, then
 * refresh bounds or frame and redraw. One command only stores an offset for later and leaves the
 * chart alone.
 */
#include "kv/editors/chartedit/ChartPlacementCommands.h"

#include <cmath>
#include <numbers>
#include <string>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/NodeCommands.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/ChartNodeCommands.h"
#include "kv/editors/chartedit/EditCommandSupport.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Cp1251.h"

namespace kv {

// The offset and copy flag last accepted by ExecSetUserOffset, which also offers them as its next
// default answer.
UserOffsetRec UserOffset;

namespace {

// Writes the same "x/y" form that the prompts read, so a default answer can be confirmed
// unchanged.
std::string PairText(int32_t a, int32_t b) { return std::to_string(a) + "/" + std::to_string(b); }

// Head and tail at "/", or at "," when there is no "/".
TextSplit SplitPair(std::string_view text) {
  TextSplit s = SplitTextAtChar(text, '/');
  if (s.tail.empty()) s = SplitTextAtChar(text, ',');
  return s;
}

// Clones of the selected objects become the selection; the first is the current object.
void CopySelection() {
  ObjSetType& set = *ChartEdit.mainSet;
  // The positions are copied out before ClearAllPicks empties the selection, skipping the unused
  // slot 0. Since the clones replace the originals in the selection, the move, scale or turn that
  // follows acts on the clones and leaves the originals in place.
  std::vector<int32_t> old(ChartEdit.selection->values.begin() + 1,
                           ChartEdit.selection->values.begin() + 1 + ChartEdit.selection->count);
  ClearAllPicks();
  for (int32_t p : old) {
    if (p < 1 || p > set.count) continue;
    auto clone = CloneChartObject(set.at(p));
    if (!ObjSetPush(set, clone)) continue;
    PushIArray(*ChartEdit.selection, set.count);
    if (!ChartEdit.currentObject) ChartEdit.currentObject = set.count;
  }
}

// Refreshes the bounds of each selected object before the frame is built from them, because
// default answers, fixed points and centres are all taken from that frame. False means nothing is
// selected.
bool PrepareSelection() {
  if (SelectedCount() == 0) return false;
  ObjSetType& set = *ChartEdit.mainSet;
  for (int32_t i = 1; i <= SelectedCount(); ++i) {
    const int32_t p = ChartEdit.selection->values[size_t(i)];
    if (p >= 1 && p <= set.count) UpdateChartObjectBounds(set.at(p));
  }
  UpdateSelectionFrame();
  return true;
}

// The closing half of a selection edit, run after EraseEditMarks and the geometry change. The
// frame is brought up to date before the marks are drawn again.
void FinishSelectionEdit() {
  MarkChartModified();
  UpdateSelectionFrame();
  RedrawEditMarks();
  RedrawChartEditor();
}

}  // namespace

// Sets or shifts the picked node of the current contour. It accepts one picked node, the closing
// pair treated as one point, or, for an offset only, several nodes of a single selected object.
// Any other pick ends it before the prompt.
void ExecSetNodeXY(bool relative) {
  TContObj* cont = ChartEdit.currentContour;
  if (!cont || !ChartEdit.currentFigure) return;
  const bool closing = IsClosingPairPicked();
  const bool several = relative && !closing && PickCount() > 1 && SelectedCount() == 1;
  if (!closing && !several && PickCount() != 1) return;
  // Null stands for the contour's start point, which is node number 0 and has no TNodeObj of its
  // own. It is also null for several nodes, which are moved together by MovePickedNodes.
  TNodeObj* node = several || ChartEdit.currentNodeNumber == 0 ? nullptr : ChartEdit.currentNode;
  const IPoint base = node ? node->anchor : cont->start;
  const bool startPoint = !node && closing;
  std::string text = relative ? "0/0" : PairText(base.x, base.y);
  const std::string caption =
      (relative ? ConfigurationSays("Enter the X/Y offset in ", "Въведете Отместване по X/Y в ")
                : ConfigurationSays("Enter X/Y coordinates in ", "Въведете X/Y координати в ")) + EditorUnitName();
  if (!AskEditorText(caption, ConfigurationSays("Example 15/38", "Пример 15/38"), text)) return;
  const TextSplit s = SplitPair(text);
  int32_t typedX = 0, typedY = 0;
  bool yRead = false;
  const bool xRead = ReadPromptInteger(s.head, typedX);
  // Without x nothing moves; a y that is typed must be a number as well.
  if (!xRead || !ReadPromptField(s.tail, typedY, yRead)) return RefuseTypedAnswer(text);
  SaveUndo();
  EraseEditMarks();
  // An offset is added to the old position with an overflow check: a node at 100/50 and the answer
  // 15/-8 give 115/42. Absolute input is used as typed.
  const int32_t x = relative ? CheckedAdd(base.x, typedX) : typedX;
  const int32_t y = relative ? CheckedAdd(base.y, typedY) : typedY;
  if (startPoint) {
    cont->start.x = x;
    if (yRead) {
      cont->start.y = y;
      if (cont->first && IsLineNode(*cont->first)) cont->first->c1 = cont->start;
    }
  } else if (several) {
    // The typed offset itself is passed on, not x and y, which were worked out from one base
    // point.
    MovePickedNodes(typedX, typedY);
  } else if (node) {
    node->anchor.x = x;
    // A y left out keeps the node's height: typing 20 for a node at 15/38 gives 20/38.
    if (yRead) node->anchor.y = y;
    // The last node and the start stand for one point here, so the start follows and the contour
    // stays closed.
    if (closing) cont->start = node->anchor;
    // On a line node c2 is kept equal to the anchor, so it has to move along.
    if (IsLineNode(*node)) node->c2 = node->anchor;
  } else {
    cont->start = {x, y};
  }
  // Moving an end point can open or close the contour, so the flag is worked out again. The
  // contour's bounds are updated before those of the figure that holds it.
  UpdateContourBounds(*cont);
  cont->closed = IsContourClosed(*cont);
  UpdatePolyBounds(*ChartEdit.currentFigure);
  MarkChartModified();
  RedrawEditMarks();
  RedrawChartEditor();
}

// Moves the picked nodes by a distance and a direction in degrees. For 1500/38 the shift is 1500 *
// cos 38 = 1182 in x and 1500 * sin 38 = 923 in y, rounded to whole units.
void ExecSetNodeOffset() {
  if (PickCount() == 0) return;
  std::string text = "0/0";
  if (!AskEditorText(ConfigurationSays("Distance/direction[/o] ", "Отместване/посока[/o] ") + EditorUnitName() +
                         ConfigurationSays("/degrees/[/op]", "/градуси/[/оп]"),
                     ConfigurationSays("Example 1500/38 = 1500 at an angle of 38 degrees", "Пример 1500/38 = 1500 под ъгъл 38 гр."), text))
    return;
  const TextSplit s = SplitPair(text);
  int32_t d = 0;
  double a = 0;
  bool dGiven = false, aGiven = false;
  // Either field may be blank and then counts as 0, but not both: 1500 alone moves along x. Text
  // that is not a number is refused.
  if (!ReadPromptField(s.head, d, dGiven) || !ReadPromptRealField(s.tail, a, aGiven) || (!dGiven && !aGiven))
    return RefuseTypedAnswer(text);
  SaveUndo();
  const double r = a * std::numbers::pi / 180;
  EraseEditMarks();
  MovePickedNodes(RoundClampInt32(d * std::cos(r)), RoundClampInt32(d * std::sin(r)));
  MarkChartModified();
  RedrawEditMarks();
  RedrawChartEditor();
}

// One prompt and parser serve five ways of placing: kind picks the caption, the default answer and
// the final change. The options after the second number apply to all of them, though "m" has an
// effect only when scaling.
void ExecPlaceSelection(PlaceKind kind) {
  if (!PrepareSelection()) return;
  // A copy, not a reference: the typed values are measured against the frame as it was before
  // CopySelection changes the selection.
  const IRectObj frame = SelectionFrame.worldUnion;
  const int32_t w = frame.width, h = frame.height;
  const int32_t cx = CheckedAdd(frame.x1, w / 2), cy = CheckedAdd(frame.y1, h / 2);
  std::string caption, prompt = ConfigurationSays("Example \"15/38 c\" (the \"c\" after it means copy)",
                                                       "Пример \"15/38 c\" (добавката \"c\" означава копиране)"), text;
  switch (kind) {
    case PlaceKind::Corner:
      caption = ConfigurationSays("Enter X/Y coordinates in ", "Въведете X/Y координати в ") + EditorUnitName();
      text = PairText(frame.x1, frame.y1);
      break;
    case PlaceKind::Offset:
      caption = ConfigurationSays("Enter the X/Y offset in ", "Въведете Отместване по X/Y в ") + EditorUnitName();
      text = "0/0";
      break;
    case PlaceKind::Centre:
      caption = ConfigurationSays("Enter X/Y coordinates in ", "Въведете X/Y координати в ") + EditorUnitName();
      text = PairText(cx, cy);
      break;
    case PlaceKind::Size:
      caption = ConfigurationSays("Enter the DX/DY size in ", "Въведете DX/DY размери ") + EditorUnitName();
      prompt = ConfigurationSays("Example 1500/3800 c (c = make a copy, m = keep the centre)",
                                 "Пример 1500/3800 c (c=направи копие, m=запази центъра)");
      text = PairText(w, h);
      break;
    case PlaceKind::SizeFactors:
      caption = ConfigurationSays("Enter the X/Y scale factor in ", "Въведете коефициент за разширение по X/Y в ") +
                EditorUnitName();
      prompt = ConfigurationSays("Example 1.3/1.0 c (c = make a copy, m = keep the centre)",
                                 "Пример 1.3/1.0 c (c=направи копие, m=запази центъра)");
      text = "1/1";
      break;
  }
  if (!AskEditorText(caption, prompt, text)) return;
  // For "15/38 c" the head is "15" and the tail "38 c"; the tail's first word is the second number
  // and the rest holds the options. They are lowercased, so "C" works too, and "c" and "m" may
  // come in either order.
  TextSplit s = SplitTextAtChar(text, '/');
  if (s.tail.empty() && text.find(',') != std::string::npos) s = SplitTextAtChar(text, ',');
  const TextSplit number = SplitTextFirstWord(s.tail);
  const std::string options = TextToLower(number.tail);
  const bool copy = options.find('c') != std::string::npos;
  const bool keepCentre = options.find('m') != std::string::npos;
  int32_t x = 0, y = 0;
  // A coordinate may be left out (it reads as 0, or as the other factor), but what is
  // typed for one must be a number, and one number at least is needed.
  bool xGiven = false, yGiven = false;
  double factorX = 0, factorY = 0;
  const bool good = kind == PlaceKind::SizeFactors
                        ? ReadPromptRealField(s.head, factorX, xGiven) && ReadPromptRealField(number.head, factorY, yGiven)
                        : ReadPromptField(s.head, x, xGiven) && ReadPromptField(number.head, y, yGiven);
  if (!good || (!xGiven && !yGiven)) return RefuseTypedAnswer(text);
  SaveUndo();
  EraseEditMarks();
  if (copy) CopySelection();
  switch (kind) {
    // The typed point becomes a shift from the present corner: with the corner at 100/50, the
    // answer 15/38 moves by -85/-12. Centre does the same from the middle of the frame.
    case PlaceKind::Corner: MoveSelection(CheckedSub(x, frame.x1), CheckedSub(y, frame.y1)); break;
    case PlaceKind::Offset: MoveSelection(x, y); break;
    case PlaceKind::Centre: MoveSelection(CheckedSub(x, cx), CheckedSub(y, cy)); break;
    case PlaceKind::Size:
    case PlaceKind::SizeFactors: {
      double sx = 0, sy = 0;
      bool sxRead = xGiven, syRead = yGiven;
      if (kind == PlaceKind::SizeFactors) {
        sx = factorX;
        sy = factorY;
      } else {
        // A size becomes a factor of the present one: 1500 typed for a width of 1000 gives 1.5.
        sx = double(x) / w;
        sy = double(y) / h;
      }
      // A blank field takes the other factor, which keeps the proportions: 1.3 alone scales both
      // ways by 1.3. The test for blank text tells this from a typed 0, which is not replaced.
      if (sx == 0 && TrimText(s.head).empty() && sy != 0) sx = sy, sxRead = true;
      if (sy == 0 && TrimText(number.head).empty() && sx != 0) sy = sx, syRead = true;
      if (!sxRead && !syRead) break;
      // The point that stays put is the x1/y1 corner or, with "m", the middle. The sum is taken in
      // double so that it cannot overflow, and halves are kept: 10 and 25 give 17.5.
      const double fx = keepCentre ? (double(frame.x1) + frame.x2) / 2 : frame.x1;
      const double fy = keepCentre ? (double(frame.y1) + frame.y2) / 2 : frame.y1;
      ObjSetType& set = *ChartEdit.mainSet;
      // All objects are scaled about the same point, so the distances between them scale too.
      // After a copy the selection holds the clones.
      for (int32_t i = 1; i <= SelectedCount(); ++i) {
        const int32_t p = ChartEdit.selection->values[size_t(i)];
        if (p >= 1 && p <= set.count) ScaleChartObject(set.at(p), fx, fy, sx, sy);
      }
      break;
    }
  }
  FinishSelectionEdit();
}

// The first word is the angle and must be a number; the words after it are optional and may come
// in any order. "45 c X100 Y200" turns a copy by 45 degrees about 100/200.
void ExecTurnSelection(bool skew) {
  if (!PrepareSelection()) return;
  std::string text = "0";
  if (!AskEditorText(skew ? ConfigurationSays("Skew in degrees", "Наклон в градуси")
                          : ConfigurationSays("Turn in degrees", "Завъртане в градуси"),
                     ConfigurationSays("Example \"45.00 [c] [X0 Y0]\" (c makes a copy, X Y set the centre)",
                                       "Пример \"45.00 [c] [X0 Y0]\" (c е команда за копиране, X Y установяват център)"), text))
    return;
  TextSplit words = SplitTextFirstWord(text);
  const std::string angleWord = words.head;
  double angle = 0;
  if (!ReadPromptReal(angleWord, angle)) return RefuseTypedAnswer(text);
  SaveUndo();
  EraseEditMarks();
  IPoint centre;
  bool centreGiven = false, copy = false;
  while (!words.tail.empty()) {
    words = SplitTextFirstWord(words.tail);
    const std::string word = words.head;
    // Also guards the substr(1) below, which would throw on an empty word.
    if (word.empty()) break;
    const char first = TextToUpper(word.substr(0, 1))[0];
    int32_t v = 0;
    const bool number = ReadPromptInteger(word.substr(1), v);
    if (first == 'X' && number) {
      centre.x = v;
      centreGiven = true;
    } else if (first == 'Y' && number) {
      centre.y = v;
      // "C" is tested before the check for a missing number, because a lone "c" carries none and
      // would otherwise end the loop.
      centreGiven = true;
    } else if (first == 'C') {
      if (word.size() == 1) copy = true;
    } else if (!number) {
      break;
    }
  }
  if (copy) CopySelection();
  {
    const IRectObj& f = SelectionFrame.worldUnion;
    // Without a typed centre the middle of the frame is used, summed in double against overflow
    // and then rounded.
    if (!centreGiven)
      centre = {RoundClampInt32((double(f.x1) + f.x2) / 2), RoundClampInt32((double(f.y1) + f.y2) / 2)};
    const double r = angle * std::numbers::pi / 180;
    if (skew)
      SkewSelection(centre, 2, std::sin(r), std::cos(r));
    else
      RotateSelection(centre, std::sin(r), std::cos(r));
  }
  FinishSelectionEdit();
}

// Changes no object, so it takes no undo copy. The option word is split off before the numbers,
// and only a single "c" in either case switches copying on; anything else there switches it off.
void ExecSetUserOffset() {
  std::string text = PairText(UserOffset.dx, UserOffset.dy) + (UserOffset.copy ? " c" : "");
  if (!AskEditorText(ConfigurationSays("XY offset ", "Отместване по X и Y ") + EditorUnitName(),
                     ConfigurationSays("Example 1500/3800", "Пример 1500/3800"), text)) return;
  const TextSplit option = SplitTextFirstWord(text);
  const bool copy = TextToLower(option.tail) == "c";
  const TextSplit s = SplitTextAtChar(option.head, '/');
  int32_t x = 0, y = 0;
  bool xGiven = false, yGiven = false;
  if (!ReadPromptField(s.head, x, xGiven) || !ReadPromptField(s.tail, y, yGiven) || (!xGiven && !yGiven))
    return RefuseTypedAnswer(text);
  // Assigned in one go after every check, so a refused answer leaves the earlier offset in force.
  // A blank number is stored as 0.
  UserOffset = {x, y, copy};
}

}  // namespace kv
