#pragma once
// What an output window shows, and what it should show: its rule for one more line kept
// in a plain list, for comparing a window with after a flood.
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <string>
#include <vector>

namespace qdwtest {

inline std::vector<std::string> WindowLines(QTextEdit* w) {
  std::vector<std::string> lines;
  if (w->document()->isEmpty()) return lines;
  for (QTextBlock b = w->document()->firstBlock(); b.isValid(); b = b.next()) lines.push_back(b.text().toStdString());
  return lines;
}

// Past `limit` lines the oldest tenth and one go; a line into an empty window takes its
// first line.
inline void ShowInModel(std::vector<std::string>& lines, const std::string& line, int limit = 1000) {
  const int blocks = std::max<int>(int(lines.size()), 1);
  if (blocks > limit) lines.erase(lines.begin(), lines.begin() + std::min(limit / 10 + 1, blocks - 1));
  const bool empty = lines.empty() || (lines.size() == 1 && lines[0].empty());
  if (!empty)
    lines.push_back(line);
  else if (!line.empty())
    lines = {line};
}

}  // namespace qdwtest
