/*
 * Writes a program text as a preformatted HTML page. ProgramTextToHtml reads the program through
 * an editor buffer and passes each line to ConvertProgramLineToHtml, which scans it once from left
 * to right and wraps the parts it recognises in font tags. No state passes from one line to the
 * next, so a remark or string ends with its line at the latest. Both loops stop once a run error
 * is set.
 */
#include "qdw/tablewindow/ProgramHtml.h"

#include "platform/ReplaceFile.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/FuncObj.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/tablewindow/EditorBuffer.h"
#include "qdw/tablewindow/HtmlMenu.h"

namespace qdw {

namespace {

constexpr const char* kRemarkColour = "C0C0C0";
constexpr const char* kStringColour = "FFFF40";
constexpr const char* kNumberColour = "D0FFD0";
constexpr const char* kWordColour = "FFFFD0";
constexpr const char* kFunctionColour = "FFFFFF";

std::string FontTag(const char* colour) { return std::string("<font color=\"#") + colour + "\">"; }

// Codes from 192 up are the Cyrillic letters of windows-1251, the character set the page declares.
// The parameter is unsigned because a signed char would hold these codes as negative numbers and
// fail the test.
bool IsHtmlLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192; }
bool IsDelimiter(char c) { return c == ' ' || c == '(' || c == '='; }

// The last character of the output as the text had it before escaping.
char LastPlain(const std::string& out, char lastPlain) { return out.empty() ? '\0' : lastPlain; }

}  // namespace

std::string ConvertProgramLineToHtml(std::string_view line) {
  std::string w = TrimBlanksSide(line, 2);
  std::string out;
  char last = '\0';  // last text character appended, unescaped
  // Never both true: a remark starts only outside a string, and once it has started the quote
  // branch is out of reach. One closing font tag at the end is therefore enough.
  bool inRemark = false, inString = false;
  auto copy = [&](std::string_view text) {
    out += HtmlEscape(text);
    if (!text.empty()) last = text.back();
  };
  size_t p = 0;
  const size_t n = w.size();
  while (p < n && !IsRunErrorSet()) {
    const char c = w[p];
    if (!inRemark && !inString && c == ':') {
      inRemark = true;
      out += FontTag(kRemarkColour);
    } else if (inRemark) {
    } else if (c == '\'') {
      if (!inString) {
        out += FontTag(kStringColour);
        copy("'");
      } else {
        copy("'");
        out += "</font>";
        // This mark is neither a delimiter, a letter nor an underscore, so a word that touches a
        // coloured part stays plain.
        last = '>';
      }
      inString = !inString;
      ++p;
      continue;
    } else if (c == ' ' || inString) {
    } else {
      size_t q = p;
      while (q < n && ((w[q] >= '0' && w[q] <= '9') || w[q] == '.')) ++q;
      if (q > p) {
        // Digits that run into a letter or underscore belong to a name: in 12AB the scan stops at
        // A and 12 is not coloured as a number. At the line's end there is no next character, so
        // the one before the digits decides; for a line that is just 42 that is the zero
        // character, and 42 counts as a number.
        const bool number = q < n ? !(w[q] == '_' || IsHtmlLetter(static_cast<unsigned char>(w[q])))
                                  : !(LastPlain(out, last) == '_' || IsHtmlLetter(static_cast<unsigned char>(LastPlain(out, last))));
        if (number) {
          out += FontTag(kNumberColour);
          copy(std::string_view(w).substr(p, q - p));
          out += "</font>";
          last = '>';
          p = q;
          continue;
        }
      }
      std::string word, rest;
      SplitCommandWord(std::string_view(w).substr(p), word, rest);
      if (!word.empty()) {
        const std::string upper = UpcaseCyrText(word);
        const bool command = LookupCommandWord(upper) > 0 || LookupSubWord(upper) > 0;
        const bool function = !command && FunctionTable && FindFunctionName(*FunctionTable, upper) > 0;
        const size_t after = p + word.size();
        const bool delimited = (out.empty() || IsDelimiter(last)) && (after >= n || IsDelimiter(w[after]));
        if ((command || function) && delimited) {
          out += FontTag(command ? kWordColour : kFunctionColour);
          out += "<b>";
          copy(word);
          out += "</b></font>";
          last = '>';
          p = after;
          continue;
        }
      }
    }
    // Whatever was not recognised advances by one character only. If XFOR is no known word, X is
    // copied and FOR is then tried with X before it, which is no delimiter, so a word inside a
    // longer one stays plain.
    copy(std::string_view(&w[p], 1));
    ++p;
  }
  // A string left open at the line's end is closed, so the page stays well formed.
  if (inRemark || inString) out += "</font>";
  return out;
}

void ProgramTextToHtml(std::string_view programFile, std::string_view outputFile) {
  const std::string output = outputFile.empty() ? std::string("RESULT_FILE.HTM") : std::string(outputFile);
  platform::ReplaceFile file;
  if (!file.Begin(output)) return SetRunWriteError(output, file.IoResult());
  EditorTextBufObj text;
  EditBufOpen(text, programFile);
  std::string page =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
      "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"><TITLE>" +
      HtmlEscape(programFile) +
      "</TITLE></HEAD>\r\n"
      "<body bgcolor=\"#6080A0\" text=\"#FFFFFF\" link=#FFFFFF alink=\"#FFFFFF\" vlink=\"#FFFFFF\">\r\n"
      "<PRE>\r\n";
  bool ok = file.Write(page);
  EditBufRewind(text);
  while (ok && !text.endFlag && !IsRunErrorSet()) {
    ok = file.Write(ConvertProgramLineToHtml(EditBufReadLine(text)) + "\r\n");
  }
  EditBufFree(text);
  // The closing tags are tried even after a failed line, but the earlier failure is kept, so such
  // a page is not committed.
  ok = file.Write(std::string("</PRE></BODY></HTML>\r\n")) && ok;
  if (!ok || !file.Commit()) {
    const int io = file.IoResult();
    file.Abort();
    SetRunWriteError(output, io);
  }
  RecordedIoError = 0;
}

void WriteMenuFileHtml(std::string_view menuFile, std::string_view text, std::string_view outputFile) {
  const std::string m(menuFile), t(text), o(outputFile);
  WriteHtmlMenu(m, t, o);
}

}  // namespace qdw
