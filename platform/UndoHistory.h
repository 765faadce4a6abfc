#pragma once
// The editors' one step back and one step forward. Each edit keeps the state it leaves;
// undo puts that back and keeps the state it left for redo, so undo and redo take turns
// over the last step. A new edit forgets what an undo took back: it cannot be put back
// over the new one.
#include <optional>
#include <utility>

namespace platform {

template <typename State>
class UndoHistory {
 public:
  bool CanUndo() const { return undo_.has_value(); }
  bool CanRedo() const { return redo_.has_value(); }

  // A new step; `before` is the state it leaves.
  void Take(State before) {
    redo_.reset();
    undo_ = std::move(before);
  }
  // `now` becomes the state before the last step; what it held waits for Redo.
  bool Undo(State& now) { return Turn(undo_, redo_, now); }
  // `now` becomes the state the last undo left; what it held waits for Undo.
  bool Redo(State& now) { return Turn(redo_, undo_, now); }

  // The state an undo would put back, or none.
  const State* Before() const { return undo_ ? &*undo_ : nullptr; }
  State* Before() { return undo_ ? &*undo_ : nullptr; }
  // The state a redo would put back, or none.
  const State* After() const { return redo_ ? &*redo_ : nullptr; }
  State* After() { return redo_ ? &*redo_ : nullptr; }

  void DropRedo() { redo_.reset(); }
  void Clear() {
    undo_.reset();
    redo_.reset();
  }

 private:
  static bool Turn(std::optional<State>& from, std::optional<State>& to, State& now) {
    if (!from) return false;
    State back = std::move(*from);
    from.reset();
    to = std::exchange(now, std::move(back));
    return true;
  }

  std::optional<State> undo_, redo_;
};

}  // namespace platform
