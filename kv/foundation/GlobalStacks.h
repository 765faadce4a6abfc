#pragma once
// The stacks created once at start-up and freed at the very end of shut-down, and the
// save stack of the main chart's draw-enabled flag.
#include <array>
#include <cstdint>
#include <memory>

#include "kv/foundation/HardStack.h"

namespace kv {

// ErrorTextStack (Errors.h) is created first, by CreateGlobalStacks as well.
extern std::array<std::unique_ptr<HardStack>, 3> MenuCommandStacks;  // 100 x 256
extern std::array<std::unique_ptr<HardStack>, 5> EditorStateStacks;  // 32 x 256
extern std::unique_ptr<HardStack> CommandHistoryStack;               // 32 x 256
extern std::unique_ptr<HardStack> RunFrameStack;                     // 10000 x 276
extern std::unique_ptr<HardStack> ExpressionSaveStack;               // 300 x 404
extern std::unique_ptr<HardStack> PictureNameStack;                  // 100 x 256
extern std::unique_ptr<HardStack> NetHandlerStack;                   // 300 x 260
extern std::unique_ptr<HardStack> TimedMessageStack;                 // 25 x 256

void CreateGlobalStacks();
void FreeGlobalStacks();

// 1 while the main chart view redraws.
extern uint8_t DrawEnabled;
// Saves DrawEnabled with a reason code and sets it; pops restore it. An unmatched pop
// posts an internal error and leaves the flag alone.
void PushDrawEnabled(uint8_t value, int32_t reason);
void PopDrawEnabled();

}  // namespace kv
