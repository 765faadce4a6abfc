#pragma once
// The current table printed as plain text lines, straight to a printer port or a text
// file: the fields side by side between separators, optional frame lines, pitch and
// orientation codes, a confirmation after every page and a character translation table.
// A port "LPT1".."LPT3" is a spool file handed to the CUPS default printer (`lp`) when
// the job closes; target 2 is the text file NAME.PRN beside the table.
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

struct PrintSettings {
  std::string separator = "|";
  int32_t pageLength = 60;
  int32_t pitch = 0;        // 0 normal, 1 condensed, 2 expanded
  int32_t target = 0;       // 0 LPT1, 1 LPT2, 2 NAME.PRN, 3 LPT3
  int32_t orientation = 0;  // 0 none, 1 portrait, 2 landscape code
  int32_t separatorKind = 2;
  uint8_t blockOnly = 0;
  uint8_t formFeed = 0;
  uint8_t runDriver = 0;
  uint8_t dialogFlag = 1;
  std::string driver = "Print_Driver.bat";
  std::string characterTable = "Print_Characters.bsf";
  uint8_t convertCodePage = 1;
};

extern PrintSettings PrintOptions;
// 0 no frame, 1 and 2 the two frame styles; set by the print dialog.
extern int16_t PrintFrameMode;

void SetPrintDefaults();
// Errors are posted: 6, 7, 53 + step, 55, 56; a stop request leaves message 56 pending.
void PrintTable();
// The file name or port the settings print to.
std::string PrintTargetName();
// Characters of the line replaced through the table's first column; a missing or bad
// table changes nothing and leaves no error behind.
std::string TranslatePrintCharacters(std::string_view line, std::string_view tableName);

}  // namespace qdw
