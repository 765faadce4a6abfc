/*
 * Owns the program-wide stacks and saves and restores DrawEnabled around nested changes.
 * CreateGlobalStacks must be paired with FreeGlobalStacks, since NewHardStack refuses a pointer
 * that already holds a stack. The draw-enabled stack stands apart: the first push or pop makes it,
 * so it works before the others exist, and FreeGlobalStacks releases it with them.
 */
#include "kv/foundation/GlobalStacks.h"

#include <cstring>

#include "kv/foundation/Errors.h"

namespace kv {

std::array<std::unique_ptr<HardStack>, 3> MenuCommandStacks;
std::array<std::unique_ptr<HardStack>, 5> EditorStateStacks;
std::unique_ptr<HardStack> CommandHistoryStack;
std::unique_ptr<HardStack> RunFrameStack;
std::unique_ptr<HardStack> ExpressionSaveStack;
std::unique_ptr<HardStack> PictureNameStack;
std::unique_ptr<HardStack> NetHandlerStack;
std::unique_ptr<HardStack> TimedMessageStack;

uint8_t DrawEnabled = 0;

namespace {

std::unique_ptr<HardStack> gDrawEnabledStack;

// Copied to and from the stack as raw bytes, hence the explicit padding and the size check below.
struct DrawEnabledRecord {
  uint8_t saved;
  uint8_t pad[3];
  int32_t reason;
};
static_assert(sizeof(DrawEnabledRecord) == 8);

void DrawEnabledStackOnFirstUse() {
  if (!gDrawEnabledStack) NewHardStack(gDrawEnabledStack, 10, sizeof(DrawEnabledRecord));
}

// FreeHardStack posts an error on a null pointer; the test lets shut-down run when some stacks
// were never made.
void FreeIfHeld(std::unique_ptr<HardStack>& var) {
  if (var) FreeHardStack(var);
}

}  // namespace

void CreateGlobalStacks() {
  // Texts pushed before start-up already made the error stack; they are kept.
  if (!ErrorTextStack) NewHardStack(ErrorTextStack, kErrorStackCapacity, kErrorTextItemSize);
  for (auto& s : MenuCommandStacks) NewHardStack(s, 100, 256);
  for (auto& s : EditorStateStacks) NewHardStack(s, 32, 256);
  NewHardStack(CommandHistoryStack, 32, 256);
  NewHardStack(RunFrameStack, 10000, 276);
  NewHardStack(ExpressionSaveStack, 300, 404);
  NewHardStack(PictureNameStack, 100, 256);
  NewHardStack(NetHandlerStack, 300, 260);
  NewHardStack(TimedMessageStack, 25, 256);
}

void FreeGlobalStacks() {
  FreeIfHeld(ErrorTextStack);
  for (auto& s : MenuCommandStacks) FreeIfHeld(s);
  for (auto& s : EditorStateStacks) FreeIfHeld(s);
  FreeIfHeld(CommandHistoryStack);
  FreeIfHeld(RunFrameStack);
  FreeIfHeld(ExpressionSaveStack);
  FreeIfHeld(PictureNameStack);
  FreeIfHeld(NetHandlerStack);
  FreeIfHeld(TimedMessageStack);
  FreeIfHeld(gDrawEnabledStack);
}

// With the flag at 1, pushing 0 stores 1 and sets 0, and the matching pop brings back 1.
void PushDrawEnabled(uint8_t value, int32_t reason) {
  DrawEnabledStackOnFirstUse();
  DrawEnabledRecord r{};
  r.saved = DrawEnabled;
  r.reason = reason;
  // A refused push must leave the flag alone, or the matching pop restores a value
  // that was never saved.
  if (gDrawEnabledStack->count >= gDrawEnabledStack->capacity) {
    PushHardStack(*gDrawEnabledStack, &r);  // posts the overflow
    return;
  }
  PushHardStack(*gDrawEnabledStack, &r);
  DrawEnabled = value;
}

void PopDrawEnabled() {
  DrawEnabledStackOnFirstUse();
  // Tested first because PopHardStack reports no result: on an empty stack r would stay zeroed and
  // switch the flag off.
  if (gDrawEnabledStack->count == 0) {
    PopHardStack(*gDrawEnabledStack, nullptr, false);  // posts the underflow
    return;
  }
  DrawEnabledRecord r{};
  PopHardStack(*gDrawEnabledStack, &r, true);
  DrawEnabled = r.saved;
}

}  // namespace kv
