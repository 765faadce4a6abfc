#pragma once
// Lines people write by hand (programs, command lines, menus, dialog forms, configurations)
// are indented and spaced with tabs as often as with blanks: outside quotes a tab is read
// as the blank it stands for; inside quotes it stays part of the text. `quotes` holds the
// quote marks of the language ("'" for Kv, "'\"" for QdW); a quote opened stays open to
// the line's end at most.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The line with its tabs outside quotes as blanks.
std::string TabsAsBlanks(std::string_view line, std::string_view quotes);
// The same over a whole text in place, line by line (CR and LF end a line).
void TabsAsBlanksInPlace(char* text, size_t size, std::string_view quotes);

}  // namespace platform
