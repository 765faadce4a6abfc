#pragma once
// The scene-object statement of programs: an object number, a command code and a
// parameter text change one object of the main set (or, for codes 100 and 101 with no
// object, load or drop a movie the set shares). Failures are set as the current error.
// Also navigation mode: one movie object steered from the keyboard.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

struct TKvObject;

void ExecObjectCommand(int32_t object, int32_t code, std::string_view parameter);

// "NAME[:colour]": the collection NAME.VPE loaded (or loaded again) into the set's movies.
// A missing file or a full list does nothing.
void LoadSetMovie(std::string_view word);
void UnloadSetMovie(std::string_view word);
// Words: entry (0..4, 6, 7 a state, 5 the explosion), file, rate, colour, sound.
void SetObjectMovieEntry(TKvObject& o, std::string_view text);

// Set by a program: the health bar of a unit of `team` at the chart point.
struct UnitReportRec {
  uint8_t flag = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t team = 0;
};
extern UnitReportRec UnitReport;

extern int32_t NavRequest;     // the position asked for; 0 none
extern std::string NavIdent;   // the navigated object, found again after a reload
extern uint8_t NavigationMode;
struct NavigationStateRec {
  double speedStep = 0;
  double angleStep = 0;
  int32_t position = 0;
  int32_t frames = 0;
  int32_t frame = 0;
  TKvObject* object = nullptr;
  uint8_t moved = 0;
};
extern NavigationStateRec NavigationState;
// The timer interval the main window is to run at (normal or navigation).
extern int32_t NavigationTimerInterval;

void StartNavigation();
// The movie frame that shows the navigated object's heading.
void SelectNavigationFrame();

// Chart units per second that the steered object can reach.
constexpr double kNavigationMaxSpeedPerSecond = 99000000.0;
// The navigated object while it is still the one navigation started on; else null.
TKvObject* NavigatedObject();
// One idle step of the navigated object along its velocity; `centreView` follows it
// when it has left the view origin. Nothing without a navigated object.
void StepNavigation(const std::function<void(int32_t x, int32_t y)>& centreView);
// Arrow keys (virtual key codes 37..40) turn and speed the navigated object; true when
// the key was one of them.
bool NavigationKey(int32_t key);

}  // namespace kv
