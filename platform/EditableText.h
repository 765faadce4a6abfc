#pragma once
// The text editors hold a file as lines joined by CR LF, each line and the whole within
// the editor's limits. Reading notes how the file's bytes differ from that form (LF line
// ends, a final line break) so that saving writes the same bytes back, and tells when
// the file cannot be held unchanged (a line or the text too long, mixed or bare CR line
// ends): such a file must not be saved over itself.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct TextFileForm {
  bool finalLineBreak = false;  // the file ended with a line break the text leaves out
  bool lfLineEnds = false;      // the file's lines end with LF alone
};

// Fills `text` (emptied first) and `form` from the file's bytes; `complete` is false
// when `raw` holds only the start of the file. Returns the empty text when saving the
// text would give back `raw`, else a short reason for the user: the limits, as in
// "(> 255 / 65000)", "(LF / CR LF)" or "(CR)".
std::string TakeEditableText(std::string_view raw, bool complete, size_t lineLimit, size_t textLimit,
                             std::string& text, TextFileForm& form);

// The bytes a save writes for the text in the file's form.
std::string SavedTextBytes(std::string_view text, const TextFileForm& form);

}  // namespace platform
