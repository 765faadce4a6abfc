#pragma once
// The error list's window road, recording what it would show.
#include <string>
#include <vector>

#include "qdw/foundation/dialogs/ErrorList.h"

namespace qdwtest {

class RecordedErrorList : public qdw::ErrorListView {
 public:
  void RunModal(const qdw::ErrorListContent& content) override {
    ++opened;
    shown.insert(shown.end(), content.lines.begin(), content.lines.end());
  }
  void Refill(const qdw::ErrorListContent&) override {}

  std::vector<std::string> shown;  // texts of the lists, in order
  int opened = 0;                  // lists opened, empty ones too
};

}  // namespace qdwtest
