// Seeds for fuzz_qdw_dbf, written by our own dBASE writer: `seed_qdw_dbf <folder>`.
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/CommandMachineSandbox.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/DbfFiles.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: seed_qdw_dbf <folder>\n");
    return 2;
  }
  const std::string out = std::filesystem::absolute(argv[1]).string();
  std::filesystem::create_directories(out);
  fuzzsupport::CommandMachineSandbox machine("seed_qdw_dbf");
  // The sandbox's table (names and types rows at its end), and one of plain text.
  qdw::WriteDbfFile("C:\\ONE.DBF");
  fuzzsupport::WriteFile(machine.Folder() + "/c/W.FMT", "3\r\n10\r\n1\r\n8\r\n");
  fuzzsupport::WriteFile(machine.Folder() + "/c/W.BSF",
                         std::string(22, ' ') + " 42sofia     T20240131" + "  7varna     F19991231" +
                             "QTYNAME      OKWHEN    " + "N  C         L D       ");
  qdw::ExecuteCommandLine("OPEN C:\\W");
  qdw::WriteDbfFile("C:\\TWO.DBF");
  if (qdw::IsRunErrorSet()) {
    std::fprintf(stderr, "%s\n", qdw::RunErrorText.c_str());
    return 1;
  }
  int n = 0;
  for (const char* f : {"ONE.DBF", "TWO.DBF"})
    fuzzsupport::WriteFile(out + "/seed" + std::to_string(++n), fuzzsupport::ReadFile(machine.Folder() + "/c/" + f));
  // TWO as a later variant writes it: version 0x30 and 263 bytes after the descriptors.
  std::string later = fuzzsupport::ReadFile(machine.Folder() + "/c/TWO.DBF");
  const size_t header = static_cast<unsigned char>(later[8]) + 256u * static_cast<unsigned char>(later[9]);
  later.insert(header, std::string(263, '\0'));
  later[0] = '\x30';
  later[8] = static_cast<char>((header + 263) & 0xFF);
  later[9] = static_cast<char>((header + 263) >> 8);
  fuzzsupport::WriteFile(out + "/seed" + std::to_string(++n), later);
  return 0;
}
