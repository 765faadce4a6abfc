#pragma once
// The chart editor without a window, with the file dialog answering the name a test
// sets and the overwrite question answered Yes; helpers read back what the exchange
// commands made as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/exchange/Surfaces.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/FileTypes.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "tests/kv/editors/EditorFixture.h"

namespace kvtest {

class ExchangeTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The word tables the program loads at its start.
    kv::ProgramDir = testsupport::BinDir();
    kv::LoadCommandWords();
    ASSERT_EQ(Errors(), "");
    kv::EditorWindow.fileDialog = [this](int32_t type, std::string_view proposed, bool save) {
      dialogs_.push_back(std::to_string(type) + (save ? " save " : " open ") + std::string(proposed));
      return answer_;
    };
    kv::EditorWindow.askYesNo = [this](std::string_view, std::string_view text) {
      questions_.emplace_back(text);
      return true;
    };
    kv::EditorWindow.message = [this](std::string_view t) { messages_.emplace_back(t); };
    kv::SurfaceSet = 0;
    kv::Surface = kv::SurfaceParameters{};
    kv::ErrorWindowHook = [this](const kv::ErrorWindowContent& c) {
      for (const auto& line : c.memoLines) shown_ += line + "\n";
    };
  }

  // Runs the command word with the dialog answering `file` (a name in the scratch folder).
  void Run(const std::string& word, const std::string& file) {
    answer_ = file.empty() ? std::string() : dir_.file(file);
    kv::ExecChartEditorCommand(word);
  }
  std::string Written(const std::string& file) {
    std::string bytes;
    EXPECT_EQ(platform::ReadWholeFile(dir_.file(file), bytes), 0) << file;
    return bytes;
  }
  void WriteFile(const std::string& file, const std::string& bytes) {
    ASSERT_EQ(platform::WriteFileReplacing(dir_.file(file), bytes), 0);
  }

  // "start>anchor>anchor" per contour, contours joined by "|", figures by " / ".
  static std::string Contours(int32_t n) {
    std::string s;
    const kv::TPolyObj& f = *Set().at(n).poly;
    for (const auto& c : f.contours) {
      if (!s.empty()) s += "|";
      s += std::to_string(c->start.x) + "," + std::to_string(c->start.y);
      for (const kv::TNodeObj* p = c->first; p; p = p->next)
        s += ">" + std::to_string(p->anchor.x) + "," + std::to_string(p->anchor.y);
    }
    return s;
  }
  static std::string AllContours() {
    std::string s;
    for (int32_t i = 1; i <= Set().count; ++i) s += (i > 1 ? " / " : "") + Contours(i);
    return s;
  }

  std::string answer_;
  std::vector<std::string> dialogs_;
  std::vector<std::string> questions_;
  std::vector<std::string> messages_;
  std::string shown_;  // the error lists the commands showed
};

}  // namespace kvtest
