// Kv bases from outside: the first two bytes give the length of the format text, the
// rest is the record file. Whatever the bytes, the format keeps to 180 columns and 2,000
// bytes a record, a format that was read is written and read back to the same columns,
// titles, name and key rectangles, and the block operations stay inside the base. A base
// read by name is never written, and its rows are its whole records; one opened to be
// worked on keeps every byte it had, a record cut short made whole with blanks; so does one
// kept open between reads.
// With SUITE_FUZZ_WRITE_SEEDS=<folder> it first writes its seed corpus there, made by
// the base writers.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/bases/KvBlockPro.h"
#include "platform/Paths.h"
#include "platform/TableFiles.h"

namespace {

std::string gFolder;

void Check(bool ok) {
  if (!ok) std::abort();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Reset() {
  kv::ClearAllErrors();
  kv::IoErrorCode = 0;
}

void CheckLimits(const kv::BaseFormatObj& f) {
  Check(f.columnCount >= 1 && f.columnCount <= kv::kBaseMaxColumns);
  Check(f.recordLength >= 1 && f.recordLength <= kv::kBaseMaxRecordLength);
  int32_t size = 0;
  for (int32_t n = 1; n <= f.columnCount; ++n) {
    Check(f.columns[static_cast<size_t>(n)].width >= 1);
    Check(f.columns[static_cast<size_t>(n)].offset == size);
    size += f.columns[static_cast<size_t>(n)].width;
  }
  Check(size == f.recordLength && f.name.size() <= 80);
}

// One seed per shape the writers make: default titles, titles, keys and a name, many
// columns, a long record.
void WriteSeeds(const std::string& folder) {
  std::filesystem::create_directories(folder);
  const struct {
    const char* name;
    std::initializer_list<int> widths;
    const char* title;
  } shapes[] = {{"plain", {10, 20}, ""}, {"titled", {5, 8, 3}, "Code"}, {"many", {}, ""}, {"long", {1000, 999}, "Text"}};
  int i = 0;
  for (const auto& s : shapes) {
    kv::IArrayObj widths;
    kv::InitIArray(widths, 200);
    for (int w : s.widths) kv::PushIArray(widths, w);
    if (widths.count == 0)
      for (int n = 0; n < 180; ++n) kv::PushIArray(widths, 1 + n % 7);
    Reset();
    kv::BaseFileObj b;
    const std::string base = gFolder + "/SEED.BSF";
    kv::CreateBase(b, base, s.name, widths);
    kv::DoneIArray(widths);
    kv::OpenBase(b, base);
    Check(b.open);
    if (*s.title) {
      kv::TGridRect r{2, 1, 3, 4};
      kv::AddKeyRect(*b.format, r);
      const kv::BaseColumn& c = b.format->columns[1];
      std::copy_n(s.title, std::min<size_t>(c.width, std::char_traits<char>::length(s.title)),
                  b.format->titleLine.begin() + c.offset);
      kv::WriteBaseFormat(*b.format, base);
    }
    kv::CloseBase(b);
    const std::string fmt = ReadBytes(gFolder + "/SEED.FMT");
    std::string data = ReadBytes(base);
    data += data;  // a few rows
    std::string seed;
    seed += static_cast<char>(fmt.size() & 0xff);
    seed += static_cast<char>(fmt.size() >> 8);
    WriteBytes(folder + "/seed" + std::to_string(++i), seed + fmt + data);
  }
}

bool Setup() {
  char folder[] = "/tmp/fuzz_kv_base_XXXXXX";
  Check(mkdtemp(folder) != nullptr);
  gFolder = folder;
  std::atexit([] { std::filesystem::remove_all(gFolder); });
  if (const char* seeds = std::getenv("SUITE_FUZZ_WRITE_SEEDS")) WriteSeeds(seeds);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size < 2) return 0;
  const size_t n = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
  const std::string fmt(reinterpret_cast<const char*>(data) + 2, n);
  const std::string bsf(reinterpret_cast<const char*>(data) + 2 + n, size - 2 - n);

  Reset();
  {
    kv::BaseFormatObj f;
    kv::ParseBaseFormatText(f, fmt, "F.FMT");
    if (!kv::CurrentError.flag && f.recordLength > 0) {
      CheckLimits(f);
      kv::BaseFormatObj g;
      kv::ParseBaseFormatText(g, kv::BaseFormatText(f), "G.FMT");
      Check(!kv::CurrentError.flag);
      Check(g.columnCount == f.columnCount && g.columns == f.columns && g.name == f.name);
      Check(kv::KeyRectCount(g) == kv::KeyRectCount(f));
      // Titles come back, trimmed, unless they begin with a digit (those follow the
      // column number).
      for (int32_t c = 1; c <= f.columnCount; ++c) {
        const std::string t = kv::TrimText(kv::ColumnTitle(f, c));
        if (!t.empty() && (t[0] < '0' || t[0] > '9') && t.size() <= 30)
          Check(kv::TrimText(kv::ColumnTitle(g, c)) == t);
      }
    }
  }

  WriteBytes(gFolder + "/R.FMT", fmt);
  WriteBytes(gFolder + "/R.BSF", bsf);
  Reset();
  {
    kv::BaseFileObj r;
    kv::OpenBase(r, gFolder + "/R.BSF", platform::TableOpening::ToRead);
    if (r.open) {
      const int32_t rows = r.rowCount;
      const size_t width = r.format->columns[1].width;
      Check(rows == static_cast<int64_t>(bsf.size()) / r.format->recordLength - 1);
      kv::CloseBase(r);
      // Opened for each read, and kept open between reads as a running program keeps it.
      for (const bool keep : {false, true}) {
        kv::KeepNamedBases(keep);
        Reset();
        const std::string cell = kv::GetExEl(gFolder + "/R.BSF", rows, 1);
        Check(kv::CurrentError.flag == (rows < 1));
        Check(kv::CurrentError.flag || cell.size() == width);
        Reset();
        kv::GetExEl(gFolder + "/R.BSF", rows + 1, 1);
        Check(kv::CurrentError.flag);
        Reset();
        Check(kv::GetExEl(gFolder + "/R.BSF", rows, 1) == cell);
        kv::KeepNamedBases(false);
      }
    }
    Check(ReadBytes(gFolder + "/R.BSF") == bsf);
  }

  WriteBytes(gFolder + "/F.FMT", fmt);
  WriteBytes(gFolder + "/F.BSF", bsf);
  Reset();
  kv::PushCurrentBase(gFolder + "/F.BSF");
  if (kv::CurrentBase) {
    kv::BaseFileObj& b = *kv::CurrentBase;
    CheckLimits(*b.format);
    const std::string opened = ReadBytes(gFolder + "/F.BSF");
    const size_t length = static_cast<size_t>(b.format->recordLength);
    Check(opened.size() % length == 0 && opened.size() / length == static_cast<size_t>(b.rowCount) + 1);
    Check(opened.compare(0, bsf.size(), bsf) == 0 &&
          opened.find_first_not_of(' ', bsf.size()) == std::string::npos);
    const int32_t columns = b.format->columnCount;
    const int32_t rows = b.rowCount;
    for (int32_t c = 1; rows >= 1 && c <= std::min(columns, 5); ++c)
      Check(kv::GetExEl(".", std::min(rows, 3), c).size() == b.format->columns[static_cast<size_t>(c)].width);
    Reset();
    if (rows >= 1) {
      kv::BlockCount(1, 1, rows, columns);
      kv::SortBlock('+', 1, 1, rows, columns, 1, 0, 0);
      kv::InsertBaseRows(1, 2);
      kv::DeleteBaseRows(1, 2);
      Check(kv::CurrentBase->rowCount == rows);
    }
    while (kv::CurrentBase) kv::PopCurrentBase();
  }
  kv::FreeHardStack(kv::TableStack);
  Reset();
  return 0;
}
