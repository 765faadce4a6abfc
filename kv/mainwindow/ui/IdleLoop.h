#pragma once
// The main window's idle pass and frame clock. The pass runs once the event queue has
// emptied while work remains, and at the latest on the clock's tick (loops that process
// events without ever blocking never announce an empty queue); it never runs inside
// itself. A frame that is wanted (a moving scene, a chart to paint again) has its pass
// once the frame interval has passed since the last pass: a pass sooner would find it not
// yet due and put it off again. While a program runs no pass runs: its statements see
// the scene and the queues as they left them, however often it lets the window's events in.
#include <QObject>

#include <cstdint>
#include <functional>

class QTimer;

namespace kv {

class IdleLoop : public QObject {
 public:
  struct Hooks {
    std::function<void()> pass;          // the idle work
    std::function<bool()> workRemains;   // another pass is wanted at once
    std::function<bool()> frameWanted;   // another pass is wanted when a frame is due
    std::function<double()> frameDueIn;  // ms until the frame clock has a frame due (< 0: due)
    std::function<void()> tick;          // the clock's own work on every tick
    std::function<bool()> held;          // no pass runs meanwhile (a program runs)
  };

  IdleLoop(QObject* parent, Hooks hooks);

  // Passes run between Start and Stop; the clock ticks every `intervalMs`.
  void Start(int32_t intervalMs);
  void Stop();
  // Work has arrived: the next empty queue runs a pass.
  void Wake() { awake_ = true; }
  bool InPass() const { return inPass_; }
  QTimer* Clock() const { return clock_; }

 private:
  void Post();
  bool Held() const { return hooks_.held && hooks_.held(); }
  void RunPass();
  void Tick();
  void FrameTimeout();

  Hooks hooks_;
  QTimer* clock_;
  QTimer* frameDue_;
  bool running_ = false;
  bool awake_ = true;
  bool posted_ = false;
  bool ranSinceTick_ = false;
  bool inPass_ = false;
};

}  // namespace kv
