#pragma once
// The fenced blocks of the README and the guides in docs/, as a reader copies them: the
// tests run the programs they print, so the pages cannot drift from the programs.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace testsupport {

// The info string's first word is the block's language, the second (if any) the name the
// reader saves it under, the third how a program is meant to end: "fails" with a run or
// compile error, "window" only with a person at a screen (a dialog form), "server" only
// with a chat server to talk to, "save" not run
// at all, but called by another from the program folder, "beside" not run either, but
// saved beside the programs that use it, "apart" in a program of its own that stays open
// while the later ones run, or a configuration's file name (`register.cfg`, saved beside
// the program before) that the Kv program is started with, as `scripts/run register.cfg
// /PROG name.kvp`.
struct DocBlock {
  std::string tag, name, how, text;
  int line = 0;
};

// A file of the checkout, by its path from the top ("README.md", "docs/kv-language.md").
inline std::string ReadCheckoutFile(const std::string& path) {
  std::ifstream in(TestSourceDir() + "/../" + path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

inline std::vector<DocBlock> DocBlocks(const std::string& text) {
  std::vector<DocBlock> blocks;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool open = false;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("```", 0) != 0) {
      if (open) blocks.back().text += line + "\n";
      continue;
    }
    if (open) {
      open = false;
      continue;
    }
    std::istringstream info(line.substr(3));
    DocBlock b;
    info >> b.tag >> b.name >> b.how;
    b.line = number;
    blocks.push_back(b);
    open = true;
  }
  return blocks;
}

// The block saved under `name`, or an empty one.
inline DocBlock NamedDocBlock(const std::string& path, const std::string& name) {
  for (const DocBlock& b : DocBlocks(ReadCheckoutFile(path))) {
    if (b.name == name) return b;
  }
  return {};
}

}  // namespace testsupport
