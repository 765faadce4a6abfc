#pragma once
// Syntax colours of program and menu files in the editor: each byte of a line gets
// attribute bits, and a cell's colour and style follow from its bits and its
// neighbour's. Headless, so the view, its tests and the benchmark share it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qdw {

enum EditorAttr : uint8_t {
  kAttrRemark = 1,
  kAttrString = 2,
  kAttrNumber = 4,
  kAttrList1 = 8,
  kAttrList2 = 16,
  kAttrStyle1 = 32,
  kAttrStyle2 = 64,
};

// Carried from byte to byte and, for the block remark, from line to line.
struct EditorLineState {
  bool blockRemark = false;
  bool inString = false;
};

// Keyword lists with the words grouped by first byte, so a word start tries few.
class EditorKeywordIndex {
 public:
  void Build(const std::vector<std::string>* list1, const std::vector<std::string>* list2);
  // Length of the first list-1 (then list-2) word at `at`, 0 when none; `list` 1 or 2.
  size_t Match(std::string_view upperLine, size_t at, int& list) const;

 private:
  struct Entry {
    std::string word;
    int list;
    size_t order;
  };
  std::vector<Entry> byFirst_[256];
};

// Bits for each byte of the line; `state` comes in as the state before the line and
// leaves as the state after it (the string flag is cleared at the line's end).
std::vector<uint8_t> ClassifyEditorLine(std::string_view line, const EditorKeywordIndex& keywords,
                                        EditorLineState& state);

// Colour slot of cell i: 0 normal, 1 remark, 2 string, 3 number, 4 list 1, 5 list 2;
// style 0 normal, 1 list 1 style, 2 list 2 style.
int EditorCellColourSlot(const std::vector<uint8_t>& attrs, size_t i, const EditorLineState& before);
int EditorCellStyleSlot(const std::vector<uint8_t>& attrs, size_t i);

}  // namespace qdw
