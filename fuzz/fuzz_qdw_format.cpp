// Column formats and table files from outside. The first two bytes give the length of
// the format text, the rest is the record file. Whatever the bytes, the reader keeps to
// the limits, the table's cells and row buffer stay inside their buffers, and a format
// that was read is written and read back to the same columns and titles.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/tables/TFileBufObj.h"

namespace {

std::string gFolder;
std::string In(const char* name) { return gFolder + "/" + name; }

void Check(bool ok) {
  if (!ok) std::abort();
}

void WriteBytes(const std::string& name, const std::string& bytes) {
  platform::RecordFile f;
  Check(f.Open(name, platform::RecordFile::Mode::Create, 1));
  if (!bytes.empty()) Check(f.Write(bytes.data(), bytes.size()));
  f.Close();
}

void CheckLimits(const qdw::BaseFormatObj& f) {
  Check(f.columnCount >= 1 && f.columnCount <= qdw::kMaxColumns);
  Check(f.recordSize >= 1 && f.recordSize <= qdw::kMaxRecordSize);
  int32_t size = 0;
  for (int32_t n = 1; n <= f.columnCount; ++n) {
    Check(f.columns[static_cast<size_t>(n)].width >= 1 && f.columns[static_cast<size_t>(n)].width <= qdw::kMaxColumnWidth);
    Check(f.columns[static_cast<size_t>(n)].offset == size);
    size += f.columns[static_cast<size_t>(n)].width;
  }
  Check(size == f.recordSize);
  Check(f.name.size() <= 150 && f.value.size() <= 10);
}

bool Setup() {
  gFolder = fuzzsupport::MakeFolder("fuzz_qdw_format");
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(gFolder);
  qdw::SetProgramFolder(gFolder);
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

  qdw::ClearErrorState();
  qdw::BaseFormatObj f;
  qdw::ReadFormatText(f, fmt, "F.FMT");
  const bool good = !qdw::IsErrorPending() && f.recordSize > 0;
  if (good) {
    CheckLimits(f);
    qdw::BaseFormatObj g;
    qdw::ReadFormatText(g, qdw::FormatFileText(f), "G.FMT");
    Check(!qdw::IsErrorPending());
    Check(qdw::SameTableFormat(f, g) && f.titleRecord == g.titleRecord && f.name == g.name && f.value == g.value);
    Check(qdw::ProtectedRectCount(f) == qdw::ProtectedRectCount(g));
    qdw::FreeFormatRects(g);
  }
  qdw::FreeFormatRects(f);

  WriteBytes(In("F.FMT"), fmt);
  WriteBytes(In("F.BSF"), bsf);
  qdw::ClearErrorState();
  qdw::BaseFileObj t;
  qdw::OpenTableFile(t, In("F.BSF"));
  if (t.open) {
    CheckLimits(*t.format);
    // A partial last record is kept: the table pads it to a whole row as it opens.
    const int64_t record = t.format->recordSize;
    Check((t.rowCount + 1) * record <= (static_cast<int64_t>(bsf.size()) + record - 1) / record * record);
    const int32_t rows = std::min<int32_t>(t.rowCount, 20);
    for (int32_t r = 0; r <= rows + 1; ++r)
      for (int32_t c = 0; c <= t.format->columnCount + 1; ++c) {
        if (qdw::IsCellInTable(t, r, c)) {
          Check(qdw::GetTableCell(t, r, c).size() == t.format->columns[static_cast<size_t>(c)].width);
          qdw::PutTableCell(t, r, c, "fuzz");
        }
      }
    qdw::ClearErrorState();
    qdw::OpenRowBuffer(t, 1, t.rowCount);
    int32_t seen = 0;
    while (!t.rowBuffer->done && qdw::RecordedIoError == 0) {
      qdw::RowBufferReadNext(*t.rowBuffer, t.file);
      for (int32_t i = 0; i < t.rowBuffer->blockCount; ++i) {
        char* rec = qdw::RowBufferRecord(*t.rowBuffer, i);
        Check(rec != nullptr);
        qdw::PutRecordField(t, rec, t.format->columnCount, qdw::GetRecordField(t, rec, 1));
        ++seen;
      }
      qdw::RowBufferWriteBack(*t.rowBuffer, t.file);
    }
    Check(qdw::RecordedIoError != 0 || seen == t.rowCount);
    qdw::RecordedIoError = 0;
    qdw::CloseRowBuffer(t);
    qdw::CloseTableFile(t);
  }
  qdw::ClearErrorState();
  return 0;
}
