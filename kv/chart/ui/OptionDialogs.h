#pragma once
// The option dialogs of chart objects: the attributes every object has, the vector-text
// options (also with the font file), the plain-text options and the plate options. Each
// returns true when confirmed, with the record changed; otherwise the record is untouched.
#include <string>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"

namespace kv {

bool EditObjectAttributes(KvChartObject& object);
bool EditRunTextOptions(RunTextOptions& options);
bool EditRunTextObjectOptions(RunTextOptions& options, std::string& fontFile);
bool EditPlainTextOptions(PlainTextOptions& options);
bool EditPlateOptions(PlateOptions& options);

}  // namespace kv
