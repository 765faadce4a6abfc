#pragma once
// Printing without a display: the text-print and preview settings kept in the saved state,
// the option summary of the text print, the page geometry of the graphic print and the
// split of a table's rows into pages.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qdw {

// ---- Text print ----------------------------------------------------------------------

struct TextPrintSettings {
  int32_t pageLength = 60;
  int32_t font = 0;           // 0 normal, 1 condensed, 2 large
  int32_t destination = 0;    // 0 LPT1, 1 LPT2, 2 text file, 3 LPT3
  int32_t orientation = 0;    // 0 no change, 1 portrait, 2 landscape
  int32_t delimiterStyle = 0; // 0 as in the table, 1 "!", 2 "|", 3 blank, 4 none, 5 and 6 border lines
  uint8_t blockOnly = 0;
  uint8_t throwPage = 0;
  uint8_t startDriver = 0;
  uint8_t stopAtEveryPage = 1;
  uint8_t convertLetters = 1;
  std::string driverCommand;
  std::string characterTable;
};

TextPrintSettings LoadTextPrintSettings();
void StoreTextPrintSettings(const TextPrintSettings& s);
// The defaults of the dialog's reset button (the saved state's own differ).
void SetPrintDefaults();
// "60", "72/C/LPT2/P": page length (0 without page stops), font, port, page throw.
std::string PrintOptionSummary(const TextPrintSettings& s);
// 1 and 2 for the two border-line styles, else 0.
int32_t BorderLineKind(int32_t delimiterStyle);

// Set when the dialog is accepted; the text print reads and counts them.
extern int32_t PrintBorderLineKind;
extern int32_t PrintedLinesOnPage;

// ---- Graphic print -------------------------------------------------------------------

struct PreviewSettings {
  int32_t paperKind = 0;    // 0 A4, 1 tractor, 3 small
  int32_t fontSize = 12;
  int32_t delimiter = 0;    // 0 vertical line, 1 space, 2 none
  int32_t border = 0;       // 0 none, 1 single, 2 double
  int32_t orientation = 0;  // 0 portrait, 1 landscape
  uint8_t blockOnly = 0;
  uint8_t horizontalLines = 0;
  int32_t rowsPerPage = 60;
  int32_t topOffset = 0;
  int32_t leftOffset = 0;
  int32_t fontStyle = 0;    // bold + 2 x italic
};

PreviewSettings LoadPreviewSettings();
void StorePreviewSettings(const PreviewSettings& s);
void ResetPreviewDefaults(PreviewSettings& s);  // the font style stays

struct PaperSize {
  double width = 201;   // printable area in millimetres, portrait
  double height = 287;
  double reference = 287;  // the side that gets the preview's 330 pixels
};
// False for a kind outside the table; `paper` then holds A4.
bool PaperForKind(int32_t kind, PaperSize& paper);
// The paper combo's items in order: A4, tractor, small.
constexpr int kPaperItemCount = 3;
int32_t PaperKindForItem(int index);  // 0 for an index outside the items
int PaperItemForKind(int32_t kind);   // 0 for an unknown kind

struct PageMetrics {
  double pageWidth = 0, pageHeight = 0;  // printer pixels (width adjusted to the paper)
  double pixelsPerMmV = 0, pixelsPerMmH = 0;
  double pixelsPerMm = 0;
  double printerDpi = 0;
  double screenPixelsPerMm = 0;
  double screenToPrinter = 0;
  int32_t previewWidth = 0, previewHeight = 0;
  double previewScale = 0;
  double printerFontHeight = 0;
  double previewFontHeight = 0;
  int32_t previewFontSize = 1;
};

// The printer's page in pixels and the screen's resolution give the geometry of one
// layout; an unknown paper kind is laid out as A4.
PageMetrics ComputePageMetrics(int32_t paperKind, bool landscape, double printerPageWidth, double printerPageHeight,
                               double screenDpi, int32_t fontSize);

// Rows per page that fit below the top offset and border gap.
int32_t FitRowsPerPage(double pageHeight, int32_t topOffset, double borderGap, double lineHeight);

struct PageRange {
  int32_t firstRow = 0, lastRow = -1;
};
int32_t PageCount(int32_t firstRow, int32_t lastRow, int32_t rowsPerPage);
PageRange PageRows(int32_t firstRow, int32_t lastRow, int32_t rowsPerPage, int32_t page);

// ---- Shared flag routine -------------------------------------------------------------

// mode 0 toggles, 1 sets, 2 clears; any other mode leaves the flag.
void SetFlagByMode(uint8_t& flag, int32_t mode);

}  // namespace qdw

namespace qdw {

struct BaseFileObj;

// The text print of the current table: one line per row of the whole table or its block,
// with the delimiter style, the border lines and the letter conversion of the settings.
// The rows and columns it covers; false with error 6 (no table) or 7 (block only without
// a block) posted.
bool TextPrintRange(const TextPrintSettings& s, int32_t& r1, int32_t& c1, int32_t& r2, int32_t& c2);
// kind 0 a row line, 1 the frame line above, 2 the frame line below; `record` the row.
// `translation`, when not empty, maps every byte of the line (256 entries).
std::string TextPrintLine(const BaseFileObj& t, const TextPrintSettings& s, const char* record, int32_t c1,
                          int32_t c2, int kind, const std::string& tableDelimiter, std::string_view translation = {});
// The character table: row n's first cell gives the code (1..255) that replaces byte n.
// A missing or unreadable table, or none named, gives an empty map and leaves no error.
std::string LoadPrintTranslation(std::string_view tableName);
// The bytes of a text print go somewhere: a file, or a spool handed to a printer queue.
struct TextPrintSink {
  virtual ~TextPrintSink() = default;
  // False with the target's name for message 55.
  virtual bool Open(std::string& error) = 0;
  virtual bool Write(std::string_view bytes) = 0;
  // `complete`: the print ended without an error or a stop. False with the message
  // number and its text.
  virtual bool Close(bool complete, int32_t& message, std::string& text) = 0;
  // After a failed step: the file and the system's reason, said in place of the step's
  // message; empty where the sink cannot tell.
  virtual std::string FailureText() const { return {}; }
};
// Prints the current table into the sink: the orientation code first, each line between
// its pitch codes, the form feed at the end; `confirmPage` is asked after every page
// length of lines while page stops are on (false stops the print). Errors stay pending
// (53 write, 55 open, 56 a page not confirmed); the user's stop request ends it with
// message 56 as the pending text.
void PrintCurrentTableTo(TextPrintSink& sink, const TextPrintSettings& s, const std::string& tableDelimiter,
                         bool (*confirmPage)());
// The name of the text-file destination: the table's file with the extension "PRN".
std::string TextPrintFileName(const BaseFileObj& t);
// A sink writing the bytes into a file, which takes the print only when it ended whole.
std::unique_ptr<TextPrintSink> MakeFileTextPrintSink(const std::string& fileName);
// The CUPS queue a port destination prints on: LPT1 (and any unknown port) the default
// queue (""), LPT2 and LPT3 the queues of those names.
std::string PortPrintQueue(int32_t destination);
// A port: the bytes gathered in a spool file of their own and handed whole to `lp` on
// the port's queue, unfiltered; a print that did not complete is not handed on.
std::unique_ptr<TextPrintSink> MakePortTextPrintSink(int32_t destination);

}  // namespace qdw
