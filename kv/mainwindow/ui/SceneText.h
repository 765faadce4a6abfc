#pragma once
// Text of the scene objects in real fonts: installs the hook through which movie texts
// are measured and written into their bitmaps.

namespace kv {

void InstallSceneTextHooks();
void RemoveSceneTextHooks();

}  // namespace kv
