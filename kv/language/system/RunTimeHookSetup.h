#pragma once
// Filling the hook table with the services the run-time system serves itself.
namespace kv {

// The run-time system's own slots. Services that are not in the program yet get stand-ins
// that find nothing and report a run that cannot happen as the current error, so that a
// caller never calls an empty slot that it is entitled not to test.
void SetRunTimeHooks();

}  // namespace kv
