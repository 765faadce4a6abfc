#pragma once
// A menu file published as an HTML fragment: a two-level drop-down list whose items
// link to the web script, so a web front end runs the same commands as the window.
// Captions are escaped and commands percent-encoded, so any menu text makes valid HTML.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qdw {

struct HtmlMenuItem {
  std::string caption;
  std::string command;
  std::string link;
};

struct HtmlMenuTop {
  std::string name;
  std::vector<HtmlMenuItem> items;
};

using HtmlMenuList = std::vector<HtmlMenuTop>;

// A menu line: valid, with caption, command and menu number.
bool ParseHtmlMenuLine(std::string_view line, std::string& caption, std::string& command, int32_t& menuNumber);
void AddHtmlMenuLine(HtmlMenuList& list, std::string_view line);
void ReadHtmlMenuFile(HtmlMenuList& list, std::string_view menuFile);  // run error 34 on failure
void MakeHtmlMenuLinks(HtmlMenuList& list, std::string_view sessionId);
std::string HtmlMenuText(const HtmlMenuList& list);  // the fragment, CR LF line ends
void WriteHtmlMenuFile(const HtmlMenuList& list, std::string_view outputFile);  // run error 26
void WriteHtmlMenu(std::string_view menuFile, std::string_view sessionId, std::string_view outputFile);

// Shared by the HTML writers.
std::string HtmlEscape(std::string_view text);
std::string UrlEncode(std::string_view text);

}  // namespace qdw
