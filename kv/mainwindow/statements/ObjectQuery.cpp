/*
 * Answers a program's questions about the main object set as text of at most 255 characters.
 * QueryObjectProperty first serves the codes that concern the whole set, then those that need an
 * existing object, and leaves the answer empty when there is nothing to tell. The helpers search
 * the set or format numbers into fixed forms. Nearly everything here only reads; the TARGET
 * property alone passes the object on to be updated before it answers.
 */
#include "kv/mainwindow/statements/ObjectQuery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kv/foundation/Checked.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/FrameClock.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace kv {

// While this is null, code 103 answers with an empty text.
const FrameClock* MainFrameClock = nullptr;

namespace {

// Right-aligned in 12 places, so 42 comes after ten blanks. The longest value, -2147483648, takes
// 11, so numbers set side by side keep at least one blank between them.
std::string Field12(int32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%12d", v);
  return b;
}

std::string RectText(const IRectObj& r) { return Field12(r.x1) + Field12(r.y1) + Field12(r.x2) + Field12(r.y2); }

bool ReadWholeNumber(std::string_view text, int32_t& v) {
  double d = 0;
  const std::string t = TrimText(text);
  // The character test refuses forms such as "1.5" or "1E3" that a real number could take. A
  // double holds each 32-bit number exactly, so the range test below is exact and makes the cast
  // valid.
  if (t.find_first_not_of("+-0123456789") != std::string::npos || !TryTextToReal(t, d)) return false;
  if (d < -2147483648.0 || d > 2147483647.0) return false;
  v = static_cast<int32_t>(d);
  return true;
}

std::string FindByTitle(const TKvObjSet& set, std::string_view text) {
  const std::string key = TextToUpper(text);
  int32_t found = 0, matches = 0;
  // Runs from the highest number down, so `found` is the highest match while the count goes on.
  // Titles equal at 4, 9 and 17 answer "!!! 3 17", a single match at 17 answers "17", and none
  // "0".
  for (int32_t i = set.Count; i >= 1; --i) {
    const TKvObject& o = *set.At(i);
    if (!o.Picture || TextToUpper(o.Picture->Title.Text) != key) continue;
    if (found == 0) found = i;
    ++matches;
  }
  if (matches > 1) return "!!! " + std::to_string(matches) + " " + std::to_string(found);
  return std::to_string(found);
}

// Also takes the highest number first, but stops there and does not report duplicates.
std::string FindByIdent(const TKvObjSet& set, std::string_view text) {
  const std::string key = TextToUpper(text);
  for (int32_t i = set.Count; i >= 1; --i)
    if (TextToUpper(set.At(i)->Ident) == key) return std::to_string(i);
  return "0";
}

std::string NamedProperty(TKvObjSet& set, TKvObject& o, std::string_view text) {
  const std::string name = TextToUpper(text);
  if (name == "SKIND") return std::to_string(o.SKind);
  if (name == "MOU") return std::to_string(o.Mouse);
  if (name == "TEMP") return std::to_string(o.Temp);
  if (name == "LIFE") return LongRealText(o.Life);
  if (name == "ALIVE") return o.SKind == 0 ? "1" : "*";
  if (name == "HEALTH") return RealToText(o.Health);
  if (name == "TEAM") return RealToText(o.Team);
  if (name == "AUTO") return o.AutoPlay ? "1" : "0";
  if (name == "VELOCITY") return RealToText(std::hypot(o.Velocity.x, o.Velocity.y));
  if (name == "VPEMOVIE") return o.Picture ? o.Picture->FileName : "";
  if (name == "TARGET") {
    // Resolved before the fields are read, so the answer reflects the target as it stands after
    // that call.
    ResolveTarget(set, o);
    return std::to_string(o.Target) + " " + RealToText(o.Speed) + " " + RealToText(o.HitDist);
  }
  if (name == "SLEEP") return o.Sleep || o.State == 7 ? "1" : "0";
  return {};
}

// Starts from the lowest number, unlike the two searches above, and puts a blank before it. No hit
// gives an empty text, not "0"; an unreadable coordinate counts as 0.
std::string ObjectAtPoint(const TKvObjSet& set, std::string_view text) {
  const TextSplit s = SplitTextFirstWord(text);
  int32_t x = 0, y = 0;
  ReadWholeNumber(s.head, x);
  ReadWholeNumber(s.tail, y);
  for (int32_t i = 1; i <= set.Count; ++i) {
    const TKvObject& o = *set.At(i);
    if (!o.Picture) continue;
    IRectObj r;
    MapIRectToWorld(o.Picture->HitRect, r);
    // The corners are sorted because the mapped rectangle may have them in either order. Points on
    // the edge count as inside.
    const int32_t x1 = std::min(r.x1, r.x2), x2 = std::max(r.x1, r.x2);
    const int32_t y1 = std::min(r.y1, r.y2), y2 = std::max(r.y1, r.y2);
    if (x >= x1 && x <= x2 && y >= y1 && y <= y2) return " " + std::to_string(i);
  }
  return {};
}

// -1 means there is no movie to count, which the caller leaves unanswered; a movie with 0 frames
// still answers "0".
int32_t FrameCount(const TKvObjSet& set, const TObjectPicture& p) {
  if (p.Kind == kPictureMovie && p.Movie) return p.Movie->Images.frameCount;
  if (p.Kind == kPictureMovieRef && p.MovieRef) {
    const TTranspMovie* m = ReferencedMovie(*p.MovieRef, &set);
    return m ? m->Images.frameCount : -1;
  }
  return -1;
}

}  // namespace

std::string LongRealText(double v) {
  // Must come first: printf's text for these values has no "E" for the code below to find.
  if (!std::isfinite(v)) return std::isnan(v) ? " Nan" : (v > 0 ? " +Inf" : " -Inf");
  char b[48];
  std::snprintf(b, sizeof b, "%.14E", v);
  std::string s = b;
  const size_t e = s.find('E');
  // Skips the "E" and its sign, so that zeros go in before the digits: 1.5 ends as "
  // 1.50000000000000E+0000".
  std::string exponent = s.substr(e + 2);
  while (exponent.size() < 4) exponent.insert(0, "0");
  s = s.substr(0, e + 2) + exponent;
  // A blank takes the place of the minus. Negative zero already carries a printed minus, hence the
  // signbit test.
  return v < 0 || std::signbit(v) ? s : " " + s;
}

void QueryObjectProperty(int32_t& object, std::string_view text, int32_t code, std::string& out) {
  out.clear();
  if (!ObjectSet) return;
  TKvObjSet& set = *ObjectSet;
  const int32_t n = object;
  TKvObject* o = set.At(n);
  const TObjectPicture* p = o ? o->Picture.get() : nullptr;
  switch (code) {
    case 1: out = FindByTitle(set, text); break;
    case 13: out = FindByIdent(set, text); break;
    case 15: {
      const auto count = static_cast<int32_t>(SelectedObjects.size());
      // Here `object` is a position in the selection, from 1. Any number outside it, such as 0,
      // asks for the size of the selection instead.
      out = std::to_string(n >= 1 && n <= count ? SelectedObjects[size_t(n - 1)] : count);
      break;
    }
    case 100: out = std::to_string(set.Count); break;
    case 101: out = std::to_string(set.Movies.size()); break;
    case 102:
      if (n >= 1 && n <= static_cast<int32_t>(set.MovieNames.size())) out = set.MovieNames[size_t(n - 1)];
      break;
    case 103:
      if (MainFrameClock) out = RealToText(std::clamp(MainFrameClock->averageFrameMs, 1.0, 100.0));
      break;
    default:
      // The codes below need an existing object, even 16, which then searches the entire set.
      if (!o) break;
      switch (code) {
        case 2: out = p ? p->Title.Text : ""; break;
        case 3: out = Field12(o->X) + Field12(o->Y); break;
        // Gives the inverse of the scale as a whole number: a scale of 0.25 answers 4.
        case 4:
          // A picture without a scale has no size to report.
          if (p && p->Scale > 0) out = std::to_string(RoundClampInt32(1 / p->Scale));
          break;
        case 5: out = p ? RectText(p->Bounds) : ""; break;
        case 6: out = p ? RectText(p->HitRect) : ""; break;
        case 7: out = o->CommandLine; break;
        case 8: out = p ? std::to_string(p->Kind) : ""; break;
        case 9: out = p ? p->FileName : ""; break;
        case 10: out = p ? std::to_string(p->Frame) : ""; break;
        case 11:
          if (p && FrameCount(set, *p) >= 0) out = std::to_string(FrameCount(set, *p));
          break;
        case 12: out = o->Ident; break;
        case 14: out = NamedProperty(set, *o, text); break;
        case 16: out = ObjectAtPoint(set, text); break;
        default: break;
      }
  }
  out = CutText(out, 255);
}

}  // namespace kv
