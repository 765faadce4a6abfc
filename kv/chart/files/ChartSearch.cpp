/*
 * Finds objects of the main chart by name or by the text they hold, and builds an HTML image map
 * from the objects that carry a link. Lookups by name return one position at once, while the
 * general search walks the whole set and pushes each hit on a shared stack for the caller to pop.
 * Comparisons are made in upper case, with the search text converted once at the entry points. The
 * image map takes the first selected object as its frame and measures every area from that
 * object's corner on the screen.
 */
#include "kv/chart/files/ChartSearch.h"

#include <string>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/GroupObj.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/ReplaceFile.h"

namespace kv {

std::unique_ptr<HardStack> SearchResultStack;

// Safe to repeat: an existing stack is kept together with its results, so a caller that wants only
// new ones must clear it first.
void CreateSearchResultStack() {
  if (!SearchResultStack) NewHardStack(SearchResultStack, kSearchResultCapacity, sizeof(SearchResultRecord));
}

void FreeSearchResultStack() { FreeHardStack(SearchResultStack); }

namespace {

ObjSetType* SearchMainSet() { return ChartEdit.mainSet; }

std::string UpperName(const KvChartObject& o) { return TextToUpper(GetObjAttrName(o.attr)); }

// Walks from the last position down, so among objects of the same name the one with the highest
// position wins; 0 means none. With part set, an empty text is contained in any name, so the last
// object is returned.
int32_t FindHighest(std::string_view text, bool part) {
  const ObjSetType* set = SearchMainSet();
  if (!set) return 0;
  const std::string key = TextToUpper(text);
  for (int32_t n = set->count; n >= 1; --n) {
    const HeapString& held = set->at(n).attr.name;
    // The first element of a held name is its length. Comparing it with the key's length relies on
    // upper-casing leaving the length of a text unchanged.
    const size_t length = held ? held[0] : 0;
    // Statements name objects on every call: a name of another length is passed over
    // without being copied.
    if (part ? length < key.size() : length != key.size()) continue;
    const std::string name = UpperName(set->at(n));
    if (part ? name.find(key) != std::string::npos : name == key) return n;
  }
  return 0;
}

bool BufferHolds(SmallTextBufObj& buf, std::string_view upperText) {
  // Rewound first, so that the result does not depend on where earlier reading left the buffer.
  RewindTextBuf(buf);
  int32_t line = 0;
  return FindTextBufLine(buf, upperText, line);
}

}  // namespace

int32_t FindChartObjectByName(std::string_view text) { return FindHighest(text, false); }

int32_t FindChartObjectByNamePart(std::string_view text) { return FindHighest(text, true); }

// Expects the text already in upper case. A hit on the name counts 1 and ends the test, so the
// contents, including a group's members, are examined only when the name does not match. A group
// with two matching members gives 2, or 1 with stopAtFirst; the exact flag affects names alone.
int32_t MatchChartObject(KvChartObject& object, std::string_view upperText, bool stopAtFirst, bool searchNames,
                         bool searchContents, bool inView, bool exact) {
  if (searchNames) {
    const std::string name = UpperName(object);
    if (!name.empty() && (exact ? name == upperText : name.find(upperText) != std::string::npos)) return 1;
  }
  if (!searchContents) return 0;
  switch (object.attr.kind) {
    case kKindGroup: {
      if (!object.group) return 0;
      int32_t count = 0;
      for (auto& member : object.group->members) {
        count += MatchChartObject(*member, upperText, stopAtFirst, searchNames, searchContents, inView, exact);
        if (stopAtFirst && count > 0) break;
      }
      return count;
    }
    case kKindRunText:
      return object.runText && BufferHolds(object.runText->buffer, upperText) ? 1 : 0;
    case kKindPlate:
      return object.plate && object.plate->text && BufferHolds(object.plate->text->buffer, upperText) ? 1 : 0;
    case kKindPlainText:
      return object.plainText && BufferHolds(object.plainText->block.buffer, upperText) ? 1 : 0;
    default:
      return 0;
  }
}

// Adds to the result stack without clearing it, and returns only the hits of this call. A group
// counts as one hit however many members match, since the positions are those of the main set.
int32_t FindChartObjects(std::string_view text, bool stopAtFirst, bool searchNames, bool searchContents, bool inView,
                         bool exact) {
  ObjSetType* set = SearchMainSet();
  if (!set) return 0;
  CreateSearchResultStack();
  const std::string key = TextToUpper(text);
  int32_t found = 0;
  for (int32_t n = 1; n <= set->count; ++n) {
    KvChartObject& o = set->at(n);
    if (inView) {
      IRectObj b;
      ChartObjectBounds(o, b);
      if (!IsIRectOverlapping(b, WorldViewIRect)) continue;
    }
    if (MatchChartObject(o, key, stopAtFirst, searchNames, searchContents, inView, exact) <= 0) continue;
    // The record holds a plain pointer besides the position, so both are good only until the
    // object is deleted or the set reordered.
    const SearchResultRecord r{1, n, &o};
    PushHardStack(*SearchResultStack, &r);
    ++found;
    if (stopAtFirst) break;
  }
  return found;
}

// ---- Image map ----

namespace {

constexpr size_t kAreaTailLimit = 255;

// Attribute values are quoted with double quotes: these three would end or confuse them.
std::string EscapeAttribute(std::string_view text) {
  // Works character by character, so the ampersand of an entity just added is not escaped again.
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// The part from the blank before HREF on, at most 255 characters. A longer one loses
// characters from the end of the ALT text, then of the target, never the closing quote:
// a cut attribute would swallow the rest of the map.
std::string AreaTail(std::string target, std::string alt) {
  // Rebuilt after each removal because one raw character can take up to six escaped ones, and
  // cutting the raw text never splits an entity. The fixed parts take 16 characters, leaving 239:
  // a plain target of 200 with an ALT text of 60 loses the last 21 of that text.
  auto build = [&] { return " HREF=\"" + EscapeAttribute(target) + "\" ALT=\"" + EscapeAttribute(alt) + "\">"; };
  std::string tail = build();
  while (tail.size() > kAreaTailLimit && !alt.empty()) {
    alt.pop_back();
    tail = build();
  }
  while (tail.size() > kAreaTailLimit && !target.empty()) {
    target.pop_back();
    tail = build();
  }
  return tail;
}

std::string AltText(const KvChartObject& o) {
  std::string name = GetObjAttrName(o.attr);
  // Names with this four-character prefix show the object's kind in its place: "#ot#12" becomes
  // the kind name, a blank and "12".
  if (name.rfind("#ot#", 0) == 0) return GetChartObjectKindName(o) + " " + name.substr(4);
  return name;
}

std::string Coordinate(double v, double scale) { return std::to_string(RoundClampInt32(v * scale)); }

}  // namespace

std::string BuildImageMap(double scale) {
  ObjSetType* set = SearchMainSet();
  const IArrayObj* sel = ChartEdit.selection.get();
  if (!set || !sel || sel->count == 0) return {};
  const int32_t framePos = sel->values[1];
  if (framePos < 1 || framePos > set->count) return {};
  IRectObj frame, screenFrame;
  ChartObjectBounds(set->at(framePos), frame);
  MapIRectToScreen(frame, screenFrame);
  // The least size in chart units, from 2 divided by the zoom: at zoom 0.5 it is 4, and objects 4
  // units wide or high, or less, get no area.
  const int32_t least = RoundClampInt32(2 / ViewZoom);
  std::string map;
  for (int32_t n = 1; n <= set->count; ++n) {
    const KvChartObject& o = set->at(n);
    IRectObj b;
    ChartObjectBounds(o, b);
    const std::string& k = o.attr.command;
    // A link is a command starting with URL in either case and holding something after it; the
    // rest, trimmed, is the target.
    if (!IsIRectOverlapping(b, frame) || k.size() <= 3 || TextToUpper(k.substr(0, 3)) != "URL") continue;
    if (b.width <= least || b.height <= least || b.width > frame.width || b.height > frame.height) continue;
    // Opened only at the first area, so a chart without links gives an empty text and
    // ExportImageMap writes no file.
    if (map.empty()) map = "<MAP NAME=\"KvMAP\">\r\n";
    const std::string target = TrimText(k.substr(3));
    auto shift = [&](IPoint world, std::string& out) {
      IPoint s;
      MapWorldToScreen(world, s);
      if (!out.empty()) out += ",";
      // Measured from the frame's corner before scaling: screen x 130 in a frame starting at 100
      // gives 15 at scale 0.5.
      out += Coordinate(double(s.x) - screenFrame.x1, scale) + "," + Coordinate(double(s.y) - screenFrame.y1, scale);
    };
    std::string line;
    const TPolyObj* f = o.attr.kind == kKindPoly ? o.poly.get() : nullptr;
    // Only a figure of one closed contour with a count of at most 40 becomes a polygon, drawn
    // through its start and the node anchors, so curves turn into straight sides. Everything else
    // is given by its bounds.
    if (f && f->count() == 1 && f->contour(1).closed && f->contour(1).count < 41) {
      std::string coords;
      const TContObj& c = f->contour(1);
      shift(c.start, coords);
      for (const TNodeObj* node = c.first; node; node = node->next) shift(node->anchor, coords);
      line = "<AREA SHAPE=\"POLY\" COORDS=\"" + coords + "\"";
    } else {
      std::string coords;
      shift({b.x1, b.y1}, coords);
      shift({b.x2, b.y2}, coords);
      line = "<AREA SHAPE=\"RECT\" COORDS=\"" + coords + "\"";
    }
    map += line + AreaTail(target, AltText(o)) + "\r\n";
  }
  if (!map.empty()) map += "</MAP>\r\n";
  return map;
}

bool ExportImageMap(std::string_view fileName, double scale) {
  const std::string map = BuildImageMap(scale);
  // An empty map returns false without an error text and leaves an existing file alone; only a
  // failed write is reported.
  if (map.empty()) return false;
  const int io = platform::WriteFileReplacing(fileName, map);
  if (io == 0) return true;
  PushErrorText(WriteErrorText(fileName, io));
  return false;
}

}  // namespace kv
