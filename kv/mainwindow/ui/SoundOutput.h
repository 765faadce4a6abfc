#pragma once
// The scene's sounds on the default audio output: the sound hook plays files through the
// scene's mixer, and the output is opened with the first sound that plays.

namespace kv {

void InstallSceneSound();
// Closes the output and forgets the sounds.
void RemoveSceneSound();
// Whether an output device is taking the mixed sound.
bool SceneSoundOutputOpen();

}  // namespace kv
