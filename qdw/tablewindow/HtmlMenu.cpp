/*
 * Turns a menu file into an HTML list of headings and their items. WriteHtmlMenu runs the steps:
 * the file is read line by line into an HtmlMenuList, links are added to the items, and the
 * finished text is written out. The links have to be made before HtmlMenuText, which copies them
 * as they are. A failed read sets the run error, and then nothing is written.
 */
#include "qdw/tablewindow/HtmlMenu.h"

#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "platform/TabBlanks.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/RunError.h"

namespace qdw {

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UrlEncode(std::string_view text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Unsigned, so that the shift gives an index of 0 to 15 for bytes from 128 up: byte 200
    // becomes %C8, a blank %20.
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// MENU File(1) gives the caption File, number 1 and no command: a heading. MENU Open(1,2) RUN
// gives Open, number 1 and the command RUN: an item. The outputs may be changed even when the
// result is false.
bool ParseHtmlMenuLine(std::string_view raw, std::string& caption, std::string& command, int32_t& menuNumber) {
  const std::string line = TrimBlanks(raw);
  if (line.empty() || line[0] == ':') return false;
  // Only the search uses the upper-cased copy; the parts are cut from line, so captions keep their
  // case. The offsets fit as long as both have the same length.
  const std::string upper = UpcaseCyrText(line);
  size_t at = upper.find("MENU");
  const size_t keyword = 4;  // both keywords are four bytes
  if (at == std::string::npos) {
    at = upper.find("\xCC\xC5\xCD\xDE");  // the Bulgarian keyword
    if (at == std::string::npos) return false;
  }
  const size_t from = at + keyword + 1;
  const std::string t = from < line.size() ? line.substr(from) : std::string();
  const size_t open = t.find('('), close = t.find(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  command = close + 1 < t.size() ? TrimBlanks(t.substr(close + 1)) : std::string();
  if (command == ":") command.clear();
  if (open > 0 && t[open - 1] == '@') return false;
  caption = TrimBlanks(t.substr(0, open));
  // A heading has one number and no comma; an item without a comma is skipped.
  size_t comma = t.find(',', open);
  if (comma == std::string::npos || comma > close) {
    // Turning away close < open keeps comma - open - 1 below from wrapping round.
    if (!command.empty() || close < open) return false;
    comma = close;
  }
  int32_t k = 0;
  if (!ReadIntegerText(TrimBlanks(t.substr(open + 1, comma - open - 1)), k)) return false;
  menuNumber = k;
  return !caption.empty() || !command.empty();
}

void AddHtmlMenuLine(HtmlMenuList& list, std::string_view line) {
  std::string caption, command;
  int32_t k = 0;
  if (!ParseHtmlMenuLine(line, caption, command, k)) return;
  const int32_t c = static_cast<int32_t>(list.size());
  // A number above the count of headings starts a new one, which takes the next place whatever the
  // number: after two headings, 3 and 7 both make the third. A line with a command is dropped
  // here, so a heading has to come before its items.
  if (k > c) {
    if (command.empty()) list.push_back({caption, {}});
  } else if (k >= 1) {
    list[static_cast<size_t>(k - 1)].items.push_back({caption, command, ""});
  }
}

void ReadHtmlMenuFile(HtmlMenuList& list, std::string_view menuFile) {
  std::string raw;
  if (platform::ReadWholeFile(menuFile, raw) != 0) {
    SetRunErrorWithText(34, menuFile);
    return;
  }
  platform::TabsAsBlanksInPlace(raw.data(), raw.size(), kQuoteMarks);
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t nl = raw.find('\n', pos);
    // A last line without a line end is still taken; pos then passes the size and ends the loop.
    if (nl == std::string::npos) nl = raw.size();
    std::string line = raw.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    AddHtmlMenuLine(list, line);
    pos = nl + 1;
  }
}

void MakeHtmlMenuLinks(HtmlMenuList& list, std::string_view sessionId) {
  // The ampersands are already escaped, because HtmlMenuText puts the link into the attribute
  // without HtmlEscape. UrlEncode leaves no quote or ampersand in the values.
  const std::string prefix = "wqd.rws?sessionid=" + UrlEncode(sessionId) + "&amp;execute=1&amp;co=2&amp;";
  for (HtmlMenuTop& top : list)
    for (HtmlMenuItem& item : top.items) item.link = item.command.empty() ? "#" : prefix + "&amp;com=" + UrlEncode(item.command);
}

std::string HtmlMenuText(const HtmlMenuList& list) {
  std::string out = "<ul id=\"menu\">\r\n";
  for (const HtmlMenuTop& top : list) {
    // An empty name ends the menu, and later headings are left out.
    if (top.name.empty()) break;
    out += "<li>\r\n";
    out += "<!--[if lte IE 6]><a href=\"#nogo\"><table><tr><td><![endif]-->\r\n";
    out += "<dl class=\"gallery\">\r\n";
    out += "<dt class=\"one\"><a href=\"#\">" + HtmlEscape(top.name) + "</a></dt>\r\n";
    for (const HtmlMenuItem& item : top.items) {
      if (item.caption == "-") out += "<dd class=\"line\">&nbsp;</dd>\r\n";
      else out += "<dd><a href=\"" + item.link + "\">" + HtmlEscape(item.caption) + "</a></dd>\r\n";
    }
    out += "</dl>\r\n";
    out += "<!--[if lte IE 6]></td></tr></table></a><![endif]-->\r\n";
    out += "</li>\r\n";
  }
  out += "</ul>\r\n";
  return out;
}

void WriteHtmlMenuFile(const HtmlMenuList& list, std::string_view outputFile) {
  if (const int io = platform::WriteFileReplacing(outputFile, HtmlMenuText(list))) SetRunWriteError(outputFile, io);
}

void WriteHtmlMenu(std::string_view menuFile, std::string_view sessionId, std::string_view outputFile) {
  HtmlMenuList list;
  ReadHtmlMenuFile(list, menuFile);
  // An error set before the call stops the writing too, and the output file stays as it was.
  if (!IsRunErrorSet()) {
    MakeHtmlMenuLinks(list, sessionId);
    WriteHtmlMenuFile(list, outputFile);
  }
}

}  // namespace qdw
