#pragma once
// The entry points of the sound module (kvsound.so beside the program): the audio output
// on Qt Multimedia, kept out of the program so that only a run that plays a sound loads
// Qt Multimedia and the sound system's libraries.
#include <cstddef>
#include <cstdint>

extern "C" {

// Fills `frames` stereo frames of 16-bit samples.
using KvSoundMixProc = void (*)(int16_t* out, size_t frames);
// The default output taking the mixer's stream at `rate`; null when the machine has no
// device for it.
using KvSoundOpenProc = void* (*)(int rate, KvSoundMixProc mix);
using KvSoundCloseProc = void (*)(void* output);

}
