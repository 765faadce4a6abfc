#pragma once
// The language the running program speaks to its person, for the texts of this layer (why
// an outside program cannot start, what an end from outside kept): each program says at
// its start how it chooses between an English and a Bulgarian text.
#include <functional>
#include <string>

namespace platform {

struct ProgramVoice {
  const char* program = "";  // "kv", "qdw": how its lines on the standard error stream begin
  std::function<std::string(const char* english, const char* bulgarian)> says;  // cp1251 back
};
void SetProgramVoice(ProgramVoice voice);

// The English text until a program has said otherwise; `bulgarian` is UTF-8.
std::string ProgramSays(const char* english, const char* bulgarian);
std::string ProgramName();

}  // namespace platform
