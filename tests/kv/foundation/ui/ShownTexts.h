#pragma once
// What a person reads in Kv's windows, and the words of it a Bulgarian window must not
// show: the walks through the shipped menus and the Bulgarian roads fail for one.
#include <QWidget>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/TextRoutines.h"
#include "tests/support/ShownTexts.h"

namespace kvtest {

using testsupport::ReadText;
using testsupport::ShownTexts;

// Kv's words that a program or a peer reads back: the command and program words of its
// tables (written in capitals), the communicator's and HPGL's words.
inline bool KvWordReadBack(std::string_view word) {
  // A file of the program folder named without its extension: a shipped picture, a scene.
  std::error_code ec;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(".", ec))
    if (kv::TextToUpper(e.path().stem().string()) == kv::TextToUpper(word)) return true;
  if (kv::TextToUpper(word) != word) return false;
  int kind = 0, index = 0;
  if (kv::ClassifyCommandWord(word, kind, index)) return true;
  for (int table : {kv::kBaseWords, kv::kBlockWords, kv::kEditWords, kv::kPixelEditorWords, kv::kGlobalWords,
                    kv::kCompWords, kv::kConfWords, kv::kTextObjectWords})
    if (kv::FindTableWord(word, table) > 0) return true;
  return kv::FindDialogCommandWord(word) > 0 || kv::FindNetWord(word) > 0 || kv::FindHpglWord(word) > 0;
}

// The words of a text that a Bulgarian window of Kv must not show.
inline std::vector<std::string> ForeignWords(std::string_view text) {
  return testsupport::ForeignWords(text, KvWordReadBack);
}
inline bool HasForeignWords(std::string_view text) { return !ForeignWords(text).empty(); }

}  // namespace kvtest
