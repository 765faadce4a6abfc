#pragma once
// The current table as an HTML 4.01 Transitional page in windows-1251: one HTML row per
// table row, or (grouped) one HTML row per run of table rows between delimiter rows, the
// run's lines joined by line breaks inside each cell. Cell texts are escaped, so a cell
// never becomes markup.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

constexpr int32_t kHtmlColumnLimit = 179;

struct HtmlExportOptions {
  std::string style, id;
  int32_t size = 8;
  int32_t textColor = 0;
  int32_t backColor = 0xFFFFFF;
  int32_t borderWidth = 0;
  int32_t borderColor = 0;
  int32_t cellBorderWidth = 1;
  int32_t cellBorderColor = 0;
  int32_t tableOnly = 0;
  std::string rowDelimiter = "@";
  std::string emptySymbol = "_";
  std::string cellAlign, vAlign;
  std::array<int32_t, kHtmlColumnLimit + 1> columnWidth{};
  std::array<char, kHtmlColumnLimit + 1> columnAlign{};
  std::array<char, kHtmlColumnLimit + 1> columnBreaks{};
};

extern HtmlExportOptions HtmlOptions;

void ResetHtmlExportOptions();
// An unknown key does nothing; "DEFAULT" resets everything.
void SetHtmlExportOption(std::string_view key, std::string_view value);
// A size text that is an integer becomes the "SIZE" option first. Run error
// "disk error " + I/O code when the page cannot be written.
void WriteHtmlTable(std::string_view fileName, std::string_view sizeText);
// "&", "<", ">" and both quotes as character references.
std::string EscapeHtmlText(std::string_view text);

}  // namespace qdw
