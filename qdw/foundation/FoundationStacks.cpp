/*
 * Creates and releases the process-wide stacks and the request queue as one set. Creation first
 * frees the existing set, and freeing runs in reverse order and nulls each pointer, so either call
 * may be repeated, though stored contents are lost.
 */
#include "qdw/foundation/FoundationStacks.h"

#include "qdw/foundation/ErrorStack.h"

namespace qdw {

// Slots 1 to kRecentListCount are filled; slot 0 stays null, hence the one extra element.
HardStack* RecentLists[kRecentListCount + 1] = {};
HardStack* UserEventStack = nullptr;
HardStack* KeyedTexts = nullptr;
TailObj* RequestQueue = nullptr;

namespace {

HardStack* NewStack(int capacity, int itemSize) {
  auto* s = new HardStack;
  HardStackInit(*s, capacity, itemSize);
  return s;
}

void FreeStack(HardStack*& s) {
  if (!s) return;
  HardStackDone(*s);
  delete s;
  s = nullptr;
}

}  // namespace

void CreateFoundationStacks() {
  FreeFoundationStacks();  // a second start must not leak the first set
  ErrorStack = NewStack(kErrorStackSize, 256);
  for (int i = 1; i <= kRecentListCount; ++i) RecentLists[i] = NewStack(kRecentListSize, 256);
  UserEventStack = NewStack(8000, 12);
  KeyedTexts = NewStack(200, kKeyedTextSize);
  RequestQueue = new TailObj;
  TailObjInit(*RequestQueue, 100, kRequestLineSize);
}

void FreeFoundationStacks() {
  if (RequestQueue) {
    TailObjDone(*RequestQueue);
    delete RequestQueue;
    RequestQueue = nullptr;
  }
  FreeStack(KeyedTexts);
  FreeStack(UserEventStack);
  for (int i = kRecentListCount; i >= 1; --i) FreeStack(RecentLists[i]);
  FreeStack(ErrorStack);
}

}  // namespace qdw
