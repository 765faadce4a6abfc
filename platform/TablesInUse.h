#pragma once
// Which table another program has open, for the commands that would delete, rename or
// replace it (OpenInAnotherProgram, RecordFile.h): a format file (NAME.FMT) is its
// table's whatever the records are named beside it (NAME.BSF, NAME.DAT...), and a folder
// is every file under it.
#include <string>
#include <vector>

namespace platform {

// The file of a table another program has open that `nativePath` reaches, to be named in
// a refusal; empty when none.
std::string TableOpenElsewhere(const std::string& nativePath);
// The files whose table `nativePath` is part of: the records a format file may describe,
// or the path itself.
std::vector<std::string> TableRecordsFor(const std::string& nativePath);

}  // namespace platform
