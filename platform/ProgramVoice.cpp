/*
 * Holds one voice for the whole process: each setting replaces the last, and without a `says` the
 * English text returns unchanged.
 */
#include "platform/ProgramVoice.h"

#include <utility>

namespace platform {

namespace {

ProgramVoice voice;

}  // namespace

void SetProgramVoice(ProgramVoice v) { voice = std::move(v); }

std::string ProgramSays(const char* english, const char* bulgarian) {
  return voice.says ? voice.says(english, bulgarian) : std::string(english);
}

std::string ProgramName() { return voice.program; }

}  // namespace platform
