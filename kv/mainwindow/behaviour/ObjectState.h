#pragma once
// The state of a scene object as running copies of the program send it to each other: a
// short text of 18 fields, each followed by ";", and its application to the local copy of
// the same object. Received texts are outside input: any field may be missing or bad.
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/graphics/PlaneGeometry.h"

namespace kv {

struct TKvObject;
struct TKvObjSet;

constexpr int32_t kClockState = 101;

struct ObjectStateRec {
  std::string Ident;
  std::string TargetIdent;
  RealPoint RealPos;
  RealPoint Velocity;
  RealPoint Goal;
  uint8_t Living = 0;
  uint8_t AutoPlay = 0;
  uint8_t Sleep = 0;
  double Age = 0;  // a clock's counter
  double Life = 0;
  double Health = 0;
  double Angle = 0;
  double Transparency = 0;
  double ScaleRate = 0;
  double FadeRate = 0;
  int32_t SKind = 0;
  int32_t Team = 0;
  int32_t State = 0;
};

// Set by the program: a value above 0 mirrors received places through the origin (the
// other player sees the field from the opposite side).
extern double MirrorSquare[2];

// Set by the program: a state goes out on one step in this many (0 and 1: every step).
extern int32_t RandomUdpDivisor;

ObjectStateRec MakeObjectState(const TKvObject& o);
// " S " and the fields, reals with one decimal, booleans as -1 and 0.
std::string FormatObjectState(const ObjectStateRec& r);

// On the steps of an object that sends its state, while UDP messaging is open: before the
// partners have agreed to exchange, now and then an offer to; then the state itself.
void OfferObjectState(const TKvObject& o);

// Applies a received state, the text after its Ident field, to the object at `position`
// of the main set; events follow for a hit, a death, a sleeping own unit nearby and a
// clock that was overtaken.
void ApplyObjectState(int32_t position, std::string_view text, double nowMs);

}  // namespace kv
