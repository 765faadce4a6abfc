// dBASE files from outside: any bytes either import into a table whose widths and row
// count are those the header declares (a date field of eight as a column of ten), or are
// refused with a run error; nothing crashes and nothing leaks.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/CommandMachineSandbox.h"
#include "qdw/commands/DbfFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::CommandMachineSandbox machine("fuzz_qdw_dbf");
  machine.Reset();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzzsupport::WriteFile(machine.Folder() + "/c/IN.DBF", bytes);
  qdw::ReadDbfFile("C:\\IN.DBF", "+");
  if (!qdw::IsRunErrorSet()) {
    auto u16 = [&](size_t i) { return static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8; };
    const uint32_t records = u16(4) | u16(6) << 16;
    // The descriptors run up to their terminator; the header may go on after it.
    uint32_t fields = 0, dates = 0;
    while (32 + 32 * static_cast<size_t>(fields) < size && data[32 + 32 * fields] != 0x0D) {
      const size_t d = 32 + 32 * static_cast<size_t>(fields);
      if (d + 16 < size && data[d + 11] == 'D' && data[d + 16] == 8) ++dates;
      ++fields;
    }
    qdw::BaseFileObj t;
    qdw::OpenTableFile(t, qdw::kDbfImportTable);
    fuzzsupport::Check(t.open && t.format->columnCount == static_cast<int32_t>(fields));
    fuzzsupport::Check(t.format->recordSize + 1 == static_cast<int32_t>(u16(10) + 2 * dates));
    fuzzsupport::Check(t.rowCount == static_cast<int32_t>(records) + 2);
    qdw::CloseTableFile(t);
  }
  std::error_code ec;
  std::filesystem::remove(machine.Folder() + "/" + qdw::kDbfImportTable, ec);
  std::filesystem::remove(machine.Folder() + "/JUST_CREATED_FROM_DBFILE.FMT", ec);
  machine.CheckNothingLeaked();
  return 0;
}
