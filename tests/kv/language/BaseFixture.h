#pragma once
// Bases made in code inside a fresh working folder, with the built message files; every
// base still current at the end is closed.
#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/bases/KvBaseFile.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/support/TempDir.h"

namespace kvtest {

using Rows = std::vector<std::vector<std::string>>;

// NAME.FMT of the widths and NAME.BSF of a blank header and the rows, cells padded, in `dir`.
inline void WriteBaseFiles(const testsupport::TempDir& dir, const std::string& name, const std::vector<int>& widths,
                           const Rows& rows) {
  std::string fmt, data;
  int length = 0;
  for (int w : widths) {
    fmt += std::to_string(w) + "\r\n";
    length += w;
  }
  data.assign(static_cast<size_t>(length), ' ');
  for (const auto& row : rows) {
    for (size_t c = 0; c < widths.size(); ++c) {
      std::string cell = c < row.size() ? row[c] : "";
      cell.resize(static_cast<size_t>(widths[c]), ' ');
      data += cell;
    }
  }
  dir.write(name + ".FMT", fmt);
  dir.write(name + ".BSF", data);
}

class BaseTest : public LanguageTest {
 protected:
  testsupport::TempDir dir{true};

  void TearDown() override {
    while (kv::CurrentBase) kv::PopCurrentBase();
    kv::FreeHardStack(kv::TableStack);
    kv::ClearRunTimeHooks();
    LanguageTest::TearDown();
  }

  // NAME.FMT of the widths and NAME.BSF of a blank header and the rows, cells padded.
  void WriteBase(const std::string& name, const std::vector<int>& widths, const Rows& rows) {
    WriteBaseFiles(dir, name, widths, rows);
  }

  // Writes the base and makes it current.
  void MakeCurrent(const std::string& name, const std::vector<int>& widths, const Rows& rows) {
    WriteBase(name, widths, rows);
    kv::PushCurrentBase(name + ".BSF");
    ASSERT_NE(kv::CurrentBase, nullptr) << kv::CurrentError.text;
  }

  // The rows of a base as trimmed cells, read back through a separate base object.
  Rows ReadRows(const std::string& name) {
    const kv::ErrorSlot pending = kv::CurrentError;
    kv::CurrentError = kv::ErrorSlot{};
    kv::BaseFileObj b;
    kv::OpenBase(b, name + ".BSF");
    Rows rows;
    kv::CurrentError = pending;
    if (!b.open) return rows;
    for (int32_t r = 1; r <= b.rowCount; ++r) {
      std::vector<std::string> row;
      for (int32_t c = 1; c <= kv::BaseColumnCount(b); ++c) row.push_back(TrimRight(kv::ReadBaseCell(b, r, c)));
      rows.push_back(row);
    }
    kv::CloseBase(b);
    return rows;
  }

  static std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  static std::string Error(int n, const std::string& detail = "") {
    return detail.empty() ? kv::GetErrorMessage(n) : kv::GetErrorMessage(n) + " " + detail;
  }
};

}  // namespace kvtest
