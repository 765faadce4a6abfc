/*
 * Creates the process-wide containers and frees them in reverse order. ErrorStack comes first and
 * goes last, because texts posted while it is null are lost.
 */
#include "qdw/foundation/core/FoundationStacks.h"

#include "qdw/foundation/core/ErrorStack.h"

namespace qdw {

HardStack* RecentLists[kRecentListCount + 1] = {};
HardStack* UserEventStack = nullptr;
HardStack* KeyedTexts = nullptr;
TailObj* RequestQueue = nullptr;

void CreateFoundationStacks() {
  FreeFoundationStacks();  // a second start must not leak the first set
  ErrorStack = NewHardStack(kErrorStackSize, 256);
  for (int i = 1; i <= kRecentListCount; ++i) RecentLists[i] = NewHardStack(kRecentListSize, 256);
  // 8000 x 12 bytes would pass the block limit, so HardStackInit lowers the capacity to 5416
  // (64,992 bytes).
  UserEventStack = NewHardStack(8000, 12);
  KeyedTexts = NewHardStack(200, kKeyedTextSize);
  RequestQueue = new TailObj;
  TailObjInit(*RequestQueue, 100, kRequestLineSize);
}

void FreeFoundationStacks() {
  if (RequestQueue) {
    TailObjDone(*RequestQueue);
    delete RequestQueue;
    RequestQueue = nullptr;
  }
  FreeHardStack(KeyedTexts);
  FreeHardStack(UserEventStack);
  for (int i = kRecentListCount; i >= 1; --i) FreeHardStack(RecentLists[i]);
  FreeHardStack(ErrorStack);
}

}  // namespace qdw
