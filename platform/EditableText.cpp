/*
 * Turns a file's bytes into CR LF joined text and back. Reading strips the line ends, applies both
 * limits and records the form; unless a cut or mixed line ends have settled the answer, it then
 * runs the save conversion and compares the result with the input. The two functions must
 * therefore change together.
 */
#include "platform/EditableText.h"

#include <string>

namespace platform {

std::string SavedTextBytes(std::string_view text, const TextFileForm& form) {
  std::string out;
  out.reserve(text.size() + 2);
  // In LF form only a CR right before an LF is dropped; any other CR is text and stays.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(form.lfLineEnds && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  if (form.finalLineBreak) out += form.lfLineEnds ? "\n" : "\r\n";
  return out;
}

std::string TakeEditableText(std::string_view raw, bool complete, size_t lineLimit, size_t textLimit,
                             std::string& t, TextFileForm& form) {
  t.clear();
  form = {};
  bool cut = !complete, sawLf = false, sawCrLf = false;
  size_t pos = 0;
  while (pos < raw.size()) {
    const size_t nl = raw.find('\n', pos);
    size_t end = nl == std::string_view::npos ? raw.size() : nl;
    const bool crlf = nl != std::string_view::npos && end > pos && raw[end - 1] == '\r';
    if (nl != std::string_view::npos) (crlf ? sawCrLf : sawLf) = true;
    if (crlf) --end;
    std::string_view line = raw.substr(pos, end - pos);
    if (line.size() > lineLimit) line = line.substr(0, lineLimit), cut = true;
    if (t.size() + line.size() >= textLimit) {
      // The text is held to textLimit - 1 bytes: with a limit of 10 and 6 held, a 5-byte line
      // gives its first 3.
      t.append(line.substr(0, textLimit - 1 - t.size()));
      cut = true;
      break;
    }
    t.append(line);
    pos = nl == std::string_view::npos ? raw.size() : nl + 1;
    if (pos >= raw.size()) {
      form.finalLineBreak = nl != std::string_view::npos;
      break;
    }
    // No line break after a line cut at the limit: the text stays below it.
    if (t.size() + 2 >= textLimit) {
      cut = true;
      break;
    }
    t += "\r\n";
  }
  form.lfLineEnds = sawLf && !sawCrLf;
  if (cut) return "(> " + std::to_string(lineLimit) + " / " + std::to_string(textLimit) + ")";
  if (sawLf && sawCrLf) return "(LF / CR LF)";
  if (SavedTextBytes(t, form) != raw) return "(CR)";
  return {};
}

}  // namespace platform
