#pragma once
// Document-descriptor files: tab-separated records that place lines of text, singly or
// as the cells of table rows, with a current font, size and colour. Every line placed
// becomes a vector text appended to the set and selected. Positions and sizes are in
// pixels of the editor view at its current zoom.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kv/editors/exchange/ExchangeFiles.h"

namespace kv {

struct ObjSetType;
struct IArrayObj;

constexpr int32_t kMaxVdlColumns = 50;
constexpr int32_t kMaxVdlValues = 100;

class VdlReader {
 public:
  // `selection` may be null: the texts are then only added.
  VdlReader(ObjSetType& set, IArrayObj* selection) : set_(set), selection_(selection) {}
  // One record, line `number` of its file; false when it was damaged (a number that is
  // not one, too many values or columns, a table of no rows) and changed nothing.
  bool Record(std::string_view line, int32_t number = 0);
  // The texts a full set could not take, by their lines.
  const LeftOutItems& textsLeftOut() const { return textsLeftOut_; }
  // Lines that began with a record word.
  int32_t known() const { return known_; }

  std::string fontName = "Arial";
  int32_t fontSize = 12;
  int32_t color = 0xFFFFFF;
  double firstRow = 0, endRow = 0, rowCount = 0, rowStep = 0;
  int32_t rowCounter = 0;
  std::vector<int32_t> columns;

 private:
  bool AddText(std::string_view text, double x, double y);
  ObjSetType& set_;
  IArrayObj* selection_;
  int32_t line_ = 0;
  int32_t lastLeftOut_ = 0;  // the line of the last text left out
  LeftOutItems textsLeftOut_;
  int32_t known_ = 0;
};

SkippedRecords ImportVdlText(std::string_view text, ObjSetType& set, IArrayObj* selection);
// The file into the main set, its texts selected; a read failure or skipped records
// are reported.
void ImportVdlRecords(std::string_view fileName);

}  // namespace kv
