#pragma once
// The process-wide containers of the foundation, created at system start before any
// error can be posted and freed last at shut-down.
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/core/TailObj.h"

namespace qdw {

constexpr int kRecentListCount = 7;
constexpr int kRecentListSize = 32;
constexpr int kKeyedTextSize = 260;  // 32-bit key + 256-byte text
constexpr int kRequestLineSize = 512;

// Input histories: command window, expression window, table search (two), text search
// and replace (two), free nomenclature. Index 1 to 7.
extern HardStack* RecentLists[kRecentListCount + 1];
extern HardStack* UserEventStack;  // recorded macro events
extern HardStack* KeyedTexts;      // texts stored by number
extern TailObj* RequestQueue;      // network lines waiting for the idle handler

void CreateFoundationStacks();
void FreeFoundationStacks();

}  // namespace qdw
