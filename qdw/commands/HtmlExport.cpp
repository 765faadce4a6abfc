/*
 * Writes the current table as an HTML page, with the look taken from options set beforehand.
 * WriteHtmlTable runs the header, the rows and the footer through one PageWriter, which gathers
 * text and hands it on in large pieces. Rows go out one for one, or, when a row delimiter is set,
 * in runs that each become a single HTML row with joined cells. Reading problems are kept as the
 * run error and writing problems as the writer's own code; either one keeps the new page from
 * replacing the old.
 */
#include "qdw/commands/HtmlExport.h"

#include <algorithm>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ReplaceFile.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

// Shared by the option setter and the page functions. Values last from one export to the next
// until they are set again or reset.
HtmlExportOptions HtmlOptions;

namespace {

constexpr size_t kHtmlFlushSize = 1 << 20;
constexpr size_t kJoinedLineLimit = 150;

// Text that does not read as an integer gives 0, the same as a written 0. For a colour that tests
// for >= 0, this counts as a colour being set.
int32_t IntegerOption(std::string_view value) {
  int32_t x = 0;
  return ReadIntegerText(value, x) ? x : 0;
}

std::string Hex(int32_t colour) {
  char buf[8];
  // The mask keeps the result to six digits, which with the closing zero fits the buffer even for
  // negative numbers: 255 gives 0000FF and -1 gives FFFFFF.
  std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(colour) & 0xFFFFFFu);
  return buf;
}

const char* AlignWord(char letter) {
  switch (letter) {
    case 'C': return "center";
    case 'R': return "right";
    default: return "left";
  }
}

// The page text, written out in large pieces beside the file and put in its place only
// when whole: a failed or stopped export leaves the old page as it was. The first failure
// is kept.
class PageWriter {
 public:
  // If the file cannot be started, the code is kept in io_ and later flushes only drop their text.
  // The reserve goes past the flush size so that ordinary lines do not make the buffer grow.
  explicit PageWriter(std::string_view fileName) {
    if (!file_.Begin(fileName)) io_ = file_.IoResult();
    text_.reserve(kHtmlFlushSize + 4096);
  }
  void Line(std::string_view s) {
    text_.append(s);
    text_.append("\r\n");
    if (text_.size() >= kHtmlFlushSize) Flush();
  }
  // Lets a caller append pieces without line ends. Nothing is flushed on this path, so a call to
  // Line has to follow to end the line and check the size.
  std::string& Text() { return text_; }
  // `whole`: nothing went wrong while the page was made, so it may take the file's place.
  int Finish(bool whole) {
    // The last piece is written before io_ is tested, so a failure in it still prevents the
    // Commit.
    Flush();
    if (io_ == 0 && whole && !file_.Commit()) io_ = file_.IoResult();
    file_.Abort();
    return io_;
  }
  int Io() const { return io_; }

 private:
  void Flush() {
    if (io_ == 0 && !text_.empty() && !file_.Write(text_.data(), text_.size())) io_ = file_.IoResult();
    text_.clear();
  }
  platform::ReplaceFile file_;
  std::string text_;
  int io_ = 0;
};

void WriteHeader(const BaseFileObj& t, PageWriter& w) {
  const HtmlExportOptions& o = HtmlOptions;
  // WriteFooter tests the same option, so that BODY and HTML are closed just when they were opened
  // here.
  if (o.tableOnly <= 0) {
    w.Line(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
        "\"http://www.w3.org/TR/html4/loose.dtd\">");
    w.Line("<HTML>");
    w.Line("<HEAD>");
    w.Line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">");
    // The page is named after the table exported, as the window names a table it shows.
    const std::string shown = ShownFileName(t.dataFileName);
    // Without a path separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name
    // is used. Trimming removes the joining blank when the format has no name.
    const std::string title = TrimBlanks(shown.substr(shown.find_last_of("\\/") + 1) + " " + t.format->name);
    w.Line("<TITLE>" + EscapeHtmlText(title + " - QdW") + "</TITLE>");
    w.Line("<STYLE type=\"text/css\">");
    w.Line("<!--");
    std::string table = "TABLE { border-color: #" + Hex(o.borderColor) + " ";
    // A negative background colour means none, and the rule is left out; 0 is black and is
    // written.
    if (o.backColor >= 0) table += "; background-color: #" + Hex(o.backColor) + " ";
    w.Line(table + "}");
    std::string td = "TD { color: #" + Hex(o.textColor) + "; font: " + std::to_string(o.size) + "pt Courier New;";
    if (!o.cellAlign.empty()) td += " text-align:" + o.cellAlign;
    if (o.cellBorderWidth > 0) td += " border: #" + std::to_string(o.cellBorderWidth) + ";";
    if (o.cellBorderWidth == 0) td += " border: none;";
    if (o.cellBorderColor >= 0) td += " border-color: #" + Hex(o.cellBorderColor) + " ";
    w.Line(td + "}");
    w.Line("-->");
    w.Line("</STYLE>");
    w.Line("</HEAD>");
    w.Line("<BODY bgcolor=\"#" + Hex(o.backColor) + "\">");
  }
  std::string table = "<table border=\"" + std::to_string(o.borderWidth) + "\"";
  if (o.backColor >= 0) table += " bgcolor=\"#" + Hex(o.backColor) + "\"";
  // The style and the id stand inside quoted attributes, so they are escaped to keep a quote in
  // the value from ending the attribute.
  if (!o.style.empty()) table += " style=\"" + EscapeHtmlText(o.style) + "\"";
  if (!o.id.empty()) table += " id=\"" + EscapeHtmlText(o.id) + "\"";
  w.Line(table + ">");
}

void WriteFooter(PageWriter& w) {
  w.Line("</TABLE>");
  if (HtmlOptions.tableOnly <= 0) w.Line("</BODY></HTML>");
}

std::string CellOpening(int32_t column, bool firstRow) {
  std::string s = "<td";
  // The column arrays are indexed by the column number itself, and columns past the limit get a
  // plain cell. Widths are written in the first row only, while alignment is repeated in each row.
  if (column <= kHtmlColumnLimit) {
    if (firstRow && HtmlOptions.columnWidth[static_cast<size_t>(column)] > 0)
      s += " width=" + std::to_string(HtmlOptions.columnWidth[static_cast<size_t>(column)]);
    const char a = HtmlOptions.columnAlign[static_cast<size_t>(column)];
    if (a == 'C' || a == 'L' || a == 'R') s += std::string(" align=") + AlignWord(a);
  }
  return s + ">";
}

void WriteSimpleRows(BaseFileObj& t, PageWriter& w) {
  ReportWindowCaption("simple htm...");
  const int32_t n = t.format->columnCount;
  BlockWalk walk(t, 1, t.rowCount);
  while (w.Io() == 0 && walk.Next())
    for (int32_t i = 0; i < walk.Count(); ++i) {
      const char* rec = walk.Record(i);
      const int32_t row = walk.StartRow() + i;
      w.Line("<tr>");
      for (int32_t c = 1; c <= n; ++c) {
        std::string& out = w.Text();
        out += CellOpening(c, row == 1);
        out += EscapeHtmlText(RightTrimView(RecordFieldView(t, rec, c)));
        // The empty line ends the cell's text and gives the writer its chance to flush.
        w.Line("");
      }
    }
  // A failed read is reported only if no error came earlier. The run error set here is what later
  // makes Finish leave the old page alone.
  if (walk.Failed() && w.Io() == 0 && !IsRunErrorSet()) SetRunErrorNumber(8);
}

// One run of table rows as one HTML row: each cell joins the run's lines of its column.
void WriteGroupRow(BaseFileObj& t, const std::vector<std::string>& run, int32_t& htmlRows, PageWriter& w) {
  ++htmlRows;
  ReportWindowCaption("write..." + std::to_string(htmlRows));
  w.Line(HtmlOptions.vAlign.empty() ? "<tr>" : "<tr valign=" + EscapeHtmlText(HtmlOptions.vAlign) + ">");
  for (int32_t c = 1; c <= t.format->columnCount; ++c) {
    std::string joined = CellOpening(c, htmlRows == 1);
    for (size_t k = 0; k < run.size(); ++k) {
      std::string_view line = RightTrimView(RecordFieldView(t, run[k].data(), c));
      // Cell text is escaped before it is joined, so a literal <br> in a cell cannot be mistaken
      // for the breaks added here.
      joined += line.empty() ? EscapeHtmlText(HtmlOptions.emptySymbol) : EscapeHtmlText(line);
      if (k + 1 < run.size()) {
        joined += "<br>";
        // Long cells are split into several source lines, and only right after a break, so no word
        // or entity is cut.
        if (joined.size() > kJoinedLineLimit) {
          w.Line(joined);
          joined.clear();
        }
      }
    }
    // Drops the breaks left by empty lines at the end of the run. With no empty symbol, the lines
    // a, empty, empty give a<br><br>, which becomes a.
    if (c <= kHtmlColumnLimit && HtmlOptions.columnBreaks[static_cast<size_t>(c)] == 'M')
      while (joined.size() >= 4 && joined.compare(joined.size() - 4, 4, "<br>") == 0) joined.resize(joined.size() - 4);
    w.Line(joined);
  }
  w.Line("</tr>");
  ReportWindowCaption("read...");
}

void WriteGroupedRows(BaseFileObj& t, PageWriter& w) {
  std::vector<std::string> run;
  int32_t htmlRows = 0;
  BlockWalk walk(t, 1, t.rowCount);
  while (w.Io() == 0 && walk.Next())
    for (int32_t i = 0; i < walk.Count(); ++i) {
      const char* rec = walk.Record(i);
      const int32_t row = walk.StartRow() + i;
      if (row % 20 == 0) ReportWindowCaption("preparing htm...");
      // The delimiter row itself is not written, and two delimiters in a row do not produce an
      // empty HTML row.
      if (RightTrimView(RecordFieldView(t, rec, 1)) == HtmlOptions.rowDelimiter) {
        if (!run.empty()) WriteGroupRow(t, run, htmlRows, w);
        run.clear();
      } else {
        // The record is copied because a run may continue into the next block of the walk.
        run.emplace_back(rec, static_cast<size_t>(t.format->recordSize));
      }
    }
  // The last run has no delimiter after it, so it is written here.
  if (w.Io() == 0 && !run.empty()) WriteGroupRow(t, run, htmlRows, w);
  if (walk.Failed() && w.Io() == 0 && !IsRunErrorSet()) SetRunErrorNumber(8);
}

}  // namespace

// Works in one pass over the characters, so the ampersands it adds are not escaped again: a<b
// gives a&lt;b. Text that already holds an entity is escaped once more, and &lt; becomes &amp;lt;.
std::string EscapeHtmlText(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  for (char c : text) switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&#39;"; break;
      default: r += c;
    }
  return r;
}

void ResetHtmlExportOptions() { HtmlOptions = HtmlExportOptions{}; }

void SetHtmlExportOption(std::string_view keyText, std::string_view valueText) {
  // Key names match in either letter case, because they are compared in upper case. An unknown key
  // sets error 41 and changes nothing.
  const std::string key = UpcaseCyrText(keyText);
  const std::string value = TrimBlanks(valueText);
  HtmlExportOptions& o = HtmlOptions;
  if (key == "STYLE") o.style = value;
  else if (key == "ID") o.id = value;
  else if (key == "SIZE" || key == "TEXTSIZE") o.size = IntegerOption(value);
  else if (key == "TEXTCOLOR") o.textColor = IntegerOption(value);
  else if (key == "BACKCOLOR") o.backColor = IntegerOption(value);
  else if (key == "BORDERWIDTH") o.borderWidth = IntegerOption(value);
  else if (key == "BORDERCOLOR") o.borderColor = IntegerOption(value);
  else if (key == "CELLBORDERWIDTH") o.cellBorderWidth = IntegerOption(value);
  else if (key == "CELLBORDERCOLOR") o.cellBorderColor = IntegerOption(value);
  else if (key == "TABLEONLY") o.tableOnly = IntegerOption(value);
  else if (key == "ROWDELIMITER") o.rowDelimiter = value;
  else if (key == "EMPTYSYMBOL") o.emptySymbol = value;
  else if (key == "CELLALIGN" || key == "VALIGN") {
    // Both go into the page as they stand, one into the style sheet: a word of letters
    // (left, center, top...) or nothing, so no value can add a rule or an element.
    if (!std::all_of(value.begin(), value.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
      return SetRunErrorWithText(70, value);
    (key == "CELLALIGN" ? o.cellAlign : o.vAlign) = value;
  }
  else if (key == "DEFAULT") ResetHtmlExportOptions();
  else if (key == "CW" || key == "CA" || key == "CV") {
    // The value is a column number, a blank and a setting: CW with 3 120 makes column 3 120 wide,
    // and CA with 2 r stores R for column 2.
    std::string number, rest;
    const size_t blank = value.find(' ');
    number = value.substr(0, blank);
    if (blank != std::string::npos) rest = TrimBlanks(value.substr(blank + 1));
    int32_t n = 0;
    // The number becomes an array index below, so anything outside 1..kHtmlColumnLimit is refused
    // first.
    if (!ReadIntegerText(number, n) || n < 1 || n > kHtmlColumnLimit) return SetRunErrorWithText(70, key + " " + value);
    const auto i = static_cast<size_t>(n);
    if (key == "CW") {
      const int32_t w = IntegerOption(rest);
      // A width that is not positive leaves the earlier one in place, as an absent letter does for
      // CA and CV.
      if (w > 0) o.columnWidth[i] = w;
    } else if (!rest.empty()) {
      (key == "CA" ? o.columnAlign : o.columnBreaks)[i] = static_cast<char>(UpcaseCyrChar(static_cast<unsigned char>(rest[0])));
    }
  } else {
    SetRunErrorWithText(41, keyText);
  }
}

void WriteHtmlTable(std::string_view fileName, std::string_view sizeText) {
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  int32_t size = 0;
  // A readable size replaces the option itself and so also holds for later exports; other text
  // leaves the size as it was.
  if (ReadIntegerText(sizeText, size)) HtmlOptions.size = size;
  PageWriter w(fileName);
  if (w.Io() == 0) {
    WriteHeader(*t, w);
    if (HtmlOptions.rowDelimiter.empty())
      WriteSimpleRows(*t, w);
    else
      WriteGroupedRows(*t, w);
    WriteFooter(w);
  }
  // The page takes the file's place only if no run error is set by now, including one raised while
  // the rows were read.
  const int io = w.Finish(!IsRunErrorSet());
  RecordedIoError = 0;
  // A write failure does not replace a run error that is already there.
  if (io != 0 && !IsRunErrorSet()) SetRunWriteError(fileName, io);
  ReportWindowCaption("");
}

}  // namespace qdw
