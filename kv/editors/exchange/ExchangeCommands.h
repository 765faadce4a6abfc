#pragma once
// The chart editor's roads to the exchange formats: the import dialog of the record and
// plotter files, the export dialog of the plotter, milling and CAD files, and the
// metafile import from a file or the clipboard.
#include <cstdint>
#include <string>

namespace kv {

// File type 22 (VDL records) or 28 (HPGL).
void ImportRecordsCommand(int32_t fileType);
// File type 28 (HPGL), 33 (G-code) or 34 (IGES).
void ExportCommand(int32_t fileType);

// The editor's file dialog with the type's extension added to the chosen name; empty
// when cancelled.
std::string AskExchangeFileName(int32_t fileType, const std::string& proposed, bool save);
// True when the file does not exist or the user lets it be replaced.
bool MayReplaceFile(const std::string& name);

}  // namespace kv
