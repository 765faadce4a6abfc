#pragma once
// The chart editor's roads to the exchange formats: the import dialog of the record and
// plotter files, the export dialog of the plotter, milling and CAD files, and the
// metafile import from a file or the clipboard.
#include <cstdint>

namespace kv {

// File type 22 (VDL records) or 28 (HPGL).
void ImportRecordsCommand(int32_t fileType);
// File type 28 (HPGL), 33 (G-code) or 34 (IGES).
void ExportCommand(int32_t fileType);

}  // namespace kv
