#pragma once
// Tables written straight as bytes, and a message table with the numbers the table
// engine posts, so that errors read "<message> <detail>".
#include <string>
#include <vector>

#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/TFileBufObj.h"
#include "tests/qdw/foundation/FoundationFixture.h"

namespace qdwtest {

class TableTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    dir.write("qdwEng1.BSF",
              Records(50, {{1, "M1"}, {2, "M2"}, {3, "M3"}, {4, "M4"}, {8, "M8"}, {11, "M11"}, {15, "M15"},
                           {16, "M16"}, {17, "M17"}, {18, "M18"}, {26, "M26"}, {30, "M30"}, {31, "M31"},
                           {34, "M34"}, {35, "M35"}, {42, "M42"}, {51, "M51"}, {71, "M71"}}));
    qdw::ClearErrorState();
  }
  void TearDown() override {
    qdw::StopTableEngine();
    FoundationTest::TearDown();
  }

  // NAME.FMT from its lines and NAME.BSF of a blank header and the given rows.
  void WriteTable(const std::string& name, const std::vector<int>& widths, const std::vector<std::string>& rows,
                  const std::string& extraFormat = "") {
    std::string fmt, bsf;
    int size = 0;
    for (int w : widths) {
      fmt += std::to_string(w) + "\r\n";
      size += w;
    }
    dir.write(name + ".FMT", fmt + extraFormat);
    bsf.assign(static_cast<size_t>(size), ' ');
    for (const std::string& r : rows) {
      std::string rec = r;
      rec.resize(static_cast<size_t>(size), ' ');
      bsf += rec;
    }
    dir.write(name + ".BSF", bsf);
  }
};

}  // namespace qdwtest
